#pragma once
// Which way the clock summary wires the 196 clocks of the clock model.
//
//   model      as the clock model (ClockTree) wires them: every node's parent,
//             selector inputs and fixed divisor as its table row says, and
//             integer division that drops the remainder.
//   silicon   as the i.MX 6Quad wires them: the same ClockIds, register
//             fields and gates, with the parents, selector inputs and
//             divisors of the chip where they differ from the model's table
//             (the tables below, one row per difference), and register
//             dividers that round up, as the chip's clock framework reports
//             them (a 63529411.76 Hz clock is 63529412 Hz).
//
// The wiring is chosen once, where a ClockView is built; every formatter,
// --diff and the explorer then ask the view. The gate tool never includes
// this: switching a gate is the same in both wirings.
#include <cstdint>
#include <string>

#include "ccm_registers.h"
#include "clock.h"
#include "clock_ids.h"
#include "clock_tree.h"

enum class Wiring { Silicon, Model };

// "silicon" or "model".
const char* wiringName(Wiring wiring);
// The wiring of that name; false for any other text.
bool parseWiring(const std::string& name, Wiring& wiring);
// The line that says which wiring a tree shows.
const char* wiringTitle(Wiring wiring);
// True for a CCM register whose fields some clock of this wiring reads: the
// model's divider, selector and gate registers, and in the chip's wiring
// also CCOSR, the clock outputs' register, and CCSR, the ARM's clock switch.
bool readInWiring(const ccm::Register& r, Wiring wiring);

namespace wiring {

// No clock: an empty selector slot, and the parent of a root, as
// ClockView::parent says it.
constexpr ClockId kNoClock = 0xFFFFFFFFu;
// The 24 MHz oscillator: an input of the chip's selectors that the model
// has no node for. It feeds its clock 24 MHz; the clock shows no parent.
constexpr ClockId kOscillator = kNoClock - 1;
// The 32.768 kHz crystal oscillator (CKIL): an input of the CKO1 selector
// only. It feeds 32768 Hz; the clock shows no parent.
constexpr ClockId kCkil = kNoClock - 2;
// The CLK1 and CLK2 pads (the LVDS pads taken as clock inputs): inputs of
// the PLLs' bypass selectors only. Outside inputs like the oscillators, at
// the rate the run gives them (0 Hz unless --pad-clk1 / --pad-clk2 says).
constexpr ClockId kPadClk1 = kNoClock - 3;
constexpr ClockId kPadClk2 = kNoClock - 4;

// The chip's clock outputs, clocks of the silicon wiring only, numbered on
// from the model's 196: CCOSR selects a clock for each of CKO1 and CKO2,
// divides it by 1..8 and enables it, and CLK_OUT_SEL chooses which of the
// two the CLKO1 pad drives (the CLKO2 pad always drives CKO2).
constexpr ClockId kCko1Sel = kClockCount;
constexpr ClockId kCko1Podf = kCko1Sel + 1;
constexpr ClockId kCko1 = kCko1Sel + 2;
constexpr ClockId kCko2Sel = kCko1Sel + 3;
constexpr ClockId kCko2Podf = kCko1Sel + 4;
constexpr ClockId kCko2 = kCko1Sel + 5;
constexpr ClockId kClko1 = kCko1Sel + 6;
constexpr ClockId kOutputFirst = kCko1Sel;

// The ARM's clock switch, numbered on after the outputs: the step clock and
// PLL1_SW, the two selectors of CCSR in front of ARM_CLK_ROOT.
constexpr ClockId kStep = kClko1 + 1;
constexpr ClockId kPll1Sw = kStep + 1;
// Each PLL's bypass source: BYPASS_CLK_SRC of its control register.
constexpr ClockId kPll1BypassSrc = kStep + 2;
constexpr ClockId kPll2BypassSrc = kStep + 3;
constexpr ClockId kPll3BypassSrc = kStep + 4;
constexpr ClockId kPll4BypassSrc = kStep + 5;
constexpr ClockId kPll5BypassSrc = kStep + 6;
// The CCGR3[17:16] gate as the HDMI's 27 MHz clock passes it.
constexpr ClockId kMipiCoreCfg = kStep + 7;
constexpr ClockId kSiliconEnd = kMipiCoreCfg + 1;  // one past the last clock of the silicon wiring

// A selector whose inputs differ: the input of each field value 0..5.
struct SelectorRow {
    ClockId clock;
    ClockId inputs[SelectorClock::kSlotCount];
};

// A divider or gate fed by another clock.
struct ParentRow {
    ClockId clock;
    ClockId parent;
};

// A PFD: an output of its PLL, PLL rate × 18 / FRAC, FRAC being bits 5:0 of
// byte `index` of the analog register `pfdRegister`; `resetFrac` stands in
// while the register source does not know that register (the chip's reset
// value of the field).
struct PfdRow {
    ClockId clock;
    ClockId pll;
    const char* pfdRegister;
    std::uint32_t index;
    std::uint32_t resetFrac;
};

// A fixed divider with another parent, divisor or label.
struct FixedDividerRow {
    ClockId clock;
    const char* label;
    ClockId parent;
    std::uint32_t divisor;
};

// The LVDS display clocks' divider: the selected clock × 2 / 7, then ÷1 or
// ÷2 as one bit of CSCMR2 chooses (÷3.5 or ÷7 in all).
struct LdbDividerRow {
    ClockId clock;
    ClockId parent;
    std::uint32_t cscmr2Bit;
};

// The MMDC channel clocks that the chip's selectors take are the ones after
// their CCGR3 gates (MMDC_CORE_ACLK_P0/P1, bits 21:20 and 23:22), not the
// dividers before them.
constexpr ClockId kMmdcCh0 = clk::MMDC_CORE_ACLK_P0_CLK;
constexpr ClockId kMmdcCh1 = clk::MMDC_CORE_ACLK_P1_CLK;

// clang-format off
// The chip's selectors, where an input differs from the model's table. Slot
// order is the field value; kNoClock for a value that selects nothing.
constexpr SelectorRow kSiliconSelectors[] = {
    // clock                       inputs for field values 0..5
    {clk::PERIPH_CLK_SEL,        {clk::PRE_PERIPH_CLK_SEL,  clk::PERIPH_CLK2,   kNoClock,        kNoClock,        kNoClock,        kNoClock}},        // CBCDR[25]: slot 0 is the pre-peripheral selector, not PLL2 itself
    {clk::PERIPH2_CLK_SEL,       {clk::PRE_PERIPH2_CLK_SEL, clk::PERIPH2_CLK2,  kNoClock,        kNoClock,        kNoClock,        kNoClock}},        // CBCDR[26]: slot 0 is the pre-peripheral2 selector, not PLL2 itself
    {clk::GPU2D_AXI_CLK_SEL,     {clk::AXI,                 clk::AHB,           kNoClock,        kNoClock,        kNoClock,        kNoClock}},        // CBCMR[0]: slot 1 is AHB (132 MHz), not a 133 MHz reference
    {clk::GPU3D_AXI_CLK_SEL,     {clk::AXI,                 clk::AHB,           kNoClock,        kNoClock,        kNoClock,        kNoClock}},        // CBCMR[1]: slot 1 is AHB
    {clk::GPU3D_CORE_CLK_SEL,    {kMmdcCh0,                 clk::PLL3,          clk::PLL2_PFD1,  clk::PLL2_PFD2,  kNoClock,        kNoClock}},        // CBCMR[5:4]: slot 0 is the MMDC channel 0 clock, not PRE_PERIPH_CLK_SEL
    {clk::GPU3D_SHADER_CLK_SEL,  {kMmdcCh0,                 clk::PLL3,          clk::PLL2_PFD1,  clk::PLL3_PFD0,  kNoClock,        kNoClock}},        // CBCMR[9:8]: slot 0 is the MMDC channel 0 clock, slot 3 PLL3 PFD0
    {clk::PCIE_AXI_CLK_SEL,      {clk::AXI,                 clk::AHB,           kNoClock,        kNoClock,        kNoClock,        kNoClock}},        // CBCMR[10]: slot 1 is AHB
    {clk::VDOAXI_CLK_SEL,        {clk::AXI,                 clk::AHB,           kNoClock,        kNoClock,        kNoClock,        kNoClock}},        // CBCMR[11]: slot 1 is AHB
    {clk::PERIPH_CLK2_SEL,       {clk::PLL3,                kOscillator,        kOscillator,     kNoClock,        kNoClock,        kNoClock}},        // CBCMR[13:12]: slot 1 is the oscillator, slot 2 PLL2's bypass source (the oscillator)
    {clk::LDB_DI0_CLK_SEL,       {clk::PLL5,                clk::PLL2_PFD0,     clk::PLL2_PFD2,  kMmdcCh1,        clk::PLL3,       kNoClock}},        // CS2CDR[11:9]: slot 3 is the MMDC channel 1 clock after its gate
    {clk::LDB_DI1_CLK_SEL,       {clk::PLL5,                clk::PLL2_PFD0,     clk::PLL2_PFD2,  kMmdcCh1,        clk::PLL3,       kNoClock}},        // CS2CDR[14:12]: slot 3 as LDB_DI0_CLK_SEL
    {clk::HSI_TX_CLK_SEL,        {clk::PLL3_DIV4,           clk::PLL2_PFD2,     kNoClock,        kNoClock,        kNoClock,        kNoClock}},        // CDCDR[28]: slot 0 is PLL3/4 (120 MHz), not PLL3 PFD0
    {clk::IPU1_DI0_CLK_SEL,      {clk::IPU1_DI0_PODF,       clk::IPP_DI0_CLK,   clk::IPP_DI1_CLK, clk::LDB_DI0_CLK, clk::LDB_DI1_CLK, kNoClock}},      // CHSCCDR[2:0]: slots 3, 4 are the LDB gates after their dividers
    {clk::IPU1_DI0_PRE_CLK_SEL,  {kMmdcCh0,                 clk::PLL3,          clk::PLL5,       clk::PLL2_PFD0,  clk::PLL2_PFD2,  clk::PLL3_PFD1}},  // CHSCCDR[8:6]: slot 0 is the MMDC channel 0 clock
    {clk::IPU1_DI1_CLK_SEL,      {clk::IPU1_DI1_PODF,       clk::IPP_DI0_CLK,   clk::IPP_DI1_CLK, clk::LDB_DI0_CLK, clk::LDB_DI1_CLK, kNoClock}},      // CHSCCDR[11:9]: as IPU1_DI0_CLK_SEL
    {clk::IPU1_DI1_PRE_CLK_SEL,  {kMmdcCh0,                 clk::PLL3,          clk::PLL5,       clk::PLL2_PFD0,  clk::PLL2_PFD2,  clk::PLL3_PFD1}},  // CHSCCDR[17:15]: slot 0 is the MMDC channel 0 clock
    {clk::IPU2_DI0_CLK_SEL,      {clk::IPU2_DI0_PODF,       clk::IPP_DI0_CLK,   clk::IPP_DI1_CLK, clk::LDB_DI0_CLK, clk::LDB_DI1_CLK, kNoClock}},      // CSCDR2[2:0]: as IPU1_DI0_CLK_SEL
    {clk::IPU2_DI0_PRE_CLK_SEL,  {kMmdcCh0,                 clk::PLL3,          clk::PLL5,       clk::PLL2_PFD0,  clk::PLL2_PFD2,  clk::PLL3_PFD1}},  // CSCDR2[8:6]: slot 0 is the MMDC channel 0 clock
    {clk::IPU2_DI1_CLK_SEL,      {clk::IPU2_DI1_PODF,       clk::IPP_DI0_CLK,   clk::IPP_DI1_CLK, clk::LDB_DI0_CLK, clk::LDB_DI1_CLK, kNoClock}},      // CSCDR2[11:9]: as IPU1_DI0_CLK_SEL
    {clk::IPU2_DI1_PRE_CLK_SEL,  {kMmdcCh0,                 clk::PLL3,          clk::PLL5,       clk::PLL2_PFD0,  clk::PLL2_PFD2,  clk::PLL3_PFD1}},  // CSCDR2[17:15]: slot 0 is the MMDC channel 0 clock
    {clk::IPU1_HSP_CLK_SEL,      {kMmdcCh0,                 clk::PLL2_PFD2,     clk::PLL3_DIV4,  clk::PLL3_PFD1,  kNoClock,        kNoClock}},        // CSCDR3[10:9]: slot 0 is the MMDC channel 0 clock, slot 3 PLL3 PFD1
    {clk::IPU2_HSP_CLK_SEL,      {kMmdcCh0,                 clk::PLL2_PFD2,     clk::PLL3_DIV4,  clk::PLL3_PFD1,  kNoClock,        kNoClock}},        // CSCDR3[15:14]: slot 0 is the MMDC channel 0 clock, slot 3 PLL3 PFD1
};

// The chip's dividers and gates fed otherwise than the model's table says.
constexpr ParentRow kSiliconParents[] = {
    // clock                      parent on the chip         register field, what the chip does
    {clk::ARM,                   kPll1Sw},                // CACRR[2:0] divides PLL1_SW (CCSR[2]), not PLL1 itself
    {clk::MMDC_CH1_AXI,          clk::PERIPH2_CLK_SEL},   // CBCDR[5:3] divides the peripheral2 clock, after PERIPH2_CLK_SEL
    {clk::AHB,                   clk::PERIPH_CLK_SEL},    // CBCDR[12:10] divides the peripheral clock, after PERIPH_CLK_SEL
    {clk::MMDC_CH0_AXI,          clk::PERIPH_CLK_SEL},    // CBCDR[21:19] divides the peripheral clock, after PERIPH_CLK_SEL
    {clk::UART_CLK_PODF,         clk::PLL3_PFD1_DIV6},    // CSCDR1[5:0] divides PLL3/6 (80 MHz), the clock that id 13 is on the chip
    {clk::APBHDMA_CLK,           clk::USDHC3_CLK},        // CCGR0[5:4]: after the uSDHC3 gate
    {clk::CAN1_SERIAL_CLK,       clk::CAN_CLK},           // CCGR0[17:16]: the CAN root (CSCMR2[7:2], PLL3/8), not the ECSPI root
    {clk::CAN2_SERIAL_CLK,       clk::CAN_CLK},           // CCGR0[21:20]: the CAN root
    {clk::ENET_CLK,              clk::IPG},               // CCGR1[11:10]: the ENET's register clock is IPG
    {clk::EPIT1_CLK,             clk::IPG},               // CCGR1[13:12]: IPG, not PERCLK
    {clk::EPIT2_CLK,             clk::IPG},               // CCGR1[15:14]: IPG, not PERCLK
    {clk::HDMI_TX_ISFRCLK,       kMipiCoreCfg},           // CCGR2[5:4]: after the CCGR3[17:16] gate it shares with MIPI_CLK
    {clk::IPSYNC3_CLK,           clk::VDOAXI_CLK},        // CCGR2[27:26]: the VDOA gate, after the VDO AXI gate
    {clk::LDB_DI0_CLK,           clk::LDB_DI0_IPU},       // CCGR3[13:12]: after the LDB divider (÷3.5 or ÷7), not before it
    {clk::LDB_DI1_CLK,           clk::LDB_DI1_IPU},       // CCGR3[15:14]: after the LDB divider
    {clk::MLB_CLK,               clk::AXI},               // CCGR3[19:18]: AXI, not AHB
    {clk::OPENVG_CLK,            clk::AXI},               // CCGR3[31:30]: the OpenVG AXI clock, on AXI
    {clk::SYSTEM_125M_CLK,       clk::PCIE_AXI_CLK_SEL},  // CCGR4[1:0]: the PCIe AXI gate, after PCIE_AXI_CLK_SEL
    {clk::PL301_MX6QPER1_CLK,    clk::USDHC3_CLK},        // CCGR4[13:12]: the BCH gate, after the uSDHC3 gate
    {clk::RAWNAND1_CLK,          clk::USDHC3_CLK},        // CCGR4[25:24]: after the uSDHC3 gate
    {clk::RAWNAND2_CLK,          clk::USDHC4_CLK},        // CCGR4[27:26]: after the uSDHC4 gate
    {clk::RAWNAND3_CLK,          clk::IOMUX_IPT_CLK},     // CCGR4[29:28]: after the ENFC gate, CCGR2[15:14]
    {clk::RAWNAND4_CLK,          clk::USDHC3_CLK},        // CCGR4[31:30]: after the uSDHC3 gate
    {clk::SYSTEM_100M_CLK,       clk::AHB},               // CCGR5[5:4]: the SATA gate, on AHB
};

// The seven PFDs: outputs of PLL2 (PFD_528) and PLL3 (PFD_480), not sources
// of their own. Reset FRAC: PFD_528 0x1018101B, PFD_480 0x1311100C.
constexpr PfdRow kSiliconPfds[] = {
    // clock               PLL          register    byte  reset FRAC
    {clk::PLL2_PFD0,       clk::PLL2,   "PFD_528",  0,    27},  // 528 MHz × 18 / 27 = 352 MHz
    {clk::PLL2_PFD1,       clk::PLL2,   "PFD_528",  1,    16},  // 594 MHz
    {clk::PLL2_PFD2,       clk::PLL2,   "PFD_528",  2,    24},  // 396 MHz
    {clk::PLL3_PFD0,       clk::PLL3,   "PFD_480",  0,    12},  // 480 MHz × 18 / 12 = 720 MHz
    {clk::PLL3_PFD1,       clk::PLL3,   "PFD_480",  1,    16},  // 540 MHz
    {clk::PLL3_PFD2,       clk::PLL3,   "PFD_480",  2,    17},  // 508235294 Hz
    {clk::PLL3_PFD3,       clk::PLL3,   "PFD_480",  3,    19},  // 454736842 Hz
};

// Fixed dividers that are other clocks on the chip.
constexpr FixedDividerRow kSiliconFixedDividers[] = {
    // clock                 label             parent       divisor
    {clk::PLL3_PFD1_DIV6,    "PLL3/6",         clk::PLL3,   6},   // the UART root's 80 MHz source; the chip has no PLL3 PFD1/6
    {clk::PLL3_PFD1_DIV20,   "PLL3 PFD1/20",   clk::PLL3_PFD1, 20},  // the 27 MHz video clock: PLL3 PFD1 / 20, as the model divides it
};

// The LVDS dividers: ÷3.5 or ÷7 as a CSCMR2 bit says, not always ÷7.
constexpr LdbDividerRow kSiliconLdbDividers[] = {
    // clock                 parent                  CSCMR2 bit
    {clk::LDB_DI0_IPU,       clk::LDB_DI0_CLK_SEL,   10},  // LDB_DI0_IPU_DIV: 0 → ÷3.5, 1 → ÷7
    {clk::LDB_DI1_IPU,       clk::LDB_DI1_CLK_SEL,   11},  // LDB_DI1_IPU_DIV: 0 → ÷3.5, 1 → ÷7
};
// What CKO1 selects, by CCOSR[3:0] (CLKO1_SEL).
constexpr ClockId kCko1Inputs[] = {
    clk::PLL3,              clk::PLL2,              clk::PLL1,              clk::PLL5,               //  0..3: PLL3, PLL2, PLL1, PLL5 after its post divider
    clk::PLL3_PFD1_DIV20,   clk::AXI,               clk::IOMUX_IPT_CLK,     clk::IPU1_IPU_DI0_CLK,   //  4..7: 27 MHz video clock, AXI, the ENFC gate, IPU1 DI0
    clk::IPU1_IPU_DI1_CLK,  clk::IPU2_IPU_DI0_CLK,  clk::IPU2_IPU_DI1_CLK,  clk::AHB,                //  8..11
    clk::IPG,               clk::PERCLK,            kCkil,                  clk::PLL4,               // 12..15: IPG, the IPG_PER root, CKIL, PLL4 after its post divider
};

// What CKO2 selects, by CCOSR[20:16] (CLKO2_SEL); kNoClock where the chip
// selects nothing.
constexpr ClockId kCko2Inputs[] = {
    kMmdcCh0,               kMmdcCh1,               clk::USDHC4_CLK,        clk::USDHC1_CLK,         //  0..3
    clk::GPU2D_AXI_CLK_SEL, kNoClock,               clk::ECSPI_CLK_PODF,    clk::GPU3D_AXI_CLK_SEL,  //  4..7: the ECSPI root
    clk::USDHC3_CLK,        kNoClock,               clk::ARM,               clk::IPU1_IPU_CLK,       //  8..11
    clk::IPU2_IPU_CLK,      clk::VDOAXI_CLK,        kOscillator,            clk::GPU2D_CLK,          // 12..15
    clk::GPU3D_CLK,         clk::USDHC2_CLK,        clk::SSI1_CLK,          clk::SSI2_CLK,           // 16..19
    clk::SSI3_CLK,          clk::GPU3D_SHADER,      clk::VPU_CLK,           clk::CAN_CLK,            // 20..23: the CAN root
    clk::LDB_DI0_CLK,       clk::LDB_DI1_CLK,       clk::ESAI_CLK,          clk::EIM_SLOW_CLK,       // 24..27
    clk::UART_SERIAL_CLK,   clk::SPDIF_CLK,         clk::ASRC_CLK,          clk::MIPI_CLK,           // 28..31: MIPI_CLK is the HSI TX gate
};

// What the CLKO1 pad drives, by CCOSR[8] (CLK_OUT_SEL).
constexpr ClockId kClko1Inputs[] = {kCko1, kCko2};

// The rates the run gives the CLK1 and CLK2 pad inputs, in Hz.
struct PadRates {
    std::uint32_t clk1Hz = 0;
    std::uint32_t clk2Hz = 0;
};

// A clock of the silicon wiring that the model has no node for, one row per
// clock, in ClockId order within its table: a selector's inputs are the list
// it selects from, a divider's and a gate's parent is given. The field is
// `shift` and `width` of the register named (a CCM register, or an analog
// one, which the run's analog registers give).
struct AddedRow {
    ClockId clock;
    const char* label;
    ClockKind kind;
    ClockId parent;            // kNoClock for a selector
    const ClockId* inputs;     // a selector's inputs by field value
    std::uint32_t inputCount;
    const char* registerName;
    std::uint32_t shift;
    std::uint32_t width;
};

constexpr AddedRow kSiliconOutputs[] = {
    // clock       label         kind                    parent       selector inputs     register  shift width
    {kCko1Sel,    "CKO1_SEL",   ClockKind::Selector,    kNoClock,    kCko1Inputs,   16,  "CCOSR",  0,    4},  // CCOSR[3:0]   CLKO1_SEL
    {kCko1Podf,   "CKO1_PODF",  ClockKind::Divider,     kCko1Sel,    nullptr,       0,   "CCOSR",  4,    3},  // CCOSR[6:4]   CLKO1_DIV: ÷1..÷8
    {kCko1,       "CKO1",       ClockKind::Gate,        kCko1Podf,   nullptr,       0,   "CCOSR",  7,    1},  // CCOSR[7]     CLKO1_EN
    {kCko2Sel,    "CKO2_SEL",   ClockKind::Selector,    kNoClock,    kCko2Inputs,   32,  "CCOSR",  16,   5},  // CCOSR[20:16] CLKO2_SEL
    {kCko2Podf,   "CKO2_PODF",  ClockKind::Divider,     kCko2Sel,    nullptr,       0,   "CCOSR",  21,   3},  // CCOSR[23:21] CLKO2_DIV: ÷1..÷8
    {kCko2,       "CKO2",       ClockKind::Gate,        kCko2Podf,   nullptr,       0,   "CCOSR",  24,   1},  // CCOSR[24]    CLKO2_EN; the CLKO2 pad
    {kClko1,      "CLKO1",      ClockKind::Selector,    kNoClock,    kClko1Inputs,  2,   "CCOSR",  8,    1},  // CCOSR[8]     CLK_OUT_SEL: CKO1 or CKO2 on the CLKO1 pad
};

// What the step clock and PLL1_SW select, by field value.
constexpr ClockId kStepInputs[] = {kOscillator, clk::PLL2_PFD2};
constexpr ClockId kPll1SwInputs[] = {clk::PLL1, kStep};
// What a PLL's bypass selector selects, by BYPASS_CLK_SRC; 3 is reserved.
constexpr ClockId kBypassSourceInputs[] = {kOscillator, kPadClk1, kPadClk2, kNoClock};

constexpr AddedRow kSiliconAdded[] = {
    // clock            label              kind                  parent                selector inputs            register     shift width
    {kStep,            "STEP",            ClockKind::Selector,  kNoClock,             kStepInputs,          2,  "CCSR",      8,    1},  // CCSR[8] STEP_SEL: the 24 MHz oscillator, or PLL2 PFD2
    {kPll1Sw,          "PLL1_SW",         ClockKind::Selector,  kNoClock,             kPll1SwInputs,        2,  "CCSR",      2,    1},  // CCSR[2] PLL1_SW_CLK_SEL: PLL1, or the step clock while PLL1 changes
    {kPll1BypassSrc,   "PLL1_BYPASS_SRC", ClockKind::Selector,  kNoClock,             kBypassSourceInputs,  4,  "PLL_ARM",   14,   2},  // PLL_ARM[15:14] BYPASS_CLK_SRC: oscillator, CLK1 pad, CLK2 pad, reserved
    {kPll2BypassSrc,   "PLL2_BYPASS_SRC", ClockKind::Selector,  kNoClock,             kBypassSourceInputs,  4,  "PLL_SYS",   14,   2},  // PLL_SYS[15:14] BYPASS_CLK_SRC
    {kPll3BypassSrc,   "PLL3_BYPASS_SRC", ClockKind::Selector,  kNoClock,             kBypassSourceInputs,  4,  "PLL_USB1",  14,   2},  // PLL_USB1[15:14] BYPASS_CLK_SRC
    {kPll4BypassSrc,   "PLL4_BYPASS_SRC", ClockKind::Selector,  kNoClock,             kBypassSourceInputs,  4,  "PLL_AUDIO", 14,   2},  // PLL_AUDIO[15:14] BYPASS_CLK_SRC
    {kPll5BypassSrc,   "PLL5_BYPASS_SRC", ClockKind::Selector,  kNoClock,             kBypassSourceInputs,  4,  "PLL_VIDEO", 14,   2},  // PLL_VIDEO[15:14] BYPASS_CLK_SRC
    {kMipiCoreCfg,     "MIPI_CORE_CFG",   ClockKind::Gate,      clk::PLL3_PFD1_DIV20, nullptr,              0,  "CCGR3",     16,   2},  // CCGR3[17:16]: the gate the HDMI's 27 MHz clock shares with MIPI_CLK (HSI TX)
};

// The PLLs: BYPASS (bit 16 of the control register) selects between the
// locked PLL and its bypass selector, and ENABLE (bit 13) gates the output
// after that selector, so a bypassed PLL with ENABLE clear gives 0 Hz. The
// rates, and PLL4's and PLL5's dividers after them, are pll_rates' (the
// chip's rules there: MISC2's AUDIO_DIV, bit 15, does not divide PLL4 on the
// 6Quad, which has no such divider: PLL4 passes 1:1).
struct PllRow {
    ClockId clock;
    const char* controlRegister;
    ClockId bypassSource;
};

constexpr PllRow kSiliconPlls[] = {
    // clock      control register  bypass source
    {clk::PLL1,   "PLL_ARM",        kPll1BypassSrc},  // PLL_ARM[16] BYPASS, [13] ENABLE after it
    {clk::PLL2,   "PLL_SYS",        kPll2BypassSrc},  // PLL_SYS[16] BYPASS, [13] ENABLE after it
    {clk::PLL3,   "PLL_USB1",       kPll3BypassSrc},  // PLL_USB1[16] BYPASS, [13] ENABLE after it
    {clk::PLL4,   "PLL_AUDIO",      kPll4BypassSrc},  // PLL_AUDIO[16] BYPASS, [13] ENABLE; MISC2[15] fixed 1:1 on the 6Quad
    {clk::PLL5,   "PLL_VIDEO",      kPll5BypassSrc},  // PLL_VIDEO[16] BYPASS, [13] ENABLE; MISC2[31:30] divides
};
// clang-format on

}  // namespace wiring
