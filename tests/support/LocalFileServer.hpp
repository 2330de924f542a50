#pragma once
// Serves the files of one folder over HTTP on 127.0.0.1, on a port the system
// picks, from the main context; anything else answers 404.

#include <libsoup/soup.h>

#include <memory>

#include <filesystem>
#include <string>

namespace aurelune::testing {

class LocalFileServer {
public:
    explicit LocalFileServer(std::filesystem::path folder);
    // Over HTTPS with this certificate and key (PEM).
    LocalFileServer(std::filesystem::path folder, const std::string& certificateAndKeyPem);
    ~LocalFileServer();
    LocalFileServer(const LocalFileServer&) = delete;
    LocalFileServer& operator=(const LocalFileServer&) = delete;

    // "http://127.0.0.1:PORT/" + path (https for a server with a certificate).
    std::string url(const std::string& path) const;
    // Answers `path` at once the first time and `seconds` late afterwards,
    // like a live source that has become slow.
    void slowAfterFirst(const std::string& path, double seconds) {
        m_slowPath = path;
        m_slowSeconds = seconds;
    }
    // Requests for that path now waiting for their answer.
    int slowRequestsWaiting() const { return m_slowWaiting; }
    int requests() const { return m_requests; }

private:
    static void handleCb(SoupServer* server, SoupServerMessage* message, const char* path,
                         GHashTable* query, gpointer self);

    void listen(GTlsCertificate* certificate);

    std::filesystem::path m_folder;
    bool m_https = false;
    SoupServer* m_server = nullptr;
    unsigned m_port = 0;
    int m_requests = 0;
    std::shared_ptr<char> m_alive = std::make_shared<char>(0);
    void answer(SoupServerMessage* message, const std::string& name);

    std::string m_slowPath;
    double m_slowSeconds = 0;
    int m_slowServed = 0;
    int m_slowWaiting = 0;
};

} // namespace aurelune::testing
