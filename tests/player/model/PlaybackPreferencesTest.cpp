/*
 * Follows playback settings from raw JSON through decoding, normalising and storage to the options
 * handed to the engine. Most cases are rows of a table run through one loop, and results are
 * compared through the accessors or by whole-value equality. The store tests write a real file in
 * a temporary directory, so a second store opened on the same path can show what reached the disk.
 * The remaining tests cover the rule for going on to a next episode and the larger reserves that a
 * reinforced value carries.
 */
#include "player/model/PlaybackPreferences.hpp"

#include "platform/UserDefaults.hpp"
#include "support/TempDir.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>

namespace aurelune {
namespace {

using json::Value;

// Each row states the complete decoded result, so a row that sets one key also checks that the
// absent ones take their defaults.
struct DecodeCase {
    const char* name;
    Value dictionary;
    std::int64_t startupMs;
    std::int64_t maximumMs;
    EpisodeAdvance advance;
};

TEST(PlaybackPreferencesTest, DecodesAndNormalises) {
    // A value of the wrong type or outside the listed choices gives the default for that entry,
    // without rounding to a neighbour: 2000 becomes 1500, and a maximum of 45000 becomes 30000.
    // The pair is then put in order by raising the maximum, so 30000 with 15000 ends as 30000 and
    // 30000. The rows with 1e300 and infinity matter because converting such a double to a 64-bit
    // integer is undefined in C++, so the range has to be checked before any cast.
    const DecodeCase cases[] = {
        {"empty gives the defaults", Value::object(), 1500, 30000, EpisodeAdvance::Series},
        {"not an object gives the defaults", Value::array({1, 2}), 1500, 30000,
         EpisodeAdvance::Series},
        {"startup that is no choice", {{"startupMs", 2000}}, 1500, 30000, EpisodeAdvance::Series},
        {"maximum lifted to the startup",
         {{"startupMs", 30000}, {"maximumMs", 15000}},
         30000,
         30000,
         EpisodeAdvance::Series},
        {"equal values stay",
         {{"startupMs", 15000}, {"maximumMs", 15000}},
         15000,
         15000,
         EpisodeAdvance::Series},
        {"maximum above startup stays",
         {{"startupMs", 10000}, {"maximumMs", 15000}},
         10000,
         15000,
         EpisodeAdvance::Series},
        {"maximum that is no choice", {{"maximumMs", 45000}}, 1500, 30000, EpisodeAdvance::Series},
        {"Boolean is not a number", {{"startupMs", true}}, 1500, 30000, EpisodeAdvance::Series},
        {"text is never parsed", {{"startupMs", "5000"}}, 1500, 30000, EpisodeAdvance::Series},
        {"whole float accepted", {{"startupMs", 5000.0}}, 5000, 30000, EpisodeAdvance::Series},
        {"fraction refused", {{"startupMs", 2500.5}}, 1500, 30000, EpisodeAdvance::Series},
        {"huge number refused", {{"maximumMs", 1e300}}, 1500, 30000, EpisodeAdvance::Series},
        {"not finite refused",
         {{"startupMs", std::numeric_limits<double>::infinity()}},
         1500,
         30000,
         EpisodeAdvance::Series},
        {"negative refused", {{"startupMs", -750}}, 1500, 30000, EpisodeAdvance::Series},
        {"never", {{"advance", "never"}}, 1500, 30000, EpisodeAdvance::Never},
        {"season", {{"advance", "season"}}, 1500, 30000, EpisodeAdvance::Season},
        {"letter case differs", {{"advance", "Season"}}, 1500, 30000, EpisodeAdvance::Series},
        {"advance as a number", {{"advance", 1}}, 1500, 30000, EpisodeAdvance::Series},
        {"all three",
         {{"startupMs", 750}, {"maximumMs", 120000}, {"advance", "never"}},
         750,
         120000,
         EpisodeAdvance::Never},
    };
    for (const auto& c : cases) {
        // The expectations below don't stop the loop, so the row's name is attached to tell which
        // case a failure belongs to.
        SCOPED_TRACE(c.name);
        auto preferences = PlaybackPreferences::fromDictionary(c.dictionary);
        EXPECT_EQ(preferences.startupMs(), c.startupMs);
        EXPECT_EQ(preferences.maximumMs(), c.maximumMs);
        EXPECT_EQ(preferences.advance(), c.advance);
    }
}

// Crosses every startup choice with every maximum choice, including pairs where the maximum is the
// smaller one. A choice added to either list is covered without touching this test.
TEST(PlaybackPreferencesTest, EveryStartupChoiceYieldsAValidMaximum) {
    for (auto startup : PlaybackPreferences::startupChoices) {
        for (auto maximum : PlaybackPreferences::maximumChoices) {
            auto p = PlaybackPreferences::normalized(startup, maximum, EpisodeAdvance::Never);
            EXPECT_EQ(p.startupMs(), startup);
            EXPECT_GE(p.maximumMs(), p.startupMs());
            // A raised maximum must itself be a listed choice. Merely copying the startup value
            // would fail here as soon as some startup choice had no equal among the maximum
            // choices.
            EXPECT_NE(std::find(PlaybackPreferences::maximumChoices.begin(),
                                PlaybackPreferences::maximumChoices.end(), p.maximumMs()),
                      PlaybackPreferences::maximumChoices.end());
        }
    }
}

// Whole objects are compared, so a fourth key would fail just as a missing one would.
TEST(PlaybackPreferencesTest, DictionaryHasExactlyThreeEntries) {
    auto p = PlaybackPreferences::normalized(5000, 60000, EpisodeAdvance::Season);
    EXPECT_EQ(p.dictionaryRepresentation(),
              (Value{{"startupMs", 5000}, {"maximumMs", 60000}, {"advance", "season"}}));
    // Equality of JSON numbers may not tell 5000 from 5000.0, so the integer type is checked on
    // its own.
    EXPECT_TRUE(p.dictionaryRepresentation()["startupMs"].is_number_integer());
    EXPECT_EQ(PlaybackPreferences::fromDictionary(p.dictionaryRepresentation()), p);
}

// The vector comparison fixes the order as well as the text. The leading colon is the form VLC
// takes for options that belong to a single media.
TEST(PlaybackPreferencesTest, VlcOptions) {
    EXPECT_EQ(PlaybackPreferences::defaults().vlcOptions(),
              (std::vector<std::string>{":network-caching=1500", ":adaptive-maxbuffer=30000"}));
}

TEST(PlaybackPreferencesTest, LoadsAndSavesInTheStore) {
    testing::TempDir dir;
    UserDefaults store(dir / "defaults.json");
    // Nothing has been saved yet: a missing entry loads as the defaults and is not an error.
    EXPECT_EQ(PlaybackPreferences::load(store), PlaybackPreferences::defaults());

    // Extra keys of the page are not kept.
    auto chosen = PlaybackPreferences::fromDictionary(
        Value{{"startupMs", 10000}, {"maximumMs", 90000}, {"advance", "never"}, {"extra", 1}});
    // Must succeed before the next check, which dereferences the stored value.
    ASSERT_TRUE(chosen.save(store));
    EXPECT_EQ(*store.get("aurelune.playback.preferences.v1"),
              (Value{{"startupMs", 10000}, {"maximumMs", 90000}, {"advance", "never"}}));
    // A fresh store reads what is on disk.
    UserDefaults reread(dir / "defaults.json");
    // The first store could answer from memory. This one was opened after the save, so equality
    // here shows that the values went through the file.
    EXPECT_EQ(PlaybackPreferences::load(reread), chosen);

    // Out-of-range stored values are repaired on load, not written back.
    ASSERT_TRUE(store.set("aurelune.playback.preferences.v1", Value{{"startupMs", 1}}));
    // A startup of 1 is no choice and becomes 1500, while the two absent entries take their own
    // defaults, so the result equals the defaults as a whole.
    EXPECT_EQ(PlaybackPreferences::load(store), PlaybackPreferences::defaults());
    EXPECT_EQ(*store.get("aurelune.playback.preferences.v1"), (Value{{"startupMs", 1}}));

    // A bare string in place of an object takes the same path as the array in the decoding table.
    ASSERT_TRUE(store.set("aurelune.playback.preferences.v1", Value("series")));
    EXPECT_EQ(PlaybackPreferences::load(store), PlaybackPreferences::defaults());
}

// The order matters: one save has to succeed first, so that there is an earlier value to fall back
// on when the second save fails.
TEST(PlaybackPreferencesTest, FailedSaveIsReportedAndNeverLooksSaved) {
    testing::TempDir dir;
    auto folder = dir / "settings";
    std::filesystem::create_directories(folder);
    UserDefaults store(folder / "defaults.json");
    auto first = PlaybackPreferences::normalized(5000, 60000, EpisodeAdvance::Season);
    ASSERT_TRUE(first.save(store));

    // A file in the way of the temporary file's folder makes every write fail,
    // even for root.
    std::filesystem::remove_all(folder);
    // Only the parent directory has to exist here, so that the blocking file can be created under
    // the folder's old name.
    std::filesystem::create_directories(dir.path());
    { std::ofstream blocker(folder); }
    // Differs from the first value in all three entries, so a partly applied save would show too.
    auto second = PlaybackPreferences::normalized(750, 15000, EpisodeAdvance::Never);
    // The stored file was removed with its folder, so the load that follows can't get the first
    // value from disk. A store that kept the new value in memory after a failed write would answer
    // 750 and 15000 instead.
    EXPECT_FALSE(second.save(store));
    // What the settings reply reads back is what is really stored.
    EXPECT_EQ(PlaybackPreferences::load(store), first);
}

// An empty season means that the number is unknown, which is distinct from season 0.
struct SeasonCase {
    const char* name;
    EpisodeAdvance advance;
    std::optional<std::int64_t> current;
    std::optional<std::int64_t> next;
    bool allowed;
};

// Never refuses even within one season, and Series allows the next episode without looking at the
// numbers. Season needs both numbers known and equal; since 0 with 0 is allowed, an implementation
// must test whether a number is present, not whether it is non-zero.
TEST(PlaybackPreferencesTest, AllowsNext) {
    const SeasonCase cases[] = {
        {"never", EpisodeAdvance::Never, 1, 1, false},
        {"season same", EpisodeAdvance::Season, 2, 2, true},
        {"season other", EpisodeAdvance::Season, 2, 3, false},
        {"season unknown current", EpisodeAdvance::Season, std::nullopt, 2, false},
        {"season unknown next", EpisodeAdvance::Season, 2, std::nullopt, false},
        {"season zero counts", EpisodeAdvance::Season, 0, 0, true},
        {"series other season", EpisodeAdvance::Series, 1, 2, true},
        {"series unknown", EpisodeAdvance::Series, std::nullopt, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(allowsNext(c.advance, c.current, c.next), c.allowed);
    }
    // Each advance value must survive the trip to its stored text and back, otherwise a saved
    // choice would decode as something else.
    for (auto advance : allEpisodeAdvances) {
        EXPECT_EQ(episodeAdvanceFromRaw(rawValue(advance)), advance);
    }
    EXPECT_FALSE(episodeAdvanceFromRaw("NEVER"));
}

} // namespace
} // namespace aurelune

namespace aurelune {
namespace {

// The rows show floors of 2500 and 30000 for live, and 5000 and 60000 for films. Each reserve is
// raised separately and is not lowered: live 10000 with 15000 keeps its startup and gets 30000 as
// its maximum.
TEST(PlaybackPreferencesReinforcedTest, RaisesTheReservesToTheirFloors) {
    const struct {
        const char* name;
        std::int64_t startup, maximum;
        bool live;
        std::int64_t reinforcedStartup, reinforcedMaximum;
    } cases[] = {
        {"live, small reserves", 750, 15000, true, 2500, 30000},
        {"film, the defaults", 1500, 30000, false, 5000, 60000},
        {"live, a large startup stays", 10000, 15000, true, 10000, 30000},
        {"film, large reserves stay", 10000, 90000, false, 10000, 90000},
        {"film, the maximum follows a larger startup", 30000, 15000, false, 30000, 60000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Normalising comes first. In the last row 30000 with 15000 is already 30000 with 30000
        // before the film floor lifts the maximum to 60000.
        auto base = PlaybackPreferences::normalized(c.startup, c.maximum, EpisodeAdvance::Season);
        auto reinforced = base.reinforced(c.live);
        EXPECT_EQ(reinforced.startupMs(), c.reinforcedStartup);
        EXPECT_EQ(reinforced.maximumMs(), c.reinforcedMaximum);
        // Season is not the default, so a reinforced value rebuilt from the defaults would be
        // caught here.
        EXPECT_EQ(reinforced.advance(), EpisodeAdvance::Season);
    }
}

} // namespace
} // namespace aurelune
