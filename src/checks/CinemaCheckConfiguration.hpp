#pragma once
// The cinema layout check's configuration: the argument after the first
// "--check-cinema-json", base64 of a JSON object that names a fixture page
// on the loopback address and the steps to run in it.

#include "platform/Json.hpp"

#include <optional>
#include <string>

namespace aurelune {

// The whole object, or nothing when the text is not strict base64 of a JSON
// object with at least one key whose "url" is an http address (scheme
// written exactly "http") on host 127.0.0.1, any port, without user
// information. No argument gives nothing.
std::optional<json::Value> cinemaCheckConfiguration(const std::optional<std::string>& argument);

} // namespace aurelune
