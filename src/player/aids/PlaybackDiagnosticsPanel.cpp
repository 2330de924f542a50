#include "player/aids/PlaybackDiagnosticsPanel.hpp"

#include "platform/DisplayStyle.hpp"
#include "player/aids/PlaybackDiagnosticsRows.hpp"

#include <algorithm>

namespace aurelune {

namespace {

// A dark translucent card; the picture shows through it (GTK draws no blur).
constexpr const char* kPanelCss = R"css(
.diagnostics-panel {
  padding: 24px;
  border-radius: 20px;
  background-color: rgba(28, 28, 30, 0.78);
  color: white;
}
.diagnostics-panel .diagnostics-title {
  font-size: 1.35em;
  font-weight: bold;
}
.diagnostics-panel .diagnostics-secondary {
  font-size: 0.82em;
  color: rgba(255, 255, 255, 0.62);
}
.diagnostics-panel .diagnostics-value {
  font-feature-settings: "tnum";
}
.diagnostics-panel scrolledwindow {
  background: none;
}
)css";

} // namespace

PlaybackDiagnosticsPanel::PlaybackDiagnosticsPanel(std::shared_ptr<NativeMovieModel> model,
                                                   std::function<void()> close)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 18), m_model(std::move(model)),
      m_closeAction(std::move(close)) {
    addDisplayStyleOnce("diagnostics-panel", kPanelCss);
    add_css_class("diagnostics-panel");
    set_name("diagnostics-panel");
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);

    m_title.set_text("État de la lecture");
    m_title.add_css_class("diagnostics-title");
    m_title.set_xalign(0);
    m_spacer.set_hexpand(true);
    m_close.set_label("Fermer");
    m_close.signal_clicked().connect([this] {
        if (m_closeAction) {
            m_closeAction();
        }
    });
    m_header.set_valign(Gtk::Align::CENTER);
    m_header.append(m_title);
    m_header.append(m_spacer);
    m_header.append(m_close);
    append(m_header);

    const auto rows = panelRows(m_model->diagnosticSnapshot());
    for (std::size_t i = 0; i < kRows; ++i) {
        auto& row = m_rows[i];
        row.set_orientation(Gtk::Orientation::VERTICAL);
        row.set_spacing(4);
        row.set_halign(Gtk::Align::FILL);
        m_labels[i].set_text(rows[i].label);
        m_labels[i].add_css_class("diagnostics-secondary");
        m_values[i].add_css_class("diagnostics-value");
        m_values[i].set_selectable(true);
        for (auto* label : {&m_labels[i], &m_values[i]}) {
            label->set_xalign(0);
            label->set_wrap(true);
            row.append(*label);
        }
        m_content.append(row);
    }
    for (std::size_t i = 0; i < m_captions.size(); ++i) {
        m_captions[i].set_text(kPanelCaptions[i]);
        m_captions[i].add_css_class("diagnostics-secondary");
        m_captions[i].set_xalign(0);
        m_captions[i].set_wrap(true);
        m_content.append(m_captions[i]);
    }
    // The full width: the captions are long enough to fill it, and a
    // player window is always wider than the panel.
    m_content.set_halign(Gtk::Align::FILL);
    m_content.set_hexpand(true);

    // The bar stays visible, so a long panel shows at once that it scrolls.
    m_scroller.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::ALWAYS);
    m_scroller.set_overlay_scrolling(false);
    // As high as its content, up to the maximum (see on_map), or as the
    // window allows.
    m_scroller.set_propagate_natural_height(true);
    m_scroller.set_size_request(kMaximumWidth - 2 * kPadding, -1);
    m_scroller.set_vexpand(true);
    m_scroller.set_child(m_content);
    append(m_scroller);

    show(m_model->diagnosticSnapshot());
    m_subscription = m_model->observeDiagnosticSnapshot(
        [this](const PlaybackDiagnosticSnapshot& snapshot) { show(snapshot); });
}

void PlaybackDiagnosticsPanel::on_map() {
    Gtk::Box::on_map();
    // A box's size comes from its layout manager, so the limit goes on the
    // scrolling area: what the header leaves of the panel's maximum height.
    int minimum = 0;
    int natural = 0;
    int ignored = 0;
    m_header.measure(Gtk::Orientation::VERTICAL, kMaximumWidth - 2 * kPadding, minimum, natural,
                     ignored, ignored);
    m_scroller.set_max_content_height(
        std::max(0, kMaximumHeight - 2 * kPadding - get_spacing() - natural));

    // GTK 4.8 measures a scrolled content's height without a width, and a
    // wrapped label then answers for its natural width, one long line. Held
    // to the width it has here, its natural height is the height it takes.
    auto* bar = m_scroller.get_vscrollbar();
    int barWidth = 0;
    if (bar) {
        bar->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, barWidth, ignored, ignored);
    }
    const int width = kMaximumWidth - 2 * kPadding - barWidth;
    for (auto* label : wrappedLabels()) {
        auto metrics = label->get_pango_context()->get_metrics(
            label->get_pango_context()->get_font_description());
        // GTK's own measure of a character, for its width in characters.
        const int charWidth = std::max(
            1, std::max(metrics.get_approximate_char_width(), metrics.get_approximate_digit_width()) /
                   PANGO_SCALE);
        label->set_max_width_chars(std::max(1, width / charWidth));
    }
    // Current values at once, not at the next one-second measurement.
    m_model->refreshDiagnostics();
}

std::vector<Gtk::Label*> PlaybackDiagnosticsPanel::wrappedLabels() {
    std::vector<Gtk::Label*> labels;
    for (std::size_t i = 0; i < kRows; ++i) {
        labels.push_back(&m_labels[i]);
        labels.push_back(&m_values[i]);
    }
    for (auto& caption : m_captions) {
        labels.push_back(&caption);
    }
    return labels;
}

void PlaybackDiagnosticsPanel::show(const PlaybackDiagnosticSnapshot& snapshot) {
    const auto rows = panelRows(snapshot);
    for (std::size_t i = 0; i < kRows; ++i) {
        m_values[i].set_text(rows[i].value);
    }
}

} // namespace aurelune
