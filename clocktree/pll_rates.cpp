/*
 * Turns analog PLL and PFD register words into source clock rates. The pll functions are pure:
 * they take register words and a PllRules choice and return Hz. SourceRates sits over an
 * AnalogWindow, which is read afresh through readRegister on every call. measured() decides per
 * source whether the registers or the nominal constant give the rate, and measure() dispatches by
 * source. PFD sources take their parent's rate through rate(), so they follow the parent PLL's
 * registers when those are known. A zero DENOM or a rate beyond 32 bits reads as 0 with a problem
 * line, which notes() collects.
 */
#include "pll_rates.h"

#include <limits>

#include "clock_ids.h"
#include "register_io.h"

namespace pll {
namespace {

constexpr std::uint32_t kDivSelect7 = 0x7F;  // PLL_ARM, PLL_AUDIO, PLL_VIDEO: bits 6:0
constexpr std::uint32_t kPostDivShift = 19;  // PLL_AUDIO, PLL_VIDEO: bits 20:19
constexpr std::uint32_t kPfdFracMask = 0x3F;
constexpr std::uint32_t kPfdMultiplier = 18;
constexpr std::uint32_t kAudioDivBit = 15;    // MISC2
constexpr std::uint32_t kVideoDivShift = 30;  // MISC2 bits 31:30

bool bypassed(std::uint32_t control) { return (control & kBypass) != 0; }
bool enabled(std::uint32_t control) { return (control & kEnable) != 0; }

// Whether the output is gated: ENABLE clear, and in the chip's rules also
// while bypassed (the enable sits after the bypass selector).
bool gated(std::uint32_t control, const PllRules& rules) {
    // With BYPASS set and ENABLE clear, the model's rules pass the bypass clock while the chip's
    // rules give 0.
    return !enabled(control) && (rules.enableAfterBypass || !bypassed(control));
}

// The output of an integer PLL: 0 when gated, the bypass clock in bypass,
// else what its multiplier gives.
template <typename Multiplied>
std::uint64_t integerPllRate(std::uint32_t control, std::uint64_t bypassHz, const PllRules& rules,
                             Multiplied multiplied) {
    // Gating is checked before bypass, so under the chip's rules a bypassed PLL with ENABLE clear
    // gives 0, not bypassHz.
    if (gated(control, rules)) return 0;
    if (bypassed(control)) return bypassHz;
    // The multiplier lambda runs only for a running, unbypassed PLL.
    return multiplied();
}

// POST_DIV_SELECT: 0 → 4, 1 → 2, 2 → 1 (3 is reserved; it divides by 1 here).
std::uint64_t postDivisor(std::uint32_t control) {
    switch ((control >> kPostDivShift) & 0x3) {
        case 0:
            return 4;
        case 1:
            return 2;
        default:
            return 1;
    }
}

// MISC2's divider after the post divider. Audio, bit 15: 0 → 1, 1 → 2 where
// the rules have it, else 1. Video, bits 31:30: 0 → 1, 1 → 2, 2 → 1, 3 → 4.
std::uint64_t misc2Divisor(AudioVideo pll, std::uint32_t misc2, const PllRules& rules) {
    if (pll == AudioVideo::Audio) return rules.audioMisc2Divides && ((misc2 >> kAudioDivBit) & 0x1) != 0 ? 2 : 1;
    switch ((misc2 >> kVideoDivShift) & 0x3) {
        case 1:
            return 2;
        case 3:
            return 4;
        default:
            return 1;
    }
}

}  // namespace

std::uint64_t armRate(std::uint32_t pllArm, std::uint64_t bypassHz, const PllRules& rules) {
    // DIV_SELECT 66 (0x42): 24 MHz × 66 / 2 = 792 MHz; multiplying first keeps odd DIV_SELECT
    // values exact.
    return integerPllRate(pllArm, bypassHz, rules, [&] { return kReferenceHz * (pllArm & kDivSelect7) / 2; });
}

std::uint64_t sysRate(std::uint32_t pllSys, std::uint64_t bypassHz, const PllRules& rules) {
    // Only bit 0 counts: set gives 528 MHz, clear gives 480 MHz.
    return integerPllRate(pllSys, bypassHz, rules, [&] { return kReferenceHz * ((pllSys & 0x1) != 0 ? 22 : 20); });
}

std::uint64_t usb1Rate(std::uint32_t pllUsb1, std::uint64_t bypassHz, const PllRules& rules) {
    // Only the value 1 picks ×22; values 0, 2 and 3 all give ×20 = 480 MHz.
    return integerPllRate(pllUsb1, bypassHz, rules,
                          [&] { return kReferenceHz * ((pllUsb1 & 0x3) == 1 ? 22 : 20); });
}

std::uint32_t pfdFraction(std::uint32_t pfdRegister, unsigned index) {
    // Index 0 to 3 picks a byte; bits 7:6 of that byte are dropped by the mask.
    return (pfdRegister >> (8 * index)) & kPfdFracMask;
}

std::uint64_t pfdRate(std::uint64_t pllRate, std::uint32_t pfdRegister, unsigned index) {
    const std::uint32_t frac = pfdFraction(pfdRegister, index);
    // 480 MHz with FRAC 12 gives 480 M × 18 / 12 = 720 MHz; FRAC 0 returns 0 rather than dividing
    // by zero.
    return frac == 0 ? 0 : pllRate * kPfdMultiplier / frac;
}

FractionalRate audioVideoRate(AudioVideo pll, std::uint32_t control, std::uint32_t num, std::uint32_t denom,
                              std::uint32_t misc2, const PllRules& rules, std::uint64_t bypassHz) {
    FractionalRate result;
    std::uint64_t vco = 0;
    // Order matters: gating wins over bypass, and bypass is tested before DENOM, so a bypassed PLL
    // with DENOM 0 still gets a rate and no note.
    if (gated(control, rules)) {
        return result;
    } else if (bypassed(control)) {
        vco = bypassHz;
    } else if (denom == 0) {
        result.denominatorZero = true;
        return result;
    } else {
        // 0x00082034 with NUM 1 and DENOM 2: 24 M × 52 + 24 M × 1 / 2 = 1260 MHz. The 64-bit
        // product holds any 32-bit NUM.
        vco = kReferenceHz * (control & kDivSelect7) + kReferenceHz * num / denom;
    }
    const auto divide = [&rules](std::uint64_t rate, std::uint64_t divisor) {
        // Rounding up turns 1 260 000 001 / 2 into 630 000 001 rather than 630 000 000.
        return rules.roundUp ? (rate + divisor - 1) / divisor : rate / divisor;
    };
    // Each divider rounds on its own. For 0x00082034, POST_DIV_SELECT is 1, so 1260 MHz becomes
    // 630 MHz, then ÷1 with MISC2 clear.
    result.hz = divide(divide(vco, postDivisor(control)), misc2Divisor(pll, misc2, rules));
    return result;
}

}  // namespace pll

std::optional<std::uint32_t> AnalogWindow::read(std::size_t row) const {
    // A row the source does not know gives nothing. A known row is read from the block at its
    // table offset on every call.
    if (row >= ccm::kRegisterCount || !known[row]) return std::nullopt;
    return readRegister(base + ccm::kRegisters[row].offset);
}

namespace {

// The analog registers each source's rate comes from.
struct SourceRegisters {
    ClockId source;
    const char* registers[4];  // nullptr after the last
};

// clang-format off
constexpr SourceRegisters kSourceRegisters[kSourceCount] = {
    // source          registers its rate comes from
    {clk::PLL1,        {"PLL_ARM"}},
    {clk::PLL2,        {"PLL_SYS"}},
    {clk::PLL2_PFD0,   {"PFD_528"}},
    {clk::PLL2_PFD1,   {"PFD_528"}},
    {clk::PLL2_PFD2,   {"PFD_528"}},
    {clk::PLL3,        {"PLL_USB1"}},
    {clk::PLL3_PFD0,   {"PFD_480"}},
    {clk::PLL3_PFD1,   {"PFD_480"}},
    {clk::PLL3_PFD2,   {"PFD_480"}},
    {clk::PLL3_PFD3,   {"PFD_480"}},
    {clk::PLL4,        {"PLL_AUDIO", "PLL_AUDIO_NUM", "PLL_AUDIO_DENOM", "MISC2"}},
    {clk::PLL5,        {"PLL_VIDEO", "PLL_VIDEO_NUM", "PLL_VIDEO_DENOM", "MISC2"}},
};
// clang-format on

// The rows of kSourceRegisters' registers, looked up once: the rates are
// asked for on every rate walk, and the planner walks many times.
struct SourceRows {
    // The slots after a source's last register hold ccm::kRegisterCount, a marker that measured()
    // skips.
    std::size_t rows[kSourceCount][4];
    SourceRows() {
        for (ClockId source = 0; source < kSourceCount; ++source) {
            for (std::size_t i = 0; i < 4; ++i) {
                const char* name = kSourceRegisters[source].registers[i];
                // Pointers left out of an entry's initializer are null, so shorter lists end at
                // the first nullptr.
                rows[source][i] = name != nullptr ? ccm::rowOf(name) : ccm::kRegisterCount;
            }
        }
    }
};

// Computed at compile time, so measure() does no name lookups.
constexpr std::size_t kPllArmRow = ccm::rowOf("PLL_ARM");
constexpr std::size_t kPllSysRow = ccm::rowOf("PLL_SYS");
constexpr std::size_t kPllUsb1Row = ccm::rowOf("PLL_USB1");
constexpr std::size_t kPfd528Row = ccm::rowOf("PFD_528");
constexpr std::size_t kPfd480Row = ccm::rowOf("PFD_480");
constexpr std::size_t kMisc2Row = ccm::rowOf("MISC2");

const SourceRows& sourceRows() {
    // Built once, on the first call, then shared by every SourceRates.
    static const SourceRows rows;
    return rows;
}

// An unknown register reads as 0; callers check measured() first for the source's own rows.
std::uint32_t readKnown(const AnalogWindow& analog, std::size_t row) { return analog.read(row).value_or(0); }

}  // namespace

bool SourceRates::measured(ClockId source) const {
    if (source >= kSourceCount) return false;
    for (std::size_t row : sourceRows().rows[source]) {
        // A PFD lists only its PFD register, so it can count as measured while its parent PLL
        // falls back to the nominal rate.
        if (row != ccm::kRegisterCount && !analog_.known[row]) return false;
    }
    return true;
}

SourceRates::Measurement SourceRates::measure(ClockId source, std::uint64_t bypassHz) const {
    Measurement m;
    const auto fractional = [&](pll::AudioVideo which, const char* num, const char* denom) {
        // rows[3] and kMisc2Row name the same MISC2 row.
        const std::size_t* rows = sourceRows().rows[source];  // control, NUM, DENOM, MISC2
        const pll::FractionalRate r =
            pll::audioVideoRate(which, readKnown(analog_, rows[0]), readKnown(analog_, rows[1]),
                                readKnown(analog_, rows[2]), readKnown(analog_, kMisc2Row), rules_, bypassHz);
        m.hz = r.hz;
        if (r.denominatorZero) {
            // hz stays 0 here, and this message keeps the 32-bit check below from replacing it.
            m.problem = std::string(denom) + " is 0, so the fraction " + num + " / " + denom + " of " +
                        nominal_[source].label + " has no value: its rate is shown as 0";
        }
    };
    switch (source) {
        case clk::PLL1:
            m.hz = pll::armRate(readKnown(analog_, kPllArmRow), bypassHz, rules_);
            break;
        case clk::PLL2:
            m.hz = pll::sysRate(readKnown(analog_, kPllSysRow), bypassHz, rules_);
            break;
        case clk::PLL3:
            m.hz = pll::usb1Rate(readKnown(analog_, kPllUsb1Row), bypassHz, rules_);
            break;
        case clk::PLL2_PFD0:
        case clk::PLL2_PFD1:
        case clk::PLL2_PFD2:
            // Subtracting PLL2_PFD0 gives the PFD index 0 to 2, which relies on the PFD ClockIds
            // being consecutive.
            m.hz = pll::pfdRate(rate(clk::PLL2), readKnown(analog_, kPfd528Row), source - clk::PLL2_PFD0);
            break;
        case clk::PLL3_PFD0:
        case clk::PLL3_PFD1:
        case clk::PLL3_PFD2:
        case clk::PLL3_PFD3:
            m.hz = pll::pfdRate(rate(clk::PLL3), readKnown(analog_, kPfd480Row), source - clk::PLL3_PFD0);
            break;
        case clk::PLL4:
            fractional(pll::AudioVideo::Audio, "PLL_AUDIO_NUM", "PLL_AUDIO_DENOM");
            break;
        case clk::PLL5:
            fractional(pll::AudioVideo::Video, "PLL_VIDEO_NUM", "PLL_VIDEO_DENOM");
            break;
        default:
            break;
    }
    // PLL2 at 528 MHz with FRAC 1 gives 9 504 000 000 Hz, above 4 294 967 295, so it becomes 0
    // with this note.
    if (m.problem.empty() && m.hz > std::numeric_limits<std::uint32_t>::max()) {
        m.problem = std::string(nominal_[source].label) + ": its registers give " + std::to_string(m.hz) +
                    " Hz, beyond the clock model's 32-bit rates: its rate is shown as 0";
        m.hz = 0;
    }
    return m;
}

std::uint32_t SourceRates::rate(ClockId source, std::uint64_t bypassHz) const {
    if (source >= kSourceCount) return 0;
    // An unknown source register means the clock model's constant is used unchanged.
    if (!measured(source)) return nominal_[source].rate;
    // measure() has already zeroed anything above 32 bits, so this cast keeps the value whole.
    return static_cast<std::uint32_t>(measure(source, bypassHz).hz);
}

std::vector<std::string> SourceRates::notes() const {
    std::vector<std::string> lines;
    for (ClockId source = 0; source < kSourceCount; ++source) {
        if (!measured(source)) continue;
        // Notes use the reference as the bypass clock, so they report only DENOM and overflow
        // problems, not bypass wiring.
        const Measurement m = measure(source, pll::kReferenceHz);
        if (!m.problem.empty()) lines.push_back(m.problem);
    }
    return lines;
}
