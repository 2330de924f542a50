#pragma once
// Text lengths as users count them: in grapheme clusters (a letter with its
// combining marks, a flag, an emoji family), not in bytes or code points.

#include <cstddef>
#include <string>
#include <string_view>

namespace aurelune::text {

// Number of user-perceived characters in UTF-8 text. Ill-formed bytes count
// as one character each.
std::size_t graphemeLength(std::string_view utf8);

// The first `count` user-perceived characters of UTF-8 text, whole clusters only.
std::string graphemePrefix(std::string_view utf8, std::size_t count);

} // namespace aurelune::text
