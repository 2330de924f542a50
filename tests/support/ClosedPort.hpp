#pragma once
// A loopback port with nobody listening, for requests that must be refused.

namespace aurelune::testing {

// Bound on 127.0.0.1 by the system, then given up.
int closedLoopbackPort();

} // namespace aurelune::testing
