// What pages may do in the app's main web view, on the real view with the
// stand-in backend and a second stand-in as the outside site: nothing leaves
// the machine, addresses for the browser are only recorded.

#include "WebViewPolicyRun.hpp"
#include "support/ClosedPort.hpp"
#include "support/StandInBackend.hpp"
#include "webextension/ScriptMessageWire.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace aurelune {
namespace {

namespace fs = std::filesystem;
using testing::evaluate;
using testing::runFor;
using testing::runUntil;
using testing::StandInBackend;
using testing::waitForJson;
using testing::WebViewPolicyRun;

// Compared as a whole object, so loadFrames waits until both flags are true and one loaded frame
// is not enough.
const json::Value kBothFramesLoaded = {{"cross", true}, {"same", true}};

// Fixture of two loopback servers and the app. Test bodies run inside app.run, because the
// delegate, and with it the main view and the backend's origin, comes as the argument of that
// callback. Addresses handed to the browser collect in app.opened, which the tests read and clear.
class WebViewPolicyTest : public ::testing::Test {
protected:
    // The backend's frames page with a cross-origin frame from the other one.
    std::string framesUrl(const MacDelegate& delegate) const {
        // The inner address is itself a query value, so its own "?" and "=" are written %3F and
        // %3D. Decoded, cross is the other origin followed by /test/frame-inner?name=autre; left
        // bare, the "=" and anything after it could be read as part of the outer query.
        return delegate.origin() + "/test/frames?cross=" + other.origin() +
               "/test/frame-inner%3Fname%3Dautre";
    }

    // Succeeds once the main page and both inner frames are ready. The tests assert it first,
    // since their scripts post and ask through those frames and a frame still loading would make
    // them fail for the wrong reason.
    bool loadFrames(MacDelegate& delegate) {
        return WebViewPolicyRun::load(delegate, framesUrl(delegate)) &&
               waitForJson(delegate.web(), "window.aureluneFramesLoaded", kBothFramesLoaded, 30);
    }

    // Clicks a new link of the main page.
    static void clickLink(MacDelegate& delegate, const std::string& href,
                          const std::string& target = "") {
        // dump() turns each C++ string into a quoted, escaped JavaScript literal, so an address
        // can be spliced into the script as it is. An empty target becomes "", which leaves the
        // link an ordinary one. The function returns null to give the evaluation a plain result.
        // The link stays in the page after the click.
        evaluate(delegate.web(), "(() => { const a = document.createElement('a'); a.href = " +
                                     json::Value(href).dump() + "; a.target = " +
                                     json::Value(target).dump() +
                                     "; a.textContent = 'lien'; document.body.appendChild(a);"
                                     " a.click(); return null; })()");
    }

    // GTK also lists toplevels that exist but are hidden, so visibility is checked. Tests take
    // this number before an action and compare it afterwards, which avoids assuming how many
    // windows the app normally has.
    static int visibleWindows() {
        int count = 0;
        for (auto* widget : Gtk::Window::list_toplevels()) {
            count += widget->get_visible() ? 1 : 0;
        }
        return count;
    }

    // Takes no argument so that it can be handed directly to runUntil as its condition.
    static bool aboutShown() {
        for (auto* widget : Gtk::Window::list_toplevels()) {
            if (dynamic_cast<Gtk::AboutDialog*>(widget) && widget->get_visible()) {
                return true;
            }
        }
        return false;
    }

    // Declared before app and therefore destroyed after it: the outside site still exists while
    // the app shuts down.
    StandInBackend other;
    // An address whose connection is refused, for the navigation that fails without a response.
    std::string closedOrigin = "http://127.0.0.1:" + std::to_string(testing::closedLoopbackPort());
    WebViewPolicyRun app;
};

// Follows one outside address through the main frame and then through an inner frame, on the same
// loaded page. The first must leave for the browser and the second must load in place, so
// app.opened has to hold exactly one entry from the first click to the end.
TEST_F(WebViewPolicyTest, AnOutsideLinkGoesToTheBrowserOnceAndTheLibraryKeepsItsBridge) {
    app.run([&](MacDelegate& delegate) {
        ASSERT_TRUE(loadFrames(delegate));
        std::string outside = other.origin() + "/test/frame-inner?name=dehors";
        clickLink(delegate, outside);
        ASSERT_TRUE(runUntil([&] { return !app.opened.empty(); }, 20));
        // The first entry ends the wait above at once. Running on for a while gives a second
        // hand-over time to appear, and the exact comparison below would then fail with two
        // entries.
        runFor(1.0);
        EXPECT_EQ(app.opened, std::vector<std::string>{outside});
        // The view still shows the frames page, so the click was taken out of the view and not
        // merely copied to the browser.
        EXPECT_EQ(testing::currentUri(delegate.web()), framesUrl(delegate));

        // The page still speaks for the library: its message and its
        // confirmation pass.
        evaluate(delegate.web(), "postFromHere({action: 'showAbout'})");
        EXPECT_TRUE(runUntil(aboutShown, 10));
        auto answer = testing::startEvaluation(
            delegate.web(), "askFromHere('confirm', 'Supprimer ce titre ?')");
        // confirm holds the page's script until the panel is answered. The evaluation is therefore
        // only started above; waiting there for its result would keep the test from reaching the
        // response that releases it.
        ASSERT_TRUE(runUntil([&] { return delegate.scriptPanelOpen(); }, 10));
        auto& panel = *delegate.scriptPanels().front();
        EXPECT_EQ(panel.title(), "Confirmer la suppression");
        EXPECT_EQ(panel.message(), "Supprimer ce titre ?");
        // On a confirmation the second button is the one that agrees, so the page receives true.
        // Prompts have the two roles the other way round.
        panel.dialog().response(ScriptPanel::kSecondButton);
        ASSERT_TRUE(runUntil([&] { return answer->done; }, 10));
        EXPECT_EQ(answer->value, json::Value(true));

        // In an inner frame the outside page loads.
        evaluate(delegate.web(), "(window.aureluneFramesLoaded.same = false, document"
                                 ".getElementById('same').src = " +
                                     json::Value(outside).dump() + ", null)");
        // The flag was set to false in the same script that changed the frame's address, and
        // before it. This wait can therefore be met only by the new load, not by the true left
        // over from loadFrames.
        ASSERT_TRUE(waitForJson(delegate.web(), "window.aureluneFramesLoaded.same", true));
        // The origin recorded with the newest post shows which site now fills the frame: it must
        // be the other server's, although the frame began as a same-origin one. The expression
        // gives null while no post has arrived, so the wait simply goes on.
        evaluate(delegate.web(), "postFromFrame('same', {})");
        EXPECT_TRUE(waitForJson(
            delegate.web(),
            "window.aureluneFramePosts.length ? window.aureluneFramePosts.at(-1).origin : null",
            other.origin()));
        // Still the single entry of the main-frame click: loading the same address in a frame
        // handed nothing more to the browser.
        EXPECT_EQ(app.opened.size(), 1u);
    });
}

TEST_F(WebViewPolicyTest, MainFrameTargetsOutsideTheBackendOpenInTheBrowser) {
    // Both addresses are functions because the backend's origin is known only once the app runs,
    // while the table is built before that. The result has its own column since it can differ from
    // the link.
    struct Row {
        const char* name;
        std::function<std::string(const MacDelegate&)> href;
        std::function<std::string(const MacDelegate&)> opened;
    };
    const std::vector<Row> rows{
        {"local terms page", [](const MacDelegate& d) { return d.origin() + "/terms.html"; },
         [](const MacDelegate&) { return std::string("https://site.test/terms.html"); }},
        {"terms page of another port",
         [this](const MacDelegate&) { return other.origin() + "/terms.html"; },
         [this](const MacDelegate&) { return other.origin() + "/terms.html"; }},
        // No response ever comes: the failed load hands it over, and no
        // error page replaces the library.
        {"a local port that refuses",
         [this](const MacDelegate&) { return closedOrigin + "/page"; },
         [this](const MacDelegate&) { return closedOrigin + "/page"; }},
        {"the video service by a click",
         [](const MacDelegate&) { return std::string("https://video.test/watch?v=1"); },
         [](const MacDelegate&) { return std::string("https://video.test/watch?v=1"); }},
    };
    app.run([&](MacDelegate& delegate) {
        ASSERT_TRUE(loadFrames(delegate));
        // The rows share one loaded page, which works because no row may replace it. app.opened is
        // emptied before each click so that a row sees just its own addresses.
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            app.opened.clear();
            clickLink(delegate, row.href(delegate));
            EXPECT_TRUE(runUntil([&] { return !app.opened.empty(); }, 20));
            // Leaves time for a duplicate hand-over, or for an error page to take the library's
            // place after the refused connection; the two checks below would show either.
            runFor(0.5);
            EXPECT_EQ(app.opened, std::vector<std::string>{row.opened(delegate)});
            EXPECT_EQ(testing::currentUri(delegate.web()), framesUrl(delegate));
        }
    });
}

TEST_F(WebViewPolicyTest, NoPageOpensAWindow) {
    // An empty script means that the row clicks a link with target _blank instead of calling
    // window.open. An empty opened means that nothing may reach the browser.
    struct Row {
        const char* name;
        std::string script;
        std::optional<std::string> opened;
    };
    const std::vector<Row> rows{
        {"link with a target to an outside https site", "",
         std::string("https://outside.test/page")},
        {"window.open of an allow-listed host", "window.open('https://apps.store.test/app/1')",
         std::string("https://apps.store.test/app/1")},
        {"window.open of another https site", "window.open('https://outside.test/popup')",
         std::nullopt},
        {"window.open of the library", "window.open(location.href)", std::nullopt},
    };
    app.run([&](MacDelegate& delegate) {
        ASSERT_TRUE(loadFrames(delegate));
        // Taken after the page has loaded, so the app's own windows are already in the number each
        // row must leave unchanged.
        int windows = visibleWindows();
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            app.opened.clear();
            if (row.script.empty()) {
                clickLink(delegate, "https://outside.test/page", "_blank");
            } else {
                // window.open returns a window object or null; the comma expression drops it and
                // makes null the result of the evaluation.
                evaluate(delegate.web(), "(" + row.script + ", null)");
            }
            // An address that must not appear offers nothing to wait for, so rows without one rely
            // on the fixed run below.
            if (row.opened) {
                EXPECT_TRUE(runUntil([&] { return !app.opened.empty(); }, 10));
            }
            runFor(0.5);
            EXPECT_EQ(app.opened, row.opened ? std::vector<std::string>{*row.opened}
                                             : std::vector<std::string>{});
            EXPECT_EQ(visibleWindows(), windows);
            EXPECT_EQ(testing::currentUri(delegate.web()), framesUrl(delegate));
        }
    });
}

// Every file below a folder whose name begins with one of the test's names.
std::vector<fs::path> downloadedFiles(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code error;
    // Uses the error_code forms, which do not throw. A folder that cannot be opened gives the end
    // iterator at once, hence an empty list, and an error on the way ends the walk with what was
    // found so far.
    for (fs::recursive_directory_iterator it(folder, error), end; it != end && !error;
         it.increment(error)) {
        auto name = it->path().filename().string();
        // Comparing the beginning also catches a name the download code has extended, such as
        // "aurelune-piece-jointe (1)".
        if (name.starts_with("aurelune-telechargement") ||
            name.starts_with("aurelune-piece-jointe")) {
            found.push_back(it->path());
        }
    }
    return found;
}

// Counts a web view signal's emissions, whoever handles it.
class EmissionCount {
public:
    // The hook sees the signal on any web view, even when a handler stops the emission early. GLib
    // finds a signal by name only once its class is loaded, so create this after a web view
    // exists. The hook keeps the address of count, so the object must stay where it was built.
    explicit EmissionCount(const char* signal)
        : m_signal(g_signal_lookup(signal, WEBKIT_TYPE_WEB_VIEW)),
          m_hook(g_signal_add_emission_hook(m_signal, 0, hookCb, &count, nullptr)) {}
    // Must run before count goes away, because the hook writes through a pointer to it.
    ~EmissionCount() { g_signal_remove_emission_hook(m_signal, m_hook); }
    int count = 0;

private:
    static gboolean hookCb(GSignalInvocationHint*, guint, const GValue*, gpointer data) {
        ++*static_cast<int*>(data);
        // TRUE keeps the hook installed. FALSE would remove it after the first emission, leaving
        // the destructor with an id that no longer exists.
        return TRUE;
    }
    // Declared before m_hook because members are initialised in this order and adding the hook
    // needs the signal's id.
    guint m_signal;
    gulong m_hook;
};

// Paths of the backend's request log, fetched by the app's own HTTP client.
std::vector<std::string> requestedPaths(MacDelegate& delegate) {
    std::vector<std::string> paths;
    // An entry without a text path is left out, so the result can be shorter than the log.
    for (const auto& entry : testing::requestLog(delegate)) {
        if (auto path = json::stringAt(entry, "path")) {
            paths.push_back(*path);
        }
    }
    return paths;
}

// Each part first waits for proof that the page's request was really made: a logged path, a
// started download, an emitted signal. Only then does the absence of files or windows mean that
// the app turned it down.
TEST_F(WebViewPolicyTest, NoPageStartsADownloadOrAFileChooser) {
    app.run([&](MacDelegate& delegate) {
        ASSERT_TRUE(loadFrames(delegate));
        // An attachment is asked for, then neither shown nor saved.
        evaluate(delegate.web(), "(document.getElementById('attachment').click(), null)");
        EXPECT_TRUE(runUntil(
            [&] {
                // The log is fetched again on each pass until the path appears, query included.
                // Without this step, a click that did nothing would look the same as an attachment
                // that was refused.
                auto paths = requestedPaths(delegate);
                return std::find(paths.begin(), paths.end(), "/test/attachment?par=lien") !=
                       paths.end();
            },
            15));
        // A link with a download attribute starts a download at once, which
        // the app cancels.
        int started = 0;
        auto* session = webkit_web_view_get_network_session(delegate.web());
        // Connected before the click, since the download can start at once. The unary plus turns
        // the lambda, which captures nothing, into the plain function pointer that G_CALLBACK
        // casts; started travels as the user data.
        gulong watch = g_signal_connect(
            session, "download-started",
            G_CALLBACK(+[](WebKitNetworkSession*, WebKitDownload*, gpointer count) {
                ++*static_cast<int*>(count);
            }),
            &started);
        evaluate(delegate.web(), "(document.getElementById('download').click(), null)");
        EXPECT_TRUE(runUntil([&] { return started > 0; }, 15));
        // The handler points at the local variable started, and the session can outlive this
        // function, so the connection must not stay.
        g_signal_handler_disconnect(session, watch);

        // Gives a file time to reach the disk before the home and temporary folders are searched.
        runFor(1.0);
        EXPECT_EQ(testing::currentUri(delegate.web()), framesUrl(delegate));
        EXPECT_EQ(downloadedFiles(g_get_home_dir()), std::vector<fs::path>{});
        EXPECT_EQ(downloadedFiles(g_get_tmp_dir()), std::vector<fs::path>{});

        // The file chooser is answered as cancelled, and shows nothing.
        EmissionCount choosers("run-file-chooser");
        int windows = visibleWindows();
        evaluate(delegate.web(), "(document.getElementById('file').click(), null)");
        // The count proves that the page did ask for a chooser, so an unchanged number of windows
        // means it was answered without one being shown.
        EXPECT_TRUE(runUntil([&] { return choosers.count > 0; }, 10));
        runFor(0.5);
        EXPECT_EQ(visibleWindows(), windows);
    });
}

// Waits for the one open panel the page's last request raised.
ScriptPanel* waitForPanel(MacDelegate& delegate) {
    // Returns a borrowed pointer into the delegate's list, or nullptr when no panel opens in time
    // or none is unanswered. Callers assert it before use.
    if (!runUntil([&] { return delegate.scriptPanelOpen(); }, 10)) {
        return nullptr;
    }
    for (const auto& panel : delegate.scriptPanels()) {
        // A panel already answered may still be in the list when the next one opens; the prompts
        // below follow one another that closely. Taking the front one could return the old panel.
        if (!panel->answered()) {
            return panel.get();
        }
    }
    return nullptr;
}

std::string buttonLabel(ScriptPanel& panel, int response) {
    // A response without a button gives an empty text, so the comparison fails with a readable
    // message instead of dereferencing null.
    auto* button = dynamic_cast<Gtk::Button*>(panel.dialog().get_widget_for_response(response));
    return button ? std::string(button->get_label()) : std::string();
}

// The requests run in sequence on one settings page. Each is started without waiting, answered
// through its panel and then checked for the value the page's script received. The case that ends
// the app comes last because nothing could follow it.
TEST_F(WebViewPolicyTest, TheLibraryPagesConfirmationsAndPromptsAreNativePanels) {
    app.run([&](MacDelegate& delegate) {
        auto* web = delegate.web();
        ASSERT_TRUE(WebViewPolicyRun::load(delegate, delegate.origin() + "/#reglages"));
        // The settings are drawn by the page's own script, so the test waits for one of their
        // fields before it looks for the button.
        ASSERT_TRUE(waitForJson(web, "!!document.querySelector('#device-name')", true));

        // The settings' restore button: its own wording, "Rétablir" confirms.
        auto clicked = testing::startEvaluation(
            web, "[...document.querySelectorAll('button')].find((b) => b.textContent === "
                 "'Rétablir le préchargement…').click()");
        auto* restore = waitForPanel(delegate);
        ASSERT_TRUE(restore);
        EXPECT_EQ(restore->title(), "Rétablir les réglages de lecture ?");
        EXPECT_EQ(restore->message(), "Rétablir le préchargement et l’enchaînement par défaut ?");
        EXPECT_EQ(buttonLabel(*restore, ScriptPanel::kFirstButton), "Annuler");
        EXPECT_EQ(buttonLabel(*restore, ScriptPanel::kSecondButton), "Rétablir");
        EXPECT_TRUE(restore->dialog().get_modal());
        EXPECT_EQ(restore->dialog().get_transient_for(), delegate.window());
        restore->dialog().response(ScriptPanel::kSecondButton);
        // click() itself returns nothing useful; the page keeps the answer in a list of its own,
        // and the whole list is compared, so an extra dialog would show too.
        EXPECT_TRUE(waitForJson(web, "window.aureluneDialogAnswers",
                                json::Value::parse(R"([{"kind": "restore", "answer": true}])")));
        EXPECT_TRUE(runUntil([&] { return clicked->done; }, 10));

        // A prompt without default text: an empty field, Return saves what
        // was typed.
        auto named = testing::startEvaluation(web, "window.prompt('Nom de cet appareil')");
        auto* prompt = waitForPanel(delegate);
        // A confirmation has no entry, so this also establishes that the panel is a prompt.
        ASSERT_TRUE(prompt && prompt->entry());
        EXPECT_EQ(prompt->title(), "Nom de cet appareil");
        EXPECT_EQ(std::string(prompt->entry()->get_text()), "");
        // In a prompt the first button saves and the second cancels, the reverse of a
        // confirmation. Code that answers a panel must know which kind it holds.
        EXPECT_EQ(buttonLabel(*prompt, ScriptPanel::kFirstButton), "Enregistrer");
        EXPECT_EQ(buttonLabel(*prompt, ScriptPanel::kSecondButton), "Annuler");
        int width = 0;
        int height = 0;
        // Reads the size the panel asked for, not the one it was given, so theme and layout do not
        // affect the numbers.
        prompt->entry()->get_size_request(width, height);
        EXPECT_EQ(width, 300);
        EXPECT_EQ(height, 24);
        // The field's text part holds the focus.
        auto* focus = prompt->dialog().get_focus();
        // The focused widget is a child inside the entry, so comparing it with the entry itself
        // would fail.
        EXPECT_TRUE(focus && focus->is_ancestor(*prompt->entry()));
        prompt->entry()->set_text("Salon");
        // Return in the field: its text part activates.
        g_signal_emit_by_name(gtk_editable_get_delegate(GTK_EDITABLE(prompt->entry()->gobj())),
                              "activate");
        ASSERT_TRUE(runUntil([&] { return named->done; }, 10));
        EXPECT_EQ(named->value, json::Value("Salon"));

        // Its default text shows; "Annuler" answers null.
        auto cancelled =
            testing::startEvaluation(web, "window.prompt('Nom de cet appareil', 'Salon')");
        prompt = waitForPanel(delegate);
        ASSERT_TRUE(prompt && prompt->entry());
        EXPECT_EQ(std::string(prompt->entry()->get_text()), "Salon");
        prompt->dialog().response(ScriptPanel::kSecondButton);
        ASSERT_TRUE(runUntil([&] { return cancelled->done; }, 10));
        // null is distinct from an empty text, which is what saving an empty field would mean to
        // the page.
        EXPECT_EQ(cancelled->value, json::Value(nullptr));

        // The page can neither replace nor remove the functions that mark
        // its requests; "Annuler" answers false.
        auto kept = testing::startEvaluation(
            web, "(() => { try { window.confirm = () => true; } catch (e) {}"
                 " delete window.confirm; return window.confirm('Supprimer ce titre ?'); })()");
        // Had either attempt worked, the call would have returned true at once or failed with no
        // panel to wait for.
        auto* deletion = waitForPanel(delegate);
        ASSERT_TRUE(deletion);
        EXPECT_EQ(deletion->title(), "Confirmer la suppression");
        EXPECT_EQ(buttonLabel(*deletion, ScriptPanel::kSecondButton), "Supprimer");
        deletion->dialog().response(ScriptPanel::kFirstButton);
        ASSERT_TRUE(runUntil([&] { return kept->done; }, 10));
        EXPECT_EQ(kept->value, json::Value(false));

        // An alert shows nothing.
        auto alerted = evaluate(web, "(alert('Bonjour'), 'fait')");
        EXPECT_EQ(alerted, json::Value("fait"));
        EXPECT_FALSE(delegate.scriptPanelOpen());

        // A panel still open when the app ends answers false.
        auto pending = testing::startEvaluation(web, "window.confirm('Supprimer ?')");
        ASSERT_TRUE(waitForPanel(delegate));
        delegate.requestTermination();
        // The page's script is still held in confirm at this point. Termination has to release it
        // with a refusal, and the loop must run on long enough for that answer to arrive.
        ASSERT_TRUE(runUntil([&] { return pending->done; }, 10));
        EXPECT_EQ(pending->value, json::Value(false));
    });
}

TEST_F(WebViewPolicyTest, OnlyTheLibraryPageItselfRaisesAPanel) {
    // The expected values are those of a cancelled dialog: false for confirm and null for prompt,
    // so a frame gets an ordinary refusal.
    struct Row {
        const char* name;
        std::string script;
        json::Value expected;
    };
    app.run([&](MacDelegate& delegate) {
        auto* web = delegate.web();
        ASSERT_TRUE(loadFrames(delegate));
        // What a frame would write to pass for the library's main frame.
        std::string forged = json::Value(std::string(wire::kDialogMarkerBegin) +
                                         std::string(32, '0') + " 1 " + delegate.origin() +
                                         wire::kDialogMarkerEnd + "Mot de passe ?")
                                 .dump();
        // Built inside the run because the forged text contains the backend's real origin. That
        // text was dumped to a JavaScript literal, so it joins the script without quotes of its
        // own.
        const std::vector<Row> rows{
            {"confirm of a same-origin inner frame", "askFromFrame('same', 'confirm', 'Supprimer ?')",
             false},
            {"prompt of a same-origin inner frame", "askFromFrame('same', 'prompt', 'Nom ?', 'x')",
             nullptr},
            {"confirm of an outside frame", "askFromFrame('cross', 'confirm', 'Supprimer ?')",
             false},
            {"prompt of an outside frame", "askFromFrame('cross', 'prompt', 'Mot de passe ?')",
             nullptr},
            {"outside frame forging the library's marker",
             "askFromFrame('cross', 'prompt', " + forged + ")", nullptr},
        };
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(rows[i].name);
            evaluate(web, rows[i].script);
            // Answers pile up in one array, so row i is finished when the length is i + 1: the
            // third row waits for 3. at(-1) is then that row's answer and not an earlier one.
            ASSERT_TRUE(waitForJson(web, "window.aureluneFrameAnswers.length",
                                    static_cast<int>(i + 1)));
            EXPECT_EQ(evaluate(web, "window.aureluneFrameAnswers.at(-1).answer"),
                      rows[i].expected);
            // Stricter than asking whether a panel is open: one that was raised and already
            // answered, but still listed, would fail here as well.
            EXPECT_TRUE(delegate.scriptPanels().empty());
        }
        // A frame the page makes itself gets the same answer.
        EXPECT_EQ(evaluate(web, "(() => { const f = document.createElement('iframe');"
                                " document.body.appendChild(f);"
                                " return f.contentWindow.confirm('Supprimer ?'); })()"),
                  json::Value(false));
        EXPECT_TRUE(delegate.scriptPanels().empty());
    });
}

} // namespace
} // namespace aurelune
