/*
 * Converts a paired television to and from its stored JSON object, using the same five keys both
 * ways.
 */
#include "remote/PairedTV.hpp"

namespace aurelune::remote {

json::Value PairedTV::toJson() const {
    return json::Value{
        {"id", id}, {"name", name}, {"host", host}, {"port", port}, {"fingerprint", fingerprint}};
}

std::optional<PairedTV> PairedTV::fromJson(const json::Value& value) {
    auto id = json::stringAt(value, "id");
    auto name = json::stringAt(value, "name");
    auto host = json::stringAt(value, "host");
    auto port = json::integerAt(value, "port");
    auto fingerprint = json::stringAt(value, "fingerprint");
    if (!id || !name || !host || !port || !fingerprint) {
        return std::nullopt;
    }
    // Positional: the order must follow the member declarations, as swapped strings would still
    // compile.
    return PairedTV{*id, *name, *host, *port, *fingerprint};
}

} // namespace aurelune::remote
