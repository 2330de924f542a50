// A usable cinema configuration beside a native check: the native check
// runs, in a web view whose store is isolated, and the cinema check does not.

#include "DrivenRun.hpp"
#include "app/AureluneMacApp.hpp"
#include "support/Base64.hpp"
#include "support/MediaFixtures.hpp"
#include "support/TempDir.hpp"

#include <glib.h>
#include <gtest/gtest.h>

namespace aurelune {
namespace {

namespace fs = std::filesystem;
using testing::base64;

// Starts the app in-process with both switches and a copied clip, then polls its delegate while
// the native check runs to its end. What the poll sees of the web view and the cinema state is
// kept in two optionals and asserted after the run. Counting the cinema folders before and after
// shows whether a cinema check created one.
int cinemaFolders() {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(g_get_tmp_dir())) {
        count += entry.path().filename().string().starts_with("aurelune-cinema-") ? 1 : 0;
    }
    return count;
}

TEST(CinemaCheckBesideNativeCheckTest, TheNativeCheckRunsInAnIsolatedStore) {
    testing::TempDir dir;
    fs::path video = dir / "clip.mp4";
    // The result file is expected beside the clip, so a copy keeps it inside the temporary folder.
    fs::copy_file(testing::MediaFixtures::shortClip(), video);
    std::string configuration = base64(
        R"({"url": "http://127.0.0.1:9/", "steps": [{"name": "a", "script": "return 1;"}]})");

    MacDelegate::Options options;
    options.arguments = {"aurelune", "--check-cinema-json", configuration,
                         "--check-native-player", video.string()};
    options.bundle = Bundle(AURELUNE_BUNDLE_DIR);
    options.engineArguments = {"--aout=dummy", "--avcodec-hw=none"};
    auto app = AureluneMacApp::create(options);
    // Folders from earlier runs may already exist, so the count is compared with this one and not
    // with zero.
    int foldersBefore = cinemaFolders();

    // Both stay empty if no web view appears, and an empty optional does not equal true, so the
    // assertions then fail.
    std::optional<bool> ephemeral;
    std::optional<bool> active;
    testing::runDriven(
        *app,
        [&] {
            auto* delegate = app->delegate();
            if (delegate && delegate->web() && !ephemeral) {
                ephemeral = webkit_network_session_is_ephemeral(
                    webkit_web_view_get_network_session(delegate->web()));
                active = delegate->cinemaCheckActive();
            }
            // The native check ends the app itself.
            return true;
        },
        50, 100);

    EXPECT_EQ(ephemeral, true);
    EXPECT_EQ(active, true);
    EXPECT_TRUE(fs::exists(dir / "mac-native-player-result.json"));
    EXPECT_EQ(cinemaFolders(), foldersBefore);
}

} // namespace
} // namespace aurelune
