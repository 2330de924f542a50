/*
 * Keeps the selected television polled and turns what happens into published values. Startup, a
 * finished pairing, a renewed discovery and a changed address go through connect(), which replaces
 * both the client and the polling task. Each polling round reads the token, asks for the state and
 * applies the answer only if the selection has not moved meanwhile. Pairing runs as a task of its
 * own behind the busy flag: it stores the token, then lists, saves and connects the television.
 */
#include "remote/RemoteModel.hpp"

#include "platform/MainContextPost.hpp"
#include "platform/Sleep.hpp"
#include "remote/PairingCode.hpp"

#include <algorithm>
#include <gio/gio.h>

namespace aurelune::remote {

namespace {

// GLib's own words for a cancelled operation, in the user's language.
std::string cancelledOperationText() {
    // Cancelling an unused GCancellable makes GLib fill in its translated error without running an
    // operation.
    GCancellable* cancellable = g_cancellable_new();
    g_cancellable_cancel(cancellable);
    GError* error = nullptr;
    g_cancellable_set_error_if_cancelled(cancellable, &error);
    std::string text = error ? error->message : "Operation was cancelled";
    g_clear_error(&error);
    g_object_unref(cancellable);
    return text;
}

// Clears `busy` however a pairing ends, its task dropped included.
class BusyReset {
public:
    BusyReset(Published<bool>& busy, std::weak_ptr<void> alive)
        : m_busy(busy), m_alive(std::move(alive)) {}
    ~BusyReset() {
        // The flag is a member of the model, and a dropped task may be destroyed after the model
        // is gone, so it is touched only while the lifetime lasts.
        if (!m_alive.expired()) {
            m_busy.set(false);
        }
    }
    BusyReset(const BusyReset&) = delete;
    BusyReset& operator=(const BusyReset&) = delete;

private:
    Published<bool>& m_busy;
    std::weak_ptr<void> m_alive;
};

} // namespace

RemoteModel::RemoteModel(Services services)
    : m_clock(services.clock), m_defaults(services.defaults), m_browser(services.browser),
      m_makeClient(std::move(services.makeClient)), m_keychain(services.secrets) {
    // The list comes first, as a resolved service is matched against it, and the handlers are set
    // before browsing so that no event is missed.
    loadTelevisions();
    m_browser.setHandlers({[this](const ServiceName& service) { serviceFound(service); },
                           [this](const ServiceName& service) { serviceRemoved(service); },
                           [this](const ResolvedService& resolved) { serviceResolved(resolved); }});
    m_browser.browse(kServiceType, kServiceDomain);
    // adopt() appends, so the first entry is the one paired longest ago: with A then B paired, A
    // is connected at startup until it is paired again and moves behind B.
    if (!m_televisions.get().empty()) {
        connect(m_televisions.get().front().id);
    }
}

RemoteModel::~RemoteModel() {
    // The polling and the handlers both use this object, so they are detached before its members
    // go.
    m_polling.cancel();
    m_browser.setHandlers({});
    m_browser.stop();
}

void RemoteModel::loadTelevisions() {
    auto stored = m_defaults.get(kDefaultsKey);
    if (!stored || !stored->is_array()) {
        return;
    }
    std::vector<PairedTV> televisions;
    for (const auto& element : *stored) {
        auto tv = PairedTV::fromJson(element);
        if (!tv) {
            return; // one bad element: none, and the stored value stays until the next save
        }
        televisions.push_back(std::move(*tv));
    }
    m_televisions.set(std::move(televisions));
}

void RemoteModel::saveTelevisions() {
    auto list = json::Value::array();
    for (const auto& tv : m_televisions.get()) {
        list.push_back(tv.toJson());
    }
    m_defaults.set(kDefaultsKey, std::move(list));
}

std::unique_ptr<RemoteClient> RemoteModel::makeClient(const PairedTV& tv) const {
    if (m_makeClient) {
        return m_makeClient(tv);
    }
    return std::make_unique<RemoteClient>(m_clock, tv);
}

void RemoteModel::connect(const std::string& id) {
    // A dropped task is never resumed, so the request it waited on cannot
    // end with its cancellation error by itself: say it here, as that
    // error would have, when the same television is selected again.
    bool reselecting = m_pendingStateFor == id;
    // The old loop may be waiting inside a call on the current client, so it is cancelled before
    // that client is replaced.
    m_polling.cancel();
    m_polling = {};
    m_pendingStateFor.reset();
    m_state.set(std::nullopt);
    m_selectedID.set(id);
    const auto& televisions = m_televisions.get();
    auto it = std::find_if(televisions.begin(), televisions.end(),
                           [&](const PairedTV& tv) { return tv.id == id; });
    // The selection already holds the unknown id here; without a client or a polling task nothing
    // is asked.
    if (it == televisions.end()) {
        m_client.reset();
        return;
    }
    m_client = makeClient(*it);
    m_message.set("Connexion à " + it->name + "…");
    if (reselecting) {
        std::weak_ptr<void> alive = m_lifetime.weak();
        // If the count is 4 now and the new polling applies an answer before the notice runs, it
        // is 5 and the notice is dropped instead of hiding that answer.
        auto answersBefore = m_answers;
        postToMainContext([this, alive, id, answersBefore] {
            if (alive.expired() || m_answers != answersBefore || m_selectedID.get() != id) {
                return;
            }
            m_state.set(std::nullopt);
            m_message.set(cancelledOperationText());
        });
    }
    m_polling = spawn(pollingLoop(), m_lifetime.weak());
}

// Has no exit of its own: connect() or the destructor cancels it. The pause starts after the
// answer, so requests do not overlap; one that takes 3 s is followed by the next about 4 s after
// it began.
Task<void> RemoteModel::pollingLoop() {
    while (true) {
        co_await refreshState();
        co_await sleepFor(m_clock, kPollPauseSeconds);
    }
}

Task<void> RemoteModel::refreshState() {
    if (!m_client) {
        co_return;
    }
    std::string id = m_client->tv().id;
    // Polling runs without the user asking, so it takes the token only from an unlocked keyring.
    // Without one the round ends with state and message untouched, and the next round tries again.
    // The client is checked anew because the wait may have outlasted it.
    auto token = co_await m_keychain.tokenIfUnlocked(id);
    if (!token || !m_client) {
        co_return;
    }
    // Set only for the request itself, so a connect() during the keyring wait or the pause posts
    // no cancellation notice.
    m_pendingStateFor = id;
    std::optional<RemoteState> answer;
    std::string failure;
    try {
        answer = co_await m_client->fetchState(std::move(*token));
    } catch (const std::exception& error) {
        failure = error.what();
    }
    m_pendingStateFor.reset();
    if (m_selectedID.get() != id) {
        co_return; // the selection moved while the request ran
    }
    // Failures count too, being just as much newer than a pending notice.
    ++m_answers;
    if (answer) {
        // Read before the answer is moved away.
        bool canType = answer->canType;
        m_state.set(std::move(answer));
        m_message.set(canType ? kTypingMessage : kConnectedMessage);
    } else {
        m_state.set(std::nullopt);
        m_message.set(failure);
    }
}

Task<bool> RemoteModel::pairWithCode(PairedTV tv, std::string code) {
    return pair([tv = std::move(tv), code = std::move(code)]() -> PairingAsk {
        return {tv, [code](RemoteClient& client) { return client.pairWithCode(code); }};
    });
}

Task<bool> RemoteModel::pairWithPayload(std::string payload) {
    return pair([payload = std::move(payload)]() -> PairingAsk {
        // Parsed inside the closure, so that an exception lands in the try block of pair() and is
        // shown like other failures.
        auto code = PairingCode::parse(payload);
        return {code.pairedTV(), [secret = code.secret()](RemoteClient& client) {
                    return client.pairWithSecret(secret);
                }};
    });
}

Task<bool> RemoteModel::pair(std::function<PairingAsk()> ask) {
    // No suspension lies between this test and setting the flag, so on the main thread two
    // pairings cannot both pass. The second gives false and leaves the message alone.
    if (m_busy.get()) {
        co_return false;
    }
    m_busy.set(true);
    BusyReset reset(m_busy, m_lifetime.weak());
    std::optional<std::string> failure;
    PairedTV tv;
    try {
        auto pairing = ask();
        tv = pairing.tv;
        auto client = makeClient(tv);
        auto token = co_await pairing.exchange(*client);
        client.reset();
        // Stored before adopt(), whose connect() starts a polling that needs the token. If storing
        // fails, the television is not listed.
        co_await m_keychain.saveToken(std::move(token), tv.id);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (failure) {
        m_message.set(*failure);
        co_return false;
    }
    adopt(tv);
    co_return true;
}

void RemoteModel::adopt(const PairedTV& tv) {
    auto televisions = m_televisions.get();
    // Pairing a known television again replaces its entry and moves it to the end: A, B becomes B,
    // A. The list is published before connect(), which looks the id up there.
    std::erase_if(televisions, [&](const PairedTV& other) { return other.id == tv.id; });
    televisions.push_back(tv);
    m_televisions.set(std::move(televisions));
    saveTelevisions();
    connect(tv.id);
}

void RemoteModel::refreshDiscovery() {
    m_browser.stop();
    m_browser.browse(kServiceType, kServiceDomain);
    // A copy, since connect() takes the id by reference and overwrites m_selectedID.
    if (auto selected = m_selectedID.get()) {
        connect(*selected);
    }
}

} // namespace aurelune::remote
