// "--check-live-playback" in the built app against the live fixture on the
// check's own port, through the player's real live path and recovery.

#include "platform/Json.hpp"
#include "support/AppProcess.hpp"
#include "support/FileText.hpp"
#include "support/LiveCheckFixture.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace aurelune {
namespace {

namespace fs = std::filesystem;
using testing::readText;
using testing::AppProcess;
using testing::TempDir;

// Runs the built application as a separate process and judges it from outside: by its printed
// summaries, the summary file, the requests the fixture logged and the exit code. summaries() cuts
// the output at each marker, and the test waits until six whole ones are there. The fixture must
// be up before the application starts and stay until its log is read.
constexpr std::string_view kMarker = "AURELUNE_LIVE_CHECK ";

// The summaries printed so far: each marker is followed by one JSON text
// and a line feed.
std::vector<std::string> summaries(const std::string& output) {
    std::vector<std::string> found;
    std::size_t at = output.find(kMarker);
    while (at != std::string::npos) {
        std::size_t begin = at + kMarker.size();
        // Searched from behind the current marker. When there is none, the piece runs to the end
        // of the output and the loop ends after it.
        std::size_t next = output.find(kMarker, begin);
        std::string piece = output.substr(begin, next == std::string::npos ? std::string::npos
                                                                           : next - begin);
        if (!piece.ends_with("}\n")) {
            break;  // not written whole yet
        }
        // Drops the line feed, leaving the JSON text alone to compare with the file.
        piece.pop_back();
        found.push_back(piece);
        at = next;
    }
    return found;
}

TEST(LivePlaybackRunTest, PlaysSixChannelsPrintsASummaryAfterEachAndRunsOn) {
    testing::LiveCheckFixture fixture;
    TempDir dir;
    AppProcess::Options options;
    // A relative path, taken from options.folder, so the file appears under `dir`.
    options.arguments = {"--check-live-playback", "out/summary.json"};
    options.folder = dir.path();
    fs::create_directories(dir / "out");
    AppProcess app(options);

    ASSERT_TRUE(app.waitForOutput(
        [](const std::string& output) { return summaries(output).size() >= 6; }, 90))
        << app.output() << app.errors();
    // The last channel's window stays, and the application with it.
    EXPECT_FALSE(app.waitForExit(2));
    // Read again after the two seconds, so a seventh summary would be noticed.
    auto printed = summaries(app.output());
    ASSERT_EQ(printed.size(), 6u);
    EXPECT_EQ(readText(dir / "out/summary.json"), printed.back());

    // The order the channels are played in, which is also the order of the records in "cases".
    const std::vector<std::string> order{"1", "2", "7", "4", "3", "5"};
    for (std::size_t i = 0; i < printed.size(); ++i) {
        auto summary = json::parse(printed[i]);
        ASSERT_TRUE(summary) << printed[i];
        // Parsing and writing again must give the same text, which pins the two-space indentation
        // and the order of the keys.
        EXPECT_EQ(printed[i], summary->dump(2));
        // Summaries add up: the first holds one case, the sixth all six.
        EXPECT_EQ((*summary)["cases"].size(), i + 1);
        EXPECT_EQ((*summary)["localFixtureOnly"], true);
    }
    auto summary = *json::parse(printed.back());
    SCOPED_TRACE(printed.back());
    EXPECT_EQ(summary["passed"], true);
    for (std::size_t i = 0; i < order.size(); ++i) {
        const auto& record = summary["cases"][i];
        SCOPED_TRACE(order[i]);
        EXPECT_EQ(record["case"], order[i]);
        EXPECT_EQ(record["passed"], true);
        // Channels 3 and 5 pass by ending on the right message; the other four must show pictures,
        // have sound and leave no message.
        if (order[i] == "3" || order[i] == "5") {
            EXPECT_NE(record["message"].get<std::string>().find(order[i] == "3" ? "refuse"
                                                                                : "limite"),
                      std::string::npos);
        } else {
            EXPECT_EQ(record["video"], true);
            EXPECT_GE(record["pictures"].get<std::uint64_t>(), 6u);
            EXPECT_GE(record["audioTracks"].get<std::uint64_t>(), 1u);
            EXPECT_EQ(record["message"], "");
        }
    }

    // Each channel was asked for; 7 came back on its alternate, 4 in a new
    // session after the stop.
    auto log = fixture.requests();
    ASSERT_TRUE(log.is_array());
    // The queries of each channel's source requests, in the order they were logged.
    std::map<std::string, std::vector<json::Value>> sources;
    for (const auto& request : log) {
        auto path = json::stringAt(request, "path").value_or("");
        for (const auto& id : order) {
            if (path == "/api/live-source/live:" + id) {
                sources[id].push_back(request["query"]);
            }
        }
    }
    for (const auto& id : order) {
        EXPECT_FALSE(sources[id].empty()) << id;
    }
    std::vector<std::string> alternates;
    for (const auto& query : sources["7"]) {
        alternates.push_back(json::stringAt(query, "alternate").value_or(""));
    }
    auto zero = std::find(alternates.begin(), alternates.end(), "0");
    ASSERT_NE(zero, alternates.end());
    // The search goes on from the first "0", so "1" counts only when it comes later: "0", "1"
    // passes, "1", "0" does not.
    EXPECT_NE(std::find(zero, alternates.end(), "1"), alternates.end()) << log;
    std::set<std::string> sessions;
    for (const auto& query : sources["4"]) {
        sessions.insert(json::stringAt(query, "session").value_or(""));
    }
    // A set drops repeats, so several requests within one session count once.
    EXPECT_GE(sessions.size(), 2u) << log;

    app.sendTerminate();
    ASSERT_TRUE(app.waitForExit(20)) << app.errors();
    // Being asked to terminate has to end in a normal exit, not a death by signal.
    EXPECT_EQ(app.exitCode(), 0);
}

} // namespace
} // namespace aurelune
