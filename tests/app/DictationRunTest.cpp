// The page's microphone in the whole app, under Xvfb, on a machine without a
// French speech model.

#include "DrivenRun.hpp"
#include "TestApp.hpp"
#include "app/PocketsphinxRecognizer.hpp"
#include "app/SearchDictation.hpp"

#include <gtest/gtest.h>

namespace aurelune {
namespace {

using testing::evaluateJson;

// Presses the page's microphone button once and follows the nativeVoiceUpdate calls that the page
// receives in answer. Each poll moves one stage: wait for the startup overlay to go, click, send a
// query, pick up its answer, and query again until three calls are there. The state between polls
// lives in the locals captured by the lambda.
TEST(DictationRunTest, TheMicrophoneButtonAsksThenSaysDictationIsUnavailable) {
    // With a model present the third status would not be the unavailable one.
    if (PocketsphinxRecognizer::factory()("fr-FR")) {
        GTEST_SKIP() << "a French speech model is installed here";
    }
    MacDelegate::Options options;
    options.arguments = {"aurelune"};
    options.bundle = Bundle(AURELUNE_BUNDLE_DIR);
    auto app = AureluneMacApp::create(options);

    bool clicked = false;
    // Filled in by evaluateJson after the poll that asked has returned, so it must outlive that
    // poll.
    std::optional<json::Value> received;
    bool asking = false;
    json::Value calls;
    bool timedOut = false;
    testing::runDriven(
        *app,
        [&] {
            auto* delegate = app->delegate();
            if (!delegate || !delegate->web() || delegate->startupOverlay()) {
                return true;
            }
            if (!clicked) {
                clicked = true;
                // The page's button, as a click would press it.
                webkit_web_view_evaluate_javascript(
                    delegate->web(), "document.getElementById('voice-button').click(); true", -1,
                    nullptr, nullptr, nullptr, nullptr, nullptr);
                return true;
            }
            // Allows one query in flight at a time.
            if (!asking) {
                asking = true;
                evaluateJson(delegate->web(),
                             "JSON.stringify(window.aureluneReceived"
                             ".filter((c) => c.name === 'nativeVoiceUpdate').map((c) => c.args))",
                             received);
                return true;
            }
            if (!received) {
                return true;  // the answer is on its way
            }
            // Kept outside the poll so that a timeout can print the last list seen.
            calls = *received;
            received.reset();
            asking = false;
            // More than three calls also end the run, and the exact comparison below then fails.
            if (calls.is_array() && calls.size() >= 3) {
                delegate->window()->close();
                return false;
            }
            return true;
        },
        50, 60, [&] { timedOut = true; });

    EXPECT_FALSE(timedOut) << calls;
    using D = SearchDictation;
    // Order and count both matter; the last flag is true just while permission is being asked.
    json::Value expected = json::Value::array();
    expected.push_back({"", D::kStoppedStatus, false, false});
    expected.push_back({"", D::kAskingStatus, false, true});
    expected.push_back({"", D::kUnavailableStatus, false, false});
    EXPECT_EQ(calls, expected);
}

} // namespace
} // namespace aurelune
