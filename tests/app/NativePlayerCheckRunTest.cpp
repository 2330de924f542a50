// "--check-native-player" in the built app, on media made by ffmpeg.

#include "platform/Json.hpp"
#include "support/AppProcess.hpp"
#include "support/FileText.hpp"
#include "support/MediaFixtures.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace aurelune {
namespace {

namespace fs = std::filesystem;
using testing::readText;
using testing::AppProcess;
using testing::MediaFixtures;
using testing::TempDir;

// Starts the built app as a separate process on one video in a fresh folder, waits for it to end,
// then judges its exit code, its error output and the JSON file it leaves beside the video. A
// table row picks the media, the way the path is written and what already lies at the result's
// name. It also lists the checks whose values are certain for that media. Whatever the row, the
// overall success must agree with the single checks in the same file.
constexpr const char* kResultName = "mac-native-player-result.json";

enum class Media { Film, ShortClip, SilentClip, Missing };

struct PlayerCheckRow {
    const char* name;
    Media media;
    // Where the video goes, relative to the run's folder, and the argument
    // that names it (relative to the run's folder as working folder).
    const char* videoPath;
    const char* argument;
    bool staleResult;   // an earlier run's file is there
    bool plantedLink;   // a link at the result's name points elsewhere
    std::map<std::string, bool> expected;  // checks not listed are not judged
    // When this is empty, success is still compared with the checks in the file, just not with a
    // fixed value.
    std::optional<bool> success;
};

// The test body expects nine checks in the result, so a check added to the app has to be counted
// there as well as named here.
std::map<std::string, bool> allChecks(bool value) {
    std::map<std::string, bool> checks;
    for (const char* name : {"advancing", "audio", "duration", "framesAdvancing", "nativeVideo",
                             "pause", "resume", "seek", "surfaceStable"}) {
        checks[name] = value;
    }
    return checks;
}

// Starts from all true and overwrites the given names: {"audio", false} leaves eight true and one
// false. A misspelt name would be added as a tenth entry.
std::map<std::string, bool> allBut(std::map<std::string, bool> changes) {
    auto checks = allChecks(true);
    for (const auto& [name, value] : changes) {
        checks[name] = value;
    }
    return checks;
}

class NativePlayerCheckRunTest : public ::testing::TestWithParam<PlayerCheckRow> {};

TEST_P(NativePlayerCheckRunTest, WritesItsNineChecksBesideTheVideoAndEnds) {
    const auto& row = GetParam();
    TempDir dir;
    fs::path video = dir / row.videoPath;
    // Made for the missing video too, so that the result has a folder to be written in.
    fs::create_directories(video.parent_path());
    switch (row.media) {
    case Media::Film:
        fs::copy_file(MediaFixtures::backend("film.mp4"), video);
        break;
    case Media::ShortClip:
        fs::copy_file(MediaFixtures::shortClip(), video);
        break;
    case Media::SilentClip:
        fs::copy_file(MediaFixtures::silentClip(), video);
        break;
    case Media::Missing:
        break;
    }
    fs::path result = video.parent_path() / kResultName;
    // This old file claims success but has no "checks" object, so a run that left it in place
    // would fail below.
    if (row.staleResult) {
        std::ofstream(result) << R"({"success": true, "stale": true})";
    }
    // Written in all rows, so the comparison at the end holds with or without a link pointing
    // here.
    fs::path victim = dir / "precious.txt";
    std::ofstream(victim) << "keep me";
    if (row.plantedLink) {
        fs::create_symlink(victim, result);
    }

    AppProcess::Options options;
    options.arguments = {"--check-native-player", row.argument};
    // The arguments are relative paths, which find the video only from this working folder.
    options.folder = dir.path();
    AppProcess app(options);
    ASSERT_TRUE(app.waitForExit(90)) << app.errors();
    // Rows with failed checks expect 0 as well: the verdict is in the file, not in the exit code.
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_NE(app.errors().find("aurelune-event check-window Validation du lecteur natif\n"),
              std::string::npos);
    // A check run must not start the backend.
    EXPECT_EQ(app.errors().find("aurelune-event backend-launched"), std::string::npos);

    // symlink_status does not follow links, so a link still lying at this name fails even though
    // its target is a regular file.
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(result))) << result;
    std::string text = readText(result);
    auto parsed = json::parse(text);
    ASSERT_TRUE(parsed && parsed->is_object()) << text;
    // Pretty-printed with sorted keys: exactly what a sorted dump gives.
    EXPECT_EQ(text, parsed->dump(2));
    const auto* checks = json::objectAt(*parsed, "checks");
    ASSERT_TRUE(checks) << text;
    EXPECT_EQ(checks->size(), 9u) << text;
    for (const auto& [name, value] : row.expected) {
        EXPECT_EQ(json::boolAt(*checks, name), value) << name << " in " << text;
    }
    // Works the verdict out again from the file; a value that is not a boolean counts as failed,
    // and its type is tested before it is read.
    bool all = true;
    for (const auto& [name, value] : checks->items()) {
        all = all && value.is_boolean() && value.get<bool>();
    }
    EXPECT_EQ(json::boolAt(*parsed, "success"), all) << text;
    if (row.success) {
        EXPECT_EQ(json::boolAt(*parsed, "success"), *row.success) << text;
    }
    // Writing the result through the planted link would have replaced this text.
    EXPECT_EQ(readText(victim), "keep me");
}

// The "#" in the first name would cut the path short if it were read as part of an address. The
// missing file's row names six checks and leaves pause, resume and surfaceStable open.
INSTANTIATE_TEST_SUITE_P(
    , NativePlayerCheckRunTest,
    ::testing::Values(
        PlayerCheckRow{"FilmWithSpaceAndHashInItsName", Media::Film, "a b#1.mp4",
                       "a b#1.mp4", true, false, allChecks(true), true},
        PlayerCheckRow{"RelativePathWithALinkAtTheResultName", Media::Film, "clips/film.mp4",
                       "clips/film.mp4", false, true, allChecks(true), true},
        // The seek to 15 s is clamped to the clip's end.
        PlayerCheckRow{"ClipShorterThanTheSeek", Media::ShortClip, "clip.mp4", "clip.mp4", false,
                       false, {{"seek", false}}, false},
        PlayerCheckRow{"ClipWithoutSound", Media::SilentClip, "silent.mp4", "./silent.mp4",
                       false, false, allBut({{"audio", false}}), false},
        PlayerCheckRow{"MissingFile", Media::Missing, "nothing/here.mp4", "nothing/../nothing/here.mp4",
                       false, false,
                       {{"nativeVideo", false}, {"advancing", false}, {"duration", false},
                        {"audio", false}, {"framesAdvancing", false}, {"seek", false}},
                       false}),
    [](const auto& row) { return row.param.name; });

} // namespace
} // namespace aurelune
