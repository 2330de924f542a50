/*
 * Cuts the seconds down to a clamped 64-bit integer, then splits that by integer division into
 * fields that appendNumber pads.
 */
#include "player/window/TimeFormat.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace aurelune {

namespace {

void appendNumber(std::string& text, std::int64_t value, int minimumDigits) {
    char digits[24];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    (void)error;  // the buffer holds any 64-bit value
    // The missing zeros go in ahead of the digits: 7 with a minimum of 2 gives "07", while 125
    // stays "125".
    for (auto written = static_cast<int>(end - digits); written < minimumDigits; ++written) {
        text.push_back('0');
    }
    text.append(digits, end);
}

} // namespace

std::string formatTime(double seconds) {
    std::int64_t whole = 0;
    if (std::isfinite(seconds) && seconds > 0) {
        // 2^63 is exactly representable; anything at or above it would
        // overflow the conversion.
        constexpr double limit = 9223372036854775808.0;
        whole = seconds >= limit ? std::numeric_limits<std::int64_t>::max()
                                 : static_cast<std::int64_t>(seconds);
    }
    std::string text;
    // For 3725.9, whole is 3725: 3725 / 3600 is 1, 62 % 60 is 2 and 3725 % 60 is 5, giving
    // "1:02:05".
    appendNumber(text, whole / 3600, 1);
    text.push_back(':');
    appendNumber(text, whole / 60 % 60, 2);
    text.push_back(':');
    appendNumber(text, whole % 60, 2);
    return text;
}

} // namespace aurelune
