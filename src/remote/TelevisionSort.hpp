#pragma once
// Televisions in the order a user looks for them by name.

#include "remote/PairedTV.hpp"

#include <vector>

namespace aurelune::remote {

// By name, ignoring case, with runs of digits compared by value ("TV 9"
// before "TV 10"); equal names keep their order.
std::vector<PairedTV> sortTelevisionsByName(std::vector<PairedTV> televisions);

} // namespace aurelune::remote
