// The media address and options of an open.
#include "player/model/NativeMovieModel.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <glib.h>
#include <memory>
#include <utility>

namespace aurelune {

namespace {

// Turns the current request and the model's mode flags into the address and engine options of an
// open. The address builders escape their parts first and hand them to backendAddress, which joins
// them to m_origin without encoding again. mediaAddress also changes state: for a live channel it
// stores a fresh m_liveSession, which startLiveStatus later passes to the poll, so the address
// must be built before the poll starts.
struct UriDeleter {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};

// Whole seconds in decimal, fraction dropped.
std::string wholeSeconds(double seconds) {
    if (!std::isfinite(seconds)) {
        return "0";
    }
    // Stays just inside the signed 64-bit range, because casting a double beyond it is undefined.
    // 90.7 gives "90".
    constexpr double limit = 9.0e18;
    return std::to_string(
        static_cast<std::int64_t>(std::trunc(std::clamp(seconds, -limit, limit))));
}

// The shortest text that reads back as the same number, with at least one
// digit after the point ("15.0", "30.5"). Written without the locale: a
// French LC_NUMERIC would give a decimal comma, which the engine misreads.
std::string decimalText(double value) {
    // Fixed notation can need over 300 characters for extreme doubles. to_chars writes no
    // terminator, so the text is bounded by end.
    char buffer[400];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (error != std::errc()) {
        return "0.0";
    }
    std::string text(buffer, end);
    if (text.find('.') == std::string::npos) {
        text += ".0";
    }
    return text;
}

// With a null allowed list only letters, digits and "-._~" stay: "a b/c" becomes "a%20b%2Fc".
// FALSE also percent-encodes non-ASCII bytes.
std::string escaped(const std::string& text, const char* allowed) {
    char* out = g_uri_escape_string(text.c_str(), allowed, FALSE);
    std::string result = out ? out : "";
    g_free(out);
    return result;
}

// Names and values are both escaped, so an '&' or '=' inside a value cannot split the query. Order
// and duplicates are kept.
std::string queryText(const std::vector<std::pair<std::string, std::string>>& items) {
    std::string query;
    for (const auto& [name, value] : items) {
        if (!query.empty()) {
            query += '&';
        }
        query += escaped(name, nullptr) + '=' + escaped(value, nullptr);
    }
    return query;
}

std::string newSession() {
    char* uuid = g_uuid_string_random();
    std::string session = uuid;
    g_free(uuid);
    return session;
}

} // namespace

std::optional<std::string> NativeMovieModel::backendAddress(const std::string& path,
                                                            const std::string& query) const {
    std::unique_ptr<GUri, UriDeleter> base(
        g_uri_parse(m_origin.c_str(), G_URI_FLAGS_ENCODED, nullptr));
    if (!base) {
        return std::nullopt;
    }
    // One more path component: the item key keeps its colons.
    std::string fullPath = g_uri_get_path(base.get());
    // A base path "/base/" gives "/base/api/...", and a bare "/" becomes empty and gives
    // "/api/...", never a double slash.
    while (!fullPath.empty() && fullPath.back() == '/') {
        fullPath.pop_back();
    }
    fullPath += '/' + path;
    // The encoded flag keeps an escaped '/' in a key as %2F instead of turning it into %252F. A
    // null query leaves out the '?', which an empty string would still write.
    char* text = g_uri_join(G_URI_FLAGS_ENCODED, g_uri_get_scheme(base.get()),
                            g_uri_get_userinfo(base.get()), g_uri_get_host(base.get()),
                            g_uri_get_port(base.get()), fullPath.c_str(),
                            query.empty() ? nullptr : query.c_str(), nullptr);
    if (!text) {
        return std::nullopt;
    }
    std::string address = text;
    g_free(text);
    return address;
}

std::optional<std::string> NativeMovieModel::mediaAddress() {
    const auto& request = m_request.get();
    if (request.testURL) {
        return *request.testURL;
    }
    // Path-segment characters stay as they are; '/', '?' and '#' cannot leak.
    const std::string key = escaped(request.key, "!$&'()*+,;=:@");
    // Tested before the live and replay kinds, so the compatible stream wins whatever the item is.
    if (m_compatibleStream) {
        return backendAddress("api/stream/" + key,
                              queryText({{"start", wholeSeconds(request.start)}}));
    }
    if (request.isLive()) {
        m_liveSession = newSession();
        return backendAddress("api/live-source/" + key,
                              queryText({{"format", m_liveRecovery.useHls ? "m3u8" : "ts"},
                                         {"alternate", std::to_string(m_liveRecovery.alternate)},
                                         {"session", m_liveSession}}));
    }
    // The backend gets the full start second. tick() flips m_replayAlternative once if the first
    // format does not start, and seek and retry begin with "ts".
    if (request.isReplay()) {
        return backendAddress("api/source/" + key,
                              queryText({{"start", wholeSeconds(request.start)},
                                         {"format", m_replayAlternative ? "ts" : "m3u8"}}));
    }
    return backendAddress("api/source/" + key);
}

// The session comes from the caller, so a poll keeps asking about the open it was started for even
// after m_liveSession is replaced.
std::optional<std::string> NativeMovieModel::liveStatusAddress(const std::string& session) const {
    const std::string key = escaped(m_request.get().key, "!$&'()*+,;=:@");
    return backendAddress("api/playback-status/" + key, queryText({{"session", session}}));
}

std::optional<std::string> NativeMovieModel::zappingAddress() const {
    const auto& request = m_request.get();
    // Only the page's live filters go to the backend, each value as it came.
    std::vector<std::pair<std::string, std::string>> items;
    for (const auto& [name, value] : request.liveContext) {
        if (name == "q" || name == "category" || name == "sort" || name == "favorites") {
            items.emplace_back(name, value);
        }
    }
    // Added once, even when empty: the filter above drops a "profile" found in the live context.
    items.emplace_back("profile", request.profile);
    return backendAddress("api/live-zapping", queryText(items));
}

std::vector<std::string> NativeMovieModel::mediaOptions(bool fileAddress) const {
    const auto& request = m_request.get();
    std::vector<std::string> options;
    if (!fileAddress && !request.key.starts_with("download:")) {
        options = m_bufferingPreferences.vlcOptions();
        // The list makes the engine try mkv_trusted first and fall back to its own probing.
        if (!m_compatibleStream && (request.kind == "film" || request.kind == "serie")) {
            options.emplace_back(":demux=mkv_trusted,any");
        }
    }
    if (auto skip = replaySkip()) {
        options.push_back(":start-time=" + decimalText(*skip));
    }
    return options;
}

std::optional<double> NativeMovieModel::replaySkip() const {
    // The backend starts a replay at its minute; the engine skips the rest.
    const auto& request = m_request.get();
    // A start of 3750 gives 30, hence ":start-time=30.0". An exact minute gives 0, which is still
    // a value and not nullopt. With an assisted resume pending, detectStart seeks to the target
    // instead.
    if (std::isfinite(request.start) && request.start > 0 && !m_assistedResumeTarget &&
        !m_compatibleStream && request.isReplay()) {
        return std::fmod(request.start, 60.0);
    }
    return std::nullopt;
}

} // namespace aurelune
