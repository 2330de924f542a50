/*
 * Runs one dictation at a time: asks for both permissions, loads the recogniser, feeds the audio
 * input to a request and shows the recognised text. Each run carries a number and stop() advances
 * the counter, so a suspended start, a queued result or a time limit from an earlier run finds
 * another number and does nothing. stop() is also the way out after a microphone failure, a final
 * result or destruction; it sets a general status, which callers with a more precise one overwrite
 * afterwards. Results change members only after they are posted to the main context.
 */
#include "app/SearchDictation.hpp"

#include "platform/Sleep.hpp"
#include "platform/MainContextPost.hpp"

namespace aurelune {

namespace {

// Resumes the awaiting task with the yes-or-no answer given to a callback;
// the answer must come later, on the main context. A task dropped meanwhile
// is not resumed. Awaited as a named value: temporaries in an awaited
// expression are not safe with this compiler's coroutines.
class Answer {
public:
    using Ask = std::function<void(std::function<void(bool)>)>;
    explicit Answer(Ask ask) : m_ask(std::move(ask)) {}
    bool await_ready() const noexcept { return false; }
    template <typename P> void await_suspend(std::coroutine_handle<P> h) {
        auto state = h.promise().state;
        auto answer = m_answer;
        m_ask([state, h, answer](bool yes) {
            *answer = yes;
            state->resumeOrDrop(h);
        });
    }
    bool await_resume() const noexcept { return *m_answer; }

private:
    Ask m_ask;
    // Shared with the callback, which may still write its answer after the awaiting task and this
    // object are gone.
    std::shared_ptr<bool> m_answer = std::make_shared<bool>(false);
};

} // namespace

SearchDictation::SearchDictation(Clock& clock, Services services)
    : m_clock(clock), m_services(std::move(services)) {}

SearchDictation::~SearchDictation() {
    // Release the microphone and the worker; nobody is told any more.
    m_changed = nullptr;
    stop();
}

void SearchDictation::notify() {
    if (m_changed) {
        m_changed();
    }
}

Task<void> SearchDictation::start() {
    stop();
    // stop() has already advanced the counter, so from 4 it goes to 5 and this run gets 6. Numbers
    // are not consecutive; only equality counts.
    const std::uint64_t generation = ++m_generation;
    m_text.set("");
    m_preparing.set(true);
    m_status.set(std::string(kAskingStatus));
    notify();

    auto permissions = m_services.permissions;
    Answer speechAnswer([permissions](std::function<void(bool)> answer) {
        permissions->requestSpeechRecognition(std::move(answer));
    });
    bool speech = co_await speechAnswer;
    Answer microphoneAnswer([permissions](std::function<void(bool)> answer) {
        permissions->requestMicrophone(std::move(answer));
    });
    bool microphone = co_await microphoneAnswer;
    // Both questions are asked before anything is judged, even when the first was refused. An
    // outdated run leaves the status alone, because stop() or a newer start has already set it.
    if (m_generation != generation) {
        co_return;
    }
    if (!speech || !microphone) {
        m_preparing.set(false);
        m_status.set(std::string(kRefusedStatus));
        notify();
        co_return;
    }

    // Kept for later runs, so the factory is asked again only while it has given no recogniser.
    if (!m_recognizer && m_services.recognizers) {
        m_recognizer = m_services.recognizers(std::string(kLocale));
    }
    if (m_recognizer) {
        auto recognizer = m_recognizer;
        Answer loaded([recognizer](std::function<void(bool)> answer) {
            recognizer->load(std::move(answer));
        });
        // The answer itself is not used: isAvailable() below decides whether the run can go on.
        co_await loaded;
        // Loading takes a while: the user may have stopped meanwhile.
        if (m_generation != generation) {
            co_return;
        }
    }
    if (!m_recognizer || !m_recognizer->isAvailable()) {
        m_preparing.set(false);
        m_status.set(std::string(kUnavailableStatus));
        notify();
        co_return;
    }

    auto& audio = *m_services.audio;
    auto format = audio.inputFormat();
    bool started = false;
    // A format with no rate or no channels counts as a microphone failure, and no tap is
    // installed.
    if (format.sampleRate > 0 && format.channels > 0) {
        auto request = std::make_shared<SpeechAudioRequest>();
        request->reportsPartialResults = true;
        request->requiresOnDeviceRecognition = m_recognizer->supportsOnDeviceRecognition();
        m_request = request;
        audio.installTap(request);
        // Noted before the audio starts, so that stop() removes the tap even when starting fails.
        m_installedTap = true;
        started = audio.start();
    }
    if (!started) {
        stop();
        m_status.set(std::string(kMicrophoneStatus));
        notify();
        co_return;
    }

    m_preparing.set(false);
    m_listening.set(true);
    m_status.set(std::string(kListeningStatus));
    notify();

    m_task = m_recognizer->recognize(m_request, resultHandler(generation));
    m_timeout = spawn(timeLimit(generation), m_lifetime.weak());
}

void SearchDictation::stop() {
    // Comes first, so that results already posted to the main context are outdated however far the
    // steps below have got.
    ++m_generation;
    m_timeout.cancel();
    m_timeout = {};
    if (m_services.audio) {
        m_services.audio->stop();
        if (m_installedTap) {
            m_services.audio->removeTap();
            m_installedTap = false;
        }
    }
    if (m_request) {
        m_request->endAudio();
    }
    // The request is told that its audio has ended before the task is cancelled, and is itself
    // cancelled and released only after the task is gone.
    if (m_task) {
        m_task->cancel();
        m_task.reset();
    }
    if (m_request) {
        m_request->cancel();
        m_request.reset();
    }
    m_listening.set(false);
    m_preparing.set(false);
    // The text survives a stop, so what was recognised so far still counts as finished; start() is
    // what clears it.
    m_status.set(std::string(m_text.get().empty() ? kStoppedStatus : kFinishedStatus));
    notify();
}

RecognitionHandler SearchDictation::resultHandler(std::uint64_t generation) {
    // Runs on the recogniser's thread: copies and posts, nothing more.
    return [this, alive = m_lifetime.weak(), generation](std::optional<RecognitionResult> result,
                                                         std::optional<std::string> error) {
        // The weak lifetime is tested in the posted function, on the main context, not here on the
        // recogniser's thread.
        postToMainContext([this, alive, generation, result = std::move(result),
                           failed = error.has_value()] {
            if (!alive.expired()) {
                onResult(generation, result, failed);
            }
        });
    };
}

void SearchDictation::onResult(std::uint64_t generation,
                               const std::optional<RecognitionResult>& result, bool failed) {
    if (m_generation != generation) {
        return;
    }
    if (result) {
        // Each result holds the whole best text so far, so it replaces the previous one instead of
        // being appended.
        m_text.set(result->text);
        notify();
    }
    // An error ends the run like a final result, and text that came earlier or along with it is
    // kept.
    if ((result && result->isFinal) || failed) {
        stop();
        m_status.set(std::string(m_text.get().empty() ? kNoSpeechStatus : kFinishedStatus));
        notify();
    }
}

Task<void> SearchDictation::timeLimit(std::uint64_t generation) {
    // Reaching the limit is an ordinary stop, with no status of its own.
    co_await sleepFor(m_clock, kTimeLimitSeconds);
    if (m_generation == generation) {
        stop();
    }
}

} // namespace aurelune
