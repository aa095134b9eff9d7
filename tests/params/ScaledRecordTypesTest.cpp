// Scaled amounts into the integer types of the register's records, over each type's whole range.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "device/Uscaled.h"

TEST(ScaledRecordTypes, EveryRecordTypeTakesValuesOverItsWholeRange)
{
    const auto u64max = std::numeric_limits<uint64_t>::max();
    const auto u32max = std::numeric_limits<uint32_t>::max();
    // money of the limits record: uint64 in 1/10000
    EXPECT_EQ(ScaledToDevice<uint64_t>(1234.5678, 10000, 0, u64max), std::optional<uint64_t>(12345678));
    EXPECT_EQ(ScaledToDevice<uint64_t>(0.0, 10000, 0, u64max), std::optional<uint64_t>(0));
    EXPECT_EQ(ScaledToDevice<uint64_t>(-0.0001, 10000, 0, u64max), std::nullopt);
    EXPECT_EQ(ScaledToDevice<uint64_t>(1e300, 10000, 0, u64max), std::nullopt);
    EXPECT_EQ(ScaledToDevice<uint64_t>(900000000000000.0, 10000, 0, u64max),
              std::optional<uint64_t>(9000000000000000000ull));
    // above the int64 range the field still holds it, up to just below 2^64
    EXPECT_EQ(ScaledToDevice<uint64_t>(1e15, 10000, 0, u64max), std::optional<uint64_t>(10000000000000000000ull));
    EXPECT_EQ(ScaledToDevice<uint64_t>(1844674407370955.1615, 10000, 0, u64max), std::nullopt);   // 2^64 as a double
    EXPECT_EQ(ScaledToDevice<uint64_t>(0.00004, 10000, 1, u64max), std::nullopt);   // rounds to 0, below the least
    // amounts of the summaries: uint32 in 1/10000
    EXPECT_EQ(ScaledToDevice<uint32_t>(429496.7295, 10000, 0, u32max), std::optional<uint32_t>(u32max));
    EXPECT_EQ(ScaledToDevice<uint32_t>(429496.7296, 10000, 0, u32max), std::nullopt);
    // signed amounts of the operation log
    EXPECT_EQ(ScaledToDevice<int64_t>(-12.5, 100, std::numeric_limits<int64_t>::min(),
                                      std::numeric_limits<int64_t>::max()),
              std::optional<int64_t>(-1250));
}
