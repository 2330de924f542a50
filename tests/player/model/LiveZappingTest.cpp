/*
 * Checks the channel list behind zapping, from the reply's text to the neighbour of a channel.
 * decodeReply reads the JSON strictly and gives the list as sent, or nothing if one part is
 * malformed. The constructor then filters out unusable channels, and adjacentChannel steps through
 * what is left, wrapping at both ends. Each test runs a table of cases, named in the trace when
 * one fails.
 */
#include "player/model/LiveZapping.hpp"

#include <gtest/gtest.h>

namespace aurelune {
namespace {

std::vector<LiveChannel> threeChannels() {
    return {{"live:1", "Un"}, {"live:2", "Deux"}, {"live:3", "Trois"}};
}

TEST(LiveZappingTest, KeepsOnlyUsableChannelsInReplyOrder) {
    struct Case {
        const char* name;
        std::vector<LiveChannel> given;
        std::vector<LiveChannel> kept;
    };
    // A key is kept when it is "live:" followed by digits to the very end, so a leading space, a
    // trailing newline or capitals drop it, while the leading zero of live:08 does no harm. Of two
    // usable entries with the same key the first wins; an entry dropped for its empty title does
    // not use up its key.
    const std::vector<Case> cases = {
        {"empty titles, duplicate keys and other kinds go",
         {{"live:1", "A"}, {"live:2", ""}, {"live:1", "B"}, {"film:3", "C"}, {"live:4", "D"}},
         {{"live:1", "A"}, {"live:4", "D"}}},
        {"the key must be live and digits, all of it",
         {{"live:", "A"}, {"live:12a", "B"}, {" live:5", "C"}, {"live:6\n", "D"}, {"LIVE:7", "E"},
          {"live:08", "F"}},
         {{"live:08", "F"}}},
        {"a duplicate dropped before the first is kept does not hide it",
         {{"live:2", ""}, {"live:2", "Deux"}},
         {{"live:2", "Deux"}}},
        {"nothing given", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LiveZapping(c.given).channels(), c.kept);
    }
}

TEST(LiveZappingTest, AdjacentChannel) {
    struct Case {
        const char* name;
        std::vector<LiveChannel> channels;
        const char* key;
        int offset;
        std::optional<std::string> expected;
    };
    // Offsets other than +1 and -1 give nothing, even 2 in a list of three. A lone channel gives
    // nothing either, instead of wrapping round to itself, and live:01 does not match live:1
    // because keys are compared as text, not as numbers.
    const std::vector<Case> cases = {
        {"next of the first", threeChannels(), "live:1", +1, "live:2"},
        {"previous of the first wraps to the last", threeChannels(), "live:1", -1, "live:3"},
        {"next of the last wraps to the first", threeChannels(), "live:3", +1, "live:1"},
        {"previous in the middle", threeChannels(), "live:2", -1, "live:1"},
        {"two channels lead to each other", {{"live:1", "Un"}, {"live:2", "Deux"}}, "live:2", +1,
         "live:1"},
        {"one channel has no neighbour", {{"live:1", "Un"}}, "live:1", +1, std::nullopt},
        {"a key not in the list", threeChannels(), "live:9", +1, std::nullopt},
        {"keys compare exactly", threeChannels(), "live:01", +1, std::nullopt},
        {"an offset of 2", threeChannels(), "live:1", 2, std::nullopt},
        {"an offset of 0", threeChannels(), "live:1", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto found = LiveZapping(c.channels).adjacentChannel(c.key, c.offset);
        // Fatal, so that the key below is read only when both sides have a value.
        ASSERT_EQ(found.has_value(), c.expected.has_value());
        if (found) {
            EXPECT_EQ(found->key, *c.expected);
        }
    }
}

TEST(LiveZappingTest, DecodesTheReplyOrNothing) {
    struct Case {
        const char* name;
        const char* body;
        std::optional<std::vector<LiveChannel>> expected;
    };
    // An empty list is a valid reply and differs from nullopt, which means the reply could not be
    // used. Decoding does not filter: film:3 with its empty title comes through here, and is left
    // for the constructor to drop.
    const std::vector<Case> cases = {
        {"the list, other members ignored",
         R"({"channels": [{"key": "live:1", "title": "A", "logo": 3}, {"key": "film:3", "title": ""}],
             "total": 2})",
         std::vector<LiveChannel>{{"live:1", "A"}, {"film:3", ""}}},
        {"an empty list", R"({"channels": []})", std::vector<LiveChannel>{}},
        {"one title missing fails the whole reply",
         R"({"channels": [{"key": "live:1", "title": "A"}, {"key": "live:2"}]})", std::nullopt},
        {"one key of the wrong type", R"({"channels": [{"key": 1, "title": "A"}]})", std::nullopt},
        {"an entry that is not an object", R"({"channels": ["live:1"]})", std::nullopt},
        {"channels not a list", R"({"channels": {"key": "live:1", "title": "A"}})", std::nullopt},
        {"no channels member", R"({})", std::nullopt},
        {"not an object", R"([{"key": "live:1", "title": "A"}])", std::nullopt},
        {"not JSON", R"({"channels": [)", std::nullopt},
        {"empty body", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LiveZapping::decodeReply(c.body), c.expected);
    }
}

} // namespace
} // namespace aurelune
