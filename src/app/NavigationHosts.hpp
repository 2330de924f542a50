#pragma once
// The outside hosts the web view's navigation policy knows by name: the
// video service whose players the library embeds, its sign-in hosts, the
// application's public site and the hosts a page may open a window for.
// Values of the build (CMake cache settings); tests pass their own.

#include <string>
#include <vector>

namespace aurelune {

struct NavigationHosts {
    std::string videoDomain;
    std::string shortLinkDomain;
    std::string embedDomain;
    std::string signInHost;
    std::string consentHost;
    // An "https" address without a trailing slash.
    std::string publicSite;
    // Besides the public site's own host.
    std::vector<std::string> windowHosts;

    static NavigationHosts ofBuild();

    // The embed domain and its "www" sub-domain.
    std::vector<std::string> embedHosts() const;
    // The public site's host followed by windowHosts.
    std::vector<std::string> windowAllowList() const;
};

} // namespace aurelune
