/*
 * Parses JSON text and reads typed members out of it without throwing on bad input. Each typed
 * reader looks its key up through member() or objectAt() and then tests the type, so a caller sees
 * a missing key and a mistyped value alike, as nullopt or nullptr.
 */
#include "platform/Json.hpp"

#include <cmath>
#include <limits>

namespace aurelune::json {

std::optional<Value> parse(std::string_view text) {
    auto value = Value::parse(text.begin(), text.end(), nullptr, false);
    // The false argument makes a syntax error come back as a discarded value instead of an
    // exception. The text "null" is valid and gives a JSON null, not nullopt.
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

// The pointer leads into obj, so it lasts only as long as obj stays alive and unchanged.
const Value* member(const Value& obj, std::string_view key) {
    if (!obj.is_object()) {
        return nullptr;
    }
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

std::optional<std::string> stringAt(const Value& obj, std::string_view key) {
    const auto* v = member(obj, key);
    if (!v || !v->is_string()) {
        return std::nullopt;
    }
    return v->get<std::string>();
}

std::optional<bool> boolAt(const Value& obj, std::string_view key) {
    const auto* v = member(obj, key);
    if (!v || !v->is_boolean()) {
        return std::nullopt;
    }
    return v->get<bool>();
}

std::optional<double> numberAt(const Value& obj, std::string_view key) {
    const auto* v = member(obj, key);
    if (!v || !v->is_number()) {
        return std::nullopt;
    }
    return v->get<double>();
}

std::optional<std::int64_t> integerAt(const Value& obj, std::string_view key) {
    const auto* v = member(obj, key);
    if (!v) {
        return std::nullopt;
    }
    if (v->is_number_integer()) {
        return v->get<std::int64_t>();
    }
    if (v->is_number_unsigned()) {
        auto u = v->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(u);
    }
    if (v->is_number_float()) {
        // 3.0 gives 3, while 3.5 and 1e19 give nullopt. The range test comes before the cast,
        // which is undefined for a double that does not fit.
        double d = v->get<double>();
        // 2^63 is exactly representable; anything at or beyond it does not fit.
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 &&
            d < 9223372036854775808.0) {
            return static_cast<std::int64_t>(d);
        }
    }
    return std::nullopt;
}

const Value* objectAt(const Value& obj, std::string_view key) {
    const auto* v = member(obj, key);
    return v && v->is_object() ? v : nullptr;
}

const Value* arrayAt(const Value& obj, std::string_view key) {
    const auto* v = member(obj, key);
    return v && v->is_array() ? v : nullptr;
}

std::optional<std::map<std::string, std::string>> stringMapAt(const Value& obj,
                                                              std::string_view key) {
    const auto* v = objectAt(obj, key);
    if (!v) {
        return std::nullopt;
    }
    std::map<std::string, std::string> out;
    for (auto it = v->begin(); it != v->end(); ++it) {
        // One non-string value rejects the whole object: {"a":"1","b":2} gives nullopt, while {}
        // gives an empty map.
        if (!it->is_string()) {
            return std::nullopt;
        }
        out.emplace(it.key(), it->get<std::string>());
    }
    return out;
}

std::string dump(const Value& value) {
    // The false argument leaves non-ASCII characters unescaped.
    return value.dump(-1, ' ', false, Value::error_handler_t::replace);
}

} // namespace aurelune::json
