#include "player/model/ProgressReporter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace aurelune {

namespace {

// Whole seconds, fraction dropped; callers pass finite, non-negative values.
std::int64_t wholeSeconds(double seconds) {
    constexpr double limit = 9.0e18;
    return static_cast<std::int64_t>(std::trunc(std::clamp(seconds, -limit, limit)));
}

} // namespace

std::optional<HttpRequest> ProgressReporter::makeRequest(const std::string& address,
                                                         const std::string& origin,
                                                         const NativeMovieRequest& request,
                                                         double position, double duration) {
    if (!HttpClient::isValidHeader("X-App-Token", request.token) ||
        !HttpClient::isValidHeader("Origin", origin)) {
        return std::nullopt;
    }
    json::Value body{{"profile", request.profile},
                     {"mediaId", request.progressKey},
                     {"position", wholeSeconds(position)},
                     {"duration", wholeSeconds(duration)},
                     {"removalStamp", request.removalStamp}};
    HttpRequest http;
    http.method = "POST";
    http.url = address;
    http.headers = {{"X-App-Token", request.token}, {"Origin", origin}};
    http.contentType = "application/json";
    http.body = json::dump(body);
    http.timeoutSeconds = timeoutSeconds;
    return http;
}

void ProgressReporter::send(HttpRequest request) {
    auto previous = m_pending;
    m_pending = spawn(sendAfter(m_http, std::move(previous), std::move(request)));
}

Task<void> ProgressReporter::sendAfter(HttpClient& http, TaskHandle previous, HttpRequest request) {
    const std::weak_ptr<void> client = http.lifetime();
    if (previous) {
        co_await previous.completion();
    }
    // A report queued behind others may outlive the client that was to send it.
    if (client.expired()) {
        co_return;
    }
    // The answer, its status and any transport error are of no use here:
    // the next checkpoint sends a fresh report.
    (void)co_await http.send(std::move(request));
}

} // namespace aurelune
