// The batch check's two counted waits on a fake clock, through real player
// windows and models on fake players.

#include "checks/NativeMovieCheck.hpp"
#include "FakeCheckHost.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace aurelune {
namespace {

namespace fs = std::filesystem;
using testing::FakeCheckHost;
using testing::FakeMediaPlayer;
using testing::TempDir;

json::Value readResults(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return json::parse(text.str()).value_or(json::Value());
}

class ProviderBatchTimingTest : public ::testing::Test {
protected:
    void start(const std::string& batch) {
        std::ofstream(dir / "batch.json") << batch;
        NativeMovieCheck::startProviderBatchCheck(host, (dir / "batch.json").string());
        ASSERT_EQ(host.windows.size(), 1u);
    }
    FakeMediaPlayer& player() { return host.services.players.last(); }
    json::Value results() { return readResults(dir / "mac-canadian-results.json"); }

    TempDir dir;
    FakeCheckHost host;
};

TEST_F(ProviderBatchTimingTest, VideoThatNeverComesIsGivenUpAfterSeventyTests) {
    start(R"([{"macURL": "http://a/1", "key": "film:5"}])");
    // Pictures, but the position never passes half a second.
    player().showPictures(3, 0);
    host.advance(34.9);
    EXPECT_TRUE(results().is_null());
    host.advance(0.2);
    auto records = results();
    ASSERT_EQ(records.size(), 1u) << records;
    EXPECT_EQ(records[0]["video"], false);
    EXPECT_NEAR(records[0]["seconds"].get<double>(), 35, 1e-3);
    EXPECT_FALSE(records[0].contains("advancing"));
    EXPECT_FALSE(records[0].contains("seek"));
    EXPECT_EQ(records[0]["pictures"], 3);
    EXPECT_EQ(records[0]["state"], "Playing");
    // The window is closed, and the application ends a second later.
    EXPECT_FALSE(host.windows[0]->windowVisible());
    EXPECT_EQ(host.terminations, 0);
    host.advance(1.1);
    EXPECT_EQ(host.terminations, 1);
}

TEST_F(ProviderBatchTimingTest, AnErrorEndsTheVideoWaitAtOnce) {
    start(R"([{"macURL": "http://a/1", "key": "film:5", "title": "Absent"},
              {"macURL": "http://a/2", "key": "film:6"}])");
    player().currentState = PlayerState::Failed;
    host.advance(1);
    auto records = results();
    ASSERT_EQ(records.size(), 1u) << records;
    EXPECT_EQ(records[0]["title"], "Absent");
    EXPECT_EQ(records[0]["video"], false);
    EXPECT_LE(records[0]["seconds"].get<double>(), 1);
    EXPECT_FALSE(records[0]["error"].get<std::string>().empty());
    EXPECT_EQ(records[0]["state"], "Failed");
    // The next entry opens after the pause between entries.
    host.advance(1);
    ASSERT_EQ(host.windows.size(), 2u);
    EXPECT_EQ(host.requests[1].key, "film:6");
    EXPECT_EQ(host.origins[1], NativeMovieCheck::kFixtureOrigin);
}

TEST_F(ProviderBatchTimingTest, ASeekThatNeverLandsIsGivenUpAfterSeventyTests) {
    start(R"([{"macURL": "http://a/1", "key": "film:5", "seekTo": 60}])");
    FakeMediaPlayer& fake = player();
    fake.length = 120000;
    std::uint64_t pictures = 1;
    std::int64_t time = 1000;
    bool seeked = false;
    // Pictures keep coming; the time runs until the seek, then stands still.
    auto flow = [&] {
        pictures += 2;
        if (!fake.seeks.empty()) {
            seeked = true;
        }
        if (!seeked) {
            time += 100;
        }
        fake.showPictures(pictures, seeked ? fake.seeks.back() : time);
    };
    host.advance(4, flow);
    ASSERT_TRUE(seeked);
    EXPECT_TRUE(results().is_null());
    host.advance(34, flow);
    EXPECT_TRUE(results().is_null());  // 70 tests after the seek's own check
    host.advance(3, flow);
    auto records = results();
    ASSERT_EQ(records.size(), 1u) << records;
    EXPECT_EQ(records[0]["video"], true);
    EXPECT_EQ(records[0]["advancing"], true);
    EXPECT_EQ(records[0]["seek"], false);
    EXPECT_EQ(records[0]["seekVideoAdvancing"], false);
    EXPECT_EQ(records[0]["seekTarget"], 60);
    EXPECT_EQ(records[0]["seekPosition"], 60000);
    // One player all along: the seek was carried out and verified.
    EXPECT_EQ(host.services.players.created.size(), 1u);
}

} // namespace
} // namespace aurelune
