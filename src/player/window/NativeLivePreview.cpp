/*
 * Ties a player model to widgets laid over the web view. Page messages go through update(), which
 * stores the clip and the video frame, while a timer calls refreshStatus() to bring the model's
 * state to the pill and the button. The overlay asks placeChild() for the positions, which it
 * reads from the stored clip. The button shows only when both the state asks for it and the
 * surface is visible, so each path checks the other's part. After stop() the messages, refreshes,
 * clicks and player changes have no effect.
 */
#include "player/window/NativeLivePreview.hpp"

#include "platform/DisplayStyle.hpp"
#include "player/model/ItemKey.hpp"

#include <gtk/gtk.h>

#include <cmath>

namespace aurelune {

namespace {

constexpr double refreshInterval = 0.5;

constexpr const char* kStyle = R"css(
.live-preview-surface { border-radius: 12px; background-color: black; }
.live-preview-pill { border-radius: 13px; background-color: rgba(0, 0, 0, 0.55); }
.live-preview-pill spinner { min-width: 14px; min-height: 14px; color: white; }
.live-preview-badge { color: white; font-size: 11pt; font-weight: 500; }
.live-preview-sound { color: white; }
)css";

Gdk::Rectangle rounded(const PreviewRect& rect) {
    return Gdk::Rectangle(static_cast<int>(std::lround(rect.x)),
                          static_cast<int>(std::lround(rect.y)),
                          std::max(0, static_cast<int>(std::lround(rect.width))),
                          std::max(0, static_cast<int>(std::lround(rect.height))));
}

} // namespace

std::unique_ptr<NativeLivePreview> NativeLivePreview::create(const std::string& key,
                                                             const std::string& origin,
                                                             Gtk::Overlay& overlay,
                                                             NativeMovieServices services) {
    if (!isLiveChannelKey(key)) {
        return nullptr;
    }
    // A channel has no progress, profile or token to give, so these stay empty; the title and the
    // kind are fixed.
    const json::Value fixed = {{"key", key},     {"progressKey", ""}, {"title", "En direct"},
                               {"profile", ""},  {"token", ""},       {"kind", "live"}};
    auto request = NativeMovieRequest::parse(fixed, origin);
    // The parsed request must be live as well, so a key that passed the first test can still end
    // in no preview.
    if (!request || !request->isLive()) {
        return nullptr;
    }
    // Taken before services is moved into the model; the refresh timer runs on this clock.
    Clock& clock = services.clock;
    auto model = NativeMovieModel::create(std::move(*request), origin, std::move(services));
    return std::unique_ptr<NativeLivePreview>(
        new NativeLivePreview(key, overlay, std::move(model), clock));
}

NativeLivePreview::NativeLivePreview(std::string key, Gtk::Overlay& overlay,
                                     std::shared_ptr<NativeMovieModel> model, Clock& clock)
    : m_key(std::move(key)), m_overlay(&overlay), m_model(std::move(model)) {
    build();
    m_playerSubscription = m_model->playerChanged().connect(
        [this](const std::shared_ptr<MediaPlayer>& player) { playerChanged(player); });
    // Called once by hand so that there is a video view from the start: playerChanged() makes one
    // even for a null player.
    playerChanged(m_model->player());
    m_timer = std::make_unique<RepeatingTimer>(clock, refreshInterval,
                                               [this, alive = m_lifetime.weak()] {
                                                   if (!alive.expired()) {
                                                       refreshStatus();
                                                   }
                                               });
}

NativeLivePreview::~NativeLivePreview() {
    // Does nothing if the owner has already stopped the preview. Otherwise the overlay must still
    // exist here, since it is held by a plain pointer.
    stop();
    // Members go in reverse order: the containers must not outlive their
    // children's wrappers while still holding them.
    if (m_video) {
        m_surface.remove(*m_video);
    }
    m_pill.remove(m_badge);
    m_pill.remove(m_spinner);
    m_surface.remove(m_pill);
}

void NativeLivePreview::build() {
    addDisplayStyleOnce("live-preview", kStyle);

    // The surface only shows: the page below gets the pointer.
    m_surface.add_css_class("live-preview-surface");
    m_surface.set_overflow(Gtk::Overflow::HIDDEN);
    m_surface.set_can_target(false);
    m_surface.set_visible(false);

    m_pill.add_css_class("live-preview-pill");
    m_pill.set_overflow(Gtk::Overflow::HIDDEN);
    // The spinner and the text below match the loading state, so the pill reads correctly before
    // the first refresh.
    m_spinner.start();
    m_badge.add_css_class("live-preview-badge");
    m_badge.set_single_line_mode(true);
    m_badge.set_ellipsize(Pango::EllipsizeMode::END);
    m_badge.set_xalign(0);
    m_badge.set_text("Chargement…");
    m_pill.add(m_badge);
    // Added after the badge, so the spinner is drawn above it.
    m_pill.add(m_spinner);
    m_surface.add(m_pill);

    m_sound.set_label(kPreviewSoundOn);
    m_sound.add_css_class("live-preview-sound");
    m_sound.set_visible(false);
    m_sound.signal_clicked().connect([this] { toggleSound(); });

    m_overlay->add_overlay(m_surface);
    // Its own child, over the clip: inside the non-targetable surface it
    // could not be clicked.
    m_overlay->add_overlay(m_sound);
    // The false connects the handler ahead of the overlay's default one, so these positions win
    // over the usual alignment.
    m_positionConnection = m_overlay->signal_get_child_position().connect(
        [this](Gtk::Widget* child, Gdk::Rectangle& allocation) {
            return placeChild(child, allocation);
        },
        false);
}

bool NativeLivePreview::placeChild(Gtk::Widget* child, Gdk::Rectangle& allocation) const {
    if (child == &m_surface) {
        allocation = rounded(m_clip);
        return true;
    }
    if (child == &m_sound) {
        auto frame = previewSoundFrame(m_clip.width, m_clip.height);
        // The button's frame is relative to the clip but its parent is the overlay, so the clip's
        // origin is added. With a clip at 100, 60 of 320 × 160, the frame at 175, 118 lands at
        // 275, 178.
        frame.x += m_clip.x;
        frame.y += m_clip.y;
        allocation = rounded(frame);
        return true;
    }
    // Other children of the overlay keep its default placement.
    return false;
}

void NativeLivePreview::update(const json::Value& message) {
    if (m_stopped) {
        return;
    }
    // The web view is the overlay's main child: its size is the overlay's.
    const auto placement =
        placeLivePreview(message, m_overlay->get_width(), m_overlay->get_height());
    // An unusable message changes nothing: the preview stays where it was, shown or hidden.
    if (placement.kind == PreviewPlacement::Kind::Ignored) {
        return;
    }
    // Hiding leaves playback, the last clip and m_soundShown as they are, so the next visible
    // message can bring the button back.
    if (placement.kind == PreviewPlacement::Kind::Hidden) {
        m_surface.set_visible(false);
        m_sound.set_visible(false);
        return;
    }
    m_clip = placement.clip;
    m_videoFrame = placement.video;
    if (m_video) {
        m_surface.setFrame(*m_video, m_videoFrame);
    }
    m_surface.set_visible(true);
    m_sound.set_visible(m_soundShown);
    if (const auto& player = m_model->player(); player && m_video) {
        m_video->attach(player);
    }
    layoutIndicator();
    // The surface and the button are placed by the overlay, so it has to allocate again to ask
    // placeChild() about the new clip.
    m_overlay->queue_allocate();
}

void NativeLivePreview::refreshStatus() {
    if (m_stopped) {
        return;
    }
    const auto& player = m_model->player();
    if (player && m_video) {
        // Retries the start once the surface has a size.
        m_video->attach(player);
        m_video->startIfReady();
        // An audio output that starts late may drop an earlier mute.
        applySound(*player);
    }
    // The button's present label is part of the state, as it tells whether a retry label is left
    // over from an error.
    PreviewState state;
    state.error = m_model->error();
    state.loading = m_model->loading();
    state.recoveryText = m_model->recoveryText();
    state.videoOutput = player && player->hasVideoOutput();
    state.buttonTitle = m_sound.get_label();
    const auto status = livePreviewStatus(state);
    if (status.badge) {
        m_badge.set_text(*status.badge);
    }
    if (status.tooltip) {
        // The pill takes no pointer, so the button carries the error's tooltip.
        if (status.tooltip->empty()) {
            gtk_widget_set_tooltip_text(GTK_WIDGET(m_sound.gobj()), nullptr);
        } else {
            m_sound.set_tooltip_text(*status.tooltip);
        }
    }
    if (status.spinner) {
        m_spinner.set_visible(*status.spinner);
        if (*status.spinner) {
            m_spinner.start();
        } else {
            m_spinner.stop();
        }
    }
    if (status.buttonTitle) {
        m_sound.set_label(*status.buttonTitle);
        // The label and the wish change together. The status gives only "Réessayer" or "Activer le
        // son" here, so an error turns the sound off, and the next refresh mutes the player.
        m_soundWanted = *status.buttonTitle == kPreviewSoundOff;
    }
    if (status.buttonShown) {
        m_soundShown = *status.buttonShown;
        // The state's wish is stored even while the surface is hidden; update() applies it when
        // the tile comes back.
        m_sound.set_visible(m_soundShown && m_surface.get_visible());
    }
    // A new text or a spinner that comes or goes changes the pill's width.
    layoutIndicator();
}

void NativeLivePreview::layoutIndicator() {
    // Measured on a layout of its own, so the full text counts even while the label shows it
    // shortened. Pango counts in units of 1/1024 pixel: 82432 is 80.5 pixels and becomes 81.
    auto layout = m_badge.create_pango_layout(m_badge.get_text());
    int width = 0;
    int height = 0;
    layout->get_size(width, height);
    const double textWidth = std::ceil(static_cast<double>(width) / PANGO_SCALE);
    const auto frames =
        layoutPreviewPill(m_clip.width, m_clip.height, textWidth, m_spinner.get_visible());
    m_surface.setFrame(m_pill, frames.pill);
    m_pill.setFrame(m_spinner, frames.spinner);
    m_pill.setFrame(m_badge, frames.badge);
}

void NativeLivePreview::toggleSound() {
    if (m_stopped) {
        return;
    }
    if (!m_model->error().empty()) {
        // The reopened channel starts without sound again.
        m_sound.set_label(kPreviewSoundOn);
        m_soundWanted = false;
        m_model->retryPlayback();
        return;
    }
    // Flipped before applySound(), which reads it. Without a player the wish is kept, and
    // playerChanged() applies it to the next one.
    m_soundWanted = !m_soundWanted;
    if (const auto& player = m_model->player()) {
        applySound(*player);
    }
    m_sound.set_label(m_soundWanted ? kPreviewSoundOff : kPreviewSoundOn);
}

void NativeLivePreview::applySound(MediaPlayer& player) const {
    player.setMuted(!m_soundWanted);
}

void NativeLivePreview::playerChanged(const std::shared_ptr<MediaPlayer>& player) {
    if (m_stopped) {
        return;
    }
    // A new view for every player, below the pill, at the tile's frame.
    auto* video = Gtk::make_managed<NativeVideoContainer>();
    // The old view is managed by its parent, so m_video must not be used between this removal and
    // the new value.
    if (m_video) {
        m_surface.remove(*m_video);
    }
    m_video = video;
    m_surface.addBelow(*m_video);
    // The tile may not move again, so the new view takes over the last known frame at once.
    m_surface.setFrame(*m_video, m_videoFrame);
    if (player) {
        // The player gets the current wish before its view does, so a new player is muted unless
        // sound is wanted.
        applySound(*player);
        m_video->attach(player);
    }
}

std::optional<PreviewRect> NativeLivePreview::frameInClip(const Gtk::Widget& part) const {
    if (&part == &m_sound) {
        return previewSoundFrame(m_clip.width, m_clip.height);
    }
    // These two sit in the pill, so their frames are relative to it; the pill and the video give
    // theirs relative to the surface. A widget in neither gives nothing.
    if (&part == &m_spinner || &part == &m_badge) {
        return m_pill.frameOf(part);
    }
    return m_surface.frameOf(part);
}

void NativeLivePreview::stop() {
    if (m_stopped) {
        return;
    }
    // Set first, so that a call coming back in during the steps below returns at once.
    m_stopped = true;
    m_timer.reset();
    // Cut before playback stops, so a player change caused by stopping no longer reaches the
    // preview.
    m_playerSubscription.disconnect();
    m_model->stopPlayback();
    m_positionConnection.disconnect();
    m_overlay->remove_overlay(m_surface);
    m_overlay->remove_overlay(m_sound);
}

} // namespace aurelune
