#pragma once
// The microphone as a dictation uses it: its format (zero when there is no
// usable input), a tap that hands every captured buffer to one request, and
// start and stop.

#include "app/SpeechAudioRequest.hpp"

#include <memory>

namespace aurelune {

class AudioInput {
public:
    struct Format {
        double sampleRate = 0;
        unsigned channels = 0;
    };

    virtual ~AudioInput() = default;

    virtual Format inputFormat() = 0;
    // The tap converts to the request's 16 kHz mono samples; a capture
    // failure while running fails the request.
    virtual void installTap(std::shared_ptr<SpeechAudioRequest> request) = 0;
    virtual void removeTap() = 0;
    // False when the capture cannot start.
    virtual bool start() = 0;
    virtual void stop() = 0;
};

} // namespace aurelune
