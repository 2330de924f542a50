#pragma once
// The IPv4 addresses a pairing payload may name: four base-10 numbers in a
// private range, written as the television wrote them.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace aurelune::remote {

// The four numbers of a dotted quad: exactly four parts, each an optional
// sign and ASCII digits (leading zeros allowed) worth 0 to 255.
std::optional<std::array<int, 4>> readDottedQuad(std::string_view host);

// 10/8, 172.16/12 or 192.168/16.
bool isPrivateIpv4(const std::array<int, 4>& address);

// Where to connect for a stored host: a dotted quad as plain dotted decimal
// ("010.8.8.8" is 10.8.8.8, whatever a resolver would make of it); any
// other host unchanged.
std::string connectAddress(std::string_view host);

} // namespace aurelune::remote
