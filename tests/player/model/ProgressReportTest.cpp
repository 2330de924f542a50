// Progress reports over real HTTP to the stand-in backend on 127.0.0.1.
#include "support/ModelHarness.hpp"
#include "player/model/ProgressReporter.hpp"
#include "support/HttpExchange.hpp"
#include "support/MainLoop.hpp"
#include "support/StandInBackend.hpp"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>

namespace aurelune {
namespace {

using testing::ModelHarness;
using testing::runFor;
using testing::runUntil;
using testing::StandInBackend;

// Blocking helpers on the real main loop.
void holdProgressAnswers(HttpClient& http, const StandInBackend& backend, double seconds,
                         int count) {
    // Asks the backend to delay its answers to a number of progress posts. This has to be done
    // before the first report is sent, or that report would be answered at once.
    HttpRequest request;
    request.method = "POST";
    request.url = backend.origin() + "/api/test/progress-delay";
    request.contentType = "application/json";
    request.body = json::Value{{"seconds", seconds}, {"count", count}}.dump();
    auto answer = testing::sendAndWait(http, std::move(request));
    // A failed assertion returns from this helper only; the calling test carries on.
    ASSERT_TRUE(answer && answer->status == 200);
}

// Returns the logged progress posts in log order, which the ordering test relies on. Filtering by
// method and path keeps out this helper's own requests and the delay request. A log that can't be
// fetched is recorded as a failure and gives an empty list, since the fatal assertions can't be
// used in a function that returns a value.
std::vector<json::Value> progressPosts(HttpClient& http, const StandInBackend& backend) {
    HttpRequest request;
    request.url = backend.origin() + "/api/test/requests";
    auto answer = testing::sendAndWait(http, std::move(request));
    std::vector<json::Value> posts;
    if (!answer || answer->status != 200) {
        ADD_FAILURE() << "no request log";
        return posts;
    }
    auto log = json::parse(answer->body).value_or(json::Value::array());
    for (const auto& entry : log) {
        if (json::stringAt(entry, "method") == "POST" &&
            json::stringAt(entry, "path") == "/api/progress") {
            posts.push_back(entry);
        }
    }
    return posts;
}

// HTTP header names ignore letter case, so both sides are lowered before comparing. A missing
// header and one that isn't text both give an empty result.
std::optional<std::string> header(const json::Value& entry, std::string name) {
    const auto* headers = json::objectAt(entry, "headers");
    if (!headers) {
        return std::nullopt;
    }
    auto lower = [](std::string text) {
        // The character is taken as unsigned because std::tolower is undefined for negative values
        // other than EOF.
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    };
    for (auto it = headers->begin(); it != headers->end(); ++it) {
        if (lower(it.key()) == lower(name) && it->is_string()) {
            return it->get<std::string>();
        }
    }
    return std::nullopt;
}

// The log keeps the body as text. A missing or unreadable body becomes JSON null, which fails the
// comparison in the test instead of throwing.
json::Value bodyOf(const json::Value& entry) {
    return json::parse(json::stringAt(entry, "body").value_or("")).value_or(json::Value());
}

// Raises the picture count by one together with the time, so that the tick sees playback that is
// really moving.
void playAt(ModelHarness& h, std::int64_t timeMs) {
    auto& player = h.player();
    player.showPictures(player.stats.displayedPictures + 1, timeMs);
    h.tick();
}

TEST(ProgressReportTest, CarriesExactlyTheFiveKeysInWholeSeconds) {
    StandInBackend backend;
    ModelHarness h;
    // Both numbers have fractions on purpose: 1,234,900 ms must be sent as 1234 and 2700.5 s as
    // 2700, so the parts are cut off and not rounded.
    auto request = testing::filmRequest(0, 2700.5);
    auto& model = h.open(request, backend.origin());
    playAt(h, 1'234'900); // the first tick reports at once
    ASSERT_TRUE(model.pendingProgress());
    ASSERT_TRUE(runUntil([&] { return model.pendingProgress().finished(); }, 15));

    auto posts = progressPosts(h.http, backend);
    // Fatal, because the checks below index the first post.
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(bodyOf(posts[0]), (json::Value{{"profile", "p1"},
                                             {"mediaId", "film:12"},
                                             {"position", 1234},
                                             {"duration", 2700},
                                             {"removalStamp", "stamp"}}));
    EXPECT_EQ(header(posts[0], "Content-Type"), "application/json");
    // The log masks the token; the backend notes whether it was its own.
    EXPECT_EQ(header(posts[0], "X-App-Token"), "***");
    EXPECT_EQ(json::boolAt(*json::objectAt(posts[0], "note"), "tokenMatches"), true);
    EXPECT_EQ(header(posts[0], "Origin"), backend.origin());
    EXPECT_EQ(json::boolAt(*json::objectAt(posts[0], "note"), "originMatches"), true);
}

TEST(ProgressReportTest, ReportsGoOneAtATimeInOrder) {
    StandInBackend backend;
    ModelHarness h;
    holdProgressAnswers(h.http, backend, 2, 1);
    auto& model = h.open(testing::filmRequest(0, 3600), backend.origin());
    playAt(h, 100'000); // report 1, held 2 s by the backend
    // This tick alone sends nothing, being too soon after the first report; the explicit save is
    // what queues the second.
    playAt(h, 200'000);
    model.saveProgress(); // report 2
    playAt(h, 300'000);
    model.saveProgress(); // report 3
    // Taken after the third report was queued, so it finishes only once the whole chain has been
    // dealt with.
    const auto last = model.pendingProgress();

    ASSERT_TRUE(runUntil([&] { return !progressPosts(h.http, backend).empty(); }, 10));
    EXPECT_EQ(progressPosts(h.http, backend).size(), 1u);
    // One second lies well inside the two-second hold, which gives a report sent too early time to
    // show up in the log.
    runFor(1.0);
    // The first answer is still held: nothing else may be under way.
    EXPECT_EQ(progressPosts(h.http, backend).size(), 1u);
    EXPECT_FALSE(last.finished());

    std::size_t seenWhenDone = 0;
    ASSERT_TRUE(runUntil(
        [&] {
            if (last.finished()) {
                // Counted at the very moment the last report says it is done. A later count could
                // hide a report that claimed to be finished before it had arrived.
                seenWhenDone = progressPosts(h.http, backend).size();
                return true;
            }
            return false;
        },
        15));
    EXPECT_EQ(seenWhenDone, 3u);
    auto posts = progressPosts(h.http, backend);
    ASSERT_EQ(posts.size(), 3u);
    std::vector<std::int64_t> positions;
    for (const auto& post : posts) {
        positions.push_back(json::integerAt(bodyOf(post), "position").value_or(-1));
    }
    EXPECT_EQ(positions, (std::vector<std::int64_t>{100, 200, 300}));
    // The second left only after the first's held answer.
    double first = json::numberAt(posts[0], "time").value_or(0);
    double second = json::numberAt(posts[1], "time").value_or(0);
    // Slightly less than the two seconds of the hold, to leave room for timing noise between
    // arrival and answer.
    EXPECT_GE(second - first, 1.8);
}

TEST(ProgressReportTest, AReportThatGetsNoAnswerGivesWayAfterTenSeconds) {
    // The HTTP client's time-out runs on the fake clock here. Both outlive
    // the backend, whose stop completes the requests still open.
    testing::FakeClock clock;
    HttpClient http(clock, HttpClient::Proxy::None);
    StandInBackend backend;
    ModelHarness h;
    holdProgressAnswers(h.http, backend, 60, 1);
    // The model gets the fake clock and the client driven by it, while the log is read through the
    // harness's own client, apart from the one being tested.
    NativeMovieServices services{clock, http, h.defaults, h.players, [] { return true; }};
    auto model =
        NativeMovieModel::create(testing::filmRequest(0, 3600), backend.origin(), services);
    auto& player = h.player();
    player.showPictures(1, 100'000);
    // Drives the model's timer directly: the harness tick isn't used because this model runs on
    // the local clock.
    clock.advance(0.5); // report 1, never answered in time
    player.time = 200'000;
    clock.advance(0.5);
    model->saveProgress(); // report 2
    ASSERT_TRUE(runUntil([&] { return !progressPosts(h.http, backend).empty(); }, 10));
    EXPECT_EQ(progressPosts(h.http, backend).size(), 1u);

    // Report 1 left at 0.5 s on the fake clock. The clock then stood at 1.0 and now goes to 10.4,
    // which is 9.9 s later; the next 0.2 s brings it to 10.1 and past the limit of ten.
    clock.advance(9.4); // 9.9 s after the first report left
    // Real time has to pass as well, since a report released too early would still need the main
    // loop to reach the backend.
    runFor(0.5);
    EXPECT_EQ(progressPosts(h.http, backend).size(), 1u);
    clock.advance(0.2);
    ASSERT_TRUE(runUntil([&] { return model->pendingProgress().finished(); }, 10));
    auto posts = progressPosts(h.http, backend);
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(json::integerAt(bodyOf(posts[1]), "position"), 200);
    // Stopping a film queues one more report, so the test waits for it while the client and the
    // backend still exist.
    model->stopPlayback();
    EXPECT_TRUE(runUntil([&] { return model->pendingProgress().finished(); }, 10));
}

TEST(ProgressReportTest, AQueuedReportEndsQuietlyWhenItsClientGoes) {
    StandInBackend backend;
    ModelHarness h;
    holdProgressAnswers(h.http, backend, 60, 1);
    SystemClock clock;
    // Held by pointer so that the client can be destroyed while the reporter that refers to it
    // lives on.
    auto http = std::make_unique<HttpClient>(clock, HttpClient::Proxy::None);
    ProgressReporter reporter(*http);
    auto report = ProgressReporter::makeRequest(backend.origin() + "/api/progress",
                                                backend.origin(), testing::filmRequest(0, 3600),
                                                100, 3600);
    ASSERT_TRUE(report);
    reporter.send(*report);  // its answer is held
    reporter.send(*report);  // waits for the first
    // The first report must be under way before the client goes; otherwise the test would not
    // cover one request in flight and one waiting.
    ASSERT_TRUE(runUntil([&] { return !progressPosts(h.http, backend).empty(); }, 10));
    // The first fails as its client goes; the second must not use the client.
    http.reset();
    ASSERT_TRUE(runUntil([&] { return reporter.pending().finished(); }, 10));
    // The queue ended without the second report ever reaching the backend.
    EXPECT_EQ(progressPosts(h.http, backend).size(), 1u);
}

TEST(ProgressReportTest, StoppingAFilmSendsALastReportAndALiveChannelNone) {
    StandInBackend backend;
    {
        ModelHarness h;
        auto& model = h.open(testing::filmRequest(0, 3600), backend.origin());
        playAt(h, 10'000); // under 15 s: no report yet
        playAt(h, 900'000);
        ASSERT_TRUE(runUntil([&] { return model.pendingProgress().finished(); }, 10));
        // Counted after the earlier reports have finished, so that the stop can be shown to add
        // exactly one, even though position 900 may already have been reported.
        const auto before = progressPosts(h.http, backend).size();
        model.stopPlayback();
        EXPECT_FALSE(model.timerRunning());
        ASSERT_TRUE(runUntil([&] { return model.pendingProgress().finished(); }, 10));
        auto posts = progressPosts(h.http, backend);
        ASSERT_EQ(posts.size(), before + 1);
        EXPECT_EQ(json::integerAt(bodyOf(posts.back()), "position"), 900);
    }
    {
        ModelHarness h;
        // The backend is shared with the film above and its log still holds those posts, so the
        // live part compares with this count and not with zero.
        const auto before = progressPosts(h.http, backend).size();
        auto& model = h.open(testing::liveRequest(), backend.origin());
        playAt(h, 900'000);
        model.stopPlayback();
        EXPECT_FALSE(model.pendingProgress());
        // A short wait gives an unwanted report the chance to arrive before the log is read again.
        runFor(0.3);
        EXPECT_EQ(progressPosts(h.http, backend).size(), before);
    }
}

} // namespace
} // namespace aurelune
