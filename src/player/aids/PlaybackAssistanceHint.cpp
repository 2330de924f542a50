/*
 * Builds a centred card with one label, then lets the assistance message drive both its text and
 * its visibility. The constructor shows the current message itself, and later ones arrive through
 * the subscription.
 */
#include "player/aids/PlaybackAssistanceHint.hpp"

#include "platform/DisplayStyle.hpp"

#include <gtk/gtk.h>

namespace aurelune {

namespace {

constexpr const char* kHintCss = R"css(
.assistance-hint {
  padding: 16px;
  border-radius: 12px;
  background-color: rgba(0, 0, 0, 0.80);
}
.assistance-hint label {
  color: white;
  font-size: 0.94em;
}
)css";

// GTK takes a widget's accessible role only when it is made.
Gtk::Label* statusLabel() {
    auto* label = GTK_WIDGET(
        g_object_new(GTK_TYPE_LABEL, "accessible-role", GTK_ACCESSIBLE_ROLE_STATUS, nullptr));
    // Managed, so the label belongs to the box once appended and m_text is a plain pointer that
    // must not be deleted.
    return Gtk::manage(Glib::wrap(GTK_LABEL(label)));
}

} // namespace

PlaybackAssistanceHint::PlaybackAssistanceHint(std::shared_ptr<NativeMovieModel> model)
    : Gtk::Box(Gtk::Orientation::VERTICAL), m_model(std::move(model)), m_text(statusLabel()) {
    addDisplayStyleOnce("assistance-hint", kHintCss);
    add_css_class("assistance-hint");
    set_name("assistance-hint");
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    set_can_target(false);  // clicks reach the picture beneath
    m_text->set_wrap(true);
    m_text->set_justify(Gtk::Justification::CENTER);
    m_text->set_max_width_chars(40);
    append(*m_text);
    show(m_model->assistanceMessage());
    // The callback captures this, so the subscription must end with the widget.
    m_subscription = m_model->observeAssistanceMessage(
        [this](const std::string& message) { show(message); });
}

void PlaybackAssistanceHint::show(const std::string& message) {
    m_text->set_text(message);
    // Hiding the whole box also removes the padded dark background, which an empty label alone
    // would leave on the picture.
    set_visible(!message.empty());
}

} // namespace aurelune
