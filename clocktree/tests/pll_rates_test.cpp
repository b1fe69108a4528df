// The rates of the PLLs and PFDs from the analog block's registers, and which
// of the clock tree's twelve sources a register source measures.
#include <gtest/gtest.h>

#include <memory>

#include "clock_ids.h"
#include "pll_rates.h"
#include "register_source.h"

namespace {

enum class Pll { Arm, Sys, Usb1 };

struct IntegerPllCase {
    Pll pll;
    std::uint32_t control;
    std::uint64_t hz;
    const char* what;
};

// The rows pin the field layout. DIV_SELECT is bits 6:0 for PLL_ARM: 0x7F gives 24 MHz × 127 / 2 =
// 1524 MHz, and 0xC2 still reads as 0x42. PLL_SYS and PLL_USB1 take DIV_SELECT from the low bits
// only. ENABLE is bit 13 (0x2000) and BYPASS is bit 16 (0x10000), and BYPASS expects the 24 MHz
// reference even with ENABLE clear. The two PLLs differ on code 3: PLL_SYS with 0x2003 expects
// ×22, while PLL_USB1 expects ×22 only for code 1 and ×20 for codes 0, 2 and 3.
TEST(PllRates, IntegerPllsFromTheirControlRegister) {
    // clang-format off
    const IntegerPllCase cases[] = {
        {Pll::Arm,  0x00002042,  792000000, "PLL_ARM: 24 MHz x 66 / 2"},
        {Pll::Arm,  0x0000207F, 1524000000, "DIV_SELECT 127, the largest"},
        {Pll::Arm,  0x000020C2,  792000000, "bit 7 is not DIV_SELECT"},
        {Pll::Arm,  0x00000042,          0, "ENABLE clear"},
        {Pll::Arm,  0x00012042,   24000000, "BYPASS: the reference"},
        {Pll::Arm,  0x00010042,   24000000, "BYPASS wins over ENABLE clear"},
        {Pll::Sys,  0x00002001,  528000000, "PLL_SYS: x 22"},
        {Pll::Sys,  0x00002000,  480000000, "PLL_SYS: x 20"},
        {Pll::Sys,  0x00002003,  528000000, "only bit 0 is DIV_SELECT"},
        {Pll::Sys,  0x00000001,          0, "ENABLE clear"},
        {Pll::Sys,  0x00012001,   24000000, "BYPASS"},
        {Pll::Usb1, 0x00002000,  480000000, "PLL_USB1: x 20"},
        {Pll::Usb1, 0x00002001,  528000000, "DIV_SELECT 1: x 22"},
        {Pll::Usb1, 0x00002002,  480000000, "DIV_SELECT 2: x 20"},
        {Pll::Usb1, 0x00002003,  480000000, "DIV_SELECT 3: x 20"},
        {Pll::Usb1, 0x00001000,          0, "powered but ENABLE clear"},
        {Pll::Usb1, 0x00010000,   24000000, "BYPASS"},
    };
    // clang-format on
    for (const IntegerPllCase& c : cases) {
        // The last branch catches every Pll that is not Arm or Sys, so a new enumerator would
        // silently be sent to usb1Rate.
        const std::uint64_t hz = c.pll == Pll::Arm   ? pll::armRate(c.control)
                                 : c.pll == Pll::Sys ? pll::sysRate(c.control)
                                                     : pll::usb1Rate(c.control);
        EXPECT_EQ(hz, c.hz) << c.what;
    }
}

// pfd is the whole register word with all four bytes; index picks the byte whose bits 5:0 are the
// FRAC.
struct PfdCase {
    std::uint64_t pllHz;
    std::uint32_t pfd;
    unsigned index;
    std::uint64_t hz;
};

// Each row expects pllHz × 18 / FRAC with the remainder dropped. For 0x1311100C, byte 2 is 0x11 =
// 17, and 480 MHz × 18 / 17 = 508235294.1 gives 508235294. For 0x000000CC, byte 0 is masked with
// 0x3F to 12, which gives 720 MHz. A FRAC of 0 expects 0 rather than a division, and a parent at 0
// Hz gives 0.
TEST(PllRates, PfdsDivideTheirPllBy18OverFrac) {
    // clang-format off
    const PfdCase cases[] = {
        {528000000, 0x0018101B, 0, 352000000},  // FRAC 27
        {528000000, 0x0018101B, 1, 594000000},  // FRAC 16
        {528000000, 0x0018101B, 2, 396000000},  // FRAC 24
        {528000000, 0x0018101B, 3,         0},  // FRAC 0: no rate
        {480000000, 0x1311100C, 0, 720000000},  // FRAC 12
        {480000000, 0x1311100C, 2, 508235294},  // FRAC 17, the remainder dropped
        {480000000, 0x1311100C, 3, 454736842},  // FRAC 19
        {480000000, 0x000000CC, 0, 720000000},  // CLKGATE and STABLE (bits 7, 6) are not FRAC
        {480000000, 0x3F000000, 3, 137142857},  // FRAC 63
        {24000000,  0x0000000C, 0,  36000000},  // a PLL in bypass
        {0,         0x0000000C, 0,         0},  // a PLL that does not run
    };
    // clang-format on
    for (const PfdCase& c : cases) {
        // The rows carry no text, so a failure prints the register word and the byte index, both
        // in hex.
        EXPECT_EQ(pll::pfdRate(c.pllHz, c.pfd, c.index), c.hz) << std::hex << c.pfd << " PFD" << c.index;
    }
}

// denominatorZero is the flag the result must carry alongside hz. hz is 64-bit so that the last
// row fits.
struct FractionalCase {
    pll::AudioVideo pll;
    std::uint32_t control, num, denom, misc2;
    std::uint64_t hz;
    bool denominatorZero;
    const char* what;
};

// Expected rate = 24 MHz × (DIV_SELECT + NUM/DENOM), then the post divider of control bits 20:19
// (2 → ÷1, 1 → ÷2, 0 → ÷4, 3 → ÷1), then MISC2. Bit 15 halves only audio, and bits 31:30 divide
// only video (1 → ÷2, 2 and 0 → ÷1, 3 → ÷4). For example, 0x0010201A has DIV_SELECT 26 and code 2,
// so 24 MHz × 26.25 = 630 MHz. In bypass, 24 MHz goes through the same dividers. DENOM 0 is
// flagged only when the PLL is locked and enabled. The last row is 24 MHz × 4294967422, which
// needs 64 bits.
TEST(PllRates, AudioAndVideoPllsWithFractionAndPostDividers) {
    using pll::AudioVideo;
    constexpr AudioVideo kAudio = AudioVideo::Audio;
    constexpr AudioVideo kVideo = AudioVideo::Video;
    // clang-format off
    const FractionalCase cases[] = {
        {kAudio, 0x0010201A, 1, 4, 0x00000000,  630000000, false, "24 MHz x (26 + 1/4), post divider code 2: / 1"},
        {kAudio, 0x0008201A, 1, 4, 0x00000000,  315000000, false, "post divider code 1: / 2"},
        {kAudio, 0x0000201A, 1, 4, 0x00000000,  157500000, false, "post divider code 0: / 4"},
        {kAudio, 0x0018201A, 1, 4, 0x00000000,  630000000, false, "post divider code 3 (reserved): / 1"},
        {kAudio, 0x0010201A, 0, 4, 0x00000000,  624000000, false, "NUM 0: no fraction"},
        {kAudio, 0x0010201A, 3, 7, 0x00000000,  634285714, false, "24 MHz x 3 / 7, the remainder dropped"},
        {kAudio, 0x0010201A, 1, 4, 0x00008000,  315000000, false, "MISC2 bit 15: audio / 2"},
        {kAudio, 0x0010201A, 1, 4, 0xC0000000,  630000000, false, "MISC2 bits 31:30 are the video divider"},
        {kVideo, 0x0010201A, 1, 4, 0x40000000,  315000000, false, "MISC2 bits 31:30 = 1: video / 2"},
        {kVideo, 0x0010201A, 1, 4, 0x80000000,  630000000, false, "MISC2 bits 31:30 = 2: / 1"},
        {kVideo, 0x0010201A, 1, 4, 0xC0000000,  157500000, false, "MISC2 bits 31:30 = 3: / 4"},
        {kVideo, 0x0010201A, 1, 4, 0x00008000,  630000000, false, "MISC2 bit 15 is the audio divider"},
        {kVideo, 0x0000201A, 1, 4, 0xC0000000,   39375000, false, "post divider / 4 and MISC2 / 4"},
        {kAudio, 0x0010001A, 1, 4, 0x00000000,          0, false, "ENABLE clear"},
        {kAudio, 0x0011201A, 1, 4, 0x00000000,   24000000, false, "BYPASS: the reference"},
        {kAudio, 0x0001201A, 1, 4, 0x00008000,    3000000, false, "BYPASS goes through the dividers: / 4 / 2"},
        {kAudio, 0x0010201A, 1, 0, 0x00000000,          0, true,  "DENOM 0"},
        {kAudio, 0x0011201A, 1, 0, 0x00000000,   24000000, false, "DENOM 0 does not count in bypass"},
        {kAudio, 0x0010001A, 1, 0, 0x00000000,          0, false, "nor with ENABLE clear"},
        {kVideo, 0x0010207F, 0xFFFFFFFF, 1, 0, 103079218128000000, false, "beyond 32 bits, in 64"},
    };
    // clang-format on
    for (const FractionalCase& c : cases) {
        // One call returns both the rate and the flag, and each is checked against the row.
        const pll::FractionalRate rate = pll::audioVideoRate(c.pll, c.control, c.num, c.denom, c.misc2);
        EXPECT_EQ(rate.hz, c.hz) << c.what;
        EXPECT_EQ(rate.denominatorZero, c.denominatorZero) << c.what;
    }
}

// A register set in memory with the given analog registers known.
struct AnalogValue {
    // A register name that ccm::rowOf resolves to a row of the register table.
    const char* name;
    std::uint32_t value;
};

// Starts from loadResetBase, then writes each named row and sets its known bit. A name given twice
// keeps the later value. The empty-list test below expects that loadResetBase itself leaves no
// analog register known.
std::unique_ptr<RegisterSet> withAnalog(std::initializer_list<AnalogValue> values) {
    auto registers = std::make_unique<RegisterSet>();
    loadResetBase(*registers);
    for (const AnalogValue& v : values) {
        const std::size_t row = ccm::rowOf(v.name);
        registers->word(row) = v.value;
        registers->known.set(row);
    }
    return registers;
}

// base is the address of the in-memory analog words. A row counts as known only if it is both
// known and in the Analog block, so known CCM rows never reach the window.
AnalogWindow windowOf(const RegisterSet& registers) {
    AnalogWindow window;
    window.base = reinterpret_cast<std::uintptr_t>(registers.analog.words);
    for (std::size_t row = 0; row < ccm::kRegisterCount; ++row)
        window.known[row] = registers.known[row] && ccm::kRegisters[row].block == ccm::Block::Analog;
    return window;
}

// Labels and rates are indexed in source order. The PLL3 PFD rates here (540000000, 508200000,
// 454700000) are rounded, which lets a test tell a measured 508235294 apart from the nominal
// value.
NominalSources nominalSources() {
    NominalSources nominal;
    const char* labels[kSourceCount] = {"PLL1",      "PLL2",      "PLL2 PFD0", "PLL2 PFD1", "PLL2 PFD2", "PLL3",
                                        "PLL3 PFD0", "PLL3 PFD1", "PLL3 PFD2", "PLL3 PFD3", "PLL4",      "PLL5"};
    const std::uint32_t rates[kSourceCount] = {792000000, 528000000, 352000000, 594000000, 396000000, 480000000,
                                               720000000, 540000000, 508200000, 454700000, 630000000, 630000000};
    for (ClockId id = 0; id < kSourceCount; ++id) nominal[id] = {labels[id], rates[id]};
    return nominal;
}

// PLL_SYS 0x2000 is DIV_SELECT 0, so 24 MHz × 20 = 480 MHz. PLL4 has PLL_AUDIO, NUM and DENOM
// known, yet it stays at its nominal rate and is not marked as measured.
TEST(SourceRates, ASourceIsMeasuredWhenEveryRegisterOfItIsKnown) {
    // PLL_SYS and PFD_480 known; PLL_USB1 not: PLL2 is measured at 480 MHz,
    // its PFDs stay nominal (PFD_528 unknown), the PFDs of PLL3 are measured
    // over PLL3's nominal 480 MHz. PLL4 lacks MISC2.
    const auto registers = withAnalog({{"PLL_SYS", 0x00002000},
                                       {"PFD_480", 0x1311100C},
                                       {"PLL_AUDIO", 0x0010201A},
                                       {"PLL_AUDIO_NUM", 1},
                                       {"PLL_AUDIO_DENOM", 4}});
    // window.base points into *registers, which lives until the end of the test.
    const AnalogWindow window = windowOf(*registers);
    const SourceRates rates(window, nominalSources());
    struct Expected {
        ClockId id;
        bool measured;
        std::uint32_t rate;
    };
    // clang-format off
    const Expected expected[] = {
        {clk::PLL1,      false, 792000000},
        {clk::PLL2,      true,  480000000},
        {clk::PLL2_PFD0, false, 352000000},
        {clk::PLL2_PFD2, false, 396000000},
        {clk::PLL3,      false, 480000000},
        {clk::PLL3_PFD0, true,  720000000},
        {clk::PLL3_PFD2, true,  508235294},
        {clk::PLL4,      false, 630000000},
        {clk::PLL5,      false, 630000000},
    };
    // clang-format on
    for (const Expected& e : expected) {
        EXPECT_EQ(rates.measured(e.id), e.measured) << e.id;
        EXPECT_EQ(rates.rate(e.id), e.rate) << e.id;
    }
    // Expected true here because some analog register is known. The next test expects false when
    // none is.
    EXPECT_TRUE(rates.marksNominal());
    EXPECT_TRUE(rates.notes().empty());
}

// With nothing measured, the nominal rates are returned as they are, and marksNominal is expected
// to be false, so no rate gets marked as nominal.
TEST(SourceRates, NoAnalogRegisterKnownLeavesEveryConstantUnmarked) {
    const auto registers = withAnalog({});
    const AnalogWindow window = windowOf(*registers);
    const SourceRates rates(window, nominalSources());
    for (ClockId id = 0; id < kSourceCount; ++id) {
        EXPECT_FALSE(rates.measured(id));
        EXPECT_EQ(rates.rate(id), nominalSources()[id].rate);
    }
    EXPECT_FALSE(rates.marksNominal());
}

// MISC2 is included so that both PLL4 and PLL5 have every register known. PLL4 then fails on DENOM
// 0, and PLL5 gives the same 103079218128000000 Hz as the fractional test, which exceeds 32 bits.
// Both rates are expected to be 0, and the notes are expected in order: PLL4 first, then PLL5.
TEST(SourceRates, ARateWithoutValueIsZeroAndANoteSaysWhy) {
    const auto registers = withAnalog({{"PLL_AUDIO", 0x0010201A},
                                       {"PLL_AUDIO_NUM", 1},
                                       {"PLL_AUDIO_DENOM", 0},
                                       {"PLL_VIDEO", 0x0010207F},
                                       {"PLL_VIDEO_NUM", 0xFFFFFFFF},
                                       {"PLL_VIDEO_DENOM", 1},
                                       {"MISC2", 0}});
    const AnalogWindow window = windowOf(*registers);
    const SourceRates rates(window, nominalSources());
    EXPECT_EQ(rates.rate(clk::PLL4), 0u);
    EXPECT_EQ(rates.rate(clk::PLL5), 0u);
    const std::vector<std::string> notes = rates.notes();
    // ASSERT stops the test on a wrong count, before notes[0] and notes[1] are indexed.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0],
              "PLL_AUDIO_DENOM is 0, so the fraction PLL_AUDIO_NUM / PLL_AUDIO_DENOM of PLL4 has no value: its rate "
              "is shown as 0");
    EXPECT_EQ(notes[1],
              "PLL5: its registers give 103079218128000000 Hz, beyond the clock model's 32-bit rates: its rate is "
              "shown as 0");
}

}  // namespace
