// Live channels: the status poll while a channel opens, the recovery that
// reconnects or moves to another source, and channel changes.
#include "platform/HttpClient.hpp"
#include "platform/Sleep.hpp"
#include "player/model/NativeMovieModel.hpp"

namespace aurelune {

namespace {

constexpr int statusPasses = 20;
constexpr double statusInterval = 1;
constexpr double statusPollTimeout = 3;
constexpr double statusRecoveryTimeout = 5;
constexpr double reopenDelay = 1.2;
constexpr double channelsTimeout = 15;

const char* const resumingText = "Reprise du direct…";
const char* const reconnectingText = "Reconnexion du direct…";
const char* const alternateText = "Recherche d’une autre qualité de cette chaîne…";
const char* const giveUpText = "Le flux n’a pas pu être lu. Vérifiez la connexion et les lectures "
                               "simultanées, puis réessayez.";
const char* const zappingFailedText = "Zapping indisponible. Rouvrez la chaîne pour réessayer.";
const char* const liveTitleSuffix = " · En direct";

// A task that ran to its end before spawn() returned leaves no handle, so
// that a finished recovery never reads as one under way.
TaskHandle running(TaskHandle handle) {
    return handle.finished() ? TaskHandle{} : handle;
}

} // namespace

void NativeMovieModel::startLiveStatus() {
    m_statusTask = running(spawn(pollLiveStatus(m_player.get(), m_liveSession), weak_from_this()));
}

Task<void> NativeMovieModel::pollLiveStatus(std::shared_ptr<MediaPlayer> polled,
                                            std::string session) {
    // Dropped at its next resumption once cancelled or once the model is gone.
    for (int pass = 0; pass < statusPasses; ++pass) {
        co_await sleepFor(m_services.clock, statusInterval);
        if (m_player.get() != polled || !m_loading) {
            co_return;
        }
        auto status = co_await fetchLiveStatus(session, statusPollTimeout);
        // Any "message", an empty one too, says that the relay failed.
        if (!status || !json::stringAt(*status, "message")) {
            continue;
        }
        if (m_player.get() == polled && !m_recoveryTask) {
            startLiveRecovery();
        }
        co_return;
    }
}

Task<std::optional<json::Value>> NativeMovieModel::fetchLiveStatus(std::string session,
                                                                   double timeoutSeconds) {
    auto address = liveStatusAddress(session);
    if (!address) {
        co_return std::nullopt;
    }
    HttpRequest request;
    request.url = *address;
    request.timeoutSeconds = timeoutSeconds;
    // Only the body counts: the relay's status, not the endpoint's.
    auto response = co_await m_services.http.send(std::move(request));
    if (!response.error.empty()) {
        co_return std::nullopt;
    }
    auto body = json::parse(response.body);
    if (!body || !body->is_object()) {
        co_return std::nullopt;
    }
    co_return std::move(*body);
}

void NativeMovieModel::startLiveRecovery() {
    if (m_recoveryTask || m_stopped) {
        return;
    }
    m_aids->noteStall();
    m_statusTask.cancel();
    m_statusTask = {};
    // No tick until the next open: it would judge a stopped player.
    m_timer.reset();
    if (const auto& player = m_player.get()) {
        // Kept until the next open replaces it; the engine's stop blocks.
        player->stopAsync();
    }
    m_loading.set(true);
    m_recoveryText.set(resumingText);
    m_recoveryTask =
        running(spawn(runLiveRecovery(m_liveSession, m_livePlayed), weak_from_this()));
}

Task<void> NativeMovieModel::runLiveRecovery(std::string session, bool livePlayed) {
    const auto status =
        (co_await fetchLiveStatus(session, statusRecoveryTimeout)).value_or(json::Value::object());
    if (json::boolAt(status, "exhausted") == true) {
        giveUpLive();
        co_return;
    }
    if (auto message = json::stringAt(status, "message")) {
        m_lastLiveFailure = *message;
    }
    const auto http = json::integerAt(status, "http");
    const bool policy = json::boolAt(status, "policy").value_or(false);
    if (!m_liveRecovery.decide(http, policy, livePlayed)) {
        giveUpLive();
        co_return;
    }
    m_recoveryText.set(m_liveRecovery.alternate > 0 ? alternateText : reconnectingText);
    co_await sleepFor(m_services.clock, reopenDelay);
    m_recoveryTask = {};
    open();
}

void NativeMovieModel::giveUpLive() {
    m_loading.set(false);
    m_recoveryText.set("");
    m_error.set(m_lastLiveFailure.empty() ? giveUpText : m_lastLiveFailure);
    m_recoveryTask = {};
}

void NativeMovieModel::loadChannels() {
    m_channelsTask = running(spawn(fetchChannels(), weak_from_this()));
}

Task<void> NativeMovieModel::fetchChannels() {
    auto address = zappingAddress();
    if (!address) {
        m_zappingError.set(zappingFailedText);
        co_return;
    }
    HttpRequest request;
    request.url = *address;
    request.timeoutSeconds = channelsTimeout;
    auto response = co_await m_services.http.send(std::move(request));
    auto channels = response.error.empty() && response.status == 200
                        ? LiveZapping::decodeReply(response.body)
                        : std::nullopt;
    if (!channels) {
        m_zappingError.set(zappingFailedText);
        co_return;
    }
    m_zapping.set(LiveZapping(*channels));
}

bool NativeMovieModel::canZap() const {
    const auto& request = m_request.get();
    return request.isLive() && m_zapping.get().adjacentChannel(request.key, +1).has_value();
}

void NativeMovieModel::zap(int offset) {
    if (m_stopped || !m_request.get().isLive()) {
        return;
    }
    auto channel = m_zapping.get().adjacentChannel(m_request.get().key, offset);
    if (!channel) {
        return;
    }
    // A cancelled recovery never clears its own handle.
    m_recoveryTask.cancel();
    m_recoveryTask = {};
    m_liveRecovery.reset();
    m_livePlayed = false;
    m_lastLiveFailure.clear();
    updateRequest([&](NativeMovieRequest& next) {
        next.key = channel->key;
        next.progressKey.clear(); // live channels save no progress
        next.title = channel->title + liveTitleSuffix;
        next.start = 0;
        next.duration = 0;
    });
    m_compatibleStream = false;
    m_replayAlternative = false;
    open();
}

} // namespace aurelune
