/*
 * Reads dotted IPv4 addresses, tells the private ones apart and gives the form to connect to.
 * connectAddress uses the same reader as the pairing check, so both see the same four numbers in a
 * given host. Text the reader refuses is taken as a host name.
 */
#include "remote/PrivateAddress.hpp"

namespace aurelune::remote {

namespace {

// Reads one part: "+7" and "007" give 7 and "-0" gives 0, while an empty part, a lone sign and
// "-1" give nothing.
std::optional<int> readPart(std::string_view part) {
    std::size_t i = 0;
    bool negative = false;
    if (!part.empty() && (part[0] == '+' || part[0] == '-')) {
        negative = part[0] == '-';
        i = 1;
    }
    if (i == part.size()) {
        return std::nullopt;
    }
    long value = 0;
    for (; i < part.size(); ++i) {
        char c = part[i];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        // The limit is checked after each digit, so value never passes 255 * 10 + 9 = 2559 and a
        // long run of digits cannot overflow.
        value = value * 10 + (c - '0');
        if (value > 255) {
            return std::nullopt; // stays out of range whatever follows
        }
    }
    if (negative && value != 0) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

} // namespace

std::optional<std::array<int, 4>> readDottedQuad(std::string_view host) {
    std::array<int, 4> numbers{};
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        auto dot = host.find('.', start);
        auto part = host.substr(start, dot == std::string_view::npos ? host.npos : dot - start);
        // Refuses a fifth part before it could be written past the four-element array.
        if (count == 4) {
            return std::nullopt;
        }
        auto number = readPart(part);
        if (!number) {
            return std::nullopt;
        }
        numbers[count++] = *number;
        if (dot == std::string_view::npos) {
            break;
        }
        // After a trailing dot, start equals the length of host: the next part is empty and
        // refused, so "10.0.0.1." is not a quad.
        start = dot + 1;
    }
    if (count != 4) {
        return std::nullopt;
    }
    return numbers;
}

bool isPrivateIpv4(const std::array<int, 4>& a) {
    return a[0] == 10 || (a[0] == 172 && a[1] >= 16 && a[1] <= 31) || (a[0] == 192 && a[1] == 168);
}

std::string connectAddress(std::string_view host) {
    auto numbers = readDottedQuad(host);
    if (!numbers) {
        return std::string(host);
    }
    return std::to_string((*numbers)[0]) + "." + std::to_string((*numbers)[1]) + "." +
           std::to_string((*numbers)[2]) + "." + std::to_string((*numbers)[3]);
}

} // namespace aurelune::remote
