#pragma once
// An HTTP server on 127.0.0.1, at a port the system picks, served from the
// main context: every request goes to the test's handler, which answers it
// (or pauses it) on the spot.

#include <libsoup/soup.h>

#include <functional>
#include <string>

namespace aurelune::testing {

class LoopbackServer {
public:
    using Handler = std::function<void(SoupServerMessage* message, const std::string& path)>;

    explicit LoopbackServer(Handler handler);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // "http://127.0.0.1:PORT" + path
    std::string url(const std::string& path) const;

private:
    static void handleCb(SoupServer* server, SoupServerMessage* message, const char* path,
                         GHashTable* query, gpointer self);

    Handler m_handler;
    SoupServer* m_server = nullptr;
    int m_port = 0;
};

} // namespace aurelune::testing
