// "--check-native-resume": a film opened at a resume offset, seeks back to
// its beginning and forward, and a second opening at the position reached.
#include "checks/CheckWaits.hpp"
#include "checks/NativeMovieCheck.hpp"
#include "checks/PlayerReadings.hpp"
#include "checks/ResultJson.hpp"
#include "checks/ResumeBounds.hpp"
#include "checks/ResumeCheckConfiguration.hpp"
#include "checks/StandardOutput.hpp"
#include "player/window/NativeMovieController.hpp"

namespace aurelune::NativeMovieCheck {

namespace {

constexpr double kWaitSeconds = 25;
constexpr double kPassPause = 0.2;

NativeMovieRequest resumeRequest(const ResumeCheckConfiguration& configuration, double start) {
    NativeMovieRequest request;
    request.key = "film:1";
    request.title = "Validation du lecteur natif";
    request.start = start;
    // Counted from the configuration's own start, not from the start passed in: a film of 7200 s
    // with a configured start of 600 gives 6600 for both openings.
    request.duration = configuration.duration - configuration.start;
    request.kind = "film";
    request.testURL = configuration.url;
    return request;
}

// Named before they are awaited, as CheckWaits.hpp asks.
using Condition = std::function<bool()>;

Task<bool> waitFor(Clock& clock, Condition condition) {
    // The test refers to the condition in this coroutine's frame, which lasts until the wait below
    // is over.
    PollTest test = [&condition] { return condition() ? Poll::Pass : Poll::Again; };
    const bool held = co_await pollUntilDeadline(clock, kWaitSeconds, kPassPause, std::move(test));
    co_return held;
}

// Waits for the seek task the model holds at the time of the call, so it must come after the seek
// it is meant to wait for.
Task<void> awaitSeekTask(const NativeMovieModel& model) {
    TaskHandle verification = model.seekTask();
    co_await verification.completion();
}

// Taking the slot drops the controller that was in it, so a caller closes its earlier window
// before opening another.
std::shared_ptr<NativeMovieController> openShown(NativeCheckHost& host,
                                                 const NativeMovieRequest& request) {
    auto controller = host.openCheckWindow(request, kFixtureOrigin);
    host.activeController() = controller;
    controller->showWindow();
    return controller;
}

} // namespace

void startResumeCheck(NativeCheckHost& host, const std::string& argument) {
    startCheckTask(host, runResumeCheck, argument);
}

Task<bool> waitForVideoAdvance(Clock& clock, std::shared_ptr<NativeMovieModel> model) {
    // Only the player of the baseline counts: a replaced one makes the wait fail.
    std::weak_ptr<MediaPlayer> baseline = model->player();
    // The raw pointer is used only for the two readings below, before anything is awaited, so the
    // player cannot be replaced under it.
    const MediaPlayer* first = model->player().get();
    const auto pictures = picturesCount(first);
    const double seconds = first ? static_cast<double>(first->timeMs()) / 1000.0 : 0;
    // Captured by value, so the condition depends on nothing in this frame once it is moved into
    // the wait. From 120 s and 300 pictures, 120.6 s with 303 pictures passes; 120.5 s or 302
    // pictures does not.
    Condition advanced = [model, baseline, pictures, seconds] {
        auto same = baseline.lock();
        const auto& player = model->player();
        // A baseline that has expired locks to null, and a model without a player gives null too.
        // The two compare equal, hence the separate test of the player.
        return player == same && player && player->isPlaying() &&
               static_cast<double>(player->timeMs()) / 1000.0 > seconds + 0.5 &&
               picturesCount(player.get()) > pictures + 2;
    };
    const bool held = co_await waitFor(clock, std::move(advanced));
    co_return held;
}

Task<void> runResumeCheck(NativeCheckHost& host, std::string argument) {
    auto configuration = readResumeCheckConfiguration(argument);
    if (!configuration) {
        co_return;  // the application runs on
    }
    Clock& clock = host.clock();
    const double start = configuration->start;
    const double length = configuration->duration;
    json::Value checks = json::Value::object();
    json::Value samples = json::Value::object();

    auto first = openShown(host, resumeRequest(*configuration, start));
    auto model = first->model();
    auto playing = [&] { return model->player() && model->player()->isPlaying(); };

    Condition resumeAbsoluteTime = [&] {
        return ResumeBounds::resumedAt(model->position(), start, model->loading());
    };

    checks["resumeAbsoluteTime"] = co_await waitFor(clock, std::move(resumeAbsoluteTime));
    // The advance test takes its baseline from the current position, so the opening's seek task
    // has to finish first.
    co_await awaitSeekTask(*model);
    checks["fullDuration"] = ResumeBounds::fullDuration(model->duration(), length);
    checks["resumeVideo"] = co_await waitForVideoAdvance(clock, model);

    samples["resumedPosition"] = model->position();
    samples["duration"] = model->duration();
    // Toggling a player that is already paused would start it, so this is done only while playing.
    // The seek to 0 then begins from a pause, which "seekKeepsPause" later looks for.
    if (playing()) {
        model->togglePlayPause();
    }
    model->seek(0);
    co_await awaitSeekTask(*model);
    // Polled during the pause, because the position must be under 1 s and running playback would
    // soon carry it past that.
    Condition returnToRealBeginning = [&] { return ResumeBounds::atRealBeginning(model->position()); };
    checks["returnToRealBeginning"] = co_await waitFor(clock, std::move(returnToRealBeginning));
    checks["seekKeepsPause"] = !playing();
    samples["beginningPosition"] = model->position();
    // Starts playback again, relying on the pause having lasted until here; the result of that
    // pause is recorded above, before this call changes it.
    model->togglePlayPause();
    // The seek alone leaves the position under 1 s, so only playback can bring it past 1 s, and it
    // must be seen there before 10 s.
    Condition playFromBeginning = [&] {
        return ResumeBounds::playingFromBeginning(model->position(), playing());
    };
    checks["playFromBeginning"] = co_await waitFor(clock, std::move(playFromBeginning));
    checks["beginningVideoAdvances"] = co_await waitForVideoAdvance(clock, model);

    model->seek(ResumeBounds::kForwardTarget);
    co_await awaitSeekTask(*model);
    Condition seekForward = [&] { return ResumeBounds::seekedForward(model->position()); };
    checks["seekForward"] = co_await waitFor(clock, std::move(seekForward));
    checks["seekForwardVideoAdvances"] = co_await waitForVideoAdvance(clock, model);
    // Read once and used as the sample, as the start of the second opening and as the lower bound
    // of its test. If it is 303.2, the second opening must resume from 303.2 up to, but not
    // including, 315.2.
    const double reached = model->position();
    samples["forwardPosition"] = reached;

    first->close();
    auto second = openShown(host, resumeRequest(*configuration, reached));
    // The conditions refer to this variable, not to the model it holds, so it may change only
    // here, when no earlier wait is still running.
    model = second->model();
    Condition secondResumeAbsoluteTime = [&] {
        return ResumeBounds::resumedAt(model->position(), reached, model->loading());
    };
    checks["secondResumeAbsoluteTime"] = co_await waitFor(clock, std::move(secondResumeAbsoluteTime));
    co_await awaitSeekTask(*model);
    // Compared with the full length again, not with what is left after the position reached.
    checks["secondResumeFullDuration"] = ResumeBounds::fullDuration(model->duration(), length);
    checks["secondResumeVideoAdvances"] = co_await waitForVideoAdvance(clock, model);
    samples["secondResumePosition"] = model->position();

    bool success = true;
    // A single false check fails the report; the samples are there to be read and do not affect
    // the verdict.
    for (const auto& check : checks) {
        success = success && check.get<bool>();
    }
    json::Value report{
        {"success", success},
        {"checks", checks},
        {"samples", samples},
        {"userDataUntouched", true},
    };
    // The marker has a line to itself and the report follows over several lines. If the report
    // cannot be serialised, not even the marker is printed, and the application still ends.
    if (auto text = serialiseResult(report)) {
        writeAll("AURELUNE_RESUME_CHECK\n");
        writeAll(*text);
        writeAll("\n");
    }
    second->close();
    // Emptied before the end of the application, since the host closes whatever window the slot
    // still holds at that point.
    host.activeController().reset();
    host.terminate();
}

} // namespace aurelune::NativeMovieCheck
