// MacDelegate in the cinema layout check: the fixture page in the main
// window, on the check's own origin, and no backend.

#include "app/MacDelegate.hpp"

#include "app/DebugEvents.hpp"

#include <algorithm>

namespace aurelune {

void MacDelegate::startCinemaLayoutCheck() {
    // The configuration's "url" was checked when it was read.
    m_origin = *json::stringAt(*m_cinemaConfiguration, "url");
    m_window->set_title(m_window->get_title() + " · Contrôle isolé");
    // GTK ignores a default size below the content's request, and the steps
    // ask for phone-sized pages.
    m_container->set_size_request(-1, -1);
    debugEvent("cinema-check", m_window->get_title());
    loadPage(m_origin);
    m_cinemaCheck = CinemaCheck::start(*m_cinemaConfiguration, *this);
}

void MacDelegate::resizeCinemaContent(int width, int height) {
    // The menu bar sits inside the window, above the content.
    int extraWidth = std::max(0, m_window->get_width() - m_container->get_width());
    int extraHeight = std::max(0, m_window->get_height() - m_container->get_height());
    m_window->set_default_size(width + extraWidth, height + extraHeight);
}

} // namespace aurelune
