#pragma once
// What the native self-checks need of the application, which implements it:
// the clock of every sleep and deadline, player windows of their own, the
// slot that keeps a check's window alive while the check waits, and the
// orderly end of the application.

#include "player/model/NativeMovieRequest.hpp"
#include "platform/Clock.hpp"

#include <memory>
#include <string>

namespace aurelune {

class NativeMovieController;

class NativeCheckHost {
public:
    virtual ~NativeCheckHost() = default;

    virtual Clock& clock() = 0;

    // A player window built as the page's are, not yet shown. Its close
    // tells nobody; it is not one of the page's players, but closing the
    // last window of the application still ends it.
    virtual std::shared_ptr<NativeMovieController>
    openCheckWindow(const NativeMovieRequest& request, const std::string& origin) = 0;

    // The window a check is waiting on. The host closes it at termination.
    virtual std::shared_ptr<NativeMovieController>& activeController() = 0;

    // Ends the application in order.
    virtual void terminate() = 0;

    // A check's task ends quietly once this is gone.
    virtual std::weak_ptr<void> checkLifetime() = 0;
};

} // namespace aurelune
