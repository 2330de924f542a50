#pragma once
// The "À suivre" card over the picture at the end of an episode: the next
// episode's artwork and title, the countdown or its outcome, "Lire
// maintenant" and "Annuler" or "Fermer". It shows only while the offer has
// an episode, and only draws what the offer publishes.

#include "platform/ScopedConnection.hpp"
#include "platform/Task.hpp"
#include "player/aids/NextEpisodeOffer.hpp"
#include "player/window/EpisodeArtworkClients.hpp"
#include "player/window/EpisodeEndCardContent.hpp"
#include "player/window/WidthClamp.hpp"

#include <gtkmm.h>

#include <vector>

namespace aurelune {

class EpisodeEndCard : public WidthClamp {
public:
    static constexpr int kArtworkWidth = 88;
    static constexpr int kArtworkHeight = 132;
    // The framed card's, padding and border included; the outer margin
    // comes on top.
    static constexpr int kMaximumWidth = 520;
    static constexpr int kOuterMargin = 16;

    // Without clients the artwork frame keeps its placeholder.
    explicit EpisodeEndCard(NextEpisodeOffer& offer,
                            const EpisodeArtworkClients* artworkClients = nullptr);

    // What the card shows now; nothing while it is hidden.
    const std::optional<EpisodeEndCardContent>& content() const { return m_content; }
    // The card's buttons, for the overlay's tests.
    Gtk::Button& playNowButton() { return m_playNow; }
    Gtk::Button& secondaryButton() { return m_secondary; }
    // The framed card itself, inside its outer margin.
    Gtk::Widget& frame() { return m_frame; }
    // Whether the loaded picture shows rather than the placeholder.
    bool showsArtwork() const { return m_picture.get_visible(); }

private:
    void refresh();
    void loadArtwork(const std::string& url);
    Task<void> fetchArtwork(std::string url);

    NextEpisodeOffer& m_offer;
    const EpisodeArtworkClients* m_artworkClients;
    std::string m_artworkUrl;
    TaskHandle m_artworkTask;
    Gtk::Picture m_picture;
    Gtk::Image* m_placeholder = nullptr;
    Lifetime m_lifetime;
    std::optional<EpisodeEndCardContent> m_content;
    Gtk::Box m_frame{Gtk::Orientation::VERTICAL};
    Gtk::Box m_row{Gtk::Orientation::HORIZONTAL, 20};
    Gtk::Box m_artwork{Gtk::Orientation::VERTICAL};
    Gtk::Box m_stack{Gtk::Orientation::VERTICAL, 10};
    Gtk::Label m_caption;
    Gtk::Label m_title;
    Gtk::Label m_subtitle;
    Gtk::Label m_status;
    Gtk::Box m_buttons{Gtk::Orientation::HORIZONTAL, 14};
    Gtk::Button m_playNow;
    Gtk::Button m_secondary;
    std::vector<ScopedConnection> m_connections;
};

} // namespace aurelune
