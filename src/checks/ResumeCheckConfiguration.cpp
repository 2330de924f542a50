/*
 * Turns the resume check's one argument into a configuration: bytes from base64 or a file, then
 * JSON, then the fields, where only the address is required.
 */
#include "checks/ResumeCheckConfiguration.hpp"

#include "checks/CheckPaths.hpp"
#include "checks/StrictBase64.hpp"
#include "platform/Json.hpp"

namespace aurelune {

std::optional<ResumeCheckConfiguration> readResumeCheckConfiguration(const std::string& argument) {
    auto bytes = decodeStrictBase64(argument);
    if (!bytes) {
        // Four plain letters such as "film" decode as base64 and never get here; "./film" does, as
        // its length of six is no multiple of four.
        bytes = readWholeFile(absoluteArgumentPath(argument));
    }
    auto parsed = bytes ? json::parse(*bytes) : std::nullopt;
    if (!parsed || !parsed->is_object()) {
        return std::nullopt;
    }
    auto url = json::stringAt(*parsed, "url");
    if (!url || !isUsableUrl(*url)) {
        return std::nullopt;
    }
    ResumeCheckConfiguration configuration;
    configuration.url = std::move(*url);
    configuration.start = json::numberAt(*parsed, "start").value_or(configuration.start);
    configuration.duration = json::numberAt(*parsed, "duration").value_or(configuration.duration);
    return configuration;
}

} // namespace aurelune
