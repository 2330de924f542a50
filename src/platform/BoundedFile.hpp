#pragma once
// Reads a small file that someone else may have put in our way: the open
// never blocks (a FIFO or a device at the name is refused, not waited on),
// only a regular file is read, and never more than a limit, so a huge or
// endless file costs no memory.

#include <cstddef>
#include <filesystem>
#include <string>

namespace aurelune {

struct BoundedRead {
    enum class Status {
        Read,     // `text` holds the whole file
        Missing,  // nothing at the name
        Refused,  // not a regular file, past the limit, or a refused link
        // Not opened or read now (no descriptor or memory left, no permission,
        // an I/O error): nothing is known of what is there.
        Unavailable,
    };
    Status status = Status::Missing;
    std::string text;
};

enum class FinalLink { Follow, Refuse };

BoundedRead readBoundedFile(const std::filesystem::path& path, std::size_t maxBytes,
                            FinalLink link);

} // namespace aurelune
