/*
 * Checks and converts text at three levels: identifiers byte by byte, hexadecimal text by visible
 * characters and then code points, and case over the whole string through ICU.
 */
#include "remote/TextRules.hpp"

#include "platform/Text.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace aurelune::remote {

namespace {

bool isHexDigit(UChar32 c) {
    // The ranges from 0xFF10 on are the full-width forms, each 0xFEE0 above its ASCII twin: "A",
    // 0x41, becomes 0xFF21.
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
           (c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF26) ||
           (c >= 0xFF41 && c <= 0xFF46);
}

} // namespace

bool hasInvalidIdentifierCharacter(std::string_view utf8) {
    // Bytes of a non-ASCII character are 0x80 or above, so they fail every range without decoding.
    for (unsigned char c : utf8) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-';
        if (!ok) {
            return true;
        }
    }
    return false;
}

bool isHexDigitText(std::string_view utf8, std::size_t count) {
    if (text::graphemeLength(utf8) != count) {
        return false;
    }
    auto text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    // Code points, not clusters: a digit with a combining mark is one
    // character but not a digit.
    if (static_cast<std::size_t>(text.countChar32()) != count) {
        return false;
    }
    // Steps by code point, so `i` does not stop inside a surrogate pair.
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        if (!isHexDigit(text.char32At(i))) {
            return false;
        }
    }
    return true;
}

std::string uppercased(std::string_view utf8) {
    auto text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    std::string out;
    // The root locale keeps "i" to "I", where Turkish rules would give a dotted capital.
    text.toUpper(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

std::string lowercased(std::string_view utf8) {
    auto text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    std::string out;
    text.toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

} // namespace aurelune::remote
