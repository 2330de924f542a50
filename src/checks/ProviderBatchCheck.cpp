// "--check-provider-batch": each usable entry of a batch file in a player
// window of its own, through the fixture origin, one record per entry.
#include "checks/CheckPaths.hpp"
#include "checks/CheckWaits.hpp"
#include "checks/NativeMovieCheck.hpp"
#include "checks/PlayerReadings.hpp"
#include "checks/ProviderBatch.hpp"
#include "checks/ResultFile.hpp"
#include "checks/ResultJson.hpp"
#include "platform/Sleep.hpp"
#include "player/window/NativeMovieController.hpp"

#include <cmath>

namespace aurelune::NativeMovieCheck {

namespace {

constexpr const char* kResultsName = "mac-canadian-results.json";
// At half a second apart, 70 tests give each counted wait about 35 s.
constexpr int kPollTests = 70;
constexpr double kPollPause = 0.5;
constexpr double kAdvanceSeconds = 2;
constexpr double kPauseBetweenEntries = 1;

// The entry and the request are references to the caller's values. They stay valid because the
// caller awaits this task within the same loop pass; started on its own, it could outlive them.
Task<json::Value> runEntry(NativeCheckHost& host, const json::Value& entry,
                           const NativeMovieRequest& request) {
    Clock& clock = host.clock();
    auto controller = host.openCheckWindow(request, kFixtureOrigin);
    controller->showWindow();
    const double shown = clock.uptime();
    auto model = controller->model();
    // The model may replace its player: read it at every test.
    auto player = [&] { return model->player().get(); };

    // An error stops the wait at once, but only if this pass found no pictures: an entry that
    // shows pictures passes even with an error text set.
    PollTest videoTest = [&] {
        if (ProviderBatch::videoShowing(player(), model->position())) {
            return Poll::Pass;
        }
        return model->error().empty() ? Poll::Again : Poll::Stop;
    };
    const bool video =
        co_await pollCounted(clock, kPollTests, kPollPause, false, std::move(videoTest));
    // "seconds" runs from the showing of the window to the end of the wait, so for a failed entry
    // it is the time spent waiting. The seek and advance keys are added later, and only for
    // entries that get that far.
    json::Value record{
        {"title", ProviderBatch::echoed(entry, "title")},
        {"kind", ProviderBatch::echoed(entry, "kind")},
        {"video", video},
        {"seconds", clock.uptime() - shown},
        {"audio", !model->audio().empty()},
    };

    if (video) {
        const auto before = picturesCount(player());
        co_await sleepFor(clock, kAdvanceSeconds);
        record["advancing"] = picturesCount(player()) > before;
        // A live entry, or a player that cannot seek, goes without the seek keys instead of
        // failing them.
        if (!ProviderBatch::isLive(entry) && player() && player()->isSeekable()) {
            const double target = ProviderBatch::seekTarget(entry);
            model->seek(target);
            TaskHandle verification = model->seekTask();
            co_await verification.completion();

            // These baselines are read after the model's seek task has completed, so the first
            // test measures movement from there and not the jump of the seek itself.
            double lastPosition = model->position();
            auto lastPictures = picturesCount(player());
            PollTest seekTest = [&] {
                ProviderBatch::SeekReading now{model->position(), player() && player()->isPlaying(),
                                               player() && player()->hasMedia(),
                                               picturesCount(player())};
                // The baselines move on after each failed test, so position and pictures must both
                // be ahead of the test just before. A player frozen on the target never passes.
                // Unlike the video wait, this one does not stop on an error.
                if (ProviderBatch::seekLanded(target, now, lastPosition, lastPictures)) {
                    return Poll::Pass;
                }
                lastPosition = now.position;
                lastPictures = now.pictures;
                return Poll::Again;
            };
            const bool landed =
                co_await pollCounted(clock, kPollTests, kPollPause, true, std::move(seekTest));
            const double position = model->position();
            record["seek"] = landed;
            // A position that is not a number stays one, and the record then
            // cannot be written.
            record["seekPosition"] = std::isfinite(position)
                                         ? json::Value(static_cast<std::int64_t>(position * 1000))
                                         : json::Value(position);
            // In seconds, whereas "seekPosition" is in milliseconds: a landing at 60.5 s is
            // recorded as 60500 beside a target of 60.
            record["seekTarget"] = target;
            record["seekVideoAdvancing"] = landed;
        }
    }

    // The closing readings are taken for every entry, with or without video, and before the window
    // is closed, so that they describe the player as the tests left it.
    record["error"] = model->error();
    record["position"] = model->position();
    record["state"] = playerStateName(player());
    record["pictures"] = picturesCount(player());
    record["duration"] = model->duration();
    controller->close();
    co_return record;
}

} // namespace

void startProviderBatchCheck(NativeCheckHost& host, const std::string& argument) {
    startCheckTask(host, runProviderBatchCheck, argument);
}

Task<void> runProviderBatchCheck(NativeCheckHost& host, std::string argument) {
    const auto batchPath = absoluteArgumentPath(argument);
    auto text = readWholeFile(batchPath);
    auto entries = text ? ProviderBatch::parseBatch(*text) : std::nullopt;
    if (!entries) {
        co_return;  // the application runs on
    }
    const auto resultsPath = besideArgument(batchPath, kResultsName);
    json::Value records = json::Value::array();
    for (const auto& entry : *entries) {
        auto request = ProviderBatch::usableRequest(entry, kFixtureOrigin);
        // A skipped entry leaves no record, so the results can be fewer than the entries and
        // cannot be matched to them by index.
        if (!request) {
            continue;
        }
        records.push_back(co_await runEntry(host, entry, *request));
        // The whole array is rewritten after each entry, so a run cut short keeps the finished
        // ones. When it cannot be serialised, the file is left as it was.
        if (auto serialised = serialiseResult(records)) {
            writeResultFile(resultsPath, *serialised);
        }
        co_await sleepFor(host.clock(), kPauseBetweenEntries);
    }
    // Reached even when no entry was usable; the application then ends without a results file
    // having been written.
    host.terminate();
}

} // namespace aurelune::NativeMovieCheck
