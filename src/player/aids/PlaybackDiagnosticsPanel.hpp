#pragma once
// "État de la lecture": the diagnostics' published snapshot as seven
// labelled values and three captions, over the picture. It only reads; being
// shown asks for one fresh measurement, and every published snapshot redraws
// it. After a stop it keeps showing the last one.

#include "platform/ScopedConnection.hpp"
#include "player/model/NativeMovieModel.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrollbar.h>
#include <gtkmm/scrolledwindow.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace aurelune {

class PlaybackDiagnosticsPanel : public Gtk::Box {
public:
    static constexpr int kMaximumWidth = 520;
    static constexpr int kMaximumHeight = 660;
    static constexpr int kPadding = 24;
    static constexpr std::size_t kRows = 7;

    // `close` runs when "Fermer" is pressed.
    PlaybackDiagnosticsPanel(std::shared_ptr<NativeMovieModel> model, std::function<void()> close);
    PlaybackDiagnosticsPanel(const PlaybackDiagnosticsPanel&) = delete;
    PlaybackDiagnosticsPanel& operator=(const PlaybackDiagnosticsPanel&) = delete;

    Gtk::Label& title() { return m_title; }
    Gtk::Button& closeButton() { return m_close; }
    Gtk::ScrolledWindow& scroller() { return m_scroller; }
    Gtk::Label& rowLabel(std::size_t row) { return m_labels.at(row); }
    Gtk::Label& rowValue(std::size_t row) { return m_values.at(row); }
    Gtk::Label& caption(std::size_t index) { return m_captions.at(index); }

protected:
    void on_map() override;

private:
    void show(const PlaybackDiagnosticSnapshot& snapshot);
    std::vector<Gtk::Label*> wrappedLabels();

    std::shared_ptr<NativeMovieModel> m_model;
    std::function<void()> m_closeAction;
    Gtk::Box m_header{Gtk::Orientation::HORIZONTAL, 12};
    Gtk::Label m_title;
    Gtk::Box m_spacer;
    Gtk::Button m_close;
    Gtk::ScrolledWindow m_scroller;
    Gtk::Box m_content{Gtk::Orientation::VERTICAL, 16};
    std::array<Gtk::Box, kRows> m_rows;
    std::array<Gtk::Label, kRows> m_labels;
    std::array<Gtk::Label, kRows> m_values;
    std::array<Gtk::Label, 3> m_captions;
    ScopedConnection m_subscription;
};

} // namespace aurelune
