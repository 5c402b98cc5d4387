#include "KeyOutcomes.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <string>
#include <string_view>

namespace tarvik {
namespace {

TEST(KeyOutcomesTest, KeepsEveryKeyAcrossGrowth) {
    KeyOutcomes outcomes;
    EXPECT_FALSE(outcomes.Find("a.example/"));
    // Enough keys to grow the table several times, past the size where tables and blocks of
    // texts take huge pages; keys that differ only late and the empty key.
    constexpr std::uint32_t kCount = 300000;
    for (std::uint32_t i = 0; i < kCount; ++i) {
        outcomes.Add(".site" + std::to_string(i) + ".example/", i);
    }
    outcomes.Add("", 7);
    // Values and lengths on both sides of where their numbers take another byte.
    outcomes.Add(std::string(127, 'a'), UINT32_MAX);
    outcomes.Add(std::string(128, 'a'), 128);
    outcomes.Add(std::string(16384, 'a'), 16383);
    // Longer than a block of texts: it gets one of its own, and the next key a new one.
    const std::string huge(3 * 1024 * 1024, 'x');
    outcomes.Add(huge, 8);
    outcomes.Add("after.example/", 9);
    EXPECT_EQ(outcomes.Size(), kCount + 6);
    for (std::uint32_t i = 0; i < kCount; ++i) {
        const auto value = outcomes.Find(".site" + std::to_string(i) + ".example/");
        ASSERT_TRUE(value) << i;
        EXPECT_EQ(*value, i);
    }
    EXPECT_EQ(outcomes.Find(""), 7U);
    EXPECT_EQ(outcomes.Find(std::string(127, 'a')), UINT32_MAX);
    EXPECT_EQ(outcomes.Find(std::string(128, 'a')), 128U);
    EXPECT_EQ(outcomes.Find(std::string(16384, 'a')), 16383U);
    EXPECT_FALSE(outcomes.Find(std::string(129, 'a')));
    EXPECT_EQ(outcomes.Find(huge), 8U);
    EXPECT_EQ(outcomes.Find("after.example/"), 9U);
    EXPECT_FALSE(outcomes.Find(".site1.example"));
    EXPECT_FALSE(outcomes.Find(std::string(".site1.example/\0", 16)));
}

// A key's hash depends on its bytes alone, whatever its length and whatever lies around it.
TEST(KeyOutcomesTest, HashReadsTheKeyAndNothingAround) {
    for (std::size_t length = 0; length <= 40; ++length) {
        std::string key;
        for (std::size_t i = 0; i < length; ++i) {
            key += static_cast<char>('a' + (i * 7) % 26);
        }
        const std::string before = std::string(9, 'x') + key + std::string(9, 'y');
        const std::string after = std::string(9, '\xff') + key + std::string(9, '\0');
        const std::uint64_t hash = KeyOutcomes::Hash(key);
        EXPECT_EQ(KeyOutcomes::Hash(std::string_view(before).substr(9, length)), hash) << length;
        EXPECT_EQ(KeyOutcomes::Hash(std::string_view(after).substr(9, length)), hash) << length;
        if (length > 0) {
            // Every byte counts, the last ones too.
            std::string changed = key;
            changed.back() ^= 1;
            EXPECT_NE(KeyOutcomes::Hash(changed), hash) << length;
            changed = key;
            changed.front() ^= 1;
            EXPECT_NE(KeyOutcomes::Hash(changed), hash) << length;
        }
    }
}

// Room made before, between and after adding: smaller than the table is no change, larger
// moves what is kept; every key stays found either way.
TEST(KeyOutcomesTest, RoomMadeAtAnyTimeKeepsEveryKey) {
    KeyOutcomes outcomes;
    outcomes.Reserve(0);
    outcomes.Reserve(5000);
    const auto key = [](std::uint32_t i) { return "k" + std::to_string(i) + ".example/"; };
    for (std::uint32_t i = 0; i < 20000; ++i) {
        outcomes.Add(key(i), i);
        if (i == 3000 || i == 12000) {
            outcomes.Reserve(i == 3000 ? 100 : 100000);
        }
    }
    outcomes.Reserve(50);
    EXPECT_EQ(outcomes.Size(), 20000U);
    for (std::uint32_t i = 0; i < 20000; ++i) {
        ASSERT_EQ(outcomes.Find(key(i)), i) << i;
    }
    EXPECT_FALSE(outcomes.Find(key(20000)));
}

}  // namespace
}  // namespace tarvik
