/*
 * Takes the app's name, version and build from its bundle and hands them to a web page as one
 * script statement.
 */
#include "app/ApplicationInfo.hpp"

#include "platform/Json.hpp"

namespace aurelune {

namespace {
constexpr const char* kMissing = "\u2014";
}

// A null bundle or a missing key falls back per field, so one absent entry does not affect the
// others.
ApplicationInfo ApplicationInfo::fromBundle(const Bundle* bundle) {
    auto value = [bundle](const char* key, const char* fallback) {
        if (bundle) {
            if (auto found = bundle->infoString(key)) {
                return *found;
            }
        }
        return std::string(fallback);
    };
    return ApplicationInfo{value("CFBundleDisplayName", kApplicationName),
                           value("CFBundleShortVersionString", kMissing),
                           value("CFBundleVersion", kMissing)};
}

std::optional<std::string> ApplicationInfo::userScript() const {
    json::Value info = {{"name", name}, {"version", version}, {"build", build}};
    std::string text;
    try {
        // Strict: text that is not UTF-8 fails rather than being altered.
        text = info.dump();
    } catch (const json::Value::exception&) {
        return std::nullopt;
    }
    // JSON is also a valid script expression, and dump has already escaped quotes and backslashes
    // in the values.
    return "window.aureluneAppInfo = " + text + ";";
}

} // namespace aurelune
