/*
 * Keeps the demo items in a table fixed at compile time and lends callers a read-only view of it,
 * so nothing is copied or allocated.
 */
#include "player/model/DemoCatalogue.hpp"

#include <array>

namespace aurelune {

namespace {

// Fields are filled by position: id, title, address, kind. All four have the same type, so swapped
// texts would still compile. The size must follow the number of entries: too many do not compile,
// too few leave blank items at the end.
constexpr std::array<DemoEntry, 6> entries{{
    {"demo-big-buck-bunny",
     "Big Buck Bunny — © 2008 Blender Foundation, www.bigbuckbunny.org (CC BY 3.0)",
     "https://commondatastorage.googleapis.com/gtv-videos-bucket/sample/BigBuckBunny.mp4", "film"},
    {"demo-elephants-dream",
     "Elephants Dream — © 2006 Blender Foundation, Netherlands Media Art Institute, "
     "www.elephantsdream.org (CC BY 2.5)",
     "https://commondatastorage.googleapis.com/gtv-videos-bucket/sample/ElephantsDream.mp4",
     "film"},
    {"demo-sintel", "Sintel — © Blender Foundation, www.sintel.org (CC BY 3.0)",
     "https://commondatastorage.googleapis.com/gtv-videos-bucket/sample/Sintel.mp4", "film"},
    {"demo-tears-of-steel", "Tears of Steel — © Blender Foundation, mango.blender.org (CC BY 3.0)",
     "https://commondatastorage.googleapis.com/gtv-videos-bucket/sample/TearsOfSteel.mp4", "film"},
    {"demo-animation",
     "Direct animation — Big Buck Bunny, © 2008 Blender Foundation (CC BY 3.0), flux de test Mux",
     "https://test-streams.mux.dev/x36xhzz/x36xhzz.m3u8", "live"},
    {"demo-cinema",
     "Direct cinéma — Tears of Steel, © Blender Foundation (CC BY 3.0), flux de test Unified "
     "Streaming",
     "https://demo.unified-streaming.com/k8s/features/stable/video/tears-of-steel/"
     "tears-of-steel.ism/.m3u8",
     "live"},
}};

} // namespace

// The table has static storage, so the span and its texts stay valid for the whole run.
std::span<const DemoEntry> demoCatalogue() {
    return entries;
}

} // namespace aurelune
