/*
 * Builds the card that offers the next episode and keeps it in step with a NextEpisodeOffer. The
 * constructor lays out the widgets once, then connects refresh to the offer's episode, remaining
 * and cancelled values, so a change of one of them updates the texts, the visibility and the
 * artwork. The buttons only call the offer; what they change in those values comes back through
 * the same signals. Artwork loads in a separate coroutine and replaces the placeholder once it is
 * decoded.
 */
#include "player/window/EpisodeEndCard.hpp"

#include "platform/DisplayStyle.hpp"
#include "player/window/EpisodeArtworkDecoder.hpp"

namespace aurelune {

namespace {

// Each selector starts at .episode-end-card, so the rules reach only the card and what it holds.
// The play button's label needs its own colour rule, or the general label rule would turn it white
// on the light button.
constexpr const char* kCardCss = R"css(
.episode-end-card {
  padding: 20px;
  border-radius: 20px;
  background-color: rgb(18, 26, 28);
  border: 1px solid rgba(255, 255, 255, 0.16);
  color: white;
}
.episode-end-card label { color: white; }
.episode-end-card .end-card-caption { font-size: 0.8em; font-weight: 600; opacity: 0.7; }
.episode-end-card .end-card-title { font-size: 1.1em; font-weight: bold; }
.episode-end-card .end-card-subtitle { font-size: 0.94em; opacity: 0.7; }
.episode-end-card .end-card-status { font-size: 0.8em; font-feature-settings: "tnum"; opacity: 0.7; }
.episode-end-card .end-card-artwork {
  border-radius: 10px;
  background-color: rgba(255, 255, 255, 0.08);
}
.episode-end-card .end-card-artwork image { opacity: 0.7; }
.episode-end-card button.end-card-play {
  background: rgb(240, 168, 120);
  color: black;
  font-weight: bold;
}
.episode-end-card button.end-card-play label { color: black; }
.episode-end-card button.end-card-secondary {
  background: transparent;
  border: 1px solid rgba(255, 255, 255, 0.3);
}
)css";

} // namespace

EpisodeEndCard::EpisodeEndCard(NextEpisodeOffer& offer,
                               const EpisodeArtworkClients* artworkClients)
    : WidthClamp(kMaximumWidth), m_offer(offer), m_artworkClients(artworkClients) {
    addDisplayStyleOnce("episode-end-card", kCardCss);
    set_name("episode-end-card");
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    set_margin(kOuterMargin);
    m_frame.add_css_class("episode-end-card");
    setChild(m_frame);

    // Until its picture loads, the artwork frame shows the placeholder.
    m_artwork.add_css_class("end-card-artwork");
    m_artwork.set_size_request(kArtworkWidth, kArtworkHeight);
    // Clips the picture to the frame's rounded corners.
    m_artwork.set_overflow(Gtk::Overflow::HIDDEN);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("media-playback-start-symbolic");
    icon->set_pixel_size(34);
    icon->set_vexpand(true);
    icon->set_valign(Gtk::Align::CENTER);
    m_artwork.append(*icon);
    m_placeholder = icon;
    m_picture.set_content_fit(Gtk::ContentFit::COVER);
    m_picture.set_size_request(kArtworkWidth, kArtworkHeight);
    // The picture and the placeholder share one box, so only one of them is visible at a time;
    // both together would take twice the room.
    m_picture.set_visible(false);
    m_artwork.append(m_picture);
    // The artwork is decoration, so assistive technologies skip it. The -1 ends the variable
    // argument list.
    gtk_accessible_update_state(GTK_ACCESSIBLE(m_artwork.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN,
                                TRUE, -1);

    m_caption.set_text("À suivre");
    m_caption.add_css_class("end-card-caption");
    m_title.add_css_class("end-card-title");
    // The title wraps at the card's width, onto two lines at most.
    m_title.set_wrap(true);
    // WORD_CHAR may break inside a word that is longer than the line, which would otherwise widen
    // the card.
    m_title.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    m_title.set_lines(2);
    m_title.set_ellipsize(Pango::EllipsizeMode::END);
    m_subtitle.add_css_class("end-card-subtitle");
    m_subtitle.set_wrap(true);
    m_subtitle.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    m_status.add_css_class("end-card-status");
    for (auto* label : {&m_caption, &m_title, &m_subtitle, &m_status}) {
        label->set_xalign(0);
        label->set_halign(Gtk::Align::START);
    }

    m_playNow.set_label("Lire maintenant");
    m_playNow.add_css_class("end-card-play");
    m_playNow.signal_clicked().connect([this] { m_offer.playNow(); });
    m_secondary.add_css_class("end-card-secondary");
    // Connected once, while the button's role changes with the content, so the role is read at the
    // click and not captured here.
    m_secondary.signal_clicked().connect([this] {
        if (m_content && m_content->secondaryCancels) {
            m_offer.cancel();
        } else {
            m_offer.reset();
        }
    });
    m_buttons.append(m_playNow);
    m_buttons.append(m_secondary);

    m_stack.set_hexpand(true);
    for (Gtk::Widget* child : std::initializer_list<Gtk::Widget*>{
             &m_caption, &m_title, &m_subtitle, &m_status, &m_buttons}) {
        m_stack.append(*child);
    }
    m_row.set_valign(Gtk::Align::CENTER);
    m_row.append(m_artwork);
    m_row.append(m_stack);
    m_frame.append(m_row);

    m_connections.emplace_back(m_offer.episode().signalChanged().connect(
        [this](const auto&) { refresh(); }));
    m_connections.emplace_back(m_offer.remaining().signalChanged().connect(
        [this](const auto&) { refresh(); }));
    m_connections.emplace_back(m_offer.cancelled().signalChanged().connect(
        [this](const auto&) { refresh(); }));
    // The signals report later changes only; this call shows the values that the offer already
    // holds.
    refresh();
}

void EpisodeEndCard::refresh() {
    m_content = episodeEndCardContent(m_offer.episode(), m_offer.remaining(), m_offer.cancelled());
    set_visible(m_content.has_value());
    // Runs before the early return on purpose: without an episode the empty address cancels a
    // running load and brings the placeholder back.
    loadArtwork(m_offer.episode().get() ? m_offer.episode().get()->artwork : std::string());
    if (!m_content) {
        return;
    }
    m_title.set_text(m_content->title);
    m_subtitle.set_visible(m_content->subtitle.has_value());
    m_subtitle.set_text(m_content->subtitle.value_or(""));
    m_status.set_text(m_content->status);
    m_secondary.set_label(m_content->secondaryButton);
}

void EpisodeEndCard::loadArtwork(const std::string& url) {
    // refresh comes here at every change of the remaining time, so an unchanged address must not
    // restart the load. A failed load is therefore not tried again until the address changes.
    if (url == m_artworkUrl) {
        return;
    }
    // Another episode, or none: the last load is of no use any more.
    m_artworkUrl = url;
    // Without this, a late answer for the previous episode could put its picture beside the new
    // title.
    m_artworkTask.cancel();
    m_artworkTask = {};
    m_picture.set_visible(false);
    m_placeholder->set_visible(true);
    const bool web = url.starts_with("http://") || url.starts_with("https://");
    if (m_artworkClients && web) {
        // fetchArtwork touches the card's members after its wait, hence the weak handle on the
        // card's lifetime.
        m_artworkTask = spawn(fetchArtwork(url), m_lifetime.weak());
    }
}

Task<void> EpisodeEndCard::fetchArtwork(std::string url) {
    HttpRequest request;
    request.url = std::move(url);
    request.timeoutSeconds = 15;
    // A poster is small: a larger answer is not waited for.
    request.maxBodyBytes = 4 << 20;
    // The client is chosen before send, because the request and its address are moved away there.
    // loadArtwork has already checked that m_artworkClients is not null.
    auto& client = m_artworkClients->clientFor(request.url);
    auto answer = co_await client.send(std::move(request));
    // A failed answer, like bytes that do not decode, leaves the placeholder in place.
    if (!answer.answered() || answer.status != 200) {
        co_return;
    }
    if (auto pixbuf = decodeEpisodeArtwork(answer.body, kArtworkWidth, kArtworkHeight)) {
        m_picture.set_paintable(Gdk::Texture::create_for_pixbuf(pixbuf));
        m_picture.set_visible(true);
        m_placeholder->set_visible(false);
    }
}

} // namespace aurelune
