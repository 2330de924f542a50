#pragma once
// The microphone through GStreamer: the default audio source that the device
// monitor lists (never a fallback test source), converted to 16 kHz mono
// samples for the dictation's request. A source description (for instance a
// file and its parser) may take the microphone's place.

#include "app/AudioInput.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

typedef struct _GstElement GstElement;
typedef struct _GstDevice GstDevice;
typedef struct _GstBus GstBus;
typedef struct _GstMessage GstMessage;

namespace aurelune {

class GstAudioInput final : public AudioInput {
public:
    static std::shared_ptr<GstAudioInput> defaultMicrophone();
    // `description` is a pipeline fragment giving raw audio, such as
    // "filesrc location=/tmp/a.wav ! wavparse".
    static std::shared_ptr<GstAudioInput> fromSource(std::string description);

    ~GstAudioInput() override;
    GstAudioInput(const GstAudioInput&) = delete;
    GstAudioInput& operator=(const GstAudioInput&) = delete;

    Format inputFormat() override;
    void installTap(std::shared_ptr<SpeechAudioRequest> request) override;
    void removeTap() override;
    bool start() override;
    void stop() override;

    bool hasPipeline() const { return m_pipeline != nullptr; }

private:
    explicit GstAudioInput(std::optional<std::string> description);

    // What the streaming thread writes into; the main thread swaps it.
    struct Tap {
        std::mutex lock;
        std::shared_ptr<SpeechAudioRequest> request;
        std::shared_ptr<SpeechAudioRequest> current() {
            std::lock_guard guard(lock);
            return request;
        }
    };

    GstElement* makeSource();
    bool buildPipeline();
    void releasePipeline();
    static int busCb(GstBus* bus, GstMessage* message, void* self);

    std::optional<std::string> m_description;
    GstDevice* m_device = nullptr;
    GstElement* m_pipeline = nullptr;
    unsigned m_busWatch = 0;
    std::shared_ptr<Tap> m_tap = std::make_shared<Tap>();
};

} // namespace aurelune
