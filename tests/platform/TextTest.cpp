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
    EXPECT_EQ(text::graphemePrefix("e\u0301e\u0301x", 2), "e\u0301e\u0301");
    EXPECT_EQ(text::graphemePrefix(family + "ab", 1), family);
    EXPECT_EQ(text::graphemePrefix("abc", 10), "abc");
    EXPECT_EQ(text::graphemePrefix("abc", 0), "");
}

} // namespace
} // namespace aurelune
