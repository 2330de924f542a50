#pragma once
// Sends the player's progress reports to the backend, one at a time and in
// the order they were made: each report waits for the one before. Reports
// are best effort; answers and failures are ignored. The tasks hold no
// reference to the reporter, so a report made at close still goes out.

#include "platform/HttpClient.hpp"
#include "platform/Task.hpp"
#include "player/model/NativeMovieRequest.hpp"

#include <optional>
#include <string>

namespace aurelune {

class ProgressReporter {
public:
    static constexpr double timeoutSeconds = 10;

    explicit ProgressReporter(HttpClient& http) : m_http(http) {}

    // The POST of one report: body {"profile", "mediaId", "position",
    // "duration", "removalStamp"} with whole seconds. Nothing when the token
    // cannot be sent as a header (it would break the request).
    static std::optional<HttpRequest> makeRequest(const std::string& address,
                                                  const std::string& origin,
                                                  const NativeMovieRequest& request,
                                                  double position, double duration);

    // Queues the request behind the pending one.
    void send(HttpRequest request);
    const TaskHandle& pending() const { return m_pending; }

private:
    static Task<void> sendAfter(HttpClient& http, TaskHandle previous, HttpRequest request);

    HttpClient& m_http;
    TaskHandle m_pending;
};

} // namespace aurelune
