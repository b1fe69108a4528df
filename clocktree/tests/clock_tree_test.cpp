// The tree as a whole: its members and their wiring, find, the gate fields
// per register, and rate scenarios that follow real paths through it.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "clock_ids.h"
#include "clock_tree.h"
#include "fake_register_io.h"
#include "register_window.h"

namespace {

// CCM offsets, as the test sets them.
constexpr std::uint32_t kCbcdr = 0x14, kCbcmr = 0x18, kCscmr1 = 0x1C, kCscmr2 = 0x20, kCscdr1 = 0x24, kCs2cdr = 0x2C,
                        kChsccdr = 0x34, kCscdr2 = 0x38;
constexpr std::uint32_t kCcgr0 = 0x68, kCcgr2 = 0x70, kCcgr3 = 0x74, kCcgr4 = 0x78, kCcgr5 = 0x7C, kCcgr6 = 0x80;

// The gates are the last members: AIPS_TZ1_CLK up to VPU_CLK.
constexpr ClockId kFirstGate = clk::AIPS_TZ1_CLK;

// Read-modify-write of one field in the fake CCM; bits of `value` beyond the width are dropped.
// The callers pass widths of 2, 3 or 6.
void setField(std::uint32_t offset, std::uint32_t shift, std::uint32_t width, std::uint32_t value) {
    const std::uint32_t mask = ((1u << width) - 1u) << shift;
    fakeccm::setWord(offset, (fakeccm::word(offset) & ~mask) | ((value << shift) & mask));
}

// Register offset of a register-backed node; 0 for the others.
std::uint32_t registerOffset(const Clock* node) {
    // Subtracting the current window base turns the node's kept address into a CCM offset; this
    // holds only when the node was built under that same base.
    std::uintptr_t address = 0;
    switch (node->kind()) {
        case ClockKind::Divider:
            address = static_cast<const DividerClock*>(node)->registerAddress();
            break;
        case ClockKind::Selector:
            address = static_cast<const SelectorClock*>(node)->registerAddress();
            break;
        case ClockKind::Gate:
            address = static_cast<const GateClock*>(node)->registerAddress();
            break;
        default:
            return 0;
    }
    return static_cast<std::uint32_t>(address - RegisterWindow::base());
}

// Every node that a node may take its clock from, whatever the registers say.
std::vector<const Clock*> possibleParents(const Clock* node) {
    if (node->kind() != ClockKind::Selector) {
        const Clock* parent = node->parent();
        return parent == nullptr ? std::vector<const Clock*>{} : std::vector<const Clock*>{parent};
    }
    std::vector<const Clock*> inputs;
    for (std::uint32_t k = 0; k < SelectorClock::kSlotCount; ++k)
        if (const Clock* input = static_cast<const SelectorClock*>(node)->slot(k)) inputs.push_back(input);
    return inputs;
}

GateClock* gate(ClockTree& tree, ClockId id) {
    Clock* node = tree.find(id);
    // A wrong kind is reported, but the cast still happens, so the test goes on running.
    EXPECT_EQ(node->kind(), ClockKind::Gate) << id;
    return static_cast<GateClock*>(node);
}

class ClockTreeTest : public ::testing::Test {
protected:
    void SetUp() override { fakeccm::reset(); }
};

TEST_F(ClockTreeTest, BuildingAndDestroyingTouchesNoRegister) {
    // Random contents seeded with 7, so no register value can stand in for a "touched" marker by
    // chance.
    std::mt19937 random(7);
    for (std::uint32_t offset = 0; offset < kCcmLength; offset += 4) fakeccm::setWord(offset, random());
    std::vector<std::uint32_t> before;
    for (std::uint32_t offset = 0; offset < kCcmLength; offset += 4) before.push_back(fakeccm::word(offset));
    {
        ClockTree tree;
        EXPECT_NE(tree.find(clk::PLL1), nullptr);
    }
    EXPECT_TRUE(fakeccm::log().empty());
    for (std::uint32_t offset = 0; offset < kCcmLength; offset += 4)
        ASSERT_EQ(fakeccm::word(offset), before[offset / 4]) << "offset 0x" << std::hex << offset;
}

// The counts add up to 17 + 7 + 43 + 42 + 87 = 196, every id. The 87 gates fill ids kFirstGate to
// 195.
TEST_F(ClockTreeTest, CountsByKind) {
    ClockTree tree;
    std::map<ClockKind, int> counts;
    for (ClockId id = 0; id < kClockCount; ++id) ++counts[tree.find(id)->kind()];
    EXPECT_EQ(counts[ClockKind::Fixed], 17);
    EXPECT_EQ(counts[ClockKind::FixedDivider], 7);
    EXPECT_EQ(counts[ClockKind::Divider], 43);
    EXPECT_EQ(counts[ClockKind::Selector], 42);
    EXPECT_EQ(counts[ClockKind::Gate], 87);
    EXPECT_EQ(counts[ClockKind::Clock], 0);
    for (ClockId id = kFirstGate; id < kClockCount; ++id) EXPECT_EQ(tree.find(id)->kind(), ClockKind::Gate) << id;
}

TEST_F(ClockTreeTest, EveryNamedIdFindsTheClockItIsNamedAfter) {
    // Each name with the label of the clock it is named after, in ClockId
    // order.
    const struct {
        ClockId id;
        const char* label;
    } named[] = {
        // clang-format off
        {clk::PLL1,                   "PLL1"},
        {clk::PLL2,                   "PLL2"},
        {clk::PLL2_PFD0,              "PLL2 PFD0"},
        {clk::PLL2_PFD1,              "PLL2 PFD1"},
        {clk::PLL2_PFD2,              "PLL2 PFD2"},
        {clk::PLL3,                   "PLL3"},
        {clk::PLL3_PFD0,              "PLL3 PFD0"},
        {clk::PLL3_PFD1,              "PLL3 PFD1"},
        {clk::PLL3_PFD2,              "PLL3 PFD2"},
        {clk::PLL3_PFD3,              "PLL3 PFD3"},
        {clk::PLL4,                   "PLL4"},
        {clk::PLL5,                   "PLL5"},
        {clk::PLL3_DIV4,              "PLL3/4"},
        {clk::PLL3_PFD1_DIV6,         "PLL3 PFD1/6"},
        {clk::PLL3_PFD1_DIV20,        "PLL3 PFD1/6"},
        {clk::REF_100M,               "100M"},
        {clk::REF_125M,               "125M"},
        {clk::REF_133M,               "133M"},
        {clk::IPP_DI0_CLK,            "IPP_DI0_CLK"},
        {clk::IPP_DI1_CLK,            "IPP_DI1_CLK"},
        {clk::ARM,                    "ARM"},
        {clk::PERIPH2_CLK2,           "PERIPH2_CLK2"},
        {clk::MMDC_CH1_AXI,           "MMDC_CH1_AXI"},
        {clk::AXI_SEL,                "AXI_SEL"},
        {clk::AXI_ALT_SEL,            "AXI_ALT_SEL"},
        {clk::IPG,                    "IPG"},
        {clk::AHB,                    "AHB"},
        {clk::AXI,                    "AXI"},
        {clk::MMDC_CH0_AXI,           "MMDC_CH0_AXI"},
        {clk::PERIPH_CLK_SEL,         "PERIPH_CLK_SEL"},
        {clk::PERIPH2_CLK_SEL,        "PERIPH2_CLK_SEL"},
        {clk::PERIPH_CLK2,            "PERIPH_CLK2"},
        {clk::GPU2D_AXI_CLK_SEL,      "GPU2D_AXI_CLK_SEL"},
        {clk::GPU3D_AXI_CLK_SEL,      "GPU3D_AXI_CLK_SEL"},
        {clk::GPU3D_CORE_CLK_SEL,     "GPU3D_CORE_CLK_SEL"},
        {clk::GPU3D_SHADER_CLK_SEL,   "GPU3D_SHADER_CLK_SEL"},
        {clk::PCIE_AXI_CLK_SEL,       "PCIE_AXI_CLK_SEL"},
        {clk::VDOAXI_CLK_SEL,         "VDOAXI_CLK_SEL"},
        {clk::PERIPH_CLK2_SEL,        "PERIPH_CLK2_SEL"},
        {clk::VPU_AXI_CLK_SEL,        "VPU_AXI_CLK_SEL"},
        {clk::GPU2D_CLK_SEL,          "GPU2D_CLK_SEL"},
        {clk::PRE_PERIPH_CLK_SEL,     "PRE_PERIPH_CLK_SEL"},
        {clk::PERIPH2_CLK2_SEL,       "PERIPH2_CLK2_SEL"},
        {clk::PRE_PERIPH2_CLK_SEL,    "PRE_PERIPH2_CLK_SEL"},
        {clk::GPU2D_CORE_CLK,         "GPU2D_CORE_CLK"},
        {clk::GPU3D_CORE,             "GPU3D_CORE"},
        {clk::GPU3D_SHADER,           "GPU3D_SHADER"},
        {clk::PLL2_PFD2_DIV2,         "PLL2_PFD2/2"},
        {clk::PERCLK,                 "PERCLK"},
        {clk::SSI1_CLK_SEL,           "SSI1_CLK_SEL"},
        {clk::SSI2_CLK_SEL,           "SSI2_CLK_SEL"},
        {clk::SSI3_CLK_SEL,           "SSI3_CLK_SEL"},
        {clk::USDHC1_CLK_SEL,         "USDHC1_CLK_SEL"},
        {clk::USDHC2_CLK_SEL,         "USDHC2_CLK_SEL"},
        {clk::USDHC3_CLK_SEL,         "USDHC3_CLK_SEL"},
        {clk::USDHC4_CLK_SEL,         "USDHC4_CLK_SEL"},
        {clk::ACLK,                   "ACLK"},
        {clk::ACLK_EIM_SLOW,          "ACLK_EIM_SLOW"},
        {clk::ACLK_SEL,               "ACLK_SEL"},
        {clk::ACLK_EIM_SLOW_SEL,      "ACLK_EIM_SLOW_SEL"},
        {clk::PLL3_DIV8,              "PLL3/8"},
        {clk::CAN_CLK,                "CAN_CLK"},
        {clk::LDB_DI0_IPU,            "LDB_DI0_IPU"},
        {clk::LDB_DI1_IPU,            "LDB_DI1_IPU"},
        {clk::ESAI_CLK_SEL,           "ESAI_CLK_SEL"},
        {clk::UART_CLK_PODF,          "UART_CLK_PODF"},
        {clk::USDHC1_PODF,            "USDHC1_PODF"},
        {clk::USDHC2_PODF,            "USDHC2_PODF"},
        {clk::USDHC3_PODF,            "USDHC3_PODF"},
        {clk::USDHC4_PODF,            "USDHC4_PODF"},
        {clk::VPU_AXI_PODF,           "VPU_AXI_PODF"},
        {clk::SSI1_CLK_PODF,          "SSI1_CLK_PODF"},
        {clk::SSI1_CLK_PRED,          "SSI1_CLK_PRED"},
        {clk::ESAI_CLK_PRED,          "ESAI_CLK_PRED"},
        {clk::SSI3_CLK_PODF,          "SSI3_CLK_PODF"},
        {clk::SSI3_CLK_PRED,          "SSI3_CLK_PRED"},
        {clk::ESAI_CLK_PODF,          "ESAI_CLK_PODF"},
        {clk::SSI2_CLK_PODF,          "SSI2_CLK_PODF"},
        {clk::SSI2_CLK_PRED,          "SSI2_CLK_PRED"},
        {clk::LDB_DI0_CLK_SEL,        "LDB_DI0_CLK_SEL"},
        {clk::LDB_DI1_CLK_SEL,        "LDB_DI1_CLK_SEL"},
        {clk::ENFC_CLK_SEL,           "ENFC_CLK_SEL"},
        {clk::ENFC_CLK_PRED,          "ENFC_CLK_PRED"},
        {clk::ENFC_CLK_PODF,          "ENFC_CLK_PODF"},
        {clk::SPDIF1_CLK_SEL,         "SPDIF1_CLK_SEL"},
        {clk::SPDIF1_CLK_PODF,        "SPDIF1_CLK_PODF"},
        {clk::SPDIF1_CLK_PRED,        "SPDIF1_CLK_PRED"},
        {clk::SPDIF0_CLK_SEL,         "SPDIF0_CLK_SEL"},
        {clk::SPDIF0_CLK_PODF,        "SPDIF0_CLK_PODF"},
        {clk::SPDIF0_CLK_PRED,        "SPDIF0_CLK_PRED"},
        {clk::HSI_TX_CLK_SEL,         "HSI_TX_CLK_SEL"},
        {clk::HSI_TX_PODF,            "HSI_TX_PODF"},
        {clk::IPU1_DI0_CLK_SEL,       "IPU1_DI0_CLK_SEL"},
        {clk::IPU1_DI0_PODF,          "IPU1_DI0_PODF"},
        {clk::IPU1_DI0_PRE_CLK_SEL,   "IPU1_DI0_PRE_CLK_SEL"},
        {clk::IPU1_DI1_CLK_SEL,       "IPU1_DI1_CLK_SEL"},
        {clk::IPU1_DI1_PODF,          "IPU1_DI1_PODF"},
        {clk::IPU1_DI1_PRE_CLK_SEL,   "IPU1_DI1_PRE_CLK_SEL"},
        {clk::IPU2_DI0_CLK_SEL,       "IPU2_DI0_CLK_SEL"},
        {clk::IPU2_DI0_PODF,          "IPU2_DI0_PODF"},
        {clk::IPU2_DI0_PRE_CLK_SEL,   "IPU2_DI0_PRE_CLK_SEL"},
        {clk::IPU2_DI1_CLK_SEL,       "IPU2_DI1_CLK_SEL"},
        {clk::IPU2_DI1_PODF,          "IPU2_DI1_PODF"},
        {clk::IPU2_DI1_PRE_CLK_SEL,   "IPU2_DI1_PRE_CLK_SEL"},
        {clk::ECSPI_CLK_PODF,         "ECSPI_CLK_PODF"},
        {clk::IPU1_HSP_CLK_SEL,       "IPU1_HSP_CLK_SEL"},
        {clk::IPU1_HSP_PODF,          "IPU1_HSP_PODF"},
        {clk::IPU2_HSP_CLK_SEL,       "IPU2_HSP_CLK_SEL"},
        {clk::IPU2_HSP_PODF,          "IPU2_HSP_PODF"},
        {clk::AIPS_TZ1_CLK,           "AIPS_TZ1_CLK"},
        {clk::AIPS_TZ2_CLK,           "AIPS_TZ2_CLK"},
        {clk::APBHDMA_CLK,            "APBHDMA_CLK"},
        {clk::ASRC_CLK,               "ASRC_CLK"},
        {clk::CAAM_SECURE_MEM_CLK,    "CAAM_SECURE_MEM_CLK"},
        {clk::CAAM_WRAPPER_ACLK_CLK,  "CAAM_WRAPPER_ACLK_CLK"},
        {clk::CAAM_WRAPPER_IPG_CLK,   "CAAM_WRAPPER_IPG_CLK"},
        {clk::CAN1_CLK,               "CAN1_CLK"},
        {clk::CAN1_SERIAL_CLK,        "CAN1_SERIAL_CLK"},
        {clk::CAN2_CLK,               "CAN2_CLK"},
        {clk::CAN2_SERIAL_CLK,        "CAN2_SERIAL_CLK"},
        {clk::ARM_DBG_CLK,            "ARM_DBG_CLK"},
        {clk::DCIC1_CLK,              "DCIC1_CLK"},
        {clk::DCIC2_CLK,              "DCIC2_CLK"},
        {clk::DTCP_CLK,               "DTCP_CLK"},
        {clk::ECSPI1_CLK,             "ECSPI1_CLK"},
        {clk::ECSPI2_CLK,             "ECSPI2_CLK"},
        {clk::ECSPI3_CLK,             "ECSPI3_CLK"},
        {clk::ECSPI4_CLK,             "ECSPI4_CLK"},
        {clk::ECSPI5_CLK,             "ECSPI5_CLK"},
        {clk::ENET_CLK,               "ENET_CLK"},
        {clk::EPIT1_CLK,              "EPIT1_CLK"},
        {clk::EPIT2_CLK,              "EPIT2_CLK"},
        {clk::ESAI_CLK,               "ESAI_CLK"},
        {clk::GPT_CLK,                "GPT_CLK"},
        {clk::GPT_SERIAL_CLK,         "GPT_SERIAL_CLK"},
        {clk::GPU2D_CLK,              "GPU2D_CLK"},
        {clk::GPU3D_CLK,              "GPU3D_CLK"},
        {clk::HDMI_TX_IAHBCLK,        "HDMI_TX_IAHBCLK"},
        {clk::HDMI_TX_ISFRCLK,        "HDMI_TX_ISFRCLK"},
        {clk::I2C1_SERIAL_CLK,        "I2C1_SERIAL_CLK"},
        {clk::I2C2_SERIAL_CLK,        "I2C2_SERIAL_CLK"},
        {clk::I2C3_SERIAL_CLK,        "I2C3_SERIAL_CLK"},
        {clk::OCOTP_CLK,              "OCOTP_CLK"},
        {clk::IOMUX_IPT_CLK,          "IOMUX_IPT_CLK"},
        {clk::IPMUX1_CLK,             "IPMUX1_CLK"},
        {clk::IPMUX2_CLK,             "IPMUX2_CLK"},
        {clk::IPMUX3_CLK,             "IPMUX3_CLK"},
        {clk::IPSYNC1_CLK,            "IPSYNC1_CLK"},
        {clk::IPSYNC2_CLK,            "IPSYNC2_CLK"},
        {clk::IPSYNC3_CLK,            "IPSYNC3_CLK"},
        {clk::IPU1_IPU_CLK,           "IPU1_IPU_CLK"},
        {clk::IPU1_IPU_DI0_CLK,       "IPU1_IPU_DI0_CLK"},
        {clk::IPU1_IPU_DI1_CLK,       "IPU1_IPU_DI1_CLK"},
        {clk::IPU2_IPU_CLK,           "IPU2_IPU_CLK"},
        {clk::IPU2_IPU_DI0_CLK,       "IPU2_IPU_DI0_CLK"},
        {clk::IPU2_IPU_DI1_CLK,       "IPU2_IPU_DI1_CLK"},
        {clk::LDB_DI0_CLK,            "LDB_DI0_CLK"},
        {clk::LDB_DI1_CLK,            "LDB_DI1_CLK"},
        {clk::MIPI_CLK,               "MIPI_CLK"},
        {clk::MLB_CLK,                "MLB_CLK"},
        {clk::MMDC_CORE_ACLK_P0_CLK,  "MMDC_CORE_ACLK_P0_CLK"},
        {clk::MMDC_CORE_ACLK_P1_CLK,  "MMDC_CORE_ACLK_P1_CLK"},
        {clk::MMDC_CORE_IPG_P0_CLK,   "MMDC_CORE_IPG_P0_CLK"},
        {clk::MMDC_CORE_IPG_P1_CLK,   "MMDC_CORE_IPG_P1_CLK"},
        {clk::OCRAM_CLK,              "OCRAM_CLK"},
        {clk::OPENVG_CLK,             "OPENVG_CLK"},
        {clk::SYSTEM_125M_CLK,        "SYSTEM_125M_CLK"},
        {clk::PL301_MX6QFAST1_CLK,    "PL301_MX6QFAST1_CLK"},
        {clk::PL301_MX6QPER1_CLK,     "PL301_MX6QPER1_CLK"},
        {clk::PL301_MX6QPER2_CLK,     "PL301_MX6QPER2_CLK"},
        {clk::PWM1_CLK,               "PWM1_CLK"},
        {clk::PWM2_CLK,               "PWM2_CLK"},
        {clk::PWM3_CLK,               "PWM3_CLK"},
        {clk::PWM4_CLK,               "PWM4_CLK"},
        {clk::RAWNAND1_CLK,           "RAWNAND1_CLK"},
        {clk::RAWNAND2_CLK,           "RAWNAND2_CLK"},
        {clk::RAWNAND3_CLK,           "RAWNAND3_CLK"},
        {clk::RAWNAND4_CLK,           "RAWNAND4_CLK"},
        {clk::ROM_CLK,                "ROM_CLK"},
        {clk::SYSTEM_100M_CLK,        "SYSTEM_100M_CLK"},
        {clk::SDMA_CLK,               "SDMA_CLK"},
        {clk::SPBA_CLK,               "SPBA_CLK"},
        {clk::SPDIF_CLK,              "SPDIF_CLK"},
        {clk::SSI1_CLK,               "SSI1_CLK"},
        {clk::SSI2_CLK,               "SSI2_CLK"},
        {clk::SSI3_CLK,               "SSI3_CLK"},
        {clk::UART_CLK,               "UART_CLK"},
        {clk::UART_SERIAL_CLK,        "UART_SERIAL_CLK"},
        {clk::USBOH3_CLK,             "USBOH3_CLK"},
        {clk::USDHC1_CLK,             "USDHC1_CLK"},
        {clk::USDHC2_CLK,             "USDHC2_CLK"},
        {clk::USDHC3_CLK,             "USDHC3_CLK"},
        {clk::USDHC4_CLK,             "USDHC4_CLK"},
        {clk::EIM_SLOW_CLK,           "EIM_SLOW_CLK"},
        {clk::VDOAXI_CLK,             "VDOAXI_CLK"},
        {clk::VPU_CLK,                "VPU_CLK"},
        // clang-format on
    };
    // One entry per id, so a missing or extra name fails here before any lookup.
    ASSERT_EQ(std::size(named), kClockCount);
    ClockTree tree;
    std::set<ClockId> ids;
    for (const auto& n : named) {
        const Clock* node = tree.find(n.id);
        ASSERT_NE(node, nullptr) << n.id << " for " << n.label;
        EXPECT_STREQ(node->label(), n.label) << n.id;
        ids.insert(n.id);
    }
    // Every name found a node, so each is below 196: 196 distinct names
    // cover 0..195.
    EXPECT_EQ(ids.size(), kClockCount) << "two names share an identifier";

    // The two clocks labelled "PLL3 PFD1/6" are told apart by their divisors.
    const struct {
        ClockId id;
        std::uint32_t divisor;
    } pfd1Dividers[] = {{clk::PLL3_PFD1_DIV6, 6}, {clk::PLL3_PFD1_DIV20, 20}};
    for (const auto& d : pfd1Dividers) {
        const Clock* node = tree.find(d.id);
        ASSERT_EQ(node->kind(), ClockKind::FixedDivider) << d.id;
        EXPECT_EQ(static_cast<const FixedDividerClock*>(node)->divisor(), d.divisor) << d.id;
    }
}

TEST_F(ClockTreeTest, FindMapsIdentifiersToMembers) {
    ClockTree tree;
    // 480 / 4 = 120 MHz. PLL3 PFD1 runs at 540 MHz, which gives 540 / 6 = 90 and 540 / 20 = 27.
    EXPECT_EQ(tree.find(clk::PLL3_DIV4)->rate(), 120000000u);
    EXPECT_EQ(tree.find(clk::PLL3_PFD1_DIV6)->rate(), 90000000u);
    EXPECT_EQ(tree.find(clk::PLL3_PFD1_DIV20)->rate(), 27000000u);
    // Any id from 196 up, including values with the top bit set, finds no node.
    for (ClockId id : {196u, 197u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) EXPECT_EQ(tree.find(id), nullptr) << id;
}

TEST_F(ClockTreeTest, MembersFollowTheMemberOrderInsideTheTree) {
    ClockTree tree;
    std::vector<ClockId> order;
    // The member order follows the ids, except that the two PFD1 dividers come before PLL3_DIV4,
    // although PLL3_DIV4 has the smaller id.
    for (ClockId id = clk::PLL1; id <= clk::PLL5; ++id) order.push_back(id);
    order.insert(order.end(), {clk::PLL3_PFD1_DIV6, clk::PLL3_PFD1_DIV20, clk::PLL3_DIV4});
    for (ClockId id = clk::REF_100M; id < kClockCount; ++id) order.push_back(id);

    const auto begin = reinterpret_cast<std::uintptr_t>(&tree);
    const auto end = begin + sizeof(ClockTree);
    std::uintptr_t previous = 0;
    for (ClockId id : order) {
        const auto address = reinterpret_cast<std::uintptr_t>(tree.find(id));
        EXPECT_GE(address, begin) << id;
        EXPECT_LT(address, end) << id;
        // Strictly rising addresses inside the object mean that find returns the tree's own
        // members in declaration order.
        EXPECT_GT(address, previous) << "member for " << id << " is out of order";
        previous = address;
    }
}

TEST_F(ClockTreeTest, EveryRegisterIsAnAlignedWordOfItsBlockRange) {
    ClockTree tree;
    for (ClockId id = 0; id < kClockCount; ++id) {
        const Clock* node = tree.find(id);
        const std::uint32_t offset = registerOffset(node);
        switch (node->kind()) {
            case ClockKind::Divider:
            case ClockKind::Selector:
                // Dividers and selectors use the CCM registers from 0x10 to 0x3C; gates use the
                // CCGR registers from 0x68 to 0x80.
                EXPECT_TRUE(offset >= 0x10 && offset <= 0x3C) << id << " at 0x" << std::hex << offset;
                break;
            case ClockKind::Gate:
                EXPECT_TRUE(offset >= 0x68 && offset <= 0x80) << id << " at 0x" << std::hex << offset;
                break;
            default:
                continue;
        }
        EXPECT_EQ(offset % 4, 0u) << id;
    }
    // Field masks must not run off the top of the word.
    for (ClockId id = 0; id < kClockCount; ++id) {
        const Clock* node = tree.find(id);
        if (node->kind() == ClockKind::Divider) {
            const auto* divider = static_cast<const DividerClock*>(node);
            EXPECT_NE(divider->mask(), 0u) << id;
            // The mask is already shifted into place, so its bit at `shift` must be set.
            EXPECT_EQ((divider->mask() >> divider->shift()) & 1u, 1u) << id;
        }
        if (node->kind() == ClockKind::Selector) {
            const auto* selector = static_cast<const SelectorClock*>(node);
            EXPECT_NE(selector->mask(), 0u) << id;
            EXPECT_EQ((selector->mask() >> selector->shift()) & 1u, 1u) << id;
        }
    }
}

TEST_F(ClockTreeTest, GateFieldsPerRegisterLeaveOnlyTheUngatedFieldsFree) {
    // For each CCGR register, the 2-bit fields that no gate uses. 16 fields times 7 registers,
    // less the 25 free ones, gives the 87 gates.
    const std::map<std::uint32_t, std::set<std::uint32_t>> ungated = {
        {0x68, {30}},
        {0x6C, {18, 28, 30}},
        {0x70, {2, 28, 30}},
        {0x74, {}},
        {0x78, {2, 4, 6, 10}},
        {0x7C, {2, 8, 10, 16, 28, 30}},
        {0x80, {16, 18, 20, 22, 24, 26, 28, 30}},
    };
    ClockTree tree;
    // A multiset, so two gates on the same field would show as a duplicate and fail the
    // comparison.
    std::map<std::uint32_t, std::multiset<std::uint32_t>> gated;
    for (ClockId id = kFirstGate; id < kClockCount; ++id)
        gated[registerOffset(tree.find(id))].insert(gate(tree, id)->shift());

    ASSERT_EQ(gated.size(), ungated.size());
    for (const auto& [offset, free] : ungated) {
        std::multiset<std::uint32_t> expected;
        for (std::uint32_t shift = 0; shift < 32; shift += 2)
            if (free.count(shift) == 0) expected.insert(shift);
        EXPECT_EQ(gated[offset], expected) << "register 0x" << std::hex << offset;
    }
}

TEST_F(ClockTreeTest, ParentsAreMembersAndFormNoCycleThroughAnySelectorSlot) {
    ClockTree tree;
    std::map<const Clock*, ClockId> ids;
    // Reverse map from node to id; its size proves that every id finds a different node.
    for (ClockId id = 0; id < kClockCount; ++id) ids[tree.find(id)] = id;
    ASSERT_EQ(ids.size(), kClockCount) << "find gives distinct members";

    for (ClockId id = 0; id < kClockCount; ++id) {
        const Clock* node = tree.find(id);
        for (const Clock* parent : possibleParents(node)) EXPECT_EQ(ids.count(parent), 1u) << id;
        if (node->kind() == ClockKind::Divider || node->kind() == ClockKind::FixedDivider) {
            EXPECT_NE(node->parent(), nullptr) << id;
        }
        if (node->kind() == ClockKind::FixedDivider) {
            EXPECT_GE(static_cast<const FixedDividerClock*>(node)->divisor(), 1u) << id;
        }
        if (node->kind() == ClockKind::Selector) {
            std::size_t inputs = possibleParents(node).size();
            // A selector has between two and six inputs, whichever of its slots are filled.
            EXPECT_TRUE(inputs >= 2 && inputs <= 6) << id;
        }
    }

    // Depth-first over every edge, selector slots included.
    enum Mark { Unseen, OnPath, Done };
    std::map<const Clock*, Mark> marks;
    std::vector<ClockId> cycle;
    // Depth-first search: reaching a parent that is still OnPath closes a cycle, and the ids of
    // the cycle are collected as the recursion unwinds. map::operator[] starts unseen nodes at
    // Unseen.
    auto visit = [&](auto&& self, const Clock* node) -> bool {
        marks[node] = OnPath;
        for (const Clock* parent : possibleParents(node)) {
            if (marks[parent] == OnPath || (marks[parent] == Unseen && !self(self, parent))) {
                cycle.push_back(ids[node]);
                return false;
            }
        }
        marks[node] = Done;
        return true;
    };
    for (ClockId id = 0; id < kClockCount; ++id) {
        if (marks[tree.find(id)] == Unseen) {
            ASSERT_TRUE(visit(visit, tree.find(id))) << "cycle through " << ::testing::PrintToString(cycle);
        }
    }
}

TEST_F(ClockTreeTest, BusClocksFromTheResetDividers) {
    ClockTree tree;
    // With PLL2 at 528 MHz: AHB 528 / 4 = 132, IPG 132 / 2 = 66, AXI 528 / 2 = 264. CBCMR 0 puts
    // both peripheral selectors on PLL2.
    fakeccm::setWord(kCbcdr, 0x00018D00);
    fakeccm::setWord(kCbcmr, 0);
    EXPECT_EQ(tree.find(clk::AHB)->rate(), 132000000u);  // PLL2 / 4
    EXPECT_EQ(tree.find(clk::IPG)->rate(), 66000000u);   // AHB / 2
    EXPECT_EQ(tree.find(clk::AXI)->rate(), 264000000u);  // PLL2 / 2
    EXPECT_EQ(tree.find(clk::AHB)->parent(), tree.find(clk::PRE_PERIPH_CLK_SEL));
    EXPECT_EQ(tree.find(clk::PRE_PERIPH_CLK_SEL)->parent(), tree.find(clk::PLL2));
    EXPECT_EQ(tree.find(clk::AXI_SEL)->parent(), tree.find(clk::PERIPH_CLK_SEL));
    EXPECT_EQ(tree.find(clk::PERIPH_CLK_SEL)->parent(), tree.find(clk::PLL2));
}

TEST_F(ClockTreeTest, EmptySelectorSlotsGiveNoParentAndRateZeroDownstream) {
    ClockTree tree;
    setField(kCbcmr, 12, 2, 3);  // PERIPH_CLK2_SEL: slot 3 is empty
    EXPECT_EQ(tree.find(clk::PERIPH_CLK2_SEL)->parent(), nullptr);
    EXPECT_EQ(tree.find(clk::PERIPH_CLK2_SEL)->rate(), 0u);
    // The empty slot's 0 carries down through the divider below it.
    EXPECT_EQ(tree.find(clk::PERIPH_CLK2)->rate(), 0u);
    setField(kCbcmr, 12, 2, 1);
    // Slot 1 gives 792 MHz.
    EXPECT_EQ(tree.find(clk::PERIPH_CLK2)->rate(), 792000000u);

    // All CCGR3 gates are on, so the 0 below can only come from the empty selector slot.
    fakeccm::setWord(kCcgr3, 0xFFFFFFFF);
    for (std::uint32_t value : {5u, 6u, 7u}) {
        setField(kChsccdr, 0, 3, value);  // IPU1_DI0_CLK_SEL
        EXPECT_EQ(tree.find(clk::IPU1_DI0_CLK_SEL)->parent(), nullptr) << value;
        EXPECT_EQ(tree.find(clk::IPU1_DI0_CLK_SEL)->rate(), 0u) << value;
        EXPECT_EQ(gate(tree, clk::IPU1_IPU_DI0_CLK)->rate(), 0u) << value;  // gate on
    }
}

TEST_F(ClockTreeTest, IpuDisplayInterfaceSelectors) {
    const struct {
        ClockId selector, podf, preSelector;
        std::uint32_t offset, shift;
    } chains[] = {
        // clang-format off
        {clk::IPU1_DI0_CLK_SEL, clk::IPU1_DI0_PODF, clk::IPU1_DI0_PRE_CLK_SEL, kChsccdr, 0},
        {clk::IPU1_DI1_CLK_SEL, clk::IPU1_DI1_PODF, clk::IPU1_DI1_PRE_CLK_SEL, kChsccdr, 9},
        {clk::IPU2_DI0_CLK_SEL, clk::IPU2_DI0_PODF, clk::IPU2_DI0_PRE_CLK_SEL, kCscdr2,  0},
        {clk::IPU2_DI1_CLK_SEL, clk::IPU2_DI1_PODF, clk::IPU2_DI1_PRE_CLK_SEL, kCscdr2,  9},
        // clang-format on
    };
    ClockTree tree;
    for (const auto& c : chains) {
        // Each chain starts from cleared registers, so the fields of the previous chain do not
        // carry over.
        fakeccm::reset();
        // Each chain has 3-bit fields: the selector at `shift`, the PODF at shift + 3 and the
        // pre-selector at shift + 6.
        setField(c.offset, c.shift + 6, 3, 1);  // pre-selector: PLL3
        setField(c.offset, c.shift + 3, 3, 3);  // PODF: divide by 4
        const struct {
            std::uint32_t field;
            ClockId parent;
            std::uint32_t rate;
        } inputs[] = {
            {0, c.podf, 120000000},          {1, clk::IPP_DI0_CLK, 0},        {2, clk::IPP_DI1_CLK, 0},
            {3, clk::LDB_DI0_IPU, 90000000}, {4, clk::LDB_DI1_IPU, 90000000},
        };
        for (const auto& in : inputs) {
            setField(c.offset, c.shift, 3, in.field);
            EXPECT_EQ(tree.find(c.selector)->parent(), tree.find(in.parent)) << c.selector << " field " << in.field;
            EXPECT_EQ(tree.find(c.selector)->rate(), in.rate) << c.selector << " field " << in.field;
        }
        EXPECT_EQ(tree.find(c.podf)->parent(), tree.find(c.preSelector));
    }
}

TEST_F(ClockTreeTest, AclkAndAclkEimSlowListTheirSourcesInDifferentOrders) {
    ClockTree tree;
    fakeccm::setWord(kCbcdr, 0x00018D00);  // AXI = 264 MHz
    const struct {
        std::uint32_t field, aclk, aclkEimSlow;
    } cases[] = {
        {0, 396000000, 264000000},
        {1, 480000000, 480000000},
        {2, 264000000, 396000000},
        {3, 352000000, 352000000},
    };
    for (const auto& c : cases) {
        setField(kCscmr1, 27, 2, c.field);  // ACLK_SEL
        setField(kCscmr1, 29, 2, c.field);  // ACLK_EIM_SLOW_SEL
        EXPECT_EQ(tree.find(clk::ACLK)->rate(), c.aclk) << c.field;
        EXPECT_EQ(tree.find(clk::ACLK_EIM_SLOW)->rate(), c.aclkEimSlow) << c.field;
    }
    // The loop left both selector fields at 3, so the rate is 352 / 2 = 176 MHz.
    setField(kCscmr1, 23, 3, 1);  // ACLK_EIM_SLOW divides by 2
    setField(kCcgr6, 10, 2, 3);   // EIM_SLOW_CLK on
    EXPECT_EQ(gate(tree, clk::EIM_SLOW_CLK)->rate(), 176000000u);
}

TEST_F(ClockTreeTest, RunningGatesPassTheirParentsRate) {
    ClockTree tree;
    const struct {
        ClockId gate;
        std::uint32_t offset, shift, rate;
    } cases[] = {
        {clk::HDMI_TX_ISFRCLK, kCcgr2, 4, 27000000},  // PLL3 PFD1 / 20, not / 6
        {clk::SYSTEM_125M_CLK, kCcgr4, 0, 125000000},
        {clk::SYSTEM_100M_CLK, kCcgr5, 4, 100000000},
    };
    for (const auto& c : cases) {
        for (std::uint32_t state = 0; state < 4; ++state) {
            // Gate states 1 to 3 pass the rate; only state 0 gives 0.
            setField(c.offset, c.shift, 2, state);
            EXPECT_EQ(gate(tree, c.gate)->rate(), state == 0 ? 0u : c.rate) << c.gate << " state " << state;
        }
    }
    EXPECT_EQ(tree.find(clk::HDMI_TX_ISFRCLK)->parent(), tree.find(clk::PLL3_PFD1_DIV20));
}

TEST_F(ClockTreeTest, CanSerialClocksRunFromTheEcspiDivider) {
    ClockTree tree;
    setField(kCscdr2, 19, 6, 4);  // ECSPI_CLK_PODF: PLL3/8 / 5 = 12 MHz
    setField(kCscmr2, 2, 6, 0);   // CAN_CLK: PLL3/8 = 60 MHz
    // All CCGR0 gates on, so the serial clocks' rate is their parent's.
    fakeccm::setWord(kCcgr0, 0xFFFFFFFF);
    ASSERT_EQ(tree.find(clk::ECSPI_CLK_PODF)->rate(), 12000000u);
    ASSERT_EQ(tree.find(clk::CAN_CLK)->rate(), 60000000u);
    // Both CAN serial clocks follow ECSPI_CLK_PODF at 12 MHz, not CAN_CLK at 60 MHz.
    for (ClockId id : {clk::CAN1_SERIAL_CLK, clk::CAN2_SERIAL_CLK}) {
        EXPECT_EQ(tree.find(id)->parent(), tree.find(clk::ECSPI_CLK_PODF)) << id;
        EXPECT_EQ(tree.find(id)->rate(), 12000000u) << id;
    }
}

TEST_F(ClockTreeTest, PeripheralDividersAtTheirFields) {
    ClockTree tree;
    setField(kCscdr1, 0, 6, 0x3F);
    EXPECT_EQ(tree.find(clk::UART_CLK_PODF)->rate(), 1406250u);  // 90 MHz / 64
    EXPECT_EQ(tree.find(clk::LDB_DI0_IPU)->rate(), 90000000u);   // PLL5 / 7

    // USDHC1_PODF sits at bits 11-13; USDHC2..4_PODF at 16, 19 and 22.
    const struct {
        ClockId podf;
        std::uint32_t shift;
    } usdhc[] = {{clk::USDHC1_PODF, 11}, {clk::USDHC2_PODF, 16}, {clk::USDHC3_PODF, 19}, {clk::USDHC4_PODF, 22}};
    for (const auto& u : usdhc) {
        // Clearing the register first leaves only one USDHC field set. Field 3 divides by 4: 396 /
        // 4 = 99 MHz, while the other fields at 0 give 396 MHz.
        fakeccm::setWord(kCscdr1, 0);
        setField(kCscdr1, u.shift, 3, 3);
        for (const auto& other : usdhc)
            EXPECT_EQ(tree.find(other.podf)->rate(), other.podf == u.podf ? 99000000u : 396000000u)
                << other.podf << " with field at " << u.shift;
    }
    // CS2CDR bits 9-11.
    setField(kCs2cdr, 9, 3, 3);  // LDB_DI0_CLK_SEL: MMDC_CH1_AXI
    EXPECT_EQ(tree.find(clk::LDB_DI0_CLK_SEL)->parent(), tree.find(clk::MMDC_CH1_AXI));
}

TEST_F(ClockTreeTest, SettingAGateKeepsItsNeighboursInTheRegister) {
    ClockTree tree;
    fakeccm::setWord(kCcgr3, 0x5555555A);  // IPU1_IPU_CLK = 2, IPU1_IPU_DI0_CLK = 2
    // 0x5A sets bits 0-1 and 2-3 to 10 each. State 3 at shift 0 makes the low byte 0x5B, and state
    // 0 at shift 2 then makes it 0x53.
    gate(tree, clk::IPU1_IPU_CLK)->setGateState(3);
    EXPECT_EQ(fakeccm::word(kCcgr3), 0x5555555Bu);
    EXPECT_EQ(gate(tree, clk::IPU1_IPU_DI0_CLK)->gateState(), 2u);
    gate(tree, clk::IPU1_IPU_DI0_CLK)->setGateState(0);
    EXPECT_EQ(fakeccm::word(kCcgr3), 0x55555553u);
    EXPECT_EQ(gate(tree, clk::IPU1_IPU_CLK)->gateState(), 3u);

    // OPENVG_CLK and RAWNAND4_CLK own the top field of their registers.
    gate(tree, clk::OPENVG_CLK)->setGateState(3);
    gate(tree, clk::RAWNAND4_CLK)->setGateState(3);
    // Setting bits 30-31 turns the top nibble 0101 into 1101. CCGR4 was 0 after the fixture's
    // reset, so only its top field is set.
    EXPECT_EQ(fakeccm::word(kCcgr3), 0xD5555553u);
    EXPECT_EQ(fakeccm::word(kCcgr4), 0xC0000000u);
}

}  // namespace
