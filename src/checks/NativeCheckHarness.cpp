/*
 * Starts a check body as a task tied to the host's lifetime token, handing it the argument by
 * move.
 */
#include "checks/NativeMovieCheck.hpp"

namespace aurelune::NativeMovieCheck {

void startCheckTask(NativeCheckHost& host, CheckBody body, std::string argument) {
    spawn(body(host, std::move(argument)), host.checkLifetime());
}

} // namespace aurelune::NativeMovieCheck
