/*
 * Test doubles for the three speech interfaces that record what the code under test does and take
 * their outcomes from public fields. Permission questions are held as callbacks until the test
 * answers them, the recogniser posts its load result to the main context, and the microphone keeps
 * the request it was tapped with. A test sets the fields, triggers the code, drains the context,
 * then calls the stored answers or recognition handlers itself.
 */
#pragma once
// Stand-ins for the dictation's permissions, recogniser and microphone. Like
// the real ones they answer later, on the main context: tests run it with
// drainMainContext().

#include "app/AudioInput.hpp"
#include "app/Recognizer.hpp"
#include "app/SpeechPermissions.hpp"
#include "platform/MainContextPost.hpp"

#include <glib.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace aurelune::testing {

// FALSE makes an iteration return at once when no source is ready, so the loop ends instead of
// waiting for a timeout that is not yet due.
inline void drainMainContext() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

// Questions wait until the test answers them, oldest first.
class FakeSpeechPermissions final : public SpeechPermissions {
public:
    // Answering does not shorten this list, so its last pending() entries are the questions still
    // open.
    std::vector<std::string> asked;

    void requestSpeechRecognition(std::function<void(bool)> answer) override {
        asked.push_back("speech");
        m_pending.push_back(std::move(answer));
    }
    void requestMicrophone(std::function<void(bool)> answer) override {
        asked.push_back("microphone");
        m_pending.push_back(std::move(answer));
    }

    std::size_t pending() const { return m_pending.size(); }
    void answerNext(bool granted) {
        // Taken out of the queue before it is called, because the answer may ask the next question
        // and push onto the same deque. At least one question must be pending.
        auto answer = std::move(m_pending.front());
        m_pending.pop_front();
        answer(granted);
    }
    // Answers every question, those asked meanwhile included.
    void answerAll(bool speech, bool microphone) {
        std::size_t guard = 0;
        // Stops after 99 answers, so code that asks again on each answer cannot hang the test.
        while (!m_pending.empty() && ++guard < 100) {
            // Finds the kind of the oldest open question: with "speech" and "microphone" asked and
            // one still pending, index 2 - 1 = 1 gives "microphone".
            bool forSpeech = asked.size() >= m_pending.size() &&
                             asked[asked.size() - m_pending.size()] == "speech";
            answerNext(forSpeech ? speech : microphone);
        }
    }

private:
    std::deque<std::function<void(bool)>> m_pending;
};

class FakeRecognizer final : public Recognizer {
public:
    class Task final : public RecognitionTask {
    public:
        explicit Task(std::shared_ptr<bool> cancelled) : m_cancelled(std::move(cancelled)) {}
        void cancel() override { *m_cancelled = true; }

    private:
        std::shared_ptr<bool> m_cancelled;
    };

    bool loads = true;
    bool available = true;
    int loadCalls = 0;
    std::vector<RecognitionHandler> handlers;
    std::vector<std::shared_ptr<SpeechAudioRequest>> requests;
    std::vector<std::shared_ptr<bool>> cancelled;

    void load(std::function<void(bool)> done) override {
        ++loadCalls;
        // The value of `loads` is copied at the call, so changing the field afterwards does not
        // alter an answer already posted.
        postToMainContext([done = std::move(done), ok = loads] { done(ok); });
    }
    bool isAvailable() const override { return available; }
    bool supportsOnDeviceRecognition() const override { return true; }
    std::unique_ptr<RecognitionTask> recognize(std::shared_ptr<SpeechAudioRequest> request,
                                               RecognitionHandler handler) override {
        requests.push_back(std::move(request));
        handlers.push_back(std::move(handler));
        // The three lists grow together: one index gives the request, handler and cancel flag of
        // the same recognition. The flag is shared with the task, so it can still be read once the
        // task is destroyed.
        cancelled.push_back(std::make_shared<bool>(false));
        return std::make_unique<Task>(cancelled.back());
    }
};

class FakeAudioInput final : public AudioInput {
public:
    Format format{48000, 1};
    bool starts = true;
    bool tapInstalled = false;
    bool running = false;
    int startCalls = 0;
    std::shared_ptr<SpeechAudioRequest> tapped;

    Format inputFormat() override { return format; }
    void installTap(std::shared_ptr<SpeechAudioRequest> request) override {
        tapInstalled = true;
        tapped = std::move(request);
    }
    void removeTap() override {
        tapInstalled = false;
        tapped.reset();
    }
    bool start() override {
        // Failed starts are counted too, and leave `running` false.
        ++startCalls;
        running = starts;
        return starts;
    }
    void stop() override { running = false; }
};

} // namespace aurelune::testing
