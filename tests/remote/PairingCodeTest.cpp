/*
 * Checks how a scanned QR payload becomes a PairingCode and then a stored PairedTV, along with the
 * text rules and the RemoteState decoding beside it. Most cases start from one valid set of
 * fields, change a single one and state which of four outcomes must follow, so a failure points at
 * one rule. Refusals come in two kinds of exception: RemoteError for a payload that is foreign or
 * breaks a rule, RemoteDecodingError for data of the wrong shape. Reading a stored television, by
 * contrast, reports bad data through an empty result.
 */
#include "remote/PairingCode.hpp"

#include "platform/Text.hpp"
#include "remote/PrivateAddress.hpp"
#include "remote/RemoteError.hpp"
#include "remote/RemoteState.hpp"
#include "remote/TextRules.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace aurelune::remote {
namespace {

const std::string kFingerprint(64, 'a');
// 43 characters, all letters, digits, underscore or hyphen. The cases below rely on both facts:
// dropping the first character gives 42, one too few, and replacing it with a plus or a slash
// breaks only the character rule.
const std::string kSecret = "s3cr3t_QR-0123456789abcdefghijklmnopqrstuvw";

// Returns a new value at each call, so a case can change its fields without touching another case.
json::Value validFields() {
    return {{"version", 1},         {"host", "192.168.1.20"},
            {"port", 8443},         {"fingerprint", kFingerprint},
            {"secret", kSecret},    {"deviceId", "tv-1"},
            {"name", "TV du salon"}};
}

// Applies the change to fresh valid fields, then writes them out behind the prefix.
std::string payloadWith(const std::function<void(json::Value&)>& change) {
    auto fields = validFields();
    change(fields);
    return "aurelune:" + fields.dump();
}

// A payload of exactly `length` user-perceived characters whose name holds
// a letter with a combining accent (two code points, one character).
std::string payloadOfLength(std::size_t length) {
    auto fields = validFields();
    fields["name"] = "e\u0301";
    std::string payload = "aurelune:" + fields.dump();
    // Measures the payload with the short name first, then makes up the rest with x, each adding
    // one character. If it measured 200, a length of 4096 would take 3896 of them. The subtraction
    // is unsigned, so `length` must not be below the measured size.
    std::size_t shortBy = length - text::graphemeLength(payload);
    fields["name"] = "e\u0301" + std::string(shortBy, 'x');
    return "aurelune:" + fields.dump();
}

// NotOurs and Invalid both arrive as RemoteError and differ in their message; Undecodable arrives
// as RemoteDecodingError, and Parsed means that nothing is thrown.
enum class Outcome { Parsed, NotOurs, Invalid, Undecodable };

struct ParseCase {
    const char* name;
    std::string payload;
    Outcome outcome;
};

// Lets GoogleTest print a failing case by its name instead of its raw bytes.
std::ostream& operator<<(std::ostream& out, const ParseCase& row) {
    return out << row.name;
}

class PairingCodeParseTest : public ::testing::TestWithParam<ParseCase> {};

// The payload is parsed once and each way out, a normal return or one of the two exceptions,
// checks that the row expected it. A refused payload that parses after all therefore fails on the
// first expectation.
TEST_P(PairingCodeParseTest, FollowsTheFieldRules) {
    const auto& row = GetParam();
    try {
        auto code = PairingCode::parse(row.payload);
        EXPECT_EQ(row.outcome, Outcome::Parsed);
    } catch (const RemoteError& error) {
        EXPECT_EQ(std::string(error.what()),
                  row.outcome == Outcome::NotOurs ? texts::kNotOurCode : texts::kInvalidCode);
        // Needed beside the message check: for a row marked Parsed or Undecodable the expression
        // above falls back to kInvalidCode, so the message alone could match by accident.
        EXPECT_TRUE(row.outcome == Outcome::NotOurs || row.outcome == Outcome::Invalid);
    } catch (const RemoteDecodingError& error) {
        EXPECT_EQ(row.outcome, Outcome::Undecodable);
        EXPECT_STREQ(error.what(), texts::kUnexpectedData);
        // The payload carries the secret, and the error text must not repeat it.
        EXPECT_EQ(std::string(error.what()).find(kSecret), std::string::npos);
    }
}

// Captures copies of the key and the value, so the lambda does not depend on this call's
// arguments.
auto withField(const char* key, json::Value value) {
    return [key, value](json::Value& fields) { fields[key] = value; };
}

// The outcome follows the order of the checks. A wrong prefix or more than 4096 characters is
// NotOurs; broken JSON, a missing field or a wrong type is Undecodable; a field of the right type
// that breaks its rule is Invalid. Thus port "8443" as text is Undecodable but 65536 is Invalid.
// Hosts must be four numbers in 10.x, 172.16 to 172.31 or 192.168; loopback and names are refused.
// A plus sign or leading zeros are accepted. The closing lambda names each test after its row, so
// names must stay unique and free of punctuation other than underscores.
INSTANTIATE_TEST_SUITE_P(
    Payloads, PairingCodeParseTest,
    ::testing::Values(
        ParseCase{"Valid", payloadWith([](json::Value&) {}), Outcome::Parsed},
        ParseCase{"Exactly4096", payloadOfLength(4096), Outcome::Parsed},
        ParseCase{"Over4096", payloadOfLength(4097), Outcome::NotOurs},
        ParseCase{"PrefixInCapitals", "AURELUNE:" + validFields().dump(), Outcome::NotOurs},
        ParseCase{"NoPrefix", validFields().dump(), Outcome::NotOurs},
        ParseCase{"PrefixThenNotJson", "aurelune:{\"secret\":\"" + kSecret + "\"",
                  Outcome::Undecodable},
        ParseCase{"PrefixThenArray", "aurelune:[1,2]", Outcome::Undecodable},
        ParseCase{"SecretMissing", payloadWith([](json::Value& f) { f.erase("secret"); }),
                  Outcome::Undecodable},
        ParseCase{"NameMissing", payloadWith([](json::Value& f) { f.erase("name"); }),
                  Outcome::Undecodable},
        ParseCase{"HostNull", payloadWith(withField("host", nullptr)), Outcome::Undecodable},
        ParseCase{"PortAsText", payloadWith(withField("port", "8443")), Outcome::Undecodable},
        ParseCase{"VersionFraction", payloadWith(withField("version", 1.5)), Outcome::Undecodable},
        ParseCase{"Host10", payloadWith(withField("host", "10.0.0.1")), Outcome::Parsed},
        ParseCase{"Host172_16", payloadWith(withField("host", "172.16.0.1")), Outcome::Parsed},
        ParseCase{"Host172_31", payloadWith(withField("host", "172.31.255.255")), Outcome::Parsed},
        ParseCase{"Host192_168", payloadWith(withField("host", "192.168.1.1")), Outcome::Parsed},
        ParseCase{"HostWithSign", payloadWith(withField("host", "+10.0.0.1")), Outcome::Parsed},
        ParseCase{"HostLeadingZero", payloadWith(withField("host", "10.0.0.01")), Outcome::Parsed},
        ParseCase{"HostLeadingZeroFirst", payloadWith(withField("host", "010.8.8.8")),
                  Outcome::Parsed},
        ParseCase{"HostLeadingZeroLast", payloadWith(withField("host", "10.0.0.010")),
                  Outcome::Parsed},
        ParseCase{"Host172_15", payloadWith(withField("host", "172.15.0.1")), Outcome::Invalid},
        ParseCase{"Host172_32", payloadWith(withField("host", "172.32.0.1")), Outcome::Invalid},
        ParseCase{"Host192_169", payloadWith(withField("host", "192.169.0.1")), Outcome::Invalid},
        ParseCase{"Host11", payloadWith(withField("host", "11.0.0.1")), Outcome::Invalid},
        ParseCase{"HostLoopback", payloadWith(withField("host", "127.0.0.1")), Outcome::Invalid},
        ParseCase{"HostThreeParts", payloadWith(withField("host", "10.0.0")), Outcome::Invalid},
        ParseCase{"HostTrailingDot", payloadWith(withField("host", "10.0.0.1.")), Outcome::Invalid},
        ParseCase{"HostEmptyPart", payloadWith(withField("host", "10..0.1")), Outcome::Invalid},
        ParseCase{"Host256", payloadWith(withField("host", "10.0.0.256")), Outcome::Invalid},
        ParseCase{"HostLetter", payloadWith(withField("host", "10.0.0.a")), Outcome::Invalid},
        ParseCase{"HostNegative", payloadWith(withField("host", "10.0.-1.1")), Outcome::Invalid},
        ParseCase{"HostName", payloadWith(withField("host", "tv.local")), Outcome::Invalid},
        ParseCase{"Version2", payloadWith(withField("version", 2)), Outcome::Invalid},
        ParseCase{"Port0", payloadWith(withField("port", 0)), Outcome::Invalid},
        ParseCase{"Port65535", payloadWith(withField("port", 65535)), Outcome::Parsed},
        ParseCase{"Port65536", payloadWith(withField("port", 65536)), Outcome::Invalid},
        ParseCase{"Fingerprint63", payloadWith(withField("fingerprint", std::string(63, 'a'))),
                  Outcome::Invalid},
        ParseCase{"Fingerprint65", payloadWith(withField("fingerprint", std::string(65, 'a'))),
                  Outcome::Invalid},
        ParseCase{"FingerprintNotHex",
                  payloadWith(withField("fingerprint", std::string(63, 'a') + "g")),
                  Outcome::Invalid},
        ParseCase{"FingerprintCapitals",
                  payloadWith(withField("fingerprint", std::string(64, 'F'))), Outcome::Parsed},
        ParseCase{"FingerprintFullWidth",
                  payloadWith(withField("fingerprint", std::string(62, 'a') + "\uff21\uff10")),
                  Outcome::Parsed},
        ParseCase{"SecretWithPlus", payloadWith(withField("secret", "+" + kSecret.substr(1))),
                  Outcome::Invalid},
        ParseCase{"SecretWithSlash", payloadWith(withField("secret", "/" + kSecret.substr(1))),
                  Outcome::Invalid},
        ParseCase{"SecretAccented", payloadWith(withField("secret", "\u00e9" + kSecret.substr(1))),
                  Outcome::Invalid},
        ParseCase{"Secret42", payloadWith(withField("secret", kSecret.substr(1))),
                  Outcome::Invalid},
        ParseCase{"DeviceIdEmpty", payloadWith(withField("deviceId", "")), Outcome::Invalid},
        ParseCase{"DeviceId64", payloadWith(withField("deviceId", std::string(64, 'd'))),
                  Outcome::Parsed},
        ParseCase{"DeviceId65", payloadWith(withField("deviceId", std::string(65, 'd'))),
                  Outcome::Invalid},
        ParseCase{"DeviceIdAccentedWithSpace", payloadWith(withField("deviceId", "Télé du salon")),
                  Outcome::Parsed}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PairingCodeTest, KeepsTheHostAsWrittenButConnectsToItsNumbers) {
    struct Row {
        const char* host;
        const char* connect;
    };
    for (const auto& row : {Row{"010.8.8.8", "10.8.8.8"}, Row{"10.0.0.010", "10.0.0.10"},
                            Row{"+10.0.0.1", "10.0.0.1"}, Row{"10.0.0.01", "10.0.0.1"},
                            Row{"192.168.1.20", "192.168.1.20"}}) {
        SCOPED_TRACE(row.host);
        auto tv = PairingCode::parse(payloadWith(withField("host", row.host))).pairedTV();
        EXPECT_EQ(tv.host, row.host);
        EXPECT_EQ(connectAddress(tv.host), row.connect);
    }
    // Text that is not a numeric address passes through unchanged. A QR payload may not carry such
    // a host, but a PairedTV can hold one.
    EXPECT_EQ(connectAddress("salon-tv.local"), "salon-tv.local");
}

TEST(PairingCodeTest, PairedTelevisionKeepsNeitherSecretNorVersion) {
    // Sends the fingerprint in capitals to show that pairedTV() holds it in lower case: 64 F come
    // out as 64 f.
    auto code = PairingCode::parse(payloadWith(withField("fingerprint", std::string(64, 'F'))));
    EXPECT_EQ(code.secret(), kSecret);
    auto tv = code.pairedTV();
    EXPECT_EQ(tv, (PairedTV{"tv-1", "TV du salon", "192.168.1.20", 8443, std::string(64, 'f')}));
    auto stored = tv.toJson();
    // Five entries: id, name, host, port and fingerprint. A sixth would mean that something else
    // from the code is being stored.
    EXPECT_EQ(stored.size(), 5u);
    EXPECT_EQ(stored.dump().find(kSecret), std::string::npos);
}

TEST(PairedTVTest, ReadsOnlyTheFullFiveKeyForm) {
    PairedTV tv{"tv-1", "Salon", "salon.local", 8443, kFingerprint};
    auto stored = tv.toJson();
    EXPECT_EQ(PairedTV::fromJson(stored), tv);
    // Unknown keys must not stop a stored television from loading.
    auto extra = stored;
    extra["other"] = true;
    EXPECT_EQ(PairedTV::fromJson(extra), tv) << "other keys are ignored";
    // Each key is tried twice, once removed and once with the wrong type, always from a fresh copy
    // of the stored form, so a single fault decides the result.
    for (const char* key : {"id", "name", "host", "port", "fingerprint"}) {
        SCOPED_TRACE(key);
        auto missing = stored;
        missing.erase(key);
        EXPECT_FALSE(PairedTV::fromJson(missing));
        auto wrong = stored;
        // The wrong type depends on the key: text for the port, which is a number, and a number
        // for the four text fields. Wrapping the literal in std::string makes this compare
        // contents, not pointers.
        wrong[key] = key == std::string("port") ? json::Value("8443") : json::Value(1);
        EXPECT_FALSE(PairedTV::fromJson(wrong));
    }
    EXPECT_FALSE(PairedTV::fromJson(json::Value::array()));
}

TEST(TextRulesTest, IdentifierCharactersAreAsciiLettersDigitsUnderscoreAndHyphen) {
    struct Row {
        const char* text;
        bool invalid;
    };
    // Empty text holds no invalid character and so gives false; a caller that needs a non-empty
    // identifier must check that itself. The accented letter and the lone byte 0xff lie outside
    // ASCII and are refused.
    for (const auto& row :
         {Row{"", false}, Row{"Az09_-", false}, Row{"a b", true}, Row{"caf\u00e9", true},
          Row{"a.b", true}, Row{"a+b", true}, Row{"\xff", true}}) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(hasInvalidIdentifierCharacter(row.text), row.invalid);
    }
}

TEST(RemoteStateTest, DecodesStrictlyWithAnOptionalPlayingFlag) {
    // Holds the four required fields and leaves out `playing`, which each row adds or not.
    const json::Value base = {
        {"name", "TV"}, {"inputId", "home"}, {"canType", true}, {"sensitive", false}};
    struct Row {
        const char* name;
        std::function<void(json::Value&)> change;
        bool decodes;
        std::optional<bool> playing;
    };
    // A null flag counts as absent, while a flag of another type makes the whole state fail. The
    // `playing` column is not read in rows that do not decode.
    const Row rows[] = {
        {"NoPlaying", [](json::Value&) {}, true, std::nullopt},
        {"PlayingNull", [](json::Value& v) { v["playing"] = nullptr; }, true, std::nullopt},
        {"PlayingTrue", [](json::Value& v) { v["playing"] = true; }, true, true},
        {"PlayingFalse", [](json::Value& v) { v["playing"] = false; }, true, false},
        {"PlayingYes", [](json::Value& v) { v["playing"] = "yes"; }, false, std::nullopt},
        {"NoSensitive", [](json::Value& v) { v.erase("sensitive"); }, false, std::nullopt},
        {"NameNumber", [](json::Value& v) { v["name"] = 3; }, false, std::nullopt},
        {"CanTypeText", [](json::Value& v) { v["canType"] = "true"; }, false, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Works on a copy, so that one row's change does not reach the next.
        auto value = base;
        row.change(value);
        if (row.decodes) {
            auto state = RemoteState::decode(value.dump());
            EXPECT_TRUE(state.canType);
            EXPECT_EQ(state.playing, row.playing);
        } else {
            EXPECT_THROW(RemoteState::decode(value.dump()), RemoteDecodingError);
        }
    }
    EXPECT_THROW(RemoteState::decode(""), RemoteDecodingError);
    // Valid JSON, but an array where an object is needed; the empty text above is no JSON at all.
    EXPECT_THROW(RemoteState::decode("[]"), RemoteDecodingError);
}

} // namespace
} // namespace aurelune::remote
