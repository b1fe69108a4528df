/*
 * Holds the whole modelled clock tree as one object. Every node is a data member whose initialiser
 * gives its label, register field and parents, so building the tree is only member construction,
 * and the wiring stays fixed for the object's lifetime. Parents are raw pointers into sibling
 * members, so pointers returned by find() point into this object. Rates are never stored: asking a
 * gate for its rate walks the member pointers up through dividers and selectors to a fixed node,
 * reading each field on the way. The comment beside each member gives its identifier.
 */
#pragma once
// The i.MX 6Quad clock tree: 196 clock nodes held by value, wired to their
// parents at construction. Building or destroying the tree touches no
// register; every rate, parent and gate state is read live through the nodes.
//
// The RegisterWindow base must be set before a tree is built: each
// register-backed node turns its physical register address into the mapped
// address when it is constructed.
#include <cstdint>

#include "ccm_registers.h"
#include "clock.h"
#include "clock_ids.h"
#include "register_window.h"

// Identifiers run from 0 to kClockCount - 1. Tests size per-clock tables by this constant and
// index the model's tsv rows 0..195. An id at or above it, such as the silicon wiring's output
// clocks 196..202, is not a node of this tree.
constexpr ClockId kClockCount = 196;

class ClockTree {
public:
    // Member initialisers run in declaration order. For example, PERIPH2_CLK2 (21) stores the
    // address of PERIPH2_CLK2_SEL (42) before that member exists; this is sound because
    // constructors only keep the pointer and never call through it. Each divider, selector and
    // gate calls RegisterWindow::mappedAddress here, so a base set after construction is not seen
    // by this tree.
    ClockTree();
    // Parents point at members of this very object: a copy would refer back
    // into the original.
    ClockTree(const ClockTree&) = delete;
    // No move constructor is declared, so a move falls back to the deleted copy and is refused as
    // well.
    ClockTree& operator=(const ClockTree&) = delete;

    // The node for an identifier 0..195, or nullptr for any other value.
    // Constant time: a jump on the identifier.
    Clock* find(ClockId id);

private:
    // clang-format off
    // Members are declared, so built, in identifier order except that PLL3/4
    // (12) follows the two PLL3 PFD1 dividers (13, 14). A parent may be a
    // member built later: construction only records its address.
    //
    // Each row: ClockId, kind, member, then the constructor arguments:
    //   FixedClock         label, rate in Hz
    //   FixedDividerClock  label, parent, divisor
    //   DividerClock       label, register, field width in bits, shift, parent
    //   SelectorClock      label, register, field width in bits, shift, inputs for field values 0..5
    /*   0 */ FixedClock        pll1_              {"PLL1",                      792000000};
    /*   1 */ FixedClock        pll2_              {"PLL2",                      528000000};
    /*   2 */ FixedClock        pll2Pfd0_          {"PLL2 PFD0",                 352000000};
    /*   3 */ FixedClock        pll2Pfd1_          {"PLL2 PFD1",                 594000000};
    /*   4 */ FixedClock        pll2Pfd2_          {"PLL2 PFD2",                 396000000};
    /*   5 */ FixedClock        pll3_              {"PLL3",                      480000000};
    /*   6 */ FixedClock        pll3Pfd0_          {"PLL3 PFD0",                 720000000};
    /*   7 */ FixedClock        pll3Pfd1_          {"PLL3 PFD1",                 540000000};
    /*   8 */ FixedClock        pll3Pfd2_          {"PLL3 PFD2",                 508200000};
    /*   9 */ FixedClock        pll3Pfd3_          {"PLL3 PFD3",                 454700000};
    /*  10 */ FixedClock        pll4_              {"PLL4",                      630000000};
    /*  11 */ FixedClock        pll5_              {"PLL5",                      630000000};
    /*  13 */ FixedDividerClock pll3Pfd1Div6_      {"PLL3 PFD1/6",          &pll3Pfd1_,      6};
    /*  14 */ FixedDividerClock pll3Pfd1Div20_     {"PLL3 PFD1/6",          &pll3Pfd1_,     20};
    /*  12 */ FixedDividerClock pll3Div4_          {"PLL3/4",               &pll3_,          4};
    /*  15 */ FixedClock        ref100M_           {"100M",                      100000000};
    /*  16 */ FixedClock        ref125M_           {"125M",                      125000000};
    /*  17 */ FixedClock        ref133M_           {"133M",                      133000000};
    /*  18 */ FixedClock        ippDi0Clk_         {"IPP_DI0_CLK",                       0};
    /*  19 */ FixedClock        ippDi1Clk_         {"IPP_DI1_CLK",                       0};
    /*  20 */ DividerClock      arm_               {"ARM",                  ccm::CACRR,      3,  0, &pll1_};
    /*  21 */ DividerClock      periph2Clk2_       {"PERIPH2_CLK2",         ccm::CBCDR,      3,  0, &periph2Clk2Sel_};
    /*  22 */ DividerClock      mmdcCh1Axi_        {"MMDC_CH1_AXI",         ccm::CBCDR,      3,  3, &prePeriph2ClkSel_};
    /*  23 */ SelectorClock     axiSel_            {"AXI_SEL",              ccm::CBCDR,      1,  6, &periphClkSel_,      &axiAltSel_,   nullptr,     nullptr,        nullptr,     nullptr};
    /*  24 */ SelectorClock     axiAltSel_         {"AXI_ALT_SEL",          ccm::CBCDR,      1,  7, &pll2Pfd2_,          &pll3Pfd1_,    nullptr,     nullptr,        nullptr,     nullptr};
    /*  25 */ DividerClock      ipg_               {"IPG",                  ccm::CBCDR,      2,  8, &ahb_};
    /*  26 */ DividerClock      ahb_               {"AHB",                  ccm::CBCDR,      3, 10, &prePeriphClkSel_};
    /*  27 */ DividerClock      axi_               {"AXI",                  ccm::CBCDR,      3, 16, &axiSel_};
    /*  28 */ DividerClock      mmdcCh0Axi_        {"MMDC_CH0_AXI",         ccm::CBCDR,      3, 19, &prePeriphClkSel_};
    /*  29 */ SelectorClock     periphClkSel_      {"PERIPH_CLK_SEL",       ccm::CBCDR,      1, 25, &pll2_,              &periphClk2_,  nullptr,     nullptr,        nullptr,     nullptr};
    /*  30 */ SelectorClock     periph2ClkSel_     {"PERIPH2_CLK_SEL",      ccm::CBCDR,      1, 26, &pll2_,              &periph2Clk2_, nullptr,     nullptr,        nullptr,     nullptr};
    /*  31 */ DividerClock      periphClk2_        {"PERIPH_CLK2",          ccm::CBCDR,      3, 27, &periphClk2Sel_};
    /*  32 */ SelectorClock     gpu2dAxiClkSel_    {"GPU2D_AXI_CLK_SEL",    ccm::CBCMR,      1,  0, &axi_,               &ref133M_,     nullptr,     nullptr,        nullptr,     nullptr};
    /*  33 */ SelectorClock     gpu3dAxiClkSel_    {"GPU3D_AXI_CLK_SEL",    ccm::CBCMR,      1,  1, &axi_,               &ref133M_,     nullptr,     nullptr,        nullptr,     nullptr};
    /*  34 */ SelectorClock     gpu3dCoreClkSel_   {"GPU3D_CORE_CLK_SEL",   ccm::CBCMR,      2,  4, &prePeriphClkSel_,   &pll3_,        &pll2Pfd1_,  &pll2Pfd2_,     nullptr,     nullptr};
    /*  35 */ SelectorClock     gpu3dShaderClkSel_ {"GPU3D_SHADER_CLK_SEL", ccm::CBCMR,      2,  8, &prePeriphClkSel_,   &pll3_,        &pll2Pfd1_,  &pll2Pfd2_,     nullptr,     nullptr};
    /*  36 */ SelectorClock     pcieAxiClkSel_     {"PCIE_AXI_CLK_SEL",     ccm::CBCMR,      1, 10, &axi_,               &ref133M_,     nullptr,     nullptr,        nullptr,     nullptr};
    /*  37 */ SelectorClock     vdoaxiClkSel_      {"VDOAXI_CLK_SEL",       ccm::CBCMR,      1, 11, &axi_,               &ref133M_,     nullptr,     nullptr,        nullptr,     nullptr};
    /*  38 */ SelectorClock     periphClk2Sel_     {"PERIPH_CLK2_SEL",      ccm::CBCMR,      2, 12, &pll3_,              &pll1_,        &pll2_,      nullptr,        nullptr,     nullptr};
    /*  39 */ SelectorClock     vpuAxiClkSel_      {"VPU_AXI_CLK_SEL",      ccm::CBCMR,      2, 14, &axi_,               &pll2Pfd2_,    &pll2Pfd0_,  nullptr,        nullptr,     nullptr};
    /*  40 */ SelectorClock     gpu2dClkSel_       {"GPU2D_CLK_SEL",        ccm::CBCMR,      2, 16, &axi_,               &pll3_,        &pll2Pfd0_,  &pll2Pfd2_,     nullptr,     nullptr};
    /*  41 */ SelectorClock     prePeriphClkSel_   {"PRE_PERIPH_CLK_SEL",   ccm::CBCMR,      2, 18, &pll2_,              &pll2Pfd2_,    &pll2Pfd0_,  &pll2Pfd2Div2_, nullptr,     nullptr};
    /*  42 */ SelectorClock     periph2Clk2Sel_    {"PERIPH2_CLK2_SEL",     ccm::CBCMR,      1, 20, &pll3_,              &pll2_,        nullptr,     nullptr,        nullptr,     nullptr};
    /*  43 */ SelectorClock     prePeriph2ClkSel_  {"PRE_PERIPH2_CLK_SEL",  ccm::CBCMR,      2, 21, &pll2_,              &pll2Pfd2_,    &pll2Pfd0_,  &pll2Pfd2Div2_, nullptr,     nullptr};
    /*  44 */ DividerClock      gpu2dCoreClk_      {"GPU2D_CORE_CLK",       ccm::CBCMR,      3, 23, &gpu2dClkSel_};
    /*  45 */ DividerClock      gpu3dCore_         {"GPU3D_CORE",           ccm::CBCMR,      3, 26, &gpu3dCoreClkSel_};
    /*  46 */ DividerClock      gpu3dShader_       {"GPU3D_SHADER",         ccm::CBCMR,      3, 29, &gpu3dShaderClkSel_};
    /*  47 */ FixedDividerClock pll2Pfd2Div2_      {"PLL2_PFD2/2",          &pll2Pfd2_,      2};
    /*  48 */ DividerClock      perclk_            {"PERCLK",               ccm::CSCMR1,     6,  0, &ipg_};
    /*  49 */ SelectorClock     ssi1ClkSel_        {"SSI1_CLK_SEL",         ccm::CSCMR1,     2, 10, &pll3Pfd2_,          &pll3Pfd3_,    &pll4_,      nullptr,        nullptr,     nullptr};
    /*  50 */ SelectorClock     ssi2ClkSel_        {"SSI2_CLK_SEL",         ccm::CSCMR1,     2, 12, &pll3Pfd2_,          &pll3Pfd3_,    &pll4_,      nullptr,        nullptr,     nullptr};
    /*  51 */ SelectorClock     ssi3ClkSel_        {"SSI3_CLK_SEL",         ccm::CSCMR1,     2, 14, &pll3Pfd2_,          &pll3Pfd3_,    &pll4_,      nullptr,        nullptr,     nullptr};
    /*  52 */ SelectorClock     usdhc1ClkSel_      {"USDHC1_CLK_SEL",       ccm::CSCMR1,     1, 16, &pll2Pfd2_,          &pll2Pfd0_,    nullptr,     nullptr,        nullptr,     nullptr};
    /*  53 */ SelectorClock     usdhc2ClkSel_      {"USDHC2_CLK_SEL",       ccm::CSCMR1,     1, 17, &pll2Pfd2_,          &pll2Pfd0_,    nullptr,     nullptr,        nullptr,     nullptr};
    /*  54 */ SelectorClock     usdhc3ClkSel_      {"USDHC3_CLK_SEL",       ccm::CSCMR1,     1, 18, &pll2Pfd2_,          &pll2Pfd0_,    nullptr,     nullptr,        nullptr,     nullptr};
    /*  55 */ SelectorClock     usdhc4ClkSel_      {"USDHC4_CLK_SEL",       ccm::CSCMR1,     1, 19, &pll2Pfd2_,          &pll2Pfd0_,    nullptr,     nullptr,        nullptr,     nullptr};
    /*  56 */ DividerClock      aclk_              {"ACLK",                 ccm::CSCMR1,     3, 20, &aclkSel_};
    /*  57 */ DividerClock      aclkEimSlow_       {"ACLK_EIM_SLOW",        ccm::CSCMR1,     3, 23, &aclkEimSlowSel_};
    /*  58 */ SelectorClock     aclkSel_           {"ACLK_SEL",             ccm::CSCMR1,     2, 27, &pll2Pfd2_,          &pll3_,        &axi_,       &pll2Pfd0_,     nullptr,     nullptr};
    /*  59 */ SelectorClock     aclkEimSlowSel_    {"ACLK_EIM_SLOW_SEL",    ccm::CSCMR1,     2, 29, &axi_,               &pll3_,        &pll2Pfd2_,  &pll2Pfd0_,     nullptr,     nullptr};
    /*  60 */ FixedDividerClock pll3Div8_          {"PLL3/8",               &pll3_,          8};
    /*  61 */ DividerClock      canClk_            {"CAN_CLK",              ccm::CSCMR2,     6,  2, &pll3Div8_};
    /*  62 */ FixedDividerClock ldbDi0Ipu_         {"LDB_DI0_IPU",          &ldbDi0ClkSel_,  7};
    /*  63 */ FixedDividerClock ldbDi1Ipu_         {"LDB_DI1_IPU",          &ldbDi1ClkSel_,  7};
    /*  64 */ SelectorClock     esaiClkSel_        {"ESAI_CLK_SEL",         ccm::CSCMR2,     2, 19, &pll4_,              &pll3Pfd2_,    &pll3Pfd3_,  &pll3_,         nullptr,     nullptr};
    /*  65 */ DividerClock      uartClkPodf_       {"UART_CLK_PODF",        ccm::CSCDR1,     6,  0, &pll3Pfd1Div6_};
    /*  66 */ DividerClock      usdhc1Podf_        {"USDHC1_PODF",          ccm::CSCDR1,     3, 11, &usdhc1ClkSel_};
    /*  67 */ DividerClock      usdhc2Podf_        {"USDHC2_PODF",          ccm::CSCDR1,     3, 16, &usdhc2ClkSel_};
    /*  68 */ DividerClock      usdhc3Podf_        {"USDHC3_PODF",          ccm::CSCDR1,     3, 19, &usdhc3ClkSel_};
    /*  69 */ DividerClock      usdhc4Podf_        {"USDHC4_PODF",          ccm::CSCDR1,     3, 22, &usdhc4ClkSel_};
    /*  70 */ DividerClock      vpuAxiPodf_        {"VPU_AXI_PODF",         ccm::CSCDR1,     3, 25, &vpuAxiClkSel_};
    /*  71 */ DividerClock      ssi1ClkPodf_       {"SSI1_CLK_PODF",        ccm::CS1CDR,     6,  0, &ssi1ClkPred_};
    /*  72 */ DividerClock      ssi1ClkPred_       {"SSI1_CLK_PRED",        ccm::CS1CDR,     3,  6, &ssi1ClkSel_};
    /*  73 */ DividerClock      esaiClkPred_       {"ESAI_CLK_PRED",        ccm::CS1CDR,     3,  9, &esaiClkSel_};
    /*  74 */ DividerClock      ssi3ClkPodf_       {"SSI3_CLK_PODF",        ccm::CS1CDR,     6, 16, &ssi3ClkPred_};
    /*  75 */ DividerClock      ssi3ClkPred_       {"SSI3_CLK_PRED",        ccm::CS1CDR,     3, 22, &ssi3ClkSel_};
    /*  76 */ DividerClock      esaiClkPodf_       {"ESAI_CLK_PODF",        ccm::CS1CDR,     3, 25, &esaiClkPred_};
    /*  77 */ DividerClock      ssi2ClkPodf_       {"SSI2_CLK_PODF",        ccm::CS2CDR,     6,  0, &ssi2ClkPred_};
    /*  78 */ DividerClock      ssi2ClkPred_       {"SSI2_CLK_PRED",        ccm::CS2CDR,     3,  6, &ssi2ClkSel_};
    /*  79 */ SelectorClock     ldbDi0ClkSel_      {"LDB_DI0_CLK_SEL",      ccm::CS2CDR,     3,  9, &pll5_,              &pll2Pfd0_,    &pll2Pfd2_,  &mmdcCh1Axi_,   &pll3_,      nullptr};
    /*  80 */ SelectorClock     ldbDi1ClkSel_      {"LDB_DI1_CLK_SEL",      ccm::CS2CDR,     3, 12, &pll5_,              &pll2Pfd0_,    &pll2Pfd2_,  &mmdcCh1Axi_,   &pll3_,      nullptr};
    /*  81 */ SelectorClock     enfcClkSel_        {"ENFC_CLK_SEL",         ccm::CS2CDR,     2, 16, &pll2Pfd0_,          &pll2_,        &pll3_,      &pll2Pfd2_,     nullptr,     nullptr};
    /*  82 */ DividerClock      enfcClkPred_       {"ENFC_CLK_PRED",        ccm::CS2CDR,     3, 18, &enfcClkSel_};
    /*  83 */ DividerClock      enfcClkPodf_       {"ENFC_CLK_PODF",        ccm::CS2CDR,     6, 21, &enfcClkPred_};
    /*  84 */ SelectorClock     spdif1ClkSel_      {"SPDIF1_CLK_SEL",       ccm::CDCDR,      2,  7, &pll4_,              &pll3Pfd2_,    &pll3Pfd3_,  &pll3_,         nullptr,     nullptr};
    /*  85 */ DividerClock      spdif1ClkPodf_     {"SPDIF1_CLK_PODF",      ccm::CDCDR,      3,  9, &spdif1ClkPred_};
    /*  86 */ DividerClock      spdif1ClkPred_     {"SPDIF1_CLK_PRED",      ccm::CDCDR,      3, 12, &spdif1ClkSel_};
    /*  87 */ SelectorClock     spdif0ClkSel_      {"SPDIF0_CLK_SEL",       ccm::CDCDR,      2, 20, &pll4_,              &pll3Pfd2_,    &pll3Pfd3_,  &pll3_,         nullptr,     nullptr};
    /*  88 */ DividerClock      spdif0ClkPodf_     {"SPDIF0_CLK_PODF",      ccm::CDCDR,      3, 22, &spdif0ClkPred_};
    /*  89 */ DividerClock      spdif0ClkPred_     {"SPDIF0_CLK_PRED",      ccm::CDCDR,      3, 25, &spdif0ClkSel_};
    /*  90 */ SelectorClock     hsiTxClkSel_       {"HSI_TX_CLK_SEL",       ccm::CDCDR,      1, 28, &pll3Pfd0_,          &pll2Pfd2_,    nullptr,     nullptr,        nullptr,     nullptr};
    /*  91 */ DividerClock      hsiTxPodf_         {"HSI_TX_PODF",          ccm::CDCDR,      3, 29, &hsiTxClkSel_};
    /*  92 */ SelectorClock     ipu1Di0ClkSel_     {"IPU1_DI0_CLK_SEL",     ccm::CHSCCDR,    3,  0, &ipu1Di0Podf_,       &ippDi0Clk_,   &ippDi1Clk_, &ldbDi0Ipu_,    &ldbDi1Ipu_, nullptr};
    /*  93 */ DividerClock      ipu1Di0Podf_       {"IPU1_DI0_PODF",        ccm::CHSCCDR,    3,  3, &ipu1Di0PreClkSel_};
    /*  94 */ SelectorClock     ipu1Di0PreClkSel_  {"IPU1_DI0_PRE_CLK_SEL", ccm::CHSCCDR,    3,  6, &prePeriphClkSel_,   &pll3_,        &pll5_,      &pll2Pfd0_,     &pll2Pfd2_,  &pll3Pfd1_};
    /*  95 */ SelectorClock     ipu1Di1ClkSel_     {"IPU1_DI1_CLK_SEL",     ccm::CHSCCDR,    3,  9, &ipu1Di1Podf_,       &ippDi0Clk_,   &ippDi1Clk_, &ldbDi0Ipu_,    &ldbDi1Ipu_, nullptr};
    /*  96 */ DividerClock      ipu1Di1Podf_       {"IPU1_DI1_PODF",        ccm::CHSCCDR,    3, 12, &ipu1Di1PreClkSel_};
    /*  97 */ SelectorClock     ipu1Di1PreClkSel_  {"IPU1_DI1_PRE_CLK_SEL", ccm::CHSCCDR,    3, 15, &prePeriphClkSel_,   &pll3_,        &pll5_,      &pll2Pfd0_,     &pll2Pfd2_,  &pll3Pfd1_};
    /*  98 */ SelectorClock     ipu2Di0ClkSel_     {"IPU2_DI0_CLK_SEL",     ccm::CSCDR2,     3,  0, &ipu2Di0Podf_,       &ippDi0Clk_,   &ippDi1Clk_, &ldbDi0Ipu_,    &ldbDi1Ipu_, nullptr};
    /*  99 */ DividerClock      ipu2Di0Podf_       {"IPU2_DI0_PODF",        ccm::CSCDR2,     3,  3, &ipu2Di0PreClkSel_};
    /* 100 */ SelectorClock     ipu2Di0PreClkSel_  {"IPU2_DI0_PRE_CLK_SEL", ccm::CSCDR2,     3,  6, &prePeriphClkSel_,   &pll3_,        &pll5_,      &pll2Pfd0_,     &pll2Pfd2_,  &pll3Pfd1_};
    /* 101 */ SelectorClock     ipu2Di1ClkSel_     {"IPU2_DI1_CLK_SEL",     ccm::CSCDR2,     3,  9, &ipu2Di1Podf_,       &ippDi0Clk_,   &ippDi1Clk_, &ldbDi0Ipu_,    &ldbDi1Ipu_, nullptr};
    /* 102 */ DividerClock      ipu2Di1Podf_       {"IPU2_DI1_PODF",        ccm::CSCDR2,     3, 12, &ipu2Di1PreClkSel_};
    /* 103 */ SelectorClock     ipu2Di1PreClkSel_  {"IPU2_DI1_PRE_CLK_SEL", ccm::CSCDR2,     3, 15, &prePeriphClkSel_,   &pll3_,        &pll5_,      &pll2Pfd0_,     &pll2Pfd2_,  &pll3Pfd1_};
    /* 104 */ DividerClock      ecspiClkPodf_      {"ECSPI_CLK_PODF",       ccm::CSCDR2,     6, 19, &pll3Div8_};
    /* 105 */ SelectorClock     ipu1HspClkSel_     {"IPU1_HSP_CLK_SEL",     ccm::CSCDR3,     2,  9, &prePeriphClkSel_,   &pll2Pfd2_,    &pll3Div4_,  &pll2Pfd1_,     nullptr,     nullptr};
    /* 106 */ DividerClock      ipu1HspPodf_       {"IPU1_HSP_PODF",        ccm::CSCDR3,     3, 11, &ipu1HspClkSel_};
    /* 107 */ SelectorClock     ipu2HspClkSel_     {"IPU2_HSP_CLK_SEL",     ccm::CSCDR3,     2, 14, &prePeriphClkSel_,   &pll2Pfd2_,    &pll3Div4_,  &pll2Pfd1_,     nullptr,     nullptr};
    /* 108 */ DividerClock      ipu2HspPodf_       {"IPU2_HSP_PODF",        ccm::CSCDR3,     3, 16, &ipu2HspClkSel_};

    // Peripheral clock gates, one 2-bit field each in CCGR0..CCGR6.
    // Each row: ClockId, kind, member, label, register, shift, parent.
    /* 109 */ GateClock aipsTz1Clk_         {"AIPS_TZ1_CLK",          ccm::CCGR0,  0, &ahb_};
    /* 110 */ GateClock aipsTz2Clk_         {"AIPS_TZ2_CLK",          ccm::CCGR0,  2, &ahb_};
    /* 111 */ GateClock apbhdmaClk_         {"APBHDMA_CLK",           ccm::CCGR0,  4, &usdhc3Podf_};
    /* 112 */ GateClock asrcClk_            {"ASRC_CLK",              ccm::CCGR0,  6, &spdif1ClkPodf_};
    /* 113 */ GateClock caamSecureMemClk_   {"CAAM_SECURE_MEM_CLK",   ccm::CCGR0,  8, &ahb_};
    /* 114 */ GateClock caamWrapperAclkClk_ {"CAAM_WRAPPER_ACLK_CLK", ccm::CCGR0, 10, &ahb_};
    /* 115 */ GateClock caamWrapperIpgClk_  {"CAAM_WRAPPER_IPG_CLK",  ccm::CCGR0, 12, &ipg_};
    /* 116 */ GateClock can1Clk_            {"CAN1_CLK",              ccm::CCGR0, 14, &ipg_};
    /* 117 */ GateClock can1SerialClk_      {"CAN1_SERIAL_CLK",       ccm::CCGR0, 16, &ecspiClkPodf_};
    /* 118 */ GateClock can2Clk_            {"CAN2_CLK",              ccm::CCGR0, 18, &ipg_};
    /* 119 */ GateClock can2SerialClk_      {"CAN2_SERIAL_CLK",       ccm::CCGR0, 20, &ecspiClkPodf_};
    /* 120 */ GateClock armDbgClk_          {"ARM_DBG_CLK",           ccm::CCGR0, 22, &ahb_};
    /* 121 */ GateClock dcic1Clk_           {"DCIC1_CLK",             ccm::CCGR0, 24, &ipu1HspPodf_};
    /* 122 */ GateClock dcic2Clk_           {"DCIC2_CLK",             ccm::CCGR0, 26, &ipu2HspPodf_};
    /* 123 */ GateClock dtcpClk_            {"DTCP_CLK",              ccm::CCGR0, 28, &axi_};
    /* 124 */ GateClock ecspi1Clk_          {"ECSPI1_CLK",            ccm::CCGR1,  0, &ecspiClkPodf_};
    /* 125 */ GateClock ecspi2Clk_          {"ECSPI2_CLK",            ccm::CCGR1,  2, &ecspiClkPodf_};
    /* 126 */ GateClock ecspi3Clk_          {"ECSPI3_CLK",            ccm::CCGR1,  4, &ecspiClkPodf_};
    /* 127 */ GateClock ecspi4Clk_          {"ECSPI4_CLK",            ccm::CCGR1,  6, &ecspiClkPodf_};
    /* 128 */ GateClock ecspi5Clk_          {"ECSPI5_CLK",            ccm::CCGR1,  8, &ecspiClkPodf_};
    /* 129 */ GateClock enetClk_            {"ENET_CLK",              ccm::CCGR1, 10, &ahb_};
    /* 130 */ GateClock epit1Clk_           {"EPIT1_CLK",             ccm::CCGR1, 12, &perclk_};
    /* 131 */ GateClock epit2Clk_           {"EPIT2_CLK",             ccm::CCGR1, 14, &perclk_};
    /* 132 */ GateClock esaiClk_            {"ESAI_CLK",              ccm::CCGR1, 16, &esaiClkPodf_};
    /* 133 */ GateClock gptClk_             {"GPT_CLK",               ccm::CCGR1, 20, &ipg_};
    /* 134 */ GateClock gptSerialClk_       {"GPT_SERIAL_CLK",        ccm::CCGR1, 22, &perclk_};
    /* 135 */ GateClock gpu2dClk_           {"GPU2D_CLK",             ccm::CCGR1, 24, &gpu2dCoreClk_};
    /* 136 */ GateClock gpu3dClk_           {"GPU3D_CLK",             ccm::CCGR1, 26, &gpu3dCore_};
    /* 137 */ GateClock hdmiTxIahbclk_      {"HDMI_TX_IAHBCLK",       ccm::CCGR2,  0, &ahb_};
    /* 138 */ GateClock hdmiTxIsfrclk_      {"HDMI_TX_ISFRCLK",       ccm::CCGR2,  4, &pll3Pfd1Div20_};
    /* 139 */ GateClock i2c1SerialClk_      {"I2C1_SERIAL_CLK",       ccm::CCGR2,  6, &perclk_};
    /* 140 */ GateClock i2c2SerialClk_      {"I2C2_SERIAL_CLK",       ccm::CCGR2,  8, &perclk_};
    /* 141 */ GateClock i2c3SerialClk_      {"I2C3_SERIAL_CLK",       ccm::CCGR2, 10, &perclk_};
    /* 142 */ GateClock ocotpClk_           {"OCOTP_CLK",             ccm::CCGR2, 12, &ipg_};
    /* 143 */ GateClock iomuxIptClk_        {"IOMUX_IPT_CLK",         ccm::CCGR2, 14, &enfcClkPodf_};
    /* 144 */ GateClock ipmux1Clk_          {"IPMUX1_CLK",            ccm::CCGR2, 16, &ipg_};
    /* 145 */ GateClock ipmux2Clk_          {"IPMUX2_CLK",            ccm::CCGR2, 18, &ipg_};
    /* 146 */ GateClock ipmux3Clk_          {"IPMUX3_CLK",            ccm::CCGR2, 20, &ipg_};
    /* 147 */ GateClock ipsync1Clk_         {"IPSYNC1_CLK",           ccm::CCGR2, 22, &ipg_};
    /* 148 */ GateClock ipsync2Clk_         {"IPSYNC2_CLK",           ccm::CCGR2, 24, &ipg_};
    /* 149 */ GateClock ipsync3Clk_         {"IPSYNC3_CLK",           ccm::CCGR2, 26, &ipg_};
    /* 150 */ GateClock ipu1IpuClk_         {"IPU1_IPU_CLK",          ccm::CCGR3,  0, &ipu1HspPodf_};
    /* 151 */ GateClock ipu1IpuDi0Clk_      {"IPU1_IPU_DI0_CLK",      ccm::CCGR3,  2, &ipu1Di0ClkSel_};
    /* 152 */ GateClock ipu1IpuDi1Clk_      {"IPU1_IPU_DI1_CLK",      ccm::CCGR3,  4, &ipu1Di1ClkSel_};
    /* 153 */ GateClock ipu2IpuClk_         {"IPU2_IPU_CLK",          ccm::CCGR3,  6, &ipu2HspPodf_};
    /* 154 */ GateClock ipu2IpuDi0Clk_      {"IPU2_IPU_DI0_CLK",      ccm::CCGR3,  8, &ipu2Di0ClkSel_};
    /* 155 */ GateClock ipu2IpuDi1Clk_      {"IPU2_IPU_DI1_CLK",      ccm::CCGR3, 10, &ipu2Di1ClkSel_};
    /* 156 */ GateClock ldbDi0Clk_          {"LDB_DI0_CLK",           ccm::CCGR3, 12, &ldbDi0ClkSel_};
    /* 157 */ GateClock ldbDi1Clk_          {"LDB_DI1_CLK",           ccm::CCGR3, 14, &ldbDi1ClkSel_};
    /* 158 */ GateClock mipiClk_            {"MIPI_CLK",              ccm::CCGR3, 16, &hsiTxPodf_};
    /* 159 */ GateClock mlbClk_             {"MLB_CLK",               ccm::CCGR3, 18, &ahb_};
    /* 160 */ GateClock mmdcCoreAclkP0Clk_  {"MMDC_CORE_ACLK_P0_CLK", ccm::CCGR3, 20, &mmdcCh0Axi_};
    /* 161 */ GateClock mmdcCoreAclkP1Clk_  {"MMDC_CORE_ACLK_P1_CLK", ccm::CCGR3, 22, &mmdcCh1Axi_};
    /* 162 */ GateClock mmdcCoreIpgP0Clk_   {"MMDC_CORE_IPG_P0_CLK",  ccm::CCGR3, 24, &ipg_};
    /* 163 */ GateClock mmdcCoreIpgP1Clk_   {"MMDC_CORE_IPG_P1_CLK",  ccm::CCGR3, 26, &ipg_};
    /* 164 */ GateClock ocramClk_           {"OCRAM_CLK",             ccm::CCGR3, 28, &ahb_};
    /* 165 */ GateClock openvgClk_          {"OPENVG_CLK",            ccm::CCGR3, 30, &gpu2dCoreClk_};
    /* 166 */ GateClock system125mClk_      {"SYSTEM_125M_CLK",       ccm::CCGR4,  0, &ref125M_};
    /* 167 */ GateClock pl301Mx6qfast1Clk_  {"PL301_MX6QFAST1_CLK",   ccm::CCGR4,  8, &arm_};
    /* 168 */ GateClock pl301Mx6qper1Clk_   {"PL301_MX6QPER1_CLK",    ccm::CCGR4, 12, &arm_};
    /* 169 */ GateClock pl301Mx6qper2Clk_   {"PL301_MX6QPER2_CLK",    ccm::CCGR4, 14, &arm_};
    /* 170 */ GateClock pwm1Clk_            {"PWM1_CLK",              ccm::CCGR4, 16, &perclk_};
    /* 171 */ GateClock pwm2Clk_            {"PWM2_CLK",              ccm::CCGR4, 18, &perclk_};
    /* 172 */ GateClock pwm3Clk_            {"PWM3_CLK",              ccm::CCGR4, 20, &perclk_};
    /* 173 */ GateClock pwm4Clk_            {"PWM4_CLK",              ccm::CCGR4, 22, &perclk_};
    /* 174 */ GateClock rawnand1Clk_        {"RAWNAND1_CLK",          ccm::CCGR4, 24, &usdhc3Podf_};
    /* 175 */ GateClock rawnand2Clk_        {"RAWNAND2_CLK",          ccm::CCGR4, 26, &usdhc4Podf_};
    /* 176 */ GateClock rawnand3Clk_        {"RAWNAND3_CLK",          ccm::CCGR4, 28, &enfcClkPodf_};
    /* 177 */ GateClock rawnand4Clk_        {"RAWNAND4_CLK",          ccm::CCGR4, 30, &usdhc3Podf_};
    /* 178 */ GateClock romClk_             {"ROM_CLK",               ccm::CCGR5,  0, &ahb_};
    /* 179 */ GateClock system100mClk_      {"SYSTEM_100M_CLK",       ccm::CCGR5,  4, &ref100M_};
    /* 180 */ GateClock sdmaClk_            {"SDMA_CLK",              ccm::CCGR5,  6, &ahb_};
    /* 181 */ GateClock spbaClk_            {"SPBA_CLK",              ccm::CCGR5, 12, &ipg_};
    /* 182 */ GateClock spdifClk_           {"SPDIF_CLK",             ccm::CCGR5, 14, &spdif0ClkPodf_};
    /* 183 */ GateClock ssi1Clk_            {"SSI1_CLK",              ccm::CCGR5, 18, &ssi1ClkPodf_};
    /* 184 */ GateClock ssi2Clk_            {"SSI2_CLK",              ccm::CCGR5, 20, &ssi2ClkPodf_};
    /* 185 */ GateClock ssi3Clk_            {"SSI3_CLK",              ccm::CCGR5, 22, &ssi3ClkPodf_};
    /* 186 */ GateClock uartClk_            {"UART_CLK",              ccm::CCGR5, 24, &ipg_};
    /* 187 */ GateClock uartSerialClk_      {"UART_SERIAL_CLK",       ccm::CCGR5, 26, &uartClkPodf_};
    /* 188 */ GateClock usboh3Clk_          {"USBOH3_CLK",            ccm::CCGR6,  0, &ipg_};
    /* 189 */ GateClock usdhc1Clk_          {"USDHC1_CLK",            ccm::CCGR6,  2, &usdhc1Podf_};
    /* 190 */ GateClock usdhc2Clk_          {"USDHC2_CLK",            ccm::CCGR6,  4, &usdhc2Podf_};
    /* 191 */ GateClock usdhc3Clk_          {"USDHC3_CLK",            ccm::CCGR6,  6, &usdhc3Podf_};
    /* 192 */ GateClock usdhc4Clk_          {"USDHC4_CLK",            ccm::CCGR6,  8, &usdhc4Podf_};
    /* 193 */ GateClock eimSlowClk_         {"EIM_SLOW_CLK",          ccm::CCGR6, 10, &aclkEimSlow_};
    /* 194 */ GateClock vdoaxiClk_          {"VDOAXI_CLK",            ccm::CCGR6, 12, &vdoaxiClkSel_};
    /* 195 */ GateClock vpuClk_             {"VPU_CLK",               ccm::CCGR6, 14, &vpuAxiPodf_};
    // clang-format on
};
