#pragma once
// The text of a check's result: pretty-printed JSON with sorted keys.
// Serialisation fails on a number that is not finite (which JSON cannot
// hold) and on text that is not UTF-8, and then nothing may be written.

#include "platform/Json.hpp"

#include <optional>
#include <string>

namespace aurelune {

std::optional<std::string> serialiseResult(const json::Value& result);

} // namespace aurelune
