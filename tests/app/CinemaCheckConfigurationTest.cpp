// Which cinema check arguments are usable: strict base64 of a JSON object
// whose "url" is an http page on 127.0.0.1, the first occurrence counting.

#include "app/SwitchArguments.hpp"
#include "checks/CinemaCheckConfiguration.hpp"
#include "support/Base64.hpp"

#include <glib.h>
#include <gtest/gtest.h>

namespace aurelune {
namespace {

using testing::base64;

// Runs a table of command lines through switchArgument and then cinemaCheckConfiguration, the path
// a real argument takes, and compares the outcome with the url the row expects. The helpers build
// the arguments: withUrl encodes a configuration with an empty step list, so its rows differ in
// the url alone, and line puts one argument behind the switch. A row with no url stands for an
// argument that must be refused.
std::string withUrl(const std::string& url) {
    return base64(json::Value({{"url", url}, {"steps", json::Value::array()}}).dump());
}

struct ConfigurationCase {
    // Becomes the suffix of the generated test name, so googletest needs it to be unique in the
    // table and made of letters, digits and underscores.
    const char* name;
    std::vector<std::string> arguments;
    std::optional<std::string> url;  // the configuration's url when usable
};

class CinemaCheckConfigurationTest : public ::testing::TestWithParam<ConfigurationCase> {};

TEST_P(CinemaCheckConfigurationTest, ReadsTheFirstArgumentStrictly) {
    const auto& row = GetParam();
    auto configuration =
        cinemaCheckConfiguration(switchArgument(row.arguments, kCinemaCheckSwitch));
    // Stops here on a mismatch, so the url is compared just for a configuration that was both
    // expected and found.
    ASSERT_EQ(configuration.has_value(), row.url.has_value());
    if (configuration) {
        EXPECT_EQ(json::stringAt(*configuration, "url"), row.url);
    }
}

const std::string kSwitch(kCinemaCheckSwitch);
const std::string kValid = withUrl("http://127.0.0.1:8765/test/cinema");
std::vector<std::string> line(const std::string& argument) {
    return {"aurelune", kSwitch, argument};
}

// The two first-occurrence rows work as a pair: a bad second value does no harm, and a good second
// value does not rescue a bad first one. ALineBreak puts a newline after the eighth character of
// otherwise valid base64, which a lenient decoder would skip. NoPadding cuts its text at the first
// equals sign, and TheSwitchLast has no value after the switch.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CinemaCheckConfigurationTest,
    ::testing::Values(
        ConfigurationCase{"HttpOnTheLoopback", line(kValid),
                          std::string("http://127.0.0.1:8765/test/cinema")},
        ConfigurationCase{"AnyPort", line(withUrl("http://127.0.0.1:1/")),
                          std::string("http://127.0.0.1:1/")},
        ConfigurationCase{"NoPort", line(withUrl("http://127.0.0.1/x")),
                          std::string("http://127.0.0.1/x")},
        ConfigurationCase{"TheFirstOccurrenceCounts",
                          {"aurelune", kSwitch, kValid, kSwitch, "pas du base64"},
                          std::string("http://127.0.0.1:8765/test/cinema")},
        ConfigurationCase{"TheFirstOccurrenceCountsEvenWhenUnusable",
                          {"aurelune", kSwitch, "pas du base64", kSwitch, kValid}, std::nullopt},
        ConfigurationCase{"Https", line(withUrl("https://127.0.0.1:8765/")), std::nullopt},
        ConfigurationCase{"Localhost", line(withUrl("http://localhost:8765/")), std::nullopt},
        ConfigurationCase{"UserName", line(withUrl("http://camille@127.0.0.1:8765/")),
                          std::nullopt},
        ConfigurationCase{"UserAndPassword", line(withUrl("http://a:b@127.0.0.1:8765/")),
                          std::nullopt},
        ConfigurationCase{"UpperCaseScheme", line(withUrl("HTTP://127.0.0.1/")), std::nullopt},
        ConfigurationCase{"NotAnAddress", line(withUrl("127.0.0.1:8765")), std::nullopt},
        ConfigurationCase{"NotBase64", line(R"({"url": "http://127.0.0.1/"})"), std::nullopt},
        ConfigurationCase{"ALineBreak", line(kValid.substr(0, 8) + "\n" + kValid.substr(8)),
                          std::nullopt},
        ConfigurationCase{"NoPadding", line(base64(R"({"url": "http://127.0.0.1/"})")
                                                .substr(0, base64(R"({"url": "http://127.0.0.1/"})")
                                                                .find('='))),
                          std::nullopt},
        ConfigurationCase{"NotJson", line(base64("url=http://127.0.0.1/")), std::nullopt},
        ConfigurationCase{"AnArray", line(base64(R"(["http://127.0.0.1/"])")), std::nullopt},
        ConfigurationCase{"AnEmptyObject", line(base64("{}")), std::nullopt},
        ConfigurationCase{"NoUrl", line(base64(R"({"steps": []})")), std::nullopt},
        ConfigurationCase{"ANumberForTheUrl", line(base64(R"({"url": 8765})")), std::nullopt},
        ConfigurationCase{"TheSwitchLast", {"aurelune", kSwitch}, std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

// The text is 28 bytes long: nine groups of three and one byte over, which gives 40 characters
// ending in two equals signs, so the row keeps 38. With a length divisible by three, find would
// return npos, substr would keep the whole text, and the row would hold a valid argument.
TEST(CinemaCheckConfigurationPaddingTest, TheNoPaddingRowReallyLacksPadding) {
    // Guards the table: this text's base64 ends in padding.
    EXPECT_NE(base64(R"({"url": "http://127.0.0.1/"})").find('='), std::string::npos);
}

} // namespace
} // namespace aurelune
