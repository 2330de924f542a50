#pragma once
// What the main web view does with each address it is asked about, as a
// pure function of the address, how it was reached and the backend origin.
// The library never leaves its local origin: outside main-frame targets go
// to the browser, the video service follows its routes, inner frames load.
//
// WebKitGTK asks twice. A navigation action (any frame, the frame unknown)
// gets the video service's routes; only a response knows whether it is the
// main frame's, so the main frame's origin rules wait for the response.

#include "app/NavigationHosts.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace aurelune {

enum class NavigationStage {
    // A navigation action of some frame.
    Action,
    // The response of the main frame's main resource.
    MainResponse,
    // The response of an inner frame's document.
    InnerResponse,
    // A navigation that asks for a new window (a link with a target).
    NewWindow,
};

struct NavigationQuery {
    std::string url;
    NavigationStage stage = NavigationStage::Action;
    // The navigation type is a link click (a redirect keeps that type).
    bool linkClicked = false;
    bool redirect = false;
    // Responses only: whether the view can show the content.
    bool showable = true;
};

struct NavigationVerdict {
    // Use the navigation (or response); otherwise it is ignored.
    bool load = false;
    // Hand this address to the default browser.
    std::optional<std::string> browser;

    bool operator==(const NavigationVerdict&) const = default;
};

namespace NavigationPolicy {

// The public site's page for the local "/privacy.html" or "/terms.html" of
// the backend origin, else nothing.
std::optional<std::string> publicPageURL(std::string_view url, std::string_view origin,
                                         std::string_view publicSite);

// Whether the address is a page of the backend origin itself.
bool isBackendPage(std::string_view url, std::string_view origin);

NavigationVerdict decide(const NavigationQuery& query, std::string_view origin,
                         const NavigationHosts& hosts);

// For a request to open a new window (never created): the address to hand
// to the browser or the mail application, or nothing.
std::optional<std::string> newWindowTarget(std::string_view url, bool linkActivated,
                                           std::string_view origin,
                                           const NavigationHosts& hosts);

} // namespace NavigationPolicy

} // namespace aurelune
