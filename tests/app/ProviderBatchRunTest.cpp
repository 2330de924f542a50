// "--check-provider-batch" in the built app. The run plays against the
// stand-in backend on the check's fixed port; the endings need no server.

#include "platform/Json.hpp"
#include "support/AppProcess.hpp"
#include "support/FileText.hpp"
#include "support/ModelServices.hpp"
#include "support/StandInBackend.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace aurelune {
namespace {

namespace fs = std::filesystem;
using testing::readText;
using testing::AppProcess;
using testing::TempDir;

// The app writes this file into the folder of the batch file, which is why each test gives the
// batch a folder of its own.
constexpr const char* kResultsName = "mac-canadian-results.json";

// Presence is checked apart from the value because a missing key has a meaning here: an entry that
// was not asked to seek has no seek keys at all.
bool hasKey(const json::Value& record, const char* key) {
    return json::member(record, key) != nullptr;
}

TEST(ProviderBatchRunTest, PlaysEachUsableEntryAndRewritesTheResultsAfterEach) {
    // The port has to match the addresses written in the batch below. Only one server can hold it
    // at a time, so this test can't share the machine with another user of that port.
    testing::StandInBackend backend({.port = 8765});
    TempDir dir;
    fs::path batch = dir / "batch.json";
    // Four entries give three records, because the second has no macURL and is passed over. The
    // stream is a temporary, so the file is complete and closed before the app starts.
    std::ofstream(batch) << R"([
        {"macURL": "http://127.0.0.1:8765/api/source/film:101", "key": "film:101", "seekTo": 20},
        {"key": "film:101", "title": "Sans adresse"},
        {"macURL": "http://127.0.0.1:8765/live", "key": "live:1", "kind": "live", "title": "Info"},
        {"macURL": "http://127.0.0.1:8765/absent", "key": "film:1", "title": "Absent"}
    ])";
    fs::path results = dir / kResultsName;

    AppProcess::Options options;
    options.arguments = {"--check-provider-batch", batch.string()};
    AppProcess app(options);
    // The file grows by one record after each entry.
    std::vector<std::size_t> sizesSeen;
    // The output text is ignored. The wait only serves to look at the results file again and again
    // while the app runs.
    app.waitForOutput(
        [&](const std::string&) {
            // The file may not exist yet when it is read. Text that doesn't parse is skipped and
            // the next look tries again.
            auto parsed = json::parse(readText(results));
            if (parsed && parsed->is_array() &&
                (sizesSeen.empty() || sizesSeen.back() != parsed->size())) {
                // A size is noted only when it differs from the last one. If the app wrote two
                // records at once, the list would be 1, 3 and the comparison below would fail.
                sizesSeen.push_back(parsed->size());
            }
            return !sizesSeen.empty() && sizesSeen.back() == 3;
        },
        80);
    ASSERT_TRUE(app.waitForExit(20)) << app.errors();
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_EQ(sizesSeen, (std::vector<std::size_t>{1, 2, 3}));

    std::string text = readText(results);
    auto records = json::parse(text);
    ASSERT_TRUE(records && records->is_array() && records->size() == 3) << text;
    // The text must be exactly the two-space dump of its own records, with no newline at the end.
    EXPECT_EQ(text, records->dump(2));
    for (const auto& record : *records) {
        // These keys belong to every record, even to that of an entry that failed to play.
        for (const char* key : {"title", "kind", "video", "seconds", "audio", "error", "position",
                                "state", "pictures", "duration"}) {
            EXPECT_TRUE(hasKey(record, key)) << key << " in " << record;
        }
    }

    const auto& film = (*records)[0];
    SCOPED_TRACE(text);
    EXPECT_EQ(film["title"], "");  // the entry has none; the window says "Test"
    EXPECT_EQ(film["kind"], "");
    EXPECT_EQ(film["video"], true);
    EXPECT_EQ(film["audio"], true);
    EXPECT_EQ(film["advancing"], true);
    EXPECT_EQ(film["seek"], true);
    EXPECT_EQ(film["seekVideoAdvancing"], true);
    EXPECT_EQ(film["seekTarget"], 20);
    ASSERT_TRUE(film["seekPosition"].is_number_integer());
    // The target is in seconds and the position in milliseconds. For a target of 20 the film may
    // be from 3 s before it up to, but not including, 12 s after it, which leaves room for
    // keyframes and for playing on.
    EXPECT_GE(film["seekPosition"].get<std::int64_t>(), 17000);
    EXPECT_LT(film["seekPosition"].get<std::int64_t>(), 32000);
    EXPECT_EQ(film["error"], "");

    const auto& live = (*records)[1];
    EXPECT_EQ(live["title"], "Info");
    EXPECT_EQ(live["kind"], "live");
    EXPECT_EQ(live["video"], true);
    EXPECT_EQ(live["advancing"], true);
    // This entry has no seekTo, so the seek keys must be absent and not merely false.
    for (const char* key : {"seek", "seekPosition", "seekTarget", "seekVideoAdvancing"}) {
        EXPECT_FALSE(hasKey(live, key)) << key;
    }

    const auto& absent = (*records)[2];
    EXPECT_EQ(absent["title"], "Absent");
    EXPECT_EQ(absent["video"], false);
    // The wording of the error is left open; it only has to be there.
    EXPECT_FALSE(absent["error"].get<std::string>().empty());
    EXPECT_LT(absent["seconds"].get<double>(), 20);
    // Without a picture there is nothing to measure, so the key is left out.
    EXPECT_FALSE(hasKey(absent, "advancing"));

    std::string errors = app.errors();
    // The newline is part of the search, so a longer title starting with the same word would not
    // match.
    EXPECT_NE(errors.find("aurelune-event check-window Test\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("aurelune-event check-window Info\n"), std::string::npos);
    EXPECT_EQ(errors.find("aurelune-event check-window Sans adresse"), std::string::npos);

    // Only the HTTP helper of these services is used, to fetch the backend's log.
    testing::ModelServices services;
    auto log = services.getJson(backend.origin() + "/api/test/requests");
    ASSERT_TRUE(log.is_array());
    bool askedForTheAbsentFilm = false;
    for (const auto& request : log) {
        auto path = json::stringAt(request, "path").value_or("");
        // The path must end after the id or go on with a query. A bare prefix test would also
        // match film:101, which the first entry asks for.
        askedForTheAbsentFilm = askedForTheAbsentFilm || path.starts_with("/api/source/film:1?") ||
                                path == "/api/source/film:1";
        // Model tests of other programs report to this port too, for items
        // of their own; the check's items never report.
        if (json::stringAt(request, "method") == "POST" && path.starts_with("/api/progress")) {
            // A body that can't be read gives an empty media id, which fails the check below and
            // so is not passed over.
            auto body = json::parse(json::stringAt(request, "body").value_or("")).value_or(json::Value());
            auto media = json::stringAt(body, "mediaId").value_or("");
            EXPECT_TRUE(media != "" && media != "film:101" && media != "live:1" && media != "film:1")
                << request;
        }
    }
    EXPECT_TRUE(askedForTheAbsentFilm) << log;
}

struct EndingRow {
    const char* name;
    const char* batch;  // nullptr: no file at the path
    // True when the app exits by itself with code 0, false when it keeps running until it is told
    // to stop.
    bool ends;
};

class ProviderBatchEndingTest : public ::testing::TestWithParam<EndingRow> {};

TEST_P(ProviderBatchEndingTest, EndsAtOnceOrRunsOnWithoutResults) {
    const auto& row = GetParam();
    TempDir dir;
    fs::path batch = dir / "batch.json";
    if (row.batch) {
        std::ofstream(batch) << row.batch;
    }
    AppProcess::Options options;
    options.arguments = {"--check-provider-batch", batch.string()};
    AppProcess app(options);
    if (row.ends) {
        ASSERT_TRUE(app.waitForExit(20)) << app.errors();
        EXPECT_EQ(app.exitCode(), 0);
    } else {
        // Waiting for this event first makes the three seconds below count from the check itself
        // and not from the start of the app, which may be slow.
        ASSERT_TRUE(app.waitForErrors(
            [](const std::string& lines) {
                return lines.find("aurelune-event native-check") != std::string::npos;
            },
            30));
        EXPECT_FALSE(app.waitForExit(3));
        app.sendTerminate();
        ASSERT_TRUE(app.waitForExit(20)) << app.errors();
        EXPECT_EQ(app.exitCode(), 0);
    }
    // Holds for both endings: even an empty batch that ends normally leaves no empty results file
    // behind.
    EXPECT_FALSE(fs::exists(dir / kResultsName));
    EXPECT_EQ(app.errors().find("aurelune-event check-window"), std::string::npos);
    EXPECT_EQ(app.errors().find("aurelune-event backend-launched"), std::string::npos);
}

// What decides is whether the batch can be read as a list of objects. Such a list without a usable
// entry ends the app, while a single element that is not an object, as in [1, {}], leaves it
// running like broken JSON or a missing file.
INSTANTIATE_TEST_SUITE_P(
    , ProviderBatchEndingTest,
    ::testing::Values(EndingRow{"EmptyBatch", "[]", true},
                      EndingRow{"NoUsableEntry", R"([{"key": "film:101"}])", true},
                      EndingRow{"NotOnlyObjects", R"([1, {}])", false},
                      EndingRow{"NotJson", "[{", false},
                      EndingRow{"Unreadable", nullptr, false}),
    [](const auto& row) { return row.param.name; });

} // namespace
} // namespace aurelune
