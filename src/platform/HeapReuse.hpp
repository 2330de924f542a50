#pragma once
// Keeps memory the process frees on its heap for the next allocation.
//
// GSK's cairo renderer allocates a window-sized image for every frame it
// draws and frees it once drawn. glibc hands such blocks back to the kernel
// at once (its trim threshold follows the largest block it has seen freed),
// so every frame faults in freshly zeroed pages: at 1920×1080 and 25 frames
// a second, that was a quarter of the whole process's CPU time. With the
// thresholds fixed, blocks up to 32 MB come from the heap and up to 64 MB
// of free memory stays at its top.
//
// Call first thing in main, before any thread starts.

namespace aurelune::heap {

void keepFreedMemoryForReuse();

} // namespace aurelune::heap
