// Live channels on the real engine in a real window under Xvfb, against the
// stand-in backend's scripted failures: the recovery moves to another
// source, gives up with the backend's message or keeps the main loop
// running; channel changes open the neighbour; a still picture is decoded
// and plays on while the surface skips repeats of it.

#include "support/EngineWindowTest.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace aurelune {
namespace {

using testing::runFor;
using testing::runUntil;

class NativeMovieLiveEngineTest : public testing::EngineWindowTest {
protected:
    // Opens a channel on a title that stays the same whatever the key, so a title that differs
    // later can only come from a channel change.
    NativeMovieModel& open(const std::string& key) {
        NativeMovieRequest channel;
        channel.key = key;
        channel.kind = "live";
        channel.title = "Aurelune Info";
        channel.profile = "p1";
        channel.token = testing::StandInBackend::kPageToken;
        channel.liveContext = {{"sort", "nom"}};
        return show(std::move(channel));
    }

    // ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper: the
    // test goes on, marked as failed.
    void post(const std::string& path, const json::Value& body) {
        ASSERT_TRUE(m_http.postJson(m_backend.origin() + path, body)) << path;
    }
    // One call scripts one combination of key, format and alternate, so a test calls it again for
    // each source that must fail.
    void setSource(const std::string& format, int alternate, const std::string& mode,
                   double seconds = 0, const std::string& key = "live:1") {
        post("/api/test/live-source", {{"key", key},
                                       {"format", format},
                                       {"alternate", alternate},
                                       {"mode", mode},
                                       {"seconds", seconds}});
    }
    // A null in place of the list withdraws the script, which tests do once the recovery has moved
    // on.
    void scriptStatus(const json::Value& replies, const std::string& key = "live:1") {
        post("/api/test/playback-status", {{"key", key}, {"replies", replies}});
    }
    // The live-source requests of the stand-in, in order.
    std::vector<json::Value> sourceRequests() {
        std::vector<json::Value> found;
        for (const auto& entry : m_http.getJson(m_backend.origin() + "/api/test/requests")) {
            auto path = json::stringAt(entry, "path").value_or("");
            // The logged path includes the query. Segment fetches contain ".ts" and are left out,
            // while "?format=ts" has no dot before it and is kept.
            if (path.starts_with("/api/live-source/") && path.find(".ts") == std::string::npos) {
                found.push_back(entry);
            }
        }
        return found;
    }

    // An error ends the wait early, so a failed open is reported at once and not after the full 30
    // s.
    bool playing(NativeMovieModel& model, double seconds = 30) {
        return runUntil([&] { return !model.loading() || !model.error().empty(); }, seconds) &&
               model.error().empty();
    }

    testing::ModelServices m_http;
};

TEST_F(NativeMovieLiveEngineTest, AMissingSourceMovesToAnAlternateOverHls) {
    setSource("ts", 0, "404");
    scriptStatus({{{"body", {{"message", ""}, {"http", 404}}}}});
    auto& model = open("live:1");
    ASSERT_TRUE(runUntil(
        [&] { return model.recoveryText() == "Recherche d’une autre qualité de cette chaîne…"; },
        30));
    EXPECT_EQ(view().loadingLabel().get_text(), "Recherche d’une autre qualité de cette chaîne…");
    // Read once: the alternate itself is sound.
    scriptStatus(nullptr);
    ASSERT_TRUE(playing(model)) << model.error();
    EXPECT_TRUE(runUntil([&] { return model.recoveryText().empty(); }, 5));
    // The recovery state is compared whole, so a further move to another alternate after this one
    // would fail here too.
    EXPECT_EQ(model.liveRecovery(), (LivePlaybackRecovery{2, 1, true}));

    auto sources = sourceRequests();
    // With two requests at least, front and back are different ones: the refused source and the
    // one that plays.
    ASSERT_GE(sources.size(), 2u);
    const auto first = json::stringAt(sources.front(), "path").value_or("");
    const auto last = json::stringAt(sources.back(), "path").value_or("");
    EXPECT_NE(first.find("format=ts&alternate=0&session="), std::string::npos) << first;
    EXPECT_NE(last.find("format=m3u8&alternate=1&session=" + model.liveSession()),
              std::string::npos)
        << last;
    // The session differs between the two requests, so the move opened a new session and did not
    // reuse the refused one.
    EXPECT_EQ(first.find(model.liveSession()), std::string::npos);
}

TEST_F(NativeMovieLiveEngineTest, ARefusalByRuleShowsTheBackendsMessageAndTriesNothingMore) {
    setSource("ts", 0, "404");
    scriptStatus({{{"body", {{"policy", true}, {"message", "La source refuse cette chaîne."}}}}});
    auto& model = open("live:1");
    // Waits for the error itself, since playing() would give the same false for an error as for a
    // timeout.
    ASSERT_TRUE(runUntil([&] { return !model.error().empty(); }, 30));
    EXPECT_EQ(model.error(), "La source refuse cette chaîne.");
    EXPECT_EQ(view().errorText().get_text(), "La source refuse cette chaîne.");
    EXPECT_TRUE(view().errorCard().get_visible());
    // Counted once the error shows. The loop then runs for 3 s, so a retry put off by a timer
    // would raise the count.
    const auto asked = sourceRequests().size();
    runFor(3);
    EXPECT_EQ(sourceRequests().size(), asked);
    EXPECT_EQ(model.error(), "La source refuse cette chaîne.");
}

TEST_F(NativeMovieLiveEngineTest, TheRightArrowOpensTheNextChannel) {
    auto& model = open("live:1");
    ASSERT_TRUE(playing(model));
    // Playback can start before zapping is possible, so this is waited for separately.
    ASSERT_TRUE(runUntil([&] { return model.canZap(); }, 10));
    // A copy, to compare with the session the next channel gets.
    const auto session = model.liveSession();
    ZapEvent right;
    right.kind = ZapEvent::Kind::Key;
    right.rightArrow = true;
    // The key and title are checked straight after this call, with no main loop run between: the
    // switch itself is synchronous, only playback takes time.
    EXPECT_TRUE(m_controller->handleZapEvent(right));
    EXPECT_EQ(model.request().key, "live:2");
    EXPECT_EQ(model.request().title, "Aurelune Culture · En direct");
    EXPECT_EQ(m_controller->window().get_title(), "Aurelune Culture · En direct");
    EXPECT_NE(model.liveSession(), session);
    ASSERT_TRUE(playing(model));
    auto sources = sourceRequests();
    ASSERT_FALSE(sources.empty());
    // The new channel starts over with the ts format and alternate 0, under the model's new
    // session.
    EXPECT_NE(json::stringAt(sources.back(), "path")
                  ->find("/api/live-source/live:2?format=ts&alternate=0&session=" +
                         model.liveSession()),
              std::string::npos);
}

TEST_F(NativeMovieLiveEngineTest, RecoveringAFrozenHlsChannelKeepsTheMainLoopRunning) {
    // Refused on the relay, then an HLS alternate that stops growing.
    setSource("ts", 0, "404");
    // The alternate plays for 3 s and then freezes, which the 4 s run below outlasts.
    setSource("m3u8", 1, "freeze", 3);
    scriptStatus({{{"body", {{"message", ""}, {"http", 404}}}}});
    auto& model = open("live:1");
    ASSERT_TRUE(runUntil([&] { return model.liveRecovery().alternate == 1; }, 30));
    scriptStatus(nullptr);
    ASSERT_TRUE(playing(model));
    runFor(4); // past the freeze

    testing::Heartbeat heartbeat;
    // What the watchdog does after 15 s of frozen pictures.
    model.startLiveRecovery();
    EXPECT_TRUE(runUntil([&] { return !model.recoveryTask(); }, 10));
    // One more second, so that a stall just after the task ends is still measured.
    runFor(1.0);
    heartbeat.stop();
    // A minimum of beats keeps the gap check below from passing on a heartbeat that hardly ran.
    EXPECT_GT(heartbeat.beats(), 30);
    EXPECT_LT(heartbeat.longestGapMicroseconds(), 1'000'000)
        << "the main loop stalled for " << heartbeat.longestGapMicroseconds() << " µs";
    EXPECT_EQ(model.liveRecovery(), (LivePlaybackRecovery{2, 2, true}));
}

TEST_F(NativeMovieLiveEngineTest, AStillPictureKeepsItsDecodedCountGrowingUntilPaused) {
    auto& model = open("live:3");
    ASSERT_TRUE(playing(model));
    ASSERT_TRUE(runUntil([&] { return model.player()->statistics().decodedPictures > 5; }, 10));
    runFor(0.5);
    const auto before = model.player()->statistics();
    runFor(2.0);
    const auto during = model.player()->statistics();
    // Every picture is decoded. The surface skips most of the engine's
    // repeats of the unchanged picture, but not those that come within
    // 50 ms of a picture, so its count is no sure sign of life here.
    EXPECT_GE(during.decodedPictures, before.decodedPictures + 15);
    // Strictly fewer shown than decoded: at least one repeat was skipped.
    EXPECT_LT(during.displayedPictures - before.displayedPictures,
              during.decodedPictures - before.decodedPictures);

    model.togglePlayPause();
    ASSERT_TRUE(runUntil([&] { return model.player()->state() == PlayerState::Paused; }, 5));
    // Pictures already under way when the pause is reported may still be counted, so the first
    // reading waits a second.
    runFor(1.0);
    const auto paused = model.player()->statistics();
    runFor(1.5);
    const auto stillPaused = model.player()->statistics();
    EXPECT_EQ(stillPaused.decodedPictures, paused.decodedPictures);
    EXPECT_EQ(stillPaused.displayedPictures, paused.displayedPictures);
    EXPECT_FALSE(model.recoveryTask());
}

} // namespace
} // namespace aurelune
