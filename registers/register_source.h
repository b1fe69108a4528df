#pragma once
// Register sources for the clock summary: a CCM register image read from a
// file, either a raw 4096-byte snapshot of the block or a text file of
// register settings. Both are pure functions over bytes, so they can be fed
// any input; neither touches the file system.
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ccm_registers.h"
#include "register_window.h"

constexpr std::size_t kCcmWordCount = kCcmLength / 4;

// The largest register file clocksummary reads: a snapshot has 4096 bytes,
// and settings text (at most one line per register, and comments) stays far
// below this.
constexpr std::size_t kRegisterFileMaxBytes = 1 << 20;

// The 4096 bytes of the CCM block in memory, word i at offset 4 * i. Page
// aligned, like the real mapping, so the clock model reads it exactly as it
// reads the hardware.
struct alignas(4096) CcmRegisterBlock {
    std::uint32_t words[kCcmWordCount];
};

// Both register blocks as a register source leaves them. Every CCM word has
// a value (from the source or its base); an analog register has one only
// when the source gives it, which `known` says by row of the register table.
struct RegisterSet {
    CcmRegisterBlock ccm;
    CcmRegisterBlock analog;
    std::bitset<ccm::kRegisterCount> known;

    std::uint32_t& word(std::size_t row);
    std::uint32_t word(std::size_t row) const;
};

// The bases under settings text and DCDs. Reset: the i.MX 6Quad's reset
// values of the CCM registers of the register table, every other word 0.
// Zero: every word 0. Neither knows an analog register.
void loadResetBase(RegisterSet& registers);
void loadZeroBase(RegisterSet& registers);

// What went wrong in a register file: the 1-based line (0 when the problem
// concerns the file as a whole) and a one-line description. `file` names
// the file a line marker of preprocessed DCD text gave; empty: the register
// file itself.
struct SourceError {
    std::size_t line = 0;
    std::string problem;
    std::string file = {};
};

// A 4096-byte snapshot: little-endian 32-bit words, byte 0 = physical
// 0x020C4000 (or, for the analog block, 0x020C8000). Returns false when
// `bytes` is not exactly 4096 bytes long.
bool readSnapshot(std::string_view bytes, CcmRegisterBlock& block);

// One register that settings text names, with its value.
struct SettingsWrite {
    std::uint32_t address;  // physical
    std::uint32_t value;
};

// Register settings text: one `NAME VALUE` or `NAME=VALUE` per line, NAME a
// register of the register table (CACRR ... CSCDR3, CCGR0 ... CCGR6, PLL_ARM
// ... MISC2) or of the DDR tables (MMDC_P0_MDCFG0, IOMUXC_SW_PAD_CTL_PAD_DRAM_
// SDCLK_0, ...), in any letter case, VALUE hex (0x...) or decimal and at
// most 32 bits; `#` starts a comment; blank lines are allowed. Each register
// may be named once. Each named register of the register table takes its
// value over `registers` (the base) and becomes known; the DDR registers
// change nothing there. `writes`, when given, receives every named register
// in line order. Returns false and fills `error` at the first bad line;
// `registers` and `writes` are then unchanged.
bool parseSettings(std::string_view text, RegisterSet& registers, SourceError& error,
                   std::vector<SettingsWrite>* writes = nullptr);

// True when `text` holds a byte that settings text never has (a control
// character other than tab, carriage return and line feed).
bool settingsTextIsBinary(std::string_view text);

// The offset in its block of a register that settings text may name, or -1.
int settingsRegisterOffset(std::string_view name);
