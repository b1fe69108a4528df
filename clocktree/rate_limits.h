#pragma once
// Rated limits of the i.MX 6Quad's clock roots and the ranges of its PLLs and
// PFDs, and the check of a register state against them: which running clock
// is over (or under) its limit, which PLL or PFD a running clock uses while it
// is stopped, bypassed or set outside its range.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clock_view.h"
#include "pll_rates.h"

// One limit of a clock: a floor (0 for none) and a ceiling, in Hz.
struct RateLimit {
    ClockId clock;
    std::uint32_t minHz;
    std::uint32_t maxHz;
    const char* source;  // where the figure comes from
};

// clang-format off
// Rated maxima as commonly documented for the i.MX 6Dual/6Quad; confirm them
// against the data sheet of the part on the board (--limits FILE replaces
// or adds rows).
constexpr RateLimit kRatedLimits[] = {
    // clock                min  max (Hz)    source
    {clk::ARM,                0, 996000000,  "6Dual/6Quad data sheet, 1 GHz speed grade (1.2 GHz parts: 1200 MHz)"},
    {clk::MMDC_CH0_AXI,       0, 528000000,  "6Dual/6Quad data sheet: MMDC (DDR3-1066)"},
    {clk::AXI,                0, 264000000,  "6Dual/6Quad data sheet: AXI bus"},
    {clk::AHB,                0, 132000000,  "6Dual/6Quad data sheet: AHB bus"},
    {clk::IPG,                0,  66000000,  "6Dual/6Quad data sheet: IPG bus"},
    {clk::PERCLK,             0,  66000000,  "6Dual/6Quad data sheet: IPG peripheral clock"},
    {clk::USDHC1_PODF,        0, 200000000,  "6Dual/6Quad data sheet: uSDHC root"},
    {clk::USDHC2_PODF,        0, 200000000,  "6Dual/6Quad data sheet: uSDHC root"},
    {clk::USDHC3_PODF,        0, 200000000,  "6Dual/6Quad data sheet: uSDHC root"},
    {clk::USDHC4_PODF,        0, 200000000,  "6Dual/6Quad data sheet: uSDHC root"},
    {clk::UART_CLK_PODF,      0,  80000000,  "6Dual/6Quad data sheet: UART root"},
    {clk::ECSPI_CLK_PODF,     0,  60000000,  "6Dual/6Quad data sheet: eCSPI root"},
    {clk::IPU1_HSP_PODF,      0, 264000000,  "6Dual/6Quad data sheet: IPU1 HSP clock"},
    {clk::IPU2_HSP_PODF,      0, 264000000,  "6Dual/6Quad data sheet: IPU2 HSP clock"},
    {clk::VPU_AXI_PODF,       0, 264000000,  "6Dual/6Quad data sheet: VPU AXI root"},
};

// The ranges of the analog block's fields, from the reference manual's
// analog chapter: a PLL's loop runs locked only inside them.
struct FieldRange {
    const char* registerName;
    const char* field;
    std::uint32_t shift;
    std::uint32_t width;
    std::uint32_t min;
    std::uint32_t max;
    ClockId source;  // the clock the field sets
    const char* what;
};

constexpr FieldRange kPllRanges[] = {
    // register      field         shift width  min  max  source           what the range is
    {"PLL_ARM",      "DIV_SELECT",     0,  7,    54, 108, clk::PLL1,       "648-1296 MHz output"},
    {"PLL_AUDIO",    "DIV_SELECT",     0,  7,    27,  54, clk::PLL4,       "650-1300 MHz before the post divider"},
    {"PLL_VIDEO",    "DIV_SELECT",     0,  7,    27,  54, clk::PLL5,       "650-1300 MHz before the post divider"},
    {"PFD_528",      "PFD0_FRAC",      0,  6,    12,  35, clk::PLL2_PFD0,  "PFD fraction 18/12 to 18/35"},
    {"PFD_528",      "PFD1_FRAC",      8,  6,    12,  35, clk::PLL2_PFD1,  "PFD fraction 18/12 to 18/35"},
    {"PFD_528",      "PFD2_FRAC",     16,  6,    12,  35, clk::PLL2_PFD2,  "PFD fraction 18/12 to 18/35"},
    {"PFD_480",      "PFD0_FRAC",      0,  6,    12,  35, clk::PLL3_PFD0,  "PFD fraction 18/12 to 18/35"},
    {"PFD_480",      "PFD1_FRAC",      8,  6,    12,  35, clk::PLL3_PFD1,  "PFD fraction 18/12 to 18/35"},
    {"PFD_480",      "PFD2_FRAC",     16,  6,    12,  35, clk::PLL3_PFD2,  "PFD fraction 18/12 to 18/35"},
    {"PFD_480",      "PFD3_FRAC",     24,  6,    12,  35, clk::PLL3_PFD3,  "PFD fraction 18/12 to 18/35"},
};
// clang-format on

// The source of a limit that a --limits file set.
constexpr const char* kLimitsFileSource = "--limits file";

// The limits a run checks: the rated table, then a --limits file's rows.
class LimitSet {
public:
    LimitSet();
    // The limit of a clock, or nullptr for none.
    const RateLimit* limitOf(ClockId id) const;
    // Replaces the clock's ceiling (and keeps its floor), or adds a row.
    void setMax(ClockId id, std::uint32_t maxHz, const char* source);
    void setMin(ClockId id, std::uint32_t minHz, const char* source);

private:
    std::vector<RateLimit> limits_;
};

// The largest limits file read: a line for the ceiling and the floor of
// every clock is some 10 KiB.
constexpr std::size_t kLimitsFileMaxBytes = 1 << 20;

struct LimitsFileError {
    std::size_t line = 0;
    std::string problem;
};

// A rate as the limits file and --plan write it: "132000000", "132MHz",
// "132 MHz", "11.2896MHz", "100kHz" (any letter case): a whole number of Hz
// up to 2^32 - 1, or nothing (no digits, a sign, another unit, a fraction of
// a Hz).
std::optional<std::uint32_t> parseRateText(std::string_view text);

// Clocks in use: a gate that is on, and every clock that feeds one now. A
// clock that feeds no gate drives nothing on the chip.
std::vector<bool> clocksInUse(const ClockView& view);

// One line for each PLL that runs from the CLK1 or CLK2 pad input (BYPASS
// set, BYPASS_CLK_SRC 1 or 2) while a running clock stands on it: the pad's
// rate is the run's (--pad-clk1 / --pad-clk2), 0 Hz unless given.
std::vector<std::string> padInputNotes(const ClockView& view);

// A limits file: "LABEL MAX" or "LABEL min MIN" per line, '#' comments,
// numbers in Hz or with a kHz/MHz suffix (decimals allowed: 11.2896MHz).
// Labels are those of `view`; each clock's ceiling and floor may be set
// once. Every error goes to `errors`; nothing changes in `limits` when there
// is one. `text` is the file as text (a byte order mark already decoded).
void readLimitsText(std::string_view text, const ClockView& view, LimitSet& limits,
                    std::vector<LimitsFileError>& errors);

enum class FindingKind {
    OverLimit,     // a clock's rate over its ceiling
    UnderLimit,    // under its floor
    PllStopped,    // a PLL that a running clock uses is disabled or powered down
    PllBypassed,   // ... left in bypass: it passes the 24 MHz reference
    FieldRange,    // a PLL or PFD field outside its range
    FractionBad,   // DENOM 0, or NUM not below DENOM
    PfdGated,      // a PFD whose CLKGATE bit is set while a running clock uses it
};

// One thing wrong with the plan. `running`: a clock that is in use (a gate on
// below it) is affected: a violation. Otherwise it is a note only.
struct LimitFinding {
    FindingKind kind;
    ClockId clock;
    bool running;
    std::string message;
};

// Every finding of the register state the view reads, in ClockId order,
// then the analog fields in table order.
std::vector<LimitFinding> checkLimits(const ClockView& view, const SourceRates& sources, const LimitSet& limits);

// How many findings are violations (running).
std::size_t violationCount(const std::vector<LimitFinding>& findings);
