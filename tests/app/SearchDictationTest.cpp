// The dictation's states and the exact calls the page gets, on fakes and a
// fake clock.

#include "SpeechFakes.hpp"
#include "app/PageBridge.hpp"
#include "app/SearchDictation.hpp"
#include "support/FakeClock.hpp"
#include "support/FakePageBridgeHost.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <thread>

namespace aurelune {
namespace {

using testing::drainMainContext;
using testing::FakeAudioInput;
using testing::FakeClock;
using testing::FakeRecognizer;
using testing::FakeSpeechPermissions;

// One nativeVoiceUpdate call as the page receives it.
struct VoiceCall {
    std::string text;
    std::string_view status;
    bool listening = false;
    bool preparing = false;
    bool operator==(const VoiceCall&) const = default;
};

// Lets a failed EXPECT_EQ print the call in words. The two flags come out as 1 or 0, listening
// first.
std::ostream& operator<<(std::ostream& out, const VoiceCall& call) {
    return out << "(\"" << call.text << "\", \"" << call.status << "\", " << call.listening
               << ", " << call.preparing << ")";
}

using D = SearchDictation;
// The three calls that recur in the expected lists. Flags left out stay false, so kStopped means
// neither listening nor preparing, while kAsking has just preparing set and kListening just
// listening.
const VoiceCall kStopped{"", D::kStoppedStatus};
const VoiceCall kAsking{"", D::kAskingStatus, false, true};
const VoiceCall kListening{"", D::kListeningStatus, true, false};

// A dictation wired to fakes, with a record of each change it announces. The two callbacks set up
// in the constructor capture this, so a Rig must stay where it was built; a test that needs to
// control its lifetime puts it in a unique_ptr.
struct Rig {
    // Declared ahead of the dictation that is built on it, so it is destroyed after it.
    FakeClock clock;
    std::shared_ptr<FakeSpeechPermissions> permissions = std::make_shared<FakeSpeechPermissions>();
    std::shared_ptr<FakeRecognizer> recognizer = std::make_shared<FakeRecognizer>();
    // False makes the factory return null, as for a locale without a recogniser. That is a
    // different case from a recogniser that exists but does not load or is not available.
    bool recognizerExists = true;
    // One entry for each call of the factory. An empty list shows that a start never got as far as
    // wanting a recogniser, and a single entry after two starts shows that the first one was kept.
    std::vector<std::string> localesAsked;
    std::shared_ptr<FakeAudioInput> audio = std::make_shared<FakeAudioInput>();
    std::unique_ptr<SearchDictation> dictation;
    std::vector<VoiceCall> calls;
    // Runs in step with calls: entry i is the status of call i. The texts are owned here because
    // VoiceCall can hold no more than a view of one.
    std::vector<std::string> statusTexts;

    Rig() {
        SearchDictation::Services services;
        services.permissions = permissions;
        services.recognizers = [this](const std::string& locale) -> std::shared_ptr<Recognizer> {
            localesAsked.push_back(locale);
            return recognizerExists ? recognizer : nullptr;
        };
        services.audio = audio;
        dictation = std::make_unique<SearchDictation>(clock, std::move(services));
        dictation->setChanged([this] {
            // The status stays empty at this point and is filled in by received(). A view of the
            // dictation's current status could dangle or change with the next one.
            calls.push_back({dictation->text(), "", dictation->listening(), dictation->preparing()});
            statusTexts.push_back(dictation->status());
        });
    }

    void start() { spawn(dictation->start(), dictation->weak()); }
    // Answers the pending questions with yes, then runs the main context, since the dictation goes
    // on from there and not inside the answer itself.
    void grant() {
        permissions->answerAll(true, true);
        drainMainContext();
    }
    void listen() {
        start();
        grant();
    }
    // A recogniser's answer, given on a thread of its own as the real one does.
    void recognised(std::size_t task, std::optional<RecognitionResult> result,
                    std::optional<std::string> error = std::nullopt) {
        // The handler is copied out, and at() throws when no recognition with that number was ever
        // begun. Numbers follow the order of the starts that reached listening: 0 is the first, 1
        // the second.
        auto handler = recognizer->handlers.at(task);
        // The join comes before the drain, so whatever the handler posted from its thread is
        // already queued when the main context runs. It also keeps the references captured by the
        // lambda valid.
        std::thread([&] { handler(result, error); }).join();
        drainMainContext();
    }
    // Joins the calls with their status texts. The views in the result point into statusTexts, so
    // it has to be used while the Rig is alive and before another change is recorded.
    std::vector<VoiceCall> received() const {
        auto out = calls;
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i].status = statusTexts[i];
        }
        return out;
    }
};

// One scenario: what is done to the rig, and the complete list of calls that must come out of it,
// in order. The name becomes part of the test's name, so it may contain no spaces or punctuation.
struct Row {
    const char* name;
    std::function<void(Rig&)> act;
    std::vector<VoiceCall> expected;
};

class SearchDictationRows : public ::testing::TestWithParam<Row> {};

TEST_P(SearchDictationRows, ThePageGetsExactlyTheseCalls) {
    Rig rig;
    GetParam().act(rig);
    // Some scenarios end on a clock step or a stop without running the main context themselves;
    // this delivers what they left queued before the calls are compared.
    drainMainContext();
    auto received = rig.received();
    EXPECT_EQ(received.size(), GetParam().expected.size());
    // Goes to the end of the longer list, so a surplus or missing call is reported with its
    // content and not just as a difference in size. With 4 received and 3 expected, call 3 is
    // shown as unexpected.
    for (std::size_t i = 0; i < std::max(received.size(), GetParam().expected.size()); ++i) {
        SCOPED_TRACE("call " + std::to_string(i));
        if (i < received.size() && i < GetParam().expected.size()) {
            EXPECT_EQ(received[i], GetParam().expected[i]);
        } else if (i < received.size()) {
            ADD_FAILURE() << "unexpected " << received[i];
        } else {
            ADD_FAILURE() << "missing " << GetParam().expected[i];
        }
    }
    // Whatever happened, a dictation that is not listening holds no microphone.
    if (!rig.dictation->listening()) {
        // These checks hold for the refused and failed starts as well as for the stopped ones. The
        // timer count covers the time limit, which must not stay armed once listening is over, and
        // the flags cover the recognitions of earlier starts too.
        EXPECT_FALSE(rig.audio->tapInstalled);
        EXPECT_FALSE(rig.audio->running);
        EXPECT_EQ(rig.clock.pendingTimers(), 0u);
        for (const auto& flag : rig.recognizer->cancelled) {
            EXPECT_TRUE(*flag);
        }
    }
    // Only the French recogniser is ever asked for.
    for (const auto& locale : rig.localesAsked) {
        EXPECT_EQ(locale, "fr-FR");
    }
}

// A stop with words in hand: the text is kept and the status says finished, where a stop without
// words gives kStopped.
const VoiceCall kFinished(const std::string& text) { return {text, D::kFinishedStatus}; }

INSTANTIATE_TEST_SUITE_P(
    Dictation, SearchDictationRows,
    ::testing::Values(
        Row{"StopWhilePermissionsAreAsked",
            [](Rig& r) {
                // A start first publishes a stop and then the asking state, which is why the
                // expected lists open with kStopped and kAsking. The grant arrives after the stop
                // here and must lead neither to the microphone nor to a recogniser.
                r.start();
                r.dictation->stop();
                r.grant();
                EXPECT_EQ(r.audio->startCalls, 0);
                EXPECT_TRUE(r.localesAsked.empty());
            },
            {kStopped, kAsking, kStopped}},
        Row{"StopBeforeTheFirstAnswer",
            [](Rig& r) {
                r.start();
                // One answer comes before the stop and one after it, and the main context is
                // drained at the very end. Both questions end up asked, speech first, yet
                // listening never begins.
                r.permissions->answerNext(true);
                r.dictation->stop();
                r.permissions->answerNext(true);
                drainMainContext();
                EXPECT_EQ(r.permissions->asked,
                          (std::vector<std::string>{"speech", "microphone"}));
            },
            {kStopped, kAsking, kStopped}},
        Row{"TwoStartsInARow",
            [](Rig& r) {
                r.listen();
                r.recognised(0, RecognitionResult{"premier", false});
                // The second start closes the running dictation, so the page sees "premier" once
                // more as finished before the asking state clears it. Two handlers then exist, one
                // for each start that reached listening.
                r.start();
                r.grant();
                EXPECT_EQ(r.recognizer->handlers.size(), 2u);
            },
            {kStopped, kAsking, kListening, {"premier", D::kListeningStatus, true, false},
             kFinished("premier"), kAsking, kListening}},
        Row{"AnswersOfAReplacedStartAreIgnored",
            [](Rig& r) {
                r.start();
                r.start();
                // The grant answers the questions of both starts at once. One recognition begins,
                // not two, because the first start has lost its turn to the second.
                r.grant();
                EXPECT_EQ(r.recognizer->handlers.size(), 1u);
            },
            {kStopped, kAsking, kStopped, kAsking, kListening}},
        Row{"FinalResultWithWords",
            [](Rig& r) {
                r.listen();
                r.recognised(0, RecognitionResult{"le petit", false});
                // The last words are published while still listening, then the stop publishes them
                // as finished, and the end of the recognition publishes the finished state once
                // more. Hence two equal calls at the end of the list.
                r.recognised(0, RecognitionResult{"le petit prince", true});
            },
            {kStopped, kAsking, kListening, {"le petit", D::kListeningStatus, true, false},
             {"le petit prince", D::kListeningStatus, true, false}, kFinished("le petit prince"),
             kFinished("le petit prince")}},
        Row{"FinalResultWithoutWords",
            [](Rig& r) {
                r.listen();
                // An empty final result still ends the dictation. The stop gives kStopped, and the
                // status then turns to the one for no speech, since there is no text to keep.
                r.recognised(0, RecognitionResult{"", true});
            },
            {kStopped, kAsking, kListening, kListening, kStopped, {"", D::kNoSpeechStatus}}},
        Row{"TimeLimitWithoutText",
            [](Rig& r) {
                r.listen();
                // The limit is 30 seconds of listening: at 29.9 it still runs, and the last 0.1
                // ends it. Running out without words is an ordinary stop, without the no-speech
                // status that an empty result or an error brings.
                r.clock.advance(29.9);
                EXPECT_TRUE(r.dictation->listening());
                r.clock.advance(0.1);
            },
            {kStopped, kAsking, kListening, kStopped}},
        Row{"TimeLimitAfterPartialWords",
            [](Rig& r) {
                r.listen();
                r.recognised(0, RecognitionResult{"amélie", false});
                r.clock.advance(30);
            },
            {kStopped, kAsking, kListening, {"amélie", D::kListeningStatus, true, false},
             kFinished("amélie")}},
        Row{"ErrorWithoutText",
            [](Rig& r) {
                r.listen();
                // An error is treated like an end of speech. Without text it leads to the
                // no-speech status; the next row shows that words already heard are kept and the
                // status is finished.
                r.recognised(0, std::nullopt, std::string("capture failed"));
            },
            {kStopped, kAsking, kListening, kStopped, {"", D::kNoSpeechStatus}}},
        Row{"ErrorAfterWords",
            [](Rig& r) {
                r.listen();
                r.recognised(0, RecognitionResult{"la haine", false});
                r.recognised(0, std::nullopt, std::string("capture failed"));
            },
            {kStopped, kAsking, kListening, {"la haine", D::kListeningStatus, true, false},
             kFinished("la haine"), kFinished("la haine")}},
        Row{"NoInputDevice",
            [](Rig& r) {
                // A format of zeros stands for a machine without an input. It is noticed before
                // the input is started, so startCalls stays at 0, unlike in the next row, where
                // the start is tried once and fails.
                r.audio->format = {0, 0};
                r.listen();
                EXPECT_EQ(r.audio->startCalls, 0);
                EXPECT_TRUE(r.recognizer->handlers.empty());
            },
            {kStopped, kAsking, kStopped, {"", D::kMicrophoneStatus}}},
        Row{"InputThatCannotStart",
            [](Rig& r) {
                r.audio->starts = false;
                r.listen();
                EXPECT_EQ(r.audio->startCalls, 1);
                // The recognition is begun after the input has started, so a failed start leaves
                // no recognition behind to cancel.
                EXPECT_TRUE(r.recognizer->handlers.empty());
            },
            {kStopped, kAsking, kStopped, {"", D::kMicrophoneStatus}}},
        Row{"SpeechRecognitionRefused",
            [](Rig& r) {
                r.start();
                // A refusal for speech does not cut the questions short: the microphone is asked
                // for as well, and the refused status follows once both answers are in.
                r.permissions->answerAll(false, true);
                drainMainContext();
                EXPECT_EQ(r.permissions->asked,
                          (std::vector<std::string>{"speech", "microphone"}));
            },
            {kStopped, kAsking, {"", D::kRefusedStatus}}},
        Row{"MicrophoneRefused",
            [](Rig& r) {
                r.start();
                r.permissions->answerAll(true, false);
                drainMainContext();
                // The recogniser is looked up after both permissions are granted, so a refusal
                // never costs the loading of a model.
                EXPECT_TRUE(r.localesAsked.empty());
            },
            {kStopped, kAsking, {"", D::kRefusedStatus}}},
        Row{"NoFrenchRecognizer",
            [](Rig& r) {
                r.recognizerExists = false;
                r.listen();
                EXPECT_EQ(r.localesAsked, (std::vector<std::string>{"fr-FR"}));
                EXPECT_EQ(r.audio->startCalls, 0);
            },
            {kStopped, kAsking, {"", D::kUnavailableStatus}}},
        Row{"RecognizerNotAvailable",
            [](Rig& r) {
                // Here the recogniser is there but says it is not available. The page sees the
                // same as with no recogniser at all: no second stop, just the unavailable status
                // with preparing switched off.
                r.recognizer->available = false;
                r.listen();
            },
            {kStopped, kAsking, {"", D::kUnavailableStatus}}},
        Row{"ModelThatDoesNotLoad",
            [](Rig& r) {
                r.recognizer->loads = false;
                r.recognizer->available = false;
                r.listen();
            },
            {kStopped, kAsking, {"", D::kUnavailableStatus}}},
        Row{"StopWhileTheModelLoads",
            [](Rig& r) {
                r.start();
                // The main context is deliberately not run between the answers and the stop, so
                // the start is caught after its permissions and before it can go on.
                r.permissions->answerAll(true, true);
                // The answers are in; the model's is still on its way.
                r.dictation->stop();
                drainMainContext();
                EXPECT_EQ(r.audio->startCalls, 0);
            },
            {kStopped, kAsking, kStopped}},
        Row{"ResultOfAnEarlierDictationIsIgnored",
            [](Rig& r) {
                r.listen();
                r.dictation->stop();
                r.listen();
                // Handler 0 belongs to the first dictation. Even a final result from it must
                // neither change the text nor end the second one.
                r.recognised(0, RecognitionResult{"vieux", true});
                EXPECT_TRUE(r.dictation->listening());
            },
            {kStopped, kAsking, kListening, kStopped, kStopped, kAsking, kListening}},
        Row{"TimeLimitOfAnEarlierDictationIsIgnored",
            [](Rig& r) {
                r.listen();
                r.clock.advance(20);
                r.listen();
                // By now 35 seconds have passed since the first start but 15 since the second, so
                // a limit left over from the first would have struck. The next 15 bring the second
                // to its own 30.
                r.clock.advance(15);
                EXPECT_TRUE(r.dictation->listening());
                r.clock.advance(15);
            },
            {kStopped, kAsking, kListening, kStopped, kAsking, kListening, kStopped}},
        Row{"StartAloneTellsThePageThreeTimes",
            [](Rig& r) { r.listen(); },
            {kStopped, kAsking, kListening}}),
    [](const ::testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

TEST(SearchDictationTest, StartsWithItsInitialValuesAndKeepsTheTextAfterAStop) {
    Rig rig;
    EXPECT_EQ(rig.dictation->status().get(), D::kInitialStatus);
    EXPECT_EQ(rig.dictation->text().get(), "");
    EXPECT_FALSE(rig.dictation->listening());
    EXPECT_FALSE(rig.dictation->preparing());

    rig.listen();
    ASSERT_EQ(rig.recognizer->requests.size(), 1u);
    // The tap feeds the very request the recogniser works on.
    EXPECT_EQ(rig.audio->tapped, rig.recognizer->requests[0]);
    EXPECT_TRUE(rig.recognizer->requests[0]->requiresOnDeviceRecognition);
    rig.recognised(0, RecognitionResult{"intouchables", false});
    rig.dictation->stop();
    // A stop keeps the words, so that they can still be used as the search; it is the next start
    // that empties them.
    EXPECT_EQ(rig.dictation->text().get(), "intouchables");
    EXPECT_EQ(rig.dictation->status().get(), D::kFinishedStatus);
    // The audio request was ended and cancelled: a worker would stop.
    ASSERT_TRUE(rig.recognizer->requests[0]);
    EXPECT_TRUE(rig.recognizer->requests[0]->cancelled());

    // The next start clears it; the model is loaded only once.
    rig.listen();
    EXPECT_EQ(rig.dictation->text().get(), "");
    EXPECT_EQ(rig.localesAsked.size(), 1u);
}

TEST(SearchDictationTest, AResultAfterTheDictationIsGoneIsDropped) {
    auto rig = std::make_unique<Rig>();
    rig->listen();
    // The copy outlives the dictation, as a recogniser at work on another thread might hold it.
    // The call below must find that its dictation is gone.
    auto handler = rig->recognizer->handlers.at(0);
    rig->dictation.reset();
    handler(RecognitionResult{"trop tard", true}, std::nullopt);
    drainMainContext();  // nothing left to touch: no crash
    // The three calls are those of the start: stopped, asking, listening. Neither the destruction
    // nor the late result adds one.
    EXPECT_EQ(rig->calls.size(), 3u);
}

// The page's two messages: a stop that comes right after a start, before
// any permission answer, always wins.
class DictatingHost : public testing::FakePageBridgeHost {
public:
    // Holds a plain reference, so the dictation must outlive the host. The test declares its Rig
    // first for that reason.
    explicit DictatingHost(SearchDictation& dictation) : m_dictation(dictation) {}
    void startDictation() override { spawn(m_dictation.start(), m_dictation.weak()); }
    void stopDictation() override { m_dictation.stop(); }

private:
    SearchDictation& m_dictation;
};

ScriptMessage pageMessage(const char* action) {
    return testing::fromBackend({{"action", action}});
}

TEST(SearchDictationTest, StopRightAfterStartFromThePageEndsTheDictation) {
    Rig rig;
    DictatingHost host(*rig.dictation);
    PageBridge bridge(host, nullptr);
    // Takes the place of the recorder set by the Rig, so the changes go through the bridge and are
    // found in host.calls, while rig.calls stays empty.
    rig.dictation->setChanged([&] { bridge.publishVoiceState(*rig.dictation); });

    bridge.handleScriptMessage(pageMessage("voiceStart"));
    bridge.handleScriptMessage(pageMessage("voiceStop"));
    // The permissions are granted after both messages have been handled. The start is still
    // waiting for them when the stop arrives, and the late yes must not revive it.
    rig.grant();

    auto call = [](const VoiceCall& c) {
        return PageCalls::voiceUpdate(c.text, std::string(c.status), c.listening, c.preparing);
    };
    EXPECT_EQ(host.calls, (std::vector<PageCall>{call(kStopped), call(kAsking), call(kStopped)}));
    EXPECT_EQ(rig.audio->startCalls, 0);
    EXPECT_FALSE(rig.audio->tapInstalled);
}

} // namespace
} // namespace aurelune
