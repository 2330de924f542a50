#pragma once
// Which HTTP session fetches an episode's artwork: the backend's own
// addresses go over its loopback session, any other host over the session
// that follows the system's proxy settings, like the rest of the app's
// outside traffic.

#include "platform/HttpClient.hpp"

#include <string>

namespace aurelune {

class EpisodeArtworkClients {
public:
    // Both sessions outlive this.
    EpisodeArtworkClients(std::string backendOrigin, HttpClient& backend, HttpClient& outside);

    HttpClient& clientFor(const std::string& url) const;
    // Same scheme, host and port as the backend's origin.
    bool isBackendAddress(const std::string& url) const;

private:
    std::string m_backendOrigin;
    HttpClient& m_backend;
    HttpClient& m_outside;
};

} // namespace aurelune
