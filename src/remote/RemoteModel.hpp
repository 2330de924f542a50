#pragma once
// The television remote's state for the whole application: the paired
// televisions and those found on the network, the selected one (kept
// connected by a state request one second after each answer), its last
// state and a status line, and pairing by typed code or QR payload.
// Main thread only.

#include "platform/Clock.hpp"
#include "platform/Published.hpp"
#include "platform/SecretStore.hpp"
#include "platform/ServiceBrowser.hpp"
#include "platform/Task.hpp"
#include "platform/UserDefaults.hpp"
#include "remote/PairedTV.hpp"
#include "remote/RemoteClient.hpp"
#include "remote/RemoteKeychain.hpp"
#include "remote/RemoteState.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace aurelune::remote {

class RemoteModel {
public:
    using ClientFactory = std::function<std::unique_ptr<RemoteClient>(const PairedTV&)>;

    struct Services {
        Clock& clock;
        UserDefaults& defaults;
        SecretStore& secrets;
        ServiceBrowser& browser;
        // Makes every client of the model and of its flows; tests map a
        // television's address to a stand-in. Empty: a RemoteClient as is.
        ClientFactory makeClient;
    };

    static constexpr const char* kInitialMessage = "Ajoutez votre télévision avec son QR code.";
    static constexpr const char* kTypingMessage =
        "Saisissez le texte pour le champ ouvert sur la TV.";
    static constexpr const char* kConnectedMessage = "Télécommande connectée";
    static constexpr const char* kDefaultsKey = "televisions";
    static constexpr const char* kServiceType = "_aurelune-remote._tcp";
    static constexpr const char* kServiceDomain = "local";
    static constexpr double kPollPauseSeconds = 1.0;
    static constexpr double kResolveSeconds = 5.0;

    // Loads the paired televisions, starts browsing and connects the first.
    explicit RemoteModel(Services services);
    ~RemoteModel();
    RemoteModel(const RemoteModel&) = delete;
    RemoteModel& operator=(const RemoteModel&) = delete;

    const Published<std::vector<PairedTV>>& televisions() const { return m_televisions; }
    const Published<std::map<std::string, PairedTV>>& discovered() const { return m_discovered; }
    const Published<std::optional<std::string>>& selectedID() const { return m_selectedID; }
    const Published<std::optional<RemoteState>>& state() const { return m_state; }
    const Published<std::string>& message() const { return m_message; }
    const Published<bool>& busy() const { return m_busy; }

    // Selects the television and polls it; an unknown id selects nothing
    // to poll and leaves the status line as it is.
    void connect(const std::string& id);
    // Pairs a discovered television with the normalised typed code.
    Task<bool> pairWithCode(PairedTV tv, std::string code);
    // Pairs with the television a QR payload names.
    Task<bool> pairWithPayload(std::string payload);
    void saveTelevisions();
    // Browses anew and reconnects the selected television.
    void refreshDiscovery();

    RemoteKeychain& keychain() { return m_keychain; }
    std::unique_ptr<RemoteClient> makeClient(const PairedTV& tv) const;
    const RemoteClient* client() const { return m_client.get(); }

    // The discovery events, as the browser reports them.
    void serviceFound(const ServiceName& service);
    void serviceRemoved(const ServiceName& service);
    void serviceResolved(const ResolvedService& resolved);

private:
    Task<void> pollingLoop();
    Task<void> refreshState();
    // A television to pair, and how a client of it asks for a token.
    struct PairingAsk {
        PairedTV tv;
        std::function<Task<std::string>(RemoteClient&)> exchange;
    };
    // One pairing at a time: the token goes to the keyring, then the
    // television joins the list. A failure (`ask` may throw too) is shown
    // and gives false.
    Task<bool> pair(std::function<PairingAsk()> ask);
    void adopt(const PairedTV& tv);
    void loadTelevisions();

    Clock& m_clock;
    UserDefaults& m_defaults;
    ServiceBrowser& m_browser;
    ClientFactory m_makeClient;
    RemoteKeychain m_keychain;

    Published<std::vector<PairedTV>> m_televisions;
    Published<std::map<std::string, PairedTV>> m_discovered;
    Published<std::optional<std::string>> m_selectedID;
    Published<std::optional<RemoteState>> m_state;
    Published<std::string> m_message{std::string(kInitialMessage)};
    Published<bool> m_busy{false};

    std::unique_ptr<RemoteClient> m_client;
    TaskHandle m_polling;
    // The television whose state request is in flight, if any.
    std::optional<std::string> m_pendingStateFor;
    // Counts applied poll answers, so a late cancellation notice knows
    // whether a newer answer came first.
    std::uint64_t m_answers = 0;
    std::vector<ServiceName> m_services;
    Lifetime m_lifetime;
};

} // namespace aurelune::remote
