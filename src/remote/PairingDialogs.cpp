/*
 * Runs the two ways of pairing: choosing a discovered television and typing its code, or reading a
 * photo of its QR code. The first asks again after a malformed code or a failed exchange, and ends
 * on success, on leaving, or by passing over to the photo. The photo way makes a single attempt.
 * Both leave the exchange to m_model, show its message() when it fails, and give true only when it
 * reports success.
 */
#include "platform/Sleep.hpp"
#include "remote/ManualPairingProtocol.hpp"
#include "remote/TelevisionFlows.hpp"
#include "remote/TelevisionSort.hpp"

namespace aurelune::remote {

namespace {

// The button labels also identify the answer, which is compared by text, so two buttons of one
// prompt must never share a label.
constexpr const char* kPairTitle = "Associer une TV avec un code";
constexpr const char* kPair = "Associer";
constexpr const char* kRefresh = "Actualiser les TV";
constexpr const char* kSearch = "Rechercher";
constexpr const char* kUsePhoto = "Utiliser une photo du QR code";
constexpr const char* kCancel = "Annuler";

constexpr const char* kPairText =
    "Sur la TV : Aurelune → Réglages → Télécommande iPhone / iPad → Associer un Mac, iPhone ou "
    "iPad.\n\n"
    "Sélectionnez cette TV et saisissez le code affiché. Il est valable trois minutes.";
constexpr const char* kNothingFoundText =
    "Aucune TV compatible détectée. Ouvrez l’association sur la TV, puis cliquez sur "
    "Rechercher. Une mise à jour d’Aurelune sur la TV peut être nécessaire.";
constexpr const char* kCodeLengthText =
    "Saisissez les 12 caractères du code affiché sur la TV. Les espaces et les tirets sont "
    "facultatifs.";
constexpr const char* kPhotoTitle =
    "Choisissez une photo du QR code affiché dans Aurelune sur la TV (valable trois minutes).";
constexpr const char* kUnreadableText = "Cette image ne peut pas être lue.";
constexpr const char* kNoCodeText = "Aucun QR code Aurelune trouvé dans cette image.";

// Ten pauses of 0.2 seconds: the dialog opens after about two seconds at most when nothing is
// found.
constexpr int kDiscoveryChecks = 10;
constexpr double kDiscoveryPauseSeconds = 0.2;

} // namespace

Task<bool> TelevisionFlows::pairTelevision() {
    while (true) {
        // Discovery goes on meanwhile: give it up to ten short pauses.
        for (int check = 0; check < kDiscoveryChecks; ++check) {
            // While a television is listed, the remaining passes run through without sleeping.
            if (m_model.discovered().get().empty()) {
                co_await sleepFor(m_clock, kDiscoveryPauseSeconds);
            }
        }
        // The answer comes back as a position, so it needs a list that stays fixed while the
        // dialog is open, whatever discovery adds or drops meanwhile.
        std::vector<PairedTV> snapshot;
        for (const auto& [name, tv] : m_model.discovered().get()) {
            snapshot.push_back(tv);
        }
        snapshot = sortTelevisionsByName(std::move(snapshot));

        Prompt prompt;
        prompt.message = kPairTitle;
        prompt.informative = kPairText;
        if (snapshot.empty()) {
            prompt.informative += std::string("\n\n") + kNothingFoundText;
            prompt.buttons = {kSearch, kUsePhoto, kCancel};
        } else {
            prompt.accessory = Prompt::Accessory::Pairing;
            for (const auto& tv : snapshot) {
                // Same order as the snapshot and equal names kept, so position n in the drop-down
                // is snapshot[n].
                prompt.choices.push_back(tv.name);
            }
            prompt.buttons = {kPair, kRefresh, kUsePhoto, kCancel};
        }
        auto answer = co_await m_prompter.ask(std::move(prompt));

        if (answer.button == kUsePhoto) {
            co_return co_await pairTelevisionFromPhoto();
        }
        if (answer.button == kRefresh || (snapshot.empty() && answer.button == kSearch)) {
            m_model.refreshDiscovery();
            continue;
        }
        // Cancelling and closing the dialog both end here, without an alert.
        if (snapshot.empty() || answer.button != kPair) {
            co_return false;
        }
        // Guards the index used below: the position may be absent, and one past the end would read
        // outside the vector.
        if (!answer.choice || *answer.choice >= snapshot.size()) {
            co_return false;
        }
        // Checked before any exchange, so a malformed code gets the text about the 12 characters
        // and no request is made. The next prompt is built anew and does not carry over what was
        // typed.
        auto code = ManualPairingProtocol::normalizedCode(answer.typedCode);
        if (!code) {
            co_await alert(kCodeLengthText);
            continue;
        }
        if (co_await m_model.pairWithCode(snapshot[*answer.choice], *code)) {
            co_return true;
        }
        co_await alert(m_model.message().get());
    }
}

Task<bool> TelevisionFlows::pairTelevisionFromPhoto() {
    auto path = co_await m_files.pickImage(kPhotoTitle);
    if (!path) {
        co_return false;
    }
    // Read on the main thread: about a tenth of a second for a large photo.
    auto read = m_readQr ? m_readQr(*path) : QrReadResult{QrReadResult::Outcome::Unreadable, {}};
    // Without a reader in m_readQr the outcome is also Unreadable, so the user gets this same
    // alert.
    if (read.outcome == QrReadResult::Outcome::Unreadable) {
        co_await alert(kUnreadableText);
        co_return false;
    }
    if (read.outcome == QrReadResult::Outcome::NotFound) {
        co_await alert(kNoCodeText);
        co_return false;
    }
    // Any outcome but the two above counts as found. The payload holds the pairing secret and is
    // moved on, not kept here.
    if (co_await m_model.pairWithPayload(std::move(read.payload))) {
        co_return true;
    }
    co_await alert(m_model.message().get());
    co_return false;
}

} // namespace aurelune::remote
