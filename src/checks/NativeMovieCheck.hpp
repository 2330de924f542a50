#pragma once
// The native self-checks, each chosen at launch by its switch: they drive
// player windows of their own against local fixtures and report in JSON.
// Every check runs as one task on the main context, owned by the host.

#include "checks/NativeCheckHost.hpp"
#include "platform/Task.hpp"

#include <memory>
#include <string>

namespace aurelune {

class NativeMovieController;
class NativeMovieModel;

namespace NativeMovieCheck {

// The player's stand-in backend for the native player, batch and resume
// checks, and the live check's fixture.
inline constexpr const char* kFixtureOrigin = "http://127.0.0.1:8765";
inline constexpr const char* kLiveFixtureOrigin = "http://127.0.0.1:18769";

using CheckBody = Task<void> (*)(NativeCheckHost& host, std::string argument);

// Runs `body` with the argument as a task owned by the host; returns at once.
void startCheckTask(NativeCheckHost& host, CheckBody body, std::string argument);

// "--check-native-player <video>": plays the file, checks picture, sound,
// seek, pause and resume, writes "mac-native-player-result.json" beside it
// and ends the application.
void startNativePlayerCheck(NativeCheckHost& host, const std::string& argument);
Task<void> runNativePlayerCheck(NativeCheckHost& host,
                                std::shared_ptr<NativeMovieController> controller,
                                std::string argument);

// "--check-provider-batch <batch>": plays each usable entry of the batch
// through the fixture origin, rewriting "mac-canadian-results.json" beside
// it after each, and ends the application. An unreadable batch ends the
// check silently and the application runs on.
void startProviderBatchCheck(NativeCheckHost& host, const std::string& argument);
Task<void> runProviderBatchCheck(NativeCheckHost& host, std::string argument);

// "--check-native-resume <base64 JSON or file>": opens a film at a resume
// offset, seeks back and forward, reopens it where it got to, prints
// "AURELUNE_RESUME_CHECK" and the report on standard output and ends the
// application. An unreadable configuration ends the check silently.
void startResumeCheck(NativeCheckHost& host, const std::string& argument);
Task<void> runResumeCheck(NativeCheckHost& host, std::string argument);
// Whether the model's player, the same object throughout, plays on by more
// than half a second and three pictures within 25 s.
Task<bool> waitForVideoAdvance(Clock& clock, std::shared_ptr<NativeMovieModel> model);

// "--check-live-playback <summary>": plays six channels of the live fixture
// in turn, expecting pictures with sound, one recovery after an outside
// stop and two refusals; after each it rewrites the summary file and prints
// "AURELUNE_LIVE_CHECK " and the summary. The application runs on.
void startLivePlaybackCheck(NativeCheckHost& host, const std::string& argument);
Task<void> runLivePlaybackCheck(NativeCheckHost& host, std::string argument);

} // namespace NativeMovieCheck
} // namespace aurelune
