/*
 * Checks text lengths, prefixes and limits counted in grapheme clusters, not in bytes or code
 * points. The limit check must agree with the full count, which the last test verifies by
 * comparing the two on short texts.
 */
#include "platform/Text.hpp"

#include <gtest/gtest.h>
#include <string>

namespace aurelune {
namespace {

struct LengthCase {
    const char* name;
    std::string text;
    std::size_t length;
};

TEST(TextTest, CountsUserPerceivedCharacters) {
    // The four flag code points pair up into two characters, and the family of seven code points
    // counts once. The ill-formed literal is split because a b right after \xff would be read as
    // part of the hex escape.
    const LengthCase cases[] = {
        {"empty", "", 0},
        {"ascii", "film", 4},
        {"precomposed", "\u00e9t\u00e9", 3},
        {"combining acute counts once", "e\u0301", 1},
        {"two combining marks", "a\u0301\u0323b", 2},
        {"family joined by ZWJ", "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", 1},
        {"two flags", "\U0001F1EB\U0001F1F7\U0001F1E8\U0001F1E6", 2},
        {"skin tone modifier", "\U0001F44D\U0001F3FD", 1},
        {"CR LF is one", "a\r\nb", 3},
        {"ill-formed byte counts",
         std::string("a\xff"
                     "b"),
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text::graphemeLength(c.text), c.length);
    }
}

TEST(TextTest, PrefixKeepsWholeClusters) {
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    // Each accented e takes 3 bytes in UTF-8, so a prefix of 2 characters keeps 6 bytes and drops
    // the x.
    EXPECT_EQ(text::graphemePrefix("e\u0301e\u0301x", 2), "e\u0301e\u0301");
    EXPECT_EQ(text::graphemePrefix(family + "ab", 1), family);
    EXPECT_EQ(text::graphemePrefix("abc", 10), "abc");
    EXPECT_EQ(text::graphemePrefix("abc", 0), "");
}

struct LimitCase {
    const char* name;
    std::string text;
    std::size_t limit;
    bool exceeds;
};

TEST(TextTest, LimitIsJudgedInUserPerceivedCharacters) {
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    // The limit itself is allowed: 3 characters under a limit of 3 do not exceed it, 4 do. The
    // family takes 18 bytes and 5 code points, yet fits a limit of 1.
    const LimitCase cases[] = {
        {"empty under any limit", "", 0, false},
        {"at the limit", "abc", 3, false},
        {"one past the limit", "abcd", 3, true},
        {"many bytes, one character", family, 1, false},
        {"two families past one", family + family, 1, true},
        {"decomposed accents at the limit", "e\u0301e\u0301", 2, false},
        {"ill-formed bytes count one each", std::string("\xff\xfe\xfd"), 2, true},
        {"a huge text past a small limit", std::string(50'000'000, 'x'), 256, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text::graphemeLengthExceeds(c.text, c.limit), c.exceeds);
        // The full count is skipped for the text of 50 million characters, where it would have to
        // walk everything; the limit can be decided after 257.
        if (c.text.size() < 1000) {
            EXPECT_EQ(text::graphemeLengthExceeds(c.text, c.limit),
                      text::graphemeLength(c.text) > c.limit);
        }
    }
}

} // namespace
} // namespace aurelune
