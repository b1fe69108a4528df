#pragma once
// Integer division for Windows on 32-bit ARM without a hardware divider
// (the Cortex-A9 has none). The compiler turns every 32-bit `/` and `%` into
// a call of __rt_udiv or __rt_sdiv, which the runtime provides; this build
// links no runtime, so they are here. The compiler tests the divisor for 0
// (and traps) before the call, so the helpers never see it.
//
// Calling convention: divisor in r0, dividend in r1; the quotient comes
// back in r0 and the remainder in r1, which is a 64-bit result in AAPCS
// (low word r0, high word r1): quotient | remainder << 32.
//
// 64-bit division (__rt_udiv64, __rt_sdiv64) is left out: the clock model's
// rates are 32-bit, and a 64-bit division would fail the link by name.
#include <cstdint>

struct Division32 {
    std::uint32_t quotient;
    std::uint32_t remainder;
};

// `dividend` / `divisor` and `dividend` % `divisor`; `divisor` is not 0.
Division32 divideUnsigned(std::uint32_t dividend, std::uint32_t divisor);

// The same for signed operands, as C++ divides them: the quotient is rounded
// toward zero, the remainder takes the dividend's sign. Both as 32-bit
// two's complement; INT32_MIN / -1 gives INT32_MIN and remainder 0.
Division32 divideSigned(std::int32_t dividend, std::int32_t divisor);

extern "C" {
std::uint64_t __rt_udiv(std::uint32_t divisor, std::uint32_t dividend);
std::uint64_t __rt_sdiv(std::int32_t divisor, std::int32_t dividend);
}
