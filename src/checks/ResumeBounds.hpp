#pragma once
// The resume check's conditions on the model's position, as pure functions.
// A position that is not a number fails every one of them.

namespace aurelune::ResumeBounds {

inline constexpr double kResumeWindow = 12;   // seconds past the resume point
inline constexpr double kForwardTarget = 300;

// The first picture shows the film's own time, at or just past the start.
bool resumedAt(double position, double start, bool loading);
bool fullDuration(double duration, double expected);
bool atRealBeginning(double position);
bool playingFromBeginning(double position, bool playing);
bool seekedForward(double position);

} // namespace aurelune::ResumeBounds
