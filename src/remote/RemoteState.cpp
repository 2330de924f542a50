/*
 * Decodes a state answer in one strict pass, so a caller gets a complete state or an exception,
 * not a half-filled one.
 */
#include "remote/RemoteState.hpp"

#include "platform/Json.hpp"
#include "remote/RemoteError.hpp"

namespace aurelune::remote {

RemoteState RemoteState::decode(std::string_view body) {
    auto value = json::parse(body);
    if (!value || !value->is_object()) {
        throw RemoteDecodingError();
    }
    auto name = json::stringAt(*value, "name");
    auto inputId = json::stringAt(*value, "inputId");
    auto canType = json::boolAt(*value, "canType");
    auto sensitive = json::boolAt(*value, "sensitive");
    if (!name || !inputId || !canType || !sensitive) {
        throw RemoteDecodingError();
    }
    RemoteState state{*name, *inputId, *canType, *sensitive, std::nullopt};
    // Three outcomes are kept apart: true or false is stored, absent or null leaves the field
    // empty, and another type, such as 1 or "true", throws.
    if (const auto* playing = json::member(*value, "playing"); playing && !playing->is_null()) {
        if (!playing->is_boolean()) {
            throw RemoteDecodingError();
        }
        state.playing = playing->get<bool>();
    }
    return state;
}

} // namespace aurelune::remote
