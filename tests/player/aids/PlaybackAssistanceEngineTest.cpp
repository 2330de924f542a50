// The assistance on the real engine, in a player window under Xvfb, against
// the stand-in backend: a film whose source breaks resumes by itself where
// it was, and a reopen gives the new player the user's tracks back.

#include "player/aids/PlaybackAids.hpp"
#include "player/aids/PlaybackAssistanceHint.hpp"
#include "support/EngineWindowTest.hpp"
#include "support/MediaFixtures.hpp"

#include <gtest/gtest.h>
#include <glib.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace aurelune {
namespace {

using testing::runUntil;

// The real aids, with assistance answers scripted in front of them.
class ScriptedAids : public PlaybackAids {
public:
    using PlaybackAids::PlaybackAids;
    // One answer is used up per evaluation, in order. While the queue is empty the real assistance
    // decides.
    std::deque<AssistanceAction> next;

    // A scripted answer replaces the real evaluation for that call, so a test can ask for a reopen
    // without having to stall the engine.
    std::optional<AssistanceAction> evaluateAssistance(MediaPlayer& player, bool active, bool live,
                                                       double position, double duration) override {
        if (!next.empty()) {
            auto action = next.front();
            next.pop_front();
            return action;
        }
        return PlaybackAids::evaluateAssistance(player, active, live, position, duration);
    }
};

class PlaybackAssistanceEngineTest : public testing::EngineWindowTest {
protected:
    // The window is closed first, because a player still in use by it could not be released.
    void TearDown() override {
        closeWindow();
        expectPlayersReleased();
    }

    NativeMovieModel& open(const std::string& key, double start, double duration,
                           std::unique_ptr<NativeMovieAids> aids = {}) {
        auto film = request(key, "film", start);
        film.duration = duration;
        return show(std::move(film), std::move(aids));
    }

    // Used for the test's own calls to the backend, which set up the break and read the request
    // log.
    testing::ModelServices m_http;
};

TEST_F(PlaybackAssistanceEngineTest, ABrokenFilmResumesByItselfWhereItWas) {
    // The source breaks at 60 % of the file (about 36 s of the 60 s film),
    // then refuses the film for 3 s: the engine's own resume fails and it ends.
    const auto size = std::filesystem::file_size(testing::MediaFixtures::backend("film.mp4"));
    // Set before the film is opened, so that the break applies to its first download. The product
    // is taken before the division to keep the whole-number share exact: 1,000 bytes give 600.
    ASSERT_TRUE(m_http.postJson(m_backend.origin() + "/api/test/source-break",
                                {{"key", "film:101"},
                                 {"bytes", static_cast<std::int64_t>(size * 6 / 10)},
                                 {"seconds", 3}}));
    auto& model = open("film:101", 30, 60);
    // One second past the start at 30, so pictures have really advanced and the film is not merely
    // open.
    ASSERT_TRUE(runUntil([&] { return !model.loading() && model.position() >= 31; }, 30))
        << model.error();
    const auto first = model.player();

    // Follow the position until the model opens another player.
    double stalledAt = model.position();
    gint64 stalledSince = g_get_monotonic_time();
    bool hintWithoutCard = false;
    ASSERT_TRUE(runUntil(
        [&] {
            // Every advance moves the start of the stall along, so at the reopen `stalledSince` is
            // the time of the last movement. The margin of 0.01 s keeps tiny changes of the
            // position from counting as playback.
            if (model.position() > stalledAt + 0.01) {
                stalledAt = model.position();
                stalledSince = g_get_monotonic_time();
            }
            return model.player() != first;
        },
        60))
        << "no reopen; error: " << model.error();
    // The monotonic clock counts microseconds.
    const double waited = static_cast<double>(g_get_monotonic_time() - stalledSince) / 1e6;
    // The assistance must leave the engine at least 5 s to recover by itself, yet act within 12 s
    // of the last movement.
    EXPECT_GE(waited, 5.0);
    EXPECT_LE(waited, 12.0);
    // The film stops near the break at about 36 s. The range is wide because the data already
    // buffered and the keyframes decide the exact place.
    EXPECT_GT(stalledAt, 32);
    EXPECT_LT(stalledAt, 45);

    auto* hint = dynamic_cast<PlaybackAssistanceHint*>(view().assistanceSlot().get_first_child());
    ASSERT_TRUE(hint);
    ASSERT_TRUE(runUntil(
        [&] {
            // The overlay can only be checked while the model loads, and that is over when the
            // wait ends, so a single sighting is remembered.
            if (model.loading() && hint->get_visible()) {
                hintWithoutCard = hintWithoutCard || !view().loadingCard().get_visible();
            }
            // A player that started again from the beginning would stay far below this position.
            return !model.loading() && model.position() > stalledAt - 2;
        },
        30))
        << model.error();
    EXPECT_EQ(model.error(), "");
    EXPECT_TRUE(hintWithoutCard) << "the hint shows, the loading card does not";
    EXPECT_EQ(hint->text().get_text(), "Reprise de la lecture…");
    // The position is compared only once the model has let go of its resume target, so the check
    // reads what the player really plays.
    ASSERT_TRUE(runUntil([&] { return model.assistedResumeTarget() == std::nullopt; }, 10));
    testing::runFor(1);
    // The tolerance covers the second of playback just waited for and a start slightly off the
    // target.
    EXPECT_NEAR(model.position(), stalledAt, 2.5) << "resumed where it was";
    EXPECT_TRUE(runUntil([&] { return !hint->get_visible(); }, 10)) << "gone with new pictures";

    // The position was reported before the new player asked for the film.
    const auto log = m_http.getJson(m_backend.origin() + "/api/test/requests");
    std::optional<std::size_t> lastReport;
    std::optional<std::size_t> reopened;
    std::size_t sources = 0;
    for (std::size_t i = 0; i < log.size(); ++i) {
        const auto path = log[i].value("path", "");
        if (path == "/api/progress" && log[i].value("method", "") == "POST") {
            lastReport = i;
        }
        if (path == "/api/source/film:101" && log[i].value("method", "") == "GET") {
            ++sources;
        }
    }
    // A second pass, because the last report is known only once the whole log has been read. It
    // looks for a film request that comes after it.
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i].value("path", "") == "/api/source/film:101" && lastReport && i > *lastReport) {
            reopened = i;
            break;
        }
    }
    ASSERT_TRUE(lastReport) << log.dump(1);
    EXPECT_TRUE(reopened) << "a request for the film after the report";
    // At least one for the first player and one for the reopen. The engine's own attempts to
    // resume may add more.
    EXPECT_GE(sources, 2u);
}

TEST_F(PlaybackAssistanceEngineTest, AReopenGivesTheNewPlayerTheTracksVolumeAndMute) {
    auto aids = std::make_unique<ScriptedAids>(m_clock, m_defaults);
    // The model takes ownership of the aids. This pointer stays usable for adding answers as long
    // as the window keeps that model.
    auto* scripted = aids.get();
    // The assistance leaves downloads alone, so the reopens of this test come from the script.
    auto& model = open("download:5d41402abc4b2a76b9719d911017c592", 0, 0, std::move(aids));
    ASSERT_TRUE(runUntil(
        [&] { return !model.loading() && model.audio().size() == 2 && model.subtitles().size() == 1; },
        30));
    // With equal names, a choice remembered by name alone would bring back the first track. Only
    // its place among its namesakes tells the two apart.
    ASSERT_EQ(model.audio()[0], model.audio()[1]) << "two tracks of the same name";
    auto player = model.player();
    player->setVolume(40);
    player->setMuted(true);
    model.selectAudioTrack(1);
    model.selectSubtitleTrack(0);
    // A reopen restores the tracks noted here, so the test waits until they reflect the new
    // choices. Occurrence 1, counted from 0, is the second of the two.
    ASSERT_TRUE(runUntil(
        [&] {
            return model.stableTracks() && model.stableTracks()->audioOccurrence == 1 &&
                   model.stableTracks()->text && model.stableTracks()->volume == 40;
        },
        10));

    // The second round begins on the player the first one reopened, so the audio track, the volume
    // and the mute must survive two reopens in a row.
    const struct {
        const char* name;
        std::optional<std::size_t> subtitle;
    } rounds[] = {{"with the subtitle", 0}, {"with subtitles off", std::nullopt}};
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.name);
        model.selectSubtitleTrack(round.subtitle);
        // Only the presence of a subtitle is compared: a noted text for the first round, none for
        // the second.
        ASSERT_TRUE(runUntil(
            [&] { return model.stableTracks() && model.stableTracks()->text.has_value() ==
                                                     round.subtitle.has_value(); },
            10));
        auto before = model.player();
        // Queued once the noted tracks are settled, because the next evaluation takes it and the
        // model reopens.
        scripted->next.push_back(AssistanceAction::Reconnect);
        ASSERT_TRUE(runUntil([&] { return model.player() != before; }, 5));
        auto& reopened = *model.player();
        // The tracks to restore are cleared when they have been dealt with. Checking earlier could
        // read the new player's own defaults.
        ASSERT_TRUE(runUntil(
            [&] { return !model.loading() && !model.restoreTracks() && model.audio().size() == 2; },
            30));
        EXPECT_TRUE(runUntil([&] { return reopened.selectedAudioTrack() == std::size_t{1}; }, 5))
            << "the second of the two Français tracks";
        // An empty selection stands for subtitles off, so the same comparison covers both rounds.
        EXPECT_TRUE(runUntil([&] { return reopened.selectedSubtitleTrack() == round.subtitle; }, 5));
        EXPECT_EQ(reopened.volume(), 40);
        EXPECT_TRUE(reopened.muted());
    }
}

} // namespace
} // namespace aurelune
