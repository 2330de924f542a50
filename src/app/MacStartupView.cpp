/*
 * Builds the start-up overlay and keeps its visible status line and its accessibility label in
 * step. The constructor lays a centred column over the painted gradient, hides each child from
 * assistive technology and passes the first message to setMessage, the one place that writes both
 * texts. showFailure goes through it too, then stops the spinner.
 */
#include "app/MacStartupView.hpp"

#include "platform/DisplayStyle.hpp"

namespace aurelune {

namespace {

constexpr const char* kCss = R"css(
.startup-column { margin: 28px; }
.startup-icon { margin-bottom: 24px; }
.startup-title { font-family: serif; font-size: 38px; font-weight: 600; color: #ffffff; }
.startup-tagline { font-size: 15px; color: rgba(255, 255, 255, 0.7); margin-top: 16px; }
.startup-message { font-size: 14px; color: rgb(240, 168, 120); margin-top: 24px; }
.startup-spinner { margin-top: 24px; color: #ffffff; }
)css";


void hideFromAccessibility(Gtk::Widget& widget) {
    gtk_accessible_update_state(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE,
                                -1);
}

} // namespace

MacStartupView::MacStartupView(const std::string& message, const std::filesystem::path& iconFile) {
    addDisplayStyleOnce("startup", kCss);
    set_hexpand(true);
    set_vexpand(true);
    set_can_target(true);  // the page below must not take clicks while covered

    m_column.add_css_class("startup-column");
    m_column.set_halign(Gtk::Align::CENTER);
    m_column.set_valign(Gtk::Align::CENTER);

    // An empty path leaves the image without a source, while the size request below still reserves
    // its 136 by 136 space.
    if (!iconFile.empty()) {
        m_icon.set(iconFile.string());
    }
    m_icon.set_pixel_size(136);
    m_icon.set_size_request(136, 136);
    m_icon.add_css_class("startup-icon");

    m_title.set_text("aurelune.");
    m_title.add_css_class("startup-title");
    m_tagline.set_text("Votre cinéma prend place.");
    m_tagline.add_css_class("startup-tagline");
    m_message.add_css_class("startup-message");
    m_message.set_wrap(true);
    m_message.set_justify(Gtk::Justification::CENTER);
    m_spinner.add_css_class("startup-spinner");
    m_spinner.start();

    for (Gtk::Widget* child :
         std::initializer_list<Gtk::Widget*>{&m_icon, &m_title, &m_tagline, &m_message,
                                             &m_spinner}) {
        m_column.append(*child);
        // The overlay speaks for its children through its own label; if they stayed exposed, a
        // screen reader could read the same texts again.
        hideFromAccessibility(*child);
    }
    set_child(m_backdrop);
    add_overlay(m_column);
    setMessage(message);
}

void MacStartupView::setMessage(const std::string& message) {
    m_message.set_text(message);
    auto label = "Aurelune. " + message;
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   label.c_str(), -1);
}

void MacStartupView::showFailure() {
    setMessage(kFailedMessage);
    m_spinner.stop();
}

void StartupBackdrop::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const float width = static_cast<float>(get_width());
    const float height = static_cast<float>(get_height());
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, width, height);
    graphene_point_t centre = GRAPHENE_POINT_INIT(width / 2, height / 2);
    // From radius 20 to radius 650, as fractions of the 650 radius.
    GskColorStop stops[] = {
        {20.0f / 650.0f, {0.125f, 0.157f, 0.153f, 1.0f}},
        {1.0f, {0.031f, 0.043f, 0.047f, 1.0f}},
    };
    // The colour follows the distance from the centre: up to 20 it is the first stop, at 335 it is
    // halfway, since (335 - 20) / (650 - 20) = 0.5, and past 650 the last stop continues to the
    // corners. Both radii are fixed, so a larger window shows more of the dark edge, not a wider
    // glow.
    gtk_snapshot_append_radial_gradient(snapshot->gobj(), &bounds, &centre, 650, 650, 0, 1, stops,
                                        2);
}

} // namespace aurelune
