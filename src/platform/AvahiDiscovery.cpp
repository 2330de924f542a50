/*
 * Keeps one Avahi client, at most one browser and one resolver per service, all driven by the
 * default main context. browse() records what is wanted and makes a client if there is none; the
 * browser opens once that client is running, and again after a remade client connects. Avahi's
 * callbacks copy what they are given and post it, so handlers run later, guarded by m_lifetime.
 * resolve() does nothing unless the client is running, and a timer ends each resolver.
 */
#include "platform/AvahiDiscovery.hpp"

#include "platform/MainContextPost.hpp"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-glib/glib-watch.h>

namespace aurelune {

namespace {

// A key without a value maps to the empty string, and a null list gives an empty map. Values are
// copied by size, as they may hold zero bytes.
std::map<std::string, std::string> txtMap(AvahiStringList* list) {
    std::map<std::string, std::string> entries;
    for (AvahiStringList* item = list; item; item = avahi_string_list_get_next(item)) {
        char* key = nullptr;
        char* value = nullptr;
        size_t size = 0;
        if (avahi_string_list_get_pair(item, &key, &value, &size) == 0 && key) {
            // The first entry of a key wins, as DNS-SD says.
            entries.emplace(key, value ? std::string(value, size) : std::string());
        }
        avahi_free(key);
        avahi_free(value);
    }
    return entries;
}

} // namespace

AvahiDiscovery::AvahiDiscovery(Clock& clock) : m_clock(clock) {
    m_poll = avahi_glib_poll_new(nullptr, G_PRIORITY_DEFAULT);
}

AvahiDiscovery::~AvahiDiscovery() {
    // The client's watches and timers live in the poll, so the client has to go first.
    dropClient();
    if (m_poll) {
        avahi_glib_poll_free(m_poll);
    }
}

bool AvahiDiscovery::running() const {
    return m_client && avahi_client_get_state(m_client) == AVAHI_CLIENT_S_RUNNING;
}

void AvahiDiscovery::ensureClient() {
    if (m_client || !m_poll) {
        return;
    }
    int error = 0;
    // With a bus but no daemon, the client waits for the daemon; without a
    // system bus it is not made at all, and the next browse tries again.
    m_client = avahi_client_new(avahi_glib_poll_get(m_poll), AVAHI_CLIENT_NO_FAIL,
                                reinterpret_cast<AvahiClientCallback>(&AvahiDiscovery::clientCb),
                                this, &error);
    // A client that is running already reported so inside avahi_client_new, when m_client was
    // still null and onClientState() returned early; the browser is opened here instead.
    if (m_client && running()) {
        startBrowser();
    }
}

void AvahiDiscovery::dropClient() {
    for (auto& [service, resolution] : m_resolutions) {
        m_clock.cancel(resolution.timer);
    }
    // Freeing the client frees its browser and resolvers.
    m_resolutions.clear();
    m_browser = nullptr;
    if (m_client) {
        avahi_client_free(std::exchange(m_client, nullptr));
    }
}

void AvahiDiscovery::clientCb(AvahiClient* client, int state, void* self) {
    static_cast<AvahiDiscovery*>(self)->onClientState(client, state);
}

void AvahiDiscovery::onClientState(AvahiClient* client, int state) {
    if (state == AVAHI_CLIENT_S_RUNNING) {
        if (!m_client) {
            return; // the first call, from inside avahi_client_new: handled there
        }
        // Reached when the daemon comes up after the client was made; does nothing if no browse is
        // wanted or a browser is open.
        startBrowser();
    } else if (state == AVAHI_CLIENT_FAILURE && client == m_client && !m_remakePending) {
        // The daemon went: this client never recovers. Make a new one, from
        // a step of its own, outside Avahi's dispatch.
        m_remakePending = true;
        std::weak_ptr<void> alive = m_lifetime.weak();
        postToMainContext([this, alive] {
            if (alive.expired()) {
                return;
            }
            m_remakePending = false;
            // m_wanted outlives the old client, so the new one browses for the same type again;
            // resolutions are dropped and not restarted.
            dropClient();
            ensureClient();
        });
    }
}

void AvahiDiscovery::browse(const std::string& type, const std::string& domain) {
    // An open browser makes startBrowser() return early, so the old one must go before the new
    // type is wanted.
    stopBrowser();
    m_wanted = {type, domain};
    if (m_client) {
        if (running()) {
            startBrowser();
        }
        // A client that is not running yet picks m_wanted up in onClientState().
        return;
    }
    ensureClient();
}

void AvahiDiscovery::stop() {
    stopBrowser();
    // With nothing wanted, a later reconnect opens no browser. The client and any resolutions
    // carry on.
    m_wanted.reset();
}

void AvahiDiscovery::stopBrowser() {
    if (m_browser) {
        avahi_service_browser_free(std::exchange(m_browser, nullptr));
    }
}

void AvahiDiscovery::startBrowser() {
    if (!m_wanted || m_browser || !running()) {
        return;
    }
    // A new browser announces everything again: count afresh.
    m_announcements.clear();
    auto callback = [](AvahiServiceBrowser*, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent event,
                       const char* name, const char* type, const char* domain,
                       AvahiLookupResultFlags, void* data) {
        auto* self = static_cast<AvahiDiscovery*>(data);
        if ((event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE) || !name || !type ||
            !domain) {
            return;
        }
        ServiceName service{name, type, domain};
        // Avahi reports a service once per interface and protocol, so one service can arrive
        // several times; m_announcements decides which events are passed on.
        bool report = event == AVAHI_BROWSER_NEW ? self->m_announcements.announced(service)
                                                 : self->m_announcements.withdrawn(service);
        if (!report) {
            return;
        }
        // Posting lets a handler call stop() or browse() without freeing the browser inside its
        // own callback.
        std::weak_ptr<void> alive = self->m_lifetime.weak();
        bool found = event == AVAHI_BROWSER_NEW;
        postToMainContext([self, alive, service, found] {
            if (alive.expired()) {
                return;
            }
            const auto& handler = found ? self->m_handlers.found : self->m_handlers.removed;
            if (handler) {
                handler(service);
            }
        });
    };
    m_browser = avahi_service_browser_new(m_client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                          m_wanted->first.c_str(), m_wanted->second.c_str(),
                                          static_cast<AvahiLookupFlags>(0), callback, this);
}

// Also runs from the resolution's own timer, where cancelling the fired timer does nothing.
void AvahiDiscovery::freeResolution(const ServiceName& service) {
    auto it = m_resolutions.find(service);
    if (it == m_resolutions.end()) {
        return;
    }
    m_clock.cancel(it->second.timer);
    if (it->second.resolver) {
        avahi_service_resolver_free(it->second.resolver);
    }
    m_resolutions.erase(it);
}

void AvahiDiscovery::resolve(const ServiceName& service, double timeoutSeconds) {
    if (!running()) {
        return;
    }
    // A repeated call replaces the earlier resolver and starts its timeout anew.
    freeResolution(service);
    auto callback = [](AvahiServiceResolver*, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                       const char* name, const char* type, const char* domain, const char* host,
                       const AvahiAddress*, uint16_t port, AvahiStringList* txt,
                       AvahiLookupResultFlags, void* data) {
        // A failure is not reported: the resolver stays until its timer frees it, and the caller
        // hears nothing.
        if (event != AVAHI_RESOLVER_FOUND || !name || !type || !domain || !host) {
            return;
        }
        auto* self = static_cast<AvahiDiscovery*>(data);
        ResolvedService resolved{{name, type, domain}, host, port, std::nullopt};
        if (txt) {
            resolved.txt = txtMap(txt);
        }
        std::weak_ptr<void> alive = self->m_lifetime.weak();
        postToMainContext([self, alive, resolved] {
            if (!alive.expired() && self->m_handlers.resolved) {
                self->m_handlers.resolved(resolved);
            }
        });
    };
    Resolution resolution;
    resolution.resolver = avahi_service_resolver_new(
        m_client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, service.name.c_str(), service.type.c_str(),
        service.domain.c_str(), AVAHI_PROTO_UNSPEC, static_cast<AvahiLookupFlags>(0), callback,
        this);
    if (!resolution.resolver) {
        return;
    }
    std::weak_ptr<void> alive = m_lifetime.weak();
    // The timer runs after a success too: until it fires, the resolver stays open and may report
    // again.
    resolution.timer = m_clock.schedule(timeoutSeconds, [this, alive, service] {
        if (!alive.expired()) {
            freeResolution(service);
        }
    });
    m_resolutions[service] = resolution;
}

} // namespace aurelune
