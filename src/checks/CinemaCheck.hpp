#pragma once
// The cinema layout check: once the fixture page has loaded in the main web
// view, each configured step resizes the view if asked, runs its script in
// the page, waits for the page to settle and keeps a picture of it. The
// pictures and the verdict go to a fresh private folder, whose path is
// printed on standard output; then the application ends.

#include "checks/CinemaCheckHost.hpp"
#include "platform/Json.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace aurelune {

class CinemaCheck : public std::enable_shared_from_this<CinemaCheck> {
public:
    static constexpr double kFirstPollSeconds = 0.2;
    static constexpr double kPollSeconds = 0.1;
    static constexpr int kPolls = 100;
    static constexpr double kSettleSeconds = 0.35;
    // A resized window reaches the page's viewport a moment later: the step
    // waits for it, this many times this far apart at most.
    static constexpr int kViewportReads = 40;
    static constexpr double kViewportSeconds = 0.05;

    // Prepares the check and schedules the first fixture poll; the host
    // keeps the check until the application ends.
    static std::shared_ptr<CinemaCheck> start(const json::Value& configuration,
                                              CinemaCheckHost& host);
    ~CinemaCheck();
    CinemaCheck(const CinemaCheck&) = delete;
    CinemaCheck& operator=(const CinemaCheck&) = delete;

    const std::filesystem::path& folder() const { return m_folder; }

    // The steps as the configuration gives them: a list of objects, or none.
    static std::vector<json::Value> stepsOf(const json::Value& configuration);
    // A step's size when it asks for a usable one.
    struct Size {
        int width;
        int height;
    };
    static std::optional<Size> sizeOf(const json::Value& step);

private:
    CinemaCheck(CinemaCheckHost& host, std::vector<json::Value> steps);

    void waitForCinemaFixture();
    void runCinemaStep(std::size_t index);
    void waitForViewport(Size size, int attemptsLeft);
    void runStepScript();
    void scheduleCinemaSnapshot(std::optional<json::Value> result, const std::string& error);
    void takeCinemaSnapshot();
    void saveCinemaSnapshot(GdkTexture* texture);
    void finishCinemaCheck(const std::optional<std::string>& failure);

    void after(double seconds, void (CinemaCheck::*stage)());
    static void scriptDoneCb(GObject* source, GAsyncResult* result, gpointer data);
    static void viewportReadCb(GObject* source, GAsyncResult* result, gpointer data);
    static void snapshotDoneCb(GObject* source, GAsyncResult* result, gpointer data);
    static gboolean loadFailedCb(WebKitWebView* view, WebKitLoadEvent event, char* uri,
                                 GError* error, gpointer self);

    CinemaCheckHost& m_host;
    WebKitWebView* m_web;
    std::vector<json::Value> m_steps;
    std::filesystem::path m_folder;
    int m_polls = 0;
    std::size_t m_step = 0;
    json::Value m_result;
    json::Value m_records = json::Value::array();
    bool m_finished = false;
    gulong m_loadFailedHandler = 0;
    std::vector<TimerId> m_timers;
};

} // namespace aurelune
