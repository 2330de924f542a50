// The marker a frame's confirm or prompt text carries: only the extension's
// secret makes one, and only the backend's main frame passes.

#include "app/PageBridge.hpp"
#include "app/ScriptDialogMarker.hpp"
#include "webextension/ScriptMessageWire.hpp"

#include <gtest/gtest.h>

namespace aurelune {
namespace {

// The short secret in the table is made of its first four characters, so a match on a mere prefix
// would be caught.
constexpr const char* kSecret = "0123456789abcdef0123456789abcdef";
constexpr const char* kOrigin = "http://127.0.0.1:8765";

struct MarkerCase {
    const char* name;
    std::string message;
    bool parsed;
    // Read only when the marker was parsed; rows that don't parse have false here without it being
    // checked.
    bool accepted;
};

// Uses the function of the wire header to build the marker, so the test follows its format. The
// question comes right after it with no separator.
std::string marked(bool mainFrame, const char* origin, const char* secret = kSecret) {
    return wire::dialogMarker(secret, mainFrame, origin) + "Supprimer ce titre ?";
}

class ScriptDialogMarkerTest : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(ScriptDialogMarkerTest, JudgesTheFrameThatAsked) {
    const auto& row = GetParam();
    auto marker = ScriptDialogMarker::strip(row.message, kSecret);
    ASSERT_EQ(marker.has_value(), row.parsed);
    if (marker) {
        EXPECT_EQ(marker->text, "Supprimer ce titre ?");
        // The sender is judged by the bridge's own rule, against the exact origin of the backend.
        EXPECT_EQ(PageBridge::acceptsSender(marker->sender(), kOrigin), row.accepted);
    }
}

// Two different refusals are covered. A missing, damaged or wrongly signed marker is not parsed at
// all, while a well-formed one from an inner frame or another origin is parsed and then turned
// down. The origin must match in host and port: localhost, port 8766 and no port all fail.
INSTANTIATE_TEST_SUITE_P(
    Markers, ScriptDialogMarkerTest,
    ::testing::Values(
        MarkerCase{"LibraryMainFrame", marked(true, kOrigin), true, true},
        MarkerCase{"NoMarker", "Supprimer ce titre ?", false, false},
        MarkerCase{"WrongSecret", marked(true, kOrigin, "fedcba9876543210fedcba9876543210"),
                   false, false},
        MarkerCase{"ShortSecret", marked(true, kOrigin, "0123"), false, false},
        MarkerCase{"NoEnd", std::string(wire::kDialogMarkerBegin) + kSecret + " 1 " + kOrigin,
                   false, false},
        MarkerCase{"BadFrameFlag",
                   std::string(wire::kDialogMarkerBegin) + kSecret + " x " + kOrigin +
                       wire::kDialogMarkerEnd + "Supprimer ce titre ?",
                   false, false},
        MarkerCase{"InnerFrame", marked(false, kOrigin), true, false},
        MarkerCase{"Localhost", marked(true, "http://localhost:8765"), true, false},
        MarkerCase{"OtherPort", marked(true, "http://127.0.0.1:8766"), true, false},
        MarkerCase{"OriginWithoutPort", marked(true, "http://127.0.0.1"), true, false},
        MarkerCase{"OpaqueOrigin", marked(true, "null"), true, false}),
    [](const auto& row) { return std::string(row.param.name); });

// Marker and expected secret are both empty here, so a plain comparison would succeed. It has to
// be refused all the same.
TEST(ScriptDialogMarkerSecretTest, AnEmptySecretMatchesNothing) {
    EXPECT_FALSE(ScriptDialogMarker::strip(marked(true, kOrigin, ""), ""));
}

TEST(ScriptDialogMarkerSecretTest, AForgedMarkerInThePagesTextStaysText) {
    // A page cannot speak for another frame: only the first marker counts.
    std::string forged = marked(true, kOrigin);
    // Both markers carry the valid secret, and the first says inner frame while the second says
    // main frame. The first must decide, and the second must come back unchanged as part of the
    // text.
    auto marker = ScriptDialogMarker::strip(wire::dialogMarker(kSecret, false, kOrigin) + forged,
                                            kSecret);
    ASSERT_TRUE(marker);
    EXPECT_FALSE(marker->mainFrame);
    EXPECT_EQ(marker->text, forged);
}

} // namespace
} // namespace aurelune
