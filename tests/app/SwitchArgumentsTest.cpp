/*
 * Table-driven tests of how switches are read from the command line, which native check they
 * select, and how application info goes from a bundle's Info.json to a script for the page. The
 * first two tests work on plain argument lists, with the single-switch lookup covered before the
 * choice between several switches. The info tests write a real bundle folder per row, then parse
 * the generated script back to compare values instead of text.
 */
#include "app/ApplicationInfo.hpp"
#include "app/SwitchArguments.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace aurelune {
namespace {

using Args = std::vector<std::string>;

// The element after the switch is taken as it is, even when it looks like a switch itself. With
// "--check-cinema-json" given twice, followed by A and then B, the result is A.
TEST(SwitchArgumentsTest, TheFirstExactOccurrenceWithAFollowingElementCounts) {
    struct Row {
        const char* name;
        Args args;
        const char* sw;
        std::optional<std::string> expected;
    } rows[] = {
        {"absent", {"app"}, "--check-native-player", std::nullopt},
        {"last element", {"app", "--check-native-player"}, "--check-native-player", std::nullopt},
        {"with argument", {"app", "--check-native-player", "/v.mp4"}, "--check-native-player",
         "/v.mp4"},
        {"argument looks like a switch",
         {"app", "--check-live-playback", "--check-provider-batch", "/b"},
         "--check-live-playback", "--check-provider-batch"},
        {"given twice", {"app", "--check-cinema-json", "A", "--check-cinema-json", "B"},
         "--check-cinema-json", "A"},
        {"case matters", {"app", "--CHECK-NATIVE-PLAYER", "x"}, "--check-native-player",
         std::nullopt},
        {"whole string", {"app", "--check-native-player=x", "y"}, "--check-native-player",
         std::nullopt},
        {"element 0 counts too", {"--check-native-player", "x"}, "--check-native-player", "x"},
    };
    for (const auto& row : rows) {
        // The rows share one EXPECT line, so the row's name in the trace is what tells a failing
        // case apart.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(switchArgument(row.args, row.sw), row.expected);
    }
}

// Precedence does not follow the order on the line: resume with A standing before live with B
// still gives LivePlayback and B. Between them the rows put live before resume and provider batch,
// provider batch before native player, and native player before cinema. A switch with no element
// after it selects nothing.
TEST(SwitchArgumentsTest, NativeChecksAreChosenInAFixedOrder) {
    struct Row {
        const char* name;
        Args args;
        std::optional<NativeCheck> check;
        std::string argument;
    } rows[] = {
        {"native player last, no argument: normal start", {"app", "--check-native-player"},
         std::nullopt, ""},
        {"resume before live on the line: live wins",
         {"app", "--check-native-resume", "A", "--check-live-playback", "B"},
         NativeCheck::LivePlayback, "B"},
        {"live takes the next switch as its argument",
         {"app", "--check-live-playback", "--check-provider-batch", "/p"},
         NativeCheck::LivePlayback, "--check-provider-batch"},
        {"provider batch before native player",
         {"app", "--check-native-player", "/v", "--check-provider-batch", "/b"},
         NativeCheck::ProviderBatch, "/b"},
        {"cinema with native player: native player",
         {"app", "--check-cinema-json", "e30=", "--check-native-player", "/v"},
         NativeCheck::NativePlayer, "/v"},
        {"resume alone", {"app", "--check-native-resume", "e30="}, NativeCheck::NativeResume,
         "e30="},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto choice = chooseNativeCheck(row.args);
        // Fatal on purpose: past this line both optionals are filled or both empty, so
        // `*row.check` below is read only when it holds a value.
        ASSERT_EQ(choice.has_value(), row.check.has_value());
        if (choice) {
            EXPECT_EQ(choice->check, *row.check);
            EXPECT_EQ(choice->argument, row.argument);
        }
    }
}

// Each key falls back on its own, so a missing version leaves build "77" intact. Only JSON strings
// count: the unquoted 2.1 and null are treated like absent keys.
TEST(ApplicationInfoTest, MissingOrNonStringBundleValuesFallBack) {
    struct Row {
        const char* name;
        const char* info;  // nullptr: no Info.json at all
        ApplicationInfo expected;
    } rows[] = {
        {"no bundle file", nullptr, {"Aurelune Calvorine", "—", "—"}},
        {"complete",
         R"({"CFBundleDisplayName":"Aurelune","CFBundleShortVersionString":"2.1","CFBundleVersion":"77"})",
         {"Aurelune", "2.1", "77"}},
        {"no version", R"({"CFBundleVersion":"77"})", {"Aurelune Calvorine", "—", "77"}},
        {"numeric values",
         R"({"CFBundleDisplayName":5,"CFBundleShortVersionString":2.1,"CFBundleVersion":null})",
         {"Aurelune Calvorine", "—", "—"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new folder for each row, so the Info.json of one row cannot be found by the next.
        testing::TempDir dir;
        // Made for the null row as well, so that there only the file itself is missing.
        std::filesystem::create_directories(dir / "Contents");
        if (row.info) {
            // The temporary stream closes at the end of the statement, which puts the text on disk
            // before the bundle is read.
            std::ofstream(dir / "Contents/Info.json") << row.info;
        }
        Bundle bundle(dir.path());
        auto info = ApplicationInfo::fromBundle(&bundle);
        EXPECT_EQ(info.name, row.expected.name);
        EXPECT_EQ(info.version, row.expected.version);
        EXPECT_EQ(info.build, row.expected.build);
    }
    // A null bundle is accepted and gives the same fallback as a missing file.
    EXPECT_EQ(ApplicationInfo::fromBundle(nullptr).version, "—");
}

TEST(ApplicationInfoTest, TheUserScriptPublishesTheValuesAsJson) {
    ApplicationInfo info{"Aurelune \"C\"", "1.0", "—"};
    auto script = info.userScript();
    ASSERT_TRUE(script);
    const std::string prefix = "window.aureluneAppInfo = ";
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // It must hold before the prefix is cut off by length below.
    ASSERT_EQ(script->rfind(prefix, 0), 0u);
    ASSERT_EQ(script->back(), ';');
    // The final 1 drops the closing semicolon, leaving just the JSON object. Parsing it shows that
    // the quotes in the name were escaped properly.
    auto body = json::parse(script->substr(prefix.size(), script->size() - prefix.size() - 1));
    ASSERT_TRUE(body);
    EXPECT_EQ(*body, json::Value({{"name", "Aurelune \"C\""}, {"version", "1.0"}, {"build", "—"}}));
    // The byte 0xff cannot occur in UTF-8, so no script is produced. The extra parentheses keep
    // the macro from splitting its argument at the commas inside the braces.
    EXPECT_FALSE((ApplicationInfo{"bad \xff utf-8", "1", "1"}.userScript()));
}

} // namespace
} // namespace aurelune
