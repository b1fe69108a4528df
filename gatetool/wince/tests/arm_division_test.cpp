// The division helpers of the Windows CE build against the language's own
// operators, over a table of edge values: every pair of them (the divisor
// not 0), for the shift-and-subtract core and for the entry points with
// their divisor-first order and the quotient/remainder packing.
#include "arm_division.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();

// 0, 1, 2, powers of two and their neighbours (2^31 is where the partial
// remainder can carry out of 32 bits), 2^32 - 1, and a few plain numbers
// such as the model's rates (24 MHz, 528 MHz) and divisors (field + 1).
const std::uint32_t kEdgeValues[] = {
    0u,          1u,          2u,          3u,          7u,        8u,          10u,
    0xFFu,       0x100u,      0xFFFFu,     0x10000u,    24000000u, 528000000u,  0x7FFFFFFFu,
    0x80000000u, 0x80000001u, 0xC0000000u, 0xFFFFFFFEu, kMax,      0x12345678u, 0x9ABCDEF0u,
};

struct Pair {
    std::uint32_t dividend;
    std::uint32_t divisor;
};

// Every ordered pair of edge values with a divisor that is not 0, which
// holds division by 1 and division by the dividend itself.
std::vector<Pair> edgePairs() {
    std::vector<Pair> pairs;
    for (std::uint32_t dividend : kEdgeValues) {
        for (std::uint32_t divisor : kEdgeValues) {
            if (divisor != 0) pairs.push_back({dividend, divisor});
        }
    }
    return pairs;
}

std::uint64_t packed(std::uint32_t quotient, std::uint32_t remainder) {
    return static_cast<std::uint64_t>(remainder) << 32 | quotient;
}

TEST(ArmDivision, UnsignedAgreesWithTheOperatorsOnEveryEdgePair) {
    for (const Pair& p : edgePairs()) {
        SCOPED_TRACE(testing::Message() << p.dividend << " / " << p.divisor);
        const Division32 result = divideUnsigned(p.dividend, p.divisor);
        EXPECT_EQ(result.quotient, p.dividend / p.divisor);
        EXPECT_EQ(result.remainder, p.dividend % p.divisor);
        // Divisor first, quotient in the low word (r0), remainder in the high (r1).
        EXPECT_EQ(__rt_udiv(p.divisor, p.dividend), packed(p.dividend / p.divisor, p.dividend % p.divisor));
    }
}

TEST(ArmDivision, SignedAgreesWithTheOperatorsOnEveryEdgePair) {
    for (const Pair& p : edgePairs()) {
        // The same bits as signed numbers: 2^31 is INT32_MIN, 2^32 - 1 is -1.
        const auto dividend = static_cast<std::int32_t>(p.dividend);
        const auto divisor = static_cast<std::int32_t>(p.divisor);
        // The one quotient that does not fit: the operator's result is undefined.
        if (dividend == std::numeric_limits<std::int32_t>::min() && divisor == -1) continue;
        SCOPED_TRACE(testing::Message() << dividend << " / " << divisor);
        const auto quotient = static_cast<std::uint32_t>(dividend / divisor);
        const auto remainder = static_cast<std::uint32_t>(dividend % divisor);
        const Division32 result = divideSigned(dividend, divisor);
        EXPECT_EQ(result.quotient, quotient);
        EXPECT_EQ(result.remainder, remainder);
        EXPECT_EQ(__rt_sdiv(divisor, dividend), packed(quotient, remainder));
    }
}

// INT32_MIN / -1 overflows; the helper wraps (quotient INT32_MIN, remainder
// 0), as a 32-bit negation does, instead of trapping or going astray.
TEST(ArmDivision, SignedOverflowWraps) {
    const Division32 result = divideSigned(std::numeric_limits<std::int32_t>::min(), -1);
    EXPECT_EQ(result.quotient, 0x80000000u);
    EXPECT_EQ(result.remainder, 0u);
}

}  // namespace
