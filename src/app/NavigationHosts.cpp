/*
 * Fills the host names from build-time macros and derives from them the lists of embed hosts and
 * window hosts.
 */
#include "app/NavigationHosts.hpp"

#include "app/UrlParts.hpp"

#include <sstream>

namespace aurelune {

NavigationHosts NavigationHosts::ofBuild() {
    NavigationHosts hosts;
    hosts.videoDomain = AURELUNE_VIDEO_DOMAIN;
    hosts.shortLinkDomain = AURELUNE_VIDEO_SHORT_LINK_DOMAIN;
    hosts.embedDomain = AURELUNE_VIDEO_EMBED_DOMAIN;
    hosts.signInHost = AURELUNE_SIGN_IN_HOST;
    hosts.consentHost = AURELUNE_CONSENT_HOST;
    hosts.publicSite = AURELUNE_WEBSITE;
    std::istringstream list(AURELUNE_WINDOW_HOSTS);
    // Empty entries are dropped but spaces are kept: "a.example,,b.example" gives two hosts, while
    // "a.example, b.example" gives a second one that begins with a space.
    for (std::string host; std::getline(list, host, ',');) {
        if (!host.empty()) {
            hosts.windowHosts.push_back(host);
        }
    }
    return hosts;
}

std::vector<std::string> NavigationHosts::embedHosts() const {
    return {embedDomain, "www." + embedDomain};
}

std::vector<std::string> NavigationHosts::windowAllowList() const {
    std::vector<std::string> list;
    // A public site that does not parse, or has no host, adds nothing.
    if (auto site = UrlParts::parse(publicSite); site && site->host) {
        list.push_back(*site->host);
    }
    list.insert(list.end(), windowHosts.begin(), windowHosts.end());
    return list;
}

} // namespace aurelune
