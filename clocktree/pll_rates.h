#pragma once
// The rates of the clock tree's twelve sources (PLL1 to PLL5 and the seven
// PFDs) as the analog block's PLL and PFD registers set them, from the 24 MHz
// reference. The clock model gives each source a nominal constant; where a
// register source knows every register a source's rate comes from, the
// summary takes the rate from them instead.
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ccm_registers.h"
#include "clock_ids.h"
#include "register_window.h"

namespace pll {

constexpr std::uint64_t kReferenceHz = 24000000;

// Bits every PLL control register has.
constexpr std::uint32_t kEnable = 1u << 13;  // the PLL's output runs
constexpr std::uint32_t kBypass = 1u << 16;  // the output is the reference itself

// How a PLL's output follows its registers: as the clock model's table has
// it, or as the i.MX 6Quad does.
struct PllRules {
    bool roundUp;            // the post dividers round up (else drop the remainder)
    bool enableAfterBypass;  // ENABLE (bit 13) gates the output after the bypass selector
    bool audioMisc2Divides;  // MISC2's AUDIO_DIV (bit 15) halves PLL4
};
// The model: a bypassed PLL gives its bypass clock whatever ENABLE says, and
// MISC2 bit 15 halves PLL4.
constexpr PllRules kModelPllRules = {false, false, true};
// The 6Quad: dividers round up as its clock framework reports them; BYPASS
// set and ENABLE clear gives 0 Hz; PLL4 has no MISC2 divider (1:1).
constexpr PllRules kChipPllRules = {true, true, false};

// In bypass a PLL's output is its bypass clock, `bypassHz` (the reference
// unless the chip's wiring says which input BYPASS_CLK_SRC selects).
// PLL_ARM (PLL1): reference × DIV_SELECT (bits 6:0) / 2.
std::uint64_t armRate(std::uint32_t pllArm, std::uint64_t bypassHz = kReferenceHz,
                      const PllRules& rules = kModelPllRules);
// PLL_SYS (PLL2): reference × 22 with DIV_SELECT (bit 0) set, else × 20.
std::uint64_t sysRate(std::uint32_t pllSys, std::uint64_t bypassHz = kReferenceHz,
                      const PllRules& rules = kModelPllRules);
// PLL_USB1 (PLL3): reference × 22 when DIV_SELECT (bits 1:0) is 1, else × 20.
std::uint64_t usb1Rate(std::uint32_t pllUsb1, std::uint64_t bypassHz = kReferenceHz,
                       const PllRules& rules = kModelPllRules);
// One PFD of PFD_480 or PFD_528: the PLL's rate × 18 / FRAC, FRAC in bits
// 5:0 of byte `index`; 0 when FRAC is 0.
std::uint64_t pfdRate(std::uint64_t pllRate, std::uint32_t pfdRegister, unsigned index);
// FRAC of PFD `index` (bits 5:0 of its byte).
std::uint32_t pfdFraction(std::uint32_t pfdRegister, unsigned index);

enum class AudioVideo { Audio, Video };

struct FractionalRate {
    std::uint64_t hz = 0;
    bool denominatorZero = false;  // DENOM was 0 where the fraction counts: hz is 0
};

// PLL_AUDIO (PLL4) or PLL_VIDEO (PLL5): reference × DIV_SELECT (bits 6:0)
// + reference × NUM / DENOM, then divided by the post divider (bits 20:19:
// 0 → 4, 1 → 2, 2 → 1) and by MISC2's divider (audio bit 15: 0 → 1, 1 → 2;
// video bits 31:30: 0 → 1, 1 → 2, 2 → 1, 3 → 4), the rate the clock tree's
// consumers of PLL4 and PLL5 receive. In bypass the bypass clock goes
// through the same dividers. The dividers drop the remainder, or with the
// chip's rules round it up, as the chip's clock framework reports them.
FractionalRate audioVideoRate(AudioVideo pll, std::uint32_t control, std::uint32_t num, std::uint32_t denom,
                              std::uint32_t misc2, const PllRules& rules = kModelPllRules,
                              std::uint64_t bypassHz = kReferenceHz);

// The fields of the analog registers that the rates above read, by the
// hardware's names, for saying what a change of a register does; with them
// each PLL's power bit (POWERDOWN, or POWER on PLL_USB1), which the rates
// do not read but a plan that starts a PLL writes. The planner and the DCD
// comments list a register's fields in this order: the power bit last.
struct AnalogField {
    const char* registerName;
    const char* name;
    std::uint32_t shift;
    std::uint32_t width;
};

// clang-format off
constexpr AnalogField kAnalogFields[] = {
    // register          field              shift  width
    {"PLL_ARM",          "DIV_SELECT",          0,     7},
    {"PLL_ARM",          "ENABLE",             13,     1},
    {"PLL_ARM",          "BYPASS",             16,     1},
    {"PLL_ARM",          "POWERDOWN",          12,     1},
    {"PLL_USB1",         "DIV_SELECT",          0,     2},
    {"PLL_USB1",         "ENABLE",             13,     1},
    {"PLL_USB1",         "BYPASS",             16,     1},
    {"PLL_USB1",         "POWER",              12,     1},
    {"PLL_SYS",          "DIV_SELECT",          0,     1},
    {"PLL_SYS",          "ENABLE",             13,     1},
    {"PLL_SYS",          "BYPASS",             16,     1},
    {"PLL_SYS",          "POWERDOWN",          12,     1},
    {"PLL_AUDIO",        "DIV_SELECT",          0,     7},
    {"PLL_AUDIO",        "ENABLE",             13,     1},
    {"PLL_AUDIO",        "BYPASS",             16,     1},
    {"PLL_AUDIO",        "POST_DIV_SELECT",    19,     2},
    {"PLL_AUDIO",        "POWERDOWN",          12,     1},
    {"PLL_AUDIO_NUM",    "NUM",                 0,    32},
    {"PLL_AUDIO_DENOM",  "DENOM",               0,    32},
    {"PLL_VIDEO",        "DIV_SELECT",          0,     7},
    {"PLL_VIDEO",        "ENABLE",             13,     1},
    {"PLL_VIDEO",        "BYPASS",             16,     1},
    {"PLL_VIDEO",        "POST_DIV_SELECT",    19,     2},
    {"PLL_VIDEO",        "POWERDOWN",          12,     1},
    {"PLL_VIDEO_NUM",    "NUM",                 0,    32},
    {"PLL_VIDEO_DENOM",  "DENOM",               0,    32},
    {"PFD_480",          "PFD0_FRAC",           0,     6},
    {"PFD_480",          "PFD1_FRAC",           8,     6},
    {"PFD_480",          "PFD2_FRAC",          16,     6},
    {"PFD_480",          "PFD3_FRAC",          24,     6},
    {"PFD_528",          "PFD0_FRAC",           0,     6},
    {"PFD_528",          "PFD1_FRAC",           8,     6},
    {"PFD_528",          "PFD2_FRAC",          16,     6},
    {"MISC2",            "AUDIO_DIV",          15,     1},
    {"MISC2",            "VIDEO_DIV",          30,     2},
};
// clang-format on

// An analog register that the source does not give, when an edit (the
// explorer's) or a plan first touches it or a register its PLL's rate also
// needs: a value that keeps the PLL running at the rate the summary already
// shows (the nominal one), so a change of one field changes that field and
// nothing else.
struct RunningDefault {
    const char* registerName;
    std::uint32_t value;
    const char* group;  // the registers one source's rate comes from
};

// clang-format off
constexpr RunningDefault kRunningDefaults[] = {
    // register           value        PLL     what it gives
    {"PLL_ARM",          0x00002042,  "PLL1"},  // ENABLE, DIV_SELECT 66: 792 MHz
    {"PLL_USB1",         0x00003000,  "PLL3"},  // POWER, ENABLE, DIV_SELECT 0 (×20): 480 MHz
    {"PLL_SYS",          0x00002001,  "PLL2"},  // ENABLE, DIV_SELECT 1 (×22): 528 MHz
    {"PLL_AUDIO",        0x00082034,  "PLL4"},  // ENABLE, DIV_SELECT 52, post divider ÷2: (52 + 1/2) × 24 MHz / 2 = 630 MHz
    {"PLL_AUDIO_NUM",    0x00000001,  "PLL4"},
    {"PLL_AUDIO_DENOM",  0x00000002,  "PLL4"},
    {"PLL_VIDEO",        0x00082034,  "PLL5"},  // as PLL_AUDIO: 630 MHz
    {"PLL_VIDEO_NUM",    0x00000001,  "PLL5"},
    {"PLL_VIDEO_DENOM",  0x00000002,  "PLL5"},
    {"PFD_480",          0x1311100C,  "PFD_480"},  // FRAC 12, 16, 17, 19
    {"PFD_528",          0x1018101B,  "PFD_528"},  // FRAC 27, 16, 24
    {"MISC2",            0x00000000,  "PLL4"},  // audio and video dividers ÷1
    {"MISC2",            0x00000000,  "PLL5"},
};
// clang-format on

}  // namespace pll

// The analog registers as a register source gives them: the block's address
// (a file's bytes in memory, or the board's mapping) and which registers of
// the register table the source knows. Read through the register seam, afresh
// on every read, like the CCM.
struct AnalogWindow {
    std::uintptr_t base = 0;
    std::bitset<ccm::kRegisterCount> known;

    // The register's value, or nothing when the source does not know it.
    std::optional<std::uint32_t> read(std::size_t row) const;
    bool anyKnown() const { return known.any(); }
};

constexpr ClockId kSourceCount = 12;  // ClockIds 0..11

// What the clock model says of a source: its label and its constant rate.
struct NominalSource {
    const char* label = "";
    std::uint32_t rate = 0;
};
using NominalSources = std::array<NominalSource, kSourceCount>;

// The rates of the twelve sources over an analog window: measured where
// every register a source needs is known, else the model's nominal constant.
class SourceRates {
public:
    // `rules`: the model's or the chip's (pll::PllRules).
    SourceRates(const AnalogWindow& analog, const NominalSources& nominal,
                const pll::PllRules& rules = pll::kModelPllRules)
        : analog_(analog), nominal_(nominal), rules_(rules) {}

    const AnalogWindow& analog() const { return analog_; }

    // True when the window knows every register the source's rate comes from.
    bool measured(ClockId source) const;
    // The source's rate: from the registers when measured (0 when they give
    // no rate, or one beyond the model's 32 bits), else the nominal constant.
    // A bypassed PLL gives `bypassHz` (through PLL4's and PLL5's dividers).
    std::uint32_t rate(ClockId source, std::uint64_t bypassHz = pll::kReferenceHz) const;
    // Why a measured source reads 0 though its PLL runs: DENOM 0, or a rate
    // beyond 32 bits. One line each, without line ends.
    std::vector<std::string> notes() const;
    // Some analog register is known, so the summary says which sources are
    // nominal.
    bool marksNominal() const { return analog_.anyKnown(); }

private:
    struct Measurement {
        std::uint64_t hz = 0;
        std::string problem;  // why hz is no rate, empty when it is
    };
    Measurement measure(ClockId source, std::uint64_t bypassHz) const;

    const AnalogWindow& analog_;
    NominalSources nominal_;
    pll::PllRules rules_;
};
