#pragma once
// One HTTP exchange that a test waits for on the main loop.

#include "platform/HttpClient.hpp"

#include <optional>

namespace aurelune::testing {

// Sends the request and runs the main loop until its answer comes; nothing
// when none comes within timeoutSeconds, and the exchange is then cancelled,
// so that a late answer finds nothing gone.
std::optional<HttpResponse> sendAndWait(HttpClient& http, HttpRequest request,
                                        double timeoutSeconds = 20);

} // namespace aurelune::testing
