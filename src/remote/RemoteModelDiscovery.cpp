/*
 * Turns the browser's events into a list of televisions to pair and keeps paired ones reachable. A
 * found service is remembered and resolved, and its resolution counts only while it is still
 * remembered. That resolution feeds two independent paths: a well-formed TXT record fills
 * m_discovered, keyed by service name, and a matching service name moves a paired television to
 * the new address.
 */
#include "platform/Text.hpp"
#include "remote/RemoteModel.hpp"
#include "remote/TextRules.hpp"
#include "remote/TxtRecord.hpp"

#include <algorithm>

namespace aurelune::remote {

namespace {

constexpr std::size_t kMaxNameLength = 40;
constexpr const char* kDefaultName = "Aurelune TV";
constexpr const char* kPairingMethod = "code-v1";

// "Aurelune-<id>", or that followed by " (" and anything: how the
// television names its service, renamed by DNS-SD on a name clash.
bool namesTelevision(const std::string& instance, const std::string& id) {
    // The id "ab" matches "Aurelune-ab" and "Aurelune-ab (2)" but not "Aurelune-abc".
    std::string base = "Aurelune-" + id;
    return instance == base || instance.starts_with(base + " (");
}

} // namespace

void RemoteModel::serviceFound(const ServiceName& service) {
    if (std::find(m_services.begin(), m_services.end(), service) == m_services.end()) {
        m_services.push_back(service);
    }
    // Resolved even when already known, so a repeated report renews the address.
    m_browser.resolve(service, kResolveSeconds);
}

void RemoteModel::serviceRemoved(const ServiceName& service) {
    std::erase(m_services, service);
    if (m_discovered.get().contains(service.name)) {
        auto discovered = m_discovered.get();
        discovered.erase(service.name);
        m_discovered.set(std::move(discovered));
    }
}

void RemoteModel::serviceResolved(const ResolvedService& resolved) {
    const auto& service = resolved.service;
    if (std::find(m_services.begin(), m_services.end(), service) == m_services.end()) {
        return; // a late resolution of a removed service
    }
    if (resolved.host.empty() || resolved.port < 1) {
        return;
    }
    if (resolved.txt) {
        auto deviceId = txtRecordString(*resolved.txt, "deviceId");
        // Lowercased so that the same fingerprint is stored alike whichever case the record uses.
        auto fingerprint = lowercased(txtRecordString(*resolved.txt, "fingerprint"));
        auto idLength = text::graphemeLength(deviceId);
        if (txtRecordString(*resolved.txt, "pairing") == kPairingMethod && idLength >= 1 &&
            idLength <= 64 && !hasInvalidIdentifierCharacter(deviceId) &&
            isHexDigitText(fingerprint, 64)) {
            // Cut by visible characters, so a name of 45 keeps 40 and no accented letter is split.
            auto name =
                text::graphemePrefix(txtRecordString(*resolved.txt, "name"), kMaxNameLength);
            auto discovered = m_discovered.get();
            discovered[service.name] = PairedTV{deviceId, name.empty() ? kDefaultName : name,
                                                resolved.host, resolved.port, fingerprint};
            m_discovered.set(std::move(discovered));
        }
    }

    // Paired televisions follow their address, whatever the TXT record said.
    auto televisions = m_televisions.get();
    auto paired = std::find_if(televisions.begin(), televisions.end(), [&](const PairedTV& tv) {
        return namesTelevision(service.name, tv.id);
    });
    if (paired == televisions.end()) {
        return;
    }
    paired->host = resolved.host;
    paired->port = resolved.port;
    // Copied first, as `paired` points into the list moved away on the next line.
    std::string id = paired->id;
    m_televisions.set(std::move(televisions));
    saveTelevisions();
    // The current client was made from the earlier address, so a new one is needed.
    if (m_selectedID.get() == id) {
        connect(id);
    }
}

} // namespace aurelune::remote
