/*
 * Finds self-check switches by exact comparison with the command line's elements.
 */
#include "app/SwitchArguments.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace aurelune {

std::optional<std::string> switchArgument(const std::vector<std::string>& arguments,
                                          std::string_view name) {
    auto it = std::find(arguments.begin(), arguments.end(), name);
    // The following element is returned whatever it is: "--check-native-player
    // --check-live-playback" gives the second switch as the argument of the first.
    if (it == arguments.end() || std::next(it) == arguments.end()) {
        return std::nullopt;
    }
    return *std::next(it);
}

bool containsArgument(const std::vector<std::string>& arguments, std::string_view name) {
    return std::find(arguments.begin(), arguments.end(), name) != arguments.end();
}

std::optional<NativeCheckChoice> chooseNativeCheck(const std::vector<std::string>& arguments) {
    static constexpr std::array<std::pair<std::string_view, NativeCheck>, 4> order{{
        {"--check-live-playback", NativeCheck::LivePlayback},
        {"--check-provider-batch", NativeCheck::ProviderBatch},
        {"--check-native-player", NativeCheck::NativePlayer},
        {"--check-native-resume", NativeCheck::NativeResume},
    }};
    // The table's order decides, and a switch without an argument is passed over, so a later one
    // in the table can still be chosen.
    for (const auto& [name, check] : order) {
        if (auto argument = switchArgument(arguments, name)) {
            return NativeCheckChoice{check, std::move(*argument)};
        }
    }
    return std::nullopt;
}

bool runsSelfCheck(const std::vector<std::string>& arguments) {
    // The cinema switch counts even when it comes last, whereas a native switch needs an argument.
    return chooseNativeCheck(arguments).has_value() || containsArgument(arguments, kCinemaCheckSwitch);
}

} // namespace aurelune
