/*
 * Checks that the client holds a television to its pinned certificate fingerprint on resumed TLS
 * sessions as well as on new ones. A Python process plays the television and talks to the tests
 * through a shared temporary folder, where it leaves its port and one JSON log entry per
 * connection. The tests compare the outcome the client reports with what the peer says it
 * received, so the log must catch up before the next connection starts.
 */
#include "remote/RemoteClient.hpp"
#include "remote/RemoteError.hpp"
#include "support/MainLoop.hpp"
#include "support/TaskOutcome.hpp"
#include "support/TempDir.hpp"
#include "support/TestCertificates.hpp"

#include <fstream>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

namespace aurelune::remote {
namespace {

using testing::runTask;
using testing::runUntil;

// A TLS 1.3 peer that issues session tickets, logging per connection
// whether it resumed and how many bytes came.
class TicketPeer {
public:
    TicketPeer(const testing::TestCertificate& certificate, const char* mode) {
        // The unnamed streams close at the end of their statements, so both files are complete
        // before the peer is started.
        std::ofstream(m_folder / "cert.pem") << certificate.certificatePem;
        std::ofstream(m_folder / "key.pem") << certificate.privateKeyPem;
        auto script = std::string(AURELUNE_SOURCE_DIR) + "/tests/remote/fixtures/ticket-peer.py";
        GError* error = nullptr;
        m_process =
            g_subprocess_new(G_SUBPROCESS_FLAGS_NONE, &error, "python3", script.c_str(),
                             (m_folder / "cert.pem").c_str(), (m_folder / "key.pem").c_str(),
                             m_folder.path().c_str(), mode, nullptr);
        if (!m_process) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return;
        }
        // The port file tells that the peer is ready. If it does not come in time, the port stays
        // 0 and the tests stop at their check of port().
        runUntil([&] { return std::filesystem::exists(m_folder / "port"); }, 20);
        std::ifstream(m_folder / "port") >> m_port;
    }
    // Waits for the process to end before the folder, a member destroyed after this body, is
    // removed under it.
    ~TicketPeer() {
        if (m_process) {
            g_subprocess_force_exit(m_process);
            g_subprocess_wait(m_process, nullptr, nullptr);
            g_object_unref(m_process);
        }
    }

    int port() const { return m_port; }

    std::vector<json::Value> connections() const {
        std::vector<json::Value> entries;
        std::ifstream log(m_folder / "log");
        for (std::string line; std::getline(log, line);) {
            // A line that does not parse, such as one still being written, is skipped; a caller
            // that waits for a count reads the log again.
            if (auto entry = json::parse(line)) {
                entries.push_back(*entry);
            }
        }
        return entries;
    }

private:
    testing::TempDir m_folder;
    GSubprocess* m_process = nullptr;
    int m_port = 0;
};

TEST(SessionResumptionTest, AResumedSessionStillMeetsThePin) {
    auto certificate = testing::makeSelfSignedCertificate("other-host");
    auto wrong = testing::makeSelfSignedCertificate("other-host");
    TicketPeer peer(certificate, "http");
    ASSERT_GT(peer.port(), 0);
    SystemClock clock;
    PairedTV tv{"tv-1", "TV", "127.0.0.1", peer.port(), certificate.sha256};

    struct Step {
        const char* name;
        std::string pin;
        bool succeeds;
    };
    const Step steps[] = {
        {"RightPin", certificate.sha256, true},
        {"NewClientPinnedWrong", wrong.sha256, false},
        {"RightPinAgain", certificate.sha256, true},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(steps[i].name);
        tv.fingerprint = steps[i].pin;
        // A new client for each step: a resumed third connection then shows that the session
        // outlives the client that opened it.
        RemoteClient client(clock, tv);
        auto outcome = runTask(client.fetchState("token-that-must-stay-here"));
        ASSERT_TRUE(outcome->done);
        EXPECT_EQ(outcome->error == nullptr, steps[i].succeeds) << outcome->errorText();
        if (!steps[i].succeeds) {
            EXPECT_TRUE(outcome->threw<RemoteTransportError>());
        }
        ASSERT_TRUE(runUntil([&] { return peer.connections().size() == i + 1; }, 10));
    }
    auto log = peer.connections();
    EXPECT_EQ(log[0]["resumed"], false);
    EXPECT_GT(log[0]["bytes"].get<int>(), 0);
    EXPECT_EQ(log[1].value("bytes", 0), 0) << "a wrong certificate receives nothing";
    EXPECT_EQ(log[2]["resumed"], true) << "the check holds on resumed sessions too";
    EXPECT_GT(log[2]["bytes"].get<int>(), 0);
}

// The pin is right here, so the handshake passes and the failure comes from the reply.
TEST(SessionResumptionTest, BytesThatAreNotHttpAreATransportFailure) {
    auto certificate = testing::makeSelfSignedCertificate("other-host");
    TicketPeer peer(certificate, "garbage");
    ASSERT_GT(peer.port(), 0);
    SystemClock clock;
    RemoteClient client(clock,
                        PairedTV{"tv-1", "TV", "127.0.0.1", peer.port(), certificate.sha256});
    auto outcome = runTask(client.fetchState("t"));
    ASSERT_TRUE(outcome->done);
    EXPECT_TRUE(outcome->threw<RemoteTransportError>()) << outcome->errorText();
}

} // namespace
} // namespace aurelune::remote
