// The real recogniser and microphone adapters: which model folders make a
// recogniser, recognition of a recorded sentence through the capture path,
// and a machine without a sound server.

#include "SpeechFakes.hpp"
#include "app/GstAudioInput.hpp"
#include "app/PocketsphinxRecognizer.hpp"
#include "app/SearchDictation.hpp"
#include "platform/Clock.hpp"
#include "support/MainLoop.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

namespace aurelune {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Both come from system packages. The tests that need them assert that they exist, so a missing
// package shows up as a failure with a reason and not as a wrong result.
const fs::path kEnglishModel = "/usr/share/pocketsphinx/model/en-us";
const fs::path kRecording = "/usr/share/pocketsphinx/test/data/goforward.raw";

// A folder laid out like a French model, from the English model's parts.
void linkModelParts(const fs::path& folder, bool acoustic, bool language, bool dictionary) {
    fs::create_directories(folder);
    if (acoustic) {
        fs::create_directory_symlink(kEnglishModel / "en-us", folder / "acoustic");
    }
    if (language) {
        fs::create_symlink(kEnglishModel / "en-us.lm.bin", folder / "fr-fr.lm.bin");
    }
    if (dictionary) {
        fs::create_symlink(kEnglishModel / "cmudict-en-us.dict", folder / "fr.dict");
    }
}

// One case for the factory. The three part flags matter when standardFolders is false; otherwise
// the machine's own folders are used and nothing is linked.
struct FactoryRow {
    const char* name;
    std::string locale;
    bool acoustic, language, dictionary;
    bool standardFolders;  // this machine's, where only Debian's English model is
    bool found;
};

class RecognizerFactoryRows : public ::testing::TestWithParam<FactoryRow> {};

TEST_P(RecognizerFactoryRows, MakesARecognizerOnlyForAWholeFrenchModel) {
    const auto& row = GetParam();
    TempDir dir;
    std::vector<fs::path> folders;
    if (row.standardFolders) {
        // Without this, a machine with no model at all would pass the rows that expect no
        // recogniser, and they would prove nothing about refusing the English one.
        ASSERT_TRUE(fs::exists(kEnglishModel / "en-us.lm.bin"));
        folders = SpeechModel::folders(row.locale);
    } else {
        // The folder is called fr-FR whatever the row's locale. In the de-DE row the model is
        // therefore whole, and the refusal can come from the locale alone.
        linkModelParts(dir / "Speech/fr-FR", row.acoustic, row.language, row.dictionary);
        folders = {dir / "Speech/fr-FR"};
    }
    auto recognizer = PocketsphinxRecognizer::forLocale(row.locale, folders);
    EXPECT_EQ(recognizer != nullptr, row.found);
}

INSTANTIATE_TEST_SUITE_P(
    Speech, RecognizerFactoryRows,
    ::testing::Values(FactoryRow{"WholeFolder", "fr-FR", true, true, true, false, true},
                      FactoryRow{"OnlyTheEnglishModel", "fr-FR", false, false, false, true, false},
                      FactoryRow{"EnglishAskedFor", "en-US", false, false, false, true, false},
                      FactoryRow{"OtherLocaleOnAWholeFolder", "de-DE", true, true, true, false,
                                 false},
                      FactoryRow{"NoAcousticModel", "fr-FR", false, true, true, false, false},
                      FactoryRow{"NoLanguageModel", "fr-FR", true, false, true, false, false},
                      FactoryRow{"NoDictionary", "fr-FR", true, true, false, false, false}),
    [](const ::testing::TestParamInfo<FactoryRow>& row) { return std::string(row.param.name); });

TEST(SpeechModelTest, StandardFoldersAreTheUsersThenTheSystems) {
    auto folders = SpeechModel::folders("fr-FR");
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0], fs::path(g_get_user_data_dir()) / "Aurelune/Speech/fr-FR");
    EXPECT_EQ(folders[1], fs::path("/usr/share/pocketsphinx/model/fr-fr"));
}

// 16 kHz mono 16-bit samples in a WAV container.
void writeWav(const fs::path& path, const std::string& samples) {
    // Lowest byte first, by cutting the shifted value down to a char: 16000, or 0x3E80, becomes 80
    // 3E 00 00. Building the string from a list keeps the zero bytes, where a C string would end
    // at the first.
    auto le32 = [](std::uint32_t v) {
        return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    };
    auto le16 = [](std::uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    std::ofstream out(path, std::ios::binary);
    out << "RIFF" << le32(36 + samples.size()) << "WAVE" << "fmt " << le32(16) << le16(1)
        << le16(1) << le32(16000) << le32(32000) << le16(2) << le16(16) << "data"
        << le32(samples.size()) << samples;
}

// A published state together with the thread it arrived on. The texts are copies, as the dictation
// goes on changing its own.
struct Recorded {
    std::string text;
    std::string status;
    bool listening;
    std::thread::id thread;
};

TEST(SpeechEngineTest, RecognisesARecordedSentenceThroughTheCapturePath) {
    ASSERT_TRUE(fs::exists(kRecording)) << "pocketsphinx-testdata is needed";
    auto model = SpeechModel::inFolder(kEnglishModel);
    ASSERT_TRUE(model) << "pocketsphinx-en-us is needed";
    TempDir dir;
    std::ifstream raw(kRecording, std::ios::binary);
    writeWav(dir / "goforward.wav", std::string(std::istreambuf_iterator<char>(raw), {}));

    SystemClock clock;
    auto recognizer = std::make_shared<PocketsphinxRecognizer>(*model);
    // The recording takes the microphone's place at the head of the pipeline, so what follows the
    // source is the same path that live sound takes.
    auto audio = GstAudioInput::fromSource("filesrc location=\"" +
                                           (dir / "goforward.wav").string() + "\" ! wavparse");
    // The factory ignores the locale it is given: the dictation asks for French and gets the
    // English model, which matches the recording.
    SearchDictation dictation(
        clock, {std::make_shared<GrantedSpeechPermissions>(),
                [&](const std::string&) -> std::shared_ptr<Recognizer> { return recognizer; },
                audio});
    std::vector<Recorded> calls;
    dictation.setChanged([&] {
        calls.push_back({dictation.text(), dictation.status(), dictation.listening(),
                         std::this_thread::get_id()});
    });

    spawn(dictation.start(), dictation.weak());
    // A dictation that has not begun is neither listening nor preparing either, so the condition
    // also wants at least one published call before it takes that state for the end.
    bool ended = testing::runUntil(
        [&] { return !calls.empty() && !dictation.listening() && !dictation.preparing() &&
                     calls.back().status != SearchDictation::kAskingStatus; },
        60);
    ASSERT_TRUE(ended);
    EXPECT_EQ(dictation.text().get(), "go forward ten meters");
    EXPECT_EQ(dictation.status().get(), SearchDictation::kFinishedStatus);

    int partials = 0;
    for (const auto& call : calls) {
        EXPECT_EQ(call.thread, std::this_thread::get_id()) << "off the main context";
        if (call.listening && !call.text.empty()) {
            ++partials;
        }
    }
    // The final words are published once while still listening and count here as well, so two are
    // needed to show that some text came before them.
    EXPECT_GE(partials, 2) << "partial results while listening";
    EXPECT_FALSE(audio->hasPipeline());
}

// Reads the list of files mapped into this process, as Linux gives it, and looks for the library's
// name.
bool recognizerLibraryMapped() {
    std::ifstream maps("/proc/self/maps");
    return std::string(std::istreambuf_iterator<char>(maps), {}).find("libpocketsphinx") !=
           std::string::npos;
}

// Its library costs every start of the app: it comes with the first model
// loaded, not before. In a fresh process, so that no earlier test has
// opened it.
TEST(SpeechEngineTest, TheRecognizersLibraryIsOpenedWithTheFirstModelOnly) {
    // In this style the child process runs the test program anew instead of going on from a plain
    // fork, so it does not inherit a library that an earlier test has opened.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code tells which step failed: 2 if the library was there before the load, 3 if the
    // model did not load or the wait ran out, 4 if it loaded without the library being mapped.
    // Leaving through _Exit skips the destructors and exit handlers of the child.
    EXPECT_EXIT(
        {
            const bool before = recognizerLibraryMapped();
            PocketsphinxRecognizer recognizer(*SpeechModel::inFolder(kEnglishModel));
            std::optional<bool> loaded;
            recognizer.load([&](bool result) { loaded = result; });
            testing::runUntil([&] { return loaded.has_value(); }, 60);
            std::_Exit(before ? 2 : !loaded.value_or(false) ? 3 : recognizerLibraryMapped() ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SpeechEngineTest, WithoutASoundServerTheMicrophoneCannotStart) {
    // The test runner's fresh runtime folder has no sound server in it.
    g_unsetenv("PULSE_SERVER");
    SystemClock clock;
    // A fake is enough, as no sound ever reaches it; its empty list of handlers shows that no
    // recognition was begun.
    auto recognizer = std::make_shared<testing::FakeRecognizer>();
    auto audio = GstAudioInput::defaultMicrophone();
    SearchDictation dictation(
        clock, {std::make_shared<GrantedSpeechPermissions>(),
                [&](const std::string&) -> std::shared_ptr<Recognizer> { return recognizer; },
                audio});
    spawn(dictation.start(), dictation.weak());
    // The failure comes from the real sound pipeline and may take a while, so the status is waited
    // for. If it never arrives, the message shows the status the dictation was left in.
    ASSERT_TRUE(testing::runUntil(
        [&] { return dictation.status().get() == SearchDictation::kMicrophoneStatus; }, 20))
        << dictation.status().get();
    EXPECT_FALSE(dictation.listening());
    EXPECT_FALSE(dictation.preparing());
    EXPECT_FALSE(audio->hasPipeline());
    EXPECT_TRUE(recognizer->handlers.empty());
}

} // namespace
} // namespace aurelune
