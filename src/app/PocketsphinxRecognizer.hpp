#pragma once
// The speech recogniser on this machine: pocketsphinx with a model folder
// (acoustic model, ".lm.bin" language model, ".dict" dictionary). Only a
// French model is ever looked for; without one there is no recogniser,
// never one of another language. Audio never leaves the machine.

#include "app/Recognizer.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace aurelune {

struct SpeechModel {
    std::filesystem::path acousticModel;
    std::filesystem::path languageModel;
    std::filesystem::path dictionary;

    // The model in a folder: an acoustic model folder (the folder itself or
    // one below it), a language model and a dictionary; none when a part is
    // missing.
    static std::optional<SpeechModel> inFolder(const std::filesystem::path& folder);
    // Where a locale's model may be installed: the user's own folder first,
    // then the system's.
    static std::vector<std::filesystem::path> folders(const std::string& locale);
};

class PocketsphinxRecognizer final : public Recognizer {
public:
    // Only "fr-FR"; the first of `folders` that holds a whole model.
    static std::shared_ptr<Recognizer> forLocale(const std::string& locale,
                                                 const std::vector<std::filesystem::path>& folders);
    // The dictation's factory, on the standard folders.
    static RecognizerFactory factory();

    explicit PocketsphinxRecognizer(SpeechModel model);
    ~PocketsphinxRecognizer() override;

    void load(std::function<void(bool loaded)> done) override;
    bool isAvailable() const override;
    bool supportsOnDeviceRecognition() const override { return true; }
    std::unique_ptr<RecognitionTask> recognize(std::shared_ptr<SpeechAudioRequest> request,
                                               RecognitionHandler handler) override;

    const SpeechModel& model() const { return m_model; }

private:
    struct Engine;
    class Worker;
    enum class LoadState { NotLoaded, Loading, Loaded, Failed };
    struct Loader {
        LoadState state = LoadState::NotLoaded;
        std::vector<std::function<void(bool)>> waiting;
    };

    SpeechModel m_model;
    std::shared_ptr<Engine> m_engine;
    std::shared_ptr<Loader> m_loader = std::make_shared<Loader>();
};

} // namespace aurelune
