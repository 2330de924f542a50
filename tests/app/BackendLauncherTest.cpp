/*
 * Runs the backend launcher against a scripted helper inside a throwaway bundle and checks the
 * outcome, the origin it announced, the time it took and what it left on disk. A scenario text
 * goes into the helper's folder as JSON before the launch; the helper's side of the story comes
 * back through files in that same folder. LauncherScenario::run() drives the launcher's coroutine
 * on the main loop and copies the results into the fixture's fields, so tests look at those fields
 * only after it returns. Ready files are first covered alone through readyFilePort(), then as part
 * of whole launches.
 */
#include "app/BackendLauncher.hpp"
#include "platform/Clock.hpp"
#include "platform/Json.hpp"
#include "support/MainLoop.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace aurelune {
namespace {

namespace fs = std::filesystem;
using testing::runUntil;
using testing::TempDir;

// The port must be an integer from 1 to 65535, and the other values count too: an extra "pid": 42
// does no harm, while an extra string makes the whole object unready. Text cut off in mid-write
// gives no port rather than an error, so a reader can simply try again.
TEST(ReadyFileTest, OnlyIntegerObjectsWithAPortInRangeAreReady) {
    struct Row {
        const char* name;
        const char* text;
        std::optional<int> port;
    } rows[] = {
        {"valid", R"({"port": 8765})", 8765},
        {"lowest", R"({"port": 1})", 1},
        {"highest", R"({"port": 65535})", 65535},
        {"zero", R"({"port": 0})", std::nullopt},
        {"too large", R"({"port": 70000})", std::nullopt},
        {"extra integer key", R"({"port": 8765, "pid": 42})", 8765},
        {"extra string key", R"({"port": 8765, "name": "x"})", std::nullopt},
        {"fractional port", R"({"port": 8765.5})", std::nullopt},
        {"string port", R"({"port": "8765"})", std::nullopt},
        {"empty object", "{}", std::nullopt},
        {"no port", R"({"other": 1})", std::nullopt},
        {"array", "[8765]", std::nullopt},
        {"not json", "port=8765", std::nullopt},
        {"half written", R"({"port": 87)", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(readyFilePort(row.text), row.port);
    }
}

// A bundle in a temporary folder whose helper is the scripted stand-in.
class LauncherScenario {
public:
    // With `installHelper` false the folders and the scenario still exist but the helper does not,
    // so a test can put its own file there, or none.
    explicit LauncherScenario(const std::string& scenario, bool installHelper = true) {
        contents = dir / "Aurelune.app" / "Contents";
        resources = contents / "Resources";
        fs::create_directories(contents / "Helpers");
        fs::create_directories(resources / "Backend");
        fs::create_directories(resources / "Python");
        // The launch passes this path as PYTHONHOME, so a Python started with it looks for its
        // standard library under /usr.
        fs::create_symlink("/usr", resources / "Python" / "x86_64");
        helperFolder = contents / "Helpers";
        if (installHelper) {
            fs::copy_file(fs::path(AURELUNE_SOURCE_DIR) / "tests/app/fixtures/scripted-backend.py",
                          helperFolder / "AurelunePython-x86_64");
        }
        std::ofstream(helperFolder / "scenario.json") << scenario;
        support = dir / "support";
        locations = BackendLocations::make(contents, resources, support);
    }

    // With `spawned`, the launcher waits for that backend instead of
    // starting one.
    BackendLauncher::Outcome run(BackendLaunchSettings settings,
                                 std::optional<BackendSpawn> spawned = std::nullopt) {
        // These callbacks write into the fixture, which outlives the launcher. `process` and
        // `origin` keep their initial values when the launcher never reports a start or an origin.
        BackendLauncher::Callbacks callbacks;
        callbacks.launched = [this](std::shared_ptr<BackendProcess> p) { process = std::move(p); };
        callbacks.originChanged = [this](const std::string& o) { origin = o; };
        BackendLauncher launcher(clock, callbacks, settings);
        std::optional<BackendLauncher::Outcome> outcome;
        // The lambda needs a name: a coroutine lambda reaches its captures through the lambda
        // object, which must still exist when the coroutine resumes. A temporary called on the
        // spot would be gone after the first suspension.
        auto body = [&]() -> Task<void> {
            if (spawned) {
                outcome = co_await launcher.run(std::move(*spawned));
            } else {
                outcome = co_await launcher.run([this] { return std::optional(locations); });
            }
        };
        auto started = clock.uptime();
        spawn(body());
        // The outcome is assigned only once the launcher's coroutine has finished, so a filled
        // optional also means that the ready file's name and the elapsed time are final.
        EXPECT_TRUE(runUntil([&] { return outcome.has_value(); }, 30));
        seconds = clock.uptime() - started;
        readyFile = launcher.readyFile();
        // After a timeout the expectation above has already failed the test; the fallback merely
        // avoids reading an empty optional.
        return outcome.value_or(BackendLauncher::Outcome::Failed);
    }

    // A missing file leaves the count at 0, so no probe and no file read the same.
    int probes() const {
        std::ifstream in(helperFolder / "probes");
        int count = 0;
        in >> count;
        return count;
    }

    // A missing or unparsable file gives a default value instead of an exception.
    json::Value record() const {
        std::ifstream in(helperFolder / "record.json");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        return json::parse(text).value_or(json::Value());
    }

    // A launch that ends Ready leaves its helper running, so it is killed here. The body runs
    // before the members are destroyed, while `dir` still exists.
    ~LauncherScenario() {
        if (process && process->isRunning()) {
            ::kill(process->pid(), SIGKILL);
        }
    }

    TempDir dir;
    fs::path contents, resources, helperFolder, support;
    BackendLocations locations;
    SystemClock clock;
    std::shared_ptr<BackendProcess> process;
    // Port 0 marks an origin that was never announced; the scenario table compares against this
    // exact text.
    std::string origin = "http://127.0.0.1:0";
    fs::path readyFile;
    double seconds = 0;
};

// The mask drops the file type bits: a directory with mode 040700 gives 0700. The zeroed struct
// makes a failed stat read as 0, which cannot pass for 0700.
unsigned modeOf(const fs::path& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

// Taking an error code makes a missing folder an empty listing, hence false, instead of an
// exception.
bool hasReadyFiles(const fs::path& folder) {
    std::error_code error;
    for (auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().filename().string().rfind("backend-", 0) == 0) {
            return true;
        }
    }
    return false;
}

TEST(BackendLauncherTest, ScenarioTable) {
    // Six attempts with pauses of 0.1 s: a failing row must last at least 0.6 s.
    const BackendLaunchSettings fast{6, 0.1, 2.0};
    // A launcher that gives up early would pass the outcome checks: every
    // failing row must have used all its attempts, probing at each one it
    // found a valid port.
    struct Row {
        const char* name;
        const char* scenario;
        BackendLaunchSettings settings;
        BackendLauncher::Outcome outcome;
        // True for some failing rows as well: the origin is announced once a valid port is read,
        // before the status answer is judged. Only rows that never offer an acceptable port leave
        // it unset.
        bool originSet;
    } rows[] = {
        {"valid", R"({"files": [{"port": "PORT"}]})", {}, BackendLauncher::Outcome::Ready, true},
        {"port 0 then valid", R"({"files": [{"port": 0}, {"port": "PORT"}]})", {},
         BackendLauncher::Outcome::Ready, true},
        {"port 70000", R"({"files": [{"port": 70000}]})", fast, BackendLauncher::Outcome::Failed,
         false},
        {"extra integer key", R"({"files": [{"port": "PORT", "pid": 7}]})", {},
         BackendLauncher::Outcome::Ready, true},
        {"extra string key", R"({"files": [{"port": "PORT", "name": "x"}]})", fast,
         BackendLauncher::Outcome::Failed, false},
        {"status is an array", R"({"files": [{"port": "PORT"}], "status": [1]})", fast,
         BackendLauncher::Outcome::Failed, true},
        {"status 500", R"({"files": [{"port": "PORT"}], "code": 500})", fast,
         BackendLauncher::Outcome::Failed, true},
        {"no counts", R"({"files": [{"port": "PORT"}], "status": {"profiles": []}})", fast,
         BackendLauncher::Outcome::Failed, true},
        {"never ready", R"({})", fast, BackendLauncher::Outcome::Failed, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LauncherScenario s(row.scenario);
        auto outcome = s.run(row.settings);
        EXPECT_EQ(outcome, row.outcome);
        EXPECT_EQ(s.origin != "http://127.0.0.1:0", row.originSet) << s.origin;
        if (row.originSet) {
            EXPECT_EQ(s.origin.rfind("http://127.0.0.1:", 0), 0u);
        }
        ASSERT_TRUE(s.process);
        EXPECT_FALSE(fs::exists(s.readyFile)) << "the ready file is always removed";
        // Looks for anything with the ready file's prefix, so a leftover under another name is
        // caught too.
        EXPECT_FALSE(hasReadyFiles(s.locations.applicationFolder));
        if (outcome == BackendLauncher::Outcome::Failed) {
            EXPECT_GE(s.seconds, row.settings.maxAttempts * row.settings.pauseSeconds);
            // The first attempts may come before the helper has written its
            // file; after that every attempt probes again, and each file
            // written may bring one extra attempt at once.
            if (row.originSet) {
                const auto files = json::parse(row.scenario).value_or(json::Value())["files"];
                EXPECT_GE(s.probes(), 2);
                // With one file listed and six attempts, at most 7 probes are accepted.
                EXPECT_LE(s.probes(), row.settings.maxAttempts + static_cast<int>(files.size()));
            } else {
                EXPECT_EQ(s.probes(), 0);
            }
            // Terminate was sent: the helper goes away by itself.
            EXPECT_TRUE(runUntil([&] { return !s.process->isRunning(); }, 5));
        }
    }
}

// Whatever sits at the ready file's name, the main loop never blocks on it
// and never reads more than a small file: it is "not ready yet", and the
// attempts go on as for a missing file.
TEST(BackendLauncherTest, AHostileReadyFileIsNotReadyYet) {
    const BackendLaunchSettings fast{6, 0.1, 2.0};
    const char* kinds[] = {"fifo",      "link-to-zero", "link-to-valid",
                           "directory", "huge",         "oversized-valid"};
    for (const char* kind : kinds) {
        // Each kind runs twice: once staying in place until the launcher gives up, once giving way
        // to a valid file, which must still lead to Ready.
        for (bool replaced : {false, true}) {
            SCOPED_TRACE(std::string(kind) + (replaced ? ", then a valid file" : ", to the end"));
            json::Value scenario = {{"hostile", kind}};
            if (replaced) {
                scenario["files"] = json::Value::array({{{"port", "PORT"}}});
            } else {
                // Far longer than the six short pauses, so the file is not replaced while attempts
                // remain.
                scenario["hostileSeconds"] = 60;
            }
            LauncherScenario s(scenario.dump());
            // The replaced case gets the default settings, because the helper needs time to start
            // and swap the file, more than the fast settings may allow.
            auto outcome = s.run(replaced ? BackendLaunchSettings{} : fast);
            ASSERT_TRUE(s.process);
            // symlink_status looks at the link itself. A plain exists() follows links and would
            // call a dangling one absent.
            EXPECT_FALSE(fs::exists(fs::symlink_status(s.readyFile)));
            if (replaced) {
                EXPECT_EQ(outcome, BackendLauncher::Outcome::Ready);
                continue;
            }
            EXPECT_EQ(outcome, BackendLauncher::Outcome::Failed);
            EXPECT_EQ(s.probes(), 0) << "a port was taken from a refused file";
            EXPECT_GE(s.seconds, fast.maxAttempts * fast.pauseSeconds) << "gave up early";
            EXPECT_TRUE(runUntil([&] { return !s.process->isRunning(); }, 5));
        }
    }
}

// The pause after an attempt ends when the ready file appears: the page does
// not wait out the rest of it.
TEST(BackendLauncherTest, AReadyFileThatAppearsDuringAPauseIsReadAtOnce) {
    // The file is due after 0.5 s, inside the first 5 s pause. A launcher that only looked between
    // pauses would need at least 5 s, so finishing sooner shows that the file's appearance woke
    // it.
    const BackendLaunchSettings slow{3, 5.0, 2.0};
    LauncherScenario s(R"({"writeAfterSeconds": 0.5, "files": [{"port": "PORT"}]})");
    EXPECT_EQ(s.run(slow), BackendLauncher::Outcome::Ready);
    EXPECT_LT(s.seconds, slow.pauseSeconds) << "the whole pause was waited out";
}

// A backend started before anything waited for it, whose ready file is
// there by the time the wait starts: the wait takes that very process and
// reads the file at once, before any watch could have seen it appear.
TEST(BackendLauncherTest, ABackendSpawnedEarlierIsTakenOverAndItsReadyFileReadAtOnce) {
    const BackendLaunchSettings slow{3, 5.0, 2.0};
    LauncherScenario s(R"({"files": [{"port": "PORT"}]})");
    auto spawned = spawnBackend([&] { return std::optional(s.locations); });
    ASSERT_TRUE(spawned.process);
    // The process and the file name are copied now because `spawned` is moved into the run below.
    const auto early = spawned.process;
    const auto readyFile = spawned.readyFile;
    // The file must exist before the launcher does; otherwise a watch could see it appear and the
    // test would no longer cover the first direct read.
    ASSERT_TRUE(runUntil([&] { return fs::exists(readyFile); }, 20));
    EXPECT_EQ(s.run(slow, std::move(spawned)), BackendLauncher::Outcome::Ready);
    EXPECT_LT(s.seconds, slow.pauseSeconds) << "a pause was waited out";
    // The launched callback reports an adopted process too, and it must be the same object, not a
    // second helper.
    EXPECT_EQ(s.process, early);
    EXPECT_EQ(s.readyFile, readyFile);
    EXPECT_FALSE(fs::exists(readyFile));
    EXPECT_EQ(s.probes(), 1);
}

TEST(BackendLauncherTest, StartsTheHelperWithExactlyTheDocumentedCommandAndEnvironment) {
    LauncherScenario s(R"({"files": [{"port": "PORT"}]})");
    ASSERT_EQ(s.run({}), BackendLauncher::Outcome::Ready);
    auto record = s.record();
    const auto& l = s.locations;
    // Port 0 asks the system for a free port, which is why the real one has to come back through
    // the ready file. The parent is this test process, since the launcher runs inside it.
    std::vector<std::string> expectedArgv{"-B",
                                          "-s",
                                          (l.script).string(),
                                          "--port",
                                          "0",
                                          "--parent-pid",
                                          std::to_string(::getpid()),
                                          "--ready-file",
                                          s.readyFile.string(),
                                          "--data-dir",
                                          (s.support / "Aurelune/Library").string(),
                                          "--config",
                                          (s.support / "Aurelune/provider-config.json").string()};
    EXPECT_EQ(record["argv"].get<std::vector<std::string>>(), expectedArgv);
    auto env = record["env"].get<std::vector<std::string>>();
    // The order of environment entries carries no meaning, so they are sorted to match the list
    // below, which must itself stay in sorted order. Comparing whole lists also proves that
    // nothing else leaked in from the test's own environment.
    std::sort(env.begin(), env.end());
    std::vector<std::string> expectedEnv{"LANG=fr_FR.UTF-8", "PATH=/usr/bin:/bin",
                                         "PYTHONDONTWRITEBYTECODE=1",
                                         "PYTHONHOME=" + (s.resources / "Python/x86_64").string(),
                                         "PYTHONNOUSERSITE=1"};
    EXPECT_EQ(env, expectedEnv);
    // Both sides are resolved, since a process may report its working directory with links already
    // followed.
    EXPECT_EQ(fs::canonical(record["cwd"].get<std::string>()),
              fs::canonical(s.resources / "Backend"));
    EXPECT_EQ(s.readyFile.parent_path(), s.support / "Aurelune");
    auto name = s.readyFile.filename().string();
    // 8 + 36 + 5 = 49 characters.
    EXPECT_EQ(name.size(), std::string("backend-").size() + 36 + std::string(".json").size());
    // The prefix is skipped because "backend-" itself contains lower-case letters from a to f.
    EXPECT_EQ(name.substr(8, 36).find_first_of("abcdef"), std::string::npos) << "upper-case UUID: " << name;
    for (const auto& folder : {s.support, s.support / "Aurelune", s.support / "Aurelune/Library"}) {
        EXPECT_EQ(modeOf(folder), 0700u) << folder;
    }
}

TEST(BackendLauncherTest, AHelperThatExitsAtOnceFailsWithoutWaitingOutTheAttempts) {
    LauncherScenario s(R"({"exit": true})");
    EXPECT_EQ(s.run({}), BackendLauncher::Outcome::Failed);  // the real 100 × 200 ms
    // Waiting out the default attempts would take about 20 s, so a run under 3 s shows that the
    // exit itself ended the wait.
    EXPECT_LT(s.seconds, 3.0);
    EXPECT_FALSE(fs::exists(s.readyFile));
}

TEST(BackendLauncherTest, ALaunchErrorLeavesNoProcessAndNoReadyFile) {
    LauncherScenario s(R"({"files": [{"port": "PORT"}]})");
    // Without its working directory the helper cannot be started.
    fs::remove_all(s.resources / "Backend");
    EXPECT_EQ(s.run({}), BackendLauncher::Outcome::Failed);
    EXPECT_FALSE(s.process);
    EXPECT_FALSE(s.readyFile.empty()) << "the name was chosen before the launch";
    EXPECT_FALSE(fs::exists(s.readyFile));
    EXPECT_FALSE(hasReadyFiles(s.locations.applicationFolder));
    // The helper writes this record when it runs, so its absence shows that no code of the helper
    // was reached.
    EXPECT_FALSE(fs::exists(s.helperFolder / "record.json"));
}

TEST(BackendLauncherTest, AMissingOrNonExecutableHelperLaunchesNothing) {
    // True means that a helper file is present but lacks the execute bit; false means that there
    // is no file at all.
    for (bool executable : {false, true}) {
        SCOPED_TRACE(executable ? "not executable" : "missing");
        LauncherScenario s("{}", false);
        if (executable) {
            std::ofstream(s.helperFolder / "AurelunePython-x86_64") << "#!/bin/sh\n";
            // This replaces all permission bits, leaving 0400.
            fs::permissions(s.helperFolder / "AurelunePython-x86_64", fs::perms::owner_read);
        }
        EXPECT_EQ(s.run({}), BackendLauncher::Outcome::Failed);
        EXPECT_FALSE(s.process);
        // Unlike the launch error above, an unusable helper is noticed before a ready file name is
        // chosen.
        EXPECT_TRUE(s.readyFile.empty()) << "no ready file was ever named";
        EXPECT_FALSE(fs::exists(s.helperFolder / "record.json"));
    }
}

} // namespace
} // namespace aurelune
