#include "arm_division.h"

// Restoring division, one quotient bit per step from the top. The partial
// remainder stays below the divisor, so shifting it left can carry out of
// 32 bits only when the divisor is above 2^31; then it is larger than the
// divisor as well, and the 32-bit subtraction gives the right remainder.
Division32 divideUnsigned(std::uint32_t dividend, std::uint32_t divisor) {
    std::uint32_t quotient = 0;
    std::uint32_t remainder = 0;
    for (int bit = 31; bit >= 0; --bit) {
        const bool carry = (remainder >> 31) != 0;
        remainder = (remainder << 1) | ((dividend >> bit) & 1u);
        if (carry || remainder >= divisor) {
            remainder -= divisor;
            quotient |= 1u << bit;
        }
    }
    return {quotient, remainder};
}

// Magnitudes as unsigned numbers (so INT32_MIN has one), divided, and the
// signs put back modulo 2^32.
Division32 divideSigned(std::int32_t dividend, std::int32_t divisor) {
    const bool negativeDividend = dividend < 0;
    const bool negativeDivisor = divisor < 0;
    const std::uint32_t a =
        negativeDividend ? 0u - static_cast<std::uint32_t>(dividend) : static_cast<std::uint32_t>(dividend);
    const std::uint32_t b =
        negativeDivisor ? 0u - static_cast<std::uint32_t>(divisor) : static_cast<std::uint32_t>(divisor);
    const Division32 magnitude = divideUnsigned(a, b);
    return {negativeDividend != negativeDivisor ? 0u - magnitude.quotient : magnitude.quotient,
            negativeDividend ? 0u - magnitude.remainder : magnitude.remainder};
}

namespace {

std::uint64_t inRegisters(Division32 result) {
    return static_cast<std::uint64_t>(result.remainder) << 32 | result.quotient;
}

}  // namespace

extern "C" std::uint64_t __rt_udiv(std::uint32_t divisor, std::uint32_t dividend) {
    return inRegisters(divideUnsigned(dividend, divisor));
}

extern "C" std::uint64_t __rt_sdiv(std::int32_t divisor, std::int32_t dividend) {
    return inRegisters(divideSigned(dividend, divisor));
}
