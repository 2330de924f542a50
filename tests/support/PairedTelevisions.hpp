#pragma once
// The remote model's outside world as its tests set it up: televisions
// already paired in the settings, and clients that reach the loopback
// stand-in television whatever address they were given.
// Header-only, so that only the test programs that use it need the remote.

#include "platform/Clock.hpp"
#include "platform/UserDefaults.hpp"
#include "remote/PairedTV.hpp"
#include "remote/RemoteModel.hpp"
#include "support/StandInTelevision.hpp"

#include <memory>
#include <vector>

namespace aurelune::testing {

// Stores the televisions as paired, as the model reads them at start.
inline void storeTelevisions(UserDefaults& defaults,
                             const std::vector<remote::PairedTV>& televisions) {
    auto list = json::Value::array();
    for (const auto& tv : televisions) {
        list.push_back(tv.toJson());
    }
    defaults.set("televisions", list);
}

// Clients of any paired television that reach `television` instead; each
// one made counts in `made` when it is given.
inline remote::RemoteModel::ClientFactory clientsReaching(const StandInTelevision& television,
                                                          Clock& clock, int* made = nullptr) {
    return [&television, &clock, made](const remote::PairedTV& tv) {
        if (made) {
            ++*made;
        }
        auto reachable = tv;
        reachable.host = television.host();
        reachable.port = television.port();
        return std::make_unique<remote::RemoteClient>(clock, reachable);
    };
}

} // namespace aurelune::testing
