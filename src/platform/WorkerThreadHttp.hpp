#pragma once
// HTTP requests to a peer on this machine, each done on a worker thread
// with a libsoup session of its own and no proxy, so that the exchange does
// not wait for the main loop. An exchange on the main loop needs several of
// its turns, and at start-up each turn may wait behind the window's first
// frame. The answer comes back on the main context; the time-out for the
// whole exchange runs on the injected clock, and cancelling the awaiting
// task cancels the request. Redirects are never followed.

#include "platform/Clock.hpp"
#include "platform/HttpClient.hpp"
#include "platform/Task.hpp"

namespace aurelune {

class WorkerThreadHttp {
public:
    explicit WorkerThreadHttp(Clock& clock) : m_clock(clock) {}
    WorkerThreadHttp(const WorkerThreadHttp&) = delete;
    WorkerThreadHttp& operator=(const WorkerThreadHttp&) = delete;

    Task<HttpResponse> send(HttpRequest request);

private:
    class Exchange;
    Clock& m_clock;
};

} // namespace aurelune
