#pragma once
// Strict readers for JSON that comes from outside (pages, backend, files):
// a value of the wrong type reads as absent, never as a converted value.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace aurelune::json {

using Value = nlohmann::json;
using Ordered = nlohmann::ordered_json;

// Parses without exceptions; a syntax error gives nullopt.
std::optional<Value> parse(std::string_view text);

// A member of an object, or nullptr when obj is not an object or lacks it.
const Value* member(const Value& obj, std::string_view key);

std::optional<std::string> stringAt(const Value& obj, std::string_view key);
std::optional<bool> boolAt(const Value& obj, std::string_view key);
// Any JSON number (integer or float), as a double.
std::optional<double> numberAt(const Value& obj, std::string_view key);
// A whole number only: a JSON integer, or a float with no fraction that fits.
std::optional<std::int64_t> integerAt(const Value& obj, std::string_view key);
const Value* objectAt(const Value& obj, std::string_view key);
const Value* arrayAt(const Value& obj, std::string_view key);
// An object whose values are all strings, or nullopt.
std::optional<std::map<std::string, std::string>> stringMapAt(const Value& obj,
                                                              std::string_view key);

// Compact text, with invalid UTF-8 replaced rather than throwing.
std::string dump(const Value& value);

} // namespace aurelune::json
