#pragma once
// The live playback check's fixture server (tests/app/fixtures/
// live-check-fixture.py) on the check's own port, as a child of the test.
// It holds the port's machine-wide lock and is stopped when the object goes.

#include "platform/Json.hpp"
#include "support/PortLock.hpp"
#include "support/TempDir.hpp"

#include <gio/gio.h>

#include <memory>
#include <string>

namespace aurelune::testing {

class LiveCheckFixture {
public:
    static constexpr int kPort = 18769;

    // Throws when the server does not become ready.
    LiveCheckFixture();
    ~LiveCheckFixture();
    LiveCheckFixture(const LiveCheckFixture&) = delete;
    LiveCheckFixture& operator=(const LiveCheckFixture&) = delete;

    std::string origin() const;
    // Every request it saw, oldest first: {"path", "query"}.
    json::Value requests() const;

private:
    PortLock m_lock{kPort, 90};
    TempDir m_folder;
    GSubprocess* m_process = nullptr;
    std::shared_ptr<bool> m_exited = std::make_shared<bool>(false);
};

} // namespace aurelune::testing
