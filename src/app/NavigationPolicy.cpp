/*
 * Judges addresses for the web view: load here, hand to the browser, or neither. For navigations
 * and new windows, decide first asks EmbeddedVideoNavigation::route, and only an unchanged route
 * goes on to the general rules; responses skip that step. An outside web page in the main frame
 * can pass the Action stage, which does not know the frame, and is sent to the browser at
 * MainResponse. newWindowTarget applies narrower rules to windows a page asks for. No state is
 * kept: origin and hosts come with the call.
 */
#include "app/NavigationPolicy.hpp"

#include "app/EmbeddedVideoNavigation.hpp"
#include "app/UrlParts.hpp"

#include <algorithm>

namespace aurelune::NavigationPolicy {

namespace {

using EmbeddedVideoNavigation::Route;

constexpr std::string_view kLocalHost = "127.0.0.1";

bool onBackendOrigin(const UrlParts& url, std::string_view origin) {
    auto backend = UrlParts::parse(origin);
    return backend && url.writtenScheme == "http" && url.host == kLocalHost &&
           url.samePortAs(*backend);
}

// Where a main-frame target goes (or a target without a frame).
NavigationVerdict mainFrameVerdict(std::string_view url, std::string_view origin,
                                   const NavigationHosts& hosts) {
    // Comes before the backend test because these two pages are on the backend's origin as well
    // and would otherwise load in the view.
    if (auto page = publicPageURL(url, origin, hosts.publicSite)) {
        return {false, *page};
    }
    auto parts = UrlParts::parse(url);
    if (!parts) {
        return {};
    }
    if (onBackendOrigin(*parts, origin)) {
        return {true, std::nullopt};
    }
    if (parts->writtenScheme == "https" || parts->writtenScheme == "http") {
        return {false, std::string(url)};
    }
    // A mail link, a file address: nothing.
    return {};
}

// A route other than unchanged settles the navigation.
std::optional<NavigationVerdict> routed(Route route, std::string_view url) {
    switch (route) {
    case Route::blocked:
        return NavigationVerdict{};
    case Route::externalBrowser:
        return NavigationVerdict{false, std::string(url)};
    case Route::unchanged:
        break;
    }
    return std::nullopt;
}

// Documents a frame may show in the view; about:blank is left out (a new
// inner frame keeps its empty document without asking).
bool loadableInFrame(std::string_view url) {
    if (url == "about:srcdoc") {
        return true;
    }
    auto parts = UrlParts::parse(url);
    return parts && (parts->scheme == "http" || parts->scheme == "https" ||
                     parts->scheme == "data" || parts->scheme == "blob");
}

} // namespace

std::optional<std::string> publicPageURL(std::string_view url, std::string_view origin,
                                         std::string_view publicSite) {
    auto parts = UrlParts::parse(url);
    if (!parts || !onBackendOrigin(*parts, origin)) {
        return std::nullopt;
    }
    if (parts->path != "/privacy.html" && parts->path != "/terms.html") {
        return std::nullopt;
    }
    return std::string(publicSite) + parts->path;
}

bool isBackendPage(std::string_view url, std::string_view origin) {
    auto parts = UrlParts::parse(url);
    return parts && onBackendOrigin(*parts, origin);
}

NavigationVerdict decide(const NavigationQuery& query, std::string_view origin,
                         const NavigationHosts& hosts) {
    if (query.url.empty()) {
        return {};
    }
    bool linkActivated = query.linkClicked && !query.redirect;
    switch (query.stage) {
    case NavigationStage::Action: {
        auto route = EmbeddedVideoNavigation::route(query.url, linkActivated, false, hosts);
        if (auto verdict = routed(route, query.url)) {
            return *verdict;
        }
        // Main and inner frames are treated alike here, so a data: address passes for either. In
        // the main frame, MainResponse then refuses it, because mainFrameVerdict loads nothing but
        // backend pages.
        return {loadableInFrame(query.url), std::nullopt};
    }
    case NavigationStage::NewWindow: {
        auto route = EmbeddedVideoNavigation::route(query.url, linkActivated, true, hosts);
        if (auto verdict = routed(route, query.url)) {
            return *verdict;
        }
        return mainFrameVerdict(query.url, origin, hosts);
    }
    case NavigationStage::MainResponse: {
        auto verdict = mainFrameVerdict(query.url, origin, hosts);
        // An unshowable response can only withdraw the load; a browser target stays as it is.
        verdict.load = verdict.load && query.showable;
        return verdict;
    }
    case NavigationStage::InnerResponse:
        return {query.showable, std::nullopt};
    }
    return {};
}

std::optional<std::string> newWindowTarget(std::string_view url, bool linkActivated,
                                           std::string_view origin,
                                           const NavigationHosts& hosts) {
    if (url.empty()) {
        return std::nullopt;
    }
    switch (EmbeddedVideoNavigation::route(url, linkActivated, true, hosts)) {
    case Route::externalBrowser:
        return std::string(url);
    case Route::blocked:
        return std::nullopt;
    case Route::unchanged:
        break;
    }
    if (auto page = publicPageURL(url, origin, hosts.publicSite)) {
        return page;
    }
    auto parts = UrlParts::parse(url);
    if (!parts) {
        return std::nullopt;
    }
    // mainFrameVerdict gives mail links no target, so a new window request is where these rules
    // let them out.
    if (parts->writtenScheme == "mailto") {
        return std::string(url);
    }
    auto allowed = hosts.windowAllowList();
    if (parts->writtenScheme == "https" && parts->host &&
        std::find(allowed.begin(), allowed.end(), *parts->host) != allowed.end()) {
        return std::string(url);
    }
    return std::nullopt;
}

} // namespace aurelune::NavigationPolicy
