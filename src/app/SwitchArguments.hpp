#pragma once
// The command line's self-check switches. A switch's argument is the element
// after its first exact occurrence; a switch that is last counts as absent.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace aurelune {

std::optional<std::string> switchArgument(const std::vector<std::string>& arguments,
                                          std::string_view name);

bool containsArgument(const std::vector<std::string>& arguments, std::string_view name);

enum class NativeCheck { LivePlayback, ProviderBatch, NativePlayer, NativeResume };

struct NativeCheckChoice {
    NativeCheck check;
    std::string argument;
};

// The native check to run: the switches are tested in a fixed order, so the
// order on the command line does not matter.
std::optional<NativeCheckChoice> chooseNativeCheck(const std::vector<std::string>& arguments);

inline constexpr std::string_view kCinemaCheckSwitch = "--check-cinema-json";

// Whether the command line runs a self-check instead of the library.
bool runsSelfCheck(const std::vector<std::string>& arguments);

} // namespace aurelune
