/*
 * Checks the pieces of pairing by typed code: normalising what the user types, computing the
 * proofs, verifying the server's proof and making nonces. The proofs are compared with digests
 * made by openssl, which pins the exact byte layout that both ends must share. The other proof
 * tests then build on mpp::proof itself, to show that each input matters and that near misses are
 * refused.
 */
#include "remote/ManualPairingProtocol.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>

namespace aurelune::remote {
namespace {

namespace mpp = ManualPairingProtocol;

TEST(ManualPairingProtocolTest, NormalisesTypedCodes) {
    struct Row {
        const char* name;
        const char* typed;
        std::optional<std::string> code;
    };
    const std::string plain = "ABCDEFGHJKLM";
    // Spaces, line breaks and the ASCII hyphen drop out and letters are raised to capitals;
    // exactly twelve must remain. Lowercase l passes because it becomes L, while I, O, 0 and 1 are
    // refused. The sharp s turns into two letters, so ten letters plus SS make twelve. Other
    // dashes and full-width letters are not folded but refused.
    const Row rows[] = {
        {"Plain", "ABCDEFGHJKLM", plain},
        {"LowercaseWithHyphens", "abcd-efgh-jklm", plain},
        {"SpacesTabsAndLineBreaks", " ab cd\tef-gh\njk\r\nlm ", plain},
        {"VerticalTabAndNextLine", "\vABCD\u0085EFGH-JKLM", plain},
        {"NoBreakSpace", "ABCD\u00a0EFGH\u2003JKLM", plain},
        {"LowercaseL", "ABCDEFGHJKlM", plain},
        {"SharpSBecomesSS", "ABCDEFGHJK\u00df", std::string("ABCDEFGHJKSS")},
        {"EnDash", "ABCD\u2013EFGH\u2013JKLM", std::nullopt},
        {"Underscores", "ABCD_EFGH_JKLM", std::nullopt},
        {"Dots", "ABCD.EFGH.JKLM", std::nullopt},
        {"Slashes", "ABCD/EFGH/JKLM", std::nullopt},
        {"Zero", "ABCDEFGHJKL0", std::nullopt},
        {"One", "ABCDEFGHJKL1", std::nullopt},
        {"CapitalI", "ABCDEFGHJKLI", std::nullopt},
        {"CapitalO", "ABCDEFGHJKLO", std::nullopt},
        {"Eleven", "ABCDEFGHJKL", std::nullopt},
        {"Thirteen", "ABCDEFGHJKLMN", std::nullopt},
        {"Empty", "", std::nullopt},
        {"FullWidthLetters", "\uff21BCDEFGHJKLM", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(mpp::normalizedCode(row.typed), row.code);
    }
}

const std::string kCode = "ABCDEFGHJKLM";
// 64 characters, the length of a SHA-256 digest in hex.
const std::string kFingerprint(64, 'a');
const std::string kNonce(64, '0');

TEST(ManualPairingProtocolTest, ProofsAreHmacSha256OfTheJoinedFields) {
    // Made once with: printf '<label>\nclient\ntv-1\n<fp>\n<nonce>' |
    //   openssl dgst -sha256 -mac HMAC -macopt key:ABCDEFGHJKLM
    EXPECT_EQ(mpp::proof(kCode, mpp::Role::Client, "tv-1", kFingerprint, kNonce, std::nullopt),
              "de71e33d37893fccbe7434d184cf63584929ad7d965ac8cdf9331cd134ca0327");
    // The server's proof also covers a token, which the client's call above leaves out with
    // nullopt.
    EXPECT_EQ(mpp::proof(kCode, mpp::Role::Server, "tv-1", kFingerprint, kNonce, "tok"),
              "bbfc53d0b4edc83aa44d97f47a88c3d885f74db8344cd58b48bf147a851027e5");
}

TEST(ManualPairingProtocolTest, EveryFieldChangesTheProof) {
    auto base = mpp::proof(kCode, mpp::Role::Client, "tv-1", kFingerprint, kNonce, std::nullopt);
    EXPECT_EQ(base,
              mpp::proof(kCode, mpp::Role::Client, "tv-1", kFingerprint, kNonce, std::nullopt));
    // Each entry after the first changes one argument of the base call. The last two show that a
    // token, even an empty one, gives another proof than no token. Two equal proofs would merge in
    // the set and bring its size below eight.
    std::set<std::string> proofs = {
        base,
        mpp::proof("ABCDEFGHJKLN", mpp::Role::Client, "tv-1", kFingerprint, kNonce, std::nullopt),
        mpp::proof(kCode, mpp::Role::Server, "tv-1", kFingerprint, kNonce, std::nullopt),
        mpp::proof(kCode, mpp::Role::Client, "tv-2", kFingerprint, kNonce, std::nullopt),
        mpp::proof(kCode, mpp::Role::Client, "tv-1", std::string(64, 'b'), kNonce, std::nullopt),
        mpp::proof(kCode, mpp::Role::Client, "tv-1", kFingerprint, std::string(64, '1'),
                   std::nullopt),
        mpp::proof(kCode, mpp::Role::Client, "tv-1", kFingerprint, kNonce, "tok"),
        mpp::proof(kCode, mpp::Role::Client, "tv-1", kFingerprint, kNonce, ""),
    };
    EXPECT_EQ(proofs.size(), 8u) << "each change gives another proof";
}

TEST(ManualPairingProtocolTest, AcceptsOnlyTheExactServerProof) {
    auto right = mpp::proof(kCode, mpp::Role::Server, "tv-1", kFingerprint, kNonce, "tok");
    auto capitals = right;
    for (auto& c : capitals) {
        // Goes through unsigned char because toupper is undefined for negative values.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    auto flipped = right;
    // Picks a digit that surely differs: 0 becomes 1, anything else becomes 0.
    flipped[63] = flipped[63] == '0' ? '1' : '0';
    // The full-width zero is one character but three bytes, so this text has 64 characters in 66
    // bytes and would pass a length check that counts characters.
    auto fullWidthLast = right.substr(0, 63) + "\uff10";
    struct Row {
        const char* name;
        std::string received;
        bool accepted;
    };
    // Verification is exact: even the same digits in capitals are refused.
    const Row rows[] = {
        {"Right", right, true},
        {"InCapitals", capitals, false},
        {"LastDigitChanged", flipped, false},
        {"Short63", right.substr(0, 63), false},
        {"Long65", right + "0", false},
        {"NotHex", right.substr(0, 63) + "g", false},
        {"FullWidthDigit", fullWidthLast, false},
        {"Empty", "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(mpp::verifyServerProof(row.received, kCode, "tv-1", kFingerprint, kNonce, "tok"),
                  row.accepted);
    }
    EXPECT_FALSE(mpp::verifyServerProof(right, kCode, "tv-1", kFingerprint, kNonce, "other"))
        << "the proof covers the token it came with";
}

TEST(ManualPairingProtocolTest, NoncesAre64FreshLowercaseHexDigits) {
    // A repeated nonce would leave fewer than sixteen entries in the set.
    std::set<std::string> seen;
    for (int i = 0; i < 16; ++i) {
        auto nonce = mpp::makeNonce();
        // The size is asserted apart, since the search for foreign characters below would also
        // pass on a nonce that is too short.
        ASSERT_EQ(nonce.size(), 64u);
        EXPECT_EQ(nonce.find_first_not_of("0123456789abcdef"), std::string::npos) << nonce;
        seen.insert(nonce);
    }
    EXPECT_EQ(seen.size(), 16u);
}

} // namespace
} // namespace aurelune::remote
