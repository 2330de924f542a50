#include "player/engine/VlcMediaPlayer.hpp"

#include "platform/MainContextPost.hpp"
#include "player/engine/VideoFrameSink.hpp"
#include "player/engine/VlcInstance.hpp"
#include "player/engine/VlcPlayerState.hpp"
#include "player/engine/VlcReleaseWorker.hpp"

#include <glib.h>
#include <vlc/vlc.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <atomic>
#include <cstring>
#include <string_view>

namespace aurelune {

// What the engine's event callbacks may touch. They run on engine threads
// with the engine's event lock held: they store values and post once to the
// main context, holding this object weakly, with the generation of the time;
// a detach raises the generation, so late posts change nothing.
struct VlcMediaPlayer::Events : std::enable_shared_from_this<Events> {
    std::atomic<bool> errorSeen{false};
    std::atomic<float> cache{0.0f};
    std::atomic<bool> bufferingPending{false};
    std::atomic<unsigned> generation{0};
    sigc::signal<void(float)> buffering;  // main thread only
};

namespace {

// Options the app gives a media. They go in as trusted options, which the
// engine would otherwise refuse from an untrusted source, so no other name
// is let through.
constexpr std::array<std::string_view, 4> kMediaOptions{
    "network-caching", "adaptive-maxbuffer", "demux", "start-time"};

bool allowedOption(const std::string& option) {
    if (option.size() < 2 || option[0] != ':') {
        return false;
    }
    if (std::any_of(option.begin(), option.end(),
                    [](unsigned char c) { return c < 0x20 || c == 0x7f; })) {
        return false;
    }
    auto equals = option.find('=');
    if (equals == std::string::npos) {
        return false;
    }
    std::string_view name(option.data() + 1, equals - 1);
    return std::find(kMediaOptions.begin(), kMediaOptions.end(), name) != kMediaOptions.end();
}

bool playableAddress(const std::string& address) {
    // GLib's parser lets spaces and other characters through that RFC 3986
    // forbids; the engine would read them in its own ways.
    static constexpr std::string_view kForbidden = " \"<>\\^`{|}";
    if (std::any_of(address.begin(), address.end(), [](unsigned char c) {
            return c <= 0x20 || c >= 0x7f || kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
        })) {
        return false;
    }
    if (!g_uri_is_valid(address.c_str(), G_URI_FLAGS_NONE, nullptr)) {
        return false;
    }
    char* scheme = g_uri_parse_scheme(address.c_str());
    if (!scheme) {
        return false;
    }
    std::string lower(scheme);
    g_free(scheme);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
    return lower == "http" || lower == "https" || lower == "file";
}

// --- Video callbacks: engine threads, only the sink is touched. ---

unsigned formatCb(void** opaque, char* chroma, unsigned* width, unsigned* height,
                  unsigned* pitches, unsigned* lines) {
    auto* sink = static_cast<VideoFrameSink*>(*opaque);
    // Planar YUV as decoded: the sink scales it to the view's size and
    // converts it, which costs less than the engine's conversion to RGB at
    // the source's size followed by any scaling.
    std::memcpy(chroma, VideoFrameSink::engineChroma(), 4);
    auto format = sink->configure({*width, *height});
    *width = format.size.width;
    *height = format.size.height;
    for (int i = 0; i < 3; ++i) {
        pitches[i] = format.pitches[i];
        lines[i] = format.lines[i];
    }
    return format.engineBuffers;
}

void cleanupCb(void* opaque) {
    static_cast<VideoFrameSink*>(opaque)->endFormat();
}

void* lockCb(void* opaque, void** planes) {
    return static_cast<VideoFrameSink*>(opaque)->lockPicture(planes);
}

void unlockCb(void* opaque, void* picture, void* const*) {
    static_cast<VideoFrameSink*>(opaque)->unlockPicture(picture);
}

void displayCb(void* opaque, void* picture) {
    static_cast<VideoFrameSink*>(opaque)->displayPicture(picture);
}

// The media's video track. Called from the format callback on the video
// thread: it only reads the media's track list, and the engine takes no lock
// there that a stop or a new media holds while it waits for the video output.
TrackFormat videoTrackFormat(libvlc_media_player_t* player) {
    libvlc_media_t* media = libvlc_media_player_get_media(player);
    if (!media) {
        return {};
    }
    libvlc_media_track_t** tracks = nullptr;
    const unsigned count = libvlc_media_tracks_get(media, &tracks);
    TrackFormat format;
    bool videoSeen = false;
    for (unsigned i = 0; i < count; ++i) {
        format.hasSubtitles = format.hasSubtitles || tracks[i]->i_type == libvlc_track_text;
        if (!videoSeen && tracks[i]->i_type == libvlc_track_video && tracks[i]->video) {
            videoSeen = true;
            const libvlc_video_track_t& video = *tracks[i]->video;
            format.size = {video.i_width, video.i_height};
            format.sarNum = video.i_sar_num;
            format.sarDen = video.i_sar_den;
            format.quarterTurn = video.i_orientation >= libvlc_video_orient_left_top;
        }
    }
    if (tracks) {
        libvlc_media_tracks_release(tracks, count);
    }
    libvlc_media_release(media);
    return format;
}

// --- Track lists: the engine's lists begin with "Disable" (id -1). ---

struct TrackList {
    explicit TrackList(libvlc_track_description_t* list) : head(list) {
        for (auto* t = list; t; t = t->p_next) {
            if (t->i_id != -1) {
                ids.push_back(t->i_id);
                names.emplace_back(t->psz_name ? t->psz_name : "");
            }
        }
    }
    ~TrackList() {
        if (head) {
            libvlc_track_description_list_release(head);
        }
    }
    TrackList(const TrackList&) = delete;
    TrackList& operator=(const TrackList&) = delete;

    std::optional<std::size_t> positionOf(int id) const {
        auto it = std::find(ids.begin(), ids.end(), id);
        if (id == -1 || it == ids.end()) {
            return std::nullopt;
        }
        return static_cast<std::size_t>(it - ids.begin());
    }

    libvlc_track_description_t* head;
    std::vector<int> ids;
    std::vector<std::string> names;
};

} // namespace

VlcMediaPlayer::VlcMediaPlayer(std::shared_ptr<VlcInstance> instance,
                               std::shared_ptr<VlcReleaseWorker> worker)
    : m_instance(std::move(instance)),
      m_worker(std::move(worker)),
      m_sink(VideoFrameSink::create()),
      m_events(std::make_shared<Events>()) {
    if (!m_instance) {
        return;
    }
    m_player = libvlc_media_player_new(m_instance->handle());
    if (!m_player) {
        return;
    }
    // The sink outlives the engine's player, and the engine calls the
    // format callback only while that player lives.
    m_sink->setTrackProbe([player = m_player] { return videoTrackFormat(player); });
    libvlc_video_set_callbacks(m_player, lockCb, unlockCb, displayCb, m_sink.get());
    libvlc_video_set_format_callbacks(m_player, formatCb, cleanupCb);

    auto* manager = libvlc_media_player_event_manager(m_player);
    libvlc_event_attach(manager, libvlc_MediaPlayerBuffering, eventCb, m_events.get());
    libvlc_event_attach(manager, libvlc_MediaPlayerEncounteredError, eventCb, m_events.get());
    m_eventsAttached = true;
}

VlcMediaPlayer::~VlcMediaPlayer() {
    detachEvents();
    if (m_player) {
        // This object's own reference; the sink must outlive the engine
        // player (its callbacks point at it) and dies on the main thread.
        m_worker->stopAndRelease(m_player, m_sink);
    }
}

void VlcMediaPlayer::detachEvents() {
    if (!m_eventsAttached) {
        return;
    }
    // Waits for a callback in progress, so none runs after this.
    auto* manager = libvlc_media_player_event_manager(m_player);
    libvlc_event_detach(manager, libvlc_MediaPlayerBuffering, eventCb, m_events.get());
    libvlc_event_detach(manager, libvlc_MediaPlayerEncounteredError, eventCb, m_events.get());
    m_eventsAttached = false;
    m_events->generation.fetch_add(1);
}

void VlcMediaPlayer::releaseInBackground() {
    if (!m_player || m_released) {
        return;
    }
    m_released = true;
    m_stopping = true;
    detachEvents();
    libvlc_media_player_retain(m_player);
    m_worker->stopAndRelease(m_player, m_sink);
}

sigc::signal<void(float)>& VlcMediaPlayer::signalBuffering() {
    return m_events->buffering;
}

bool VlcMediaPlayer::setMedia(const std::string& address, const std::vector<std::string>& options) {
    if (!readable() || !playableAddress(address)) {
        return false;
    }
    switch (static_cast<VlcEngineState>(libvlc_media_player_get_state(m_player))) {
    case VlcEngineState::Opening:
    case VlcEngineState::Buffering:
    case VlcEngineState::Playing:
    case VlcEngineState::Paused:
        g_warning("A media was given to a player that is playing; use a new player.");
        return false;
    default:
        break;
    }
    libvlc_media_t* media = libvlc_media_new_location(m_instance->handle(), address.c_str());
    if (!media) {
        return false;
    }
    for (const auto& option : options) {
        if (allowedOption(option)) {
            libvlc_media_add_option_flag(media, option.c_str(), libvlc_media_option_trusted);
        } else {
            g_warning("Media option dropped: not one the player uses.");
        }
    }
    libvlc_media_player_set_media(m_player, media);
    libvlc_media_release(media);
    m_hasMedia = true;
    m_events->errorSeen.store(false);
    m_requestedPause.reset();
    m_statistics.reset();
    m_sink->resetDisplayedPictures();
    return true;
}

bool VlcMediaPlayer::hasMedia() const {
    return m_hasMedia;
}

void VlcMediaPlayer::play() {
    if (!readable() || !m_hasMedia) {
        return;
    }
    if (m_requestedPause) {
        m_requestedPause = false;
    }
    libvlc_media_player_play(m_player);
}

void VlcMediaPlayer::setPause(bool paused) {
    if (!readable() || !m_hasMedia) {
        return;
    }
    // The engine applies it later; until then the request is the state.
    m_requestedPause = paused;
    libvlc_media_player_set_pause(m_player, paused ? 1 : 0);
}

void VlcMediaPlayer::stopAsync() {
    if (!readable()) {
        return;
    }
    m_requestedPause.reset();
    m_stopping = true;
    libvlc_media_player_retain(m_player);
    m_worker->stopAndRelease(m_player);
}

PlayerState VlcMediaPlayer::state() const {
    if (!m_player) {
        return PlayerState::Failed;
    }
    return vlcPlayerState(libvlc_media_player_get_state(m_player), m_events->errorSeen.load(),
                          m_requestedPause);
}

bool VlcMediaPlayer::isPlaying() const {
    return state() == PlayerState::Playing;
}

bool VlcMediaPlayer::isSeekable() const {
    return readable() && libvlc_media_player_is_seekable(m_player);
}

std::int64_t VlcMediaPlayer::timeMs() const {
    if (readable()) {
        m_lastTimeMs = std::max<std::int64_t>(0, libvlc_media_player_get_time(m_player));
    }
    return m_lastTimeMs;
}

void VlcMediaPlayer::setTimeMs(std::int64_t ms) {
    if (readable() && m_hasMedia) {
        libvlc_media_player_set_time(m_player, std::max<std::int64_t>(0, ms));
    }
}

void VlcMediaPlayer::setPositionFraction(double fraction) {
    if (readable() && m_hasMedia && std::isfinite(fraction)) {
        libvlc_media_player_set_position(m_player, static_cast<float>(std::clamp(fraction, 0.0, 1.0)));
    }
}

std::int64_t VlcMediaPlayer::lengthMs() const {
    if (readable()) {
        m_lastLengthMs = std::max<std::int64_t>(0, libvlc_media_player_get_length(m_player));
    }
    return m_lastLengthMs;
}

bool VlcMediaPlayer::hasVideoOutput() const {
    return readable() && libvlc_media_player_has_vout(m_player) > 0;
}

VideoSize VlcMediaPlayer::videoSize() const {
    unsigned width = 0;
    unsigned height = 0;
    if (readable()) {
        m_lastVideoSize = libvlc_video_get_size(m_player, 0, &width, &height) == 0
                              ? VideoSize{width, height}
                              : VideoSize{};
    }
    return m_lastVideoSize;
}

MediaStatistics VlcMediaPlayer::statistics() const {
    MediaStatistics result = m_statistics.totals();
    if (readable()) {
        // get_media hands out a reference of its own.
        if (libvlc_media_t* media = libvlc_media_player_get_media(m_player)) {
            libvlc_media_stats_t stats{};
            if (libvlc_media_get_stats(media, &stats)) {
                result = m_statistics.add({stats.i_read_bytes, stats.i_demux_read_bytes,
                                           stats.i_decoded_video, stats.i_lost_pictures});
            }
            libvlc_media_release(media);
        }
    }
    // The engine's own displayed counter misses pictures given to memory;
    // the sink counts every picture handed to it for display.
    result.displayedPictures = m_sink->displayedPictures();
    return result;
}

std::vector<std::string> VlcMediaPlayer::audioTrackNames() const {
    if (readable()) {
        m_lastAudioNames = TrackList(libvlc_audio_get_track_description(m_player)).names;
    }
    return m_lastAudioNames;
}

std::vector<std::string> VlcMediaPlayer::subtitleTrackNames() const {
    if (readable()) {
        m_lastSubtitleNames = TrackList(libvlc_video_get_spu_description(m_player)).names;
    }
    return m_lastSubtitleNames;
}

std::optional<std::size_t> VlcMediaPlayer::selectedAudioTrack() const {
    if (!readable()) {
        return std::nullopt;
    }
    return TrackList(libvlc_audio_get_track_description(m_player))
        .positionOf(libvlc_audio_get_track(m_player));
}

std::optional<std::size_t> VlcMediaPlayer::selectedSubtitleTrack() const {
    if (!readable()) {
        return std::nullopt;
    }
    return TrackList(libvlc_video_get_spu_description(m_player))
        .positionOf(libvlc_video_get_spu(m_player));
}

void VlcMediaPlayer::selectAudioTrack(std::size_t position) {
    if (!readable()) {
        return;
    }
    TrackList tracks(libvlc_audio_get_track_description(m_player));
    if (position < tracks.ids.size()) {
        libvlc_audio_set_track(m_player, tracks.ids[position]);
    }
}

void VlcMediaPlayer::selectSubtitleTrack(std::optional<std::size_t> position) {
    if (!readable()) {
        return;
    }
    if (!position) {
        libvlc_video_set_spu(m_player, -1);
        return;
    }
    TrackList tracks(libvlc_video_get_spu_description(m_player));
    if (*position < tracks.ids.size()) {
        libvlc_video_set_spu(m_player, tracks.ids[*position]);
    }
}

int VlcMediaPlayer::volume() const {
    // What was asked: the engine cannot report a volume before its audio
    // output runs, nor at all on some outputs.
    return m_volume;
}

void VlcMediaPlayer::setVolume(int volume) {
    m_volume = std::clamp(volume, 0, 200);
    if (readable()) {
        libvlc_audio_set_volume(m_player, m_volume);
    }
}

bool VlcMediaPlayer::muted() const {
    return m_muted;
}

void VlcMediaPlayer::setMuted(bool muted) {
    m_muted = muted;
    if (readable()) {
        libvlc_audio_set_mute(m_player, muted ? 1 : 0);
    }
}

// Engine thread, event lock held: store, post, never call the engine.
void VlcMediaPlayer::eventCb(const libvlc_event_t* event, void* data) {
    auto* events = static_cast<Events*>(data);
    if (event->type == libvlc_MediaPlayerEncounteredError) {
        events->errorSeen.store(true);
        return;
    }
    if (event->type != libvlc_MediaPlayerBuffering) {
        return;
    }
    events->cache.store(event->u.media_player_buffering.new_cache);
    if (events->bufferingPending.exchange(true)) {
        return;  // the pending post will carry the newest value
    }
    postToMainContext([weak = events->weak_from_this(), generation = events->generation.load()] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        self->bufferingPending.store(false);
        if (self->generation.load() == generation) {
            self->buffering.emit(self->cache.load());
        }
    });
}

} // namespace aurelune
