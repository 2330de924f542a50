/*
 * Builds the player model and takes it through the opening of its item. create constructs the
 * object and then calls open, which ends the previous playback's tasks and timer, hands the old
 * player to the factory, resets the per-open state and gives a new player its address and options.
 * The timer starts last and reaches tick through a weak pointer. A stopped model is not reopened,
 * and an unusable address leaves an error text with no timer running.
 */
#include "player/model/NativeMovieModel.hpp"

#include "platform/UserDefaults.hpp"

#include <glib.h>
#include <limits>

namespace aurelune {

std::shared_ptr<NativeMovieModel> NativeMovieModel::create(NativeMovieRequest request,
                                                           std::string origin,
                                                           NativeMovieServices services,
                                                           std::unique_ptr<NativeMovieAids> aids) {
    auto model = std::make_shared<NativeMovieModel>(
        Private{}, std::move(request), std::move(origin), std::move(services), std::move(aids));
    // Opening needs the shared owner: the timer and tasks hold the model weakly.
    model->open();
    if (model->request().isLive() && !model->request().testURL) {
        model->loadChannels();
    }
    return model;
}

// Members that have no default value are filled here, before open runs. Minus infinity as the last
// save time makes the time elapsed since it infinite, so no interval can hold back the first save.
NativeMovieModel::NativeMovieModel(Private, NativeMovieRequest request, std::string origin,
                                   NativeMovieServices services,
                                   std::unique_ptr<NativeMovieAids> aids)
    : m_services(std::move(services)),
      m_aids(aids ? std::move(aids) : std::make_unique<NativeMovieAids>()),
      m_progress(m_services.http), m_request(std::move(request)), m_origin(std::move(origin)),
      m_lastSave(-std::numeric_limits<double>::infinity()) {
    double created = now();
    m_stableSince = created;
    m_opened = created;
    m_streamTick = created;
    m_lastFrameAt = created;
    char* session = g_uuid_string_random();
    m_liveSession = session;
    g_free(session);
}

// Edits a copy and sets it once, so a change to several fields is published as one new request.
void NativeMovieModel::updateRequest(const std::function<void(NativeMovieRequest&)>& change) {
    auto next = m_request.get();
    change(next);
    m_request.set(std::move(next));
}

// The progress key, where there is one, identifies the item to the aids; otherwise the item key
// does.
std::string NativeMovieModel::aidKey() const {
    const auto& request = m_request.get();
    return request.progressKey.empty() ? request.key : request.progressKey;
}

void NativeMovieModel::open() {
    if (m_stopped) {
        return;
    }
    const auto request = m_request.get();
    const bool live = request.isLive();
    const auto key = aidKey();

    m_aids->resetNextEpisodeOffer();
    m_previousVideoSeconds = 0;
    m_aids->prepareAssistance(key);
    m_aids->restartAssistanceObservation();
    m_bufferingPreferences =
        m_aids->effectivePreferences(live).value_or(PlaybackPreferences::load(m_services.defaults));
    // Films and episodes resume by a seek once the picture has started;
    // replays and the compatible stream start where the backend begins.
    if (!live && !request.isReplay() && !m_compatibleStream) {
        // A start of 0 clears any earlier target. For live, replay and compatible streams the
        // target is left as it was.
        m_assistedResumeTarget =
            request.start > 0 ? std::optional<double>(request.start) : std::nullopt;
    }
    // The tasks and timer of the previous opening end before its player is replaced, so they do
    // not go on to act on the new one.
    m_statusTask.cancel();
    m_seekTask.cancel();
    m_timer.reset();
    m_aids->detachDiagnostics();
    if (auto old = m_player.get()) {
        releasePlayerInBackground(old);
    }

    auto player = m_services.players.create();
    m_player.set(player);
    if (m_restoreTracks) {
        m_restoreTracks->apply(*player);
    }
    m_position.set(request.start);
    m_duration.set(request.duration);
    m_paused.set(false);
    m_error.set("");
    m_loading.set(true);
    m_started = false;
    m_ended = false;
    m_opened = now();
    m_audio.set({});
    m_subtitles.set({});
    // The compatible stream begins at the requested start, so its own time 0 stands for that
    // position: with a start of 600, the offset is 600. Other streams get 0.
    m_streamOffset = m_compatibleStream ? request.start : 0;
    // m_duration was set from the request above, so the clock gets this item's length and not the
    // previous one's.
    m_replayClock.reset(request.start, m_duration);
    m_pendingReplaySkip = replaySkip();
    m_replaySkipSeekedAt.reset();
    m_streamElapsed = 0;
    m_streamTick = now();
    m_lastFrameAt = now();
    m_lastPictureCount = 0;
    m_livePictures = {};
    auto address = mediaAddress();
    m_stableSince = now();

    // The engine accepts any text as an address; only a parsed URI goes in.
    GUri* parsed = address ? g_uri_parse(address->c_str(), G_URI_FLAGS_ENCODED, nullptr) : nullptr;
    const bool valid = parsed != nullptr;
    // The scheme string belongs to the parsed URI, so it is compared before the unref below.
    const bool fileAddress = valid && std::string_view(g_uri_get_scheme(parsed)) == "file";
    if (parsed) {
        g_uri_unref(parsed);
    }
    // The test of valid comes first because address may be empty and must not be dereferenced
    // then. A refusal by the engine ends the same way, before diagnostics, the live poll or the
    // timer start.
    if (!valid || !player->setMedia(*address, mediaOptions(fileAddress))) {
        m_error.set("Adresse vidéo invalide.");
        m_loading.set(false);
        return;
    }

    bool local = fileAddress || request.key.starts_with("download:");
    // The comparison needs the key of the previous opening, so m_diagnosticKey is updated after
    // this call. Reopening the same item keeps the counters; another item starts afresh.
    m_aids->attachDiagnostics(player, local, m_diagnosticKey == key);
    m_diagnosticKey = key;
    if (live) {
        startLiveStatus();
    }
    // Started last, so that the first tick finds the player, clocks and diagnostics of this
    // opening in place.
    startTimer();
}

void NativeMovieModel::startTimer() {
    std::weak_ptr<NativeMovieModel> weak = weak_from_this();
    m_timer = std::make_unique<RepeatingTimer>(m_services.clock, 0.5, [weak] {
        // A tick may reopen and so destroy this very timer: use only a copy.
        auto model = std::weak_ptr<NativeMovieModel>(weak).lock();
        if (model) {
            model->tick();
        }
    });
}

void NativeMovieModel::releasePlayerInBackground(const std::shared_ptr<MediaPlayer>& player) {
    // The factory stops and releases it off the main thread: an engine stop
    // can block for seconds.
    m_services.players.releaseInBackground(player);
}

} // namespace aurelune
