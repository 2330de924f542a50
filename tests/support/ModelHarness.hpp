#pragma once
// A player model on a fake clock and fake players, with aids that record
// what the model asked and answer as the test scripts them.

#include "platform/HttpClient.hpp"
#include "platform/ScopedConnection.hpp"
#include "platform/UserDefaults.hpp"
#include "player/model/NativeMovieAids.hpp"
#include "player/model/NativeMovieModel.hpp"
#include "support/FakeClock.hpp"
#include "support/ModelServices.hpp"
#include "support/FakeMediaPlayer.hpp"
#include "support/StandInBackend.hpp"
#include "support/TempDir.hpp"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace aurelune::testing {

inline const std::string testOrigin = "http://127.0.0.1:8765";

struct AidsLog {
    int offerResets = 0;
    int seekNotices = 0;
    int assistanceClears = 0;
    int assistanceResets = 0;
    int stallNotes = 0;
    // The diagnostics' flags: userPaused as the model wrote it, the others
    // as the test scripts them.
    DiagnosticFlags flags;
    std::vector<bool> userPausedWrites;
    // The diagnostics' snapshot as the test publishes it, and the panel's asks.
    PlaybackDiagnosticSnapshot snapshot;
    sigc::signal<void(const PlaybackDiagnosticSnapshot&)> snapshotChanged;
    int diagnosticRefreshes = 0;
    void publish(PlaybackDiagnosticSnapshot next) {
        snapshot = std::move(next);
        snapshotChanged.emit(snapshot);
    }
    std::vector<NextEpisodeProposal> offers;
    struct Attach {
        std::weak_ptr<MediaPlayer> player;
        bool local;
        bool keepCounters;
    };
    std::vector<Attach> attaches;
    std::vector<std::string> prepared;
    // Answers of the assistance, one per tick (front first); none when empty.
    std::deque<std::optional<AssistanceAction>> assistance;
    std::optional<PlaybackPreferences> preferences;
};

class RecordingAids final : public NativeMovieAids {
public:
    RecordingAids(Clock& clock, std::shared_ptr<AidsLog> log)
        : m_clock(clock), m_log(std::move(log)) {}

    void resetNextEpisodeOffer() override { ++m_log->offerResets; }
    void offerNextEpisode(NextEpisodeProposal proposal) override {
        m_log->offers.push_back(std::move(proposal));
    }
    void prepareAssistance(const std::string& key) override { m_log->prepared.push_back(key); }
    std::optional<PlaybackPreferences> effectivePreferences(bool) override {
        return m_log->preferences;
    }
    std::optional<AssistanceAction> evaluateAssistance(MediaPlayer&, bool, bool, double,
                                                       double) override {
        if (m_log->assistance.empty()) {
            return std::nullopt;
        }
        auto answer = m_log->assistance.front();
        m_log->assistance.pop_front();
        return answer;
    }
    void clearAssistance() override { ++m_log->assistanceClears; }
    void resetAssistance() override { ++m_log->assistanceResets; }
    void attachDiagnostics(const std::shared_ptr<MediaPlayer>& player, bool local,
                           bool keepCounters) override {
        m_log->attaches.push_back({player, local, keepCounters});
    }
    void beginSeek() override { ++m_log->seekNotices; }
    void setUserPaused(bool paused) override {
        m_log->flags.userPaused = paused;
        m_log->userPausedWrites.push_back(paused);
    }
    DiagnosticFlags diagnosticFlags() const override { return m_log->flags; }
    void noteStall() override { ++m_log->stallNotes; }
    PlaybackDiagnosticSnapshot diagnosticSnapshot() const override { return m_log->snapshot; }
    sigc::connection observeDiagnosticSnapshot(
        std::function<void(const PlaybackDiagnosticSnapshot&)> observer) override {
        return m_log->snapshotChanged.connect(std::move(observer));
    }
    void refreshDiagnostics() override { ++m_log->diagnosticRefreshes; }

private:
    Clock& m_clock;
    std::shared_ptr<AidsLog> m_log;
};

// The services come from ModelServices, whose HTTP client lives as long as
// the test program: a report waiting for the one before it uses the client
// when it resumes, after its test may have ended.
class ModelHarness : public ModelServices {
public:
    std::shared_ptr<AidsLog> aids = std::make_shared<AidsLog>();
    std::shared_ptr<NativeMovieModel> model;
    double opened = 0; // clock time of create()
    // Clock times at which a live recovery began.
    std::vector<double> recoveryStarts;

    // A model left running keeps its seek and tick tasks, and with them
    // itself, alive on a clock that goes with the harness.
    ~ModelHarness() {
        if (model) {
            model->stopPlayback();
        }
    }

    NativeMovieModel& open(NativeMovieRequest request, const std::string& origin = testOrigin) {
        opened = clock.now();
        model = NativeMovieModel::create(std::move(request), origin, services(),
                                         std::make_unique<RecordingAids>(clock, aids));
        m_recovery = ScopedConnection(model->recoveryTextChanged().connect(
            [this](const std::string& text) {
                if (text == "Reprise du direct…") {
                    recoveryStarts.push_back(clock.now());
                }
            }));
        return *model;
    }

    FakeMediaPlayer& player() { return players.last(); }
    std::size_t playerCount() const { return players.created.size(); }
    // Seconds since the model was created.
    double elapsed() const { return clock.now() - opened; }
    // Runs ticks until `seconds` after creation (ticks fire every 0.5 s).
    void runUntil(double seconds) { clock.advance(opened + seconds - clock.now()); }
    void tick(int count = 1) { clock.advance(0.5 * count); }

private:
    ScopedConnection m_recovery;
};

inline NativeMovieRequest filmRequest(double start = 0, double duration = 0) {
    NativeMovieRequest request;
    request.key = request.progressKey = "film:12";
    request.title = "Le Film";
    request.profile = "p1";
    request.token = StandInBackend::kPageToken;
    request.kind = "film";
    request.start = start;
    request.duration = duration;
    request.removalStamp = "stamp";
    return request;
}

inline NativeMovieRequest replayRequest(double start = 0, double duration = 3600) {
    auto request = filmRequest(start, duration);
    request.key = request.progressKey = "replay:tf1-2024_05";
    request.kind = "replay";
    return request;
}

inline NativeMovieRequest liveRequest() {
    auto request = filmRequest();
    request.key = request.progressKey = "live:7";
    request.kind = "live";
    return request;
}

inline NativeMovieRequest seriesRequest(std::size_t current,
                                        std::vector<std::optional<std::int64_t>> seasons) {
    auto request = filmRequest(0, 1800);
    request.kind = "serie";
    for (std::size_t i = 0; i < seasons.size(); ++i) {
        NativeEpisode episode;
        episode.key = "serie:5:" + std::to_string(i + 1);
        episode.title = "Épisode " + std::to_string(i + 1);
        episode.season = seasons[i];
        episode.artwork = "http://127.0.0.1:8765/artwork/e" + std::to_string(i + 1) + ".png";
        request.episodes.push_back(episode);
    }
    request.key = request.progressKey = request.episodes.at(current).key;
    return request;
}

} // namespace aurelune::testing
