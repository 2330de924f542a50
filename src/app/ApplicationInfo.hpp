#pragma once
// The application's name, version and build as published to the page.

#include "platform/Bundle.hpp"

#include <optional>
#include <string>

namespace aurelune {

struct ApplicationInfo {
    std::string name;
    std::string version;
    std::string build;

    // Missing or non-string bundle values fall back to the app's name and "—".
    static ApplicationInfo fromBundle(const Bundle* bundle);

    // The document-start script "window.aureluneAppInfo = {...};", or
    // nullopt when the values cannot be serialised.
    std::optional<std::string> userScript() const;
};

inline constexpr const char* kApplicationName = "Aurelune Calvorine";

} // namespace aurelune
