/*
 * Loops over write(2), cutting from the view what each call took; a real error ends it with some
 * bytes perhaps already sent.
 */
#include "checks/StandardOutput.hpp"

#include <cerrno>

namespace aurelune {

bool writeAll(std::string_view text, int fd) {
    while (!text.empty()) {
        ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace aurelune
