/*
 * Finds a French speech model on disk, loads it in the background and turns recorded audio into
 * text. forLocale picks the model, load must have succeeded before recognize gives a task, and
 * each task runs a Worker thread that takes samples from the request and calls the handler on that
 * thread. The loader's state belongs to the main context and has no lock. The decoder is guarded
 * by the Engine's lock, and a task's cancelled flag by its delivery lock.
 */
#include "app/PocketsphinxRecognizer.hpp"

#include "app/PocketsphinxLibrary.hpp"
#include "platform/MainContextPost.hpp"

#include <glib.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>

namespace aurelune {

namespace fs = std::filesystem;

namespace {

// A folder counts as an acoustic model only when all five files are there. The error_code overload
// makes an unreadable path count as missing instead of throwing.
bool isAcousticModel(const fs::path& folder) {
    std::error_code error;
    for (const char* part : {"mdef", "means", "variances", "transition_matrices", "noisedict"}) {
        if (!fs::is_regular_file(folder / part, error)) {
            return false;
        }
    }
    return true;
}

// The first file of the folder, by name, whose name ends with `suffix`;
// phone-loop language models are not what a dictation wants.
std::optional<fs::path> firstFileEndingWith(const fs::path& folder, const std::string& suffix) {
    std::vector<fs::path> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        auto name = entry.path().filename().string();
        // The size test leaves out a file named just ".dict". A name such as "fr-phone.lm.bin" is
        // skipped by the "-phone" test.
        if (entry.is_regular_file(error) && name.size() > suffix.size() &&
            name.ends_with(suffix) && name.find("-phone") == std::string::npos) {
            found.push_back(entry.path());
        }
    }
    if (found.empty()) {
        return std::nullopt;
    }
    // Directory order is unspecified; taking the smallest path gives the same choice on each run.
    return *std::min_element(found.begin(), found.end());
}

} // namespace

std::optional<SpeechModel> SpeechModel::inFolder(const fs::path& folder) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        return std::nullopt;
    }
    // The acoustic files may lie in the folder itself or in a direct subfolder, the smallest path
    // winning among several. The language model and dictionary are looked for in the folder itself
    // only, and a folder lacking one of the three parts gives nothing.
    std::optional<fs::path> acoustic;
    if (isAcousticModel(folder)) {
        acoustic = folder;
    } else {
        std::vector<fs::path> candidates;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            if (entry.is_directory(error) && isAcousticModel(entry.path())) {
                candidates.push_back(entry.path());
            }
        }
        if (!candidates.empty()) {
            acoustic = *std::min_element(candidates.begin(), candidates.end());
        }
    }
    auto language = firstFileEndingWith(folder, ".lm.bin");
    auto dictionary = firstFileEndingWith(folder, ".dict");
    if (!acoustic || !language || !dictionary) {
        return std::nullopt;
    }
    return SpeechModel{*acoustic, *language, *dictionary};
}

std::vector<fs::path> SpeechModel::folders(const std::string& locale) {
    std::string lower = locale;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
    // The user's own folder comes first and so wins over the system one. The system path uses the
    // lower-case locale: "fr-FR" is looked up as "fr-fr".
    return {fs::path(g_get_user_data_dir()) / "Aurelune" / "Speech" / locale,
            fs::path("/usr/share/pocketsphinx/model") / lower};
}

std::shared_ptr<Recognizer> PocketsphinxRecognizer::forLocale(const std::string& locale,
                                                              const std::vector<fs::path>& folders) {
    if (locale != "fr-FR") {
        return nullptr;
    }
    // An incomplete folder is passed over for the next one. Only paths are settled here; the model
    // is not read until load.
    for (const auto& folder : folders) {
        if (auto model = SpeechModel::inFolder(folder)) {
            return std::make_shared<PocketsphinxRecognizer>(std::move(*model));
        }
    }
    return nullptr;
}

RecognizerFactory PocketsphinxRecognizer::factory() {
    return [](const std::string& locale) { return forLocale(locale, SpeechModel::folders(locale)); };
}

// One decoder, shared by the workers of successive dictations; a worker
// holds its lock for a whole utterance, so a new dictation's worker waits
// until the cancelled one has let go.
struct PocketsphinxRecognizer::Engine {
    std::mutex lock;
    ps_decoder_t* decoder = nullptr;

    // Runs when the last holder lets go. Workers and the loading thread share the engine, so the
    // decoder outlives a recogniser destroyed in the middle of an utterance.
    ~Engine() {
        if (decoder) {
            PocketsphinxLibrary::get()->free(decoder);
        }
    }
};

class PocketsphinxRecognizer::Worker final : public RecognitionTask {
public:
    Worker(std::shared_ptr<Engine> engine, std::shared_ptr<SpeechAudioRequest> request,
           RecognitionHandler handler)
        : m_shared(std::make_shared<Shared>()) {
        m_shared->handler = std::move(handler);
        // Copied before the thread's capture moves the parameter away; cancel needs its own hold
        // on the request.
        m_request = request;
        // The detached thread holds shared, engine and request, never the Worker, so the task can
        // be destroyed without waiting for the utterance to end.
        std::thread([shared = m_shared, engine = std::move(engine), request = std::move(request)] {
            run(*shared, *engine, *request);
        }).detach();
    }

    ~Worker() override { cancel(); }

    void cancel() override {
        // The request is cancelled first so that the thread's loop can leave. Taking the delivery
        // lock then waits for a handler call in progress, and after cancel returns no further one
        // starts. The handler must not cancel or destroy its own task from inside the call, as
        // this mutex is not recursive.
        m_request->cancel();
        std::lock_guard lock(m_shared->delivery);
        m_shared->cancelled = true;
    }

private:
    struct Shared {
        std::mutex delivery;
        bool cancelled = false;
        RecognitionHandler handler;

        // False once cancelled: nothing more is delivered.
        bool deliver(std::optional<RecognitionResult> result, std::optional<std::string> error) {
            std::lock_guard lock(delivery);
            if (cancelled) {
                return false;
            }
            // Called with the lock held, which is what lets cancel promise that no result follows
            // it.
            handler(std::move(result), std::move(error));
            return true;
        }
    };

    static std::string hypothesis(const PocketsphinxLibrary& ps, ps_decoder_t* decoder) {
        int32 score = 0;
        const char* text = ps.hypothesis(decoder, &score);
        // The decoder returns null while it has no hypothesis; that becomes an empty string.
        return text ? text : "";
    }

    // Runs one utterance from start to end. Once it has started, each way out ends it, because the
    // shared decoder must be idle before the next worker can start its own.
    static void run(Shared& shared, Engine& engine, SpeechAudioRequest& request) {
        std::lock_guard lock(engine.lock);
        // A decoder exists only once the library is open.
        const auto& ps = *PocketsphinxLibrary::get();
        // Not null here: recognize refuses until the state is Loaded, which is set only after a
        // decoder was stored.
        ps_decoder_t* decoder = engine.decoder;
        if (ps.startUtterance(decoder) < 0) {
            shared.deliver(std::nullopt, std::string("utterance not started"));
            return;
        }
        std::vector<std::int16_t> samples;
        std::string partial;
        bool heardSpeech = false;
        while (true) {
            switch (request.take(samples)) {
            case SpeechAudioRequest::Next::Cancelled:
                ps.endUtterance(decoder);
                return;
            case SpeechAudioRequest::Next::Failed:
                ps.endUtterance(decoder);
                shared.deliver(std::nullopt, request.failure());
                return;
            case SpeechAudioRequest::Next::Ended:
                // Ending the utterance first lets the decoder finish its search, so the hypothesis
                // read next is the final one.
                ps.endUtterance(decoder);
                shared.deliver(RecognitionResult{hypothesis(ps, decoder), true}, std::nullopt);
                return;
            case SpeechAudioRequest::Next::Samples:
                break;
            }
            // The two FALSE arguments ask for the search to run now and say that this block is not
            // the whole utterance.
            if (ps.processRaw(decoder, samples.data(), samples.size(), FALSE, FALSE) < 0) {
                ps.endUtterance(decoder);
                shared.deliver(std::nullopt, std::string("audio not recognised"));
                return;
            }
            bool inSpeech = ps.inSpeech(decoder) != 0;
            heardSpeech = heardSpeech || inSpeech;
            // Silence before the first word does not count. With speech flags 0, 0, 1, 1, 0 over
            // five blocks, the utterance goes on through the first four and ends at the fifth.
            if (heardSpeech && !inSpeech) {
                // Silence after speech ends the utterance.
                ps.endUtterance(decoder);
                shared.deliver(RecognitionResult{hypothesis(ps, decoder), true}, std::nullopt);
                return;
            }
            if (request.reportsPartialResults) {
                auto text = hypothesis(ps, decoder);
                // Only a changed text is reported: "bon", "bon", "bonjour" over three blocks gives
                // two partial results.
                if (!text.empty() && text != partial) {
                    partial = text;
                    if (!shared.deliver(RecognitionResult{text, false}, std::nullopt)) {
                        ps.endUtterance(decoder);
                        return;
                    }
                }
            }
        }
    }

    std::shared_ptr<Shared> m_shared;
    std::shared_ptr<SpeechAudioRequest> m_request;
};

PocketsphinxRecognizer::PocketsphinxRecognizer(SpeechModel model)
    : m_model(std::move(model)), m_engine(std::make_shared<Engine>()) {}

PocketsphinxRecognizer::~PocketsphinxRecognizer() = default;

// To be called on the main context. Callers arriving while a load runs join its queue, so one
// thread serves them all, and a failure is final: later calls are answered false without another
// try.
void PocketsphinxRecognizer::load(std::function<void(bool)> done) {
    auto loader = m_loader;
    switch (loader->state) {
    case LoadState::Loaded:
    case LoadState::Failed: {
        bool loaded = loader->state == LoadState::Loaded;
        // Posted even though the answer is known, so done never runs before load has returned.
        postToMainContext([done = std::move(done), loaded] { done(loaded); });
        return;
    }
    case LoadState::Loading:
        loader->waiting.push_back(std::move(done));
        return;
    case LoadState::NotLoaded:
        break;
    }
    loader->state = LoadState::Loading;
    loader->waiting.push_back(std::move(done));
    // Reading a model takes seconds: a thread of its own, answered on the
    // main context, where the loader's state lives.
    std::thread([engine = m_engine, model = m_model, loader] {
        const PocketsphinxLibrary* ps = PocketsphinxLibrary::get();
        // A missing library, a refused configuration and a failed decoder all end as a null
        // decoder, hence as one "false" answer. The closing nullptr ends the variable argument
        // list.
        cmd_ln_t* config =
            ps ? ps->cmdLnInit(nullptr, ps->args(), TRUE, "-hmm", model.acousticModel.c_str(),
                               "-lm", model.languageModel.c_str(), "-dict",
                               model.dictionary.c_str(), "-logfn", "/dev/null", nullptr)
               : nullptr;
        ps_decoder_t* decoder = config ? ps->init(config) : nullptr;
        if (config) {
            // The decoder keeps its own reference to the configuration, so this one is released
            // whether or not init succeeded.
            ps->cmdLnFree(config);
        }
        {
            std::lock_guard lock(engine->lock);
            engine->decoder = decoder;
        }
        postToMainContext([loader, loaded = decoder != nullptr] {
            loader->state = loaded ? LoadState::Loaded : LoadState::Failed;
            // The state is set and the queue emptied before any answer runs, so an answer that
            // calls load again gets the settled state and does not alter the list being walked.
            auto waiting = std::exchange(loader->waiting, {});
            for (auto& answer : waiting) {
                answer(loaded);
            }
        });
    }).detach();
}

bool PocketsphinxRecognizer::isAvailable() const {
    return m_loader->state == LoadState::Loaded;
}

std::unique_ptr<RecognitionTask> PocketsphinxRecognizer::recognize(
    std::shared_ptr<SpeechAudioRequest> request, RecognitionHandler handler) {
    // Without a loaded decoder there is no task and the handler is never called; the caller has to
    // test for null.
    if (!isAvailable()) {
        return nullptr;
    }
    return std::make_unique<Worker>(m_engine, std::move(request), std::move(handler));
}

} // namespace aurelune
