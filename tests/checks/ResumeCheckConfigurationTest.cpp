/*
 * Feeds readResumeCheckConfiguration one argument per row, inside a fresh folder holding that
 * row's files, and compares the outcome field by field. The rows fix the order of interpretation:
 * text that decodes as base64 is final, and only other text is tried as a file path.
 */
#include "checks/ResumeCheckConfiguration.hpp"
#include "support/Base64.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <glib.h>
#include <unistd.h>

#include <fstream>

namespace aurelune {
namespace {

namespace fs = std::filesystem;
using testing::base64;
using testing::TempDir;

// Relative paths resolve against the current folder: the test's own.
class InFolder {
public:
    // The old folder is saved before the change, since the working folder belongs to the whole
    // process and later tests would inherit it.
    explicit InFolder(const fs::path& folder) : m_previous(fs::current_path()) {
        fs::current_path(folder);
    }
    ~InFolder() { fs::current_path(m_previous); }

private:
    fs::path m_previous;
};

struct ConfigurationRow {
    const char* name;
    std::string argument;
    // Files made in the current folder first: name and contents.
    std::vector<std::pair<std::string, std::string>> files;
    // Empty when the argument must be refused.
    std::optional<ResumeCheckConfiguration> expected;
};

const std::string kFilm = R"({"url": "file:///films/a%20b.mp4", "start": 30, "duration": 400})";
const std::string kOther = R"({"url": "http://127.0.0.1:8765/other.mp4"})";

TEST(ResumeCheckConfigurationTest, ReadsBase64OrElseAFile) {
    // The second value spells out the defaults, 156 and 596.48, which kOther leaves unset; a start
    // given as text falls back to 156 too.
    const ResumeCheckConfiguration film{"file:///films/a%20b.mp4", 30, 400};
    const ResumeCheckConfiguration other{"http://127.0.0.1:8765/other.mp4", 156, 596.48};
    // A trailing line break makes the text invalid base64, so the file of that name is read. The
    // base64 of "[1]" does decode, so its file is ignored although it holds a good configuration.
    const ConfigurationRow rows[] = {
        {"base64", base64(kFilm), {}, film},
        {"a file whose name holds a dot", "resume.json", {{"resume.json", kFilm}}, film},
        {"base64 with a line break is a path", base64(kFilm) + "\n",
         {{base64(kFilm) + "\n", kOther}}, other},
        {"base64 of a non-object, beside a file of that name", base64("[1]"),
         {{base64("[1]"), kFilm}}, std::nullopt},
        {"defaults", base64(R"({"url": "http://127.0.0.1:8765/other.mp4"})"), {}, other},
        {"a text start takes the default",
         base64(R"({"url": "http://127.0.0.1:8765/other.mp4", "start": "156"})"), {}, other},
        {"a text start is not read as a number",
         base64(R"({"url": "http://127.0.0.1:8765/other.mp4", "start": "12"})"), {}, other},
        {"no url", base64(R"({"start": 10})"), {}, std::nullopt},
        {"a numeric url", base64(R"({"url": 5})"), {}, std::nullopt},
        {"an empty url", base64(R"({"url": ""})"), {}, std::nullopt},
        {"an array", base64(R"([{"url": "http://a/"}])"), {}, std::nullopt},
        {"not JSON", base64("{"), {}, std::nullopt},
        {"an unreadable path", "missing.json", {}, std::nullopt},
        {"the empty text", "", {{"", kFilm}}, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        // Declared after the temporary folder so that it is destroyed first, and the process has
        // left the folder before it is removed.
        InFolder inside(dir.path());
        for (const auto& [name, contents] : row.files) {
            // An empty name gives the folder itself, so the stream does not open and nothing is
            // written.
            std::ofstream(dir / name) << contents;
        }
        auto read = readResumeCheckConfiguration(row.argument);
        // Must stop the test on a mismatch, because the comparisons below dereference the expected
        // value.
        ASSERT_EQ(read.has_value(), row.expected.has_value());
        if (read) {
            EXPECT_EQ(read->url, row.expected->url);
            EXPECT_EQ(read->start, row.expected->start);
            EXPECT_EQ(read->duration, row.expected->duration);
        }
    }
}

} // namespace
} // namespace aurelune
