/*
 * Answers requests from files in one folder, read anew for each request, through a libsoup server
 * that runs on the main context. Both constructors end in listen, which binds the port that url()
 * later reports. A request goes through handleCb to answer, either directly or, for the slow path
 * after its first request, from a timer. Such a timer can outlive the server, so it checks m_alive
 * before it touches the object.
 */
#include "support/LocalFileServer.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace aurelune::testing {

LocalFileServer::LocalFileServer(std::filesystem::path folder) : m_folder(std::move(folder)) {
    listen(nullptr);
}

LocalFileServer::LocalFileServer(std::filesystem::path folder,
                                 const std::string& certificateAndKeyPem)
    : m_folder(std::move(folder)), m_https(true) {
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_pem(certificateAndKeyPem.c_str(), -1,
                                                                  &error);
    if (!certificate) {
        std::string message = error ? error->message : "unreadable certificate";
        g_clear_error(&error);
        throw std::runtime_error(message);
    }
    listen(certificate);
    // The server keeps its own reference to the certificate, so this one can go.
    g_object_unref(certificate);
}

// A null certificate means plain HTTP. Port 0 lets the system choose, and the chosen port is read
// back from the server's first URI.
void LocalFileServer::listen(GTlsCertificate* certificate) {
    m_server = certificate ? soup_server_new("tls-certificate", certificate, nullptr)
                           : soup_server_new(nullptr, nullptr);
    soup_server_add_handler(m_server, nullptr, handleCb, this, nullptr);
    GError* error = nullptr;
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    g_object_unref(loopback);
    bool listening = soup_server_listen(
        m_server, address, certificate ? SOUP_SERVER_LISTEN_HTTPS : SoupServerListenOptions(0),
        &error);
    g_object_unref(address);
    if (!listening) {
        std::string message = error ? error->message : "listen failed";
        g_clear_error(&error);
        throw std::runtime_error(message);
    }
    GSList* uris = soup_server_get_uris(m_server);
    m_port = static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data)));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

LocalFileServer::~LocalFileServer() {
    soup_server_disconnect(m_server);
    g_object_unref(m_server);
}

std::string LocalFileServer::url(const std::string& path) const {
    return std::string(m_https ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) +
           "/" + path;
}

void LocalFileServer::handleCb(SoupServer*, SoupServerMessage* message, const char* path,
                               GHashTable*, gpointer data) {
    auto* self = static_cast<LocalFileServer*>(data);
    ++self->m_requests;
    std::string name = path ? path : "";
    // Without its leading slashes the path is relative: "/live.ts" becomes "live.ts". Joining an
    // absolute path to m_folder would replace the folder.
    while (!name.empty() && name.front() == '/') {
        name.erase(0, 1);
    }
    // The counter moves for the slow path alone, because the tests before it stop the evaluation.
    // The first such request sees 0 and is answered at once; the second sees 1 and is delayed.
    if (!self->m_slowPath.empty() && name == self->m_slowPath && self->m_slowServed++ > 0) {
        // libsoup would send the response as soon as this handler returns; pausing holds it until
        // the timer unpauses the message.
        soup_server_message_pause(message);
        ++self->m_slowWaiting;
        // What the timer needs later. The weak pointer tells whether the server still exists,
        // since the plain pointer beside it cannot.
        struct Late {
            std::weak_ptr<char> alive;
            LocalFileServer* server;
            SoupServerMessage* message;
            std::string name;
        };
        // Keeps the message valid until the timer has run; the timer's destroy function gives the
        // reference back.
        g_object_ref(message);
        auto* late = new Late{self->m_alive, self, message, name};
        // The delay is in whole milliseconds: 1.5 seconds gives 1500.
        g_timeout_add_full(
            G_PRIORITY_DEFAULT, static_cast<guint>(self->m_slowSeconds * 1000),
            [](gpointer d) -> gboolean {
                auto* l = static_cast<Late*>(d);
                // When the server has gone, nothing is answered and the timer merely frees its
                // data.
                if (!l->alive.expired()) {
                    --l->server->m_slowWaiting;
                    l->server->answer(l->message, l->name);
                    soup_server_message_unpause(l->message);
                }
                return G_SOURCE_REMOVE;
            },
            late,
            [](gpointer d) {
                auto* l = static_cast<Late*>(d);
                g_object_unref(l->message);
                delete l;
            });
        return;
    }
    self->answer(message, name);
}

void LocalFileServer::answer(SoupServerMessage* message, const std::string& name) {
    auto file = m_folder / name;
    // An empty name, a name with ".." anywhere in it, a folder and a missing file all get 404.
    if (name.empty() || name.find("..") != std::string::npos || !std::filesystem::is_regular_file(file)) {
        soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
        return;
    }
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const char* type = file.extension() == ".m3u8" ? "application/vnd.apple.mpegurl"
                       : file.extension() == ".ts" ? "video/mp2t"
                                                   : "application/octet-stream";
    soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
    // The body is a local string, so libsoup has to take a copy.
    soup_server_message_set_response(message, type, SOUP_MEMORY_COPY, body.data(), body.size());
}

} // namespace aurelune::testing
