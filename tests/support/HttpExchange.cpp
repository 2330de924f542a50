/*
 * Bridges a coroutine and a plain test function: the coroutine stores the answer in a local that
 * the main loop watches.
 */
#include "support/HttpExchange.hpp"

#include "support/MainLoop.hpp"

namespace aurelune::testing {

namespace {

Task<void> exchange(HttpClient& http, HttpRequest request, std::optional<HttpResponse>& answer) {
    answer = co_await http.send(std::move(request));
}

} // namespace

std::optional<HttpResponse> sendAndWait(HttpClient& http, HttpRequest request,
                                        double timeoutSeconds) {
    std::optional<HttpResponse> answer;
    auto task = spawn(exchange(http, std::move(request), answer));
    if (!runUntil([&] { return answer.has_value(); }, timeoutSeconds)) {
        // The coroutine writes through a reference to this function's local, so it must not resume
        // after the return.
        task.cancel();
    }
    return answer;
}

} // namespace aurelune::testing
