#include "app/SpeechPermissions.hpp"

#include "platform/MainContextPost.hpp"

namespace aurelune {

// Posted, never answered inside the call: the asker awaits its answer.
void GrantedSpeechPermissions::requestSpeechRecognition(std::function<void(bool)> answer) {
    postToMainContext([answer = std::move(answer)] { answer(true); });
}

void GrantedSpeechPermissions::requestMicrophone(std::function<void(bool)> answer) {
    postToMainContext([answer = std::move(answer)] { answer(true); });
}

} // namespace aurelune
