#pragma once
// The application's bundle: a folder tree found from the executable's own
// real location (Contents/MacOS/<app>), with helpers, resources and the
// Info.json metadata beside it. A copy of the tree elsewhere works the same.

#include "platform/Json.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace aurelune {

class Bundle {
public:
    // The bundle of the running executable, or nullopt when the executable
    // does not sit in a Contents/MacOS folder.
    static std::optional<Bundle> ofRunningExecutable();
    // A bundle from its top folder (the one that holds Contents).
    explicit Bundle(std::filesystem::path top);

    const std::filesystem::path& top() const { return m_top; }
    std::filesystem::path contents() const { return m_top / "Contents"; }
    std::filesystem::path helpers() const { return contents() / "Helpers"; }
    // Empty when the bundle has no Resources folder.
    std::optional<std::filesystem::path> resources() const;

    // A string value of Info.json; a missing or non-string value is nullopt.
    std::optional<std::string> infoString(const std::string& key) const;

private:
    std::filesystem::path m_top;
    json::Value m_info = json::Value::object();
};

} // namespace aurelune
