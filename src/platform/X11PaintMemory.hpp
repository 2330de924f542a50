#pragma once
// Keeps the shared memory that GSK's cairo renderer paints X11 windows
// through.
//
// On X11, cairo sends every frame through a shared-memory image of the
// window's size, handed out of a pool that it gives back to the system as
// soon as the pool is empty, which is after every frame. Each frame then
// maps a fresh segment and faults its pages in: at 1920×1080 and 25 frames
// a second, about a fifth of the whole process's CPU time. One small image
// held in a pool large enough for a frame of the largest monitor keeps that
// pool, and its pages, for the frames that follow.
//
// Nothing happens on other backends or without X shared memory. Main thread.

#include <gdk/gdk.h>

namespace aurelune::x11 {

// Once per display; later calls change nothing.
void keepPaintMemory(GdkDisplay* display);

} // namespace aurelune::x11
