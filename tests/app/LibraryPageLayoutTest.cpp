// The stand-in's library page as a new user first sees it, in a real web
// view at the main window's minimum width.

#include "support/StandInBackend.hpp"
#include "support/WebViewHarness.hpp"

#include <gtest/gtest.h>

namespace aurelune {
namespace {

// The page measures itself in one script, so all the facts describe the same layout and come back
// as one JSON text. linesOfLinks counts distinct top offsets: links at 10, 10 and 42 would give 2.
// Links wider than the navigation bar still count as reachable if it scrolls sideways. The test
// loads the page at 760 by 570, waits for tiles, then compares each fact.
constexpr const char* kFacts = R"(JSON.stringify((() => {
  const header = document.getElementById('top');
  const nav = document.getElementById('routes');
  const links = [...nav.querySelectorAll('a')];
  const footer = document.querySelector('footer');
  return {
    width: window.innerWidth,
    headerHeight: Math.round(header.getBoundingClientRect().height),
    linesOfLinks: new Set(links.map((a) => a.offsetTop)).size,
    cutLinks: links.filter((a) => a.scrollWidth > a.clientWidth).map((a) => a.textContent),
    linksReachable: nav.scrollWidth <= nav.clientWidth ||
                    ['auto', 'scroll'].includes(getComputedStyle(nav).overflowX),
    debugShown: !document.getElementById('native-log').hidden ||
                !document.getElementById('visibility').hidden,
    footerCovers: ['fixed', 'sticky'].includes(getComputedStyle(footer).position),
  };
})()))";

TEST(LibraryPageLayoutTest, AtTheMinimumWidthTheHeaderKeepsOneLineAndNoDebugPanelShows) {
    testing::StandInBackend backend;
    testing::WebViewHarness web(760, 570);
    ASSERT_TRUE(web.load(backend.origin() + "/#direct"));
    // The tiles may come after the load has ended; measuring earlier could describe a page without
    // them.
    ASSERT_TRUE(web.waitForJson("JSON.stringify(document.querySelectorAll('article.tile').length > 0)", true, 30));

    auto facts = web.evaluateJson(kFacts);
    ASSERT_TRUE(facts);
    EXPECT_EQ((*facts)["width"], 760);
    EXPECT_EQ((*facts)["headerHeight"], 64);
    EXPECT_EQ((*facts)["linesOfLinks"], 1) << "the section links wrap";
    EXPECT_EQ((*facts)["cutLinks"], json::Value::array()) << "link texts are cut";
    EXPECT_EQ((*facts)["linksReachable"], true);
    EXPECT_EQ((*facts)["debugShown"], false);
    EXPECT_EQ((*facts)["footerCovers"], false);
}

} // namespace
} // namespace aurelune
