#pragma once
// The television's answer to the state request.

#include <optional>
#include <string>
#include <string_view>

namespace aurelune::remote {

struct RemoteState {
    std::string name;
    std::string inputId;
    bool canType = false;
    bool sensitive = false;
    std::optional<bool> playing; // absent or null: not known

    bool operator==(const RemoteState&) const = default;

    // Every field but "playing" is required with its type; throws
    // RemoteDecodingError otherwise.
    static RemoteState decode(std::string_view body);
};

} // namespace aurelune::remote
