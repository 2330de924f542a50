/*
 * Drives one web view through a chain of timers and WebKit callbacks, each stage starting the
 * next: find the fixture page, resize, wait for the viewport, run the script, settle, take the
 * picture, save it, go on to the next step. m_step tells the later stages which step they serve,
 * and m_result holds the script's value until its picture is written. An invalid step or a failed
 * script, picture or write skips the remaining steps. Success and failure both end in
 * finishCinemaCheck. Pending work holds weak references, so it does nothing once the check is
 * gone.
 */
#include "checks/CinemaCheck.hpp"

#include "checks/ResultFile.hpp"
#include "checks/ResultJson.hpp"
#include "checks/StandardOutput.hpp"

#include <glib.h>

#include <algorithm>
#include <cmath>

namespace aurelune {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFixtureDidNotLoad = "Fixture did not load";
constexpr const char* kInvalidStep = "Invalid native diagnostic step";
constexpr const char* kNoSnapshot = "Native snapshot unavailable";
// A window side no display offers; beyond it a size is a mistake.
constexpr double kLargestSide = 16384;

// The name becomes a file name in the check's folder, so dots, slashes and spaces are refused:
// "step-1" passes, "Step 1" does not.
bool validStepName(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// "aurelune-cinema-" and an upper-case UUID in the temporary folder.
fs::path newCheckFolder() {
    char* uuid = g_uuid_string_random();
    char* upper = g_ascii_strup(uuid, -1);
    fs::path folder = fs::path(g_get_tmp_dir()) / (std::string("aurelune-cinema-") + upper);
    g_free(upper);
    g_free(uuid);
    return folder;
}

using WeakCheck = std::weak_ptr<CinemaCheck>;

// What a viewport read carries to its callback, allocated for each read and freed there.
struct ViewportRead {
    WeakCheck check;
    CinemaCheck::Size size;
    int attemptsLeft;
};

} // namespace

// One element that is not an object empties the whole list. With no steps, the check passes as
// soon as the fixture has loaded.
std::vector<json::Value> CinemaCheck::stepsOf(const json::Value& configuration) {
    auto steps = configuration.find("steps");
    if (steps == configuration.end() || !steps->is_array() ||
        !std::all_of(steps->begin(), steps->end(), [](const auto& s) { return s.is_object(); })) {
        return {};
    }
    return std::vector<json::Value>(steps->begin(), steps->end());
}

std::optional<CinemaCheck::Size> CinemaCheck::sizeOf(const json::Value& step) {
    auto width = step.find("width");
    auto height = step.find("height");
    if (width == step.end() || height == step.end() || !width->is_number() ||
        !height->is_number()) {
        return std::nullopt;
    }
    // Rounding comes before the range test: 0.6 becomes 1 and is accepted, 0.4 becomes 0 and is
    // refused. The range test in turn comes before the conversion to int, which is undefined for
    // values an int cannot hold.
    double w = std::round(width->get<double>());
    double h = std::round(height->get<double>());
    // A window has at least one pixel a side, and no display is wider than
    // this: other sizes leave the window as it is.
    if (!(w >= 1 && h >= 1 && w <= kLargestSide && h <= kLargestSide)) {
        return std::nullopt;
    }
    return Size{static_cast<int>(w), static_cast<int>(h)};
}

std::shared_ptr<CinemaCheck> CinemaCheck::start(const json::Value& configuration,
                                                CinemaCheckHost& host) {
    // The first timer is set here and not in the constructor, because weak_from_this gives an
    // empty pointer until a shared_ptr owns the object.
    std::shared_ptr<CinemaCheck> check(new CinemaCheck(host, stepsOf(configuration)));
    check->after(kFirstPollSeconds, &CinemaCheck::waitForCinemaFixture);
    return check;
}

CinemaCheck::CinemaCheck(CinemaCheckHost& host, std::vector<json::Value> steps)
    : m_host(host), m_web(WEBKIT_WEB_VIEW(g_object_ref(host.cinemaWebView()))),
      m_steps(std::move(steps)), m_folder(newCheckFolder()) {
    // The pictures show the user's pages, and the temporary folder is
    // usually shared by every user. A failure shows at the first write.
    g_mkdir_with_parents(m_folder.c_str(), 0700);
    // WebKit would show its own error page at the fixture's address, which
    // would pass for the loaded fixture: the view stays empty instead.
    m_loadFailedHandler =
        g_signal_connect(m_web, "load-failed", G_CALLBACK(loadFailedCb), this);
}

CinemaCheck::~CinemaCheck() {
    for (TimerId timer : m_timers) {
        m_host.clock().cancel(timer);
    }
    // The handler was connected with a raw pointer to this check, and the view may live on with
    // other owners, so it must be disconnected before our reference goes.
    g_signal_handler_disconnect(m_web, m_loadFailedHandler);
    g_object_unref(m_web);
}

// Runs a stage later, unless the check is gone by then. The timer's id is kept for the destructor
// to cancel.
void CinemaCheck::after(double seconds, void (CinemaCheck::*stage)()) {
    WeakCheck weak = weak_from_this();
    m_timers.push_back(m_host.clock().schedule(seconds, [weak, stage] {
        if (auto self = weak.lock()) {
            (self.get()->*stage)();
        }
    }));
}

// Looks first after 0.2 seconds, then every 0.1, so the hundredth and last look comes at about
// 10.1 seconds. The page is tested before the count, so that last look can still succeed.
void CinemaCheck::waitForCinemaFixture() {
    ++m_polls;
    const char* uri = webkit_web_view_get_uri(m_web);
    bool onFixture = false;
    if (uri) {
        if (GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr)) {
            const char* host = g_uri_get_host(parsed);
            onFixture = host && std::string_view(host) == "127.0.0.1";
            g_uri_unref(parsed);
        }
    }
    // Both conditions are needed: a view that has not started loading is idle too, and one still
    // loading may already give the fixture's address.
    if (!webkit_web_view_is_loading(m_web) && onFixture) {
        runCinemaStep(0);
    } else if (m_polls >= kPolls) {
        finishCinemaCheck(kFixtureDidNotLoad);
    } else {
        after(kPollSeconds, &CinemaCheck::waitForCinemaFixture);
    }
}

void CinemaCheck::runCinemaStep(std::size_t index) {
    // Set before anything else, since the callbacks that follow find their step through it.
    m_step = index;
    if (index >= m_steps.size()) {
        finishCinemaCheck(std::nullopt);
        return;
    }
    const auto& step = m_steps[index];
    auto name = json::stringAt(step, "name");
    auto script = json::stringAt(step, "script");
    // Steps are checked when their turn comes, so a bad third step still leaves the first two
    // recorded. Later stages dereference the name and script without testing them and rely on
    // this.
    if (step.empty() || !name || !validStepName(*name) || !script) {
        finishCinemaCheck(kInvalidStep);
        return;
    }
    // Without a usable size the window stays as the previous step left it.
    if (auto size = sizeOf(step)) {
        m_host.resizeCinemaContent(size->width, size->height);
        waitForViewport(*size, kViewportReads);
        return;
    }
    runStepScript();
}

void CinemaCheck::waitForViewport(Size size, int attemptsLeft) {
    // Running out of reads is not a failure: the script runs at whatever size the page has. Forty
    // reads 0.05 seconds apart give the resize about 2 seconds, plus the time of the reads.
    if (attemptsLeft <= 0) {
        runStepScript();
        return;
    }
    webkit_web_view_call_async_javascript_function(
        m_web, "return innerWidth + 'x' + innerHeight;", -1, nullptr, nullptr, nullptr, nullptr,
        viewportReadCb, new ViewportRead{weak_from_this(), size, attemptsLeft});
}

void CinemaCheck::viewportReadCb(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<ViewportRead> read(static_cast<ViewportRead*>(data));
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
        WEBKIT_WEB_VIEW(source), result, nullptr);
    // A failed read leaves this empty, which matches no size and so counts as one more miss.
    std::string seen;
    if (value && jsc_value_is_string(value)) {
        char* text = jsc_value_to_string(value);
        seen = text;
        g_free(text);
    }
    g_clear_object(&value);
    auto self = read->check.lock();
    if (!self) {
        return;
    }
    // The page answers with text such as "1280x720", so the wanted size is written the same way
    // and the two texts compared.
    if (seen == std::to_string(read->size.width) + "x" + std::to_string(read->size.height)) {
        self->runStepScript();
        return;
    }
    Size size = read->size;
    int left = read->attemptsLeft - 1;
    WeakCheck weak = self;
    // Scheduled directly because after only takes stages without arguments.
    self->m_timers.push_back(self->m_host.clock().schedule(kViewportSeconds, [weak, size, left] {
        if (auto check = weak.lock()) {
            check->waitForViewport(size, left);
        }
    }));
}

void CinemaCheck::runStepScript() {
    auto script = json::stringAt(m_steps[m_step], "script");
    // The body of an async function in the page's own world, main frame.
    webkit_web_view_call_async_javascript_function(m_web, script->c_str(), -1, nullptr, nullptr,
                                                   nullptr, nullptr, scriptDoneCb,
                                                   new WeakCheck(weak_from_this()));
}

void CinemaCheck::scriptDoneCb(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<WeakCheck> weak(static_cast<WeakCheck*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
        WEBKIT_WEB_VIEW(source), result, &error);
    // Empty means the script failed; a JSON null means it ran but gave nothing that can be kept.
    // Only the first ends the check.
    std::optional<json::Value> kept;
    std::string message;
    if (value) {
        // Undefined has no JSON text and reads as null; a date gives its own.
        char* text = jsc_value_to_json(value, 0);
        kept = text ? json::parse(text).value_or(json::Value()) : json::Value();
        g_free(text);
        g_object_unref(value);
    } else {
        message = error ? error->message : "";
    }
    g_clear_error(&error);
    if (auto self = weak->lock()) {
        self->scheduleCinemaSnapshot(std::move(kept), message);
    }
}

void CinemaCheck::scheduleCinemaSnapshot(std::optional<json::Value> result,
                                         const std::string& error) {
    if (!result) {
        finishCinemaCheck(error);
        return;
    }
    m_result = std::move(*result);
    // The script may have changed the layout, so the picture waits 0.35 seconds.
    after(kSettleSeconds, &CinemaCheck::takeCinemaSnapshot);
}

void CinemaCheck::takeCinemaSnapshot() {
    webkit_web_view_get_snapshot(m_web, WEBKIT_SNAPSHOT_REGION_VISIBLE,
                                 WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr, snapshotDoneCb,
                                 new WeakCheck(weak_from_this()));
}

void CinemaCheck::snapshotDoneCb(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<WeakCheck> weak(static_cast<WeakCheck*>(data));
    GdkTexture* texture =
        webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
    // The texture is only lent to the check; it is released below whether or not the check still
    // exists.
    if (auto self = weak->lock()) {
        self->saveCinemaSnapshot(texture);
    }
    g_clear_object(&texture);
}

void CinemaCheck::saveCinemaSnapshot(GdkTexture* texture) {
    GBytes* png = texture ? gdk_texture_save_to_png_bytes(texture) : nullptr;
    if (!png) {
        finishCinemaCheck(kNoSnapshot);
        return;
    }
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(png, &size));
    std::string name = *json::stringAt(m_steps[m_step], "name");
    std::string error;
    // The view points into the PNG's own bytes, so they are released only after the write.
    bool written =
        writeResultFile(m_folder / (name + ".png"), std::string_view(bytes, size), &error);
    g_bytes_unref(png);
    if (!written) {
        finishCinemaCheck(error);
        return;
    }
    // Recorded only once the picture is on disk, so each step in the verdict has its file.
    m_records.push_back({{"step", name}, {"result", m_result}});
    runCinemaStep(m_step + 1);
}

void CinemaCheck::finishCinemaCheck(const std::optional<std::string>& failure) {
    // Guards against a second ending, which would write the verdict, print the line and terminate
    // again.
    if (m_finished) {
        return;
    }
    m_finished = true;
    json::Value verdict = {{"passed", !failure},
                           {"ephemeralWebKit", true},
                           {"productionBackendStarted", false},
                           {"steps", m_records}};
    if (failure) {
        verdict["error"] = *failure;
    }
    // A verdict that cannot be written is left out; the line still goes.
    if (auto text = serialiseResult(verdict)) {
        writeResultFile(m_folder / "verification.json", *text);
    }
    // Printed after the verdict is written, so whoever reads the line can open the folder at once.
    writeAll("CINEMA_LAYOUT_RESULT " + m_folder.string() + "\n");
    m_host.terminate();
}

// TRUE marks the failure as handled; the fixture poll decides what becomes of the check.
gboolean CinemaCheck::loadFailedCb(WebKitWebView*, WebKitLoadEvent, char*, GError*, gpointer) {
    return TRUE;
}

} // namespace aurelune
