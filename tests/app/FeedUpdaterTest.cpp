// The feed updater against a real HTTPS server on 127.0.0.1, with a key
// pair, archives and a certificate made at test time.

#include "UpdateTestSupport.hpp"
#include "app/FeedUpdater.hpp"
#include "app/UpdateArchive.hpp"
#include "platform/Clock.hpp"
#include "support/FakeClock.hpp"
#include "support/GtkTest.hpp"
#include "support/LocalFileServer.hpp"
#include "support/MainLoop.hpp"
#include "support/TempDir.hpp"
#include "support/TestCertificates.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fstream>

namespace aurelune {
namespace {

namespace fs = std::filesystem;
using testing::KeyPair;
using testing::tarXz;
using testing::TempDir;
using testing::writeFile;
using Entry = testing::ArchiveEntry;

// Apart from the start-failure test, every test builds a Rig: a temporary folder holding an
// installed build 5, a served folder behind HTTPS, and an updater between the two. serve() writes
// the archive and the feed that names it, make() builds the updater, and start() has to succeed
// before a check is asked for. Checks and installs finish on the main loop, so waitIdle() comes
// before the results are read. Those results are the kind of window shown, the staged trees handed
// to the relaunch callback, and the staging folders found beside the bundle.
std::vector<Entry> bundleTree(const std::string& build) {
    return {{"Contents/Info.json", R"({"CFBundleVersion": ")" + build +
                                       R"(", "CFBundleShortVersionString": "2.5"})"},
            {"Contents/MacOS/aurelune", "#!/bin/sh\necho new\n", 0755}};
}

// DotDot, Absolute and NoExecutable are signed with the right key, so only the look at the
// unpacked content can refuse them. OneByteChanged and NoSignature begin as Valid and are altered
// after signing.
enum class Archive { Valid, OneByteChanged, WrongKey, NoSignature, DotDot, Absolute, NoExecutable };

// One case of the table: what is served, the window the check ends on, and whether an accepted
// install reaches the relaunch.
struct Row {
    const char* name;
    // Weighed against the installed build 5: "6" is offered, while "5" and "4" count as up to
    // date.
    std::string offeredBuild;
    Archive archive;
    // Only the archive's address turns to http; the feed is still fetched over https.
    bool httpDownload;
    // The window before any answer is given. A row whose archive is bad still has Available here,
    // because the archive is fetched only after the user accepts.
    UpdateWindows::Kind afterCheck;
    bool installs;  // choosing "Installer et relancer" stages a runnable tree
    // A piece of the failure text. Empty skips the look at the failure window, as for the
    // up-to-date rows.
    std::string failureMentions;
};

// The updater's view of the application. Tests steer it through showScheduledNow and read back how
// many sessions ended.
class Delegate final : public UpdaterDelegate {
public:
    bool supportsGentleScheduledUpdateReminders() const override { return true; }
    bool shouldShowScheduledUpdateNow() override { return showScheduledNow; }
    void willHandleShowingUpdate(bool handles) override { notShown += handles ? 0 : 1; }
    void didFinishUpdateSession() override { ++sessionsEnded; }
    // False lets the relaunch go ahead at once, so the function to call later is not kept.
    bool shouldPostponeRelaunch(std::function<void()>) override { return false; }
    bool showScheduledNow = true;
    int notShown = 0;
    int sessionsEnded = 0;
};

// Members are destroyed in reverse order: the updater goes first, while the delegate, defaults,
// clock and server it works with still exist, and the folder goes last. Keep `updater` at the end
// and `dir` at the start.
struct Rig {
    TempDir dir;
    // serve() signs with this pair and make() gives the updater its public key, so the two agree
    // unless a row breaks the signature on purpose.
    KeyPair key;
    // The name has to match the host in the server's addresses, or the TLS check would fail for a
    // reason no test means.
    testing::TestCertificate certificate = testing::makeSelfSignedCertificate("127.0.0.1");
    std::unique_ptr<testing::LocalFileServer> server;
    SystemClock clock;
    UserDefaults defaults{dir / "defaults.json"};
    Delegate delegate;
    // Filled by the callback from make(), which only records the staged path. Nothing is swapped
    // or restarted.
    std::vector<fs::path> relaunched;
    std::unique_ptr<FeedUpdater> updater;

    // The bundle has a parent folder of its own, so what appears beside it can be counted apart
    // from the served files.
    fs::path bundleTop() const { return dir / "apps" / "Aurelune"; }

    // Prepares the installed side and the server but leaves `updater` null: make() must run before
    // a test touches it.
    Rig() {
        testing::ensureGtk();
        writeFile(bundleTop() / "Contents/Info.json",
                  R"({"CFBundleVersion": "5", "CFBundleShortVersionString": "2.4"})");
        // The script says "old" where bundleTree() says "new", which shows whether an install
        // overwrote the running bundle.
        writeFile(bundleTop() / "Contents/MacOS/aurelune", "#!/bin/sh\necho old\n");
        // A self-signed certificate is in no system store, so the updater is pointed at this file.
        // A test that wants an untrusted server overwrites it before make().
        writeFile(dir / "trust.pem", certificate.certificatePem);
        fs::create_directories(dir / "served");
        server = std::make_unique<testing::LocalFileServer>(dir / "served", certificate.pem());
    }

    // The order matters: sign, then alter the archive or drop the signature, then write the file
    // and the feed. Altering before signing would give a valid archive.
    void serve(const Row& row) {
        std::string archive;
        std::string signature;
        switch (row.archive) {
        case Archive::Valid:
        case Archive::OneByteChanged:
        case Archive::NoSignature:
            archive = tarXz(bundleTree(row.offeredBuild));
            signature = key.sign(archive);
            break;
        case Archive::WrongKey:
            archive = tarXz(bundleTree(row.offeredBuild));
            // A second, temporary pair gives a well-formed signature that does not match the
            // public key the updater holds.
            signature = KeyPair().sign(archive);
            break;
        case Archive::DotDot:
            // The application is in the archive, so its absence cannot be the reason for the
            // refusal. The second entry would land one level above the folder it is unpacked in.
            archive = tarXz({{"Contents/MacOS/aurelune", "x", 0755}, {"../escaped", "x"}});
            signature = key.sign(archive);
            break;
        case Archive::Absolute:
            // The absolute path still points into the temporary folder, so an entry written there
            // by mistake would be found by the test and removed with the folder.
            archive = tarXz({{"Contents/MacOS/aurelune", "x", 0755},
                             {(dir / "absolute").string(), "x"}});
            signature = key.sign(archive);
            break;
        case Archive::NoExecutable:
            archive = tarXz({{"Contents/Info.json", "{}"}});
            signature = key.sign(archive);
            break;
        }
        if (row.archive == Archive::OneByteChanged) {
            // Flipping one bit keeps the size, so the length in the feed still agrees and the
            // signature has to catch the change.
            archive[archive.size() / 2] ^= 0x01;
        }
        if (row.archive == Archive::NoSignature) {
            // The feed keeps its "signature" field, but empty. That can be seen without the
            // archive, so this row fails at the check and not at the install.
            signature.clear();
        }
        writeFile(dir / "served/update.tar.xz", archive);
        std::string url = server->url("update.tar.xz");
        if (row.httpDownload) {
            // Replaces the five letters of "https", leaving host, port and path as they were.
            url.replace(0, 5, "http");
        }
        // A single item, with the length taken from the archive as served, after any alteration.
        // "2.5" is the same short version that bundleTree() puts in Info.json.
        json::Value feed = {{"items", json::Value::array({{{"version", row.offeredBuild},
                                                           {"displayVersion", "2.5"},
                                                           {"url", url},
                                                           {"length", archive.size()},
                                                           {"signature", signature}}})}};
        writeFile(dir / "served/feed.json", feed.dump());
    }

    // Builds the updater without starting it. `timers` takes the place of the system clock when a
    // test moves time by hand, and must outlive the Rig.
    void make(std::string feedUrl, Clock* timers = nullptr) {
        FeedUpdaterSettings settings;
        settings.feedUrl = std::move(feedUrl);
        settings.publicKey = key.publicKey();
        settings.bundle = Bundle(bundleTop());
        settings.trustedCertificatesFile = (dir / "trust.pem").string();
        // The callback holds `this`, so a Rig has to stay where it was built for as long as its
        // updater lives.
        updater = std::make_unique<FeedUpdater>(
            delegate, timers ? *timers : clock, defaults, settings, [] { return nullptr; },
            [this](const fs::path& staged) { relaunched.push_back(staged); });
    }

    // Runs the main loop until the updater is idle, or gives false after 30 seconds. Tests also
    // call it after respond(true), relying on checking() to stay true through the install. With
    // nothing under way it returns at once.
    bool waitIdle() {
        return testing::runUntil([&] { return !updater->checking(); }, 30);
    }

    // Folders the updater left beside the bundle.
    int stagingFolders() const {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(dir / "apps")) {
            // Adds 1 for each match. The bundle's own folder, "Aurelune", has no leading dot and
            // is not counted.
            count += entry.path().filename().string().starts_with(".Aurelune.update-");
        }
        return count;
    }
};

class FeedUpdaterRows : public ::testing::TestWithParam<Row> {};

// Checks, accepts the update if one is offered, then looks at both the window and the disk.
// OneByteChanged, for example, goes from Available through respond(true) to a Failure naming the
// signature, with no staging folder left.
TEST_P(FeedUpdaterRows, ChecksThenInstallsOnlyWhatIsSignedAndSafe) {
    const auto& row = GetParam();
    Rig rig;
    rig.serve(row);
    rig.make(rig.server->url("feed.json"));
    ASSERT_EQ(rig.updater->start(), std::nullopt);

    rig.updater->checkUserInitiated();
    ASSERT_TRUE(rig.waitIdle());
    EXPECT_EQ(rig.updater->windows().kind(), row.afterCheck)
        << rig.updater->windows().secondaryText();
    if (row.afterCheck == UpdateWindows::Kind::Available) {
        // 2.5 and the offered build come from the feed, 2.4 and build 5 from the installed
        // Info.json.
        EXPECT_EQ(rig.updater->windows().secondaryText(),
                  "La version 2.5 (build " + row.offeredBuild +
                      ") est disponible ; vous utilisez la version 2.4 (build 5).");
        rig.updater->windows().respond(true);
        ASSERT_TRUE(rig.waitIdle());
    }
    if (row.installs) {
        ASSERT_EQ(rig.relaunched.size(), 1u);
        EXPECT_TRUE(fs::exists(rig.relaunched[0] / "Contents/MacOS/aurelune"));
        // The staged tree has to stay after the callback, since the relaunch is what would use it.
        EXPECT_EQ(rig.stagingFolders(), 1);
        EXPECT_EQ(rig.updater->windows().kind(), UpdateWindows::Kind::None);
    } else {
        EXPECT_TRUE(rig.relaunched.empty());
        // Nothing was unpacked anywhere, nor left beside the bundle.
        EXPECT_EQ(rig.stagingFolders(), 0);
        EXPECT_FALSE(fs::exists(rig.dir / "escaped"));
        EXPECT_FALSE(fs::exists(rig.dir / "apps/escaped"));
        EXPECT_FALSE(fs::exists(rig.dir / "absolute"));
        // Without a text to look for, the row was up to date, and its window was already compared
        // above.
        if (!row.failureMentions.empty()) {
            EXPECT_EQ(rig.updater->windows().kind(), UpdateWindows::Kind::Failure);
            EXPECT_NE(rig.updater->windows().secondaryText().find(row.failureMentions),
                      std::string::npos)
                << rig.updater->windows().secondaryText();
        }
    }
    // The running bundle is untouched until the relaunch.
    std::ifstream running(rig.bundleTop() / "Contents/MacOS/aurelune");
    // The `{}` is the end-of-stream iterator, so the whole file is compared.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(running), {}), "#!/bin/sh\necho old\n");
}

using K = UpdateWindows::Kind;
// What the feed alone gives away (a missing signature, an http address) fails at the check; what
// only the archive shows comes after Available. The last argument names the tests, so row names
// must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Updates, FeedUpdaterRows,
    ::testing::Values(
        Row{"ValidIsUnpacked", "6", Archive::Valid, false, K::Available, true, ""},
        Row{"OneByteChanged", "6", Archive::OneByteChanged, false, K::Available, false,
            "signature"},
        Row{"WrongKey", "6", Archive::WrongKey, false, K::Available, false, "signature"},
        Row{"NoSignature", "6", Archive::NoSignature, false, K::Failure, false, "signée"},
        Row{"SameBuildIsUpToDate", "5", Archive::Valid, false, K::UpToDate, false, ""},
        Row{"OlderBuildIsUpToDate", "4", Archive::Valid, false, K::UpToDate, false, ""},
        Row{"DotDotEntryRefused", "6", Archive::DotDot, false, K::Available, false,
            "chemin refusé"},
        Row{"AbsoluteEntryRefused", "6", Archive::Absolute, false, K::Available, false,
            "chemin refusé"},
        Row{"TreeWithoutTheApplication", "6", Archive::NoExecutable, false, K::Available, false,
            "ne contient pas"},
        Row{"HttpDownloadRefused", "6", Archive::Valid, true, K::Failure, false, "https"}),
    [](const ::testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

// Each case spoils one setting and keeps the others usable, so the reason returned by start() can
// only be about that one.
TEST(FeedUpdaterTest, StartFailsWithItsReasonWithoutFeedKeyOrBundle) {
    struct Case {
        const char* name;
        std::string feed, key;
        bool bundle;
        std::string reason;
    };
    KeyPair key;
    for (const auto& c : std::vector<Case>{
             {"no feed", "", key.publicKey(), true, "aucune adresse de flux"},
             {"no key", "https://127.0.0.1/feed.json", "", true, "aucune clé"},
             {"unusable key", "https://127.0.0.1/feed.json", "bm9u", true, "invalide"},
             {"no bundle", "https://127.0.0.1/feed.json", key.publicKey(), false, "dossier"}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        UserDefaults defaults(dir / "d.json");
        Delegate delegate;
        SystemClock clock;
        FeedUpdaterSettings settings;
        settings.feedUrl = c.feed;
        settings.publicKey = c.key;
        // An empty folder is enough here, because these cases are refused for their feed or key.
        // Otherwise settings.bundle keeps its default.
        if (c.bundle) {
            settings.bundle = Bundle(dir.path());
        }
        testing::ensureGtk();
        FeedUpdater updater(delegate, clock, defaults, settings, [] { return nullptr; }, {});
        auto reason = updater.start();
        ASSERT_TRUE(reason);
        EXPECT_NE(reason->find(c.reason), std::string::npos) << *reason;
    }
}

TEST(FeedUpdaterTest, AFeedOverPlainHttpIsRefused) {
    Rig rig;
    rig.serve(Row{"", "6", Archive::Valid, false, K::Available, true, ""});
    auto url = rig.server->url("feed.json");
    rig.make(url.replace(0, 5, "http"));
    // start() gives no reason against an http feed; the failure shows only once a check runs.
    ASSERT_EQ(rig.updater->start(), std::nullopt);
    rig.updater->checkUserInitiated();
    ASSERT_TRUE(rig.waitIdle());
    EXPECT_EQ(rig.updater->windows().kind(), K::Failure);
}

TEST(FeedUpdaterTest, AnUntrustedCertificateIsAFailure) {
    Rig rig;
    rig.serve(Row{"", "6", Archive::Valid, false, K::Available, true, ""});
    // The server keeps the Rig's certificate while the updater trusts another one for the same
    // host. The name matches, so trust is all that is lacking.
    writeFile(rig.dir / "trust.pem", testing::makeSelfSignedCertificate("127.0.0.1").certificatePem);
    rig.make(rig.server->url("feed.json"));
    ASSERT_EQ(rig.updater->start(), std::nullopt);
    rig.updater->checkUserInitiated();
    ASSERT_TRUE(rig.waitIdle());
    EXPECT_EQ(rig.updater->windows().kind(), K::Failure);
}

TEST(FeedUpdaterTest, AutomaticDownloadsFetchAndCheckBeforeTheOffer) {
    Rig rig;
    rig.serve(Row{"", "6", Archive::Valid, false, K::Available, true, ""});
    rig.make(rig.server->url("feed.json"));
    ASSERT_EQ(rig.updater->start(), std::nullopt);
    EXPECT_TRUE(rig.updater->automaticallyChecksForUpdates());
    // With an empty defaults file, checks are on and downloads are off, so the test has to turn
    // downloads on.
    EXPECT_FALSE(rig.updater->automaticallyDownloadsUpdates());
    rig.updater->setAutomaticallyDownloadsUpdates(true);

    rig.updater->checkInBackground();
    ASSERT_TRUE(rig.waitIdle());
    // The tree is already staged when the offer is shown, before any answer.
    ASSERT_TRUE(rig.updater->staged());
    EXPECT_EQ(rig.updater->windows().kind(), K::Available);
    rig.updater->windows().respond(true);
    ASSERT_TRUE(rig.waitIdle());
    EXPECT_EQ(rig.relaunched, std::vector<fs::path>{*rig.updater->staged()});
}

TEST(FeedUpdaterTest, AUserCheckDuringABackgroundCheckIsAnswered) {
    struct Case {
        const char* name;
        std::string offeredBuild;
        bool feedMissing;
        K shown;
    };
    for (const auto& c : std::vector<Case>{{"UpToDate", "5", false, K::UpToDate},
                                           {"FeedFails", "6", true, K::Failure},
                                           {"Offered", "6", false, K::Available}}) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.serve(Row{"", c.offeredBuild, Archive::Valid, false, K::Available, true, ""});
        rig.make(rig.server->url(c.feedMissing ? "missing.json" : "feed.json"));
        ASSERT_EQ(rig.updater->start(), std::nullopt);
        // A scheduled update would wait: only the user's ask shows it.
        rig.delegate.showScheduledNow = false;
        rig.updater->checkInBackground();
        // The main loop has not run since the check began, so the user's request is sure to meet
        // one still in progress.
        ASSERT_TRUE(rig.updater->checking());
        rig.updater->checkUserInitiated();
        // The user sees the check at once, without a turn of the main loop; its result then
        // replaces this window.
        EXPECT_EQ(rig.updater->windows().kind(), K::Checking);
        ASSERT_TRUE(rig.waitIdle());
        EXPECT_EQ(rig.updater->windows().kind(), c.shown)
            << rig.updater->windows().secondaryText();
    }
}

TEST(FeedUpdaterTest, LaterEndsTheSessionAndADroppedUpdaterLeavesNothingBehind) {
    Rig rig;
    rig.serve(Row{"", "6", Archive::Valid, false, K::Available, true, ""});
    rig.make(rig.server->url("feed.json"));
    ASSERT_EQ(rig.updater->start(), std::nullopt);
    rig.updater->setAutomaticallyDownloadsUpdates(true);
    rig.updater->checkInBackground();
    ASSERT_TRUE(rig.waitIdle());
    // Automatic downloads staged the tree before the user answered, so there is something to clean
    // up.
    ASSERT_EQ(rig.stagingFolders(), 1);
    rig.updater->windows().respond(false);
    EXPECT_EQ(rig.delegate.sessionsEnded, 1);
    EXPECT_TRUE(rig.relaunched.empty());
    // Destroying the updater is what removes the staged folder, and stagingFolders() has to be
    // read after it.
    rig.updater.reset();
    EXPECT_EQ(rig.stagingFolders(), 0);
}

TEST(FeedUpdaterTest, ChecksDailyOnlyWhileAutomaticChecksAreOn) {
    for (bool automatic : {true, false}) {
        SCOPED_TRACE(automatic ? "checks on" : "checks off");
        testing::FakeClock timers;  // outlives the updater's timers
        Rig rig;
        rig.serve(Row{"", "6", Archive::Valid, false, K::Available, true, ""});
        rig.make(rig.server->url("feed.json"), &timers);
        ASSERT_EQ(rig.updater->start(), std::nullopt);
        // Set after start(), so the change has to reach a timer that may already be running.
        rig.updater->setAutomaticallyChecksForUpdates(automatic);

        // One short of the interval must do nothing; the next step lands exactly on it.
        timers.advance(FeedUpdater::kCheckInterval - 1);
        EXPECT_FALSE(rig.updater->checking());
        timers.advance(1);
        EXPECT_EQ(rig.updater->checking(), automatic);
        // With checks off this returns at once, and no window has appeared.
        ASSERT_TRUE(rig.waitIdle());
        EXPECT_EQ(rig.updater->windows().kind(), automatic ? K::Available : K::None);
    }
}

TEST(FeedUpdaterTest, AnUnwritableBundleFolderFailsAndChangesNothing) {
    // Root may write whatever the permission bits say, so the folder could not be made unwritable.
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind root";
    }
    Rig rig;
    rig.serve(Row{"", "6", Archive::Valid, false, K::Available, true, ""});
    rig.make(rig.server->url("feed.json"));
    ASSERT_EQ(rig.updater->start(), std::nullopt);
    // Without the write bit the folder can still be listed, but no staging folder can be made in
    // it. The check still succeeds, and the accepted install fails.
    fs::permissions(rig.dir / "apps", fs::perms::owner_read | fs::perms::owner_exec);
    rig.updater->checkUserInitiated();
    ASSERT_TRUE(rig.waitIdle());
    rig.updater->windows().respond(true);
    ASSERT_TRUE(rig.waitIdle());
    // Given back before the folder is counted and before the temporary folder is removed, which
    // needs write access.
    fs::permissions(rig.dir / "apps", fs::perms::owner_all);
    EXPECT_EQ(rig.updater->windows().kind(), K::Failure);
    EXPECT_TRUE(rig.relaunched.empty());
    EXPECT_EQ(rig.stagingFolders(), 0);
}

} // namespace
} // namespace aurelune
