#pragma once
// The assistance's message over the picture ("Reprise de la lecture…"):
// white text on a dark rounded card, announced as a status. Shows nothing
// while the message is empty.

#include "platform/ScopedConnection.hpp"
#include "player/model/NativeMovieModel.hpp"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <memory>

namespace aurelune {

class PlaybackAssistanceHint : public Gtk::Box {
public:
    explicit PlaybackAssistanceHint(std::shared_ptr<NativeMovieModel> model);

    Gtk::Label& text() { return *m_text; }

private:
    void show(const std::string& message);

    std::shared_ptr<NativeMovieModel> m_model;
    Gtk::Label* m_text;  // managed: made with its accessible role
    ScopedConnection m_subscription;
};

} // namespace aurelune
