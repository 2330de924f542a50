/*
 * Finds the bundle by walking up from the executable, then loads Info.json once in the
 * constructor; later lookups use that copy, while resources() looks at the disk on each call.
 */
#include "platform/Bundle.hpp"

#include <fstream>
#include <sstream>
#include <system_error>

namespace aurelune {

namespace fs = std::filesystem;

std::optional<Bundle> Bundle::ofRunningExecutable() {
    std::error_code error;
    auto exe = fs::canonical("/proc/self/exe", error);
    if (error) {
        return std::nullopt;
    }
    auto macos = exe.parent_path();
    auto contents = macos.parent_path();
    if (macos.filename() != "MacOS" || contents.filename() != "Contents") {
        return std::nullopt;
    }
    return Bundle(contents.parent_path());
}

// A missing or unparsable Info.json, or one that is no object, leaves m_info an empty object, so
// each lookup gives nullopt.
Bundle::Bundle(fs::path top) : m_top(std::move(top)) {
    std::ifstream in(contents() / "Info.json", std::ios::binary);
    if (!in) {
        return;
    }
    std::stringstream text;
    text << in.rdbuf();
    if (auto parsed = json::parse(text.str()); parsed && parsed->is_object()) {
        m_info = std::move(*parsed);
    }
}

std::optional<fs::path> Bundle::resources() const {
    auto path = contents() / "Resources";
    std::error_code error;
    // With the error_code overload a failed check counts as no folder instead of throwing.
    if (!fs::is_directory(path, error)) {
        return std::nullopt;
    }
    return path;
}

std::optional<std::string> Bundle::infoString(const std::string& key) const {
    return json::stringAt(m_info, key);
}

} // namespace aurelune
