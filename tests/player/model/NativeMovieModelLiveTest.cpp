// The live status poll, the recovery and channel changes, on a fake clock
// and fake players, asking the stand-in backend over real HTTP.
#include "support/ClosedPort.hpp"
#include "support/MainLoop.hpp"
#include "support/ModelHarness.hpp"
#include "support/StandInBackend.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace aurelune {
namespace {

using testing::ModelHarness;
using testing::runFor;
using testing::runUntil;
using testing::StandInBackend;

// Shown from the start of a recovery until the backend has answered; the text then changes to one
// of the next two, or the recovery gives up.
const char* const resuming = "Reprise du direct…";
const char* const reconnecting = "Reconnexion du direct…";
const char* const alternate = "Recherche d’une autre qualité de cette chaîne…";
// The error shown when a recovery gives up without an earlier message or a refusal by rule to
// quote.
const char* const giveUp = "Le flux n’a pas pu être lu. Vérifiez la connexion et les lectures "
                           "simultanées, puis réessayez.";
const char* const zappingFailed = "Zapping indisponible. Rouvrez la chaîne pour réessayer.";

// The live request the tests start from. Its sort entry is one of the page filters passed on when
// the channel list is fetched.
NativeMovieRequest channel(const std::string& key = "live:1") {
    auto request = testing::liveRequest();
    request.key = key;
    request.progressKey = "";
    request.title = "Aurelune Info";
    request.liveContext = {{"sort", "nom"}};
    return request;
}

// Two kinds of time run side by side: h.clock moves the model's timers and only when a test
// advances it, while HTTP answers need the real main loop, run by runUntil or runFor. Most steps
// therefore advance the clock first and then wait for the answer.
class NativeMovieModelLiveTest : public ::testing::Test {
protected:
    // Declared before the harness so that it is destroyed after it: the models go while the
    // backend they talk to still exists.
    StandInBackend backend;
    ModelHarness h;

    void SetUp() override {
        // No watchdog before 25 s: the poll's 20 passes run undisturbed.
        ASSERT_TRUE(PlaybackPreferences::normalized(10000, 30000, EpisodeAdvance::Series)
                        .save(h.defaults));
    }

    // The harness counts players across all the models it opens, so a test that opens several
    // takes the count beforehand and compares the difference.
    NativeMovieModel& open(NativeMovieRequest request = channel()) {
        return h.open(std::move(request), backend.origin());
    }

    // Sets the status replies for one channel. They are served in order and the last one repeats,
    // which is how a single scripted 404 can stand for three failures in a row.
    void script(const json::Value& replies, const std::string& key = "live:1") {
        ASSERT_TRUE(h.postJson(backend.origin() + "/api/test/playback-status",
                               {{"key", key}, {"replies", replies}}));
    }

    // The backend's log entries whose path, query string included, starts with the prefix. Reading
    // the log does not empty it, so counts include earlier requests.
    std::vector<json::Value> logged(const std::string& prefix) {
        std::vector<json::Value> found;
        for (const auto& entry : h.getJson(backend.origin() + "/api/test/requests")) {
            if (json::stringAt(entry, "path").value_or("").starts_with(prefix)) {
                found.push_back(entry);
            }
        }
        return found;
    }
    std::size_t statusRequests() { return logged("/api/playback-status/").size(); }

    // One pass of the poll: a second later its request goes out; waits
    // until the answer was read (the poll sleeps again, or it ended).
    void pollPass(NativeMovieModel& model) {
        // Advancing wakes the poll, but its answer arrives over real HTTP, so the main loop must
        // run before the next pass. A poll that has already ended satisfies the wait at once,
        // which makes extra passes harmless.
        h.clock.advance(1.0);
        ASSERT_TRUE(runUntil(
            [&] { return h.clock.pendingTimers() >= 2 || model.statusTask().finished(); }, 10));
    }

    // Waits for the recovery's answer: a reopen is then pending, or it gave up.
    void recoveryAnswered(NativeMovieModel& model) {
        // Waits only for the decision, not for the new player: that one comes after a further
        // pause on the fake clock, hence the advance of 1.2 s in the callers.
        ASSERT_TRUE(runUntil(
            [&] {
                return !model.recoveryTask() || model.recoveryText() == reconnecting ||
                       model.recoveryText() == alternate;
            },
            10));
    }
};

TEST_F(NativeMovieModelLiveTest, AnyMessageDuringLoadingEndsThePollAndStartsRecovery) {
    // The message is empty on purpose: its presence as a string is what counts, not its text.
    script({{{"body", {{"message", ""}}}}});
    auto& model = open();
    pollPass(model);
    EXPECT_TRUE(model.statusTask().finished() || !model.statusTask());
    ASSERT_TRUE(model.recoveryTask());
    EXPECT_EQ(h.recoveryStarts.size(), 1u);
    // The failing player is stopped as soon as recovery starts, well before its replacement
    // exists.
    EXPECT_EQ(h.player().stopCalls, 1);
    recoveryAnswered(model);
    EXPECT_EQ(model.recoveryText(), reconnecting);
    EXPECT_EQ(h.playerCount(), 1u);
    // Long enough to cover the pause before a reopen, which has not yet run out after 0.6 s in the
    // closing test.
    h.clock.advance(1.2);
    ASSERT_EQ(h.playerCount(), 2u);
    EXPECT_FALSE(model.recoveryTask());
    EXPECT_TRUE(model.loading());
    EXPECT_NE(h.player().address->find("format=ts&alternate=0&session=" + model.liveSession()),
              std::string::npos);
    // Kept until the tick sees pictures again.
    EXPECT_EQ(model.recoveryText(), reconnecting);
    h.player().showPictures(1, 500);
    h.tick();
    EXPECT_EQ(model.recoveryText(), "");
    model.stopPlayback();
}

TEST_F(NativeMovieModelLiveTest, RepliesWithoutAMessageKeepThePollGoingForTwentyPasses) {
    // Six replies that must not count as a message: broken JSON, an error status without one, a
    // number, a list around the object, an answer held back for 4 s, and an empty 404. The last
    // repeats from the sixth pass on.
    script({{{"raw", "pas du JSON"}},
            {{"status", 500}, {"body", {{"http", 404}}}},
            {{"body", {{"message", 3}}}},
            {{"body", json::Value::array({{{"message", "dans une liste"}}})}},
            {{"body", {{"message", "trop tard"}}}, {"delaySeconds", 4}},
            {{"status", 404}, {"body", json::Value::object()}}});
    auto& model = open();
    // Two passes more than the poll makes, to show that it stops by itself: 22 passes still leave
    // 20 requests.
    for (int pass = 0; pass < 22; ++pass) {
        SCOPED_TRACE(pass + 1);
        pollPass(model);
    }
    EXPECT_TRUE(model.statusTask().finished());
    EXPECT_EQ(statusRequests(), 20u);
    EXPECT_FALSE(model.recoveryTask());
    EXPECT_TRUE(h.recoveryStarts.empty());
    // Each request must name the session of the player being watched, which stays the same as
    // nothing was reopened.
    for (const auto& entry : logged("/api/playback-status/")) {
        EXPECT_EQ(json::stringAt(entry, "path"),
                  "/api/playback-status/live:1?session=" + model.liveSession());
    }
    model.stopPlayback();
}

TEST_F(NativeMovieModelLiveTest, ThePollEndsOnceThePictureRuns) {
    // Would start a recovery if it were read, so the absence of one shows that the poll did not
    // ask.
    script({{{"body", {{"message", "jamais lu"}}}}});
    auto& model = open();
    h.player().showPictures(1, 500);
    h.tick();
    ASSERT_FALSE(model.loading());
    // The poll wakes, finds loading over and ends without a request. This happens inside the
    // advance, so no main loop run is needed before the check.
    h.clock.advance(1.0);
    EXPECT_TRUE(model.statusTask().finished());
    // Real time, so that a request sent by mistake would reach the backend's log before the count.
    runFor(0.3);
    EXPECT_EQ(statusRequests(), 0u);
    EXPECT_FALSE(model.recoveryTask());
    model.stopPlayback();
}

TEST_F(NativeMovieModelLiveTest, ALateAnswerForAReplacedPlayerStartsNothing) {
    script({{{"body", {{"message", ""}}}, {"delaySeconds", 1.5}}, {{"body", json::Value::object()}}});
    auto& model = open();
    h.clock.advance(1.0);
    // The request must have reached the backend before the retry, otherwise there would be no late
    // answer to ignore.
    ASSERT_TRUE(runUntil([&] { return statusRequests() == 1; }, 10));
    // A copy of the handle, since the retry gives the model a new poll and the old one could no
    // longer be asked about.
    auto firstPoll = model.statusTask();
    model.retryPlayback();
    EXPECT_TRUE(firstPoll.cancelled());
    // Longer than the 1.5 s the answer is held. The fake clock stands still meanwhile, so the new
    // player's poll sends nothing that could confuse the result.
    runFor(2.5); // the held answer comes and goes
    EXPECT_FALSE(model.recoveryTask());
    EXPECT_EQ(h.playerCount(), 2u);
    model.stopPlayback();
}

TEST_F(NativeMovieModelLiveTest, RecoveryOutcomes) {
    struct Case {
        const char* name;
        json::Value replies;       // the poll reads the first, the recoveries the rest
        std::size_t reopens;       // before the give-up
        std::string error;
    };
    // Carries a message of its own to show that it is not displayed: the model gives the message
    // of an earlier failure, or the fixed text.
    const json::Value exhausted = {{"body", {{"exhausted", true}, {"message", "Nouvelle panne"}}}};
    const std::vector<Case> cases = {
        {"exhausted at once gives the fixed text, not the new message",
         {{{"body", {{"message", "Première panne"}}}}, exhausted}, 0, giveUp},
        {"exhausted after a message gives that earlier message",
         {{{"body", {{"message", "Première panne"}}}},
          {{"body", {{"message", "Première panne"}}}},
          exhausted},
         1, "Première panne"},
        {"a refusal by rule gives its message at once",
         {{{"body", {{"message", ""}}}},
          {{"body", {{"policy", true}, {"message", "La source refuse cette chaîne."}}}}},
         0, "La source refuse cette chaîne."},
        {"401 without any message gives the fixed text",
         {{{"body", {{"message", ""}}}}, {{"body", {{"http", 401}}}}}, 0, giveUp},
        {"429 likewise", {{{"body", {{"message", ""}}}}, {{"body", {{"http", 429}}}}}, 0, giveUp},
        {"404 three times: two alternates, then the last message",
         {{{"body", {{"message", "Introuvable"}, {"http", 404}}}}}, 2, "Introuvable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script(c.replies);
        const auto base = h.playerCount();
        auto& model = open();
        // Fake players fetch nothing, so this count must be the same at the end; a difference
        // would mean that the model itself had asked for a source.
        const auto sourcesBefore = logged("/api/live-source/").size();
        pollPass(model);
        // One recovery more than there are reopens, the last being the one that gives up. For the
        // 404 row, two reopens: the first two recoveries move to alternates 1 and 2, the third
        // ends with the error, and three players were made in all.
        for (std::size_t reopen = 0; reopen <= c.reopens; ++reopen) {
            SCOPED_TRACE("recovery " + std::to_string(reopen + 1));
            ASSERT_TRUE(runUntil([&] { return static_cast<bool>(model.recoveryTask()); }, 10));
            recoveryAnswered(model);
            if (reopen == c.reopens) {
                break;
            }
            const auto players = h.playerCount();
            h.clock.advance(1.2);
            ASSERT_EQ(h.playerCount(), players + 1);
            // The new player's poll finds the next failure.
            pollPass(model);
        }
        EXPECT_FALSE(model.recoveryTask());
        EXPECT_EQ(model.error(), c.error);
        EXPECT_FALSE(model.loading());
        EXPECT_EQ(model.recoveryText(), "");
        // A give-up also stops the tick, so nothing is left running that could start another
        // recovery.
        EXPECT_FALSE(model.timerRunning());
        EXPECT_EQ(h.playerCount() - base, 1 + c.reopens);
        // Nothing more is asked of the backend's sources once it gave up.
        h.clock.advance(5);
        // The clock was moved past any pending reopen; this gives real requests a moment to show
        // up as well.
        runFor(0.2);
        EXPECT_EQ(h.playerCount() - base, 1 + c.reopens);
        EXPECT_EQ(logged("/api/live-source/").size(), sourcesBefore);
        model.stopPlayback();
    }
}

TEST_F(NativeMovieModelLiveTest, TheFourthFailureOfA404LadderAsksForAlternatesOverHls) {
    // A single 404 is enough: the ladder skips both reconnects, so the first reopen already asks
    // for alternate 1 over HLS and the state reads {2, 1, true}.
    script({{{"body", {{"message", ""}, {"http", 404}}}}});
    auto& model = open();
    pollPass(model);
    recoveryAnswered(model);
    EXPECT_EQ(model.recoveryText(), alternate);
    h.clock.advance(1.2);
    EXPECT_NE(h.player().address->find("format=m3u8&alternate=1"), std::string::npos);
    EXPECT_EQ(model.liveRecovery(), (LivePlaybackRecovery{2, 1, true}));
    model.stopPlayback();
}

TEST_F(NativeMovieModelLiveTest, OnlyOneRecoveryAtATime) {
    // The delay keeps the first recovery waiting for its answer while the second start is
    // attempted.
    script({{{"body", json::Value::object()}, {"delaySeconds", 1}}});
    auto& model = open();
    model.startLiveRecovery();
    auto first = model.recoveryTask();
    ASSERT_TRUE(first);
    model.startLiveRecovery();
    // The second call must leave the running task in place, and must not stop the player again
    // either.
    EXPECT_TRUE(model.recoveryTask() == first);
    EXPECT_EQ(h.player().stopCalls, 1);
    recoveryAnswered(model);
    // The clock has not moved, so the poll has sent nothing and this one request is the
    // recovery's.
    EXPECT_EQ(statusRequests(), 1u);
    model.stopPlayback();
}

TEST_F(NativeMovieModelLiveTest, ClosingDuringTheWaitReopensNothing) {
    auto& model = open();
    model.startLiveRecovery();
    recoveryAnswered(model);
    ASSERT_EQ(model.recoveryText(), reconnecting);
    // Halfway into the pause: the decision to reopen is made but the new player does not exist
    // yet.
    h.clock.advance(0.6);
    model.stopPlayback();
    EXPECT_FALSE(model.recoveryTask());
    // Goes past the end of the pause, so a timer that survived the stop would open a second player
    // here.
    h.clock.advance(2);
    EXPECT_EQ(h.playerCount(), 1u);
}

// Does without the fixture because no backend may answer: connections to a closed port fail, so
// each recovery has to decide without a status or a message.
TEST(NativeMovieModelLiveLadderTest, TransportFailuresClimbTheWholeLadderThenGiveUp) {
    ModelHarness h;
    const std::string origin = "http://127.0.0.1:" + std::to_string(testing::closedLoopbackPort());
    auto& model = h.open(channel(), origin);
    const std::vector<std::pair<const char*, const char*>> reopens = {
        {"format=ts&alternate=0", reconnecting},
        {"format=m3u8&alternate=0", reconnecting},
        {"format=m3u8&alternate=1", alternate},
        {"format=m3u8&alternate=2", alternate},
    };
    // One round more than the table has reopens. The extra round is the fifth failure, which must
    // give up instead of opening another player.
    for (std::size_t i = 0; i <= reopens.size(); ++i) {
        SCOPED_TRACE("failure " + std::to_string(i + 1));
        // The failure is reported by the player and noticed at the next tick, the other way into
        // recovery besides the poll's message.
        h.player().currentState = PlayerState::Failed;
        h.tick();
        ASSERT_TRUE(model.recoveryTask());
        EXPECT_EQ(model.recoveryText(), resuming);
        ASSERT_TRUE(runUntil(
            [&] { return !model.recoveryTask() || model.recoveryText() != resuming; }, 10));
        if (i == reopens.size()) {
            break;
        }
        EXPECT_EQ(model.recoveryText(), reopens[i].second);
        h.clock.advance(1.2);
        // The first player plus one per reopen so far: after the first failure (i = 0) there are
        // 2, after the fourth 5.
        ASSERT_EQ(h.playerCount(), i + 2);
        EXPECT_NE(h.player().address->find(reopens[i].first), std::string::npos)
            << *h.player().address;
    }
    EXPECT_EQ(model.error(), giveUp);
    EXPECT_FALSE(model.loading());
    EXPECT_EQ(h.playerCount(), 5u);
    model.stopPlayback();
}

// Channel changes ----------------------------------------------------------

TEST_F(NativeMovieModelLiveTest, TheChannelListComesOnceWithThePageFiltersThenTheProfile) {
    auto request = channel();
    // The search text holds characters that have a meaning in a query string, so it arrives intact
    // only if it is escaped. The genre entry is not one of the filters passed on and must be
    // missing from the request.
    request.liveContext = {{"q", "a&b=c d+e"}, {"genre", "x"}, {"sort", "nom"}};
    auto& model = open(request);
    ASSERT_TRUE(runUntil([&] { return model.channelsTask().finished(); }, 10));
    auto asked = logged("/api/live-zapping");
    ASSERT_EQ(asked.size(), 1u);
    const auto* query = json::objectAt(asked[0], "query");
    ASSERT_TRUE(query);
    EXPECT_EQ(*query, (json::Value{{"q", "a&b=c d+e"}, {"sort", "nom"}, {"profile", "p1"}}));
    // Checked on the raw path because the parsed query does not show the order: the profile comes
    // after the filters.
    EXPECT_TRUE(json::stringAt(asked[0], "path")->ends_with("&profile=p1"));
    EXPECT_EQ(model.zappingError(), "");
    // The search text selects nothing in the stand-in's list.
    EXPECT_TRUE(model.zapping().channels().empty());
    EXPECT_FALSE(model.canZap());
    // A retry makes a new player for the same channel but keeps the list it has, so the count
    // stays at one.
    model.retryPlayback();
    runFor(0.3);
    EXPECT_EQ(logged("/api/live-zapping").size(), 1u);
    model.stopPlayback();
}

TEST_F(NativeMovieModelLiveTest, AnUnusableChannelListTurnsZappingOff) {
    struct Case {
        const char* name;
        json::Value scripted;
    };
    // A body that would decode well, so the rows with 500 and 201 can fail on their status alone.
    const json::Value valid = {{"channels", {{{"key", "live:1"}, {"title", "Un"}},
                                             {{"key", "live:2"}, {"title", "Deux"}}}}};
    const std::vector<Case> cases = {
        {"204", {{"status", 204}}},
        {"500 with a valid body", {{"status", 500}, {"body", valid}}},
        {"201 with a valid body", {{"status", 201}, {"body", valid}}},
        {"one title missing",
         {{"body", {{"channels", {{{"key", "live:1"}, {"title", "Un"}}, {{"key", "live:2"}}}}}}}},
        {"not JSON", {{"raw", "{\"channels\": ["}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(h.postJson(backend.origin() + "/api/test/live-zapping", c.scripted));
        const auto base = h.playerCount();
        auto& model = open();
        ASSERT_TRUE(runUntil([&] { return model.channelsTask().finished(); }, 10));
        EXPECT_EQ(model.zappingError(), zappingFailed);
        EXPECT_TRUE(model.zapping().channels().empty());
        EXPECT_FALSE(model.canZap());
        // Without a list there is no neighbour, so the call leaves the player count at the one
        // made by open().
        model.zap(+1);
        EXPECT_EQ(h.playerCount() - base, 1u);
        model.stopPlayback();
    }
}

TEST_F(NativeMovieModelLiveTest, AZapOpensTheNeighbourAsANewLiveRequest) {
    auto& model = open();
    // The list arrives over HTTP after the model is opened; a zap before that would do nothing.
    ASSERT_TRUE(runUntil([&] { return model.canZap(); }, 10));
    EXPECT_EQ(model.zapping().channels().size(), 3u);
    const auto before = model.request();
    const auto session = model.liveSession();
    model.zap(-1);
    // Compares the whole request, so a change to any field besides the key and title would show.
    auto expected = before;
    expected.key = "live:3";
    expected.title = "Aurelune Radio · En direct";
    EXPECT_EQ(model.request(), expected);
    EXPECT_EQ(h.playerCount(), 2u);
    EXPECT_NE(model.liveSession(), session);
    EXPECT_NE(h.player().address->find("/api/live-source/live:3?format=ts&alternate=0"),
              std::string::npos);
    // Both steps wrap round the list of three: -1 from live:1 led to live:3, and +1 from there
    // leads back.
    model.zap(+1);
    EXPECT_EQ(model.request().key, "live:1");
    EXPECT_EQ(model.request().title, "Aurelune Info · En direct");
    model.stopPlayback();

    // From a film-like request only the fields of a channel change.
    auto& other = open([] {
        // Fields a live channel does not need are filled in to show that the zap clears them:
        // progress key, start and duration go, while token, profile and page filters stay.
        auto r = channel("live:2");
        r.progressKey = "live:2";
        r.start = 125;
        r.duration = 3600;
        r.token = "jeton";
        return r;
    }());
    ASSERT_TRUE(runUntil([&] { return other.canZap(); }, 10));
    other.zap(+1);
    EXPECT_EQ(other.request().key, "live:3");
    EXPECT_EQ(other.request().progressKey, "");
    EXPECT_EQ(other.request().start, 0);
    EXPECT_EQ(other.request().duration, 0);
    EXPECT_EQ(other.request().token, "jeton");
    EXPECT_EQ(other.request().profile, "p1");
    EXPECT_EQ(other.request().liveContext, (std::map<std::string, std::string>{{"sort", "nom"}}));
    other.stopPlayback();
    const auto players = h.playerCount();
    // The list is still there, but a stopped model ignores the zap: no player is made and the key
    // stays.
    other.zap(+1);
    EXPECT_EQ(h.playerCount(), players);
    EXPECT_EQ(other.request().key, "live:3");
}

TEST_F(NativeMovieModelLiveTest, AZapDuringRecoveryCancelsItAndStartsAfresh) {
    // Held for half a second so that the zap comes while the recovery is still waiting. Read after
    // all, this answer would leave a message and move the new channel to an alternate.
    script({{{"body", {{"message", "Panne"}, {"http", 404}}}, {"delaySeconds", 0.5}}});
    auto& model = open();
    ASSERT_TRUE(runUntil([&] { return model.canZap(); }, 10));
    model.startLiveRecovery();
    // Kept as a copy because the zap clears the model's own handle.
    auto recovery = model.recoveryTask();
    ASSERT_TRUE(recovery);
    model.zap(+1);
    EXPECT_TRUE(recovery.cancelled());
    EXPECT_FALSE(model.recoveryTask());
    // The zap puts the ladder back to its first step, so failures of the old channel do not use up
    // the new one's attempts.
    EXPECT_EQ(model.liveRecovery(), LivePlaybackRecovery{});
    EXPECT_FALSE(model.livePlayed());
    EXPECT_EQ(model.lastLiveFailure(), "");
    EXPECT_EQ(model.request().key, "live:2");
    runFor(1.0); // the cancelled recovery's answer changes nothing
    EXPECT_EQ(model.lastLiveFailure(), "");
    EXPECT_EQ(model.liveRecovery(), LivePlaybackRecovery{});
    // The first player and the zap's own; a third would mean that the cancelled recovery had still
    // reopened.
    EXPECT_EQ(h.playerCount(), 2u);
    // The new channel can itself be recovered.
    h.player().currentState = PlayerState::Failed;
    h.tick();
    EXPECT_TRUE(model.recoveryTask());
    model.stopPlayback();
}

} // namespace
} // namespace aurelune
