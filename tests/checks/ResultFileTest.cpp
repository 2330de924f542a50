/*
 * Runs writeResultFile against real temporary folders and checks both its answer and what the
 * folder holds afterwards. The cases cover a new file, a replacement, a symbolic link at the
 * target name, and two targets that cannot be written. The listing from entries shows whether
 * anything was left beside the result.
 */
#include "checks/ResultFile.hpp"
#include "support/FileText.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace aurelune {
namespace {

namespace fs = std::filesystem;
using testing::readText;
using testing::TempDir;

std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order, so sorting is what lets a test compare against a
    // literal list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ResultFileTest, WritesAFileAndReplacesAnEarlierOne) {
    TempDir dir;
    auto target = dir / "result.json";
    ASSERT_TRUE(writeResultFile(target, "{\"first\": true}"));
    EXPECT_EQ(readText(target), "{\"first\": true}");
    ASSERT_TRUE(writeResultFile(target, "{}"));
    EXPECT_EQ(readText(target), "{}");
    // No temporary file is left beside it.
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"result.json"});
}

TEST(ResultFileTest, ReplacesALinkPlantedAtTheNameInsteadOfWritingThroughIt) {
    TempDir dir;
    auto victim = dir / "precious.txt";
    std::ofstream(victim) << "keep me";
    auto target = dir / "result.json";
    // Opening the target for writing would follow this link and truncate precious.txt, so the
    // victim's text tells replacing from writing through.
    fs::create_symlink(victim, target);

    ASSERT_TRUE(writeResultFile(target, "{\"success\": true}"));
    EXPECT_EQ(readText(victim), "keep me");
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(readText(target), "{\"success\": true}");
}

TEST(ResultFileTest, FailsWithoutHarmWhereNoFileCanBeMade) {
    TempDir dir;
    struct Case {
        const char* name;
        fs::path target;
    };
    // The directory at the name is not empty, so a rename over it fails as well.
    fs::create_directories(dir / "taken" / "result.json" / "inside");
    const Case cases[] = {
        {"a directory at the name", dir / "taken" / "result.json"},
        {"a folder that does not exist", dir / "missing" / "result.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(writeResultFile(c.target, "{}"));
    }
    EXPECT_TRUE(fs::is_directory(dir / "taken" / "result.json" / "inside"));
    EXPECT_EQ(entries(dir / "taken"), std::vector<std::string>{"result.json"});
}

} // namespace
} // namespace aurelune
