// Requests done beside the main loop: what a reply makes of the response,
// and that the answer waits for no turn of a busy main loop.

#include "platform/WorkerThreadHttp.hpp"

#include "platform/Clock.hpp"
#include "support/ClosedPort.hpp"
#include "support/LoopbackServer.hpp"
#include "support/MainLoop.hpp"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <future>
#include <optional>
#include <string>
#include <thread>

namespace aurelune {
namespace {

using testing::runUntil;

// Every canned reply of these servers except the redirect and the paused messages goes through
// here.
void answer(SoupServerMessage* message, unsigned status, const std::string& body) {
    soup_server_message_set_status(message, status, nullptr);
    // SOUP_MEMORY_COPY makes libsoup take its own copy of the bytes. Callers pass temporaries,
    // such as the 100-character string of /long, which are gone before the reply is written.
    soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_COPY, body.data(),
                                     body.size());
}

// Answers every request with 200 "ready", from a thread and main context of
// its own, so that a blocked main loop of the test does not hold it back.
class ServerOnItsOwnThread {
public:
    // Returns only once the server has an address: the thread hands its URL over through a
    // promise, and the constructor blocks on the matching future.
    ServerOnItsOwnThread() {
        std::promise<std::string> url;
        auto ready = url.get_future();
        m_context = g_main_context_new();
        m_loop = g_main_loop_new(m_context, FALSE);
        m_thread = std::thread([this, url = std::move(url)]() mutable {
            // Has to precede the server, because libsoup attaches a listening server to the
            // default context of the thread that starts it.
            g_main_context_push_thread_default(m_context);
            {
                // The inner block destroys the server on the thread that made it, before its
                // context is popped.
                testing::LoopbackServer server([](SoupServerMessage* message, const std::string&) {
                    answer(message, 200, "ready");
                });
                // Set before the loop runs, since g_main_loop_run() blocks until the destructor
                // quits it and the constructor would otherwise wait for ever.
                url.set_value(server.url("/status"));
                g_main_loop_run(m_loop);
            }
            g_main_context_pop_thread_default(m_context);
        });
        m_url = ready.get();
    }
    ~ServerOnItsOwnThread() {
        // The quit is queued in the thread's context instead of being called from here. Called
        // directly, it could come between set_value() and g_main_loop_run() and be lost; queued,
        // it waits until the loop runs.
        g_main_context_invoke(
            m_context,
            [](gpointer loop) {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            m_loop);
        // The thread uses both the loop and the context until it ends, so the join comes before
        // either reference is dropped.
        m_thread.join();
        g_main_loop_unref(m_loop);
        g_main_context_unref(m_context);
    }

    const std::string& url() const { return m_url; }

private:
    GMainContext* m_context;
    GMainLoop* m_loop;
    std::thread m_thread;
    std::string m_url;
};

// Turns the coroutine into a blocking call by running the main loop until the response is stored.
// Returns nullopt when `seconds` pass first.
std::optional<HttpResponse> sendAndWait(WorkerThreadHttp& http, HttpRequest request,
                                        double seconds = 10) {
    std::optional<HttpResponse> response;
    // The closure is a named local because the coroutine reaches `response`, `http` and `request`
    // through it after each suspension. A temporary closure would be gone by then.
    auto body = [&]() -> Task<void> { response = co_await http.send(std::move(request)); };
    spawn(body());
    runUntil([&] { return response.has_value(); }, seconds);
    return response;
}

// One server and one client serve all rows in turn, so each row also shows that the outcome before
// it left the client usable.
TEST(WorkerThreadHttpTest, WhatARepliesMakesOfTheResponse) {
    int requests = 0;
    testing::LoopbackServer server([&](SoupServerMessage* message, const std::string& path) {
        // Counted before the path is looked at, so that a request left without an answer counts
        // too.
        ++requests;
        if (path == "/ready") {
            answer(message, 200, "{\"ok\":true}");
        } else if (path == "/missing") {
            answer(message, 404, "not here");
        } else if (path == "/moved") {
            // Nothing of the test listens at the target. Were the redirect followed, the row would
            // not see the 302 it expects.
            soup_server_message_set_redirect(message, 302, "http://127.0.0.1:1/elsewhere");
        } else if (path == "/long") {
            answer(message, 200, std::string(100, 'x'));
        } else if (path == "/silent") {
            // The paused message leaves the client waiting, so only the request's own timeout can
            // end this exchange.
            soup_server_message_pause(message); // never answered
        }
    });
    struct Row {
        const char* name;
        std::string url;
        std::vector<std::pair<std::string, std::string>> headers;
        std::size_t maxBodyBytes;
        int status;
        std::string body;
        std::string error;
        // `reachesServer` separates a request refused before it is sent from one that failed on
        // the way.
        bool timedOut, tooLarge, reachesServer;
    };
    // Each failure has status 0 and its own error text, while 404 and 302 keep their status like
    // any answer. The limit row sends 100 bytes against a maximum of 10. The header row holds a
    // line break that would begin a second header, and no request may come of it.
    const Row rows[] = {
        {"an answer", server.url("/ready"), {}, 1024, 200, "{\"ok\":true}", "", false, false, true},
        {"a refusal is an answer",
         server.url("/missing"),
         {},
         1024,
         404,
         "not here",
         "",
         false,
         false,
         true},
        {"a redirect is an answer, never followed",
         server.url("/moved"),
         {},
         1024,
         302,
         "",
         "",
         false,
         false,
         true},
        {"a reply past the limit",
         server.url("/long"),
         {},
         10,
         0,
         "",
         "réponse trop longue",
         false,
         true,
         true},
        {"a peer that never answers",
         server.url("/silent"),
         {},
         1024,
         0,
         "",
         "délai dépassé",
         true,
         false,
         true},
        {"a header that would split the request",
         server.url("/ready"),
         {{"X-Token", "a\r\nX-Evil: 1"}},
         1024,
         0,
         "",
         "en-tête invalide",
         false,
         false,
         false},
        {"no address", "not a url", {}, 1024, 0, "", "adresse invalide", false, false, false},
    };
    SystemClock clock;
    WorkerThreadHttp http(clock);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Reset for each row, so that the count of an earlier row cannot pass for this one's.
        requests = 0;
        HttpRequest request;
        request.url = row.url;
        request.headers = row.headers;
        request.maxBodyBytes = row.maxBodyBytes;
        // Far below the 10 s of sendAndWait(), so the silent peer ends in a response with
        // `timedOut` set and not in a missing response.
        request.timeoutSeconds = 0.5;
        auto response = sendAndWait(http, request);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, row.status);
        EXPECT_EQ(response->body, row.body);
        EXPECT_EQ(response->error, row.error);
        EXPECT_EQ(response->timedOut, row.timedOut);
        EXPECT_EQ(response->tooLarge, row.tooLarge);
        EXPECT_EQ(requests > 0, row.reachesServer);
    }

    // A refused connection is checked apart from the table because its error text is left open:
    // there must be one, and it must not count as a timeout.
    HttpRequest closed;
    closed.url = "http://127.0.0.1:" + std::to_string(testing::closedLoopbackPort()) + "/";
    auto refused = sendAndWait(http, closed);
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->answered());
    EXPECT_FALSE(refused->error.empty());
    EXPECT_FALSE(refused->timedOut);
}

// While the main loop is blocked (at start-up: building the window, drawing
// its first frame), the whole exchange goes on beside it: the answer is
// there in the loop's first turns once it is free again.
TEST(WorkerThreadHttpTest, TheAnswerWaitsForNoTurnOfABusyMainLoop) {
    ServerOnItsOwnThread server;
    SystemClock clock;
    WorkerThreadHttp http(clock);
    std::optional<HttpResponse> response;
    auto body = [&]() -> Task<void> {
        HttpRequest request;
        request.url = server.url();
        response = co_await http.send(std::move(request));
    };
    spawn(body());
    // The test thread sleeps without turning the main loop, so whatever the exchange does in these
    // 700 ms happens on other threads.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    // With FALSE a turn returns at once when nothing is ready, so the three turns add no waiting
    // time. They are enough to deliver a finished answer, not to carry out an exchange that has
    // yet to start.
    for (int turn = 0; turn < 3 && !response; ++turn) {
        g_main_context_iteration(nullptr, FALSE);
    }
    ASSERT_TRUE(response) << "the exchange waited for the main loop";
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "ready");
}

// A task dropped while its request is under way is never resumed.
TEST(WorkerThreadHttpTest, ADroppedTaskIsNeverResumed) {
    // No answer ever comes, so the task is still suspended in send() when it is cancelled.
    testing::LoopbackServer server(
        [](SoupServerMessage* message, const std::string&) { soup_server_message_pause(message); });
    SystemClock clock;
    WorkerThreadHttp http(clock);
    bool resumed = false;
    auto body = [&]() -> Task<void> {
        HttpRequest request;
        request.url = server.url("/");
        co_await http.send(std::move(request));
        resumed = true;
    };
    auto handle = spawn(body());
    // Gives the request time to get under way, so that the cancel meets a running exchange.
    testing::runFor(0.2);
    handle.cancel();
    // The loop keeps turning after the cancel, because a late resumption could only show itself
    // while turns are being made.
    testing::runFor(0.5);
    EXPECT_FALSE(resumed);
}

} // namespace
} // namespace aurelune
