/*
 * Checks the two halves of the renderer choice: a pure decision from the user's setting and the GL
 * renderer's name, and the probe that reads that name from a display. The table needs no display,
 * the probe does.
 */
#include "platform/RendererChoice.hpp"
#include "support/GtkTest.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace aurelune {
namespace {

TEST(RendererChoiceTest, CairoOnlyOnASoftwareRasteriserAndNeverOverTheUsersChoice) {
    // An empty chosen means that no renderer is imposed. The names vary in case and carry version
    // text, so the match has to ignore case and look inside the string.
    struct Row {
        const char* name;
        const char* user;
        const char* glRenderer;
        std::optional<std::string> chosen;
    } rows[] = {
        {"llvmpipe", nullptr, "llvmpipe (LLVM 15.0.6, 256 bits)", "cairo"},
        {"softpipe", nullptr, "softpipe", "cairo"},
        {"swrast in capitals", nullptr, "Mesa SWRAST", "cairo"},
        {"a real GPU", nullptr, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", std::nullopt},
        {"no GL at all", nullptr, "", std::nullopt},
        {"the user's own choice on llvmpipe", "gl", "llvmpipe (LLVM 15.0.6, 256 bits)",
         std::nullopt},
        {"an empty setting counts as none", "", "llvmpipe", "cairo"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(renderer::choose(row.user, row.glRenderer), row.chosen);
    }
}

// The test display renders in software (Xvfb, LIBGL_ALWAYS_SOFTWARE): the
// probe must find that out from a real GL context.
TEST(RendererChoiceTest, TheProbeReadsTheDisplaysGlRenderer) {
    testing::ensureGtk();
    const auto name = renderer::probeGlRenderer(gdk_display_get_default());
    EXPECT_TRUE(renderer::isSoftwareRasteriser(name)) << "GL_RENDERER: " << name;
    // Without a display the probe gives an empty name, which the table above maps to no choice.
    EXPECT_EQ(renderer::probeGlRenderer(nullptr), "");
}

} // namespace
} // namespace aurelune
