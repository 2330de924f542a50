/*
 * Starts the Python server as a child process and runs the main loop until its ready file appears,
 * the child exits or 30 seconds pass. The exit is noticed through one asynchronous wait that sets
 * a shared flag, and both the constructor and the destructor watch that flag. Tests then reach the
 * server over HTTP at origin().
 */
#include "support/LiveCheckFixture.hpp"

#include "support/MainLoop.hpp"
#include "support/MediaFixtures.hpp"
#include "support/ModelServices.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace aurelune::testing {

namespace {

// The callback owns a heap copy of the shared pointer, so the flag is still there if the child's
// exit is reported after the fixture has gone. The unique_ptr frees that copy.
void exitedCb(GObject* process, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<bool>> exited(static_cast<std::shared_ptr<bool>*>(data));
    g_subprocess_wait_finish(G_SUBPROCESS(process), result, nullptr);
    **exited = true;
}

} // namespace

LiveCheckFixture::LiveCheckFixture() {
    auto script =
        std::filesystem::path(AURELUNE_SOURCE_DIR) / "tests/app/fixtures/live-check-fixture.py";
    auto media = MediaFixtures::backend("live.ts");
    auto ready = m_folder / "ready.json";
    std::string port = std::to_string(kPort);
    std::string parent = std::to_string(getpid());
    const char* argv[] = {"python3",        "-B",           script.c_str(), "--port",
                          port.c_str(),     "--media",      media.c_str(),  "--parent-pid",
                          parent.c_str(),   "--ready-file", ready.c_str(),  nullptr};
    GError* error = nullptr;
    m_process = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_NONE, &error);
    if (!m_process) {
        std::string text = error ? error->message : "unknown";
        g_clear_error(&error);
        throw std::runtime_error("cannot start the live fixture: " + text);
    }
    g_subprocess_wait_async(m_process, nullptr, exitedCb, new std::shared_ptr<bool>(m_exited));
    guint poll = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    runUntil([&] { return std::filesystem::exists(ready) || *m_exited; }, 30);
    g_source_remove(poll);
    // The ready file decides, not the way the wait ended. A constructor that throws gets no
    // destructor call, so the child is killed, waited for and released here.
    if (!std::filesystem::exists(ready)) {
        g_subprocess_force_exit(m_process);
        runUntil([&] { return *m_exited; }, 5);
        g_clear_object(&m_process);
        throw std::runtime_error("the live fixture could not listen on port " + port);
    }
}

LiveCheckFixture::~LiveCheckFixture() {
    if (!m_process) {
        return;
    }
    // SIGTERM gives the server up to 5 seconds to end by itself; after that it is killed and
    // waited for again, so that the port is normally free before the lock member is released.
    if (!*m_exited) {
        g_subprocess_send_signal(m_process, SIGTERM);
    }
    if (!runUntil([&] { return *m_exited; }, 5)) {
        g_subprocess_force_exit(m_process);
        runUntil([&] { return *m_exited; }, 5);
    }
    g_clear_object(&m_process);
}

std::string LiveCheckFixture::origin() const {
    return "http://127.0.0.1:" + std::to_string(kPort);
}

json::Value LiveCheckFixture::requests() const {
    ModelServices services;
    return services.getJson(origin() + "/api/test/requests");
}

} // namespace aurelune::testing
