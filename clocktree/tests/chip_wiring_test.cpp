// The chip's wiring in the states the emulated board never reaches: the ARM's
// clock switch (CCSR), the PLLs' bypass sources and enables, PLL4's MISC2
// bit, the HDMI's shared gate, and the states where the exact rate is kept.
// Then every clock against an independent reading of the chip's tree, on
// random register states.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "chip_reference.h"
#include "clock_ids.h"
#include "register_source.h"
#include "summary_source.h"
#include "wiring.h"

namespace {

// A register named as in ccm::kRegisters, with the word to write to it.
struct Setting {
    const char* name;
    std::uint32_t value;
};

// The reset base, every analog register known and running (pll_rates'
// running defaults), then `settings` over it.
std::unique_ptr<RegisterSet> registersWith(const std::vector<Setting>& settings) {
    auto registers = std::make_unique<RegisterSet>();
    loadResetBase(*registers);
    for (const pll::RunningDefault& d : pll::kRunningDefaults) {
        // rowOf turns the register name into its row; each written row is also marked known.
        registers->word(ccm::rowOf(d.registerName)) = d.value;
        registers->known.set(ccm::rowOf(d.registerName));
    }
    // The settings come after the defaults, so a setting that names a defaulted register replaces
    // its value.
    for (const Setting& s : settings) {
        registers->word(ccm::rowOf(s.name)) = s.value;
        registers->known.set(ccm::rowOf(s.name));
    }
    return registers;
}

// One rule to check: the register settings and pad rates to apply, then the clock whose rate and
// parent the silicon wiring must show.
struct ChipCase {
    const char* what;
    std::vector<Setting> settings;
    wiring::PadRates pads;
    ClockId clock;
    std::uint32_t rate;
    // kNone where the view must show no parent.
    ClockId parent;
};

constexpr ClockId kNone = wiring::kNoClock;

// clang-format off
const ChipCase kChipCases[] = {
    // what                                                   registers                                         pads                 clock                    rate       parent
    {"CCSR bit 2: ARM from the step clock, the oscillator ÷6", {{"CCSR", 0x427406BC}, {"CACRR", 5}},            {},                  clk::ARM,                4000000,   wiring::kPll1Sw},
    {"the step clock on the oscillator",                     {{"CCSR", 0x427406BC}},                           {},                  wiring::kStep,           24000000,  kNone},
    {"PLL1_SW on the step clock",                            {{"CCSR", 0x427406BC}},                           {},                  wiring::kPll1Sw,         24000000,  wiring::kStep},
    {"STEP_SEL: the step clock is PLL2 PFD2",                {{"CCSR", 0x00000104}, {"CACRR", 1}},             {},                  clk::ARM,                198000000, wiring::kPll1Sw},
    {"CCSR 0: ARM divides PLL1",                             {{"CCSR", 0x00000100}, {"CACRR", 1}},             {},                  clk::ARM,                396000000, wiring::kPll1Sw},
    {"PLL1_SW on PLL1",                                      {{"CCSR", 0x00000100}},                           {},                  wiring::kPll1Sw,         792000000, clk::PLL1},
    {"PLL_ARM bypassed to the CLK1 pad, which has no rate",  {{"PLL_ARM", 0x5F7B644B}},                        {},                  clk::PLL1,               0,         wiring::kPll1BypassSrc},
    {"the same with --pad-clk1 25 MHz",                      {{"PLL_ARM", 0x5F7B644B}},                        {25000000, 0},       clk::PLL1,               25000000,  wiring::kPll1BypassSrc},
    {"PLL_SYS bypassed to the CLK2 pad",                     {{"PLL_SYS", 0x00018000 | 0x2000}},               {0, 33000000},       clk::PLL2,               33000000,  wiring::kPll2BypassSrc},
    {"BYPASS_CLK_SRC 3 is reserved: no input",               {{"PLL_SYS", 0x0001E000}},                        {},                  clk::PLL2,               0,         wiring::kPll2BypassSrc},
    {"a PFD follows its PLL into bypass",                    {{"PLL_USB1", 0x00012000}},                       {},                  clk::PLL3_PFD1,          27000000,  clk::PLL3},
    {"BYPASS set and ENABLE clear: gated",                   {{"PLL_ARM", 0xC00B0C58}},                        {},                  clk::PLL1,               0,         wiring::kPll1BypassSrc},
    {"BYPASS clear: no bypass source shown",                 {{"PLL_ARM", 0x00006042}},                        {25000000, 0},       clk::PLL1,               792000000, kNone},
    {"PLL4 in bypass through its post divider",              {{"PLL_AUDIO", 0x00092034}},                      {},                  clk::PLL4,               12000000,  wiring::kPll4BypassSrc},
    {"MISC2 bit 15 leaves PLL4 1:1 on the 6Quad",            {{"MISC2", 0x00008000}},                          {},                  clk::PLL4,               630000000, kNone},
    {"MISC2 bits 31:30 still divide PLL5",                   {{"MISC2", 0xC0008000}},                          {},                  clk::PLL5,               157500000, kNone},
    {"HDMI_TX_ISFRCLK stops with CCGR3[17:16]",              {{"CCGR3", 0xFFFCFFFF}},                          {},                  clk::HDMI_TX_ISFRCLK,    0,         wiring::kMipiCoreCfg},
    {"samples/sample-dcd.txt's CCGR3 stops it too",           {{"CCGR3", 0x0FF00000}},                          {},                  clk::HDMI_TX_ISFRCLK,    0,         wiring::kMipiCoreCfg},
    {"HDMI_TX_ISFRCLK: the 27 MHz clock through that gate",  {{"CCGR3", 0xFFFFFFFF}},                          {},                  clk::HDMI_TX_ISFRCLK,    27000000,  wiring::kMipiCoreCfg},
    {"the shared gate stops MIPI_CLK too",                   {{"CCGR3", 0xFFFCFFFF}},                          {},                  clk::MIPI_CLK,           0,         clk::HSI_TX_PODF},
    // The wrap group: the chip's clock framework wraps these in 32 bits; the
    // wiring keeps the exact rate, or 0 where it needs more than 32 bits.
    {"PFD FRAC 2: 4.752 GHz needs more than 32 bits, 0",     {{"PFD_528", 0x10181002}},                        {},                  clk::PLL2_PFD0,          0,         clk::PLL2},
    {"PFD FRAC 3: exact",                                    {{"PFD_528", 0x10181003}},                        {},                  clk::PLL2_PFD0,          3168000000u, clk::PLL2},
    {"NUM above DENOM: the exact rate",                      {{"PLL_AUDIO", 0x0000201B}, {"PLL_AUDIO_NUM", 200}, {"PLL_AUDIO_DENOM", 1}}, {}, clk::PLL4, 1362000000, kNone},
    {"NUM far above DENOM: beyond 32 bits, 0",               {{"PLL_AUDIO", 0x0010201B}, {"PLL_AUDIO_NUM", 0xFFFFFFFF}, {"PLL_AUDIO_DENOM", 1}}, {}, clk::PLL4, 0, kNone},
};
// clang-format on

}  // namespace

// Each case gets a fresh register set, so no setting carries over to the next case; SCOPED_TRACE
// names the failing case.
TEST(ChipWiring, EachRuleShowsInRateAndParent) {
    for (const ChipCase& c : kChipCases) {
        SCOPED_TRACE(c.what);
        auto registers = registersWith(c.settings);
        // The register set must outlive the source; both live until the end of the iteration.
        const SummarySource source(*registers, Wiring::Silicon, c.pads);
        EXPECT_EQ(source.view().rate(c.clock), c.rate);
        EXPECT_EQ(source.view().parent(c.clock), c.parent);
    }
}

// This is the state of the last kChipCases row, which gives PLL4 a rate of 0; here the rate must
// also come with an explanatory note.
TEST(ChipWiring, ARateBeyond32BitsIsZeroWithANote) {
    auto registers = registersWith({{"PLL_AUDIO", 0x0010201B}, {"PLL_AUDIO_NUM", 0xFFFFFFFF}, {"PLL_AUDIO_DENOM", 1}});
    const SummarySource source(*registers, Wiring::Silicon);
    // Exactly one note is required, so no other register in this state may produce a note.
    ASSERT_EQ(source.sources().notes().size(), 1u);
    EXPECT_NE(source.sources().notes()[0].find("beyond the clock model's 32-bit rates"), std::string::npos);
}

// The model's wiring keeps its own rules: a bypassed PLL gives 24 MHz with
// ENABLE clear, and MISC2 bit 15 halves PLL4; no clock reads CCSR.
TEST(ChipWiring, TheModelsWiringKeepsItsRules) {
    auto registers = registersWith({{"PLL_ARM", 0xC00B0C58}, {"MISC2", 0x00008000}, {"CCSR", 0x427406BC}});
    const SummarySource source(*registers, Wiring::Model);
    // The silicon wiring gives 0 for this PLL_ARM word (the "gated" case above); the model's rules
    // give the 24 MHz bypass rate.
    EXPECT_EQ(source.view().rate(clk::PLL1), 24000000u);
    // This is half of the 630 MHz that the silicon wiring shows for the same MISC2 word.
    EXPECT_EQ(source.view().rate(clk::PLL4), 315000000u);
    // The CCSR word that puts ARM on the step clock in the silicon wiring has no effect here:
    // ARM's parent is PLL1 itself, not PLL1_SW.
    EXPECT_EQ(source.view().rate(clk::ARM), 24000000u);
    EXPECT_EQ(source.view().parent(clk::ARM), clk::PLL1);
}

namespace {

// A random state: every CCM word and analog register random, with half of
// the PLLs near a running setting (their ENABLE, BYPASS and BYPASS_CLK_SRC
// still random) and half of the fractions with NUM below DENOM, so locked,
// bypassed, gated and powered-down PLLs all come up often.
chipref::State randomState(std::mt19937& random) {
    chipref::State state;
    // CCM offsets 0x00 to 0x88 inclusive: 35 words, indexed by offset / 4.
    for (std::uint32_t offset = 0; offset <= 0x88; offset += 4) state.ccm[offset / 4] = random();
    for (const ccm::Register& r : ccm::kRegisters) {
        // Only analog-block registers are filled, each at its offset / 4.
        if (r.block == ccm::Block::Analog) state.analog[r.offset / 4] = random();
    }
    for (const pll::RunningDefault& d : pll::kRunningDefaults) {
        const ccm::Register& r = ccm::kRegisters[ccm::rowOf(d.registerName)];
        // Half of the running defaults are skipped, so their registers keep fully random words.
        if (random() % 2 == 0) continue;
        // Bits 12 to 16.
        const std::uint32_t controlBits = 0x0001F000;  // BYPASS, BYPASS_CLK_SRC, ENABLE, POWERDOWN
        // A name that starts with "PLL_" and has no "NUM" in it counts as a control register.
        const bool control = std::string(d.registerName).rfind("PLL_", 0) == 0 &&
                             std::string(d.registerName).find("NUM") == std::string::npos;
        // A control register keeps its default outside controlBits and takes random bits inside
        // them. For example, default 0x00002042 with random bits 0x0001A000 gives 0x0001A042.
        state.analog[r.offset / 4] = control ? (d.value & ~controlBits) | (random() & controlBits) : d.value;
    }
    for (const char* pll : {"PLL_AUDIO", "PLL_VIDEO"}) {
        // The NUM register is four words after the PLL's control register, and DENOM is four words
        // after NUM.
        const std::uint32_t num = ccm::kRegisters[ccm::rowOf(pll)].offset / 4 + 4;
        // Half of the time NUM becomes NUM mod DENOM, which is below DENOM. A zero DENOM skips the
        // modulo, so there is no division by zero.
        if (random() % 2 == 0 && state.analog[num + 4] != 0) state.analog[num] %= state.analog[num + 4];
    }
    // The pad rates include 0, meaning no rate, and 0xFFFFFFFF, the largest 32-bit rate.
    const std::uint32_t padRates[] = {0, 24000000, 27000000, 0xFFFFFFFF};
    // Each pad draws its rate independently of the other.
    state.padClk1Hz = padRates[random() % 4];
    state.padClk2Hz = padRates[random() % 4];
    return state;
}

// Copies the state word for word and marks every row known. Unlike registersWith, it starts from
// no reset base.
std::unique_ptr<RegisterSet> registersOf(const chipref::State& state) {
    auto registers = std::make_unique<RegisterSet>();
    for (std::size_t i = 0; i < state.ccm.size(); ++i) registers->ccm.words[i] = state.ccm[i];
    for (std::size_t i = 0; i < state.analog.size(); ++i) registers->analog.words[i] = state.analog[i];
    registers->known.set();
    return registers;
}

// The nearest clock above `id` that the reference also has.
std::int32_t sharedParent(const ClockView& view, ClockId id, const std::vector<bool>& inReference) {
    // Clocks that the wiring has and the reference lacks are stepped over, so an extra
    // intermediate node does not count as a difference. Ids at or beyond the vector's size count
    // as absent.
    for (ClockId up = view.parent(id); up != wiring::kNoClock; up = view.parent(up)) {
        if (up < inReference.size() && inReference[up]) return static_cast<std::int32_t>(up);
    }
    // The walk reached a root without finding a shared clock.
    return chipref::kNone;
}

}  // namespace

// Every clock the reference has, rate and parent, on 3000 random states.
TEST(ChipWiring, EveryClockAgreesWithAnIndependentReadingOnRandomStates) {
    // Marks which wiring ids the reference also evaluates; the ASSERT below keeps every such id
    // inside the vector.
    std::vector<bool> inReference(wiring::kSiliconEnd, false);
    for (std::uint32_t id : chipref::clockIds()) {
        ASSERT_LT(id, wiring::kSiliconEnd);
        inReference[id] = true;
    }
    // A fixed seed makes each failing round reproducible by its number.
    std::mt19937 random(6112);
    std::size_t differences = 0;
    std::size_t statesDiffering = 0;
    std::ostringstream first;
    for (int round = 0; round < 3000; ++round) {
        const chipref::State state = randomState(random);
        const std::vector<chipref::Shown> expected = chipref::evaluate(state);
        auto registers = registersOf(state);
        const SummarySource source(*registers, Wiring::Silicon, {state.padClk1Hz, state.padClk2Hz});
        // Differences found before this state, so the state can be counted once if it adds any.
        const std::size_t before = differences;
        for (std::uint32_t id : chipref::clockIds()) {
            const std::uint32_t rate = source.view().rate(id);
            const std::int32_t parent = sharedParent(source.view(), id, inReference);
            // The rate must match exactly, and the parent is compared through sharedParent on both
            // sides.
            if (rate == expected[id].rate && parent == expected[id].parent) continue;
            // Every difference is counted, but only the first ten are written out, to keep the
            // failure message short.
            if (++differences <= 10)
                first << "round " << round << ": " << source.view().label(id) << " (" << id << ") " << rate << " Hz from "
                      << parent << ", reference " << expected[id].rate << " Hz from " << expected[id].parent << "\n";
        }
        if (differences != before) ++statesDiffering;
    }
    EXPECT_EQ(differences, 0u) << statesDiffering << " of 3000 states differ; the first:\n" << first.str();
}
