/*
 * Feeds CMachineFingerprint from small collector functions that take the place of real adapters,
 * then compares its digest as hex. Compute needs both a true return and at least one text;
 * otherwise it returns false and leaves the bytes alone. Fixed digests catch a change to the
 * hashed input.
 */
#include "app/fingerprint/machine_fingerprint.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/crypto/crypto_test_util.h"

namespace {

bool FixedAdapter(std::vector<std::string>& texts) {
    texts.push_back("00-11-22-33-44-55");
    return true;
}

bool TwoAdapters(std::vector<std::string>& texts) {
    texts.push_back("AA-BB-CC-DD-EE-FF");
    texts.push_back("00-11-22-33-44-55");
    return true;
}

bool NoAdapter(std::vector<std::string>&) { return false; }

bool ClaimsButGivesNothing(std::vector<std::string>&) { return true; }

}  // namespace

TEST(MachineFingerprint, IsSha1OfPrefixAndAddressText) {
    // SHA-1 of the 16 prefix bytes followed by the 17 characters, computed independently.
    CMachineFingerprint fp;
    ASSERT_TRUE(fp.Compute(FixedAdapter));
    EXPECT_EQ(ToHex(fp.GetBytes(), kFingerprintSize), "d2ea8e7ad93a0d61462608a0de64c773b2f2883c");
}

TEST(MachineFingerprint, UsesOnlyTheFirstText) {
    CMachineFingerprint fp;
    ASSERT_TRUE(fp.Compute(TwoAdapters));
    EXPECT_EQ(ToHex(fp.GetBytes(), kFingerprintSize), "b168d895c21c09a392b43b9666d8860b6f921e90");
}

TEST(MachineFingerprint, WithoutAnAdapterStaysAsItWas) {
    CMachineFingerprint fresh;
    EXPECT_FALSE(fresh.Compute(NoAdapter));
    EXPECT_FALSE(fresh.Compute(ClaimsButGivesNothing));
    EXPECT_FALSE(fresh.Compute(nullptr));
    // Forty zeros are 20 bytes in hex, so a new object starts all zero and three failed calls
    // leave it that way.
    EXPECT_EQ(ToHex(fresh.GetBytes(), kFingerprintSize), std::string(40, '0'));

    CMachineFingerprint computed;
    ASSERT_TRUE(computed.Compute(FixedAdapter));
    EXPECT_FALSE(computed.Compute(NoAdapter));
    EXPECT_EQ(ToHex(computed.GetBytes(), kFingerprintSize), "d2ea8e7ad93a0d61462608a0de64c773b2f2883c");
}

TEST(MachineFingerprint, AddressTextIsUpperCaseHexPairs) {
    // Low values such as 0x0c must keep their leading zero, giving 0C.
    const uint8_t address[6] = {0x00, 0x1a, 0xb2, 0x0c, 0xff, 0x09};
    EXPECT_EQ(FormatMacAddressText(address), "00-1A-B2-0C-FF-09");
}
