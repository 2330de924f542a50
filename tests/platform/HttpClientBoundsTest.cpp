// What a reply can make the client do: redirects are answers, never hops to
// another host, and replies are read with a size limit inside the time-out.

#include "platform/HttpClient.hpp"
#include "support/HttpExchange.hpp"
#include "support/LoopbackServer.hpp"
#include "support/MainLoop.hpp"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace aurelune {
namespace {

using testing::runFor;
using testing::sendAndWait;
using testing::runUntil;

// A server on 127.0.0.1 whose paths misbehave on purpose:
//   /redirect/<code>  answers <code> with Location set to `redirectTarget`;
//   /sized/<n>        answers exactly n bytes;
//   /endless          streams 64 KiB chunks for as long as it is read;
//   /drip             sends a few bytes every 50 ms, forever.
class HostileServer {
public:
    HostileServer() = default;
    ~HostileServer() {
        // Streams still open when the server goes must not reach back into it.
        for (auto* stream : m_streams) {
            stream->server = nullptr;
        }
        // Only the list is emptied. Each record is freed later by release, which skips the list
        // because its server pointer is now null.
        m_streams.clear();
    }
    // The request handler captures this and each stream points back here, so a copy would leave
    // them tied to the wrong object.
    HostileServer(const HostileServer&) = delete;
    HostileServer& operator=(const HostileServer&) = delete;

    std::string url(const std::string& path) const { return m_server.url(path); }

    int requests = 0;
    std::string lastToken;
    std::string redirectTarget;
    // Counts bytes queued for sending, not bytes the client received; it stops growing once chunks
    // are no longer written.
    std::size_t streamedBytes = 0;

private:
    // State of one streaming reply. The "finished" handler's closure owns it and deletes it
    // through release; m_streams only refers to it.
    struct Stream {
        HostileServer* server;
        SoupServerMessage* message;
        bool drip;
        // Set when the message ends or its connection drops, so that a timer still pending does
        // not append to it.
        bool finished = false;
    };

    void handle(SoupServerMessage* message, const std::string& route) {
        ++requests;
        auto* requestHeaders = soup_server_message_get_request_headers(message);
        const char* token = soup_message_headers_get_one(requestHeaders, "X-App-Token");
        // Cleared when the header is missing, so a token from an earlier request cannot satisfy a
        // later check.
        lastToken = token ? token : "";
        // Searching backwards from position 0 is a prefix test. The prefix has 10 characters, so
        // "/redirect/302" leaves "302".
        if (route.rfind("/redirect/", 0) == 0) {
            soup_server_message_set_redirect(message, std::stoi(route.substr(10)),
                                             redirectTarget.c_str());
        } else if (route.rfind("/sized/", 0) == 0) {
            std::string body(std::stoul(route.substr(7)), 'x');
            soup_server_message_set_status(message, 200, nullptr);
            // The body is a local string, so libsoup must copy it; the literal in the last branch
            // can be used in place.
            soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_COPY, body.data(),
                                             body.size());
        } else if (route == "/endless" || route == "/drip") {
            startStream(message, route == "/drip");
        } else {
            soup_server_message_set_status(message, 200, nullptr);
            soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_STATIC, "ok", 2);
        }
    }

    void startStream(SoupServerMessage* message, bool drip) {
        soup_server_message_set_status(message, 200, nullptr);
        soup_message_headers_set_encoding(soup_server_message_get_response_headers(message),
                                          SOUP_ENCODING_CHUNKED);
        // Without this the body would keep each chunk already sent, and an endless reply would
        // fill memory.
        soup_message_body_set_accumulate(soup_server_message_get_response_body(message), FALSE);
        auto* stream = new Stream{this, message, drip};
        m_streams.push_back(stream);
        g_signal_connect(message, "wrote-chunk", G_CALLBACK(wroteChunkCb), stream);
        g_signal_connect(message, "disconnected", G_CALLBACK(finishedCb), stream);
        // The destroy notify frees the stream when this handler is disconnected, which happens at
        // the latest when the message is finalised.
        g_signal_connect_data(message, "finished", G_CALLBACK(finishedCb), stream,
                              [](gpointer s, GClosure*) { release(static_cast<Stream*>(s)); },
                              GConnectFlags(0));
        // The first chunk starts the cycle, as "wrote-chunk" is emitted only once something has
        // been written.
        appendChunk(stream);
    }

    static void release(Stream* stream) {
        if (stream->server) {
            std::erase(stream->server->m_streams, stream);
        }
        delete stream;
    }

    static void appendChunk(Stream* stream) {
        std::string chunk(stream->drip ? 16 : 64 * 1024, 'y');
        if (stream->server) {
            stream->server->streamedBytes += chunk.size();
        }
        soup_message_body_append(soup_server_message_get_response_body(stream->message),
                                 SOUP_MEMORY_COPY, chunk.data(), chunk.size());
    }

    // Runs after each chunk has gone out. An endless stream queues the next at once, so the
    // client's reading sets the pace; a drip waits 50 ms first.
    static void wroteChunkCb(SoupServerMessage* message, gpointer data) {
        auto* stream = static_cast<Stream*>(data);
        if (!stream->drip) {
            appendChunk(stream);
            return;
        }
        soup_server_message_pause(message);
        g_object_ref(message);
        g_timeout_add(50, [](gpointer raw) -> gboolean {
            auto* s = static_cast<Stream*>(raw);
            // The stream's data lives as long as the message's handlers do,
            // and the reference taken above keeps the message.
            if (!s->finished) {
                // Appended before unpausing, so that the message has something to write when it
                // resumes.
                appendChunk(s);
                soup_server_message_unpause(s->message);
            }
            // This may be the last reference, and dropping it can free the stream too, so s must
            // not be used afterwards.
            g_object_unref(s->message);
            // Each timer fires once; the next chunk written starts another through wroteChunkCb.
            return G_SOURCE_REMOVE;
        }, stream);
    }

    static void finishedCb(SoupServerMessage*, gpointer data) {
        static_cast<Stream*>(data)->finished = true;
    }

    std::vector<Stream*> m_streams;
    // Last, so that it goes first: its disconnection finishes the streams.
    testing::LoopbackServer m_server{
        [this](SoupServerMessage* message, const std::string& path) { handle(message, path); }};
};

// Each test's own hostile server and a client of the app's kind.
class HttpClientBoundsTest : public ::testing::Test {
protected:
    // Declared first and so destroyed last: the client is gone before the server and its open
    // streams are.
    HostileServer server;
    SystemClock clock;
    HttpClient client{clock, HttpClient::Proxy::None};
};

struct RedirectCase {
    const char* name;
    int code;
    const char* method;
};

TEST_F(HttpClientBoundsTest, RedirectsAreAnswersAndTheTokenStaysHome) {
    // Has its own port and its own request count, so any redirect that was followed would be
    // counted here.
    HostileServer elsewhere;
    server.redirectTarget = elsewhere.url("/collect");
    const RedirectCase cases[] = {
        {"301 on a GET", 301, "GET"},
        {"302 on a progress report", 302, "POST"},
        {"303 on a progress report", 303, "POST"},
        {"307 keeps the method", 307, "POST"},
        {"308 keeps the method", 308, "POST"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request;
        request.method = c.method;
        request.url = server.url("/redirect/" + std::to_string(c.code));
        request.headers = {{"X-App-Token", "secret"}, {"Origin", server.url("")}};
        if (request.method == "POST") {
            request.body = "{}";
            request.contentType = "application/json";
        }
        auto response = sendAndWait(client, request, 5);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, c.code);
        // Shows that the token was really sent to the intended server; without this, a client that
        // dropped the header would pass as well.
        EXPECT_EQ(server.lastToken, "secret");
    }
    // Leaves time for a redirect followed in the background to reach the other server before its
    // count is read.
    runFor(0.2);
    EXPECT_EQ(elsewhere.requests, 0) << "the redirect target was reached";
}

struct SizeCase {
    const char* name;
    std::size_t replyBytes;
    std::size_t limit;
    bool accepted;
};

TEST_F(HttpClientBoundsTest, RepliesAreReadUpToTheirLimit) {
    // The limit itself is allowed: 65536 bytes pass under a limit of 65536 and 65537 do not. The
    // last two rows place the default between 900 KiB and 2 MiB.
    const SizeCase cases[] = {
        {"empty reply", 0, 16, true},
        {"exactly the limit", 64 * 1024, 64 * 1024, true},
        {"one byte past the limit", 64 * 1024 + 1, 64 * 1024, false},
        {"several chunks under the default limit", 900 * 1024, HttpRequest().maxBodyBytes, true},
        {"past the default limit", 2 * 1024 * 1024, HttpRequest().maxBodyBytes, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request;
        request.url = server.url("/sized/" + std::to_string(c.replyBytes));
        request.maxBodyBytes = c.limit;
        auto response = sendAndWait(client, request, 10);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->answered(), c.accepted);
        EXPECT_EQ(response->tooLarge, !c.accepted);
        // A refused reply leaves an empty body, not the part read before the limit.
        EXPECT_EQ(response->body.size(), c.accepted ? c.replyBytes : 0);
    }
}

TEST_F(HttpClientBoundsTest, AnEndlessReplyFailsAtItsLimitAndStopsBeingRead) {
    HttpRequest request;
    request.url = server.url("/endless");
    request.maxBodyBytes = 64 * 1024;
    request.timeoutSeconds = 10;
    const double started = clock.uptime();
    // The test waits two seconds longer than the request's own time-out, so a client that ignored
    // the limit would report timedOut instead of leaving no response.
    auto response = sendAndWait(client, request, 12);
    ASSERT_TRUE(response);
    EXPECT_FALSE(response->answered());
    EXPECT_TRUE(response->tooLarge);
    EXPECT_FALSE(response->timedOut);
    // Ending early shows that the size limit stopped the reply, not the clock.
    EXPECT_LT(clock.uptime() - started, request.timeoutSeconds);
    // Once the client has let go, the server can push no more than what the
    // sockets buffer.
    runFor(0.5);
    // Taken after half a second for the buffers to fill and the connection to close; any growth
    // after that means the client is still reading.
    const auto afterFailure = server.streamedBytes;
    runFor(0.5);
    EXPECT_LT(server.streamedBytes, 32u * 1024 * 1024);
    EXPECT_EQ(server.streamedBytes, afterFailure) << "the reply is still being read";
}

TEST_F(HttpClientBoundsTest, TheTimeOutCoversReadingTheReply) {
    HttpRequest request;
    request.url = server.url("/drip");
    // At 16 bytes every 50 ms only about 200 bytes arrive in this time, far below the size limit.
    // Data keeps coming, so a time-out that restarted with each read would never expire.
    request.timeoutSeconds = 0.6;
    auto response = sendAndWait(client, request, 10);
    ASSERT_TRUE(response);
    EXPECT_FALSE(response->answered());
    EXPECT_TRUE(response->timedOut);
    EXPECT_FALSE(response->tooLarge);
}

} // namespace
} // namespace aurelune
