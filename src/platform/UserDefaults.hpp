#pragma once
// The user's settings: one JSON object in a file, written atomically after
// every change. Another instance of the app may share the file, so each
// change is made to the file as it stands then, not to what was read at
// start. Keys this version does not know are kept. A file that cannot be
// read as a JSON object (whatever it is: a FIFO, a device, a huge file) is
// moved aside, never overwritten, and the store starts over empty; one that
// cannot be opened now is left alone. A link at the name stays a link.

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
    // The file's object now; nullopt when it cannot be read now, or is
    // unreadable and could not be moved aside (then nothing may be written
    // over it).
    std::optional<json::Value> readStored() const;
    template <typename Change> bool update(Change change);
    bool write(const json::Value& contents) const;

    std::filesystem::path m_file;
    json::Value m_values = json::Value::object();
};

} // namespace aurelune
