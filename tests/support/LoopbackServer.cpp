/*
 * Wraps a libsoup server whose single handler passes each request's message and path to the
 * function given by the test. The constructor returns with the port already bound and known, so
 * url() works at once.
 */
#include "support/LoopbackServer.hpp"

namespace aurelune::testing {

LoopbackServer::LoopbackServer(Handler handler)
    : m_handler(std::move(handler)), m_server(soup_server_new(nullptr, nullptr)) {
    soup_server_add_handler(m_server, nullptr, handleCb, this, nullptr);
    GError* error = nullptr;
    // Port 0 asks the system for a free port; a failure to listen aborts the test at the assertion
    // below.
    soup_server_listen_local(m_server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error);
    g_assert_no_error(error);
    GSList* uris = soup_server_get_uris(m_server);
    m_port = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

LoopbackServer::~LoopbackServer() {
    soup_server_disconnect(m_server);
    g_object_unref(m_server);
}

std::string LoopbackServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void LoopbackServer::handleCb(SoupServer*, SoupServerMessage* message, const char* path,
                              GHashTable*, gpointer self) {
    static_cast<LoopbackServer*>(self)->m_handler(message, path);
}

} // namespace aurelune::testing
