#pragma once
// Character rules shared by the pairing payload, the typed code and discovery.

#include <string>
#include <string_view>

namespace aurelune::remote {

// True when any byte of the UTF-8 text is not an ASCII letter, digit, "_" or
// "-". The empty text gives false.
bool hasInvalidIdentifierCharacter(std::string_view utf8);

// True when the text has exactly `count` user-perceived characters and each
// is a hexadecimal digit, in ASCII or in its full-width form.
bool isHexDigitText(std::string_view utf8, std::size_t count);

// Full Unicode case mappings (so "ß" becomes "SS"), locale-independent.
std::string uppercased(std::string_view utf8);
std::string lowercased(std::string_view utf8);

} // namespace aurelune::remote
