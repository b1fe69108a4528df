#include "gate_list.h"

// clang-format off
const std::array<GateSetting, 13> kGateList = {{
    // {ClockId, state}  step  gate label        register (CCM offset)  field bits
    {135, 0},  //  1  "GPU2D_CLK"          CCGR1 (0x6C)           25:24
    {136, 0},  //  2  "GPU3D_CLK"          CCGR1 (0x6C)           27:26
    {150, 3},  //  3  "IPU1_IPU_CLK"       CCGR3 (0x74)            1:0
    {151, 3},  //  4  "IPU1_IPU_DI0_CLK"   CCGR3 (0x74)            3:2
    {152, 0},  //  5  "IPU1_IPU_DI1_CLK"   CCGR3 (0x74)            5:4
    {153, 0},  //  6  "IPU2_IPU_CLK"       CCGR3 (0x74)            7:6
    {154, 0},  //  7  "IPU2_IPU_DI0_CLK"   CCGR3 (0x74)            9:8
    {155, 0},  //  8  "IPU2_IPU_DI1_CLK"   CCGR3 (0x74)           11:10
    {156, 3},  //  9  "LDB_DI0_CLK"        CCGR3 (0x74)           13:12
    {157, 0},  // 10  "LDB_DI1_CLK"        CCGR3 (0x74)           15:14
    {165, 0},  // 11  "OPENVG_CLK"         CCGR3 (0x74)           31:30
    {194, 0},  // 12  "VDOAXI_CLK"         CCGR6 (0x80)           13:12
    {195, 0},  // 13  "VPU_CLK"            CCGR6 (0x80)           15:14
}};
// clang-format on
