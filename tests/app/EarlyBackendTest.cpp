// The backend a plain launch starts before GTK: when it starts one, and that
// one nobody took is stopped without touching another launch's files.

#include "app/EarlyBackend.hpp"
#include "platform/SessionBus.hpp"
#include "support/MainLoop.hpp"

#include <gtest/gtest.h>

#include <gio/gio.h>
#include <unistd.h>

#include <fstream>

namespace aurelune {
namespace {

namespace fs = std::filesystem;
using testing::runUntil;

// Takes `name` on the process's session bus connection, for as long as that
// connection lives.
bool ownName(const std::string& name) {
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!connection) {
        return false;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", name.c_str(), 4u /* do not queue */),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    guint32 answer = 0;
    if (reply) {
        g_variant_get(reply, "(u)", &answer);
        g_variant_unref(reply);
    }
    g_object_unref(connection);
    return answer == 1;  // the primary owner
}

TEST(EarlyBackendTest, StartsOnlyForAPlainLaunchWhoseNameHasNoOwner) {
    const std::string prefix = "fr.aurelune.EarlyBackendTest.p" + std::to_string(::getpid());
    const std::string owned = prefix + ".owned";
    // The process's one session connection, which holds the name, lives on.
    const auto holder = SessionBus::connect();
    ASSERT_TRUE(ownName(owned));
    const std::optional<Bundle> bundle = Bundle(AURELUNE_BUNDLE_DIR);
    struct Row {
        const char* name;
        bool connected;
        std::string busName;
        std::vector<std::string> arguments;
        bool starts;
    } rows[] = {
        {"the name is free", true, prefix + ".free", {"aurelune"}, true},
        {"the name has an owner", true, owned, {"aurelune"}, false},
        {"no session bus", false, prefix + ".free", {"aurelune"}, false},
        {"a native check", true, prefix + ".free", {"aurelune", "--check-native-player", "a.mp4"}, false},
        {"a cinema check", true, prefix + ".free", {"aurelune", "--check-cinema-json", "e30="}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto bus = row.connected ? SessionBus::connect() : SessionBus();
        ASSERT_EQ(bus.connected(), row.connected);
        auto early = EarlyBackend::startUnlessRunning(row.arguments, bundle, bus, row.busName);
        ASSERT_EQ(early != nullptr, row.starts);
        if (early) {
            auto spawned = early->take();
            ASSERT_TRUE(spawned && spawned->process);
            EXPECT_TRUE(spawned->process->isRunning());
            EXPECT_FALSE(early->take()) << "taken twice";
            spawned->process->terminate();
            EXPECT_TRUE(spawned->process->waitForExit(5));
            removeReadyFile(spawned->readyFile);
        }
    }
}

// Only what the launch started goes: the ready file of another launch in the
// same folder stays, and a backend the launcher took keeps running.
TEST(EarlyBackendTest, ABackendNobodyTookIsStoppedWithItsReadyFileOnly) {
    const std::optional<Bundle> bundle = Bundle(AURELUNE_BUNDLE_DIR);
    auto resolve = [&] { return BackendLocations::forBundle(bundle); };
    auto untaken = spawnBackend(resolve);
    auto taken = spawnBackend(resolve);
    ASSERT_TRUE(untaken.process && taken.process);
    ASSERT_NE(untaken.readyFile, taken.readyFile);
    const auto process = untaken.process;
    const auto readyFile = untaken.readyFile;
    const fs::path otherLaunch = readyFile.parent_path() / "backend-OTHER-LAUNCH.json";
    std::ofstream(otherLaunch) << R"({"port": 9})";
    ASSERT_TRUE(runUntil([&] { return fs::exists(readyFile); }, 20));

    {
        EarlyBackend early(std::move(untaken));
    }
    EXPECT_FALSE(process->isRunning());
    EXPECT_FALSE(fs::exists(readyFile));
    EXPECT_TRUE(fs::exists(otherLaunch));

    const auto kept = taken.process;
    {
        EarlyBackend early(std::move(taken));
        ASSERT_TRUE(early.take());
        early.stopUnlessTaken();
    }
    EXPECT_TRUE(kept->isRunning());
    kept->terminate();
    EXPECT_TRUE(kept->waitForExit(5));
    fs::remove(otherLaunch);
}

} // namespace
} // namespace aurelune
