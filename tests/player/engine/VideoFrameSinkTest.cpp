#include "player/engine/VideoFrameSink.hpp"

#include <gtest/gtest.h>

namespace aurelune {
namespace {

TEST(VideoFrameSinkTest, PictureSizesFromTheMediaAreBounded) {
    struct Row {
        const char* name;
        unsigned width, height;
        bool accepted;
    } rows[] = {
        {"padded small picture", 320, 194, true},
        {"ultra HD", 3840, 2160, true},
        {"largest side", 8192, 8192, true},
        {"too wide", 8193, 100, false},
        {"too tall", 100, 100000, false},
        {"overflowing row", 0x40000000u, 2, false},
        {"empty", 0, 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto sink = VideoFrameSink::create();
        auto layout = sink->configure(row.width, row.height);
        EXPECT_EQ(layout.engineBuffers > 0, row.accepted);
        if (row.accepted) {
            EXPECT_GE(layout.pitch, row.width * 4);
            EXPECT_GE(layout.lines, row.height);
        }
    }
}

} // namespace
} // namespace aurelune
