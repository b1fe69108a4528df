#pragma once
// The CCM registers that hold the clock tree's divider, selector and gate
// fields: one table of hardware name and offset in the block (physical
// 0x020C4000), in hardware order. The clock model takes its register
// addresses from it, and register settings text its register names.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "register_window.h"

namespace ccm {

struct Register {
    const char* name;      // the hardware's name, upper case
    std::uint32_t offset;  // from the start of the CCM block
};

// clang-format off
constexpr Register kRegisters[] = {
    // name       offset
    {"CACRR",     0x10},
    {"CBCDR",     0x14},
    {"CBCMR",     0x18},
    {"CSCMR1",    0x1C},
    {"CSCMR2",    0x20},
    {"CSCDR1",    0x24},
    {"CS1CDR",    0x28},
    {"CS2CDR",    0x2C},
    {"CDCDR",     0x30},
    {"CHSCCDR",   0x34},
    {"CSCDR2",    0x38},
    {"CSCDR3",    0x3C},
    // Clock-gate registers: sixteen 2-bit gate fields each.
    {"CCGR0",     0x68},
    {"CCGR1",     0x6C},
    {"CCGR2",     0x70},
    {"CCGR3",     0x74},
    {"CCGR4",     0x78},
    {"CCGR5",     0x7C},
    {"CCGR6",     0x80},
};
// clang-format on

constexpr std::size_t kRegisterCount = std::size(kRegisters);

// The row of the register with exactly this name, or kRegisterCount.
constexpr std::size_t rowOf(std::string_view name) {
    std::size_t row = 0;
    while (row < kRegisterCount && name != kRegisters[row].name) ++row;
    return row;
}

// The physical address of a register named in the table, for the constants
// below only. A name that is not there gives a row past the table's end, which
// a constant expression may not read: a misspelt name fails the build.
constexpr std::uint32_t physicalAddress(std::string_view name) {
    return kCcmPhysicalBase + kRegisters[rowOf(name)].offset;
}

// The physical addresses the clock tree's nodes are built with.
// clang-format off
constexpr std::uint32_t CACRR   = physicalAddress("CACRR");
constexpr std::uint32_t CBCDR   = physicalAddress("CBCDR");
constexpr std::uint32_t CBCMR   = physicalAddress("CBCMR");
constexpr std::uint32_t CSCMR1  = physicalAddress("CSCMR1");
constexpr std::uint32_t CSCMR2  = physicalAddress("CSCMR2");
constexpr std::uint32_t CSCDR1  = physicalAddress("CSCDR1");
constexpr std::uint32_t CS1CDR  = physicalAddress("CS1CDR");
constexpr std::uint32_t CS2CDR  = physicalAddress("CS2CDR");
constexpr std::uint32_t CDCDR   = physicalAddress("CDCDR");
constexpr std::uint32_t CHSCCDR = physicalAddress("CHSCCDR");
constexpr std::uint32_t CSCDR2  = physicalAddress("CSCDR2");
constexpr std::uint32_t CSCDR3  = physicalAddress("CSCDR3");
constexpr std::uint32_t CCGR0   = physicalAddress("CCGR0");
constexpr std::uint32_t CCGR1   = physicalAddress("CCGR1");
constexpr std::uint32_t CCGR2   = physicalAddress("CCGR2");
constexpr std::uint32_t CCGR3   = physicalAddress("CCGR3");
constexpr std::uint32_t CCGR4   = physicalAddress("CCGR4");
constexpr std::uint32_t CCGR5   = physicalAddress("CCGR5");
constexpr std::uint32_t CCGR6   = physicalAddress("CCGR6");
// clang-format on

}  // namespace ccm
