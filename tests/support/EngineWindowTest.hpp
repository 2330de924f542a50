#pragma once
// A fixture for player windows on the real engine under Xvfb, against the
// stand-in backend: libVLC without a sound device, its players, a settings
// file of the test's, and the window the test shows, closed when it ends.
// Header-only: only the player's test program includes it.

#include "platform/UserDefaults.hpp"
#include "player/engine/VlcInstance.hpp"
#include "player/engine/VlcMediaPlayerFactory.hpp"
#include "player/window/NativeMovieController.hpp"
#include "player/window/NativeMovieView.hpp"
#include "support/GtkTest.hpp"
#include "support/MainLoop.hpp"
#include "support/ModelServices.hpp"
#include "support/StandInBackend.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace aurelune::testing {

class EngineWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureGtk(); }

    void SetUp() override {
        m_engine = VlcInstance::create({"--aout=dummy", "--avcodec-hw=none"});
        ASSERT_TRUE(m_engine);
        m_players = std::make_unique<VlcMediaPlayerFactory>(m_engine);
    }

    void TearDown() override { closeWindow(); }

    // An item of the stand-in's catalogue whose progress is saved under its key.
    static NativeMovieRequest request(std::string key, std::string kind, double start = 0) {
        NativeMovieRequest r;
        r.key = r.progressKey = std::move(key);
        r.kind = std::move(kind);
        r.title = "Essai";
        r.profile = "p1";
        r.token = StandInBackend::kPageToken;
        r.start = start;
        return r;
    }

    NativeMovieServices services() {
        return {m_clock, ModelServices::sharedHttpClient(), m_defaults, *m_players,
                [] { return true; }};
    }

    // A shown window of its own for `request`; each one closed counts in m_closes.
    std::shared_ptr<NativeMovieController> makeWindow(NativeMovieRequest request,
                                                      std::unique_ptr<NativeMovieAids> aids = {}) {
        auto controller =
            NativeMovieController::create(std::move(request), m_backend.origin(), services(),
                                          [this] { ++m_closes; }, std::move(aids));
        controller->showWindow();
        return controller;
    }

    // Shows the test's window (without aids given, the real ones).
    NativeMovieModel& show(NativeMovieRequest request, std::unique_ptr<NativeMovieAids> aids = {}) {
        m_controller = makeWindow(std::move(request), std::move(aids));
        return *m_controller->model();
    }

    NativeMovieView& view() {
        auto* found = dynamic_cast<NativeMovieView*>(m_controller->window().get_child());
        EXPECT_TRUE(found);
        return *found;
    }

    // Closes the test's window, if any, and waits until it has finished closing.
    void closeWindow() {
        if (m_controller) {
            m_controller->close();
            EXPECT_TRUE(runUntil([&] { return m_controller->closing().finished(); }, 15));
            m_controller.reset();
        }
    }

    // Waits until the engine has released every player.
    void expectPlayersReleased() {
        EXPECT_TRUE(runUntil([&] { return m_players->waitForReleases(0); }, 30));
    }

    SystemClock m_clock;
    TempDir m_dir;
    UserDefaults m_defaults{m_dir / "defaults.json"};
    StandInBackend m_backend;
    std::shared_ptr<VlcInstance> m_engine;
    std::unique_ptr<VlcMediaPlayerFactory> m_players;
    std::shared_ptr<NativeMovieController> m_controller;
    int m_closes = 0;
};

} // namespace aurelune::testing
