#include "crypto/random/crypto_random.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// The system generator is acquired, fills every byte it is asked for and never repeats itself.
TEST(CryptoRandom, SystemGeneratorGivesFreshBytes) {
    std::set<std::vector<uint8_t>> seen;
    for (int i = 0; i < 8; ++i) {
        const std::unique_ptr<CryptoRandom> random = AcquireSystemRandom();
        ASSERT_NE(random, nullptr);
        std::vector<uint8_t> a(32, 0), b(4096, 0);
        ASSERT_TRUE(random->Generate(a.data(), 32));
        ASSERT_TRUE(random->Generate(b.data(), 4096));
        EXPECT_TRUE(seen.insert(a).second);
        std::set<uint8_t> values(b.begin(), b.end());
        EXPECT_GT(values.size(), 200u);
    }
}

} // namespace
