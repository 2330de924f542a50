// The cinema layout check as a runner uses it: the built program, started
// with its switch against a stand-in fixture page, read through its
// standard output, its folder, its pictures and its verdict.

#include "TestApp.hpp"
#include "platform/Clock.hpp"
#include "platform/HttpClient.hpp"
#include "platform/Json.hpp"
#include "support/Base64.hpp"
#include "support/ClosedPort.hpp"
#include "support/MainLoop.hpp"
#include "support/StandInBackend.hpp"
#include "support/TempDir.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

namespace aurelune {
namespace {

namespace fs = std::filesystem;
using testing::base64;
using testing::runUntil;
using testing::StandInBackend;
using testing::TempDir;

// Spawns the built program, collects both output streams and its exit status, and judges the run
// by what it leaves behind. A test hands a url and steps to check, which encodes them and calls
// runApp; resultFolder then takes the folder from standard output, and verdict and picture read
// the files inside it. The fixture's request log tells which paths were asked for. Tests look at
// exited first, because the other fields can be partial when it is false.
struct AppRun {
    bool exited = false;
    // The raw waitpid status, to be read through WIFEXITED and WEXITSTATUS; a program killed by a
    // signal also counts as exited.
    int status = -1;
    std::string out;
    std::string err;
    double seconds = 0;
};

// Runs the bundle's program with a HOME and temporary folder of the test's.
AppRun runApp(const std::vector<std::string>& arguments, const fs::path& home, const fs::path& tmp,
           int timeoutSeconds = 90) {
    std::vector<std::string> argv{std::string(AURELUNE_BUNDLE_DIR) + "/Contents/MacOS/aurelune"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // These pointers lead into the strings of argv, which must not grow or change until the spawn
    // is done.
    std::vector<char*> raw;
    for (auto& argument : argv) {
        raw.push_back(argument.data());
    }
    raw.push_back(nullptr);
    // This is a copy of the environment, and each call below consumes the array and returns its
    // replacement, so the result has to be assigned back.
    gchar** env = g_get_environ();
    env = g_environ_setenv(env, "AURELUNE_DEBUG_EVENTS", "1", TRUE);
    env = g_environ_setenv(env, "HOME", home.c_str(), TRUE);
    env = g_environ_setenv(env, "TMPDIR", tmp.c_str(), TRUE);
    // With these unset, the XDG folders fall back to places under HOME, so the run does not touch
    // those of the user who runs the tests.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        env = g_environ_unsetenv(env, name);
    }
    AppRun run;
    GPid pid = 0;
    int outFd = -1;
    int errFd = -1;
    auto start = std::chrono::steady_clock::now();
    // Without the do-not-reap flag GLib would not leave the program as a direct child, and waitpid
    // below could not collect its status.
    bool spawned = g_spawn_async_with_pipes(nullptr, raw.data(), env, G_SPAWN_DO_NOT_REAP_CHILD,
                                            nullptr, nullptr, &pid, nullptr, &outFd, &errFd,
                                            nullptr);
    g_strfreev(env);
    // The caller gets exited false and status -1, which its first assertion reports.
    if (!spawned) {
        return run;
    }
    auto deadline = start + std::chrono::seconds(timeoutSeconds);
    std::array<pollfd, 2> fds{pollfd{outFd, POLLIN, 0}, pollfd{errFd, POLLIN, 0}};
    int open = 2;
    // Both pipes are drained together, since a program blocked on a full pipe would not reach its
    // end. The loop stops when both are closed or the time is up.
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        // The 200 ms limit brings the loop back to its deadline test even when the program prints
        // nothing.
        if (::poll(fds.data(), fds.size(), 200) <= 0) {
            continue;
        }
        for (auto& fd : fds) {
            // A hang-up can come with bytes still in the pipe, so it leads to a read as well; the
            // end shows as a read of zero.
            if (fd.fd >= 0 && (fd.revents & (POLLIN | POLLHUP))) {
                char buffer[4096];
                ssize_t n = ::read(fd.fd, buffer, sizeof buffer);
                if (n <= 0) {
                    ::close(fd.fd);
                    // poll ignores negative descriptors, so a closed stream can keep its place in
                    // the array.
                    fd.fd = -1;
                    --open;
                } else {
                    (fd.fd == outFd ? run.out : run.err).append(buffer, n);
                }
            }
        }
    }
    // Allows about 20 seconds more, 400 waits of 50 ms, for the program to end after its output
    // has closed or the deadline has passed.
    for (int i = 0; i < 400 && !run.exited; ++i) {
        run.exited = ::waitpid(pid, &run.status, WNOHANG) == pid;
        if (!run.exited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // The killed program is reaped, but exited stays false, so a hang is not mistaken for a normal
    // end.
    if (!run.exited) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &run.status, 0);
    }
    // Descriptors are still open here when the deadline ended the reading.
    for (auto& fd : fds) {
        if (fd.fd >= 0) {
            ::close(fd.fd);
        }
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

std::string configuration(const std::string& url, const json::Value& steps) {
    return base64(json::Value({{"url", url}, {"steps", steps}}).dump());
}

// The folder named on the result line, when the output is exactly that line.
std::optional<fs::path> resultFolder(const AppRun& run) {
    std::smatch match;
    // The dot does not match a line break, so a second line of output makes the whole match fail.
    static const std::regex line("CINEMA_LAYOUT_RESULT (.+)\n");
    if (!std::regex_match(run.out, match, line)) {
        return std::nullopt;
    }
    return fs::path(match[1].str());
}

json::Value verdict(const fs::path& folder) {
    std::ifstream file(folder / "verification.json");
    std::string text((std::istreambuf_iterator<char>(file)), {});
    // A missing or malformed file gives a default value, and the caller's comparisons then fail.
    return json::parse(text).value_or(json::Value());
}

// Owns one reference to the pixbuf and releases it on destruction. A copy would release it a
// second time, which is why picture hands out a unique_ptr.
struct Picture {
    int width = 0;
    int height = 0;
    GdkPixbuf* pixbuf = nullptr;
    ~Picture() { g_clear_object(&pixbuf); }
    // (r, g, b) at a point.
    std::array<int, 3> at(int x, int y) const {
        // Rows can be padded, so the offset uses the rowstride: 390 pixels of 3 bytes take 1170
        // bytes, but 1172 when rows are aligned to four. The point must lie inside the picture,
        // and the pixbuf must not be null.
        const guchar* row = gdk_pixbuf_read_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf);
        const guchar* pixel = row + x * gdk_pixbuf_get_n_channels(pixbuf);
        return {pixel[0], pixel[1], pixel[2]};
    }
};

// An unreadable file still gives an object, with a null pixbuf and a size of 0 by 0.
std::unique_ptr<Picture> picture(const fs::path& path) {
    auto result = std::make_unique<Picture>();
    result->pixbuf = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    if (result->pixbuf) {
        result->width = gdk_pixbuf_get_width(result->pixbuf);
        result->height = gdk_pixbuf_get_height(result->pixbuf);
    }
    return result;
}

const std::array<int, 3> kRed{255, 0, 0};
const std::array<int, 3> kBlue{0, 0, 255};

std::vector<std::string> requestedPaths(const StandInBackend& backend) {
    SystemClock clock;
    HttpClient http{clock, HttpClient::Proxy::None};
    std::vector<std::string> paths;
    for (const auto& entry : testing::requestLog(http, backend.origin())) {
        paths.push_back(json::stringAt(entry, "path").value_or(""));
    }
    return paths;
}

class CinemaCheckRunTest : public ::testing::Test {
protected:
    // Both folders must exist before a run: the program is pointed at them, and cinemaFolders
    // would throw on a missing directory.
    CinemaCheckRunTest() {
        fs::create_directories(home.path());
        fs::create_directories(tmp.path());
    }

    std::vector<fs::path> cinemaFolders() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(tmp.path())) {
            if (entry.path().filename().string().starts_with("aurelune-cinema-")) {
                found.push_back(entry.path());
            }
        }
        return found;
    }

    AppRun check(const std::string& url, const json::Value& steps) {
        return runApp({"--check-cinema-json", configuration(url, steps)}, home.path(), tmp.path());
    }

    StandInBackend fixture;
    // Fresh for each test but shared by the runs inside it, which the cookie comparison between
    // two runs relies on.
    TempDir home;
    TempDir tmp;
};

// The first step returns the cookies it finds before setting one. Its max-age of an hour makes
// that cookie persistent, so a store kept on disk would show it to the next run; a session cookie
// would vanish either way.
const json::Value kSteps = json::Value::parse(R"([
  {"name": "desktop",
   "script": "const before = document.cookie; document.cookie = 'vu=1; max-age=3600'; return before;"},
  {"name": "mobile", "width": 390, "height": 844,
   "script": "return {w: innerWidth, h: innerHeight};"},
  {"name": "answers", "script": "return window.aureluneCinemaAnswers.length;"}
])");

TEST_F(CinemaCheckRunTest, DrivesTheFixtureInAnIsolatedStoreAndReportsEachStep) {
    // With a shared store the second run's desktop step would return "vu=1" and not an empty
    // string.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt == 1 ? "first run" : "second run, same HOME");
        auto before = cinemaFolders().size();
        AppRun run = check(fixture.origin() + "/test/cinema", kSteps);
        ASSERT_TRUE(run.exited) << run.err;
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
        auto folder = resultFolder(run);
        ASSERT_TRUE(folder) << run.out << run.err;
        // The folder outlives the program, so the count goes from 0 to 1 in the first run and from
        // 1 to 2 in the second.
        EXPECT_EQ(cinemaFolders().size(), before + 1);
        EXPECT_EQ(folder->parent_path(), tmp.path());
        EXPECT_TRUE(std::regex_match(folder->filename().string(),
                                     std::regex("aurelune-cinema-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-"
                                                "[0-9A-F]{4}-[0-9A-F]{12}")));
        struct stat info {};
        ASSERT_EQ(::stat(folder->c_str(), &info), 0);
        // The mask drops the file type bits; what remains must give access to the owner alone.
        EXPECT_EQ(info.st_mode & 0777, 0700u);

        // A cookie set by the first run is not there in the second.
        json::Value expected = json::Value::parse(R"({
          "ephemeralWebKit": true, "passed": true, "productionBackendStarted": false,
          "steps": [{"step": "desktop", "result": ""},
                    {"step": "mobile", "result": {"w": 390, "h": 844}},
                    {"step": "answers", "result": 0}]})");
        // Whole objects are compared, so an unexpected key, such as an error, fails the test too.
        EXPECT_EQ(verdict(*folder), expected);

        auto mobile = picture(*folder / "mobile.png");
        EXPECT_EQ(mobile->width, 390);
        EXPECT_EQ(mobile->height, 844);
        auto desktop = picture(*folder / "desktop.png");
        EXPECT_EQ(desktop->width, 1360);
        // Any height from 781 to 850 is accepted here, while the mobile step names its size and
        // must match it exactly.
        EXPECT_GT(desktop->height, 780);
        EXPECT_LE(desktop->height, 850);
        for (auto* shot : {mobile.get(), desktop.get()}) {
            // Must come before the colour checks, which read through the pixbuf.
            ASSERT_TRUE(shot->pixbuf);
            EXPECT_EQ(shot->at(10, 10), kRed);
            EXPECT_EQ(shot->at(200, 200), kBlue);
        }
        // The absence of these two events means something because the cinema-check event below
        // proves that events do reach standard error.
        EXPECT_EQ(run.err.find("aurelune-event backend-launched"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("aurelune-event player-opened"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("aurelune-event cinema-check Aurelune Calvorine · Contrôle isolé"),
                  std::string::npos)
            << run.err;
    }
    // Read after the loop, so the log covers both runs.
    for (const auto& path : requestedPaths(fixture)) {
        EXPECT_FALSE(path.starts_with("/api/")) << path;
    }
}

TEST_F(CinemaCheckRunTest, AnUnusableConfigurationEndsAtOnceAndWritesNothing) {
    // Valid base64 and JSON, refused for its https url; the empty output shows that not even a
    // result line was printed.
    AppRun run = runApp({"--check-cinema-json", base64(R"({"url": "https://127.0.0.1/"})")},
                     home.path(), tmp.path());
    ASSERT_TRUE(run.exited);
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.find("aurelune-event window-shown"), std::string::npos) << run.err;
    EXPECT_TRUE(cinemaFolders().empty());
}

TEST_F(CinemaCheckRunTest, FailuresEndTheCheckWithTheirText) {
    struct Row {
        const char* name;
        json::Value steps;
        // The steps that finished before the failure, which the verdict must still list.
        json::Value records;
        std::optional<std::string> error;  // a part of the text
        std::vector<std::string> pictures;
    };
    // Step names are checked as they are reached: in the first row "a" is recorded and pictured
    // before "Bad" stops the check. In the last row the steps are a plain string, which counts as
    // no steps at all, so the check passes with an empty list.
    const std::vector<Row> rows{
        {"a step name that is not allowed",
         json::Value::parse(R"([{"name": "a", "script": "return 1;"},
                                {"name": "Bad", "script": "return 2;"}])"),
         json::Value::parse(R"([{"step": "a", "result": 1}])"),
         std::string("Invalid native diagnostic step"), {"a.png"}},
        {"an empty step", json::Value::parse(R"([{}])"), json::Value::array(),
         std::string("Invalid native diagnostic step"), {}},
        {"a script that throws",
         json::Value::parse(R"([{"name": "boum", "script": "throw new Error('boum');"}])"),
         json::Value::array(), std::string("boum"), {}},
        {"steps that are not a list of objects", "x", json::Value::array(), std::nullopt, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        AppRun run = check(fixture.origin() + "/test/cinema", row.steps);
        ASSERT_TRUE(run.exited);
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
        auto folder = resultFolder(run);
        ASSERT_TRUE(folder) << run.out << run.err;
        auto result = verdict(*folder);
        // A row without an error text is one that must pass.
        EXPECT_EQ(result["passed"], !row.error);
        EXPECT_EQ(result["steps"], row.records);
        if (row.error) {
            EXPECT_NE(json::stringAt(result, "error").value_or("").find(*row.error),
                      std::string::npos)
                << result;
        } else {
            EXPECT_FALSE(result.contains("error"));
        }
        for (const auto& name : row.pictures) {
            EXPECT_TRUE(fs::exists(*folder / name)) << name;
        }
    }
}

// Listens on a loopback port and never accepts: connections wait forever.
class SilentPort {
public:
    // The kernel completes connections into the listen backlog, so a client connects, sends its
    // request and waits. The port is left at zero for the system to choose a free one, which
    // getsockname then reads back.
    SilentPort() : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_fd, 16);
        socklen_t length = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~SilentPort() { ::close(m_fd); }
    int port() const { return m_port; }

private:
    int m_fd;
    int m_port = 0;
};

TEST_F(CinemaCheckRunTest, AFixtureThatDoesNotLoadFailsAfterItsPolls) {
    // Lives until the end of the test, so its port stays open during both runs.
    SilentPort silent;
    struct Row {
        const char* name;
        std::string url;
    };
    // A refused page must not pass for loaded through WebKit's error page.
    const std::vector<Row> rows{
        {"a refused connection",
         "http://127.0.0.1:" + std::to_string(testing::closedLoopbackPort()) + "/"},
        {"a server that never answers", "http://127.0.0.1:" + std::to_string(silent.port()) + "/"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        AppRun run = check(row.url, kSteps);
        ASSERT_TRUE(run.exited);
        auto folder = resultFolder(run);
        ASSERT_TRUE(folder) << run.out << run.err;
        auto result = verdict(*folder);
        EXPECT_EQ(result["passed"], false);
        EXPECT_EQ(result["error"], "Fixture did not load");
        // Not one script of kSteps may run on a page that did not load.
        EXPECT_EQ(result["steps"], json::Value::array());
        // About ten seconds of polls, and the start and end of the app.
        EXPECT_GT(run.seconds, 9.0);
        EXPECT_LT(run.seconds, 60.0);
    }
}

} // namespace
} // namespace aurelune
