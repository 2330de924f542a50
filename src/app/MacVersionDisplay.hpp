#pragma once
// How versions read in the update windows: the display version followed by
// its build, "2.4 (build 118)".

#include <string>

namespace aurelune {

class MacVersionDisplay {
public:
    static std::string format(const std::string& displayVersion, const std::string& build);

    // For an offered update: rewrites the installed bundle's display version
    // with its build, and gives the update's display version with its own.
    static std::string updateDisplayVersion(const std::string& updateDisplayVersion,
                                            const std::string& updateVersion,
                                            std::string& bundleDisplayVersion,
                                            const std::string& bundleVersion);
    static std::string installedDisplayVersion(const std::string& displayVersion,
                                               const std::string& build);
};

} // namespace aurelune
