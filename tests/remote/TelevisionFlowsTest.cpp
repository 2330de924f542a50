#include "remote/TelevisionFlows.hpp"

#include "remote/QrPairingImage.hpp"
#include "remote/RemoteError.hpp"
#include "support/FakeClock.hpp"
#include "support/FakeServiceBrowser.hpp"
#include "support/MainLoop.hpp"
#include "support/MemorySecretStore.hpp"
#include "support/PairedTelevisions.hpp"
#include "support/QrImages.hpp"
#include "support/ScriptedPrompter.hpp"
#include "support/StandInTelevision.hpp"
#include "support/TaskOutcome.hpp"
#include "support/TempDir.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace aurelune::remote {
namespace {

using testing::runUntil;
using testing::TelevisionReply;
using testing::TelevisionRequest;

// The text expected, word for word, in the dialog that sendToTelevision() opens while no
// television is paired.
const char* kNoTelevisionText =
    "Associez votre TV en saisissant sur cet ordinateur le code affiché dans Aurelune sur la "
    "télévision.\n\nSur la TV : Réglages → Télécommande iPhone / iPad → Associer un Mac, iPhone "
    "ou iPad.\n\nPour envoyer une vidéo, les deux appareils doivent être sur le même réseau "
    "local, avec le même fournisseur.";

class TelevisionFlowsTest : public ::testing::Test {
protected:
    TelevisionFlowsTest() {
        model = std::make_unique<RemoteModel>(
            RemoteModel::Services{clock, defaults, secrets, browser,
                                  testing::clientsReaching(television, clock)});
        flows =
            std::make_unique<TelevisionFlows>(clock, *model, prompter, files, &readPairingImage);
    }
    ~TelevisionFlowsTest() override {
        flows.reset();
        model.reset();
    }

    // Runs a flow to its end, moving the fake clock on so that its pauses
    // pass (each exchange with the stand-in takes far less than its limit).
    template <typename T> std::shared_ptr<testing::TaskOutcome<T>> drive(Task<T> task) {
        // Up to 400 rounds of 0.02 s real and 0.2 s fake time, so a flow that hangs is given up
        // after about 8 real seconds and 80 fake ones. The clock moves only while the task is
        // unfinished, so an ended flow leaves time where it was.
        auto outcome = testing::startTask(std::move(task));
        for (int step = 0; step < 400 && !outcome->done; ++step) {
            runUntil([&] { return outcome->done; }, 0.02);
            if (!outcome->done) {
                clock.advance(0.2);
            }
        }
        EXPECT_TRUE(outcome->done);
        return outcome;
    }
    // Adds a paired television the way a restart would find it: the longer list goes to the
    // defaults, then model and flows are rebuilt on it. Calls add up, so pairing twice gives two
    // entries in call order. With withToken false the television is listed but gets no token.
    void pair(const PairedTV& tv, bool withToken = true) {
        auto list = model->televisions().get();
        list.push_back(tv);
        testing::storeTelevisions(defaults, list);
        // A fresh model reads what is stored, as at start.
        flows.reset();
        // The old model must go before the new one is built, and the flows before the model they
        // were given.
        model.reset();
        model = std::make_unique<RemoteModel>(
            RemoteModel::Services{clock, defaults, secrets, browser,
                                  testing::clientsReaching(television, clock)});
        flows =
            std::make_unique<TelevisionFlows>(clock, *model, prompter, files, &readPairingImage);
        if (withToken) {
            secrets.put(RemoteKeychain::kService, tv.id, television.token);
        }
    }
    // The name stays Salon whatever the id, which lets a test create televisions that a user could
    // not tell apart by name.
    PairedTV salon(std::string id = "tv-salon-01") const {
        return {std::move(id), "Salon", "192.168.1.20", 8443, television.fingerprint()};
    }
    void discover(const std::string& instance, const std::string& name,
                  const std::string& deviceId) {
        browser.find(instance);
        browser.resolved(
            instance, "tv.local", 8443,
            std::map<std::string, std::string>{{"pairing", "code-v1"},
                                               {"deviceId", deviceId},
                                               {"fingerprint", television.fingerprint()},
                                               {"name", name}});
    }
    std::vector<TelevisionRequest> plays() const { return television.requestsTo("play"); }
    const Prompt& last() const { return prompter.shown.back(); }

    testing::FakeClock clock;
    testing::TempDir folder;
    UserDefaults defaults{folder / "defaults.json"};
    testing::MemorySecretStore secrets;
    testing::FakeServiceBrowser browser;
    testing::StandInTelevision television;
    testing::ScriptedPrompter prompter;
    testing::ScriptedFilePicker files;
    std::unique_ptr<RemoteModel> model;
    std::unique_ptr<TelevisionFlows> flows;
    const json::Value payload = {{"itemKey", "film:12"}, {"title", "Le Film"}, {"start", 42}};
};

TEST_F(TelevisionFlowsTest, WithoutTelevisionOffersOnlyPairing) {
    prompter.then("Annuler");
    drive(flows->sendToTelevision(payload));
    ASSERT_EQ(prompter.shown.size(), 1u);
    const auto& prompt = prompter.shown[0];
    EXPECT_EQ(prompt.message, "Regarder sur la TV");
    EXPECT_EQ(prompt.informative, kNoTelevisionText);
    EXPECT_EQ(prompt.buttons,
              (std::vector<std::string>{"Associer une TV avec un code", "Annuler"}));
    EXPECT_EQ(prompt.accessory, Prompt::Accessory::None);
}

// Three dialogs follow each other: the one without televisions, the pairing dialog, then the
// choice, which now has a list and an Envoyer button. Cancelling there sends nothing.
TEST_F(TelevisionFlowsTest, APairingFromTheChoiceShowsTheChoiceAgainWithTheNewTelevision) {
    discover("Aurelune-tv-salon-01", "TV du salon", television.deviceId);
    prompter.then("Associer une TV avec un code");
    prompter.then("Associer", 0, "abcd efgh-jklm");
    prompter.then("Annuler");
    drive(flows->sendToTelevision(payload));
    ASSERT_EQ(prompter.shown.size(), 3u);
    EXPECT_EQ(prompter.shown[1].message, "Associer une TV avec un code");
    EXPECT_EQ(prompter.shown[2].choices, (std::vector<std::string>{"TV du salon"}));
    EXPECT_EQ(prompter.shown[2].buttons,
              (std::vector<std::string>{"Envoyer", "Associer une TV avec un code", "Annuler"}));
    EXPECT_EQ(prompter.shown[2].accessory, Prompt::Accessory::Choice);
    EXPECT_TRUE(plays().empty());
}

// Unlike a completed pairing, a cancelled one does not lead back to the choice: the second dialog
// is the last.
TEST_F(TelevisionFlowsTest, ACancelledPairingEndsTheSending) {
    discover("Aurelune-tv-salon-01", "TV du salon", television.deviceId);
    prompter.then("Associer une TV avec un code");
    prompter.then("Annuler");
    drive(flows->sendToTelevision(payload));
    EXPECT_EQ(prompter.shown.size(), 2u);
}

TEST_F(TelevisionFlowsTest, SendsToTheChosenTelevision) {
    struct Row {
        const char* name;
        std::optional<json::Value> playing;        // the state's "playing"; none: absent
        std::vector<std::string> answers;          // after "Envoyer"
        json::Value pageExtra;                     // merged into the page's payload
        std::optional<json::Value> sent;           // the play body; none: nothing sent
        std::vector<std::string> shownAfterChoice; // message + informative of each
    };
    const std::string success =
        "Regarder sur la TV|Envoi accepté par Salon. La TV prépare la lecture.";
    const std::string question = "Remplacer la vidéo en cours sur Salon ?|";
    auto withReplace = payload;
    withReplace["replace"] = true;
    // Absent, false and null are alike: the video goes out unchanged and no question is asked.
    // With true, the question comes first; Annuler stops before the play request, while Remplacer
    // sends the page's payload with replace set to true, even over a false the page had put there.
    const Row rows[] = {
        {"PlayingAbsent", std::nullopt, {}, json::Value::object(), payload, {success}},
        {"PlayingFalse", false, {}, json::Value::object(), payload, {success}},
        {"PlayingNull", nullptr, {}, json::Value::object(), payload, {success}},
        {"PlayingTrueCancelled",
         true,
         {"Annuler"},
         json::Value::object(),
         std::nullopt,
         {question}},
        {"PlayingTrueReplacedOverThePagesFalse",
         true,
         {"Remplacer"},
         {{"replace", false}},
         withReplace,
         {question, success}},
    };
    pair(salon());
    // The dialogs must use the stored name, Salon; this other name would show up in them if the
    // flow took the one from the state.
    television.state["name"] = "Nom que la TV se donne";
    // The model's own poll would ask the same television: a keyring locked
    // to it leaves the stand-in to the flow, whose read may unlock.
    secrets.locked = true;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts from a state without the key; a row holding JSON null sets it to null, which
        // differs from leaving it out.
        television.state.erase("playing");
        if (row.playing) {
            television.state["playing"] = *row.playing;
        }
        auto page = payload;
        page.update(row.pageExtra);
        prompter.shown.clear();
        prompter.then("Envoyer", 0);
        for (const auto& answer : row.answers) {
            prompter.then(answer);
        }
        auto before = plays().size();
        auto message = model->message().get();
        drive(flows->sendToTelevision(page));
        EXPECT_EQ(plays().size(), before + (row.sent ? 1 : 0));
        if (row.sent) {
            EXPECT_EQ(plays().back().json(), *row.sent);
            EXPECT_EQ(*plays().back().header("authorization"), "Bearer " + television.token);
        }
        std::vector<std::string> shown;
        for (std::size_t i = 1; i < prompter.shown.size(); ++i) {
            shown.push_back(prompter.shown[i].message + "|" + prompter.shown[i].informative);
        }
        EXPECT_EQ(shown, row.shownAfterChoice);
        if (!prompter.shown.empty() && row.sent) {
            EXPECT_EQ(prompter.shown.back().buttons, (std::vector<std::string>{"OK"}));
        }
        EXPECT_EQ(model->message().get(), message);
    }
    // Still the prompts of the last row: choice, question and success.
    ASSERT_EQ(prompter.shown.size(), 3u);
    EXPECT_EQ(prompter.shown[1].buttons, (std::vector<std::string>{"Remplacer", "Annuler"}));
}

TEST_F(TelevisionFlowsTest, FailuresEndInAnAlertAndChangeNothing) {
    struct Row {
        const char* name;
        std::function<void()> script;
        std::string text;
        bool played;
    };
    // The television's own error text is shown when the reply has one, else a fixed text. An
    // unreadable state stops the flow before the play request, so played is false there.
    const Row rows[] = {
        {"PlayRefusedWithText",
         [&] { television.script("play", TelevisionReply(403, R"({"error":"x"})")); }, "x", true},
        {"PlayRefusedPlainly", [&] { television.script("play", TelevisionReply(500, "")); },
         texts::kCommandRefused, true},
        {"StateNotDecodable", [&] { television.script("state", TelevisionReply(200, "{}")); },
         texts::kUnexpectedData, false},
    };
    pair(salon());
    secrets.locked = true;  // no poll of the model's own meanwhile
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.script();
        prompter.shown.clear();
        prompter.then("Envoyer", 0);
        auto before = plays().size();
        auto message = model->message().get();
        auto televisions = model->televisions().get();
        drive(flows->sendToTelevision(payload));
        ASSERT_EQ(prompter.shown.size(), 2u);
        EXPECT_EQ(prompter.shown[1].message, "Regarder sur la TV");
        EXPECT_EQ(prompter.shown[1].informative, row.text);
        EXPECT_EQ(plays().size(), before + (row.played ? 1 : 0));
        EXPECT_EQ(model->message().get(), message);
        EXPECT_EQ(model->televisions().get(), televisions);
        // Even after a 403 the token stays, so a refused command does not undo the pairing.
        ASSERT_TRUE(secrets.item(RemoteKeychain::kService, salon().id));
        television.unscript("play");
        television.unscript("state");
    }
}

TEST_F(TelevisionFlowsTest, AWrongCertificateGetsNothing) {
    auto wrong = salon();
    wrong.fingerprint = std::string(64, 'e');
    pair(wrong);
    prompter.then("Envoyer", 0);
    drive(flows->sendToTelevision(payload));
    ASSERT_EQ(prompter.shown.size(), 2u);
    EXPECT_FALSE(prompter.shown[1].informative.empty());
    EXPECT_TRUE(television.requests().empty());
}

// Both entries read Salon, so the position in the list has to decide. Position 0 has no token and
// ends in a call to pair again without contacting the television; position 1 makes two requests,
// one for the state and one to play. The model's polls do not disturb the counts, as it selects
// the first stored entry, the one without a token.
TEST_F(TelevisionFlowsTest, TheChosenPositionPicksAmongEqualNames) {
    pair(salon("tv-without-token"), false);
    pair(salon("tv-salon-01"));
    struct Row {
        std::size_t position;
        std::string text;
        std::size_t requests;
    };
    for (const auto& row : {Row{0, "Associez à nouveau cette télévision.", 0},
                            Row{1, "Envoi accepté par Salon. La TV prépare la lecture.", 2}}) {
        SCOPED_TRACE(row.position);
        prompter.shown.clear();
        prompter.then("Envoyer", row.position);
        auto before = television.requests().size();
        drive(flows->sendToTelevision(payload));
        ASSERT_EQ(prompter.shown.size(), 2u);
        EXPECT_EQ(prompter.shown[0].choices, (std::vector<std::string>{"Salon", "Salon"}));
        EXPECT_EQ(prompter.shown[1].informative, row.text);
        EXPECT_EQ(television.requests().size(), before + row.requests);
    }
}

// In the first half one television is known, so the dialog opens without the clock moving, and the
// flow ends although no answer was queued.
TEST_F(TelevisionFlowsTest, ThePairingDialogWaitsForDiscoveryOnlyWhenNothingIsKnown) {
    discover("Aurelune-a", "Salon", "a");
    auto known = testing::startTask(flows->pairTelevision());
    testing::runFor(0.05);
    ASSERT_EQ(prompter.shown.size(), 1u) << "shown at once";
    EXPECT_TRUE(known->done);
    browser.remove("Aurelune-a");

    prompter.shown.clear();
    auto waiting = testing::startTask(flows->pairTelevision());
    // Nine pauses of 0.2 s make 1.8 s, and the tenth brings it to 2 s, when the dialog opens even
    // with nothing found. The loop runs before each step so that the flow has begun its next
    // pause; a single jump of the clock could pass only one.
    for (int sleep = 0; sleep < 9; ++sleep) {
        testing::runFor(0.01);
        clock.advance(0.2);
    }
    testing::runFor(0.01);
    EXPECT_TRUE(prompter.shown.empty()) << "nine pauses are not enough";
    clock.advance(0.2);
    ASSERT_TRUE(runUntil([&] { return !prompter.shown.empty(); }, 5));
    const auto& prompt = prompter.shown[0];
    // With no television to select, neither a code field nor the Associer button is offered.
    EXPECT_EQ(prompt.buttons,
              (std::vector<std::string>{"Rechercher", "Utiliser une photo du QR code", "Annuler"}));
    EXPECT_EQ(prompt.accessory, Prompt::Accessory::None);
    EXPECT_TRUE(prompt.informative.ends_with(
        "\n\nAucune TV compatible détectée. Ouvrez l’association sur la TV, puis cliquez sur "
        "Rechercher. Une mise à jour d’Aurelune sur la TV peut être nécessaire."));
    ASSERT_TRUE(waiting->done);
    EXPECT_EQ(waiting->value, false);
}

TEST_F(TelevisionFlowsTest, ThePairingDialogListsTelevisionsByName) {
    discover("Aurelune-1", "Salon", "a1");
    discover("Aurelune-2", "chambre", "a2");
    discover("Aurelune-3", "Bureau 10", "a3");
    discover("Aurelune-4", "Bureau 9", "a4");
    drive(flows->pairTelevision());
    ASSERT_EQ(prompter.shown.size(), 1u);
    const auto& prompt = prompter.shown[0];
    EXPECT_EQ(prompt.message, "Associer une TV avec un code");
    EXPECT_EQ(prompt.informative,
              "Sur la TV : Aurelune → Réglages → Télécommande iPhone / iPad → Associer un Mac, "
              "iPhone ou iPad.\n\nSélectionnez cette TV et saisissez le code affiché. Il est "
              "valable trois minutes.");
    EXPECT_EQ(prompt.accessory, Prompt::Accessory::Pairing);
    // This is neither the order of discovery nor byte order: numbers compare by value, so Bureau 9
    // precedes Bureau 10, and case is ignored, so chambre comes before Salon, where byte order
    // would put capitals first.
    EXPECT_EQ(prompt.choices,
              (std::vector<std::string>{"Bureau 9", "Bureau 10", "chambre", "Salon"}));
    EXPECT_EQ(prompt.buttons,
              (std::vector<std::string>{"Associer", "Actualiser les TV",
                                        "Utiliser une photo du QR code", "Annuler"}));
}

TEST_F(TelevisionFlowsTest, ThePairingDialogAnswersEachButton) {
    const std::string codeText =
        "Saisissez les 12 caractères du code affiché sur la TV. Les espaces et les tirets sont "
        "facultatifs.";
    struct Row {
        const char* name;
        std::vector<std::tuple<std::string, std::string>> answers; // button, typed code
        bool paired;
        std::vector<std::string> shown; // message|informative after the first dialog
        std::size_t pairCodeRequests;
        int refreshes;
    };
    const std::string dialog = "Associer une TV avec un code";
    // Spaces and hyphens are dropped and lower case is accepted, so abcd efgh-jklm counts as 12
    // characters. Eleven characters, or twelve with 0, I, 1 and O among them, bring up the hint
    // without a request. ABCD-EFGH-JKLN has a valid form and so reaches the television, which
    // refuses it. After a hint, a refusal or a refresh the dialog opens again; cancelling or
    // closing it ends the flow with false.
    const Row rows[] = {
        {"LowercaseWithSpaceAndHyphen", {{"Associer", "abcd efgh-jklm"}}, true, {}, 1, 0},
        {"ElevenCharacters",
         {{"Associer", "ABCD-EFGH-JKL"}, {"Annuler", ""}},
         false,
         {"Regarder sur la TV|" + codeText, dialog},
         0,
         0},
        {"WithAZeroAnOneAnIAndAnO",
         {{"Associer", "ABCD-EFGH-0I1O"}, {"Annuler", ""}},
         false,
         {"Regarder sur la TV|" + codeText, dialog},
         0,
         0},
        {"RefusedThenCancelled",
         {{"Associer", "ABCD-EFGH-JKLN"}, {"Annuler", ""}},
         false,
         {"Regarder sur la TV|Code incorrect.", dialog},
         1,
         0},
        {"RefreshThenCancel", {{"Actualiser les TV", ""}, {"Annuler", ""}}, false, {dialog}, 0, 1},
        {"Cancel", {{"Annuler", ""}}, false, {}, 0, 0},
        {"Dismissed", {{"", ""}}, false, {}, 0, 0},
    };
    discover("Aurelune-tv-salon-01", "TV du salon", television.deviceId);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        prompter.shown.clear();
        for (const auto& [button, code] : row.answers) {
            // Associer needs a position and a code as well; position 0 is the television announced
            // above.
            if (button == "Associer") {
                prompter.then(button, 0, code);
            } else {
                prompter.then(button);
            }
        }
        auto pairCodes = television.requestsTo("pair-code").size();
        auto stops = browser.stops;
        auto outcome = drive(flows->pairTelevision());
        EXPECT_EQ(outcome->value, row.paired);
        std::vector<std::string> shown;
        for (std::size_t i = 1; i < prompter.shown.size(); ++i) {
            // The pairing dialog is noted by its message alone, as its long text is checked in
            // another test.
            shown.push_back(
                prompter.shown[i].message +
                (prompter.shown[i].message == dialog ? "" : "|" + prompter.shown[i].informative));
        }
        EXPECT_EQ(shown, row.shown);
        EXPECT_EQ(television.requestsTo("pair-code").size(), pairCodes + row.pairCodeRequests);
        EXPECT_EQ(browser.stops - stops, row.refreshes);
    }
    // The first row is the one that pairs; the refusals after it neither add an entry nor remove
    // this one. The name is the one from the announcement.
    ASSERT_EQ(model->televisions().get().size(), 1u);
    EXPECT_EQ(model->televisions().get()[0].name, "TV du salon");
}

TEST_F(TelevisionFlowsTest, PairsFromAPhotoOfTheQrCode) {
    const auto payloadText = television.qrPayload("192.168.1.20");
    auto upper = payloadText;
    // The prefix is nine characters long, so this changes its case and nothing else.
    upper.replace(0, 9, "AURELUNE:");
    struct Row {
        const char* name;
        std::function<void(const std::string&)> make;
        std::optional<std::string> alert; // none: paired
    };
    const std::string unreadable = "Cette image ne peut pas être lue.";
    const std::string noCode = "Aucun QR code Aurelune trouvé dans cette image.";
    // The rows separate three ways to fail. A readable picture without a code of ours gets noCode,
    // and that covers a blank one and one whose prefix is in capitals, since case counts. A file
    // that is no image or breaks off halfway gets unreadable. A valid code that the television
    // refuses shows the television's own text. A foreign code placed first must not hide ours.
    const Row rows[] = {
        {"OtherCodeFirst",
         [&](const std::string& p) {
             testing::saveQrPicture({{"other:{\"x\":1}", payloadText}}, p);
         },
         std::nullopt},
        {"TransparentBackground",
         [&](const std::string& p) {
             testing::QrPicture picture{{payloadText}};
             picture.transparentBackground = true;
             testing::saveQrPicture(picture, p);
         },
         std::nullopt},
        {"PrefixInCapitals", [&](const std::string& p) { testing::saveQrPicture({{upper}}, p); },
         noCode},
        {"Blank", [](const std::string& p) { testing::saveQrPicture({}, p); }, noCode},
        {"TextNamedPng", [](const std::string& p) { std::ofstream(p) << "not an image"; },
         unreadable},
        {"CutPng",
         [&](const std::string& p) {
             testing::saveQrPicture({{payloadText}}, p);
             std::filesystem::resize_file(p, std::filesystem::file_size(p) / 2);
         },
         unreadable},
        {"RefusedPairing",
         [&](const std::string& p) {
             television.script("pair", TelevisionReply(403, R"({"error":"Code QR expiré."})"));
             testing::saveQrPicture({{payloadText}}, p);
         },
         "Code QR expiré."},
    };
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto path = (folder / ("photo" + std::to_string(index++) + ".png")).string();
        row.make(path);
        files.choice = path;
        prompter.shown.clear();
        auto outcome = drive(flows->pairTelevisionFromPhoto());
        EXPECT_EQ(outcome->value, !row.alert.has_value());
        if (row.alert) {
            ASSERT_EQ(prompter.shown.size(), 1u);
            EXPECT_EQ(prompter.shown[0].message, "Regarder sur la TV");
            EXPECT_EQ(prompter.shown[0].informative, *row.alert);
        } else {
            // Success is silent. A newly paired television is put at the end of the list, hence
            // back().
            EXPECT_TRUE(prompter.shown.empty());
            EXPECT_EQ(model->televisions().get().back().host, "192.168.1.20");
        }
        television.unscript("pair");
    }
    EXPECT_EQ(files.titles.front(),
              "Choisissez une photo du QR code affiché dans Aurelune sur la TV (valable trois "
              "minutes).");
}

// Choosing no file counts as giving up, not as an error, so no alert appears.
TEST_F(TelevisionFlowsTest, ACancelledPhotoChoiceEndsSilently) {
    files.choice.reset();
    auto outcome = drive(flows->pairTelevisionFromPhoto());
    EXPECT_EQ(outcome->value, false);
    EXPECT_TRUE(prompter.shown.empty());
}

// Here the pairing dialog does not come back as it does after a wrong code: the alert is the
// second and last prompt.
TEST_F(TelevisionFlowsTest, AFailedPhotoPairingEndsThePairingDialog) {
    discover("Aurelune-tv-salon-01", "TV du salon", television.deviceId);
    auto path = (folder / "blank.png").string();
    testing::saveQrPicture({}, path);
    files.choice = path;
    prompter.then("Utiliser une photo du QR code");
    auto outcome = drive(flows->pairTelevision());
    EXPECT_EQ(outcome->value, false);
    ASSERT_EQ(prompter.shown.size(), 2u) << "no new pass after the photo";
    EXPECT_EQ(prompter.shown[1].informative, "Aucun QR code Aurelune trouvé dans cette image.");
}

} // namespace
} // namespace aurelune::remote
