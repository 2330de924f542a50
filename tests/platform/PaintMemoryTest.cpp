// A window repainting a full-screen picture at every frame must reuse its
// memory: without that, each frame faults in fresh pages for GTK's images and
// for the shared memory cairo paints X11 windows through, and that costs more
// than decoding the picture. Every row needs a process of its own (the heap
// and the paint pool are the process's), as ctest runs them.

#include "platform/HeapReuse.hpp"
#include "platform/X11PaintMemory.hpp"
#include "support/GtkTest.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <array>
#include <string>
#include <vector>

namespace aurelune {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A picture of the window's size, new at every frame, as the player's view
// draws one: two buffers taken in turn, so that the test allocates nothing.
class ChangingPicture : public Gtk::Widget {
public:
    ChangingPicture() {
        for (auto& buffer : m_buffers) {
            buffer.assign(std::size_t(kWidth) * kHeight * 3, 0);
        }
        add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
            ++m_frame;
            queue_draw();
            return true;
        });
    }

    // Frames drawn so far.
    const int& painted() const { return m_painted; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        ++m_painted;
        auto& buffer = m_buffers[m_frame % 2];
        buffer[0] = static_cast<std::uint8_t>(m_frame);
        GBytes* bytes = g_bytes_new_static(buffer.data(), buffer.size());
        GdkTexture* texture = gdk_memory_texture_new(kWidth, kHeight, GDK_MEMORY_R8G8B8, bytes, kWidth * 3);
        g_bytes_unref(bytes);
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(get_width()), float(get_height()));
        gtk_snapshot_append_texture(snapshot->gobj(), texture, &bounds);
        g_object_unref(texture);
    }

private:
    std::array<std::vector<std::uint8_t>, 2> m_buffers;
    unsigned m_frame = 0;
    int m_painted = 0;
};

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Minor page faults per painted frame, once the window has settled.
double faultsPerFrame(bool keepPaintMemory) {
    Gtk::Window window;
    window.set_default_size(kWidth, kHeight);
    window.set_decorated(false);
    if (keepPaintMemory) {
        x11::keepPaintMemory(window.get_display()->gobj());
    }
    auto* picture = Gtk::make_managed<ChangingPicture>();
    window.set_child(*picture);
    const int& painted = picture->painted();
    window.present();
    auto waitForFrames = [&](int frames) {
        const int until = painted + frames;
        const gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
        while (painted < until && g_get_monotonic_time() < deadline) {
            g_main_context_iteration(nullptr, true);
        }
        return painted >= until;
    };
    if (!waitForFrames(10)) {
        return -1;
    }
    const long before = minorFaults();
    const int first = painted;
    if (!waitForFrames(30)) {
        return -1;
    }
    return double(minorFaults() - before) / double(painted - first);
}

struct Row {
    const char* name;
    bool heapReuse;
    bool paintMemory;
    bool fresh;  // whether each frame faults in fresh memory
};

class PaintMemoryTest : public ::testing::TestWithParam<Row> {};

TEST_P(PaintMemoryTest, FramesReuseTheirMemoryOnlyWhenBothAreKept) {
    const Row& row = GetParam();
    if (gtk_is_initialized()) {
        GTEST_SKIP() << "needs a process of its own";
    }
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer's allocator holds freed blocks back on purpose";
#endif
    if (row.heapReuse) {
        heap::keepFreedMemoryForReuse();
    }
    testing::ensureGtk();
    if (std::string(G_OBJECT_TYPE_NAME(gdk_display_get_default())) != "GdkX11Display") {
        GTEST_SKIP() << "X11 only";
    }
    const double faults = faultsPerFrame(row.paintMemory);
    ASSERT_GE(faults, 0) << "the window did not paint";
    // A frame's worth of fresh memory is 1920 × 1080 × 4 bytes, about 2000
    // pages, for each image that is not reused.
    if (row.fresh) {
        EXPECT_GT(faults, 1500) << "each frame was expected to map fresh memory";
    } else {
        EXPECT_LT(faults, 100);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, PaintMemoryTest,
                         ::testing::Values(Row{"both_kept", true, true, false},
                                           Row{"heap_blocks_given_back", false, true, true},
                                           Row{"paint_pool_given_back", true, false, true}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace aurelune
