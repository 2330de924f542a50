#pragma once
// Dictation of the library search: asks for the permissions, listens to the
// microphone with a French recogniser and publishes the text recognised so
// far, a status line and two flags until the user stops, a final result or
// an error comes, or 30 s have passed. Every start and stop renews the
// generation, so answers of an earlier dictation change nothing.

#include "app/AudioInput.hpp"
#include "app/Recognizer.hpp"
#include "app/SpeechPermissions.hpp"
#include "platform/Clock.hpp"
#include "platform/Published.hpp"
#include "platform/Task.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace aurelune {

class SearchDictation {
public:
    static constexpr std::string_view kInitialStatus =
        "Dictez un titre ou décrivez le film que vous cherchez.";
    static constexpr std::string_view kAskingStatus = "Autorisation du microphone…";
    static constexpr std::string_view kListeningStatus = "Je vous écoute…";
    static constexpr std::string_view kRefusedStatus =
        "Autorisez le microphone et la reconnaissance vocale dans les réglages de "
        "confidentialité pour dicter.";
    static constexpr std::string_view kUnavailableStatus =
        "La dictée est momentanément indisponible. Vous pouvez saisir votre recherche.";
    static constexpr std::string_view kMicrophoneStatus =
        "Impossible de démarrer le microphone. Vous pouvez saisir votre recherche.";
    static constexpr std::string_view kFinishedStatus =
        "Dictée terminée. Vous pouvez corriger le texte.";
    static constexpr std::string_view kStoppedStatus = "Dictée arrêtée.";
    static constexpr std::string_view kNoSpeechStatus =
        "Aucune parole reconnue. Réessayez ou utilisez le clavier.";
    static constexpr double kTimeLimitSeconds = 30;
    static constexpr std::string_view kLocale = "fr-FR";

    struct Services {
        std::shared_ptr<SpeechPermissions> permissions;
        RecognizerFactory recognizers;
        std::shared_ptr<AudioInput> audio;
    };

    SearchDictation(Clock& clock, Services services);
    ~SearchDictation();
    SearchDictation(const SearchDictation&) = delete;
    SearchDictation& operator=(const SearchDictation&) = delete;

    const Published<bool>& listening() const { return m_listening; }
    const Published<bool>& preparing() const { return m_preparing; }
    const Published<std::string>& text() const { return m_text; }
    const Published<std::string>& status() const { return m_status; }

    // Called after every group of changes.
    void setChanged(std::function<void()> changed) { m_changed = std::move(changed); }

    // Runs at once up to its first wait (the permission answers), so the
    // stop and the preparation are done when spawning it returns.
    Task<void> start();
    void stop();

    std::weak_ptr<void> weak() const { return m_lifetime.weak(); }

private:
    Task<void> timeLimit(std::uint64_t generation);
    RecognitionHandler resultHandler(std::uint64_t generation);
    void onResult(std::uint64_t generation, const std::optional<RecognitionResult>& result,
                  bool failed);
    void notify();

    Clock& m_clock;
    Services m_services;
    Published<bool> m_listening{false};
    Published<bool> m_preparing{false};
    Published<std::string> m_text;
    Published<std::string> m_status{std::string(kInitialStatus)};
    std::function<void()> m_changed;
    // Kept between dictations: loading a model takes seconds.
    std::shared_ptr<Recognizer> m_recognizer;
    std::shared_ptr<SpeechAudioRequest> m_request;
    std::unique_ptr<RecognitionTask> m_task;
    TaskHandle m_timeout;
    bool m_installedTap = false;
    std::uint64_t m_generation = 0;
    Lifetime m_lifetime;
};

} // namespace aurelune
