/*
 * Tests the rules of the live channel check without playing anything. Play messages go through the
 * same request parser as a real one, refusals are judged by the wording of the error, and a
 * channel's return is judged from two fake players whose readings the test sets by hand.
 */
#include "checks/LiveCheckCases.hpp"
#include "checks/NativeMovieCheck.hpp"
#include "support/FakeMediaPlayer.hpp"

#include <gtest/gtest.h>

namespace aurelune {
namespace {

using testing::FakeMediaPlayer;

TEST(LiveCheckCasesTest, EachChannelPlaysThroughTheUsersLivePath) {
    // The order is part of the contract and is not numeric: channel 7 comes third and 3 comes
    // after 4.
    ASSERT_EQ(LiveCheckCases::order(), (std::vector<std::string>{"1", "2", "7", "4", "3", "5"}));
    for (const auto& id : LiveCheckCases::order()) {
        SCOPED_TRACE(id);
        auto request = NativeMovieRequest::parse(LiveCheckCases::playMessage(id),
                                                 NativeMovieCheck::kLiveFixtureOrigin);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->key, "live:" + id);
        EXPECT_EQ(request->title, "Direct \u00b7 Test local " + id);
        EXPECT_TRUE(request->isLive());
        // These requests must carry no test address and save no progress, so a check leaves the
        // user's viewing record alone.
        EXPECT_FALSE(request->testURL);
        EXPECT_FALSE(request->savesProgress());
    }
}

TEST(LiveCheckCasesTest, ARefusalHoldsOnlyWithItsOwnWordAsWritten) {
    struct Row {
        const char* name;
        const char* id;
        const char* error;
        bool holds;
    };
    // The word is found inside a longer one and with its case kept: "refuser" holds for channel 3,
    // while "Refuse." does not. Channels 3 and 5 do not accept each other's word, and channel 1
    // accepts no refusal.
    const Row rows[] = {
        {"the word", "3", "La source refuse cette chaîne.", true},
        {"a longer word beginning with it", "3", "Elle peut refuser.", true},
        {"a capital initial", "3", "Refuse.", false},
        {"the other case's word", "3", "Nombre limite de lectures atteint.", false},
        {"no error", "3", "", false},
        {"the limit", "5", "Nombre limite de lectures atteint.", true},
        {"the limit's capital", "5", "Limite atteinte.", false},
        {"the refusal for the limit", "5", "La source refuse cette chaîne.", false},
        {"a channel that expects pictures", "1", "La source refuse cette chaîne.", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(LiveCheckCases::refusalHolds(row.id, row.error), row.holds);
    }
    EXPECT_TRUE(LiveCheckCases::expectsRefusal("3"));
    EXPECT_TRUE(LiveCheckCases::expectsRefusal("5"));
    EXPECT_FALSE(LiveCheckCases::expectsRefusal("4"));
}

TEST(LiveCheckCasesTest, OnlyANewPlayerShowingPicturesBringsTheChannelBack) {
    // Given plenty of pictures on purpose, so that the refusal at the end can only come from its
    // being the same object.
    FakeMediaPlayer stopped;
    stopped.setMedia("http://a/live", {});
    stopped.showPictures(500, 60000);
    FakeMediaPlayer next;
    next.setMedia("http://a/live", {});
    struct Row {
        const char* name;
        std::uint64_t pictures;
        bool playing;
        bool back;
    };
    // Six pictures is the smallest count that passes, and sixty do not help a player that is not
    // playing.
    const Row rows[] = {
        {"six pictures, playing", 6, true, true},
        {"five pictures", 5, true, false},
        {"not playing", 60, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        next.stats.displayedPictures = row.pictures;
        next.playing = row.playing;
        EXPECT_EQ(LiveCheckCases::channelBack(&next, &stopped), row.back);
    }
    // However well the stopped object plays, it is not the channel back.
    EXPECT_FALSE(LiveCheckCases::channelBack(&stopped, &stopped));
    // No current player is an allowed input and means that the channel is not back.
    EXPECT_FALSE(LiveCheckCases::channelBack(nullptr, &stopped));
}

} // namespace
} // namespace aurelune
