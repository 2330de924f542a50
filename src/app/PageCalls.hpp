#pragma once
// The calls the native side makes into the library page. Each call is a
// value: a fixed script or function body, and named arguments as JSON. The
// arguments reach the page as values, never as text joined into a script.
// Every call runs in the main frame, in the page's own script world, and
// nobody waits for its result.

#include "platform/Json.hpp"

#include <string>
#include <string_view>
#include <webkit/webkit.h>

namespace aurelune {

struct PageCall {
    enum class Kind {
        // `script` is evaluated as it stands; there are no arguments.
        Evaluate,
        // `script` is the body of an asynchronous function whose parameters
        // are the names of `arguments` (a JSON object).
        CallFunction,
    };

    Kind kind = Kind::Evaluate;
    std::string script;
    json::Value arguments = json::Value::object();

    bool operator==(const PageCall&) const = default;
};

class PageCalls {
public:
    static constexpr std::string_view refreshLibraryScript =
        "getStatus().then(() => {renderContinue();if(state.route==='direct'&&lastLiveBrowseId)"
        "showLivePreview(lastLiveBrowseId);}).catch(() => {});";

    // settings: {"startupMs", "maximumMs", "advance"}.
    static PageCall playbackSettings(const json::Value& settings);
    static PageCall updateSettings(bool enabled);
    static PageCall voiceUpdate(const std::string& text, const std::string& status, bool listening,
                                bool preparing);
    // context: {"mediaId", "profile", "providerId", "accountScope"}.
    static PageCall seriesPlaybackClosed(const json::Value& context);
    static PageCall refreshLibrary();

    // Issues the call in the view's main frame; errors of the page are its own.
    static void run(WebKitWebView* view, const PageCall& call);

    // The function body WebKit receives for a CallFunction: each argument
    // travels as its JSON text and is decoded first, because WebKit's
    // argument dictionary carries strings and numbers but not Booleans.
    static std::string functionBody(const PageCall& call);
    // The a{sv} argument dictionary of a CallFunction (floating reference).
    static GVariant* argumentsVariant(const PageCall& call);
};

} // namespace aurelune
