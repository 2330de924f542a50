// "--check-native-resume" in the built app, on a long clip made by ffmpeg,
// played by its file URL (nothing is asked of a server).

#include "platform/Json.hpp"
#include "support/AppProcess.hpp"
#include "support/Base64.hpp"
#include "support/MediaFixtures.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <glib.h>

#include <fstream>

namespace aurelune {
namespace {

namespace fs = std::filesystem;
using testing::base64;
using testing::AppProcess;
using testing::MediaFixtures;
using testing::TempDir;

// Standard output is this line, then the JSON report, then one newline. The test cuts off both
// ends to get at the report.
constexpr const char* kMarker = "AURELUNE_RESUME_CHECK\n";
// Given to the app as the expected duration and compared with the one it reports. It has to stay
// well above 312, the upper bound for the forward jump.
constexpr double kClipSeconds = 400;

struct ResumeRow {
    const char* name;
    // True passes the name of a file holding the configuration, false passes the configuration
    // itself in Base64.
    bool asFile;
    std::optional<double> start;  // the default when absent
};

class ResumeCheckRunTest : public ::testing::TestWithParam<ResumeRow> {};

TEST_P(ResumeCheckRunTest, ResumesSeeksAndReopensThenPrintsItsReport) {
    const auto& row = GetParam();
    TempDir dir;
    json::Value configuration{{"url", MediaFixtures::fileUri(MediaFixtures::longClip())},
                              {"duration", kClipSeconds}};
    if (row.start) {
        configuration["start"] = *row.start;
    }
    // This number must equal the app's own default, since the configuration has no start in that
    // case.
    const double start = row.start.value_or(156);
    std::string argument = base64(configuration.dump());
    if (row.asFile) {
        std::ofstream(dir / "resume.json") << configuration.dump();
        // A bare file name, which the app finds only because it is started in the same folder.
        argument = "resume.json";
    }

    AppProcess::Options options;
    options.arguments = {"--check-native-resume", argument};
    options.folder = dir.path();
    AppProcess app(options);
    ASSERT_TRUE(app.waitForExit(90)) << app.errors();
    EXPECT_EQ(app.exitCode(), 0);

    const std::string& out = app.output();
    ASSERT_TRUE(out.starts_with(kMarker)) << out;
    ASSERT_TRUE(out.ends_with("}\n")) << out;
    std::string text = out.substr(std::string(kMarker).size());
    text.pop_back();
    auto report = json::parse(text);
    ASSERT_TRUE(report && report->is_object()) << out;
    // Nothing else on standard output, and the keys sorted.
    EXPECT_EQ(text, report->dump(2));

    SCOPED_TRACE(text);
    const auto* checks = json::objectAt(*report, "checks");
    ASSERT_TRUE(checks);
    // The number is fixed because the loop below looks only at checks that are present: one that
    // was dropped would otherwise go unnoticed.
    EXPECT_EQ(checks->size(), 12u);
    for (const auto& [name, value] : checks->items()) {
        EXPECT_EQ(value, true) << name;
    }
    EXPECT_EQ((*report)["success"], true);
    EXPECT_EQ((*report)["userDataUntouched"], true);
    const auto& samples = (*report)["samples"];
    ASSERT_EQ(samples.size(), 5u);
    const double resumed = samples["resumedPosition"].get<double>();
    EXPECT_GE(resumed, start);
    // Playback goes on while the position is sampled, hence the 12 s of room: a start of 156
    // allows 156 up to 168, and a start of 100 allows 100 up to 112.
    EXPECT_LT(resumed, start + 12);
    EXPECT_LT(samples["beginningPosition"].get<double>(), 1);
    const double forward = samples["forwardPosition"].get<double>();
    // The forward jump lands at the same place whatever the start was, so these bounds are fixed.
    EXPECT_GE(forward, 300);
    EXPECT_LT(forward, 312);
    // The reopened window must pick up where the jump had brought the first one, not at the
    // configured start.
    EXPECT_GE(samples["secondResumePosition"].get<double>(), forward);
    EXPECT_NEAR(samples["duration"].get<double>(), kClipSeconds, 1);

    // Two windows, one after the other, and no backend.
    std::string errors = app.errors();
    auto first = errors.find("aurelune-event check-window Validation du lecteur natif\n");
    ASSERT_NE(first, std::string::npos);
    // The search starts one character past the first match, or it would find the same line again.
    EXPECT_NE(errors.find("aurelune-event check-window Validation du lecteur natif\n", first + 1),
              std::string::npos);
    EXPECT_EQ(errors.find("aurelune-event backend-launched"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(, ResumeCheckRunTest,
                         ::testing::Values(ResumeRow{"Base64WithTheDefaultStart", false, {}},
                                           ResumeRow{"FileWithAStart", true, 100}),
                         [](const auto& row) { return row.param.name; });

// The named file is never written. The app must report the check, then neither open a window nor
// print a marker, and still stop normally when asked.
TEST(ResumeCheckEndingTest, AnUnreadableArgumentLeavesTheAppRunningWithoutAWindow) {
    TempDir dir;
    AppProcess::Options options;
    options.arguments = {"--check-native-resume", "missing.json"};
    options.folder = dir.path();
    AppProcess app(options);
    ASSERT_TRUE(app.waitForErrors(
        [](const std::string& lines) {
            return lines.find("aurelune-event native-check") != std::string::npos;
        },
        30));
    // The event above has already been seen, so these three seconds cover the time after the
    // argument was judged.
    EXPECT_FALSE(app.waitForExit(3));
    EXPECT_EQ(app.output(), "");
    EXPECT_EQ(app.errors().find("aurelune-event check-window"), std::string::npos);
    app.sendTerminate();
    ASSERT_TRUE(app.waitForExit(20));
    EXPECT_EQ(app.exitCode(), 0);
    // Looked at once more after the exit, because shutting down must not print a report either.
    EXPECT_EQ(app.output(), "");
}

} // namespace
} // namespace aurelune
