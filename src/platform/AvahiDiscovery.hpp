#pragma once
// DNS service discovery on the Avahi daemon, through its GLib poll adapter.
// The daemon may be missing, come later or go away: the client then waits
// for it (with a bus), is tried again at the next browse (without one), or
// is made anew after a failure. Nothing here ever blocks the main context.

#include "platform/Clock.hpp"
#include "platform/ServiceAnnouncements.hpp"
#include "platform/ServiceBrowser.hpp"
#include "platform/Task.hpp"

#include <map>
#include <optional>
#include <string>
#include <utility>

typedef struct AvahiClient AvahiClient;
typedef struct AvahiServiceBrowser AvahiServiceBrowser;
typedef struct AvahiServiceResolver AvahiServiceResolver;
typedef struct AvahiGLibPoll AvahiGLibPoll;

namespace aurelune {

class AvahiDiscovery final : public ServiceBrowser {
public:
    explicit AvahiDiscovery(Clock& clock);
    ~AvahiDiscovery() override;
    AvahiDiscovery(const AvahiDiscovery&) = delete;
    AvahiDiscovery& operator=(const AvahiDiscovery&) = delete;

    void setHandlers(Handlers handlers) override { m_handlers = std::move(handlers); }
    void browse(const std::string& type, const std::string& domain) override;
    void stop() override;
    void resolve(const ServiceName& service, double timeoutSeconds) override;

    // Whether a client is connected to a running daemon (for tests).
    bool running() const;

private:
    struct Resolution {
        AvahiServiceResolver* resolver = nullptr;
        TimerId timer = 0;
    };

    void ensureClient();
    void dropClient();
    void startBrowser();
    void stopBrowser();
    void freeResolution(const ServiceName& service);

    static void clientCb(AvahiClient* client, int state, void* self);
    void onClientState(AvahiClient* client, int state);

    Clock& m_clock;
    AvahiGLibPoll* m_poll = nullptr;
    AvahiClient* m_client = nullptr;
    AvahiServiceBrowser* m_browser = nullptr;
    std::optional<std::pair<std::string, std::string>> m_wanted; // type, domain
    ServiceAnnouncements m_announcements;
    std::map<ServiceName, Resolution> m_resolutions;
    Handlers m_handlers;
    bool m_remakePending = false;
    // Last, so that it expires first: posted events check it.
    Lifetime m_lifetime;
};

} // namespace aurelune
