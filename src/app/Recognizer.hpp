#pragma once
// A speech recogniser for one locale, and what it delivers: the best text so
// far and whether it is final, or an error. Results are handed over on the
// recogniser's own thread; receivers only copy them to the main context.

#include "app/SpeechAudioRequest.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace aurelune {

struct RecognitionResult {
    std::string text;
    bool isFinal = false;
};

// Called on a worker thread: a result, an error text, or both.
using RecognitionHandler = std::function<void(std::optional<RecognitionResult> result,
                                              std::optional<std::string> error)>;

class RecognitionTask {
public:
    virtual ~RecognitionTask() = default;
    // Nothing is delivered after this returns.
    virtual void cancel() = 0;
};

class Recognizer {
public:
    virtual ~Recognizer() = default;

    // Loads what the recogniser needs, off the main thread; `done` runs on
    // the main context. Later calls answer from what was loaded.
    virtual void load(std::function<void(bool loaded)> done) = 0;
    virtual bool isAvailable() const = 0;
    virtual bool supportsOnDeviceRecognition() const = 0;
    virtual std::unique_ptr<RecognitionTask> recognize(std::shared_ptr<SpeechAudioRequest> request,
                                                       RecognitionHandler handler) = 0;
};

// Gives the recogniser for a locale such as "fr-FR", or none.
using RecognizerFactory = std::function<std::shared_ptr<Recognizer>(const std::string& locale)>;

} // namespace aurelune
