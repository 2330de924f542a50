// The libVLC player on real media made by ffmpeg, served from files or over
// HTTP on 127.0.0.1.

#include "player/engine/VideoFrameSink.hpp"
#include "player/engine/VlcInstance.hpp"
#include "player/engine/VlcMediaPlayer.hpp"
#include "player/engine/VlcMediaPlayerFactory.hpp"
#include "support/GtkTest.hpp"
#include "support/LocalFileServer.hpp"
#include "support/MainLoop.hpp"
#include "support/MediaFixtures.hpp"
#include "support/TempDir.hpp"

#include <gdk/gdk.h>
#include <gio/gio.h>
#include <glib.h>
#include "support/ClosedPort.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace aurelune {
namespace {

using testing::LocalFileServer;
using testing::MediaFixtures;
using testing::runFor;
using testing::runUntil;

// Gives each test its own engine instance and factory. Tests open media through the factory and
// wait by running the main loop, because the player's events and the release of frame sinks need
// that loop.
class VlcMediaPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The dummy output lets the tests run without a sound device, and decoding in software
        // keeps them independent of the graphics hardware.
        m_instance = VlcInstance::create({"--aout=dummy", "--avcodec-hw=none"});
        ASSERT_TRUE(m_instance);
        m_factory = std::make_unique<VlcMediaPlayerFactory>(m_instance);
    }

    void TearDown() override {
        // Players left by the test are stopped in the background; their
        // frame sinks are dropped on this loop.
        EXPECT_TRUE(runUntil([&] { return m_factory->waitForReleases(0); }, 30));
        // A last turn of the loop drops sinks handed over at the very end, before the factory
        // goes.
        runFor(0.05);
        m_factory.reset();
    }

    // Uses EXPECT because ASSERT cannot leave a function that returns a value. The player comes
    // back even if the address was refused.
    std::shared_ptr<MediaPlayer> opened(const std::string& address,
                                        const std::vector<std::string>& options = {}) {
        auto player = m_factory->create();
        EXPECT_TRUE(player->setMedia(address, options)) << address;
        return player;
    }

    // The number is a total for the player, not an increase from the time of the call.
    static bool picturesShown(MediaPlayer& player, std::uint64_t pictures, double seconds = 20) {
        return runUntil([&] { return player.statistics().displayedPictures >= pictures; }, seconds);
    }

    std::shared_ptr<VlcInstance> m_instance;
    std::unique_ptr<VlcMediaPlayerFactory> m_factory;
};

TEST_F(VlcMediaPlayerTest, PlayingAFileShowsPicturesAndAdvancesTime) {
    auto player = opened(MediaFixtures::fileUri(MediaFixtures::backend("film.mp4")));
    // Setting the media does not start it; only play() leaves Idle.
    EXPECT_EQ(player->state(), PlayerState::Idle);
    player->play();

    // Waits for pictures and clock together, since either may start before the other and the
    // checks below rely on both.
    ASSERT_TRUE(runUntil([&] {
        return player->statistics().displayedPictures >= 10 && player->timeMs() > 200;
    }, 20));
    EXPECT_EQ(player->state(), PlayerState::Playing);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(player->hasVideoOutput());
    EXPECT_EQ(player->videoSize().width, 640u);
    EXPECT_EQ(player->videoSize().height, 360u);
    EXPECT_GT(player->lengthMs(), 50'000);
    EXPECT_TRUE(player->isSeekable());

    auto stats = player->statistics();
    EXPECT_GT(stats.inputBytes, 0u);
    EXPECT_GT(stats.demuxBytes, 0u);
    EXPECT_GT(stats.decodedPictures, 0u);
    // Without a view, pictures come at the source's size.
    auto picture = player->frameSink()->frameSize();
    EXPECT_EQ(picture.width, 640u);
    EXPECT_EQ(picture.height, 360u);

    // A second measurement from here shows that playback goes on, and did not stop after the first
    // pictures.
    const auto shown = stats.displayedPictures;
    const auto time = player->timeMs();
    ASSERT_TRUE(runUntil([&] {
        return player->statistics().displayedPictures > shown + 10 && player->timeMs() > time + 300;
    }, 20));
}

TEST_F(VlcMediaPlayerTest, PauseAndResumeReadAsRequestedAtOnce) {
    auto player = opened(MediaFixtures::fileUri(MediaFixtures::backend("film.mp4")));
    player->play();
    ASSERT_TRUE(picturesShown(*player, 5));

    player->setPause(true);
    // Read without running the loop in between: the state answers with what was requested, even if
    // the engine has not yet applied it.
    EXPECT_EQ(player->state(), PlayerState::Paused);
    EXPECT_FALSE(player->isPlaying());

    // Once the engine has applied it, the picture and the clock stand still.
    runFor(0.5);
    const auto time = player->timeMs();
    const auto shown = player->statistics().displayedPictures;
    runFor(0.6);
    EXPECT_EQ(player->timeMs(), time);
    // One picture more is allowed, as it may already have been on its way when the count was
    // taken.
    EXPECT_LE(player->statistics().displayedPictures, shown + 1);
    EXPECT_EQ(player->state(), PlayerState::Paused);

    player->setPause(false);
    EXPECT_EQ(player->state(), PlayerState::Playing);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(runUntil([&] { return player->timeMs() > time + 300; }, 10));
}

TEST_F(VlcMediaPlayerTest, AShortFilePlayedOutReadsEnded) {
    auto player = opened(MediaFixtures::fileUri(MediaFixtures::shortClip()));
    player->play();
    ASSERT_TRUE(runUntil([&] { return player->state() == PlayerState::Ended; }, 20))
        << "state " << static_cast<int>(player->state());
    // Reaching the end must come from playing the clip, not from giving up early, so a fair number
    // of pictures is required.
    EXPECT_GT(player->statistics().displayedPictures, 20u);
    // Ended must last: events still arriving on the loop may not change it.
    runFor(0.3);
    EXPECT_EQ(player->state(), PlayerState::Ended);
}

TEST_F(VlcMediaPlayerTest, MediaThatCannotBeReadReadsFailed) {
    // The server's folder is empty, so the request for absent.mp4 is answered with 404.
    testing::TempDir empty;
    LocalFileServer server(empty.path());
    struct Case {
        std::string name;
        std::string address;
    };
    const std::vector<Case> cases{
        {"missing file", MediaFixtures::fileUri(empty / "absent.mp4")},
        {"HTTP 404", server.url("absent.mp4")},
        {"closed port", "http://127.0.0.1:" + std::to_string(testing::closedLoopbackPort()) + "/film.mp4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // These addresses are well formed, so setMedia accepts them. The failure shows only after
        // play(), when the engine tries to read.
        auto player = opened(c.address);
        player->play();
        EXPECT_TRUE(runUntil([&] { return player->state() == PlayerState::Failed; }, 20))
            << "state " << static_cast<int>(player->state());
        EXPECT_FALSE(player->isPlaying());
    }
    // Proves that the 404 case did reach the server and did not fail before asking.
    EXPECT_GE(server.requests(), 1);
}

TEST_F(VlcMediaPlayerTest, AddressesThatAreNoUriMakeNoMedia) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"empty", ""},
        {"plain words", "not an address"},
        {"relative path", "films/film.mp4"},
        {"space in host", "http://bad host/film.mp4"},
        {"unclosed IPv6 host", "http://[::1/film.mp4"},
        {"space in file path", "file:///tmp/a film.mp4"},
        {"screen capture", "screen://"},
        {"script", "javascript:alert(1)"},
    };
    for (const auto& [name, address] : cases) {
        SCOPED_TRACE(name);
        auto player = m_factory->create();
        // Refused when set, before the engine opens anything. Without media, play() has no effect,
        // and the short run of the loop gives a late event the chance to show itself.
        EXPECT_FALSE(player->setMedia(address, {}));
        EXPECT_FALSE(player->hasMedia());
        player->play();
        runFor(0.05);
        EXPECT_EQ(player->state(), PlayerState::Idle);
    }
}

TEST_F(VlcMediaPlayerTest, KnownOptionsReachTheEngineAndOthersAreDropped) {
    testing::TempDir scratch;
    const auto copy = scratch / "copy.ts";
    auto player = opened(MediaFixtures::fileUri(MediaFixtures::backend("film.mp4")),
                         {":start-time=30.5",
                          ":sout=#std{access=file,mux=ts,dst=" + copy.string() + "}"});
    player->play();
    ASSERT_TRUE(runUntil([&] { return player->timeMs() > 0; }, 20));
    // The start is 30.5 s, or 30,500 ms. The bound of 30,000 leaves half a second for where the
    // seek lands, yet cannot be met by playing from the beginning within the 20 s wait.
    EXPECT_GE(player->timeMs(), 30'000);
    // Pictures on screen and no copy on disk together show that the output option was dropped
    // while the start time was kept.
    EXPECT_GT(player->statistics().displayedPictures, 0u);
    EXPECT_FALSE(std::filesystem::exists(copy));
}

TEST_F(VlcMediaPlayerTest, TrackListsLeaveOutDisableAndSelectByPosition) {
    auto player = opened(MediaFixtures::fileUri(MediaFixtures::backend("download.mkv")));
    player->play();
    // Tracks become known some time after play(), so the test waits for both lists to be complete.
    // One subtitle track is expected, which leaves no place for an entry that means "off".
    ASSERT_TRUE(runUntil([&] {
        return player->isPlaying() && player->selectedAudioTrack().has_value() &&
               player->audioTrackNames().size() == 2 && player->subtitleTrackNames().size() == 1;
    }, 20));
    auto audio = player->audioTrackNames();
    // Both tracks have the same name, so a name could not tell them apart; hence selection by
    // position.
    EXPECT_EQ(audio[0], audio[1]);
    EXPECT_NE(audio[0].find("Français"), std::string::npos) << audio[0];
    EXPECT_EQ(player->selectedAudioTrack(), std::optional<std::size_t>(0));

    player->selectAudioTrack(1);
    // The engine applies a selection in its own time, so the new position is awaited rather than
    // read at once.
    EXPECT_TRUE(runUntil([&] { return player->selectedAudioTrack() == std::optional<std::size_t>(1); }, 5));
    player->selectAudioTrack(2);  // no such position: nothing changes
    EXPECT_EQ(player->selectedAudioTrack(), std::optional<std::size_t>(1));

    player->selectSubtitleTrack(0);
    EXPECT_TRUE(runUntil([&] { return player->selectedSubtitleTrack() == std::optional<std::size_t>(0); }, 5));
    // An empty position turns subtitles off, since the list has no entry for that.
    player->selectSubtitleTrack(std::nullopt);
    EXPECT_TRUE(runUntil([&] { return !player->selectedSubtitleTrack().has_value(); }, 5));
    EXPECT_TRUE(player->isPlaying());
}

TEST_F(VlcMediaPlayerTest, BufferingIsReportedOnTheMainThread) {
    const auto film = MediaFixtures::backend("film.mp4");
    LocalFileServer server(film.parent_path());
    auto player = opened(server.url("film.mp4"), {":network-caching=300"});
    const auto mainThread = std::this_thread::get_id();
    std::vector<float> values;
    bool offThread = false;
    player->signalBuffering().connect([&](float v) {
        values.push_back(v);
        // Once set, the flag stays set, so a single call from another thread is enough to fail the
        // test.
        offThread = offThread || std::this_thread::get_id() != mainThread;
    });
    player->play();
    // The check for an empty list comes first, because back() on an empty vector is undefined.
    ASSERT_TRUE(runUntil([&] { return !values.empty() && values.back() >= 100.0f; }, 20));
    EXPECT_FALSE(offThread);
    for (float v : values) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 100.0f);
    }
}

// The two ways to stop a player, put through the same test: one keeps the player and ends it, the
// other gives it up to the factory.
struct StopCase {
    std::string name;
    bool release;  // releaseInBackground rather than stopAsync
};

// Found by GoogleTest through the type's namespace, so that messages show the case's name instead
// of its bytes.
void PrintTo(const StopCase& row, std::ostream* out) { *out << row.name; }

class VlcStopTest : public VlcMediaPlayerTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(VlcStopTest, StoppingALiveStreamLeavesTheMainLoopRunning) {
    // The playlist's refreshes are answered late: the engine's stop waits for
    // the answer, seconds.
    LocalFileServer server(MediaFixtures::liveHls());
    // The first playlist request is answered promptly so that playback can start; later ones take
    // 3 s.
    server.slowAfterFirst("live.m3u8", 3.0);
    auto player = opened(server.url("live.m3u8"));
    player->play();
    ASSERT_TRUE(picturesShown(*player, 5, 30));
    // Stopping begins only once a delayed request is pending. Otherwise the stop could be quick
    // and the test would pass without having met the slow case.
    ASSERT_TRUE(runUntil([&] { return server.slowRequestsWaiting() > 0; }, 30));

    // A timer on the main loop notes the longest pause between its firings,
    // and reads the player as the model's tick does: while the engine stops,
    // those reads must not wait for it.
    struct Ticks {
        // Times are in microseconds, as g_get_monotonic_time gives them.
        gint64 last = g_get_monotonic_time();
        gint64 longest = 0;
        MediaPlayer* player = nullptr;
    } ticks;
    ticks.player = player.get();
    // The timer holds a pointer to a local variable. Only EXPECT checks stand between here and
    // g_source_remove, so a failed check cannot leave the function with the timer still running.
    guint timer = g_timeout_add(
        20,
        [](gpointer data) -> gboolean {
            auto* t = static_cast<Ticks*>(data);
            auto& p = *t->player;
            // The sum has no meaning; it only makes every one of these reads happen on each tick.
            [[maybe_unused]] auto reads = p.timeMs() + p.lengthMs() + p.audioTrackNames().size() +
                                          p.subtitleTrackNames().size() + p.videoSize().width +
                                          p.statistics().displayedPictures + p.isSeekable() +
                                          p.hasVideoOutput();
            gint64 now = g_get_monotonic_time();
            t->longest = std::max(t->longest, now - t->last);
            t->last = now;
            return G_SOURCE_CONTINUE;
        },
        &ticks);

    const auto asked = std::chrono::steady_clock::now();
    if (GetParam().release) {
        m_factory->releaseInBackground(player);
    } else {
        player->stopAsync();
    }
    // Measures the call alone, which should hand the work over and return within 100 ms, however
    // long the stop takes.
    const auto call = std::chrono::steady_clock::now() - asked;
    EXPECT_LT(call, std::chrono::milliseconds(100));
    // Starts the measurement afresh, so the longest pause covers the loop while the engine stops
    // and not the call checked above.
    ticks.last = g_get_monotonic_time();
    if (GetParam().release) {
        EXPECT_TRUE(runUntil([&] { return m_factory->waitForReleases(0); }, 30));
    } else {
        EXPECT_TRUE(runUntil([&] { return player->state() == PlayerState::Ended; }, 30))
            << "state " << static_cast<int>(player->state());
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    g_source_remove(timer);
    // The limit is one second. A loop held up for most of a 3 s answer would go past it, while
    // ordinary delays on a busy machine stay below.
    EXPECT_LT(ticks.longest, 1'000'000) << "the main loop stood still for " << ticks.longest << " µs";
    RecordProperty("stop_seconds", std::to_string(took));
    std::printf("stopping the live stream took %.2f s\n", took);

    // A released player plays nothing more.
    if (GetParam().release) {
        player->play();
        runFor(0.3);
        EXPECT_NE(player->state(), PlayerState::Playing);
    }
}

// The last argument names the cases after their rows, so a failing one is listed as StopAsync or
// ReleaseInBackground rather than by index.
INSTANTIATE_TEST_SUITE_P(, VlcStopTest,
                         ::testing::Values(StopCase{"StopAsync", false},
                                           StopCase{"ReleaseInBackground", true}),
                         [](const auto& row) { return row.param.name; });

TEST_F(VlcMediaPlayerTest, TheFrameSinkOfAReleasedPlayerDiesOnTheMainLoop) {
    auto player = opened(MediaFixtures::fileUri(MediaFixtures::shortClip()));
    player->play();
    ASSERT_TRUE(picturesShown(*player, 3));
    // A weak pointer watches the sink without keeping it alive.
    std::weak_ptr<VideoFrameSink> sink = player->frameSink();
    m_factory->releaseInBackground(player);
    // The test's own reference must go too, or the player, and the sink with it, would live on
    // whatever the factory does.
    player.reset();

    // The worker is done, but the sink is handed back to the main loop.
    ASSERT_TRUE(m_factory->waitForReleases(20));
    EXPECT_FALSE(sink.expired());
    EXPECT_TRUE(runUntil([&] { return sink.expired(); }, 5));
}

} // namespace
} // namespace aurelune

namespace aurelune {
namespace {

// The number each shown row carries (see MediaFixtures::rowNumbered), read
// from the middle of its blocks.
std::vector<int> rowNumbers(const Glib::RefPtr<Gdk::Texture>& texture) {
    const int width = texture->get_width();
    const int height = texture->get_height();
    // GDK downloads four bytes per pixel, without padding between rows at this stride.
    const std::size_t stride = std::size_t(width) * 4;
    std::vector<guchar> pixels(stride * height);
    gdk_texture_download(texture->gobj(), pixels.data(), stride);
    std::vector<int> numbers;
    for (int y = 0; y < height; ++y) {
        int number = 0;
        for (unsigned bit = 0; bit < MediaFixtures::kRowNumberBits; ++bit) {
            // The middle of a block is furthest from its edges, where compression and chroma
            // scaling blur neighbouring blocks together.
            const std::size_t x = bit * MediaFixtures::kRowNumberBlock + MediaFixtures::kRowNumberBlock / 2;
            // The default download layout is blue, green, red, alpha on little-endian machines, so
            // green is byte 1.
            const guchar green = pixels[y * stride + x * 4 + 1];
            // The leftmost block is the lowest bit. If only blocks 0 and 3 are bright, the number
            // is 1 + 8 = 9.
            number |= (green > 128 ? 1 : 0) << bit;
        }
        numbers.push_back(number);
    }
    return numbers;
}

// The decoder works in padded blocks (360 rows decode as 368): every row of
// the source is shown once, in order, none stretched over the padding.
TEST_F(VlcMediaPlayerTest, EveryRowOfThePictureIsShownOnceAndInOrder) {
    testing::ensureGtk();
    auto player = opened(MediaFixtures::fileUri(MediaFixtures::rowNumbered()));
    player->play();
    ASSERT_TRUE(picturesShown(*player, 5));
    // No view size is set, so the picture keeps the source's 640 × 360 and a texture row can be
    // compared directly with a source row.
    auto visible = player->videoSize();
    ASSERT_EQ(visible.width, 640u);
    ASSERT_EQ(visible.height, 360u);
    auto texture = player->frameSink()->texture();
    ASSERT_TRUE(texture);
    ASSERT_EQ(texture->get_height(), 360);
    auto numbers = rowNumbers(texture);
    int wrong = 0;
    for (int y = 0; y < static_cast<int>(numbers.size()); ++y) {
        // The count goes up for each wrong row, but only the first five are printed, so a shifted
        // picture does not flood the log.
        if (numbers[y] != y && ++wrong <= 5) {
            ADD_FAILURE() << "row " << y << " shows source row " << numbers[y];
        }
    }
    EXPECT_EQ(wrong, 0);
    // The height check above guarantees 360 entries, so back() is valid and should be the source's
    // last row.
    EXPECT_EQ(numbers.back(), 359) << "the last row is lost";
}

} // namespace
} // namespace aurelune
