/*
 * Implements the host interface that checks run against, with real controllers on model services
 * and their fake clock. Opening a window records its request and origin and keeps the controller,
 * so a test can inspect them after driving time with advance. Termination is merely counted.
 */
#pragma once
// The application as a check sees it, for timing tests: real player windows
// on fake players, all timed by one fake clock.

#include "checks/NativeCheckHost.hpp"
#include "player/window/NativeMovieController.hpp"
#include "support/GtkTest.hpp"
#include "support/ModelServices.hpp"

#include <memory>
#include <string>
#include <vector>

namespace aurelune::testing {

class FakeCheckHost final : public NativeCheckHost {
public:
    FakeCheckHost() { ensureGtk(); }
    ~FakeCheckHost() override {
        // Closed here, while services and the other members still exist.
        for (const auto& window : windows) {
            window->close();
        }
    }

    Clock& clock() override { return services.clock; }
    std::shared_ptr<NativeMovieController> openCheckWindow(const NativeMovieRequest& request,
                                                           const std::string& origin) override {
        requests.push_back(request);
        origins.push_back(origin);
        windows.push_back(
            NativeMovieController::create(request, origin, services.services(), [] {}));
        return windows.back();
    }
    // Returned by reference, so a check can replace the active controller as well as read it.
    std::shared_ptr<NativeMovieController>& activeController() override { return active; }
    void terminate() override { ++terminations; }
    std::weak_ptr<void> checkLifetime() override { return m_lifetime; }

    // Advances the clock in small steps, calling `step` before each.
    template <typename Step> void advance(double seconds, Step step, double by = 0.1) {
        const double end = services.clock.now() + seconds;
        // The tolerance absorbs rounding from repeated steps, and the last step is shortened: 0.25
        // runs as 0.1, 0.1 and 0.05.
        while (services.clock.now() < end - 1e-9) {
            step();
            services.clock.advance(std::min(by, end - services.clock.now()));
        }
    }
    void advance(double seconds) {
        advance(seconds, [] {});
    }

    ModelServices services;
    std::vector<NativeMovieRequest> requests;
    std::vector<std::string> origins;
    std::vector<std::shared_ptr<NativeMovieController>> windows;
    std::shared_ptr<NativeMovieController> active;
    int terminations = 0;

private:
    // Declared last, so destroyed first: weak pointers from checkLifetime expire before the
    // windows go.
    std::shared_ptr<char> m_lifetime = std::make_shared<char>(0);
};

} // namespace aurelune::testing
