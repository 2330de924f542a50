#pragma once
// The two questions a dictation asks before it listens: may speech be
// recognised, may the microphone be used. Answers always arrive later, on
// the main context. This desktop has no such permission for an application,
// so the real one grants both; the refusal path is kept for fakes and for a
// platform that asks.

#include <functional>

namespace aurelune {

class SpeechPermissions {
public:
    virtual ~SpeechPermissions() = default;
    virtual void requestSpeechRecognition(std::function<void(bool granted)> answer) = 0;
    virtual void requestMicrophone(std::function<void(bool granted)> answer) = 0;
};

class GrantedSpeechPermissions final : public SpeechPermissions {
public:
    void requestSpeechRecognition(std::function<void(bool granted)> answer) override;
    void requestMicrophone(std::function<void(bool granted)> answer) override;
};

} // namespace aurelune
