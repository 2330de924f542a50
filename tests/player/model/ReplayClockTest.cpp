/*
 * Checks the clock that turns the engine's uneven time into a replay position that doesn't run
 * backwards, and the rule that decides whether video has started. The clock keeps a position and
 * an optional correction, which is engine time minus position. Each advance starts from what the
 * previous one left, so the steps of a case run in order on one clock. A reset sets a new position
 * and drops the correction, so the next advance has to take it afresh.
 */
#include "player/model/ReplayClock.hpp"

#include "player/model/VideoOutputStarted.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace aurelune {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The first five members are the arguments of one advance; the last two are the state it must
// leave behind.
struct Step {
    bool advanced;
    bool playing;
    double time;
    double duration;
    double elapsed;
    double position;                  // expected result
    std::optional<double> correction; // expected afterwards
};

struct ClockCase {
    const char* name;
    ReplayClock start;
    std::vector<Step> steps;
};

TEST(ReplayClockTest, Advances) {
    // Where a step is accepted, the correction ends as time minus position. From 100 with 20, time
    // 120.4 points to 100.4, but 0.5 s elapsed gives 100.5, and the correction becomes 19.9. Time
    // 121.8 points to 101.8, slightly ahead, and is followed. Time 123 with 19.9 points to 103.1,
    // too far ahead, so the position only moves to 101.0 and the correction absorbs the jump as
    // 22. Refused steps, such as a negative elapsed time, leave both untouched.
    const ClockCase cases[] = {
        {"first step only takes the correction",
         {100, std::nullopt},
         {{true, true, 130, 3600, 0.5, 100, 30}}},
        {"within tolerance but below the candidate, then a jump ahead",
         {100, 20},
         {{true, true, 120.4, 3600, 0.5, 100.5, 19.9}, {true, true, 123, 3600, 0.5, 101.0, 22}}},
        {"catches up when slightly ahead", {100, 20}, {{true, true, 121.8, 3600, 0.5, 101.8, 20}}},
        {"step limited to 0.75 s", {100, 20}, {{true, true, 0, 3600, 5, 100.75, -100.75}}},
        {"never passes the duration", {3599.8, 0}, {{true, true, 3600.5, 3600, 0.5, 3600, 0.5}}},
        {"engine going back shifts the correction",
         {100, 20},
         {{true, true, 10, 3600, 0.5, 100.5, -90.5}}},
        {"engine stepping back a second holds the position, which stays with the picture",
         {100, 20},
         {{true, true, 119, 3600, 0.5, 100, 19}, {true, true, 120.5, 3600, 0.5, 100.5, 20}}},
        {"no pictures: unchanged and nothing stored",
         {100, 20},
         {{false, true, 200, 3600, 0.5, 100, 20}}},
        {"paused: position kept, correction taken",
         {100, 20},
         {{true, false, 125, 3600, 0.5, 100, 25}}},
        {"unknown duration", {0, std::nullopt}, {{true, true, 5, 0, 0.5, 0, std::nullopt}}},
        {"negative elapsed", {100, 20}, {{true, true, 121, 3600, -1, 100, 20}}},
        {"time not finite", {100, 20}, {{true, true, nan, 3600, 0.5, 100, 20}}},
        {"elapsed not finite", {100, 20}, {{true, true, 121, 3600, inf, 100, 20}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReplayClock clock = c.start;
        for (const auto& step : c.steps) {
            double result =
                clock.advance(step.advanced, step.playing, step.time, step.duration, step.elapsed);
            EXPECT_NEAR(result, step.position, 1e-9);
            // The returned value and the stored position must agree, since callers may read
            // either.
            EXPECT_NEAR(clock.position, step.position, 1e-9);
            // Fatal, because the comparison below dereferences the correction.
            ASSERT_EQ(clock.correction.has_value(), step.correction.has_value());
            if (step.correction) {
                EXPECT_NEAR(*clock.correction, *step.correction, 1e-9);
            }
        }
    }
}

// The engine's time of a replay comes in uneven steps, and ticks are not
// evenly spaced either. Whichever led in one step, the position must stay
// with the picture over a long run instead of adding up both leads.
TEST(ReplayClockTest, StaysWithThePictureOverALongRun) {
    // The two lists are repeated separately, so lists of different lengths shift against each
    // other: three engine steps with two tick lengths give a pattern of six.
    struct Run {
        const char* name;
        std::vector<double> engineSteps; // repeated in turn
        std::vector<double> elapsed;     // repeated in turn
    };
    const Run runs[] = {
        {"engine time in steps of 0.25 and 0.75 s, ticks every 0.5 s", {0.25, 0.75}, {0.5}},
        {"steady engine, ticks 0.3 and 0.7 s apart", {0.5}, {0.3, 0.7}},
        {"both uneven", {0.2, 0.8, 0.4}, {0.45, 0.6}},
        {"engine time stepping back now and then", {0.6, 0.6, -0.3, 0.6}, {0.5}},
        {"engine slower than the ticks, with steps back", {0.5, -0.4, 0.7, 0.1}, {0.45, 0.6}},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        ReplayClock clock{100, 20}; // the picture at 100 s is the engine's 120 s
        double time = 120;
        double latest = 120; // the engine's latest time before any step back
        // With 400 steps, even a small lead kept from each one would break the upper bound below.
        // Engine time stays far under the duration of 3600, so the limit at the end plays no part.
        for (std::size_t i = 0; i < 400; ++i) {
            time += run.engineSteps[i % run.engineSteps.size()];
            latest = std::max(latest, time);
            const double before = clock.position;
            clock.advance(true, true, time, 3600, run.elapsed[i % run.elapsed.size()]);
            // The starting gap of 20 s is the true one for the whole run, so this is where the
            // picture really is.
            const double picture = time - 20;
            ASSERT_GE(clock.position, before) << "step " << i;
            ASSERT_GE(clock.position, picture - 1e-9) << "step " << i;
            // The position may lead the furthest picture reached by at most one capped step of
            // 0.75 s. The latest time is used because the position holds still while the engine
            // steps back.
            ASSERT_LE(clock.position, latest - 20 + 0.75 + 1e-9) << "step " << i;
        }
    }
}

// The start is limited to the range from 0 to the duration, and a duration of zero or less leaves
// only 0: 4000 of 3600 gives 3600, and 630 of 0 gives 0. NaN needs its own care, as ordinary
// comparisons with it are false and would let it through a plain clamp.
TEST(ReplayClockTest, Resets) {
    struct ResetCase {
        const char* name;
        double start, duration, position;
    };
    const ResetCase cases[] = {
        {"inside", 630, 3600, 630},      {"beyond the duration", 4000, 3600, 3600},
        {"negative", -5, 3600, 0},       {"not a number", nan, 3600, 0},
        {"unknown duration", 630, 0, 0}, {"negative duration", 630, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with both members set, so that a reset which forgot one of them would be noticed.
        ReplayClock clock{12, 3};
        clock.reset(c.start, c.duration);
        EXPECT_EQ(clock.position, c.position);
        EXPECT_FALSE(clock.correction);
    }
}

// Without a video output nothing counts as started, and with one a single displayed picture is
// enough. With no pictures counted, only a film or episode can qualify, and it must be playing,
// advancing and have a usable size. The NaN row requires the size to be tested as greater than
// zero, since asking whether it is zero or less would be false for NaN.
TEST(VideoOutputStartedTest, Rules) {
    struct Case {
        const char* name;
        bool output;
        std::uint64_t pictures;
        bool filmOrEpisode, playing, advancing;
        double width, height;
        bool started;
    };
    const Case cases[] = {
        {"a displayed picture", true, 1, false, false, false, 0, 0, true},
        {"no video output", false, 10, true, true, true, 1920, 1080, false},
        {"film playing with time and size", true, 0, true, true, true, 1920, 1080, true},
        {"live in the same situation", true, 0, false, true, true, 1920, 1080, false},
        {"film not playing", true, 0, true, false, true, 1920, 1080, false},
        {"film without advancing time", true, 0, true, true, false, 1920, 1080, false},
        {"film without size", true, 0, true, true, true, 0, 1080, false},
        {"film with an undefined size", true, 0, true, true, true, nan, 1080, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(videoOutputStarted(c.output, c.pictures, c.filmOrEpisode, c.playing, c.advancing,
                                     c.width, c.height),
                  c.started);
    }
}

} // namespace
} // namespace aurelune
