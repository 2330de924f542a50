/*
 * Decides where one navigation may go by comparing its parsed host with the configured hosts. The
 * tests run in order: addresses without a host, schemes other than http and https, the embedded
 * player itself and hosts outside the service all come back as unchanged. What is left goes to the
 * browser when the user acted and is blocked otherwise. No state is kept between calls.
 */
#include "app/EmbeddedVideoNavigation.hpp"

#include "app/UrlParts.hpp"

#include <algorithm>
#include <cctype>

namespace aurelune::EmbeddedVideoNavigation {

namespace {

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The domain itself or a sub-domain of it; "xvideo.example" is not under
// "video.example".
bool withinDomain(const std::string& host, const std::string& domain) {
    if (domain.empty()) {
        return false;
    }
    return host == domain ||
           (host.size() > domain.size() && host.ends_with(domain) &&
            host[host.size() - domain.size() - 1] == '.');
}

} // namespace

Route route(std::string_view url, bool linkActivated, bool newWindow,
            const NavigationHosts& hosts) {
    auto parts = UrlParts::parse(url);
    if (!parts || !parts->host || parts->host->empty()) {
        return Route::unchanged;
    }
    std::string host = lowerCase(*parts->host);
    if (parts->scheme != "https" && parts->scheme != "http") {
        return Route::unchanged;
    }
    auto embedHosts = hosts.embedHosts();
    // An exact embed host, a scheme written as https and a path under /embed/ are needed together:
    // "/embed/abc" is left alone here, while "/watch" on the same host goes on to the tests below.
    if (std::find(embedHosts.begin(), embedHosts.end(), host) != embedHosts.end() &&
        parts->writtenScheme == "https" && parts->path.starts_with("/embed/")) {
        return Route::unchanged;
    }
    bool videoService = withinDomain(host, hosts.videoDomain) ||
                        withinDomain(host, hosts.shortLinkDomain) ||
                        withinDomain(host, hosts.embedDomain);
    bool signIn = (!hosts.signInHost.empty() && host == hosts.signInHost) ||
                  (!hosts.consentHost.empty() && host == hosts.consentHost);
    if (!videoService && !signIn) {
        return Route::unchanged;
    }
    return linkActivated || newWindow ? Route::externalBrowser : Route::blocked;
}

} // namespace aurelune::EmbeddedVideoNavigation
