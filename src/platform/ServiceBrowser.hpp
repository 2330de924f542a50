#pragma once
// DNS service discovery as the app uses it: browse one service type in one
// domain, hear of instances that come and go, and resolve an instance to a
// host, a port and its TXT record. Events come on the main context, each in
// a step of its own.

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace aurelune {

struct ServiceName {
    std::string name; // the instance name, as announced
    std::string type;
    std::string domain;

    bool operator==(const ServiceName&) const = default;
    auto operator<=>(const ServiceName&) const = default;
};

struct ResolvedService {
    ServiceName service;
    std::string host; // "<name>.local"
    int port = 0;
    // Key to raw value bytes (empty for a key without value); no value at
    // all when the service has no TXT data.
    std::optional<std::map<std::string, std::string>> txt;
};

class ServiceBrowser {
public:
    struct Handlers {
        std::function<void(const ServiceName&)> found;
        std::function<void(const ServiceName&)> removed;
        std::function<void(const ResolvedService&)> resolved;
    };

    virtual ~ServiceBrowser() = default;

    virtual void setHandlers(Handlers handlers) = 0;
    // Starts browsing with a new browser (any earlier one is stopped).
    virtual void browse(const std::string& type, const std::string& domain) = 0;
    virtual void stop() = 0;
    // Resolves a found instance; reports come until timeoutSeconds pass. A
    // resolution that fails or times out reports nothing.
    virtual void resolve(const ServiceName& service, double timeoutSeconds) = 0;
};

} // namespace aurelune
