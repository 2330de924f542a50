#pragma once
// Writes a whole text to a file descriptor with write(2), going on after
// short writes and interruptions: the checks' marker lines reach an outside
// runner through a pipe, where a partial write is normal.

#include <string_view>
#include <unistd.h>

namespace aurelune {

// Returns whether every byte was written.
bool writeAll(std::string_view text, int fd = STDOUT_FILENO);

} // namespace aurelune
