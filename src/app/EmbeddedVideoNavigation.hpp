#pragma once
// Where an address of the outside video service, or of its sign-in pages,
// may go: its privacy-enhanced players load in their frames, a click opens
// the rest in the browser, and anything else asking for it is dropped.

#include "app/NavigationHosts.hpp"

#include <string_view>

namespace aurelune::EmbeddedVideoNavigation {

enum class Route {
    // Not the video service's business: the ordinary policy decides.
    unchanged,
    externalBrowser,
    blocked,
};

Route route(std::string_view url, bool linkActivated, bool newWindow,
            const NavigationHosts& hosts);

} // namespace aurelune::EmbeddedVideoNavigation
