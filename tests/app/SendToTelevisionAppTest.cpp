// From the library page's "Regarder sur la TV" button to the television's
// play command: the whole app, the stand-in backend and a stand-in
// television over TLS, with the dialog answered by a script.

#include "DrivenRun.hpp"
#include "TestApp.hpp"
#include "app/AureluneMacApp.hpp"
#include "remote/RemoteKeychain.hpp"
#include "support/FakeServiceBrowser.hpp"
#include "support/MemorySecretStore.hpp"
#include "support/PairedTelevisions.hpp"
#include "support/ScriptedPrompter.hpp"
#include "support/StandInTelevision.hpp"
#include "support/TempDir.hpp"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace aurelune {
namespace {

namespace fs = std::filesystem;

// Does nothing while the tile is not drawn yet, so it can be run repeatedly until the page is
// ready.
const char* kClickTv = "(() => { const b = document.querySelector("
                       "'article.tile[data-key=\"film:101\"] button.tv'); if (b) b.click(); })();";

TEST(SendToTelevisionAppTest, ThePagesButtonSendsItsPayloadToTheChosenTelevision) {
    testing::TempDir data;
    testing::TempDir config;
    testing::StandInTelevision television;
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    fs::create_directories(data / "Aurelune");
    json::Value provider = {{"testSwitches", true}};
    // The media cache is optional: without the variable the key is simply left out of the
    // configuration.
    if (const char* cache = std::getenv("AURELUNE_MEDIA_CACHE")) {
        provider["mediaCache"] = cache;
    }
    std::ofstream(data / "Aurelune/provider-config.json") << provider.dump();
    remote::PairedTV tv{television.deviceId, "Salon", "192.168.1.20", 8443,
                        television.fingerprint()};
    fs::create_directories(config / "aurelune");
    std::ofstream(config / "aurelune/defaults.json")
        << json::Value{{"televisions", json::Value::array({tv.toJson()})}}.dump();

    auto secrets = std::make_shared<testing::MemorySecretStore>();
    secrets->put(remote::RemoteKeychain::kService, tv.id, television.token);
    // Set after the put, so the token is already stored when the lock closes.
    secrets->locked = true; // the model's own poll stays away from the stand-in
    auto prompter = std::make_shared<testing::ScriptedPrompter>();
    prompter->then("Envoyer", 0);
    SystemClock clientClock;
    MacDelegate::Options options;
    options.arguments = {"aurelune"};
    options.bundle = Bundle(AURELUNE_BUNDLE_DIR);
    options.engineArguments = {"--aout=dummy", "--avcodec-hw=none"};
    options.secretStore = secrets;
    options.serviceBrowser = std::make_shared<testing::FakeServiceBrowser>();
    options.prompter = prompter;
    options.filePicker = std::make_shared<testing::ScriptedFilePicker>();
    // The paired television's private address reaches the loopback stand-in.
    options.televisionClients = testing::clientsReaching(television, clientClock);
    auto app = AureluneMacApp::create(options);

    int polls = 0;
    bool pageShown = false;
    testing::runWithWindow(
        *app,
        [&](MacDelegate& delegate) {
            // Nothing is clicked until the startup overlay is gone. Returning true asks for
            // another poll, and false ends the run.
            if (!pageShown) {
                pageShown = !delegate.startupOverlay();
                return true;
            }
            // Waits for both ends: the command has reached the television and the second dialog,
            // with its reply, has been shown.
            if (!television.requestsTo("play").empty() && prompter->shown.size() >= 2) {
                return false;
            }
            // Clicks again on each tenth poll until the first dialog appears, because an early
            // click may find no tile. After that it stops, so that the film is not sent twice.
            if (prompter->shown.empty() && ++polls % 10 == 0) {
                testing::runScript(delegate.web(), kClickTv);
            }
            return true;
        },
        50, 90);

    auto plays = television.requestsTo("play");
    // Exactly one command, however many clicks were tried. This also guards the index below if the
    // run ended without any.
    ASSERT_EQ(plays.size(), 1u);
    auto body = plays[0].json();
    EXPECT_EQ(json::stringAt(body, "itemKey"), "film:101");
    EXPECT_TRUE(json::stringAt(body, "title"));
    // The page's payload asks for no replacement, so the key must be absent altogether, not
    // present as false.
    EXPECT_FALSE(json::member(body, "replace"));
    ASSERT_GE(prompter->shown.size(), 2u);
    EXPECT_EQ(prompter->shown[0].choices, (std::vector<std::string>{"Salon"}));
    EXPECT_EQ(prompter->shown[1].informative, "Envoi accepté par Salon. La TV prépare la lecture.");
}

} // namespace
} // namespace aurelune
