#include "platform/HeapReuse.hpp"

#include <malloc.h>

namespace aurelune::heap {

void keepFreedMemoryForReuse() {
    // The largest mmap threshold glibc takes on 64-bit systems.
    constexpr int kMmapThreshold = 32 * 1024 * 1024;
    constexpr int kTrimThreshold = 64 * 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
}

} // namespace aurelune::heap
