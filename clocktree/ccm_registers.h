#pragma once
// Physical addresses of the CCM registers that hold the clock tree's divider,
// selector and gate fields (the block starts at 0x020C4000).
#include <cstdint>

#include "register_window.h"

namespace ccm {

// clang-format off

constexpr std::uint32_t CACRR   = kCcmPhysicalBase + 0x10u;
constexpr std::uint32_t CBCDR   = kCcmPhysicalBase + 0x14u;
constexpr std::uint32_t CBCMR   = kCcmPhysicalBase + 0x18u;
constexpr std::uint32_t CSCMR1  = kCcmPhysicalBase + 0x1Cu;
constexpr std::uint32_t CSCMR2  = kCcmPhysicalBase + 0x20u;
constexpr std::uint32_t CSCDR1  = kCcmPhysicalBase + 0x24u;
constexpr std::uint32_t CS1CDR  = kCcmPhysicalBase + 0x28u;
constexpr std::uint32_t CS2CDR  = kCcmPhysicalBase + 0x2Cu;
constexpr std::uint32_t CDCDR   = kCcmPhysicalBase + 0x30u;
constexpr std::uint32_t CHSCCDR = kCcmPhysicalBase + 0x34u;
constexpr std::uint32_t CSCDR2  = kCcmPhysicalBase + 0x38u;
constexpr std::uint32_t CSCDR3  = kCcmPhysicalBase + 0x3Cu;

// Clock-gate registers: sixteen 2-bit gate fields each.
constexpr std::uint32_t CCGR0   = kCcmPhysicalBase + 0x68u;
constexpr std::uint32_t CCGR1   = kCcmPhysicalBase + 0x6Cu;
constexpr std::uint32_t CCGR2   = kCcmPhysicalBase + 0x70u;
constexpr std::uint32_t CCGR3   = kCcmPhysicalBase + 0x74u;
constexpr std::uint32_t CCGR4   = kCcmPhysicalBase + 0x78u;
constexpr std::uint32_t CCGR5   = kCcmPhysicalBase + 0x7Cu;
constexpr std::uint32_t CCGR6   = kCcmPhysicalBase + 0x80u;

// clang-format on

}  // namespace ccm
