/*
 * Drives the next-episode countdown by hand on a fake clock and checks the card made from it. An
 * offer takes an episode, a predicate and an action; its timer ticks then update the remaining
 * seconds, and at the deadline the predicate decides between running the action and cancelling.
 * The harness feeds the offer's episode, remaining and cancelled values to
 * episodeEndCardContent(), so rows can check state and card text together. Each row starts from a
 * fresh harness, and the last test checks the card function alone with plain values.
 */
#include "player/aids/NextEpisodeOffer.hpp"
#include "player/window/EpisodeEndCardContent.hpp"
#include "support/FakeClock.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace aurelune {
namespace {

// A fake clock whose uptime can also jump without firing the timers on the way.
class JumpingClock final : public Clock {
public:
    // Near 0, so that 0.2 s steps add up without rounding.
    testing::FakeClock fake{0.0};
    // Added to the times read but unknown to the fake clock underneath, which holds the timers.
    // Setting it therefore fires nothing, and the jump is first noticed at the next tick.
    double jumped = 0;
    double now() const override { return fake.now() + jumped; }
    double uptime() const override { return fake.now() + jumped; }
    TimerId schedule(double delay, std::function<void()> fire) override {
        return fake.schedule(delay, std::move(fire));
    }
    void cancel(TimerId id) override { fake.cancel(id); }
};

// The clock is declared before the offer built on it, so it is also destroyed after it. The
// callbacks capture the harness itself, which must therefore stay where it is while an offer is
// open.
struct OfferHarness {
    JumpingClock clock;
    NextEpisodeOffer offer{clock};
    int actions = 0;
    bool allowed = true;

    // The predicate reads `allowed` when it is called, so a row can change the answer after the
    // offer was made.
    void make(bool automatic) {
        offer.offer({"Marée basse", "", "http://127.0.0.1:1/artwork/e2.png"}, automatic,
                    [this] { return allowed; }, [this] { ++actions; });
    }
    // Counts in ticks of 0.2 s: 5 steps are one second and 50 steps the whole 10 s countdown.
    void step(int count = 1) { clock.fake.advance(NextEpisodeOffer::kTickSeconds * count); }
    // Built anew from the current state at each call, so a row never looks at an outdated card.
    std::optional<EpisodeEndCardContent> card() const {
        return episodeEndCardContent(offer.episode(), offer.remaining(), offer.cancelled());
    }
};

TEST(NextEpisodeOfferTest, Countdown) {
    struct Row {
        const char* name;
        std::function<void(OfferHarness&)> run;
    };
    const Row rows[] = {
        {"shows 10 at once and on the first tick, 9 once 9 s or less remain",
         [](OfferHarness& h) {
             h.make(true);
             EXPECT_EQ(h.offer.remaining().get(), 10);
             h.step();
             EXPECT_EQ(h.offer.remaining().get(), 10) << "ceiling of 9.8";
             h.step(3);
             EXPECT_EQ(h.offer.remaining().get(), 10) << "9.2 s left";
             // The fifth tick leaves exactly 9.0 s, whose ceiling is 9. A rounding error just
             // above 9 would still show 10, which is why the fake clock starts at 0.
             h.step();
             EXPECT_EQ(h.offer.remaining().get(), 9) << "9 s left";
             EXPECT_EQ(h.card()->status, "Lecture dans 9 s");
             EXPECT_EQ(h.card()->secondaryButton, "Annuler");
         }},
        {"the action runs once, at the first tick at or after the deadline",
         [](OfferHarness& h) {
             h.make(true);
             // 49 ticks are 9.8 s. The 0.2 s left round up to 1, so the countdown does not show 0
             // before the action is due.
             h.step(49);
             EXPECT_EQ(h.offer.remaining().get(), 1);
             EXPECT_EQ(h.actions, 0);
             h.step();
             EXPECT_EQ(h.actions, 1);
             EXPECT_FALSE(h.offer.episode().get()) << "the card goes before the action";
             EXPECT_FALSE(h.card());
             // Four more seconds of clock time show that the tick does not go on after the action.
             h.step(20);
             EXPECT_EQ(h.actions, 1);
             EXPECT_EQ(h.clock.fake.pendingTimers(), 0u);
         }},
        {"a refusing predicate at 0 cancels and keeps the card",
         [](OfferHarness& h) {
             h.make(true);
             // Changed after the offer was made: the predicate counts at the deadline, not when
             // the countdown starts.
             h.allowed = false;
             h.step(50);
             EXPECT_EQ(h.actions, 0);
             EXPECT_TRUE(h.offer.cancelled().get());
             EXPECT_FALSE(h.offer.remaining().get());
             ASSERT_TRUE(h.card());
             EXPECT_EQ(h.card()->status, "Lecture automatique annulée");
             EXPECT_EQ(h.card()->secondaryButton, "Fermer");
             EXPECT_FALSE(h.card()->secondaryCancels);
             // `allowed` is still false here, so the predicate holds back only the automatic
             // start.
             h.offer.playNow();
             EXPECT_EQ(h.actions, 1) << "the user may still start it";
         }},
        {"an offer without countdown never counts; cancelling it changes nothing",
         [](OfferHarness& h) {
             h.make(false);
             EXPECT_FALSE(h.offer.remaining().get());
             // 60 ticks are 12 s, longer than a countdown would last.
             h.step(60);
             h.offer.cancel();
             // With no countdown to stop, the flag stays false, and the card keeps its invitation
             // instead of announcing a cancelled start.
             EXPECT_FALSE(h.offer.cancelled().get());
             EXPECT_EQ(h.card()->status, "Lancez le suivant quand vous le souhaitez.");
             EXPECT_EQ(h.actions, 0);
         }},
        {"a new offer during a countdown stops the old timer and restarts at 10",
         [](OfferHarness& h) {
             h.make(true);
             // 27 ticks are 5.4 s. The 4.6 s left round up to 5.
             h.step(27);
             EXPECT_EQ(h.offer.remaining().get(), 5);
             h.make(true);
             EXPECT_EQ(h.offer.remaining().get(), 10);
             // A timer left over from the first offer would make this 2.
             EXPECT_EQ(h.clock.fake.pendingTimers(), 1u);
             // Counted from the second offer. The first one's deadline passes 23 ticks into this
             // stretch and must not run the action.
             h.step(49);
             EXPECT_EQ(h.actions, 0);
             h.step();
             EXPECT_EQ(h.actions, 1);
         }},
        {"cancel keeps the card, reset removes it",
         [](OfferHarness& h) {
             h.make(true);
             h.step(5);
             h.offer.cancel();
             EXPECT_TRUE(h.offer.cancelled().get());
             EXPECT_TRUE(h.card());
             EXPECT_EQ(h.clock.fake.pendingTimers(), 0u);
             h.offer.reset();
             EXPECT_FALSE(h.card());
             EXPECT_FALSE(h.offer.cancelled().get());
             // reset() drops the action along with the card, so playing now does nothing.
             h.offer.playNow();
             EXPECT_EQ(h.actions, 0) << "nothing left to play";
         }},
        {"play now removes the card and plays once",
         [](OfferHarness& h) {
             h.make(true);
             h.offer.playNow();
             EXPECT_FALSE(h.card());
             EXPECT_EQ(h.actions, 1);
             // Runs past the deadline the countdown had, which must not play the episode a second
             // time.
             h.step(60);
             EXPECT_EQ(h.actions, 1);
         }},
        {"a clock jump of 100 s gives 0, never less, and plays",
         [](OfferHarness& h) {
             h.make(true);
             h.clock.jumped = 100;
             // After the tick the offer is over, so a negative number published on the way would
             // go unseen. The listener checks each value as it is sent: 10 s less 100.2 s would be
             // below zero if it were not clamped.
             h.offer.remaining().signalChanged().connect(
                 [](const std::optional<int>& r) { EXPECT_TRUE(!r || *r >= 0); });
             h.step();
             EXPECT_EQ(h.actions, 1);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        OfferHarness harness;
        row.run(harness);
    }
}

// Checks the card as a function of three values, without a clock or an offer.
TEST(EpisodeEndCardContentTest, FollowsTheOffer) {
    NextEpisodeOffer::Episode plain{"Le retour", "", ""};
    NextEpisodeOffer::Episode withSubtitle{"Le retour", "Saison 2", ""};
    struct Row {
        const char* name;
        std::optional<NextEpisodeOffer::Episode> episode;
        std::optional<int> remaining;
        bool cancelled;
        std::optional<EpisodeEndCardContent> expected;
    };
    // The first row passes a count and a cancelled flag that a missing episode must override. The
    // last field of the content says whether the second button cancels, and it is true only in the
    // countdown row; in the other two cards the button closes.
    const Row rows[] = {
        {"no episode: no card", std::nullopt, 4, true, std::nullopt},
        {"countdown", plain, 7, false,
         EpisodeEndCardContent{"Le retour", std::nullopt, "Lecture dans 7 s", "Annuler", true}},
        {"cancelled", plain, std::nullopt, true,
         EpisodeEndCardContent{"Le retour", std::nullopt, "Lecture automatique annulée",
                               "Fermer", false}},
        {"never automatic, with a subtitle", withSubtitle, std::nullopt, false,
         EpisodeEndCardContent{"Le retour", "Saison 2",
                               "Lancez le suivant quand vous le souhaitez.", "Fermer", false}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(episodeEndCardContent(row.episode, row.remaining, row.cancelled), row.expected);
    }
}

} // namespace
} // namespace aurelune
