/*
 * Checks the range conditions of ResumeBounds as a table, each row pairing a condition's answer
 * with the expected one. Values sit on or just beside the limits, so a limit that changes sides
 * fails under its row's name.
 */
#include "checks/ResumeBounds.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace aurelune {
namespace {

TEST(ResumeBoundsTest, EachConditionKeepsItsOwnRange) {
    const double start = 156;  // S, and P for the second opening alike
    // Each ordered comparison with NaN is false, so a condition written as "not out of range"
    // would accept it; the last four rows guard against that.
    const double nan = std::nan("");
    struct Row {
        const char* name;
        bool held;
        bool expected;
    };
    // Lower limits of the resume and forward ranges are included and upper ones are not: with S at
    // 156, 156 and 167.9 pass while 155.9 and 168 fail. Playing from the beginning excludes both 1
    // and 10. A duration may differ by 0.48 but not by a full second.
    const Row rows[] = {
        {"resumed at S", ResumeBounds::resumedAt(start, start, false), true},
        {"resumed just past S", ResumeBounds::resumedAt(start + 11.9, start, false), true},
        {"resumed at S + 12", ResumeBounds::resumedAt(start + 12, start, false), false},
        {"resumed before S", ResumeBounds::resumedAt(start - 0.1, start, false), false},
        {"resumed while loading", ResumeBounds::resumedAt(start + 1, start, true), false},
        {"resumed at the stream's own time", ResumeBounds::resumedAt(0.5, start, false), false},
        {"forward at 300", ResumeBounds::seekedForward(300), true},
        {"forward at 312", ResumeBounds::seekedForward(312), false},
        {"forward short of 300", ResumeBounds::seekedForward(299.9), false},
        {"beginning below 1", ResumeBounds::atRealBeginning(0.99), true},
        {"beginning at 1", ResumeBounds::atRealBeginning(1), false},
        {"from the beginning at 1", ResumeBounds::playingFromBeginning(1, true), false},
        {"from the beginning at 5", ResumeBounds::playingFromBeginning(5, true), true},
        {"from the beginning at 10", ResumeBounds::playingFromBeginning(10, true), false},
        {"from the beginning paused", ResumeBounds::playingFromBeginning(5, false), false},
        {"duration within a second", ResumeBounds::fullDuration(596.0, 596.48), true},
        {"duration a second off", ResumeBounds::fullDuration(597.48, 596.48), false},
        {"duration of the rest only", ResumeBounds::fullDuration(596.48 - start, 596.48), false},
        {"no number resumes", ResumeBounds::resumedAt(nan, start, false), false},
        {"no number is at the beginning", ResumeBounds::atRealBeginning(nan), false},
        {"no number is forward", ResumeBounds::seekedForward(nan), false},
        {"no duration", ResumeBounds::fullDuration(nan, 596.48), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.held, row.expected);
    }
}

} // namespace
} // namespace aurelune
