#include "gate_list.h"

#include "clock_ids.h"

// clang-format off
const std::array<GateSetting, 13> kGateList = {{
    // ClockId            state   step    register              field bits
    {clk::GPU2D_CLK,        0},  //  1    CCGR1 (0x6C)           25:24
    {clk::GPU3D_CLK,        0},  //  2    CCGR1 (0x6C)           27:26
    {clk::IPU1_IPU_CLK,     3},  //  3    CCGR3 (0x74)            1:0
    {clk::IPU1_IPU_DI0_CLK, 3},  //  4    CCGR3 (0x74)            3:2
    {clk::IPU1_IPU_DI1_CLK, 0},  //  5    CCGR3 (0x74)            5:4
    {clk::IPU2_IPU_CLK,     0},  //  6    CCGR3 (0x74)            7:6
    {clk::IPU2_IPU_DI0_CLK, 0},  //  7    CCGR3 (0x74)            9:8
    {clk::IPU2_IPU_DI1_CLK, 0},  //  8    CCGR3 (0x74)           11:10
    {clk::LDB_DI0_CLK,      3},  //  9    CCGR3 (0x74)           13:12
    {clk::LDB_DI1_CLK,      0},  // 10    CCGR3 (0x74)           15:14
    {clk::OPENVG_CLK,       0},  // 11    CCGR3 (0x74)           31:30
    {clk::VDOAXI_CLK,       0},  // 12    CCGR6 (0x80)           13:12
    {clk::VPU_CLK,          0},  // 13    CCGR6 (0x80)           15:14
}};
// clang-format on
