#pragma once
// The user's settings: one JSON object in a file, read once and written back
// atomically after every change. Keys this version does not know are kept.
// A file that cannot be read as a JSON object is moved aside, never
// overwritten, and the store starts empty.

#include "platform/Json.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace aurelune {

class UserDefaults {
public:
    // The standard location: $XDG_CONFIG_HOME/aurelune/defaults.json.
    static std::filesystem::path standardPath();

    explicit UserDefaults(std::filesystem::path file);

    std::optional<json::Value> get(const std::string& key) const;
    // Returns false when the file could not be written; the value then stays
    // unset in memory too, so a read-back shows what is really stored.
    bool set(const std::string& key, json::Value value);
    bool remove(const std::string& key);

    const std::filesystem::path& file() const { return m_file; }

private:
    void load();
    bool write(const json::Value& contents) const;

    std::filesystem::path m_file;
    json::Value m_values = json::Value::object();
    // Set when an unreadable file could not be moved aside.
    bool m_readOnly = false;
};

} // namespace aurelune
