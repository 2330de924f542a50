#pragma once
// The audio of one dictation: 16 kHz mono samples that the capture thread
// appends and the recogniser's worker takes, until the audio ends, fails or
// the dictation is cancelled. Thread-safe; each dictation has its own.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace aurelune {

class SpeechAudioRequest {
public:
    static constexpr int kSampleRate = 16000;

    // What the worker finds when it asks for more audio.
    enum class Next { Samples, Ended, Failed, Cancelled };

    // Recognition must stay on this machine (every recogniser we build does).
    bool requiresOnDeviceRecognition = true;
    bool reportsPartialResults = true;

    // Capture side (any thread).
    void append(const std::int16_t* samples, std::size_t count);
    void endAudio();
    // The capture broke while listening: the recognition ends with an error.
    void fail(std::string reason);

    // Dictation side: nothing more is delivered, and a waiting worker wakes.
    void cancel();
    bool cancelled() const;

    // Worker side: waits for samples (at most a quarter second of them,
    // moved into `out`, so that partial results come as often however far
    // behind the worker is), the end, a failure or the cancellation. Samples
    // still queued are delivered before the end.
    Next take(std::vector<std::int16_t>& out);
    static constexpr std::size_t kMaximumTakenSamples = kSampleRate / 4;
    std::string failure() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::int16_t> m_samples;
    bool m_ended = false;
    bool m_cancelled = false;
    std::optional<std::string> m_failure;
};

} // namespace aurelune
