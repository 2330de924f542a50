#include "checks/ResultJson.hpp"

#include <cmath>

namespace aurelune {

namespace {

bool allNumbersFinite(const json::Value& value) {
    if (value.is_number_float()) {
        return std::isfinite(value.get<double>());
    }
    if (value.is_structured()) {
        for (const auto& child : value) {
            if (!allNumbersFinite(child)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

std::optional<std::string> serialiseResult(const json::Value& result) {
    // nlohmann would write a non-finite number as null: a silent change of
    // the result, so it counts as a failure.
    if (!allNumbersFinite(result)) {
        return std::nullopt;
    }
    try {
        // json::Value keeps object keys sorted.
        return result.dump(2);
    } catch (const json::Value::type_error&) {
        return std::nullopt;  // text that is not UTF-8
    }
}

} // namespace aurelune
