// "--check-live-playback": six channels of the live fixture through the
// user's live path, a summary rewritten and printed after each.
#include "checks/CheckPaths.hpp"
#include "checks/CheckWaits.hpp"
#include "checks/LiveCheckCases.hpp"
#include "checks/NativeMovieCheck.hpp"
#include "checks/PlayerReadings.hpp"
#include "checks/ResultFile.hpp"
#include "checks/ResultJson.hpp"
#include "checks/StandardOutput.hpp"
#include "platform/Sleep.hpp"
#include "player/window/NativeMovieController.hpp"

namespace aurelune::NativeMovieCheck {

namespace {

// All four are in seconds. The channel wait ends early on pictures or on an error; the recovery
// wait serves channel 4 alone, after its player has been stopped.
constexpr double kChannelWait = 110;
constexpr double kRecoveryWait = 25;
constexpr double kPassPause = 0.2;
constexpr double kAdvanceSeconds = 1.5;

} // namespace

void startLivePlaybackCheck(NativeCheckHost& host, const std::string& argument) {
    startCheckTask(host, runLivePlaybackCheck, argument);
}

Task<void> runLivePlaybackCheck(NativeCheckHost& host, std::string argument) {
    Clock& clock = host.clock();
    const auto summaryPath = absoluteArgumentPath(argument);
    json::Value records = json::Value::array();
    bool allPassed = true;

    for (const auto& id : LiveCheckCases::order()) {
        auto request = NativeMovieRequest::parse(LiveCheckCases::playMessage(id), kLiveFixtureOrigin);
        if (!request) {
            continue;  // the bodies are fixed and always parse
        }
        auto controller = host.openCheckWindow(*request, kLiveFixtureOrigin);
        // Put in the host's slot before it is shown, so that the host can close the window if the
        // application ends during one of the waits below.
        host.activeController() = controller;
        controller->showWindow();
        auto model = controller->model();
        // The recovery replaces players: read the model's at every pass.
        auto player = [&] { return model->player().get(); };
        const bool refusal = LiveCheckCases::expectsRefusal(id);

        PollTest channelTest = [&] {
            // Pictures are tested before the error, so a channel that shows pictures passes this
            // wait even with an error text set. An error without pictures ends the wait at once
            // instead of after 110 s.
            if (livePicturesShowing(player())) {
                return Poll::Pass;
            }
            return model->error().empty() ? Poll::Again : Poll::Stop;
        };
        const bool pictures =
            co_await pollUntilDeadline(clock, kChannelWait, kPassPause, std::move(channelTest));
        // Read once the wait is over: on channels 3 and 5 an error without the expected word still
        // fails the case, and so does a wait that ran out with no error.
        const bool refused = refusal && LiveCheckCases::refusalHolds(id, model->error());
        bool passed = refusal ? refused : pictures;
        if (pictures) {
            // A start is not enough, the counter must also grow during the next 1.5 s: with 40
            // pictures noted, 41 pass and 40 fail. The player is read again after the sleep, since
            // it may be gone or without media by then.
            const auto noted = picturesCount(player());
            co_await sleepFor(clock, kAdvanceSeconds);
            passed = passed && player() && player()->hasMedia() && picturesCount(player()) > noted &&
                     audioTrackCount(player()) > 0;
            if (id == "4") {
                // Held for its identity only: a new player must take its place.
                std::shared_ptr<MediaPlayer> stopped = model->player();
                if (stopped) {
                    stopped->stopAsync();
                }
                // Holding the stopped player keeps its address from being used again, so comparing
                // pointers cannot mistake a new player for the old one.
                PollTest backTest = [&] {
                    return LiveCheckCases::channelBack(player(), stopped.get()) ? Poll::Pass
                                                                                 : Poll::Again;
                };
                const bool back = co_await pollUntilDeadline(clock, kRecoveryWait, kPassPause,
                                                             std::move(backTest));
                passed = passed && back;
            }
        }

        // Built after the recovery wait, so the counts and the message are those of the moment,
        // while "video" keeps the result of the first wait.
        records.push_back(json::Value{
            {"case", id},
            {"passed", passed},
            {"video", pictures},
            {"message", model->error()},
            {"pictures", picturesCount(player())},
            {"audioTracks", audioTrackCount(player())},
        });
        // One failed channel keeps the overall verdict false in all later summaries.
        allPassed = allPassed && passed;
        json::Value summary{{"passed", allPassed}, {"cases", records}, {"localFixtureOnly", true}};
        // The summary holds all the records so far, so a run cut short leaves the finished
        // channels in the file. If it cannot be serialised, it is neither written nor printed.
        if (auto text = serialiseResult(summary)) {
            writeResultFile(summaryPath, *text);
            writeAll("AURELUNE_LIVE_CHECK " + *text + "\n");
        }

        // The last channel's window stays open, and the application runs on.
        if (id != "5") {
            // The test above relies on "5" being last in the order. Moved earlier, its window
            // would stay open while the next channel's took over the slot.
            controller->close();
            host.activeController().reset();
        }
    }
}

} // namespace aurelune::NativeMovieCheck
