/*
 * Stands in for network service discovery: what the code under test asks for is counted or stored,
 * and no answer follows by itself. The test plays the network through find, remove and resolved,
 * which call the handlers kept by setHandlers directly, before they return. Each of the three does
 * nothing while its own handler is unset.
 */
#pragma once
// A service browser the test drives: it records what the model asks and
// hands it found, removed and resolved services when the test says so.

#include "platform/ServiceBrowser.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace aurelune::testing {

class FakeServiceBrowser final : public ServiceBrowser {
public:
    int browses = 0;
    int stops = 0;
    std::vector<ServiceName> resolving;
    std::optional<std::pair<std::string, std::string>> browsing; // type, domain

    void setHandlers(Handlers handlers) override { m_handlers = std::move(handlers); }
    void browse(const std::string& type, const std::string& domain) override {
        ++browses;
        browsing = {type, domain};
    }
    void stop() override {
        ++stops;
        browsing.reset();
    }
    // Requests pile up in call order, repeats included, and the number passed with them is
    // dropped.
    void resolve(const ServiceName& service, double) override { resolving.push_back(service); }

    // Type and domain are fixed here and don't follow what browse was asked for.
    static ServiceName named(const std::string& name) {
        return ServiceName{name, "_aurelune-remote._tcp", "local"};
    }
    void find(const std::string& name) {
        if (m_handlers.found) {
            m_handlers.found(named(name));
        }
    }
    void remove(const std::string& name) {
        if (m_handlers.removed) {
            m_handlers.removed(named(name));
        }
    }
    void resolved(const std::string& name, const std::string& host, int port,
                  std::optional<std::map<std::string, std::string>> txt) {
        if (m_handlers.resolved) {
            m_handlers.resolved(ResolvedService{named(name), host, port, std::move(txt)});
        }
    }
    bool hasHandlers() const { return static_cast<bool>(m_handlers.found); }

private:
    Handlers m_handlers;
};

} // namespace aurelune::testing
