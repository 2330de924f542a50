// MacDelegate as the main web view's policy: which navigations load, which go
// to the browser, no new window, download or file chooser, and the native
// panels for the library page's confirm() and prompt().

#include "app/MacDelegate.hpp"

#include "app/DebugEvents.hpp"
#include "app/NavigationPolicy.hpp"
#include "app/ScriptDialogMarker.hpp"

#include <algorithm>
#include <libsoup/soup.h>

namespace aurelune {

namespace {

// Looks at the type in Content-Disposition alone, ignoring letter case: "Attachment;
// filename=a.zip" gives true, "inline" gives false. A response without HTTP headers, or without
// that header, does not count as an attachment.
bool isAttachment(WebKitURIResponse* response) {
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    if (!headers) {
        return false;
    }
    char* disposition = nullptr;
    bool attachment = soup_message_headers_get_content_disposition(headers, &disposition, nullptr) &&
                      disposition && g_ascii_strcasecmp(disposition, "attachment") == 0;
    g_free(disposition);
    return attachment;
}

} // namespace

void MacDelegate::connectWebViewPolicy() {
    m_dialogSecret = ScriptMessageChannel::dialogSecret(webkit_web_view_get_context(m_web));
    m_webHandlers.push_back(
        g_signal_connect(m_web, "decide-policy", G_CALLBACK(decidePolicyCb), this));
    m_webHandlers.push_back(g_signal_connect(m_web, "create", G_CALLBACK(createCb), this));
    m_webHandlers.push_back(
        g_signal_connect(m_web, "script-dialog", G_CALLBACK(scriptDialogCb), this));
    m_webHandlers.push_back(
        g_signal_connect(m_web, "run-file-chooser", G_CALLBACK(runFileChooserCb), this));
    m_webHandlers.push_back(
        g_signal_connect(m_web, "load-failed", G_CALLBACK(unreachableTargetCb), this));
    // Downloads are the session's, not the view's.
    m_session = WEBKIT_NETWORK_SESSION(g_object_ref(webkit_web_view_get_network_session(m_web)));
    // The handler id belongs to the session, so the reference taken above keeps the session alive
    // until disconnectWebViewPolicy removes the handler, even if the view goes first.
    m_downloadHandler =
        g_signal_connect(m_session, "download-started", G_CALLBACK(downloadStartedCb), this);
}

// Panels are dismissed first, while their dialogs still wait for a reply. Clearing m_session makes
// a second call skip the disconnect, whose handler id would no longer exist.
void MacDelegate::disconnectWebViewPolicy() {
    answerScriptPanels();
    if (m_session) {
        g_signal_handler_disconnect(m_session, m_downloadHandler);
        g_clear_object(&m_session);
    }
}

std::optional<std::string> MacDelegate::publicPageURL(std::string_view url) const {
    return NavigationPolicy::publicPageURL(url, m_origin, m_options.navigationHosts.publicSite);
}

void MacDelegate::openInBrowser(const std::string& url) {
    debugEvent("browser-opened", url);
    if (m_options.openInBrowser) {
        m_options.openInBrowser(url);
        return;
    }
    gtk_show_uri(m_window ? GTK_WINDOW(m_window->gobj()) : nullptr, url.c_str(), GDK_CURRENT_TIME);
}

// Turns WebKit's decision into a NavigationQuery, has NavigationPolicy::decide judge it and
// carries out the verdict. Each path ends in use or ignore, which decidePolicyCb relies on when it
// returns TRUE to tell WebKit that the decision is settled.
void MacDelegate::decideNavigationPolicy(WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type) {
    NavigationQuery query;
    const char* uri = nullptr;
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
        query.stage = webkit_response_policy_decision_is_main_frame_main_resource(response)
                          ? NavigationStage::MainResponse
                          : NavigationStage::InnerResponse;
        // What the server marks as a file to save is not shown either.
        query.showable = webkit_response_policy_decision_is_mime_type_supported(response) &&
                         !isAttachment(webkit_response_policy_decision_get_response(response));
    } else {
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        // Only a navigation without a target frame asks for a new window.
        query.stage = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION
                          ? NavigationStage::NewWindow
                          : NavigationStage::Action;
        query.linkClicked = webkit_navigation_action_get_navigation_type(action) ==
                            WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
        query.redirect = webkit_navigation_action_is_redirect(action);
    }
    query.url = uri ? uri : "";
    auto verdict = NavigationPolicy::decide(query, m_origin, m_options.navigationHosts);
    if (verdict.browser) {
        openInBrowser(*verdict.browser);
    }
    if (verdict.load) {
        webkit_policy_decision_use(decision);
    } else {
        // WebKit reports an ignored main-frame load as failed, with an error of the policy domain.
        // openUnreachableTarget turns that error away, so the address is not opened a second time.
        webkit_policy_decision_ignore(decision);
    }
}

// Runs when a page asks for another view, as window.open does. createCb refuses the view itself,
// so at most the address goes to the browser. newWindowTarget is stricter than decide: when the
// video route leaves it unchanged, a plain http page on example.org gets a browser target from
// decide but none here.
void MacDelegate::handleNewWindowRequest(WebKitNavigationAction* action) {
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    bool linkActivated = webkit_navigation_action_get_navigation_type(action) ==
                             WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                         !webkit_navigation_action_is_redirect(action);
    if (auto target = NavigationPolicy::newWindowTarget(uri ? uri : "", linkActivated, m_origin,
                                                        m_options.navigationHosts)) {
        openInBrowser(*target);
    }
}

// Returns true for each kind of dialog, so WebKit does not show its own. Leaving a page is granted
// without a question, and confirm and prompt reach a native panel only after the sender check.
bool MacDelegate::handleScriptDialog(WebKitScriptDialog* dialog) {
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
        // Shown by nobody.
        return true;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
        return true;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
        break;
    }
    bool confirm = webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM;
    const char* message = webkit_script_dialog_get_message(dialog);
    // The marker separates the sender from the text. The panels get marker->text rather than the
    // raw message, so what the marker adds is not shown to the user.
    auto marker = ScriptDialogMarker::strip(message ? message : "", m_dialogSecret);
    // Only the library page itself may raise a native panel; anyone else's
    // confirm answers false and prompt null, with nothing shown.
    if (!marker || !PageBridge::acceptsSender(marker->sender(), m_origin)) {
        if (confirm) {
            webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
        }
        return true;
    }
    if (confirm) {
        runConfirmPanel(dialog, marker->text);
    } else {
        runTextInputPanel(dialog, marker->text);
    }
    return true;
}

// The answer can come after handleScriptDialog has returned, so the reference taken here keeps the
// dialog alive and tells WebKit to wait. The handler sets the answer, closes the dialog so that
// the page's script goes on, then gives the reference back. Keep that order. The handler must also
// run exactly once: a second run would use a released dialog, and no run would leave the page
// waiting.
void MacDelegate::runConfirmPanel(WebKitScriptDialog* dialog, const std::string& message) {
    webkit_script_dialog_ref(dialog);
    keepScriptPanel(ScriptPanel::confirm(m_window.get(), message, [dialog](bool confirmed) {
        webkit_script_dialog_confirm_set_confirmed(dialog, confirmed);
        webkit_script_dialog_close(dialog);
        webkit_script_dialog_unref(dialog);
    }));
}

void MacDelegate::runTextInputPanel(WebKitScriptDialog* dialog, const std::string& prompt) {
    webkit_script_dialog_ref(dialog);
    const char* defaultText = webkit_script_dialog_prompt_get_default_text(dialog);
    keepScriptPanel(ScriptPanel::prompt(
        m_window.get(), prompt, defaultText ? defaultText : "",
        [dialog](std::optional<std::string> text) {
            // Left unset, the page's prompt() gives null.
            if (text) {
                // An empty entry is still an answer and reaches the page as "", which a script can
                // tell from null.
                webkit_script_dialog_prompt_set_text(dialog, text->c_str());
            }
            webkit_script_dialog_close(dialog);
            webkit_script_dialog_unref(dialog);
        }));
}

// Takes ownership of the panel until its answer is out. The idle turn may come after this
// MacDelegate is gone, so the callback tests the weak pointer before it touches m_scriptPanels.
void MacDelegate::keepScriptPanel(std::unique_ptr<ScriptPanel> panel) {
    std::weak_ptr<void> alive = m_lifetime.weak();
    // A panel goes once its answer is out, never inside its own handler.
    panel->dialog().signal_hide().connect([this, alive] {
        Glib::signal_idle().connect_once([this, alive] {
            if (!alive.expired()) {
                // Removes every answered panel, not just the one that hid, and leaves those still
                // waiting. If two hide before the idle turn, the first callback takes both and the
                // second finds nothing to do.
                std::erase_if(m_scriptPanels, [](const auto& p) { return p->answered(); });
            }
        });
    });
    m_scriptPanels.push_back(std::move(panel));
}

// A dialog that hides during this loop only schedules the erase in keepScriptPanel, so the vector
// does not change while it is being walked.
void MacDelegate::answerScriptPanels() {
    for (const auto& panel : m_scriptPanels) {
        panel->dismiss();
    }
}

// Looks at the answers rather than at the vector's size, because an answered panel stays in it
// until the idle turn.
bool MacDelegate::scriptPanelOpen() const {
    return std::any_of(m_scriptPanels.begin(), m_scriptPanels.end(),
                       [](const auto& panel) { return !panel->answered(); });
}

bool MacDelegate::openUnreachableTarget(const char* uri, GError* error) {
    // A target ignored at a decision was settled there; a cancelled load was
    // replaced by another.
    if (!uri || !error || error->domain == WEBKIT_POLICY_ERROR ||
        g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
        return false;
    }
    // The address is judged as if its main document had answered. An outside https page gives a
    // browser target and is opened there; an ordinary page of the backend gives none, so WebKit
    // treats it as a normal failure.
    NavigationQuery query{uri, NavigationStage::MainResponse};
    auto verdict = NavigationPolicy::decide(query, m_origin, m_options.navigationHosts);
    if (verdict.load || !verdict.browser) {
        return false;
    }
    // An outside page that never answered still goes to the browser, and the
    // library page stays without an error page.
    m_loadFailed = true;
    openInBrowser(*verdict.browser);
    return true;
}

gboolean MacDelegate::decidePolicyCb(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self) {
    static_cast<MacDelegate*>(self)->decideNavigationPolicy(decision, type);
    return TRUE;
}

GtkWidget* MacDelegate::createCb(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
    static_cast<MacDelegate*>(self)->handleNewWindowRequest(action);
    return nullptr;
}

gboolean MacDelegate::scriptDialogCb(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
    return static_cast<MacDelegate*>(self)->handleScriptDialog(dialog);
}

gboolean MacDelegate::runFileChooserCb(WebKitWebView*, WebKitFileChooserRequest* request,
                                       gpointer) {
    // As if the user had cancelled it.
    debugEvent("file-chooser-cancelled", "");
    webkit_file_chooser_request_cancel(request);
    return TRUE;
}

void MacDelegate::downloadStartedCb(WebKitNetworkSession*, WebKitDownload* download,
                                    gpointer self) {
    WebKitWebView* view = webkit_download_get_web_view(download);
    // The session reports the downloads of every view that uses it. Those of another view are left
    // alone, while a download tied to no view is cancelled like the main view's.
    if (!view || view == static_cast<MacDelegate*>(self)->m_web) {
        debugEvent("download-cancelled", "");
        webkit_download_cancel(download);
    }
}

gboolean MacDelegate::unreachableTargetCb(WebKitWebView*, WebKitLoadEvent, char* uri,
                                          GError* error, gpointer self) {
    return static_cast<MacDelegate*>(self)->openUnreachableTarget(uri, error);
}

} // namespace aurelune
