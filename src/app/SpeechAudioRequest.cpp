/*
 * A mutex-guarded queue between the thread that captures samples and the worker that takes them.
 * Appending, ending, failing and cancelling change the state under the lock, then wake the worker
 * blocked in take, which looks at cancellation first, then failure, queued samples and the end.
 */
#include "app/SpeechAudioRequest.hpp"

#include <algorithm>

namespace aurelune {

namespace {
// Bounds what a stalled worker can let pile up: a minute of audio.
constexpr std::size_t kMaximumQueuedSamples = 60 * SpeechAudioRequest::kSampleRate;
} // namespace

void SpeechAudioRequest::append(const std::int16_t* samples, std::size_t count) {
    {
        std::lock_guard lock(m_mutex);
        if (m_ended || m_cancelled || m_failure) {
            return;
        }
        m_samples.insert(m_samples.end(), samples, samples + count);
        // The oldest samples are dropped, so the newest speech survives: with 960000 already
        // queued, appending 1600 removes the first 1600.
        while (m_samples.size() > kMaximumQueuedSamples) {
            m_samples.pop_front();
        }
    }
    m_wake.notify_all();
}

void SpeechAudioRequest::endAudio() {
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
    }
    m_wake.notify_all();
}

void SpeechAudioRequest::fail(std::string reason) {
    {
        std::lock_guard lock(m_mutex);
        // The first reason is kept, and a failure after the end is ignored so that samples still
        // queued are delivered.
        if (m_ended || m_failure) {
            return;
        }
        m_failure = std::move(reason);
    }
    m_wake.notify_all();
}

void SpeechAudioRequest::cancel() {
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
    }
    m_wake.notify_all();
}

bool SpeechAudioRequest::cancelled() const {
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

SpeechAudioRequest::Next SpeechAudioRequest::take(std::vector<std::int16_t>& out) {
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [this] { return m_cancelled || m_failure || m_ended || !m_samples.empty(); });
    if (m_cancelled) {
        return Next::Cancelled;
    }
    if (m_failure) {
        return Next::Failed;
    }
    // Tested before the end: 10000 samples left after endAudio go out as 4000, 4000 and 2000, then
    // Ended.
    if (!m_samples.empty()) {
        auto count = std::min(m_samples.size(), kMaximumTakenSamples);
        out.assign(m_samples.begin(), m_samples.begin() + static_cast<std::ptrdiff_t>(count));
        m_samples.erase(m_samples.begin(), m_samples.begin() + static_cast<std::ptrdiff_t>(count));
        return Next::Samples;
    }
    return Next::Ended;
}

std::string SpeechAudioRequest::failure() const {
    std::lock_guard lock(m_mutex);
    return m_failure.value_or("");
}

} // namespace aurelune
