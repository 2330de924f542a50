#pragma once
// What a player model needs, for tests: a fake clock for the model's timing,
// a real HTTP client (on the real clock) for the backend, fake players and
// a settings file in a temporary folder. Also blocking JSON helpers for
// asking the stand-in backend what it saw.

#include "player/model/NativeMovieModel.hpp"
#include "platform/HttpClient.hpp"
#include "platform/Json.hpp"
#include "platform/UserDefaults.hpp"
#include "support/FakeClock.hpp"
#include "support/FakeMediaPlayer.hpp"
#include "support/TempDir.hpp"

#include <optional>
#include <string>

namespace aurelune::testing {

class ModelServices {
public:
    FakeClock clock;
    // One client for the whole test program: a progress report still in
    // flight when a test ends must not find its client gone.
    HttpClient& http = sharedHttpClient();
    TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
    FakeMediaPlayerFactory players;
    bool applicationActive = true;

    NativeMovieServices services() {
        return {clock, http, defaults, players, [this] { return applicationActive; }};
    }

    // Runs the main loop until the answer came (bounded).
    std::optional<HttpResponse> send(HttpRequest request);
    json::Value getJson(const std::string& url);
    std::optional<HttpResponse> postJson(const std::string& url, const json::Value& body);

    static HttpClient& sharedHttpClient();
};

} // namespace aurelune::testing
