/*
 * Leads the user through sending a video: choose a television or pair one, read its token, ask for
 * its state, confirm a replacement, then request playback. Each step runs only if the one before
 * it succeeded. Declining a question ends the flow silently, while a missing token or a failed
 * request ends it with an alert.
 */
#include "remote/TelevisionFlows.hpp"

namespace aurelune::remote {

namespace {

constexpr const char* kSend = "Envoyer";
constexpr const char* kPairByCode = "Associer une TV avec un code";
constexpr const char* kCancel = "Annuler";
constexpr const char* kReplace = "Remplacer";

// The user's computer is "cet ordinateur" here; the "Sur la TV" paragraph
// names the television application's own menus as they stand.
constexpr const char* kChooseText =
    "Choisissez une TV associée à cet ordinateur. Aurelune doit être ouvert sur la TV, avec le "
    "même réseau local et le même fournisseur.";
constexpr const char* kNoTelevisionText =
    "Associez votre TV en saisissant sur cet ordinateur le code affiché dans Aurelune sur la "
    "télévision.\n\n"
    "Sur la TV : Réglages → Télécommande iPhone / iPad → Associer un Mac, iPhone ou iPad.\n\n"
    "Pour envoyer une vidéo, les deux appareils doivent être sur le même réseau local, avec le "
    "même fournisseur.";
constexpr const char* kPairAgainText = "Associez à nouveau cette télévision.";

} // namespace

TelevisionFlows::TelevisionFlows(Clock& clock, RemoteModel& model, Prompter& prompter,
                                 FilePicker& files, QrImageReader readQr)
    : m_clock(clock), m_model(model), m_prompter(prompter), m_files(files),
      m_readQr(std::move(readQr)) {}

Task<void> TelevisionFlows::alert(std::string informative) {
    Prompt prompt;
    prompt.message = kTitle;
    prompt.informative = std::move(informative);
    prompt.buttons = {"OK"};
    co_await m_prompter.ask(std::move(prompt));
}

Task<void> TelevisionFlows::sendToTelevision(json::Value payload) {
    PairedTV chosen;
    while (true) {
        // A copy, because the model's list may change while the prompt is open. The choices are
        // added in its order, so the answer's index fits this copy.
        auto televisions = m_model.televisions().get();
        Prompt choice;
        choice.message = kTitle;
        if (televisions.empty()) {
            choice.informative = kNoTelevisionText;
            choice.buttons = {kPairByCode, kCancel};
        } else {
            choice.informative = kChooseText;
            choice.accessory = Prompt::Accessory::Choice;
            for (const auto& tv : televisions) {
                choice.choices.push_back(tv.name);
            }
            choice.buttons = {kSend, kPairByCode, kCancel};
        }
        auto answer = co_await m_prompter.ask(std::move(choice));
        if (!televisions.empty() && answer.button == kSend) {
            // With two televisions only 0 and 1 are valid; no choice at all also ends the flow.
            if (!answer.choice || *answer.choice >= televisions.size()) {
                co_return;
            }
            chosen = televisions[*answer.choice];
            break;
        }
        // Covers cancelling and whatever else is not a request to pair.
        if (answer.button != kPairByCode) {
            co_return;
        }
        if (!co_await pairTelevision()) {
            co_return;
        }
        // Paired: the choice again, now listing the new television.
    }

    // A user's action: the keyring may show its unlock prompt here.
    auto token = co_await m_model.keychain().token(chosen.id);
    if (!token) {
        co_await alert(kPairAgainText);
        co_return;
    }
    // A client apart from the polled one, so a change of selection does not replace it midway.
    auto client = m_model.makeClient(chosen);
    std::optional<RemoteState> state;
    // C++ forbids co_await in a catch handler, so the text is carried out and the alert shown
    // afterwards.
    std::string failure;
    try {
        // Not moved, as the play request needs the same token.
        state = co_await client->fetchState(*token);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (!state) {
        co_await alert(failure);
        co_return;
    }
    // An empty optional does not equal true, so a television that does not say whether it plays
    // gets the video without a question.
    if (state->playing == true) {
        Prompt question;
        question.message = "Remplacer la vidéo en cours sur " + chosen.name + " ?";
        question.buttons = {kReplace, kCancel};
        auto answer = co_await m_prompter.ask(std::move(question));
        if (answer.button != kReplace) {
            co_return;
        }
        // Added only once the user has agreed; otherwise the payload goes out as the caller built
        // it.
        payload["replace"] = true;
    }
    // A flag of its own, since an exception's text may be empty and would not tell failure from
    // success.
    bool sent = false;
    try {
        co_await client->request("play", std::move(payload), *token);
        sent = true;
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (!sent) {
        co_await alert(failure);
        co_return;
    }
    co_await alert("Envoi accepté par " + chosen.name + ". La TV prépare la lecture.");
}

} // namespace aurelune::remote
