#include "remote/RemoteClient.hpp"

#include "remote/RemoteError.hpp"
#include "support/FakeClock.hpp"
#include "support/MainLoop.hpp"
#include "support/StandInTelevision.hpp"
#include "support/TaskOutcome.hpp"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace aurelune::remote {
namespace {

using testing::runTask;
using testing::runUntil;
using testing::StandInTelevision;
using testing::TelevisionReply;
using testing::TelevisionRequest;

// Lets a table row name the expected exception type as a plain value; None stands for a task that
// threw nothing.
enum class Kind { None, Remote, Transport, Decoding };

// Tries the three exception types of the remote code in turn. A task that has not finished has no
// error either and would read as None, so callers also check done or a resulting value or text.
template <typename T> Kind kindOf(const testing::TaskOutcome<T>& outcome) {
    if (!outcome.error) {
        return Kind::None;
    }
    if (outcome.template threw<RemoteError>()) {
        return Kind::Remote;
    }
    if (outcome.template threw<RemoteTransportError>()) {
        return Kind::Transport;
    }
    if (outcome.template threw<RemoteDecodingError>()) {
        return Kind::Decoding;
    }
    // An unexpected exception type fails the test here, so returning None cannot let it pass for a
    // success.
    ADD_FAILURE() << "not a remote failure: " << outcome.errorText();
    return Kind::None;
}

PairedTV pairedWith(const StandInTelevision& tv) {
    return PairedTV{tv.deviceId, tv.name, tv.host(), tv.port(), tv.fingerprint()};
}

class RemoteClientTest : public ::testing::Test {
protected:
    // Real time suits the tests whose replies come at once; the timeout test uses a fake clock of
    // its own instead.
    SystemClock m_clock;
    StandInTelevision m_tv;
};

// The pin alone decides: a certificate for another name or past its dates is accepted if its
// fingerprint matches, whatever the case of the stored pin. An empty pin matches nothing rather
// than switching the check off.
TEST_F(RemoteClientTest, AcceptsOnlyThePinnedCertificate) {
    // Both validity offsets are negative, so the certificate has already run out when the
    // television starts.
    StandInTelevision expired(testing::makeSelfSignedCertificate("tv.example", -10, -1));
    // No television presents this certificate; only its hash is used, as a well-formed pin that
    // does not match.
    auto unrelated = testing::makeSelfSignedCertificate("127.0.0.1");
    auto upper = m_tv.fingerprint();
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    struct Row {
        const char* name;
        StandInTelevision* tv;
        std::string pin;
        bool accepted;
    };
    const Row rows[] = {
        {"SelfSignedForAnotherName", &m_tv, m_tv.fingerprint(), true},
        {"PinStoredInCapitals", &m_tv, upper, true},
        {"Expired", &expired, expired.fingerprint(), true},
        {"AnotherCertificate", &m_tv, unrelated.sha256, false},
        {"EmptyPin", &m_tv, "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto tv = pairedWith(*row.tv);
        tv.fingerprint = row.pin;
        // Several rows share m_tv, so only the difference from this count belongs to the current
        // row.
        auto before = row.tv->requests().size();
        RemoteClient client(m_clock, tv);
        auto outcome = runTask(client.fetchState(row.tv->token));
        ASSERT_TRUE(outcome->done);
        if (row.accepted) {
            EXPECT_EQ(kindOf(*outcome), Kind::None) << outcome->errorText();
            EXPECT_EQ(row.tv->requests().size(), before + 1);
        } else {
            EXPECT_EQ(kindOf(*outcome), Kind::Transport);
            // The refusal has to come before the request is sent, because the request carries the
            // bearer token.
            EXPECT_EQ(row.tv->requests().size(), before) << "nothing reaches a wrong certificate";
        }
    }
}

// Every row must cost exactly one request, whether it succeeds, fails or is redirected.
TEST_F(RemoteClientTest, MapsRepliesToResultsAndErrors) {
    struct Row {
        const char* name;
        std::string endpoint;
        TelevisionReply reply;
        Kind kind;
        std::string text; // the error's text, or the body of a success
    };
    // 1,048,576 bytes, the longest body accepted: the row with exactly this length succeeds, and
    // one more space turns it into a transport failure.
    std::string mebibyte(1024 * 1024, ' ');
    // A string under "error" is passed on as it is, even when empty. An empty body, an array or a
    // number there falls back to kCommandRefused, and so does the 302, which counts as a refusal.
    // An empty 204 is a success for a command, but a decoding failure for state, which needs data.
    const Row rows[] = {
        {"RefusalWithText", "play", {403, R"({"error":"x"})"}, Kind::Remote, "x"},
        {"RefusalWithEmptyText", "play", {403, R"({"error":""})"}, Kind::Remote, ""},
        {"ServerErrorEmpty", "play", {500, ""}, Kind::Remote, texts::kCommandRefused},
        {"ServerErrorArray", "play", {500, "[]"}, Kind::Remote, texts::kCommandRefused},
        {"ServerErrorNumber",
         "play",
         {500, R"({"error":5})"},
         Kind::Remote,
         texts::kCommandRefused},
        {"NoContent", "play", {204, ""}, Kind::None, ""},
        {"NoContentForState", "state", {204, ""}, Kind::Decoding, texts::kUnexpectedData},
        {"StateNotJson", "state", {200, "<html>"}, Kind::Decoding, texts::kUnexpectedData},
        {"Redirect",
         "play",
         {302, "", false, {{"Location", "/v1/state"}}},
         Kind::Remote,
         texts::kCommandRefused},
        {"BodyOfOneMebibyte", "play", {200, mebibyte}, Kind::None, mebibyte},
        {"BodyPastOneMebibyte",
         "play",
         {200, mebibyte + " "},
         Kind::Transport,
         "réponse trop longue"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_tv.script(row.endpoint, row.reply);
        RemoteClient client(m_clock, pairedWith(m_tv));
        auto before = m_tv.requests().size();
        // fetchState yields another type than request, so its error and completion are copied into
        // a string outcome and both share the checks below. The value is not copied: a state row
        // expecting success would need more than this.
        std::shared_ptr<testing::TaskOutcome<std::string>> outcome;
        if (row.endpoint == "state") {
            auto state = runTask(client.fetchState(m_tv.token));
            outcome = std::make_shared<testing::TaskOutcome<std::string>>();
            outcome->error = state->error;
            outcome->done = state->done;
        } else {
            outcome = runTask(client.request(row.endpoint, {{"key", 1}}, m_tv.token));
        }
        ASSERT_TRUE(outcome->done);
        EXPECT_EQ(kindOf(*outcome), row.kind);
        if (row.kind == Kind::None) {
            EXPECT_EQ(outcome->value, row.text);
        } else {
            EXPECT_EQ(outcome->errorText(), row.text);
        }
        EXPECT_EQ(m_tv.requests().size(), before + 1) << "nothing is retried or followed";
        // A script left in place would answer later requests to the same endpoint.
        m_tv.unscript(row.endpoint);
    }
}

// The four tasks run one after the other, which fixes the order of the requests indexed below:
// state, play, pairing by secret, pairing by code.
TEST_F(RemoteClientTest, SendsTheProtocolsRequests) {
    RemoteClient client(m_clock, pairedWith(m_tv));
    auto state = runTask(client.fetchState(m_tv.token));
    ASSERT_TRUE(state->value) << state->errorText();
    EXPECT_FALSE(state->value->canType);
    auto played = runTask(client.request("play", {{"itemKey", "film:12"}}, m_tv.token));
    ASSERT_TRUE(played->value) << played->errorText();
    auto paired = runTask(client.pairWithSecret(m_tv.secret));
    ASSERT_TRUE(paired->value) << paired->errorText();
    EXPECT_EQ(*paired->value, m_tv.token);
    auto typed = runTask(client.pairWithCode("abcd efgh-jklm"));
    ASSERT_TRUE(typed->value) << typed->errorText();
    EXPECT_EQ(*typed->value, m_tv.token);

    const auto& requests = m_tv.requests();
    // Stops the test here on a wrong count, since the indexing below would otherwise run past the
    // end.
    ASSERT_EQ(requests.size(), 4u);
    for (const auto& request : requests) {
        SCOPED_TRACE(request.endpoint);
        EXPECT_EQ(request.method, "POST");
        ASSERT_TRUE(request.header("content-type"));
        EXPECT_EQ(*request.header("content-type"), "application/json");
        EXPECT_FALSE(request.header("accept-encoding"));
        bool bearer = request.endpoint == "state" || request.endpoint == "play";
        // Checks both directions: state and play must carry the token, and the pairing requests,
        // which are there to obtain one, must not. It also guards the dereference below.
        ASSERT_EQ(request.header("authorization") != nullptr, bearer);
        if (bearer) {
            EXPECT_EQ(*request.header("authorization"), "Bearer " + m_tv.token);
        }
    }
    // A request without arguments still sends an empty JSON object, not an empty body.
    EXPECT_EQ(requests[0].json(), json::Value::object());
    EXPECT_EQ(requests[1].json(), (json::Value{{"itemKey", "film:12"}}));
    EXPECT_EQ(requests[2].json(), (json::Value{{"secret", m_tv.secret}, {"name", "Aurelune Mac"}}));
    auto codeBody = requests[3].json();
    // Exactly two members, nonce and proof, so no further field can slip into the pairing request
    // unnoticed.
    ASSERT_EQ(codeBody.size(), 2u);
    // A missing nonce becomes an empty string and fails the length check instead of throwing.
    auto nonce = json::stringAt(codeBody, "nonce").value_or("");
    EXPECT_EQ(nonce.size(), 64u);
    EXPECT_EQ(json::stringAt(codeBody, "proof"), m_tv.clientProof(nonce));
    EXPECT_EQ(requests[3].body.find("ABCD"), std::string::npos) << "the code never travels";
}

// A 200 status is not enough to pair: the token's form is checked on both routes, and the code
// route also demands the television's proof.
TEST_F(RemoteClientTest, ChecksPairingReplies) {
    auto tokenReply = [](std::string token) {
        return TelevisionReply{200, json::Value{{"token", token}}.dump()};
    };
    // Returns a function rather than a fixed reply, because the proof depends on the nonce, known
    // only once the request arrives. Token and flag are captured by value, as the handler outlives
    // this call.
    auto codeReply = [this](std::string token, bool capitals) {
        return [this, token, capitals](const TelevisionRequest& request) {
            auto proof =
                m_tv.serverProof(json::stringAt(request.json(), "nonce").value_or(""), token);
            // Capitals spoil an otherwise right proof: unlike the certificate pin, it is compared
            // with regard to case.
            if (capitals) {
                std::transform(proof.begin(), proof.end(), proof.begin(), ::toupper);
            }
            return TelevisionReply{200, json::Value{{"token", token}, {"proof", proof}}.dump()};
        };
    };
    // Two wrong lengths, one for each route. The longer token comes with a proof computed over it,
    // so only its length can be the cause of the refusal.
    const std::string token42(42, 't');
    const std::string token44(44, 't');
    struct Row {
        const char* name;
        std::function<void()> script;
        std::function<Task<std::string>(RemoteClient&)> pair;
        Kind kind;
        std::string text;
        std::size_t requests;
    };
    const Row rows[] = {
        {"SecretToken42", [&] { m_tv.script("pair", tokenReply(token42)); },
         [&](RemoteClient& c) { return c.pairWithSecret(m_tv.secret); }, Kind::Remote,
         texts::kPairingIncomplete, 1},
        {"SecretTokenNumber",
         [&] {
             m_tv.script("pair", TelevisionReply{200, R"({"token":4})"});
         },
         [&](RemoteClient& c) { return c.pairWithSecret(m_tv.secret); }, Kind::Remote,
         texts::kPairingIncomplete, 1},
        {"SecretReplyNotJson",
         [&] {
             m_tv.script("pair", TelevisionReply{200, "token"});
         },
         [&](RemoteClient& c) { return c.pairWithSecret(m_tv.secret); }, Kind::Decoding,
         texts::kUnexpectedData, 1},
        {"SecretRefused", [] {}, [](RemoteClient& c) { return c.pairWithSecret("wrong"); },
         Kind::Remote, "Code QR expiré.", 1},
        {"CodeReplyNotJson",
         [&] {
             m_tv.script("pair-code", TelevisionReply{200, "{"});
         },
         [](RemoteClient& c) { return c.pairWithCode("ABCDEFGHJKLM"); }, Kind::Decoding,
         texts::kUnexpectedData, 1},
        {"ProofInCapitals", [&] { m_tv.script("pair-code", codeReply(m_tv.token, true)); },
         [](RemoteClient& c) { return c.pairWithCode("ABCDEFGHJKLM"); }, Kind::Remote,
         texts::kNotAuthenticated, 1},
        {"Token44WithRightProof", [&] { m_tv.script("pair-code", codeReply(token44, false)); },
         [](RemoteClient& c) { return c.pairWithCode("ABCDEFGHJKLM"); }, Kind::Remote,
         texts::kNotAuthenticated, 1},
        {"NoProof", [&] { m_tv.script("pair-code", tokenReply(m_tv.token)); },
         [](RemoteClient& c) { return c.pairWithCode("ABCDEFGHJKLM"); }, Kind::Remote,
         texts::kNotAuthenticated, 1},
        {"WrongCodeRefused", [] {}, [](RemoteClient& c) { return c.pairWithCode("ABCDEFGHJKLN"); },
         Kind::Remote, "Code incorrect.", 1},
        {"CodeThatDoesNotNormalise", [] {},
         [](RemoteClient& c) { return c.pairWithCode("ABCD-EFGH-JKL0"); }, Kind::Remote,
         texts::kInvalidCode, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.script();
        RemoteClient client(m_clock, pairedWith(m_tv));
        auto before = m_tv.requests().size();
        auto outcome = runTask(row.pair(client));
        ASSERT_TRUE(outcome->done);
        EXPECT_EQ(kindOf(*outcome), row.kind);
        EXPECT_EQ(outcome->errorText(), row.text);
        // The code ending in 0 expects no request: it is rejected before the network is used.
        EXPECT_EQ(m_tv.requests().size(), before + row.requests);
        m_tv.unscript("pair");
        m_tv.unscript("pair-code");
    }
}

TEST_F(RemoteClientTest, RefusesAddressesThatFormNoUrl) {
    // Ports are valid from 1 to 65535, so 0, 65536 and -1 lie just outside. The 64-bit type keeps
    // the last two from wrapping into range in this table.
    for (auto [host, port] : {std::pair<std::string, std::int64_t>{"", 8443},
                              {"127.0.0.1", 0},
                              {"127.0.0.1", 65536},
                              {"127.0.0.1", -1}}) {
        SCOPED_TRACE(host + ":" + std::to_string(port));
        auto tv = pairedWith(m_tv);
        tv.host = host;
        tv.port = port;
        RemoteClient client(m_clock, tv);
        auto outcome = runTask(client.fetchState(m_tv.token));
        EXPECT_EQ(kindOf(*outcome), Kind::Remote);
        EXPECT_EQ(outcome->errorText(), texts::kInvalidAddress);
    }
    EXPECT_TRUE(m_tv.requests().empty());
}

TEST_F(RemoteClientTest, GivesUpOnASilentTelevisionAfterTwentySeconds) {
    // Only the client's time is faked; the connection still runs on the real main loop.
    testing::FakeClock clock;
    m_tv.script("state", TelevisionReply{200, "", true});
    RemoteClient client(clock, pairedWith(m_tv));
    auto outcome = testing::startTask(client.fetchState(m_tv.token));
    // Time moves only once the television holds the request, so the limit expires while waiting
    // for the reply, not while connecting.
    ASSERT_TRUE(runUntil([&] { return m_tv.heldReplies() == 1; }, 10));
    // 19.9 seconds stay under the limit; the further 0.2 make 20.1 and cross it. The short real
    // run in between gives an early timeout the chance to show.
    clock.advance(19.9);
    testing::runFor(0.1);
    EXPECT_FALSE(outcome->done);
    clock.advance(0.2);
    ASSERT_TRUE(runUntil([&] { return outcome->done; }, 10));
    EXPECT_EQ(kindOf(*outcome), Kind::Transport);
    EXPECT_EQ(outcome->errorText(), "délai dépassé");
}

TEST_F(RemoteClientTest, ADestroyedClientDropsItsTaskAndClosesTheConnection) {
    m_tv.script("state", TelevisionReply{200, "", true});
    // Held by pointer so that the client can be destroyed in the middle of its request.
    auto client = std::make_unique<RemoteClient>(m_clock, pairedWith(m_tv));
    auto outcome = testing::startTask(client->fetchState(m_tv.token));
    ASSERT_TRUE(runUntil([&] { return m_tv.heldReplies() == 1; }, 10));
    // Shows that the connection is open beforehand, without which its closing below would prove
    // nothing.
    EXPECT_FALSE(m_tv.heldPeersGone());
    client.reset();
    // The coroutine is finished as soon as the client is gone, while done stays false because no
    // result or error was delivered.
    EXPECT_TRUE(outcome->handle.finished());
    EXPECT_TRUE(runUntil([&] { return m_tv.heldPeersGone(); }, 10));
    // Keeps the loop turning so that a stray resumption would have time to set done.
    testing::runFor(0.2);
    EXPECT_FALSE(outcome->done) << "the task is dropped, never resumed";
}

} // namespace
} // namespace aurelune::remote
