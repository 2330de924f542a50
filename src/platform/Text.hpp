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

// Whether the text holds more than `limit` user-perceived characters. Stops
// counting past the limit, so a huge text costs no more than a short one.
bool graphemeLengthExceeds(std::string_view utf8, std::size_t limit);

// The first `count` user-perceived characters of UTF-8 text, whole clusters only.
std::string graphemePrefix(std::string_view utf8, std::size_t count);

} // namespace aurelune::text
