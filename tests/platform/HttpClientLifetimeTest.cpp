#include "platform/HttpClient.hpp"
#include "support/FakeClock.hpp"
#include "support/MainLoop.hpp"

#include <gio/gio.h>
#include "support/ClosedPort.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace aurelune {
namespace {

Task<void> fetch(HttpClient& http, std::string url, std::optional<HttpResponse>& answer) {
    HttpRequest request;
    request.url = std::move(url);
    request.timeoutSeconds = 10;
    answer = co_await http.send(std::move(request));
}

TEST(HttpClientLifetimeTest, RequestsInFlightOutliveTheClientAndItsClock) {
    auto clock = std::make_unique<testing::FakeClock>();
    auto http = std::make_unique<HttpClient>(*clock, HttpClient::Proxy::None);
    std::optional<HttpResponse> answer;
    auto task =
        spawn(fetch(*http, "http://127.0.0.1:" + std::to_string(testing::closedLoopbackPort()) + "/", answer));
    ASSERT_FALSE(task.finished());
    // The completion comes from the main loop after both are gone; it must
    // not touch the clock of a client that no longer exists.
    http.reset();
    clock.reset();
    ASSERT_TRUE(testing::runUntil([&] { return task.finished(); }, 10));
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->answered());
}

} // namespace
} // namespace aurelune
