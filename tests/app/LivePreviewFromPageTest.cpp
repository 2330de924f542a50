// The live preview from the library page's "Aperçu": the whole app, the
// stand-in backend, a real web view and libVLC.

#include "DrivenRun.hpp"
#include "TestApp.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace aurelune {
namespace {

using testing::makeApp;
using testing::runScript;

// The tile's picture area as the page lays it out: "x,y,w,h", or "" before.
std::string tileRect(WebKitWebView* web) {
    // Empty until the script answers, which keeps "no answer yet" apart from the "" that means
    // there is no tile.
    std::optional<std::string> answer;
    struct Waiting {
        std::optional<std::string>* answer;
    };
    auto* waiting = new Waiting{&answer};
    webkit_web_view_evaluate_javascript(
        web,
        "(() => { const a = document.querySelector('[data-preview=\"live:1\"]');"
        " if (!a) return ''; const r = a.getBoundingClientRect();"
        " return [r.left, r.top, r.width, r.height].map(Math.round).join(','); })()",
        -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes the allocated box back, so it is freed whichever branch follows.
            std::unique_ptr<Waiting> w(static_cast<Waiting*>(data));
            JSCValue* value =
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            // A failed script gives null. Answering "" then ends the wait below instead of using
            // up its ten seconds.
            if (value) {
                char* text = jsc_value_to_string(value);
                *w->answer = text ? text : "";
                g_free(text);
                g_object_unref(value);
            } else {
                *w->answer = "";
            }
        },
        waiting);
    // The test calls this from inside its own timeout callback. GLib does not dispatch a source
    // again while its callback is running, so the step is not entered twice.
    testing::runUntil([&] { return answer.has_value(); }, 10);
    return answer.value_or("");
}

// Rounded and joined like the text from tileRect(), so the two compare as strings: 12.4, 80, 320,
// 180 gives "12,80,320,180".
std::string clipText(const NativeLivePreview& preview) {
    const auto& c = preview.clip();
    return std::to_string(std::lround(c.x)) + "," + std::to_string(std::lround(c.y)) + "," +
           std::to_string(std::lround(c.width)) + "," + std::to_string(std::lround(c.height));
}

// A state machine called every 50 ms: each step looks at what is there, starts the next action and
// leaves the waiting to later calls. A step that never gets its condition ends with the 90-second
// timeout.
TEST(LivePreviewFromPageTest, APreviewPlaysOnItsTileFollowsTheScrollAndGoesWithTheSection) {
    testing::TempDir data;
    auto app = makeApp(data);
    enum class Step { WaitPage, WaitPreview, WaitPictures, WaitScroll, WaitLeft, Done };
    Step step = Step::WaitPage;
    std::string failure;
    std::string before;
    // The picture count first seen above zero, from which progress is measured.
    std::uint64_t pictures = 0;
    int polls = 0;

    testing::runWithWindow(
        *app,
        [&](MacDelegate& delegate) {
            auto* preview = delegate.livePreview();
            switch (step) {
            case Step::WaitPage:
                if (!delegate.startupOverlay()) {
                    // Taller than the window, so that the page can scroll.
                    runScript(delegate.web(),
                              "document.body.style.paddingBottom = '3000px'; location.hash = "
                              "'#direct';");
                    step = Step::WaitPreview;
                }
                break;
            case Step::WaitPreview:
                if (preview && preview->surface().get_visible()) {
                    step = Step::WaitPictures;
                } else if (++polls % 10 == 0) {
                    // The button may not be there yet, so the click is tried again on each tenth
                    // poll, about every 500 ms, until the preview is visible.
                    runScript(delegate.web(),
                              "(() => { const b = [...document.querySelectorAll("
                              "'article.tile[data-key=\"live:1\"] button')].find("
                              "(b) => b.textContent === 'Aperçu'); if (b) b.click(); })();");
                }
                break;
            case Step::WaitPictures: {
                if (!preview) {
                    failure = "the preview went away";
                    step = Step::Done;
                    break;
                }
                const auto& player = preview->model().player();
                // More than ten new pictures show that it is playing and not stuck on one. If the
                // first count seen is 3, the baseline becomes 3 and 14 is needed.
                if (player && player->statistics().displayedPictures > pictures + 10) {
                    if (clipText(*preview) != tileRect(delegate.web())) {
                        failure = "clip " + clipText(*preview) + " over tile " +
                                  tileRect(delegate.web());
                        step = Step::Done;
                        break;
                    }
                    // Kept from before the scroll, so the next step can tell a clip that moved
                    // from one that has not yet.
                    before = clipText(*preview);
                    runScript(delegate.web(), "window.scrollBy(0, 40);");
                    step = Step::WaitScroll;
                } else if (player && pictures == 0) {
                    pictures = player->statistics().displayedPictures;
                }
                break;
            }
            case Step::WaitScroll:
                // Before the scroll takes effect clip and tile still agree, so agreement alone
                // proves nothing: the clip must also have moved. A mismatch is no failure here, as
                // the clip may need a few polls to catch up.
                if (preview && clipText(*preview) != before &&
                    clipText(*preview) == tileRect(delegate.web())) {
                    runScript(delegate.web(), "location.hash = '#films';");
                    step = Step::WaitLeft;
                }
                break;
            case Step::WaitLeft:
                // Leaving the section has to remove the preview itself, not just hide its surface.
                if (!delegate.livePreview()) {
                    step = Step::Done;
                }
                break;
            case Step::Done:
                // False makes runWithWindow() end the application, which lets the test go on to
                // its last check.
                return false;
            }
            return true;
        },
        50, 90, [&] { failure = "timed out"; });
    // The number is the step's place in the enum: 2 means it was still waiting for pictures.
    EXPECT_EQ(failure, "") << "stopped at step " << static_cast<int>(step);
}

} // namespace
} // namespace aurelune
