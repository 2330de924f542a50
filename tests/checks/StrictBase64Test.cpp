/*
 * Runs decodeStrictBase64 over a table of texts, each its own named test. Accepted rows give the
 * exact bytes, refused ones give no value.
 */
#include "checks/StrictBase64.hpp"

#include <gtest/gtest.h>

namespace aurelune {
namespace {

struct Base64Case {
    const char* name;
    std::string text;
    // An empty string is a successful decoding of nothing, while nullopt means the text was
    // refused.
    std::optional<std::string> bytes;
};

class StrictBase64Test : public ::testing::TestWithParam<Base64Case> {};

TEST_P(StrictBase64Test, DecodesOnlyStrictStandardBase64) {
    EXPECT_EQ(decodeStrictBase64(GetParam().text), GetParam().bytes);
}

// "+/+/" stands for the values 62, 63, 62, 63, whose 24 bits are fb ff bf. The file path is 16
// characters long and its slash is in the alphabet, so only the dot refuses it. Row names become
// test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    , StrictBase64Test,
    ::testing::Values(
        Base64Case{"Empty", "", std::string()},
        Base64Case{"TwoPaddings", "Zg==", std::string("f")},
        Base64Case{"OnePadding", "Zm8=", std::string("fo")},
        Base64Case{"NoPadding", "Zm9v", std::string("foo")},
        Base64Case{"WholeAlphabet", "+/+/", std::string("\xfb\xff\xbf")},
        Base64Case{"Binary", "AAE=", std::string("\0\1", 2)},
        Base64Case{"JsonObject", "eyJ1cmwiOiAiaHR0cDovL2EifQ==",
                   std::string(R"({"url": "http://a"})")},
        Base64Case{"TrailingLineBreak", "Zm9v\n", std::nullopt},
        Base64Case{"LineBreakInside", "Zm9v\nZm9v", std::nullopt},
        Base64Case{"Space", "Zm9 v", std::nullopt},
        Base64Case{"MissingPadding", "Zg", std::nullopt},
        Base64Case{"ShortPadding", "Zg=", std::nullopt},
        Base64Case{"ThreePaddings", "Z===", std::nullopt},
        Base64Case{"PaddingInside", "Zg==Zg==", std::nullopt},
        Base64Case{"UrlAlphabet", "-_-_", std::nullopt},
        Base64Case{"FilePath", "clip/config.json", std::nullopt},
        Base64Case{"OtherCharacter", "Zm9v!A==", std::nullopt}),
    [](const auto& row) { return row.param.name; });

} // namespace
} // namespace aurelune
