#pragma once
// The registers the clock summary knows, in one table: the CCM registers
// that hold the clock tree's divider, selector and gate fields (block at
// physical 0x020C4000), the CCM's control, status and clock-output registers
// beside them (by name only), and the analog block's PLL and PFD registers
// (physical 0x020C8000), with the i.MX 6Quad's reset value of each CCM
// register of the clock tree. The
// clock model takes its register addresses from it; register settings text
// its register names; the clock summary its reset base and the registers a
// DCD may change.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "register_window.h"

namespace ccm {

constexpr std::uint32_t kAnalogPhysicalBase = 0x020C8000u;
constexpr std::uint32_t kAnalogLength = 0x1000u;

enum class Block : std::uint8_t {
    Ccm,     // physical 0x020C4000
    Analog,  // physical 0x020C8000
};

// Whether the register's reset value belongs to the reset base. The PLL and
// PFD registers do not: at reset the PLLs sit in bypass, and the boot ROM
// starts them before it runs the DCD, so their reset values would mislead.
enum class ResetBase : std::uint8_t { Included, LeftOut };

// Most analog registers have three aliases after them: a write at +0x4 sets
// the bits written, at +0x8 clears them, at +0xC toggles them.
enum class Aliases : std::uint8_t { None, SetClearToggle };

struct Register {
    const char* name;  // the hardware's name, upper case
    Block block;
    std::uint32_t offset;  // from the start of its block
    ResetBase base;
    std::uint32_t reset;  // the value after reset, where the reset base takes it
    Aliases aliases;
};

constexpr Block kCcm = Block::Ccm;
constexpr Block kAnalog = Block::Analog;
constexpr ResetBase kInBase = ResetBase::Included;
constexpr ResetBase kNotInBase = ResetBase::LeftOut;
constexpr Aliases kPlain = Aliases::None;
constexpr Aliases kSetClearToggle = Aliases::SetClearToggle;

// clang-format off
constexpr Register kRegisters[] = {
    // name               block     offset  reset base   reset value  aliases
    {"CACRR",             kCcm,     0x010,  kInBase,     0x00000000,  kPlain},
    {"CBCDR",             kCcm,     0x014,  kInBase,     0x00018D40,  kPlain},
    {"CBCMR",             kCcm,     0x018,  kInBase,     0x00022324,  kPlain},
    {"CSCMR1",            kCcm,     0x01C,  kInBase,     0x00F00000,  kPlain},
    {"CSCMR2",            kCcm,     0x020,  kInBase,     0x02B92F06,  kPlain},
    {"CSCDR1",            kCcm,     0x024,  kInBase,     0x00490B00,  kPlain},
    {"CS1CDR",            kCcm,     0x028,  kInBase,     0x0EC102C1,  kPlain},
    {"CS2CDR",            kCcm,     0x02C,  kInBase,     0x000736C1,  kPlain},
    {"CDCDR",             kCcm,     0x030,  kInBase,     0x33F71F92,  kPlain},
    {"CHSCCDR",           kCcm,     0x034,  kInBase,     0x0002A150,  kPlain},
    {"CSCDR2",            kCcm,     0x038,  kInBase,     0x0002A150,  kPlain},
    {"CSCDR3",            kCcm,     0x03C,  kInBase,     0x00014841,  kPlain},
    // Clock-gate registers: sixteen 2-bit gate fields each.
    {"CCGR0",             kCcm,     0x068,  kInBase,     0xFFFFFFFF,  kPlain},
    {"CCGR1",             kCcm,     0x06C,  kInBase,     0xFFFFFFFF,  kPlain},
    {"CCGR2",             kCcm,     0x070,  kInBase,     0xFC3FFFFF,  kPlain},
    {"CCGR3",             kCcm,     0x074,  kInBase,     0xFFFFFFFF,  kPlain},
    {"CCGR4",             kCcm,     0x078,  kInBase,     0xFFFFFFFF,  kPlain},
    {"CCGR5",             kCcm,     0x07C,  kInBase,     0xFFFFFFFF,  kPlain},
    {"CCGR6",             kCcm,     0x080,  kInBase,     0xFFFFFFFF,  kPlain},
    // Control, status and clock-output registers: named for settings text and
    // the DCD notes; the clock model reads none of them, and their reset
    // values are left out of the reset base.
    {"CCR",               kCcm,     0x000,  kNotInBase,  0x00000000,  kPlain},
    {"CCDR",              kCcm,     0x004,  kNotInBase,  0x00000000,  kPlain},
    {"CSR",               kCcm,     0x008,  kNotInBase,  0x00000000,  kPlain},
    {"CCSR",              kCcm,     0x00C,  kNotInBase,  0x00000000,  kPlain},
    {"CLPCR",             kCcm,     0x054,  kNotInBase,  0x00000000,  kPlain},
    {"CISR",              kCcm,     0x058,  kNotInBase,  0x00000000,  kPlain},
    {"CIMR",              kCcm,     0x05C,  kNotInBase,  0x00000000,  kPlain},
    {"CCOSR",             kCcm,     0x060,  kNotInBase,  0x00000000,  kPlain},
    {"CGPR",              kCcm,     0x064,  kNotInBase,  0x00000000,  kPlain},
    {"CMEOR",             kCcm,     0x088,  kNotInBase,  0x00000000,  kPlain},
    // Analog block: the PLLs, their fractional parts and the PFDs.
    {"PLL_ARM",           kAnalog,  0x000,  kNotInBase,  0x00000000,  kSetClearToggle},
    {"PLL_USB1",          kAnalog,  0x010,  kNotInBase,  0x00000000,  kSetClearToggle},
    {"PLL_SYS",           kAnalog,  0x030,  kNotInBase,  0x00000000,  kSetClearToggle},
    {"PLL_AUDIO",         kAnalog,  0x070,  kNotInBase,  0x00000000,  kSetClearToggle},
    {"PLL_AUDIO_NUM",     kAnalog,  0x080,  kNotInBase,  0x00000000,  kPlain},
    {"PLL_AUDIO_DENOM",   kAnalog,  0x090,  kNotInBase,  0x00000000,  kPlain},
    {"PLL_VIDEO",         kAnalog,  0x0A0,  kNotInBase,  0x00000000,  kSetClearToggle},
    {"PLL_VIDEO_NUM",     kAnalog,  0x0B0,  kNotInBase,  0x00000000,  kPlain},
    {"PLL_VIDEO_DENOM",   kAnalog,  0x0C0,  kNotInBase,  0x00000000,  kPlain},
    {"PFD_480",           kAnalog,  0x0F0,  kNotInBase,  0x00000000,  kSetClearToggle},
    {"PFD_528",           kAnalog,  0x100,  kNotInBase,  0x00000000,  kSetClearToggle},
    {"MISC2",             kAnalog,  0x170,  kNotInBase,  0x00000000,  kSetClearToggle},
};
// clang-format on

constexpr std::size_t kRegisterCount = std::size(kRegisters);

// The row of the register with exactly this name, or kRegisterCount.
constexpr std::size_t rowOf(std::string_view name) {
    std::size_t row = 0;
    while (row < kRegisterCount && name != kRegisters[row].name) ++row;
    return row;
}

constexpr std::uint32_t blockPhysicalBase(Block block) {
    return block == Block::Ccm ? kCcmPhysicalBase : kAnalogPhysicalBase;
}

// The physical address of a register named in the table, for the constants
// below only. A name that is not there gives a row past the table's end, which
// a constant expression may not read: a misspelt name fails the build.
constexpr std::uint32_t physicalAddress(std::string_view name) {
    return blockPhysicalBase(kRegisters[rowOf(name)].block) + kRegisters[rowOf(name)].offset;
}

// True for a register whose fields the clock model reads: the divider,
// selector and gate registers below. The other CCM rows (CCR, CCOSR, ...)
// are named in settings text and DCD notes only.
constexpr bool readByClockModel(const Register& r) {
    const bool dividersAndSelectors = r.offset >= 0x010 && r.offset <= 0x03C;
    const bool gates = r.offset >= 0x068 && r.offset <= 0x080;
    return r.block == Block::Ccm && (dividersAndSelectors || gates);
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
