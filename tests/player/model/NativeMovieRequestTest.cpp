/*
 * Checks how a play message from the page becomes a playback request, how episode entries are
 * read, which demo items exist and when progress is saved. The tables start from a good message or
 * entry, spoil or change one thing and compare the outcome. Two outcomes run through them: a fault
 * in an identifying field rejects the whole message or episode, while a fault in an optional field
 * only brings back its default. Text limits count characters as a reader sees them, not bytes,
 * which the long emoji and accent cases pin down.
 */
#include "player/model/NativeMovieRequest.hpp"

#include "player/model/DemoCatalogue.hpp"
#include "player/model/ItemKey.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace aurelune {

// Found by argument-dependent look-up, so it must live beside the type.
void PrintTo(const NativeEpisode& e, std::ostream* os);
// Lets gtest show an episode's fields when a comparison fails, instead of its raw bytes. An absent
// season prints as "-", so it cannot be mistaken for season 0.
void PrintTo(const NativeEpisode& e, std::ostream* os) {
    *os << "{" << e.key << ", " << e.title << ", " << (e.season ? std::to_string(*e.season) : "-")
        << ", " << e.artwork << "}";
}

namespace {

using json::Value;

// The base against which relative artwork addresses are resolved; the expected addresses below
// repeat it in full.
const std::string origin = "http://127.0.0.1:8765";

// Holds just the four fields that the rejection cases below tamper with, all valid. It returns a
// new value each time, so one case's change never reaches another.
Value validMessage() {
    return Value{{"key", "film:12"}, {"title", "Le Film"}, {"profile", "p1"}, {"token", "t0k"}};
}

// The count is of units, not bytes: repeat("0f", 16) gives 32 characters, and 128 copies of a
// 25-byte unit give 3200 bytes.
std::string repeat(const std::string& unit, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += unit;
    }
    return out;
}

// A family of four joined by zero-width joiners: one character, 25 bytes.
const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";

// One change to a valid message and the expected result. Leaving the last member as {} is what
// marks a case as a rejection.
struct ParseCase {
    const char* name;
    // Edits the message in place before it is parsed; an empty body leaves it as validMessage
    // built it.
    std::function<void(Value&)> change;
    // Empty: the message must be rejected.
    std::function<void(const NativeMovieRequest&)> check;
};

TEST(NativeMovieRequestTest, ParsesPlayMessages) {
    // Limits appear as pairs, the last value accepted and the first refused: 180 and 181 signs for
    // a replay key, 128 and 129 for a profile, 256 and 257 for a token. A title over 500 is cut
    // instead of refused. A letter with its combining accent, a flag or a whole emoji family
    // counts as one, so 128 families pass at 3200 bytes. A start is held between 0 and 43200,
    // twelve hours in seconds, so 50000 becomes 43200.
    const ParseCase cases[] = {
        {"minimal message takes the defaults", [](Value&) {},
         [](const NativeMovieRequest& r) {
             EXPECT_EQ(r.key, "film:12");
             // An absent progress key takes the value of the key, so a minimal message does save
             // its progress.
             EXPECT_EQ(r.progressKey, "film:12");
             EXPECT_EQ(r.title, "Le Film");
             EXPECT_EQ(r.kind, "film");
             EXPECT_EQ(r.start, 0);
             EXPECT_EQ(r.duration, 0);
             EXPECT_FALSE(r.testURL);
             EXPECT_TRUE(r.episodes.empty());
             EXPECT_TRUE(r.liveContext.empty());
             EXPECT_EQ(r.removalStamp, "");
             EXPECT_TRUE(r.savesProgress());
         }},
        {"key with a trailing space", [](Value& m) { m["key"] = "film:12 "; }, {}},
        {"key with a trailing line feed", [](Value& m) { m["key"] = "film:12\n"; }, {}},
        {"key in capitals", [](Value& m) { m["key"] = "FILM:12"; }, {}},
        {"download with uppercase hex",
         [](Value& m) { m["key"] = "download:" + repeat("A", 32); },
         {}},
        {"download with 31 digits", [](Value& m) { m["key"] = "download:" + repeat("a", 31); }, {}},
        {"download with 32 lowercase digits",
         [](Value& m) { m["key"] = "download:" + repeat("0f", 16); },
         [](const NativeMovieRequest& r) { EXPECT_EQ(r.key, "download:" + repeat("0f", 16)); }},
        {"replay of 181 characters", [](Value& m) { m["key"] = "replay:" + repeat("a", 181); }, {}},
        {"replay of 180 characters", [](Value& m) { m["key"] = "replay:" + repeat("a", 180); },
         [](const NativeMovieRequest&) {}},
        {"replay:a", [](Value& m) { m["key"] = "replay:a"; }, [](const NativeMovieRequest&) {}},
        {"replay with every allowed sign", [](Value& m) { m["key"] = "replay:Ab9:_-"; },
         [](const NativeMovieRequest&) {}},
        {"replay with a slash", [](Value& m) { m["key"] = "replay:a/b"; }, {}},
        {"serie:3:14", [](Value& m) { m["key"] = "serie:3:14"; }, [](const NativeMovieRequest&) {}},
        {"serie without episode", [](Value& m) { m["key"] = "serie:3:"; }, {}},
        {"serie with three parts", [](Value& m) { m["key"] = "serie:3:4:5"; }, {}},
        {"live:7", [](Value& m) { m["key"] = "live:7"; }, [](const NativeMovieRequest&) {}},
        {"film without digits", [](Value& m) { m["key"] = "film:"; }, {}},
        {"numeric key", [](Value& m) { m["key"] = 12; }, {}},
        {"no key", [](Value& m) { m.erase("key"); }, {}},
        {"no title", [](Value& m) { m.erase("title"); }, {}},
        {"numeric title", [](Value& m) { m["title"] = 5; }, {}},
        {"title of 600 characters is cut to 500", [](Value& m) { m["title"] = repeat("x", 600); },
         [](const NativeMovieRequest& r) { EXPECT_EQ(r.title, repeat("x", 500)); }},
        {"title cut counts combining marks with their letter",
         [](Value& m) { m["title"] = repeat("e\u0301", 501); },
         [](const NativeMovieRequest& r) { EXPECT_EQ(r.title, repeat("e\u0301", 500)); }},
        {"profile of 128 characters", [](Value& m) { m["profile"] = repeat("p", 128); },
         [](const NativeMovieRequest&) {}},
        {"profile of 129 characters", [](Value& m) { m["profile"] = repeat("p", 129); }, {}},
        {"profile of 128 emoji families (3200 bytes)",
         [](Value& m) { m["profile"] = repeat(family, 128); },
         [](const NativeMovieRequest& r) { EXPECT_EQ(r.profile, repeat(family, 128)); }},
        {"profile of 129 emoji families", [](Value& m) { m["profile"] = repeat(family, 129); }, {}},
        {"profile of 128 flags",
         [](Value& m) { m["profile"] = repeat("\U0001F1EB\U0001F1F7", 128); },
         [](const NativeMovieRequest&) {}},
        {"numeric profile", [](Value& m) { m["profile"] = 1; }, {}},
        {"token of 256 characters", [](Value& m) { m["token"] = repeat("t", 256); },
         [](const NativeMovieRequest&) {}},
        {"token of 257 characters", [](Value& m) { m["token"] = repeat("t", 257); }, {}},
        {"token of 256 accented letters in decomposed form",
         [](Value& m) { m["token"] = repeat("e\u0301", 256); }, [](const NativeMovieRequest&) {}},
        {"no token", [](Value& m) { m.erase("token"); }, {}},
        {"profile of 16 MB", [](Value& m) { m["profile"] = repeat("p", 16'000'000); }, {}},
        {"token of 16 MB of emoji families",
         [](Value& m) { m["token"] = repeat(family, 700'000); }, {}},
        {"negative start", [](Value& m) { m["start"] = -5; },
         [](const NativeMovieRequest& r) { EXPECT_EQ(r.start, 0); }},
        {"start above twelve hours", [](Value& m) { m["start"] = 50000; },
         [](const NativeMovieRequest& r) { EXPECT_EQ(r.start, 43200); }},
        {"start as text", [](Value& m) { m["start"] = "120"; },
         [](const NativeMovieRequest& r) { EXPECT_EQ(r.start, 0); }},
        {"fractional start", [](Value& m) { m["start"] = 630.5; },
         [](const NativeMovieRequest& r) { EXPECT_EQ(r.start, 630.5); }},
        {"negative duration", [](Value& m) { m["duration"] = -1; },
         [](const NativeMovieRequest& r) { EXPECT_EQ(r.duration, 0); }},
        {"duration kept", [](Value& m) { m["duration"] = 2700.5; },
         [](const NativeMovieRequest& r) { EXPECT_EQ(r.duration, 2700.5); }},
        {"empty progress key saves nothing", [](Value& m) { m["progressKey"] = ""; },
         [](const NativeMovieRequest& r) {
             // An empty progress key differs from an absent one: it is kept as empty and switches
             // saving off, where an absent one would fall back to the key.
             EXPECT_EQ(r.progressKey, "");
             EXPECT_FALSE(r.savesProgress());
         }},
        {"unknown kind kept", [](Value& m) { m["kind"] = "documentaire"; },
         [](const NativeMovieRequest& r) { EXPECT_EQ(r.kind, "documentaire"); }},
        {"live never saves", [](Value& m) { m["kind"] = "live"; },
         [](const NativeMovieRequest& r) { EXPECT_FALSE(r.savesProgress()); }},
        {"opaque values kept",
         [](Value& m) {
             // These three are carried through unread; the parser checks their type but puts no
             // rule on their content.
             m["removalStamp"] = "r1";
             m["providerId"] = "prov";
             m["accountScope"] = "scope";
         },
         [](const NativeMovieRequest& r) {
             EXPECT_EQ(r.removalStamp, "r1");
             EXPECT_EQ(r.providerId, "prov");
             EXPECT_EQ(r.accountScope, "scope");
         }},
        {"opaque values of another type fall back",
         [](Value& m) {
             // A wrong type here gives an empty string and the message stays valid, whereas a
             // number in key, title, profile or token rejects it.
             m["removalStamp"] = 3;
             m["providerId"] = nullptr;
         },
         [](const NativeMovieRequest& r) {
             EXPECT_EQ(r.removalStamp, "");
             EXPECT_EQ(r.providerId, "");
         }},
        {"live context of strings",
         [](Value& m) {
             m["liveContext"] = {{"group", "sport"}, {"country", "fr"}};
         },
         [](const NativeMovieRequest& r) {
             // Compared as maps, which are ordered by key, so the order in which the message
             // listed the pairs does not matter.
             EXPECT_EQ(r.liveContext,
                       (std::map<std::string, std::string>{{"country", "fr"}, {"group", "sport"}}));
         }},
        {"live context with a number is dropped",
         [](Value& m) {
             // One value that is not a string drops the whole context: the valid "group" entry
             // goes as well, and the request itself remains.
             m["liveContext"] = {{"group", "sport"}, {"page", 2}};
         },
         [](const NativeMovieRequest& r) { EXPECT_TRUE(r.liveContext.empty()); }},
        {"a test address never comes from a message",
         [](Value& m) { m["testURL"] = "http://127.0.0.1:1/x.mp4"; },
         [](const NativeMovieRequest& r) { EXPECT_FALSE(r.testURL); }},
    };
    // All cases share one test body, so the case name is needed to tell which of them failed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto message = validMessage();
        c.change(message);
        auto request = NativeMovieRequest::parse(message, origin);
        // An empty std::function converts to false. Such a case ends here, because there is no
        // request to look at.
        if (!c.check) {
            EXPECT_FALSE(request);
            continue;
        }
        // Guards the dereference below. A failure leaves the whole test, so the cases after it do
        // not run, unlike a failed EXPECT, which lets the loop go on.
        ASSERT_TRUE(request);
        c.check(*request);
    }
}

TEST(NativeMovieRequestTest, RejectsMessagesThatAreNotObjects) {
    // The message inside the list is a valid one, so only the outer type can be the reason for the
    // refusal.
    EXPECT_FALSE(NativeMovieRequest::parse(Value::array({validMessage()}), origin));
    EXPECT_FALSE(NativeMovieRequest::parse(Value("film:12"), origin));
    EXPECT_FALSE(NativeMovieRequest::parse(Value(), origin));
}

TEST(NativeMovieRequestTest, ItemKeyRuleSurvivesVeryLongInput) {
    // A pattern matcher that recursed per character would overflow here.
    EXPECT_FALSE(isValidItemKey("film:" + repeat("1", 2'000'000) + "x"));
    EXPECT_TRUE(isValidItemKey("film:" + repeat("1", 2'000'000)));
}

// One episode entry and what must come of it. Without an expected episode, the entry has to be
// dropped altogether.
struct EpisodeCase {
    const char* name;
    Value entry;
    std::optional<NativeEpisode> expected;
};

TEST(NativeMovieRequestTest, ParsesEpisodes) {
    // Only a bad key, a missing title or an entry that is no object drops the episode. A bad
    // season becomes absent and bad artwork becomes empty. A season must be a whole number from 0
    // up, so 0 stays while -1, 2.5 and "2" do not. Artwork must end up as an http or https address
    // with a host: relative paths are joined to the origin, "//cdn.example/a.jpg" takes the
    // origin's scheme, and an absolute address keeps its escapes, such as %2F, unchanged.
    const EpisodeCase cases[] = {
        {"complete",
         {{"key", "serie:1:2"}, {"title", "Deux"}, {"season", 1}, {"artwork", "/img/a.jpg"}},
         NativeEpisode{"serie:1:2", "Deux", 1, "http://127.0.0.1:8765/img/a.jpg"}},
        {"season 0 kept",
         {{"key", "serie:1:2"}, {"title", "T"}, {"season", 0}},
         NativeEpisode{"serie:1:2", "T", 0, ""}},
        {"season -1 absent",
         {{"key", "serie:1:2"}, {"title", "T"}, {"season", -1}},
         NativeEpisode{"serie:1:2", "T", std::nullopt, ""}},
        {"season 2.5 absent",
         {{"key", "serie:1:2"}, {"title", "T"}, {"season", 2.5}},
         NativeEpisode{"serie:1:2", "T", std::nullopt, ""}},
        {"season as text absent",
         {{"key", "serie:1:2"}, {"title", "T"}, {"season", "2"}},
         NativeEpisode{"serie:1:2", "T", std::nullopt, ""}},
        {"relative artwork without slash",
         {{"key", "serie:1:2"}, {"title", "T"}, {"artwork", "img/b.png"}},
         NativeEpisode{"serie:1:2", "T", std::nullopt, "http://127.0.0.1:8765/img/b.png"}},
        {"absolute https artwork kept",
         {{"key", "serie:1:2"}, {"title", "T"}, {"artwork", "https://cdn.example/a%2Fb.jpg?x=1"}},
         NativeEpisode{"serie:1:2", "T", std::nullopt, "https://cdn.example/a%2Fb.jpg?x=1"}},
        {"file artwork dropped",
         {{"key", "serie:1:2"}, {"title", "T"}, {"artwork", "file:///etc/passwd"}},
         NativeEpisode{"serie:1:2", "T", std::nullopt, ""}},
        {"data artwork dropped",
         {{"key", "serie:1:2"}, {"title", "T"}, {"artwork", "data:image/png;base64,AAAA"}},
         NativeEpisode{"serie:1:2", "T", std::nullopt, ""}},
        {"javascript artwork dropped",
         {{"key", "serie:1:2"}, {"title", "T"}, {"artwork", "javascript:alert(1)"}},
         NativeEpisode{"serie:1:2", "T", std::nullopt, ""}},
        {"host with a space dropped",
         {{"key", "serie:1:2"}, {"title", "T"}, {"artwork", "http://a b/"}},
         NativeEpisode{"serie:1:2", "T", std::nullopt, ""}},
        {"bad percent escape dropped",
         {{"key", "serie:1:2"}, {"title", "T"}, {"artwork", "/a%zz.jpg"}},
         NativeEpisode{"serie:1:2", "T", std::nullopt, ""}},
        {"space in a path is escaped",
         {{"key", "serie:1:2"}, {"title", "T"}, {"artwork", "/a b.jpg"}},
         NativeEpisode{"serie:1:2", "T", std::nullopt, "http://127.0.0.1:8765/a%20b.jpg"}},
        {"scheme-relative address",
         {{"key", "serie:1:2"}, {"title", "T"}, {"artwork", "//cdn.example/a.jpg"}},
         NativeEpisode{"serie:1:2", "T", std::nullopt, "http://cdn.example/a.jpg"}},
        {"http without host dropped",
         {{"key", "serie:1:2"}, {"title", "T"}, {"artwork", "http:///a.jpg"}},
         NativeEpisode{"serie:1:2", "T", std::nullopt, ""}},
        {"empty artwork stays empty",
         {{"key", "serie:1:2"}, {"title", "T"}, {"artwork", ""}},
         NativeEpisode{"serie:1:2", "T", std::nullopt, ""}},
        {"numeric artwork",
         {{"key", "serie:1:2"}, {"title", "T"}, {"artwork", 3}},
         NativeEpisode{"serie:1:2", "T", std::nullopt, ""}},
        {"long title cut",
         {{"key", "serie:1:2"}, {"title", repeat(family, 501)}},
         NativeEpisode{"serie:1:2", repeat(family, 500), std::nullopt, ""}},
        {"bad key dropped", {{"key", "serie:1"}, {"title", "T"}}, std::nullopt},
        {"no title dropped", {{"key", "serie:1:2"}}, std::nullopt},
        {"not an object dropped", Value("serie:1:2"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the optional as a whole, so a dropped entry and a wrong field are both caught
        // here.
        EXPECT_EQ(NativeEpisode::parse(c.entry, origin), c.expected);
    }
}

// Checks a list with a bad entry in the middle: the others close up in their order and the request
// stays valid.
TEST(NativeMovieRequestTest, DropsBadEpisodesAndKeepsTheOrder) {
    auto message = validMessage();
    message["kind"] = "serie";
    message["key"] = "serie:1:1";
    // The second key is refused for its capitals, so the third entry must move up to index 1.
    message["episodes"] = Value::array({{{"key", "serie:1:1"}, {"title", "Un"}},
                                        {{"key", "FILM:2"}, {"title", "Mauvais"}},
                                        {{"key", "serie:1:3"}, {"title", "Trois"}}});
    auto request = NativeMovieRequest::parse(message, origin);
    ASSERT_TRUE(request);
    ASSERT_EQ(request->episodes.size(), 2u);
    EXPECT_EQ(request->episodes[0].key, "serie:1:1");
    EXPECT_EQ(request->episodes[1].key, "serie:1:3");

    // A text in place of the list counts as having no episodes; it does not reject the message.
    message["episodes"] = "serie:1:1";
    request = NativeMovieRequest::parse(message, origin);
    ASSERT_TRUE(request);
    EXPECT_TRUE(request->episodes.empty());
}

// Demo items are looked up by their id and play from a fixed address. The test ties the catalogue
// to the lookup, so an entry added to one without the other is noticed.
TEST(NativeMovieRequestTest, DemoCatalogue) {
    auto catalogue = demoCatalogue();
    // The total and the number of films are both fixed here, so adding an item means updating
    // these counts.
    ASSERT_EQ(catalogue.size(), 6u);
    int films = 0;
    for (const auto& entry : catalogue) {
        SCOPED_TRACE(std::string(entry.id));
        auto request = NativeMovieRequest::demo(entry.id);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->key, entry.id);
        // Without a progress key nothing is saved, and the test address alone would prevent it
        // too.
        EXPECT_EQ(request->progressKey, "");
        EXPECT_FALSE(request->savesProgress());
        ASSERT_TRUE(request->testURL);
        EXPECT_TRUE(request->testURL->starts_with("https://"));
        EXPECT_NE(request->title.find("©"), std::string::npos);
        // Demo ids must fail the rule for item keys, which keeps them apart from the keys that a
        // play message may carry.
        EXPECT_FALSE(isValidItemKey(request->key));
        // The comparison adds 1 for a film and 0 otherwise. With six items and four films, the two
        // live ones checked below make up the rest.
        films += request->kind == "film";
    }
    EXPECT_EQ(films, 4);

    auto cinema = NativeMovieRequest::demo("demo-cinema");
    ASSERT_TRUE(cinema);
    EXPECT_EQ(cinema->kind, "live");
    EXPECT_EQ(NativeMovieRequest::demo("demo-animation")->kind, "live");
    // An unknown or empty id gives no request rather than some default item.
    EXPECT_FALSE(NativeMovieRequest::demo("demo-unknown"));
    EXPECT_FALSE(NativeMovieRequest::demo(""));
}

// Progress is saved when the progress key is not empty, the kind is not live and there is no test
// address. Each condition is broken on its own.
TEST(NativeMovieRequestTest, SavesProgress) {
    NativeMovieRequest request;
    // Both keys are set by hand, since the fallback from progress key to key belongs to parsing
    // and does not happen on a request built directly.
    request.key = request.progressKey = "film:1";
    EXPECT_TRUE(request.savesProgress());
    request.kind = "replay";
    EXPECT_TRUE(request.savesProgress());
    request.kind = "live";
    EXPECT_FALSE(request.savesProgress());
    // Puts the kind back to one that saves, so the test address is the only possible reason for
    // the next refusal.
    request.kind = "film";
    request.testURL = "file:///tmp/a.mp4";
    EXPECT_FALSE(request.savesProgress());
    // Removes the test address again, which leaves the empty progress key as the only obstacle.
    request.testURL.reset();
    request.progressKey.clear();
    EXPECT_FALSE(request.savesProgress());
}

} // namespace
} // namespace aurelune
