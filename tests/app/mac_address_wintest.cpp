/*
 * Checks how the first Ethernet hardware address is picked from an adapter list and how it becomes
 * a text and then a fingerprint. Hand-linked lists drive FindFirstEthernetMac, so those results do
 * not depend on the host, while one case compares the collector with the reader on the machine's
 * real adapters. The last case passes collector functions into CAdapterFingerprint and holds its
 * bytes against a CMachineFingerprint computed from the same collector.
 */
#include "app/fingerprint/mac_address.h"
#include "app/fingerprint/mac_address_win.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/fingerprint/adapter_fingerprint_win.h"
#include "app/fingerprint/machine_fingerprint.h"

namespace {

// A hand-made adapter list in system order.
struct AdapterList {
    std::vector<IP_ADAPTER_ADDRESSES> adapters;

    void Add(IFTYPE type, std::vector<uint8_t> address) {
        IP_ADAPTER_ADDRESSES a;
        // Zeroing leaves Next null, which ends the list at the last entry. The address must fit
        // the structure's fixed array, since the copy below has no bound of its own; eight bytes
        // is the longest used here.
        std::memset(&a, 0, sizeof a);
        a.IfType = type;
        a.PhysicalAddressLength = static_cast<DWORD>(address.size());
        std::memcpy(a.PhysicalAddress, address.data(), address.size());
        adapters.push_back(a);
    }
    const IP_ADAPTER_ADDRESSES* Head() {
        // Links are set here and not in Add because push_back may move the entries. Call it after
        // the last Add: a later one can leave the returned pointer dangling.
        for (size_t i = 0; i + 1 < adapters.size(); ++i) adapters[i].Next = &adapters[i + 1];
        return adapters.empty() ? nullptr : &adapters[0];
    }
};

constexpr IFTYPE kLoopback = 24;
constexpr IFTYPE kWifi = 71;

}  // namespace

TEST(MacAddress, FirstEthernetAdapterWithAnAddressIsUsed) {
    const std::vector<uint8_t> a1 = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    const std::vector<uint8_t> a2 = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    struct Case {
        const char* name;
        std::vector<std::pair<IFTYPE, std::vector<uint8_t>>> list;
        // True also when the only Ethernet adapter has no address: the result is then six zero
        // bytes, so this flag alone tells it from a list without Ethernet.
        bool found;
        std::vector<uint8_t> address;
    } cases[] = {
        {"two ethernet", {{kLoopback, {}}, {IF_TYPE_ETHERNET_CSMACD, a1}, {IF_TYPE_ETHERNET_CSMACD, a2}}, true, a1},
        {"first without address", {{IF_TYPE_ETHERNET_CSMACD, {}}, {IF_TYPE_ETHERNET_CSMACD, a1}}, true, a1},
        {"only one without address", {{IF_TYPE_ETHERNET_CSMACD, {}}}, true, std::vector<uint8_t>(6, 0)},
        {"wifi only", {{kLoopback, {}}, {kWifi, a2}}, false, std::vector<uint8_t>(6, 0)},
        {"none", {}, false, std::vector<uint8_t>(6, 0)},
    };
    for (const Case& c : cases) {
        AdapterList list;
        for (const auto& entry : c.list) list.Add(entry.first, entry.second);
        uint8_t out[6] = {};
        EXPECT_EQ(FindFirstEthernetMac(list.Head(), out, sizeof out), c.found) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(out, out + 6), c.address) << c.name;
    }
}

TEST(MacAddress, LongAddressIsCutToTheCount) {
    AdapterList list;
    list.Add(IF_TYPE_ETHERNET_CSMACD, {1, 2, 3, 4, 5, 6, 7, 8});
    // The seventh byte is a guard: with a count of 6 for eight address bytes, out[5] is 6 and
    // out[6] must keep its zero.
    uint8_t out[7] = {};
    ASSERT_TRUE(FindFirstEthernetMac(list.Head(), out, 6));
    EXPECT_EQ(out[5], 6);
    EXPECT_EQ(out[6], 0);
}

TEST(MacAddress, CollectorAgreesWithTheSystemList) {
    // The host decides what the system lists; the collector must agree with the reader either way.
    uint8_t address[6];
    const int read = ReadFirstEthernetMac(address, sizeof address);
    std::vector<std::string> texts;
    const bool collected = CollectMacAddressText(texts);
    EXPECT_EQ(collected, read == 0);
    if (collected) {
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0], FormatMacAddressText(address));
        EXPECT_EQ(texts[0].size(), 17u);
    } else {
        EXPECT_TRUE(texts.empty());
        EXPECT_TRUE(read >= 1 && read <= 4) << read;
    }
}

namespace {
bool FixedAdapterText(std::vector<std::string>& texts) {
    texts.push_back("00-11-22-33-44-55");
    return true;
}
bool NoAdapterText(std::vector<std::string>&) { return false; }
}  // namespace

TEST(AdapterFingerprint, ComputesIntoTheApplicationsBytesOnlyWhenAnAdapterIsThere) {
    std::array<uint8_t, 20> fingerprint{};
    CAdapterFingerprint none(NoAdapterText);
    none.Compute(fingerprint);
    EXPECT_EQ(fingerprint, (std::array<uint8_t, 20>{}));

    CAdapterFingerprint fixed(FixedAdapterText);
    fixed.Compute(fingerprint);
    CMachineFingerprint expected;
    ASSERT_TRUE(expected.Compute(FixedAdapterText));
    EXPECT_EQ(0, std::memcmp(fingerprint.data(), expected.GetBytes(), 20));
}
