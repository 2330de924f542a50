#include "platform/HttpClient.hpp"
#include "support/FakeClock.hpp"
#include "support/MainLoop.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace aurelune {
namespace {

// A loopback port with nobody listening: bound, then closed.
int closedPort() {
    GSocket* socket =
        g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* any = g_inet_socket_address_new(loopback, 0);
    g_socket_bind(socket, any, FALSE, nullptr);
    auto* bound = G_INET_SOCKET_ADDRESS(g_socket_get_local_address(socket, nullptr));
    int port = g_inet_socket_address_get_port(bound);
    g_object_unref(bound);
    g_object_unref(any);
    g_object_unref(loopback);
    g_socket_close(socket, nullptr);
    g_object_unref(socket);
    return port;
}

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
        spawn(fetch(*http, "http://127.0.0.1:" + std::to_string(closedPort()) + "/", answer));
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
