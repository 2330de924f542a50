/*
 * Checks how vlcPlayerState turns an engine's state number into the app's PlayerState. Each table
 * row feeds one combination of engine state, seen error and requested pause to a single
 * parameterised test, which compares the result. A separate test pins the integer values behind
 * four of the PlayerState names, which a comparison by name could not notice changing.
 */
#include "player/engine/VlcPlayerState.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace aurelune {
namespace {

struct StateCase {
    std::string name;
    VlcEngineState engine;
    bool errorSeen;
    // Three-valued: nullopt means no request is pending, true a pause, false a resume. While
    // opening, true already reads as Paused but false leaves Opening, so the two are not mirror
    // images.
    std::optional<bool> requestedPause;
    PlayerState expected;
};

class VlcPlayerStateTest : public ::testing::TestWithParam<StateCase> {};

TEST_P(VlcPlayerStateTest, MapsToTheAppsNumbers) {
    const auto& c = GetParam();
    // The function takes the engine's raw number, so the enum is cast back to int; this lets a row
    // pass 42, which no case names, and expect Idle.
    EXPECT_EQ(vlcPlayerState(static_cast<int>(c.engine), c.errorSeen, c.requestedPause), c.expected);
}

using E = VlcEngineState;
using P = PlayerState;

INSTANTIATE_TEST_SUITE_P(
    , VlcPlayerStateTest,
    ::testing::Values(
        StateCase{"NothingYet", E::NothingSpecial, false, std::nullopt, P::Idle},
        StateCase{"Opening", E::Opening, false, std::nullopt, P::Opening},
        StateCase{"Buffering", E::Buffering, false, std::nullopt, P::Buffering},
        StateCase{"Playing", E::Playing, false, std::nullopt, P::Playing},
        StateCase{"Paused", E::Paused, false, std::nullopt, P::Paused},
        StateCase{"StoppedReadsAsEnded", E::Stopped, false, std::nullopt, P::Ended},
        StateCase{"Ended", E::Ended, false, std::nullopt, P::Ended},
        StateCase{"Error", E::Error, false, std::nullopt, P::Failed},
        StateCase{"EndedAfterAnErrorIsFailed", E::Ended, true, std::nullopt, P::Failed},
        StateCase{"StoppedAfterAnErrorIsFailed", E::Stopped, true, std::nullopt, P::Failed},
        StateCase{"PauseRequestedWhilePlaying", E::Playing, false, true, P::Paused},
        StateCase{"ResumeRequestedWhilePaused", E::Paused, false, false, P::Playing},
        StateCase{"PauseRequestedWhileOpening", E::Opening, false, true, P::Paused},
        StateCase{"ResumeDoesNotSkipOpening", E::Opening, false, false, P::Opening},
        StateCase{"PauseRequestLosesToTheEnd", E::Ended, false, true, P::Ended},
        StateCase{"PauseRequestLosesToAnError", E::Error, false, true, P::Failed},
        StateCase{"UnknownNumber", static_cast<E>(42), false, std::nullopt, P::Idle}),
    [](const auto& row) { return row.param.name; });

TEST(VlcPlayerStateNumbers, AreTheOnesTheModelTests) {
    EXPECT_EQ(static_cast<int>(PlayerState::Paused), 3);
    EXPECT_EQ(static_cast<int>(PlayerState::Ended), 4);
    EXPECT_EQ(static_cast<int>(PlayerState::Stopped), 5);
    EXPECT_EQ(static_cast<int>(PlayerState::Failed), 6);
}

} // namespace
} // namespace aurelune
