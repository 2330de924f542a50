/*
 * Checks that the settings store loses no data, whatever state its file is in. Each test sets up a
 * file in a temporary folder, works through one or more UserDefaults on it, then reads the result
 * back through a fresh instance or looks at the folder itself. A save merges with what is on disk,
 * unusable contents are moved aside under a name with a "corrupt-" suffix, and a failed save
 * leaves both the file and the value in memory as they were.
 */
#include "platform/UserDefaults.hpp"
#include "support/FileText.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

namespace aurelune {
namespace {

namespace fs = std::filesystem;
using testing::readText;
using testing::TempDir;

TEST(UserDefaultsTest, SetValuesSurviveAReloadAndUnknownKeysAreKept) {
    TempDir dir;
    auto file = dir / "cfg" / "defaults.json";
    fs::create_directories(file.parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // store reads it.
    std::ofstream(file) << R"({"future.key": {"x": 1}})";
    {
        UserDefaults defaults(file);
        ASSERT_TRUE(defaults.set("a", 42));
    }
    UserDefaults again(file);
    EXPECT_EQ(again.get("a"), json::Value(42));
    EXPECT_EQ(again.get("future.key"), json::Value::parse(R"({"x":1})"));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // Only the owner may read or write the saved file, whatever mode the stream above created it
    // with.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No temporary file is left beside it.
    int entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(file.parent_path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST(UserDefaultsTest, CorruptFileIsKeptAsideNotOverwritten) {
    // The last two are valid JSON, but settings must be an object, so they are treated like broken
    // text.
    const char* cases[] = {"{not json", "[1,2,3]", "\"text\""};
    for (const char* contents : cases) {
        SCOPED_TRACE(contents);
        TempDir dir;
        auto file = dir / "defaults.json";
        std::ofstream(file) << contents;
        UserDefaults defaults(file);
        EXPECT_FALSE(defaults.get("a"));
        // The save must still succeed: the bad file is out of the way and a new one takes its
        // name.
        ASSERT_TRUE(defaults.set("a", true));
        bool keptAside = false;
        for (auto& entry : fs::directory_iterator(dir.path())) {
            auto name = entry.path().filename().string();
            if (name.rfind("defaults.json.corrupt-", 0) == 0) {
                keptAside = readText(entry.path()) == contents;
            }
        }
        EXPECT_TRUE(keptAside);
    }
}

TEST(UserDefaultsTest, AFileThatCannotBeReadIsNeverWrittenOver) {
    TempDir dir;
    auto file = dir / "defaults.json";
    // A folder in the file's place reads as an error, not as "no file yet".
    fs::create_directories(file / "inside");
    std::ofstream(file / "inside" / "keep") << "data";
    {
        UserDefaults defaults(file);
        // The result is left unchecked, since the test asks only that the folder's contents
        // survive.
        defaults.set("a", 1);
    }
    bool kept = false;
    // The search is recursive because the folder may stay in place or be moved aside whole.
    for (auto& entry : fs::recursive_directory_iterator(dir.path())) {
        kept = kept || (entry.path().filename() == "keep" && readText(entry.path()) == "data");
    }
    EXPECT_TRUE(kept);
}

TEST(UserDefaultsTest, FailedWriteLeavesTheStoredValueUnchanged) {
    TempDir dir;
    auto blocker = dir / "blocked";
    std::ofstream(blocker) << "a file where a folder should be";
    // The parent path is a regular file, so the settings folder cannot be created and the save has
    // to fail.
    UserDefaults defaults(blocker / "defaults.json");
    EXPECT_FALSE(defaults.set("a", 1));
    // The new value must not linger in memory after a failed save, or the program would act on a
    // setting that was never kept.
    EXPECT_FALSE(defaults.get("a"));
}

bool hasKeptAside(const fs::path& folder) {
    for (auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind("defaults.json.corrupt-", 0) == 0) {
            return true;
        }
    }
    return false;
}

// Whatever sits at the settings' name, start-up neither blocks nor reads
// more than a settings file, and the thing is kept aside, not written over.
TEST(UserDefaultsTest, AHostileFileIsKeptAsideWithoutBlocking) {
    struct Row {
        const char* name;
        // Opening a FIFO that has no writer normally blocks, and /dev/zero never ends. The 5 MB
        // file is well-formed JSON, so only its size can get it refused.
        std::function<void(const fs::path&)> place;
    } rows[] = {
        {"a FIFO", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }},
        {"a link to /dev/zero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }},
        {"a file of 5 MB",
         [](const fs::path& f) {
             std::ofstream(f) << "{\"a\": \"" << std::string(5 * 1024 * 1024, 'x') << "\"}";
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        auto file = dir / "defaults.json";
        row.place(file);
        UserDefaults defaults(file);
        EXPECT_FALSE(defaults.get("a"));
        EXPECT_TRUE(hasKeptAside(dir.path()));
        ASSERT_TRUE(defaults.set("b", 2));
        EXPECT_EQ(UserDefaults(file).get("b"), json::Value(2));
    }
}

TEST(UserDefaultsTest, TwoInstancesOnOneFileKeepEachOthersChanges) {
    TempDir dir;
    auto file = dir / "defaults.json";
    UserDefaults first(file);
    UserDefaults second(file);
    ASSERT_TRUE(first.set("playback", "first"));
    // The second instance was loaded before "playback" existed, so writing out just its own memory
    // would drop that key.
    ASSERT_TRUE(second.set("remote", "second"));
    ASSERT_TRUE(first.set("playback", "first again"));
    // Removing a key that is not there counts as success.
    ASSERT_TRUE(second.remove("missing"));
    UserDefaults reread(file);
    EXPECT_EQ(reread.get("playback"), json::Value("first again"));
    EXPECT_EQ(reread.get("remote"), json::Value("second"));
    // A save also brings in what the other saved meanwhile.
    EXPECT_EQ(first.get("remote"), json::Value("second"));

    ASSERT_TRUE(second.remove("playback"));
    // The first instance still remembers "playback" from its own save. It must write only its
    // change, not its whole memory, or the removed key would return.
    ASSERT_TRUE(first.set("other", 1));
    EXPECT_FALSE(UserDefaults(file).get("playback")) << "a removed key came back";
}

// A file that turns bad between two saves is kept aside at the save.
TEST(UserDefaultsTest, AFileCorruptedAfterStartIsKeptAsideAtTheNextSave) {
    TempDir dir;
    auto file = dir / "defaults.json";
    UserDefaults defaults(file);
    ASSERT_TRUE(defaults.set("a", 1));
    // Opening the stream truncates the file, so the good settings are replaced by the broken text.
    std::ofstream(file) << "{half";
    ASSERT_TRUE(defaults.set("b", 2));
    EXPECT_TRUE(hasKeptAside(dir.path()));
    EXPECT_EQ(UserDefaults(file).get("b"), json::Value(2));
}

// While it lives, the process can open no file: the soft limit on
// descriptors is the lowest free one.
class NoFreeDescriptor {
public:
    NoFreeDescriptor() {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        // dup() returns the lowest free number. With 0 to 3 in use it gives 4, and a soft limit of
        // 4 allows only 0 to 3, which are all taken.
        int lowest = ::dup(0);
        ::close(lowest);
        rlimit full = m_saved;
        full.rlim_cur = static_cast<rlim_t>(lowest);
        ::setrlimit(RLIMIT_NOFILE, &full);
    }
    // Restores the limit even when the scope is left early; later tests in the process need to
    // open files.
    ~NoFreeDescriptor() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }

private:
    rlimit m_saved{};
};

// Running out of descriptors for a moment loses no setting: the file is
// neither moved aside nor replaced, and the next save works.
TEST(UserDefaultsTest, AFileThatCannotBeOpenedNowIsLeftAlone) {
    TempDir dir;
    auto file = dir / "defaults.json";
    UserDefaults defaults(file);
    ASSERT_TRUE(defaults.set("televisions", "salon"));
    bool saved = true;
    {
        NoFreeDescriptor full;
        saved = defaults.set("volume", 3);
        // Starting up during the shortage must not mistake a file it cannot open for a corrupt
        // one, which would move good settings aside.
        UserDefaults startedMeanwhile(file);
        EXPECT_FALSE(startedMeanwhile.get("volume"));
    }
    EXPECT_FALSE(saved) << "a save that could not happen is not reported as done";
    EXPECT_FALSE(hasKeptAside(dir.path()));
    // Read once the limit is restored, this shows the file on disk came through both the failed
    // save and the start-up.
    EXPECT_EQ(UserDefaults(file).get("televisions"), json::Value("salon"));
    ASSERT_TRUE(defaults.set("volume", 3));
    EXPECT_EQ(UserDefaults(file).get("televisions"), json::Value("salon"));
}

// Settings kept elsewhere through a link (a synced folder, say) stay there.
TEST(UserDefaultsTest, ASaveThroughALinkKeepsTheLink) {
    TempDir dir;
    auto elsewhere = dir / "synced" / "aurelune.json";
    fs::create_directories(elsewhere.parent_path());
    std::ofstream(elsewhere) << R"({"televisions": "salon"})";
    auto file = dir / "config" / "defaults.json";
    fs::create_directories(file.parent_path());
    fs::create_symlink(elsewhere, file);
    UserDefaults defaults(file);
    EXPECT_EQ(defaults.get("televisions"), json::Value("salon"));
    ASSERT_TRUE(defaults.set("volume", 3));
    // Renaming a new file over the link's own name would replace the link, and the synced copy
    // would stop receiving changes.
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(UserDefaults(elsewhere).get("volume"), json::Value(3));
    EXPECT_EQ(UserDefaults(elsewhere).get("televisions"), json::Value("salon"));
    // Nothing is left beside either name.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), {}), 1);
    // The folder behind the link is counted too, since a temporary file for the save could be left
    // there.
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere.parent_path()), {}), 1);
}

} // namespace
} // namespace aurelune
