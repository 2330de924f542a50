/*
 * Tests how a batch of JSON entries becomes playable requests and how their playback is judged.
 * The text is parsed as a whole, each entry is then accepted or refused, and its kind and seek
 * target decide what follows. Seek and picture rules are checked on plain readings or a fake
 * player, so no media is opened.
 */
#include "checks/ProviderBatch.hpp"
#include "support/FakeMediaPlayer.hpp"

#include <gtest/gtest.h>

namespace aurelune {
namespace {

using testing::FakeMediaPlayer;

constexpr const char* kOrigin = "http://127.0.0.1:8765";

TEST(ProviderBatchTest, ReadsOnlyAnArrayOfObjects) {
    struct Row {
        const char* name;
        const char* text;
        // No value means that the text is refused as a whole; 0 is a valid, empty batch. One wrong
        // element is enough for refusal: [{}, 1] does not yield its first object.
        std::optional<std::size_t> entries;
    };
    const Row rows[] = {
        {"empty array", "[]", 0},
        {"objects", R"([{"key": "film:1"}, {}])", 2},
        {"a number among the objects", R"([{}, 1])", std::nullopt},
        {"an array inside", R"([[]])", std::nullopt},
        {"an object", R"({"key": "film:1"})", std::nullopt},
        {"not JSON", "[{", std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto batch = ProviderBatch::parseBatch(row.text);
        ASSERT_EQ(batch.has_value(), row.entries.has_value());
        if (batch) {
            EXPECT_EQ(batch->size(), *row.entries);
        }
    }
}

TEST(ProviderBatchTest, DecidesWhichEntriesRunAndWhatTheyAskFor) {
    struct Row {
        const char* name;
        const char* entry;
        bool usable;
        std::string title;  // of the request
        std::string kind;   // of the request
        json::Value echoedTitle;
        json::Value echoedKind;
    };
    // Defaults apply to the request and not to the record: without a title the request says "Test"
    // and the echo is "". A wrong type is treated by field: a numeric kind falls back to film, but
    // a numeric title refuses the entry.
    const Row rows[] = {
        {"complete", R"({"macURL": "http://a/1", "key": "film:101", "title": "Le Phare",
                         "kind": "film", "duration": 60})",
         true, "Le Phare", "film", "Le Phare", "film"},
        {"no title: the window says Test, the record nothing",
         R"({"macURL": "http://a/1", "key": "film:101"})", true, "Test", "film", "", ""},
        {"numeric kind: the request plays a film, the record keeps the number",
         R"({"macURL": "http://a/1", "key": "film:101", "kind": 3})", true, "Test", "film", "", 3},
        {"live", R"({"macURL": "http://a/1", "key": "live:1", "kind": "live"})", true, "Test",
         "live", "", "live"},
        {"no macURL", R"({"key": "film:101"})", false, "", "", nullptr, nullptr},
        {"empty macURL", R"({"macURL": "", "key": "film:101"})", false, "", "", nullptr, nullptr},
        {"numeric macURL", R"({"macURL": 7, "key": "film:101"})", false, "", "", nullptr, nullptr},
        {"not a URL", R"({"macURL": "http://[::1", "key": "film:101"})", false, "", "", nullptr, nullptr},
        {"no key", R"({"macURL": "http://a/1"})", false, "", "", nullptr, nullptr},
        {"a key outside the rule", R"({"macURL": "http://a/1", "key": "film:x"})", false, "", "", nullptr, nullptr},
        {"numeric title", R"({"macURL": "http://a/1", "key": "film:101", "title": 5})", false, "", "", nullptr, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto entry = json::Value::parse(row.entry);
        auto request = ProviderBatch::usableRequest(entry, kOrigin);
        ASSERT_EQ(request.has_value(), row.usable);
        // A refused entry has no request to inspect, and its remaining columns are placeholders.
        if (!request) {
            continue;
        }
        EXPECT_EQ(request->title, row.title);
        EXPECT_EQ(request->kind, row.kind);
        // Even a valid key such as film:101 gives no progress key here, so running a batch does
        // not touch saved positions.
        EXPECT_EQ(request->progressKey, "");
        EXPECT_FALSE(request->testURL);
        EXPECT_FALSE(request->savesProgress());
        EXPECT_EQ(ProviderBatch::echoed(entry, "title"), row.echoedTitle);
        EXPECT_EQ(ProviderBatch::echoed(entry, "kind"), row.echoedKind);
    }
}

TEST(ProviderBatchTest, OnlyTheTextLiveSkipsTheSeekAndOnlyANumberIsATarget) {
    struct Row {
        const char* name;
        const char* entry;
        bool live;
        double target;
    };
    // The default target is 60, and the text "20" falls back to it because it is not converted. A
    // live entry still reports its own target of 20; skipping the seek is decided by isLive alone,
    // which is case-sensitive.
    const Row rows[] = {
        {"nothing given", R"({})", false, 60},
        {"a number", R"({"seekTo": 300})", false, 300},
        {"a text", R"({"seekTo": "20"})", false, 60},
        {"live", R"({"kind": "live", "seekTo": 20})", true, 20},
        {"Live", R"({"kind": "Live"})", false, 60},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto entry = json::Value::parse(row.entry);
        EXPECT_EQ(ProviderBatch::isLive(entry), row.live);
        EXPECT_EQ(ProviderBatch::seekTarget(entry), row.target);
    }
}

TEST(ProviderBatchTest, ASeekLandsWithinItsRangeWithPositionAndPicturesMovingOn) {
    struct Row {
        const char* name;
        double position;
        double lastPosition;
        bool playing;
        bool hasMedia;
        std::uint64_t pictures;
        bool landed;
    };
    // For a target of 300, 297 is accepted and 296.9 is not, so the lower bound is three seconds
    // and inclusive; 312 is already too far. Position must also exceed the previous one, so 305
    // after 305 fails. A position that is not a number fails too.
    const Row rows[] = {
        {"three seconds short", 297, 296, true, true, 20, true},
        {"just past the range", 312, 311, true, true, 20, false},
        {"below the range", 296.9, 296, true, true, 20, false},
        {"inside", 305, 304.5, true, true, 20, true},
        {"position standing still", 305, 305, true, true, 20, false},
        {"not playing", 305, 304, false, true, 20, false},
        {"no media", 305, 304, true, false, 20, false},
        {"no new picture", 305, 304, true, true, 10, false},
        {"not a number", std::nan(""), 304, true, true, 20, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ProviderBatch::SeekReading now{row.position, row.playing, row.hasMedia, row.pictures};
        // The last argument is the earlier picture count: 20 is progress over 10, while a reading
        // of 10 means the picture stands still.
        EXPECT_EQ(ProviderBatch::seekLanded(300, now, row.lastPosition, 10), row.landed);
    }
}

TEST(ProviderBatchTest, VideoShowsWithOutputPicturesAndAPositionPastHalfASecond) {
    struct Row {
        const char* name;
        bool output;
        bool media;
        std::uint64_t pictures;
        double position;
        bool showing;
    };
    // The half second is exclusive, 0.6 passing and 0.5 not, and a single picture is enough. This
    // is looser than the live rule, which wants six.
    const Row rows[] = {
        {"showing", true, true, 1, 0.6, true},
        {"at half a second", true, true, 1, 0.5, false},
        {"no output", false, true, 1, 2, false},
        {"no picture", true, true, 0, 2, false},
        {"no media", true, false, 5, 2, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeMediaPlayer player;
        player.videoOutput = row.output;
        if (row.media) {
            player.setMedia("http://a/1", {});
        }
        player.stats.displayedPictures = row.pictures;
        EXPECT_EQ(ProviderBatch::videoShowing(&player, row.position), row.showing);
    }
    // A null player shows nothing, even with a position well past the limit.
    EXPECT_FALSE(ProviderBatch::videoShowing(nullptr, 2));
}

} // namespace
} // namespace aurelune
