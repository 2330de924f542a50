/*
 * Sends real requests to an in-process loopback server and checks what a caller gets for an
 * answer, a timeout, a cancellation, a header value with control characters and an unparsable
 * address. Each request runs as a spawned task that writes its result into a shared Exchange while
 * the test turns the main loop. The steps share one client and one server, so the request count
 * carries over from step to step.
 */
#include "platform/HttpClient.hpp"
#include "support/LoopbackServer.hpp"
#include "support/MainLoop.hpp"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <memory>

namespace aurelune {
namespace {

using testing::runFor;
using testing::runUntil;

// An in-process server on 127.0.0.1: "/ok" answers, "/hang" never does.
class TestServer {
public:
    std::string url(const char* path) const { return m_server.url(path); }
    int requests = 0;
    std::string lastHeader;

private:
    void handle(SoupServerMessage* message, const std::string& path) {
        ++requests;
        auto* headers = soup_server_message_get_request_headers(message);
        const char* token = soup_message_headers_get_one(headers, "X-App-Token");
        lastHeader = token ? token : "";
        // Pausing and returning without a status leaves the client waiting. The request has
        // already been counted by then.
        if (path == "/hang") {
            soup_server_message_pause(message);
            return;
        }
        soup_server_message_set_status(message, 201, nullptr);
        soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_COPY, "hello", 5);
    }
    // Declared after the fields that handle() writes: members are destroyed in reverse order, so
    // the callback never outlives them.
    testing::LoopbackServer m_server{
        [this](SoupServerMessage* message, const std::string& path) { handle(message, path); }};
};

struct Exchange {
    std::optional<HttpResponse> response;
    TaskHandle task;
};

std::shared_ptr<Exchange> start(HttpClient& client, HttpRequest request) {
    auto exchange = std::make_shared<Exchange>();
    // The lambda takes parameters and captures nothing: parameters are moved or copied into the
    // coroutine frame, while captures would vanish with the lambda when start() returns, with the
    // request still in flight.
    auto body = [](HttpClient& c, HttpRequest r, std::shared_ptr<Exchange> e) -> Task<void> {
        e->response = co_await c.send(std::move(r));
    };
    exchange->task = spawn(body(client, std::move(request), exchange));
    return exchange;
}

TEST(HttpClientTest, AnswersTimeOutsCancellationAndBadHeaders) {
    TestServer server;
    SystemClock clock;
    HttpClient client(clock, HttpClient::Proxy::None);

    HttpRequest ok;
    ok.url = server.url("/ok");
    ok.headers = {{"X-App-Token", "abc"}};
    auto answered = start(client, ok);
    ASSERT_TRUE(runUntil([&] { return answered->response.has_value(); }, 5));
    EXPECT_EQ(answered->response->status, 201);
    EXPECT_EQ(answered->response->body, "hello");
    EXPECT_EQ(server.lastHeader, "abc");

    HttpRequest hang;
    hang.url = server.url("/hang");
    hang.timeoutSeconds = 0.3;
    auto timedOut = start(client, hang);
    ASSERT_TRUE(runUntil([&] { return timedOut->response.has_value(); }, 5));
    EXPECT_TRUE(timedOut->response->timedOut);
    EXPECT_FALSE(timedOut->response->answered());

    // Thirty seconds rules out a timeout as the reason the task ends within the next 0.4 seconds.
    hang.timeoutSeconds = 30;
    auto cancelled = start(client, hang);
    runFor(0.2);
    cancelled->task.cancel();
    runFor(0.2);
    EXPECT_FALSE(cancelled->response) << "a cancelled task is never resumed";
    EXPECT_TRUE(cancelled->task.finished());

    int before = server.requests;
    // The last value is given its length, 3, because a C string would end at the NUL.
    for (const std::string& value :
         {std::string("a\r\nInjected: 1"), std::string("a\nb"), std::string("a\0b", 3)}) {
        HttpRequest bad = ok;
        bad.headers = {{"X-App-Token", value}};
        auto refused = start(client, bad);
        ASSERT_TRUE(runUntil([&] { return refused->response.has_value(); }, 2));
        EXPECT_FALSE(refused->response->answered());
    }
    runFor(0.1);
    EXPECT_EQ(server.requests, before) << "nothing is sent with a broken header";

    HttpRequest badUrl;
    badUrl.url = "not a url";
    auto invalid = start(client, badUrl);
    // Checked without turning the loop: the refusal must be there as soon as start() returns.
    ASSERT_TRUE(invalid->response);
    EXPECT_FALSE(invalid->response->answered());
}

} // namespace
} // namespace aurelune
