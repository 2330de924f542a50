/*
 * Joins a version and its build into one text, with format doing the work for offered and
 * installed versions alike.
 */
#include "app/MacVersionDisplay.hpp"

namespace aurelune {

std::string MacVersionDisplay::format(const std::string& displayVersion,
                                      const std::string& build) {
    return displayVersion + " (build " + build + ")";
}

std::string MacVersionDisplay::updateDisplayVersion(const std::string& updateDisplayVersion,
                                                    const std::string& updateVersion,
                                                    std::string& bundleDisplayVersion,
                                                    const std::string& bundleVersion) {
    // The caller's string is both input and output: "2.4" with build "118" comes back as "2.4
    // (build 118)". Passing that result in again would add the build a second time.
    bundleDisplayVersion = format(bundleDisplayVersion, bundleVersion);
    return format(updateDisplayVersion, updateVersion);
}

std::string MacVersionDisplay::installedDisplayVersion(const std::string& displayVersion,
                                                       const std::string& build) {
    return format(displayVersion, build);
}

} // namespace aurelune
