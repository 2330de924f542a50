#pragma once
// What the cinema layout check needs of the application, which implements
// it: the main window's web view, the size of the window's content, the
// clock of every stage delay, and the orderly end of the application.

#include "platform/Clock.hpp"

#include <webkit/webkit.h>

namespace aurelune {

class CinemaCheckHost {
public:
    virtual ~CinemaCheckHost() = default;

    virtual WebKitWebView* cinemaWebView() = 0;
    // Gives the web view, the window's content, this size in pixels.
    virtual void resizeCinemaContent(int width, int height) = 0;
    virtual Clock& clock() = 0;
    virtual void terminate() = 0;
};

} // namespace aurelune
