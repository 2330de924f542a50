// The web view's navigation rules as pure functions: the video service's
// routes, the local pages mapped to the public site, each decision stage and
// the new-window requests.

#include "app/EmbeddedVideoNavigation.hpp"
#include "app/NavigationPolicy.hpp"

#include <gtest/gtest.h>

namespace aurelune {
namespace {

using EmbeddedVideoNavigation::Route;

// Feeds addresses as plain text to the navigation rules and compares their full answers, with no
// web view or network. Each table has a row type, a fixture and one short test body, and they
// share these hosts and one local origin. The first two tables cover single questions: whether an
// address belongs to the video service, and whether it is a local page with a public copy. Their
// answers come back in the decisions for each stage and in the new-window targets, so a change to
// one of the first rules may show in the later tables too.
const NavigationHosts kHosts{
    "video.test",          "vid.test",           "video-embed.test",
    "accounts.signin.test", "consent.signin.test", "https://site.test",
    {"apps.store.test", "play.store.test", "www.vendor.test"}};

// The backend's address with its port. Pages are matched against it as written, so "localhost" or
// another port does not count as the same origin.
constexpr const char* kOrigin = "http://127.0.0.1:8765";

struct RouteCase {
    const char* name;
    const char* url;
    // Either this or newWindow is enough to send a service address to the browser; with both
    // false, as for a script, the same address is blocked.
    bool linkActivated;
    bool newWindow;
    Route expected;
};

class RouteTest : public ::testing::TestWithParam<RouteCase> {};

TEST_P(RouteTest, Routes) {
    const auto& row = GetParam();
    EXPECT_EQ(EmbeddedVideoNavigation::route(row.url, row.linkActivated, row.newWindow, kHosts),
              row.expected);
}

// Hosts match without regard to case and only at a dot: m.video.test belongs to the service,
// myvideo.test does not. The sign-in hosts match by full name, so mail.signin.test is left alone.
// An embed is let through only with "https" in lower case and a path starting with "/embed/";
// otherwise its host is treated like the rest of the service, opened on a click and blocked
// without one.
INSTANTIATE_TEST_SUITE_P(
    EmbeddedVideoNavigation, RouteTest,
    ::testing::Values(
        RouteCase{"ClickOnTheVideoDomain", "https://video.test/watch?v=1", true, false,
                  Route::externalBrowser},
        RouteCase{"ScriptToTheVideoDomain", "https://video.test/watch?v=1", false, false,
                  Route::blocked},
        RouteCase{"NewWindowToTheVideoDomain", "https://video.test/watch", false, true,
                  Route::externalBrowser},
        RouteCase{"EmbedOverHttps", "https://video-embed.test/embed/abc", false, false,
                  Route::unchanged},
        RouteCase{"EmbedOnWwwOverHttps", "https://www.video-embed.test/embed/abc", false, false,
                  Route::unchanged},
        RouteCase{"EmbedOverHttp", "http://video-embed.test/embed/abc", false, false,
                  Route::blocked},
        RouteCase{"EmbedOnWwwOverHttpClicked", "http://www.video-embed.test/embed/abc", true,
                  false, Route::externalBrowser},
        RouteCase{"EmbedDomainOutsideEmbedPath", "https://video-embed.test/watch", false, false,
                  Route::blocked},
        RouteCase{"EmbedPathWithoutItsSlash", "https://video-embed.test/embed", false, false,
                  Route::blocked},
        RouteCase{"UpperCaseSchemeIsNotExactlyHttps", "HTTPS://video-embed.test/embed/abc",
                  false, false, Route::blocked},
        RouteCase{"GluedHostIsNotTheService", "https://myvideo.test/watch", false, false,
                  Route::unchanged},
        RouteCase{"SubDomainIsTheService", "https://m.video.test/watch", false, false,
                  Route::blocked},
        RouteCase{"ShortLinkClicked", "https://vid.test/abc", true, false,
                  Route::externalBrowser},
        RouteCase{"SignInHostByScript", "https://accounts.signin.test/login", false, false,
                  Route::blocked},
        RouteCase{"ConsentHostClicked", "https://consent.signin.test/", true, false,
                  Route::externalBrowser},
        RouteCase{"OtherHostOfTheSignInDomain", "https://mail.signin.test/", false, false,
                  Route::unchanged},
        RouteCase{"UpperCaseHost", "https://WWW.VIDEO.TEST/watch", false, false,
                  Route::blocked},
        RouteCase{"NoHost", "mailto:someone@video.test", true, false, Route::unchanged},
        RouteCase{"OtherScheme", "ftp://video.test/file", true, false, Route::unchanged},
        RouteCase{"NotAnAddress", "video.test/watch", true, false, Route::unchanged},
        RouteCase{"AnyOtherSite", "https://outside.test/", false, false, Route::unchanged}),
    [](const auto& row) { return std::string(row.param.name); });

struct PublicPageCase {
    const char* name;
    const char* url;
    // Varies by row because the port is part of the match: no port matches only no port, and port
    // 0 matches no real page.
    const char* origin;
    // Empty means that the page has no public copy, which is an ordinary answer and not an error.
    std::optional<std::string> expected;
};

class PublicPageTest : public ::testing::TestWithParam<PublicPageCase> {};

TEST_P(PublicPageTest, MapsOnlyTheBackendsOwnPages) {
    const auto& row = GetParam();
    // Only the site is taken from the shared hosts; the origin comes from the row.
    EXPECT_EQ(NavigationPolicy::publicPageURL(row.url, row.origin, kHosts.publicSite),
              row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    NavigationPolicy, PublicPageTest,
    ::testing::Values(
        PublicPageCase{"Terms", "http://127.0.0.1:8765/terms.html", kOrigin,
                       "https://site.test/terms.html"},
        PublicPageCase{"Privacy", "http://127.0.0.1:8765/privacy.html", kOrigin,
                       "https://site.test/privacy.html"},
        PublicPageCase{"QueryAndFragmentAreDropped",
                       "http://127.0.0.1:8765/terms.html?lang=fr#haut", kOrigin,
                       "https://site.test/terms.html"},
        PublicPageCase{"Https", "https://127.0.0.1:8765/terms.html", kOrigin, std::nullopt},
        PublicPageCase{"UpperCaseScheme", "HTTP://127.0.0.1:8765/terms.html", kOrigin,
                       std::nullopt},
        PublicPageCase{"Localhost", "http://localhost:8765/terms.html", kOrigin, std::nullopt},
        PublicPageCase{"OtherPort", "http://127.0.0.1:9999/terms.html", kOrigin, std::nullopt},
        PublicPageCase{"NoPortAgainstAPort", "http://127.0.0.1/terms.html", kOrigin,
                       std::nullopt},
        PublicPageCase{"NoPortOnEitherSide", "http://127.0.0.1/terms.html", "http://127.0.0.1",
                       "https://site.test/terms.html"},
        PublicPageCase{"BeforeTheBackendsPortIsKnown", "http://127.0.0.1:8765/terms.html",
                       "http://127.0.0.1:0", std::nullopt},
        PublicPageCase{"CaseOfThePath", "http://127.0.0.1:8765/Terms.html", kOrigin,
                       std::nullopt},
        PublicPageCase{"DeeperPath", "http://127.0.0.1:8765/legal/terms.html", kOrigin,
                       std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

struct DecideCase {
    const char* name;
    NavigationQuery query;
    // Holds two answers at once: whether the web view may load the address, and which address to
    // open outside, if one is to be opened.
    NavigationVerdict expected;
};

class DecideTest : public ::testing::TestWithParam<DecideCase> {};

TEST_P(DecideTest, Decides) {
    const auto& row = GetParam();
    // Compares the whole verdict, so a right refusal with the wrong outside address fails as well.
    EXPECT_EQ(NavigationPolicy::decide(row.query, kOrigin, kHosts), row.expected);
}

using Stage = NavigationStage;
// Loads in the web view and opens nothing outside.
const NavigationVerdict kLoad{true, std::nullopt};
// Refuses without opening anything, unlike browser(), which refuses the load and hands the address
// on.
const NavigationVerdict kNothing{false, std::nullopt};
// Takes the expected outside address apart from the query, because the two may differ: the local
// terms page is expected as its public copy.
NavigationVerdict browser(const char* url) { return {false, url}; }
// The defaults describe a script's navigation. An action comes before any response, so showable is
// simply set to true.
NavigationQuery action(const char* url, bool clicked = false, bool redirect = false) {
    // Filled by position: clicked and redirect are neighbouring booleans, and swapping them would
    // still compile.
    return {url, Stage::Action, clicked, redirect, true};
}
// Click and redirect stay false here, so these rows differ only in address, stage and whether the
// content can be shown.
NavigationQuery response(const char* url, Stage stage, bool showable = true) {
    return {url, stage, false, false, showable};
}

INSTANTIATE_TEST_SUITE_P(
    NavigationPolicy, DecideTest,
    ::testing::Values(
        DecideCase{"ActionToTheLibrary", action("http://127.0.0.1:8765/#films"), kLoad},
        DecideCase{"ActionClickToTheVideoService", action("https://video.test/w", true),
                   browser("https://video.test/w")},
        DecideCase{"ActionScriptToTheVideoService", action("https://video.test/w"), kNothing},
        DecideCase{"ActionRedirectKeepsTheClickType", action("https://video.test/w", true, true),
                   kNothing},
        DecideCase{"ActionEmbedInAFrame", action("https://video-embed.test/embed/a"), kLoad},
        DecideCase{"ActionEmbedOverHttp", action("http://video-embed.test/embed/a"), kNothing},
        // The frame is unknown here: its response decides.
        DecideCase{"ActionToAnOutsideSite", action("https://outside.test/", true), kLoad},
        DecideCase{"ActionData", action("data:text/html,<p>x</p>"), kLoad},
        DecideCase{"ActionBlob", action("blob:http://127.0.0.1:8765/0c2f"), kLoad},
        DecideCase{"ActionSrcdoc", action("about:srcdoc"), kLoad},
        DecideCase{"ActionAboutBlank", action("about:blank"), kNothing},
        DecideCase{"ActionMail", action("mailto:a@b.test", true), kNothing},
        DecideCase{"ActionFile", action("file:///etc/passwd", true), kNothing},
        DecideCase{"ActionWithoutAddress", action(""), kNothing},
        DecideCase{"MainResponseOfTheLibrary",
                   response("http://127.0.0.1:8765/", Stage::MainResponse), kLoad},
        DecideCase{"MainResponseNotShowable",
                   response("http://127.0.0.1:8765/test/attachment", Stage::MainResponse, false),
                   kNothing},
        DecideCase{"MainResponseTerms",
                   response("http://127.0.0.1:8765/terms.html", Stage::MainResponse),
                   browser("https://site.test/terms.html")},
        DecideCase{"MainResponseTermsOnAnotherPort",
                   response("http://127.0.0.1:9999/terms.html", Stage::MainResponse),
                   browser("http://127.0.0.1:9999/terms.html")},
        DecideCase{"MainResponseOtherLocalPort",
                   response("http://127.0.0.1:9999/", Stage::MainResponse),
                   browser("http://127.0.0.1:9999/")},
        DecideCase{"MainResponseLocalhost", response("http://localhost:8765/", Stage::MainResponse),
                   browser("http://localhost:8765/")},
        DecideCase{"MainResponseOutsideHttps",
                   response("https://outside.test/a", Stage::MainResponse),
                   browser("https://outside.test/a")},
        DecideCase{"MainResponseData", response("data:text/plain,x", Stage::MainResponse),
                   kNothing},
        DecideCase{"InnerResponseOutside", response("https://outside.test/", Stage::InnerResponse),
                   kLoad},
        DecideCase{"InnerResponseNotShowable",
                   response("https://outside.test/a.zip", Stage::InnerResponse, false), kNothing},
        DecideCase{"NewWindowOutsideHttps", {"https://outside.test/", Stage::NewWindow, true},
                   browser("https://outside.test/")},
        DecideCase{"NewWindowVideoByScript", {"https://video.test/w", Stage::NewWindow, false},
                   browser("https://video.test/w")},
        DecideCase{"NewWindowTerms", {"http://127.0.0.1:8765/terms.html", Stage::NewWindow, true},
                   browser("https://site.test/terms.html")},
        // Allowed here, then the new-window request drops it.
        DecideCase{"NewWindowLibrary", {"http://127.0.0.1:8765/", Stage::NewWindow, true}, kLoad},
        DecideCase{"NewWindowMail", {"mailto:a@b.test", Stage::NewWindow, true}, kNothing}),
    [](const auto& row) { return std::string(row.param.name); });

struct NewWindowCase {
    const char* name;
    const char* url;
    // Several rows leave this false and still expect a target: asking for a new window is enough
    // without a click.
    bool linkActivated;
    // Empty means that the request is dropped and nothing opens.
    std::optional<std::string> expected;
};

class NewWindowTest : public ::testing::TestWithParam<NewWindowCase> {};

TEST_P(NewWindowTest, OpensOnlyWhatItMay) {
    const auto& row = GetParam();
    // The result is the address to open and not the one asked for, which matters for the terms
    // page.
    EXPECT_EQ(NavigationPolicy::newWindowTarget(row.url, row.linkActivated, kOrigin, kHosts),
              row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    NavigationPolicy, NewWindowTest,
    ::testing::Values(
        NewWindowCase{"AllowListedHost", "https://apps.store.test/app/1", false,
                      "https://apps.store.test/app/1"},
        NewWindowCase{"PublicSitesHost", "https://site.test/aide", false,
                      "https://site.test/aide"},
        NewWindowCase{"OtherHttpsHost", "https://outside.test/", true, std::nullopt},
        NewWindowCase{"AllowListedHostOverHttp", "http://apps.store.test/app/1", true,
                      std::nullopt},
        NewWindowCase{"AllowListedHostAsWrittenOnly", "https://APPS.STORE.TEST/app/1", true,
                      std::nullopt},
        NewWindowCase{"Mail", "mailto:support@site.test", false, "mailto:support@site.test"},
        NewWindowCase{"VideoService", "https://video.test/w", false, "https://video.test/w"},
        NewWindowCase{"LocalTerms", "http://127.0.0.1:8765/terms.html", false,
                      "https://site.test/terms.html"},
        NewWindowCase{"LibraryPage", "http://127.0.0.1:8765/#films", true, std::nullopt},
        NewWindowCase{"AboutBlank", "about:blank", false, std::nullopt},
        NewWindowCase{"NoAddress", "", false, std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(NavigationHostsTest, TheWindowAllowListStartsWithThePublicSitesHost) {
    EXPECT_EQ(kHosts.windowAllowList(),
              (std::vector<std::string>{"site.test", "apps.store.test", "play.store.test",
                                        "www.vendor.test"}));
    // The hosts the app is built with, checked only for their shape so that the test does not
    // repeat the real names.
    auto build = NavigationHosts::ofBuild();
    // The public site's host is counted too, so a host added to the build's list changes this
    // number.
    EXPECT_EQ(build.windowAllowList().size(), 4u);
    EXPECT_TRUE(build.publicSite.starts_with("https://"));
}

} // namespace
} // namespace aurelune
