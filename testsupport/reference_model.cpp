/*
 * Models a clock tree as a constant table of nodes and computes, from a snapshot of CCM register
 * words, each node's rate, its current parent and its raw gate field. Each node's kind decides how
 * rateOf reaches its result: fixed nodes give a constant or a supplied source rate, fixed dividers
 * divide their one input by a constant, and dividers, selectors and gates read a bit field of one
 * CCM word and then recurse into an input. The table is the only state; every query takes the
 * snapshot as an argument and changes nothing except the optional list of register offsets read.
 */
#include "reference_model.h"

namespace reference {
namespace {

using K = Kind;

// ID, label, kind, CCM offset, shift, width, parents (selector slots 0..5), constant.
// clang-format off
const Node kNodes[kNodeCount] = {
    {  0, "PLL1",                   K::Fixed,        0x00,  0, 0, { -1,  -1,  -1,  -1,  -1,  -1}, 792000000},
    {  1, "PLL2",                   K::Fixed,        0x00,  0, 0, { -1,  -1,  -1,  -1,  -1,  -1}, 528000000},
    {  2, "PLL2 PFD0",              K::Fixed,        0x00,  0, 0, { -1,  -1,  -1,  -1,  -1,  -1}, 352000000},
    {  3, "PLL2 PFD1",              K::Fixed,        0x00,  0, 0, { -1,  -1,  -1,  -1,  -1,  -1}, 594000000},
    {  4, "PLL2 PFD2",              K::Fixed,        0x00,  0, 0, { -1,  -1,  -1,  -1,  -1,  -1}, 396000000},
    {  5, "PLL3",                   K::Fixed,        0x00,  0, 0, { -1,  -1,  -1,  -1,  -1,  -1}, 480000000},
    {  6, "PLL3 PFD0",              K::Fixed,        0x00,  0, 0, { -1,  -1,  -1,  -1,  -1,  -1}, 720000000},
    {  7, "PLL3 PFD1",              K::Fixed,        0x00,  0, 0, { -1,  -1,  -1,  -1,  -1,  -1}, 540000000},
    {  8, "PLL3 PFD2",              K::Fixed,        0x00,  0, 0, { -1,  -1,  -1,  -1,  -1,  -1}, 508200000},
    {  9, "PLL3 PFD3",              K::Fixed,        0x00,  0, 0, { -1,  -1,  -1,  -1,  -1,  -1}, 454700000},
    { 10, "PLL4",                   K::Fixed,        0x00,  0, 0, { -1,  -1,  -1,  -1,  -1,  -1}, 630000000},
    { 11, "PLL5",                   K::Fixed,        0x00,  0, 0, { -1,  -1,  -1,  -1,  -1,  -1}, 630000000},
    { 12, "PLL3/4",                 K::FixedDivider, 0x00,  0, 0, {  5,  -1,  -1,  -1,  -1,  -1},         4},
    { 13, "PLL3 PFD1/6",            K::FixedDivider, 0x00,  0, 0, {  7,  -1,  -1,  -1,  -1,  -1},         6},
    { 14, "PLL3 PFD1/6",            K::FixedDivider, 0x00,  0, 0, {  7,  -1,  -1,  -1,  -1,  -1},        20},
    { 15, "100M",                   K::Fixed,        0x00,  0, 0, { -1,  -1,  -1,  -1,  -1,  -1}, 100000000},
    { 16, "125M",                   K::Fixed,        0x00,  0, 0, { -1,  -1,  -1,  -1,  -1,  -1}, 125000000},
    { 17, "133M",                   K::Fixed,        0x00,  0, 0, { -1,  -1,  -1,  -1,  -1,  -1}, 133000000},
    { 18, "IPP_DI0_CLK",            K::Fixed,        0x00,  0, 0, { -1,  -1,  -1,  -1,  -1,  -1},         0},
    { 19, "IPP_DI1_CLK",            K::Fixed,        0x00,  0, 0, { -1,  -1,  -1,  -1,  -1,  -1},         0},
    { 20, "ARM",                    K::Divider,      0x10,  0, 3, {  0,  -1,  -1,  -1,  -1,  -1},         0},
    { 21, "PERIPH2_CLK2",           K::Divider,      0x14,  0, 3, { 42,  -1,  -1,  -1,  -1,  -1},         0},
    { 22, "MMDC_CH1_AXI",           K::Divider,      0x14,  3, 3, { 43,  -1,  -1,  -1,  -1,  -1},         0},
    { 23, "AXI_SEL",                K::Selector,     0x14,  6, 1, { 29,  24,  -1,  -1,  -1,  -1},         0},
    { 24, "AXI_ALT_SEL",            K::Selector,     0x14,  7, 1, {  4,   7,  -1,  -1,  -1,  -1},         0},
    { 25, "IPG",                    K::Divider,      0x14,  8, 2, { 26,  -1,  -1,  -1,  -1,  -1},         0},
    { 26, "AHB",                    K::Divider,      0x14, 10, 3, { 41,  -1,  -1,  -1,  -1,  -1},         0},
    { 27, "AXI",                    K::Divider,      0x14, 16, 3, { 23,  -1,  -1,  -1,  -1,  -1},         0},
    { 28, "MMDC_CH0_AXI",           K::Divider,      0x14, 19, 3, { 41,  -1,  -1,  -1,  -1,  -1},         0},
    { 29, "PERIPH_CLK_SEL",         K::Selector,     0x14, 25, 1, {  1,  31,  -1,  -1,  -1,  -1},         0},
    { 30, "PERIPH2_CLK_SEL",        K::Selector,     0x14, 26, 1, {  1,  21,  -1,  -1,  -1,  -1},         0},
    { 31, "PERIPH_CLK2",            K::Divider,      0x14, 27, 3, { 38,  -1,  -1,  -1,  -1,  -1},         0},
    { 32, "GPU2D_AXI_CLK_SEL",      K::Selector,     0x18,  0, 1, { 27,  17,  -1,  -1,  -1,  -1},         0},
    { 33, "GPU3D_AXI_CLK_SEL",      K::Selector,     0x18,  1, 1, { 27,  17,  -1,  -1,  -1,  -1},         0},
    { 34, "GPU3D_CORE_CLK_SEL",     K::Selector,     0x18,  4, 2, { 41,   5,   3,   4,  -1,  -1},         0},
    { 35, "GPU3D_SHADER_CLK_SEL",   K::Selector,     0x18,  8, 2, { 41,   5,   3,   4,  -1,  -1},         0},
    { 36, "PCIE_AXI_CLK_SEL",       K::Selector,     0x18, 10, 1, { 27,  17,  -1,  -1,  -1,  -1},         0},
    { 37, "VDOAXI_CLK_SEL",         K::Selector,     0x18, 11, 1, { 27,  17,  -1,  -1,  -1,  -1},         0},
    { 38, "PERIPH_CLK2_SEL",        K::Selector,     0x18, 12, 2, {  5,   0,   1,  -1,  -1,  -1},         0},
    { 39, "VPU_AXI_CLK_SEL",        K::Selector,     0x18, 14, 2, { 27,   4,   2,  -1,  -1,  -1},         0},
    { 40, "GPU2D_CLK_SEL",          K::Selector,     0x18, 16, 2, { 27,   5,   2,   4,  -1,  -1},         0},
    { 41, "PRE_PERIPH_CLK_SEL",     K::Selector,     0x18, 18, 2, {  1,   4,   2,  47,  -1,  -1},         0},
    { 42, "PERIPH2_CLK2_SEL",       K::Selector,     0x18, 20, 1, {  5,   1,  -1,  -1,  -1,  -1},         0},
    { 43, "PRE_PERIPH2_CLK_SEL",    K::Selector,     0x18, 21, 2, {  1,   4,   2,  47,  -1,  -1},         0},
    { 44, "GPU2D_CORE_CLK",         K::Divider,      0x18, 23, 3, { 40,  -1,  -1,  -1,  -1,  -1},         0},
    { 45, "GPU3D_CORE",             K::Divider,      0x18, 26, 3, { 34,  -1,  -1,  -1,  -1,  -1},         0},
    { 46, "GPU3D_SHADER",           K::Divider,      0x18, 29, 3, { 35,  -1,  -1,  -1,  -1,  -1},         0},
    { 47, "PLL2_PFD2/2",            K::FixedDivider, 0x00,  0, 0, {  4,  -1,  -1,  -1,  -1,  -1},         2},
    { 48, "PERCLK",                 K::Divider,      0x1C,  0, 6, { 25,  -1,  -1,  -1,  -1,  -1},         0},
    { 49, "SSI1_CLK_SEL",           K::Selector,     0x1C, 10, 2, {  8,   9,  10,  -1,  -1,  -1},         0},
    { 50, "SSI2_CLK_SEL",           K::Selector,     0x1C, 12, 2, {  8,   9,  10,  -1,  -1,  -1},         0},
    { 51, "SSI3_CLK_SEL",           K::Selector,     0x1C, 14, 2, {  8,   9,  10,  -1,  -1,  -1},         0},
    { 52, "USDHC1_CLK_SEL",         K::Selector,     0x1C, 16, 1, {  4,   2,  -1,  -1,  -1,  -1},         0},
    { 53, "USDHC2_CLK_SEL",         K::Selector,     0x1C, 17, 1, {  4,   2,  -1,  -1,  -1,  -1},         0},
    { 54, "USDHC3_CLK_SEL",         K::Selector,     0x1C, 18, 1, {  4,   2,  -1,  -1,  -1,  -1},         0},
    { 55, "USDHC4_CLK_SEL",         K::Selector,     0x1C, 19, 1, {  4,   2,  -1,  -1,  -1,  -1},         0},
    { 56, "ACLK",                   K::Divider,      0x1C, 20, 3, { 58,  -1,  -1,  -1,  -1,  -1},         0},
    { 57, "ACLK_EIM_SLOW",          K::Divider,      0x1C, 23, 3, { 59,  -1,  -1,  -1,  -1,  -1},         0},
    { 58, "ACLK_SEL",               K::Selector,     0x1C, 27, 2, {  4,   5,  27,   2,  -1,  -1},         0},
    { 59, "ACLK_EIM_SLOW_SEL",      K::Selector,     0x1C, 29, 2, { 27,   5,   4,   2,  -1,  -1},         0},
    { 60, "PLL3/8",                 K::FixedDivider, 0x00,  0, 0, {  5,  -1,  -1,  -1,  -1,  -1},         8},
    { 61, "CAN_CLK",                K::Divider,      0x20,  2, 6, { 60,  -1,  -1,  -1,  -1,  -1},         0},
    { 62, "LDB_DI0_IPU",            K::FixedDivider, 0x00,  0, 0, { 79,  -1,  -1,  -1,  -1,  -1},         7},
    { 63, "LDB_DI1_IPU",            K::FixedDivider, 0x00,  0, 0, { 80,  -1,  -1,  -1,  -1,  -1},         7},
    { 64, "ESAI_CLK_SEL",           K::Selector,     0x20, 19, 2, { 10,   8,   9,   5,  -1,  -1},         0},
    { 65, "UART_CLK_PODF",          K::Divider,      0x24,  0, 6, { 13,  -1,  -1,  -1,  -1,  -1},         0},
    { 66, "USDHC1_PODF",            K::Divider,      0x24, 11, 3, { 52,  -1,  -1,  -1,  -1,  -1},         0},
    { 67, "USDHC2_PODF",            K::Divider,      0x24, 16, 3, { 53,  -1,  -1,  -1,  -1,  -1},         0},
    { 68, "USDHC3_PODF",            K::Divider,      0x24, 19, 3, { 54,  -1,  -1,  -1,  -1,  -1},         0},
    { 69, "USDHC4_PODF",            K::Divider,      0x24, 22, 3, { 55,  -1,  -1,  -1,  -1,  -1},         0},
    { 70, "VPU_AXI_PODF",           K::Divider,      0x24, 25, 3, { 39,  -1,  -1,  -1,  -1,  -1},         0},
    { 71, "SSI1_CLK_PODF",          K::Divider,      0x28,  0, 6, { 72,  -1,  -1,  -1,  -1,  -1},         0},
    { 72, "SSI1_CLK_PRED",          K::Divider,      0x28,  6, 3, { 49,  -1,  -1,  -1,  -1,  -1},         0},
    { 73, "ESAI_CLK_PRED",          K::Divider,      0x28,  9, 3, { 64,  -1,  -1,  -1,  -1,  -1},         0},
    { 74, "SSI3_CLK_PODF",          K::Divider,      0x28, 16, 6, { 75,  -1,  -1,  -1,  -1,  -1},         0},
    { 75, "SSI3_CLK_PRED",          K::Divider,      0x28, 22, 3, { 51,  -1,  -1,  -1,  -1,  -1},         0},
    { 76, "ESAI_CLK_PODF",          K::Divider,      0x28, 25, 3, { 73,  -1,  -1,  -1,  -1,  -1},         0},
    { 77, "SSI2_CLK_PODF",          K::Divider,      0x2C,  0, 6, { 78,  -1,  -1,  -1,  -1,  -1},         0},
    { 78, "SSI2_CLK_PRED",          K::Divider,      0x2C,  6, 3, { 50,  -1,  -1,  -1,  -1,  -1},         0},
    { 79, "LDB_DI0_CLK_SEL",        K::Selector,     0x2C,  9, 3, { 11,   2,   4,  22,   5,  -1},         0},
    { 80, "LDB_DI1_CLK_SEL",        K::Selector,     0x2C, 12, 3, { 11,   2,   4,  22,   5,  -1},         0},
    { 81, "ENFC_CLK_SEL",           K::Selector,     0x2C, 16, 2, {  2,   1,   5,   4,  -1,  -1},         0},
    { 82, "ENFC_CLK_PRED",          K::Divider,      0x2C, 18, 3, { 81,  -1,  -1,  -1,  -1,  -1},         0},
    { 83, "ENFC_CLK_PODF",          K::Divider,      0x2C, 21, 6, { 82,  -1,  -1,  -1,  -1,  -1},         0},
    { 84, "SPDIF1_CLK_SEL",         K::Selector,     0x30,  7, 2, { 10,   8,   9,   5,  -1,  -1},         0},
    { 85, "SPDIF1_CLK_PODF",        K::Divider,      0x30,  9, 3, { 86,  -1,  -1,  -1,  -1,  -1},         0},
    { 86, "SPDIF1_CLK_PRED",        K::Divider,      0x30, 12, 3, { 84,  -1,  -1,  -1,  -1,  -1},         0},
    { 87, "SPDIF0_CLK_SEL",         K::Selector,     0x30, 20, 2, { 10,   8,   9,   5,  -1,  -1},         0},
    { 88, "SPDIF0_CLK_PODF",        K::Divider,      0x30, 22, 3, { 89,  -1,  -1,  -1,  -1,  -1},         0},
    { 89, "SPDIF0_CLK_PRED",        K::Divider,      0x30, 25, 3, { 87,  -1,  -1,  -1,  -1,  -1},         0},
    { 90, "HSI_TX_CLK_SEL",         K::Selector,     0x30, 28, 1, {  6,   4,  -1,  -1,  -1,  -1},         0},
    { 91, "HSI_TX_PODF",            K::Divider,      0x30, 29, 3, { 90,  -1,  -1,  -1,  -1,  -1},         0},
    { 92, "IPU1_DI0_CLK_SEL",       K::Selector,     0x34,  0, 3, { 93,  18,  19,  62,  63,  -1},         0},
    { 93, "IPU1_DI0_PODF",          K::Divider,      0x34,  3, 3, { 94,  -1,  -1,  -1,  -1,  -1},         0},
    { 94, "IPU1_DI0_PRE_CLK_SEL",   K::Selector,     0x34,  6, 3, { 41,   5,  11,   2,   4,   7},         0},
    { 95, "IPU1_DI1_CLK_SEL",       K::Selector,     0x34,  9, 3, { 96,  18,  19,  62,  63,  -1},         0},
    { 96, "IPU1_DI1_PODF",          K::Divider,      0x34, 12, 3, { 97,  -1,  -1,  -1,  -1,  -1},         0},
    { 97, "IPU1_DI1_PRE_CLK_SEL",   K::Selector,     0x34, 15, 3, { 41,   5,  11,   2,   4,   7},         0},
    { 98, "IPU2_DI0_CLK_SEL",       K::Selector,     0x38,  0, 3, { 99,  18,  19,  62,  63,  -1},         0},
    { 99, "IPU2_DI0_PODF",          K::Divider,      0x38,  3, 3, {100,  -1,  -1,  -1,  -1,  -1},         0},
    {100, "IPU2_DI0_PRE_CLK_SEL",   K::Selector,     0x38,  6, 3, { 41,   5,  11,   2,   4,   7},         0},
    {101, "IPU2_DI1_CLK_SEL",       K::Selector,     0x38,  9, 3, {102,  18,  19,  62,  63,  -1},         0},
    {102, "IPU2_DI1_PODF",          K::Divider,      0x38, 12, 3, {103,  -1,  -1,  -1,  -1,  -1},         0},
    {103, "IPU2_DI1_PRE_CLK_SEL",   K::Selector,     0x38, 15, 3, { 41,   5,  11,   2,   4,   7},         0},
    {104, "ECSPI_CLK_PODF",         K::Divider,      0x38, 19, 6, { 60,  -1,  -1,  -1,  -1,  -1},         0},
    {105, "IPU1_HSP_CLK_SEL",       K::Selector,     0x3C,  9, 2, { 41,   4,  12,   3,  -1,  -1},         0},
    {106, "IPU1_HSP_PODF",          K::Divider,      0x3C, 11, 3, {105,  -1,  -1,  -1,  -1,  -1},         0},
    {107, "IPU2_HSP_CLK_SEL",       K::Selector,     0x3C, 14, 2, { 41,   4,  12,   3,  -1,  -1},         0},
    {108, "IPU2_HSP_PODF",          K::Divider,      0x3C, 16, 3, {107,  -1,  -1,  -1,  -1,  -1},         0},
    {109, "AIPS_TZ1_CLK",           K::Gate,         0x68,  0, 2, { 26,  -1,  -1,  -1,  -1,  -1},         0},
    {110, "AIPS_TZ2_CLK",           K::Gate,         0x68,  2, 2, { 26,  -1,  -1,  -1,  -1,  -1},         0},
    {111, "APBHDMA_CLK",            K::Gate,         0x68,  4, 2, { 68,  -1,  -1,  -1,  -1,  -1},         0},
    {112, "ASRC_CLK",               K::Gate,         0x68,  6, 2, { 85,  -1,  -1,  -1,  -1,  -1},         0},
    {113, "CAAM_SECURE_MEM_CLK",    K::Gate,         0x68,  8, 2, { 26,  -1,  -1,  -1,  -1,  -1},         0},
    {114, "CAAM_WRAPPER_ACLK_CLK",  K::Gate,         0x68, 10, 2, { 26,  -1,  -1,  -1,  -1,  -1},         0},
    {115, "CAAM_WRAPPER_IPG_CLK",   K::Gate,         0x68, 12, 2, { 25,  -1,  -1,  -1,  -1,  -1},         0},
    {116, "CAN1_CLK",               K::Gate,         0x68, 14, 2, { 25,  -1,  -1,  -1,  -1,  -1},         0},
    {117, "CAN1_SERIAL_CLK",        K::Gate,         0x68, 16, 2, {104,  -1,  -1,  -1,  -1,  -1},         0},
    {118, "CAN2_CLK",               K::Gate,         0x68, 18, 2, { 25,  -1,  -1,  -1,  -1,  -1},         0},
    {119, "CAN2_SERIAL_CLK",        K::Gate,         0x68, 20, 2, {104,  -1,  -1,  -1,  -1,  -1},         0},
    {120, "ARM_DBG_CLK",            K::Gate,         0x68, 22, 2, { 26,  -1,  -1,  -1,  -1,  -1},         0},
    {121, "DCIC1_CLK",              K::Gate,         0x68, 24, 2, {106,  -1,  -1,  -1,  -1,  -1},         0},
    {122, "DCIC2_CLK",              K::Gate,         0x68, 26, 2, {108,  -1,  -1,  -1,  -1,  -1},         0},
    {123, "DTCP_CLK",               K::Gate,         0x68, 28, 2, { 27,  -1,  -1,  -1,  -1,  -1},         0},
    {124, "ECSPI1_CLK",             K::Gate,         0x6C,  0, 2, {104,  -1,  -1,  -1,  -1,  -1},         0},
    {125, "ECSPI2_CLK",             K::Gate,         0x6C,  2, 2, {104,  -1,  -1,  -1,  -1,  -1},         0},
    {126, "ECSPI3_CLK",             K::Gate,         0x6C,  4, 2, {104,  -1,  -1,  -1,  -1,  -1},         0},
    {127, "ECSPI4_CLK",             K::Gate,         0x6C,  6, 2, {104,  -1,  -1,  -1,  -1,  -1},         0},
    {128, "ECSPI5_CLK",             K::Gate,         0x6C,  8, 2, {104,  -1,  -1,  -1,  -1,  -1},         0},
    {129, "ENET_CLK",               K::Gate,         0x6C, 10, 2, { 26,  -1,  -1,  -1,  -1,  -1},         0},
    {130, "EPIT1_CLK",              K::Gate,         0x6C, 12, 2, { 48,  -1,  -1,  -1,  -1,  -1},         0},
    {131, "EPIT2_CLK",              K::Gate,         0x6C, 14, 2, { 48,  -1,  -1,  -1,  -1,  -1},         0},
    {132, "ESAI_CLK",               K::Gate,         0x6C, 16, 2, { 76,  -1,  -1,  -1,  -1,  -1},         0},
    {133, "GPT_CLK",                K::Gate,         0x6C, 20, 2, { 25,  -1,  -1,  -1,  -1,  -1},         0},
    {134, "GPT_SERIAL_CLK",         K::Gate,         0x6C, 22, 2, { 48,  -1,  -1,  -1,  -1,  -1},         0},
    {135, "GPU2D_CLK",              K::Gate,         0x6C, 24, 2, { 44,  -1,  -1,  -1,  -1,  -1},         0},
    {136, "GPU3D_CLK",              K::Gate,         0x6C, 26, 2, { 45,  -1,  -1,  -1,  -1,  -1},         0},
    {137, "HDMI_TX_IAHBCLK",        K::Gate,         0x70,  0, 2, { 26,  -1,  -1,  -1,  -1,  -1},         0},
    {138, "HDMI_TX_ISFRCLK",        K::Gate,         0x70,  4, 2, { 14,  -1,  -1,  -1,  -1,  -1},         0},
    {139, "I2C1_SERIAL_CLK",        K::Gate,         0x70,  6, 2, { 48,  -1,  -1,  -1,  -1,  -1},         0},
    {140, "I2C2_SERIAL_CLK",        K::Gate,         0x70,  8, 2, { 48,  -1,  -1,  -1,  -1,  -1},         0},
    {141, "I2C3_SERIAL_CLK",        K::Gate,         0x70, 10, 2, { 48,  -1,  -1,  -1,  -1,  -1},         0},
    {142, "OCOTP_CLK",              K::Gate,         0x70, 12, 2, { 25,  -1,  -1,  -1,  -1,  -1},         0},
    {143, "IOMUX_IPT_CLK",          K::Gate,         0x70, 14, 2, { 83,  -1,  -1,  -1,  -1,  -1},         0},
    {144, "IPMUX1_CLK",             K::Gate,         0x70, 16, 2, { 25,  -1,  -1,  -1,  -1,  -1},         0},
    {145, "IPMUX2_CLK",             K::Gate,         0x70, 18, 2, { 25,  -1,  -1,  -1,  -1,  -1},         0},
    {146, "IPMUX3_CLK",             K::Gate,         0x70, 20, 2, { 25,  -1,  -1,  -1,  -1,  -1},         0},
    {147, "IPSYNC1_CLK",            K::Gate,         0x70, 22, 2, { 25,  -1,  -1,  -1,  -1,  -1},         0},
    {148, "IPSYNC2_CLK",            K::Gate,         0x70, 24, 2, { 25,  -1,  -1,  -1,  -1,  -1},         0},
    {149, "IPSYNC3_CLK",            K::Gate,         0x70, 26, 2, { 25,  -1,  -1,  -1,  -1,  -1},         0},
    {150, "IPU1_IPU_CLK",           K::Gate,         0x74,  0, 2, {106,  -1,  -1,  -1,  -1,  -1},         0},
    {151, "IPU1_IPU_DI0_CLK",       K::Gate,         0x74,  2, 2, { 92,  -1,  -1,  -1,  -1,  -1},         0},
    {152, "IPU1_IPU_DI1_CLK",       K::Gate,         0x74,  4, 2, { 95,  -1,  -1,  -1,  -1,  -1},         0},
    {153, "IPU2_IPU_CLK",           K::Gate,         0x74,  6, 2, {108,  -1,  -1,  -1,  -1,  -1},         0},
    {154, "IPU2_IPU_DI0_CLK",       K::Gate,         0x74,  8, 2, { 98,  -1,  -1,  -1,  -1,  -1},         0},
    {155, "IPU2_IPU_DI1_CLK",       K::Gate,         0x74, 10, 2, {101,  -1,  -1,  -1,  -1,  -1},         0},
    {156, "LDB_DI0_CLK",            K::Gate,         0x74, 12, 2, { 79,  -1,  -1,  -1,  -1,  -1},         0},
    {157, "LDB_DI1_CLK",            K::Gate,         0x74, 14, 2, { 80,  -1,  -1,  -1,  -1,  -1},         0},
    {158, "MIPI_CLK",               K::Gate,         0x74, 16, 2, { 91,  -1,  -1,  -1,  -1,  -1},         0},
    {159, "MLB_CLK",                K::Gate,         0x74, 18, 2, { 26,  -1,  -1,  -1,  -1,  -1},         0},
    {160, "MMDC_CORE_ACLK_P0_CLK",  K::Gate,         0x74, 20, 2, { 28,  -1,  -1,  -1,  -1,  -1},         0},
    {161, "MMDC_CORE_ACLK_P1_CLK",  K::Gate,         0x74, 22, 2, { 22,  -1,  -1,  -1,  -1,  -1},         0},
    {162, "MMDC_CORE_IPG_P0_CLK",   K::Gate,         0x74, 24, 2, { 25,  -1,  -1,  -1,  -1,  -1},         0},
    {163, "MMDC_CORE_IPG_P1_CLK",   K::Gate,         0x74, 26, 2, { 25,  -1,  -1,  -1,  -1,  -1},         0},
    {164, "OCRAM_CLK",              K::Gate,         0x74, 28, 2, { 26,  -1,  -1,  -1,  -1,  -1},         0},
    {165, "OPENVG_CLK",             K::Gate,         0x74, 30, 2, { 44,  -1,  -1,  -1,  -1,  -1},         0},
    {166, "SYSTEM_125M_CLK",        K::Gate,         0x78,  0, 2, { 16,  -1,  -1,  -1,  -1,  -1},         0},
    {167, "PL301_MX6QFAST1_CLK",    K::Gate,         0x78,  8, 2, { 20,  -1,  -1,  -1,  -1,  -1},         0},
    {168, "PL301_MX6QPER1_CLK",     K::Gate,         0x78, 12, 2, { 20,  -1,  -1,  -1,  -1,  -1},         0},
    {169, "PL301_MX6QPER2_CLK",     K::Gate,         0x78, 14, 2, { 20,  -1,  -1,  -1,  -1,  -1},         0},
    {170, "PWM1_CLK",               K::Gate,         0x78, 16, 2, { 48,  -1,  -1,  -1,  -1,  -1},         0},
    {171, "PWM2_CLK",               K::Gate,         0x78, 18, 2, { 48,  -1,  -1,  -1,  -1,  -1},         0},
    {172, "PWM3_CLK",               K::Gate,         0x78, 20, 2, { 48,  -1,  -1,  -1,  -1,  -1},         0},
    {173, "PWM4_CLK",               K::Gate,         0x78, 22, 2, { 48,  -1,  -1,  -1,  -1,  -1},         0},
    {174, "RAWNAND1_CLK",           K::Gate,         0x78, 24, 2, { 68,  -1,  -1,  -1,  -1,  -1},         0},
    {175, "RAWNAND2_CLK",           K::Gate,         0x78, 26, 2, { 69,  -1,  -1,  -1,  -1,  -1},         0},
    {176, "RAWNAND3_CLK",           K::Gate,         0x78, 28, 2, { 83,  -1,  -1,  -1,  -1,  -1},         0},
    {177, "RAWNAND4_CLK",           K::Gate,         0x78, 30, 2, { 68,  -1,  -1,  -1,  -1,  -1},         0},
    {178, "ROM_CLK",                K::Gate,         0x7C,  0, 2, { 26,  -1,  -1,  -1,  -1,  -1},         0},
    {179, "SYSTEM_100M_CLK",        K::Gate,         0x7C,  4, 2, { 15,  -1,  -1,  -1,  -1,  -1},         0},
    {180, "SDMA_CLK",               K::Gate,         0x7C,  6, 2, { 26,  -1,  -1,  -1,  -1,  -1},         0},
    {181, "SPBA_CLK",               K::Gate,         0x7C, 12, 2, { 25,  -1,  -1,  -1,  -1,  -1},         0},
    {182, "SPDIF_CLK",              K::Gate,         0x7C, 14, 2, { 88,  -1,  -1,  -1,  -1,  -1},         0},
    {183, "SSI1_CLK",               K::Gate,         0x7C, 18, 2, { 71,  -1,  -1,  -1,  -1,  -1},         0},
    {184, "SSI2_CLK",               K::Gate,         0x7C, 20, 2, { 77,  -1,  -1,  -1,  -1,  -1},         0},
    {185, "SSI3_CLK",               K::Gate,         0x7C, 22, 2, { 74,  -1,  -1,  -1,  -1,  -1},         0},
    {186, "UART_CLK",               K::Gate,         0x7C, 24, 2, { 25,  -1,  -1,  -1,  -1,  -1},         0},
    {187, "UART_SERIAL_CLK",        K::Gate,         0x7C, 26, 2, { 65,  -1,  -1,  -1,  -1,  -1},         0},
    {188, "USBOH3_CLK",             K::Gate,         0x80,  0, 2, { 25,  -1,  -1,  -1,  -1,  -1},         0},
    {189, "USDHC1_CLK",             K::Gate,         0x80,  2, 2, { 66,  -1,  -1,  -1,  -1,  -1},         0},
    {190, "USDHC2_CLK",             K::Gate,         0x80,  4, 2, { 67,  -1,  -1,  -1,  -1,  -1},         0},
    {191, "USDHC3_CLK",             K::Gate,         0x80,  6, 2, { 68,  -1,  -1,  -1,  -1,  -1},         0},
    {192, "USDHC4_CLK",             K::Gate,         0x80,  8, 2, { 69,  -1,  -1,  -1,  -1,  -1},         0},
    {193, "EIM_SLOW_CLK",           K::Gate,         0x80, 10, 2, { 57,  -1,  -1,  -1,  -1,  -1},         0},
    {194, "VDOAXI_CLK",             K::Gate,         0x80, 12, 2, { 37,  -1,  -1,  -1,  -1,  -1},         0},
    {195, "VPU_CLK",                K::Gate,         0x80, 14, 2, { 70,  -1,  -1,  -1,  -1,  -1},         0},
};
// clang-format on

std::uint32_t field(const Node& n, const Snapshot& ccm) {
    // The offset is in bytes, so it is divided by four to give the word index. The mask keeps
    // width bits above shift. For example, GPU3D_CORE_CLK_SEL at 0x18, shift 4, width 2 reads word
    // 6; if that word is 0x30, then (0x30 >> 4) & 3 gives 3. A width of 0 gives a mask of 0 and a
    // field of 0.
    return (ccm[n.offset / 4] >> n.shift) & ((1u << n.width) - 1u);
}

// Behaves like field, but first logs the register's byte offset when a list is given, so a caller
// can see which CCM words a rate depended on.
std::uint32_t fieldRead(const Node& n, const Snapshot& ccm, std::vector<std::uint32_t>* reads) {
    // Offsets are appended in walk order, from the queried node down toward the source, and
    // repeats are kept. For example, ARM_DBG_CLK with its gate on and PRE_PERIPH_CLK_SEL on slot 0
    // logs 0x68, then 0x14 for AHB, then 0x18, and stops at PLL2, which reads no register.
    if (reads != nullptr) reads->push_back(n.offset);
    return field(n, ccm);
}

// The rate with the twelve sources at `sources` (nullptr: the constants).
std::uint32_t rateOf(std::uint32_t id, const Snapshot& ccm, const SourceRates* sources,
                     std::vector<std::uint32_t>* reads) {
    // The table is indexed directly, so id must be below kNodeCount. Every input in the table is a
    // valid id or kNone, and kNone is handled before any recursion.
    const Node& n = kNodes[id];
    switch (n.kind) {
        case K::Fixed:
            // With sources given, a fixed node whose id falls inside that container takes the
            // supplied rate; a fixed node past its end keeps its constant. For example, with a
            // shorter list, 100M at id 15 stays at 100000000. Without sources, every fixed node
            // gives its constant.
            return sources != nullptr && id < sources->size() ? (*sources)[id] : n.constant;
        case K::FixedDivider:
            // Here the constant is a divisor, not a rate. For example, PLL3/4 gives 480000000 / 4
            // = 120000000 with the constants, or a quarter of whatever is supplied for id 5.
            return rateOf(n.inputs[0], ccm, sources, reads) / n.constant;
        case K::Divider: {
            // The field holds the divisor minus one, so the divisor is never zero. A 3-bit field
            // gives 1 to 8, and a 6-bit field gives 1 to 64. For example, ARM over PLL1 at
            // 792000000 gives 396000000 with a field of 1 and 99000000 with a field of 7.
            const std::uint32_t divisor = fieldRead(n, ccm, reads) + 1;
            // The own field is read before recursing, which keeps the read log in top-down order.
            // Integer division drops the remainder. For example, SSI1_CLK_SEL on slot 1 feeds PLL3
            // PFD3 at 454700000, and SSI1_CLK_PRED with a field of 2 gives 151566666.
            return rateOf(n.inputs[0], ccm, sources, reads) / divisor;
        }
        case K::Selector: {
            // The field is the slot number. Widths of 1, 2 and 3 bits allow slots up to 1, 3 and
            // 7.
            const std::uint32_t slot = fieldRead(n, ccm, reads);
            // A slot with no input gives rate 0. For example, PERIPH_CLK2_SEL lists only three
            // inputs, so a field of 3 gives 0. The slot >= 6 test keeps a 3-bit field of 6 or 7,
            // as on IPU1_DI0_PRE_CLK_SEL, from indexing past the six input slots.
            if (slot >= 6 || n.inputs[slot] == kNone) return 0;
            // Only the selected input is followed, so only that branch's registers appear in the
            // read log.
            return rateOf(n.inputs[slot], ccm, sources, reads);
        }
        case K::Gate:
            // A gate field of 0 gives 0 without walking further, so the read log ends at the
            // gate's own offset.
            if (fieldRead(n, ccm, reads) == 0) return 0;
            // Any non-zero field value (1, 2 or 3) passes the parent's rate through unchanged. For
            // example, UART_SERIAL_CLK with a field of 3 gives UART_CLK_PODF's rate.
            return rateOf(n.inputs[0], ccm, sources, reads);
    }
    // Reached only by a kind that none of the cases above handle; such a node gives 0.
    return 0;
}

}  // namespace

// Returns the table row itself, which lives for the whole program; id must be below kNodeCount.
const Node& node(std::uint32_t id) { return kNodes[id]; }

// Uses the table constants for every fixed node and logs register offsets when reads is given.
std::uint32_t rate(std::uint32_t id, const Snapshot& ccm, std::vector<std::uint32_t>* reads) {
    return rateOf(id, ccm, nullptr, reads);
}

// Takes fixed-node rates from sources wherever the id fits inside it. Nothing is logged here.
std::uint32_t rate(std::uint32_t id, const Snapshot& ccm, const SourceRates& sources) {
    return rateOf(id, ccm, &sources, nullptr);
}

// Reports the input currently feeding the node, reading at most its own field and not logging it.
std::int32_t parent(std::uint32_t id, const Snapshot& ccm) {
    const Node& n = kNodes[id];
    switch (n.kind) {
        // Fixed nodes have no input listed in the table.
        case K::Fixed:
            return kNone;
        case K::Selector: {
            const std::uint32_t slot = field(n, ccm);
            // An empty slot yields kNone through the table's -1 entry, and a slot of 6 or 7 yields
            // kNone through the range test. For example, LDB_DI0_CLK_SEL with a field of 5 has no
            // parent, while a field of 3 gives MMDC_CH1_AXI (22).
            return slot < 6 ? n.inputs[slot] : kNone;
        }
        // Dividers, fixed dividers and gates have one input, reported without reading the
        // register. So a gate whose field is 0 still names its parent even though its rate is 0,
        // and LDB_DI0_IPU names LDB_DI0_CLK_SEL (79).
        default:
            return n.inputs[0];
    }
}

// Returns the raw field of the node, which is 0 to 3 for the 2-bit gates. Unlike rate, it does not
// collapse non-zero values into on.
std::uint32_t gateState(std::uint32_t id, const Snapshot& ccm) { return field(kNodes[id], ccm); }

}  // namespace reference
