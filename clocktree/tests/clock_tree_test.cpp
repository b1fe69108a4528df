// The tree as a whole: its members and their wiring, find, the gate fields
// per register, and rate scenarios that follow real paths through it.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "clock_tree.h"
#include "fake_register_io.h"
#include "register_window.h"

namespace {

// CCM offsets, as the test sets them.
constexpr std::uint32_t kCbcdr = 0x14, kCbcmr = 0x18, kCscmr1 = 0x1C, kCscmr2 = 0x20, kCscdr1 = 0x24, kCs2cdr = 0x2C,
                        kChsccdr = 0x34, kCscdr2 = 0x38;
constexpr std::uint32_t kCcgr0 = 0x68, kCcgr2 = 0x70, kCcgr3 = 0x74, kCcgr4 = 0x78, kCcgr5 = 0x7C, kCcgr6 = 0x80;

void setField(std::uint32_t offset, std::uint32_t shift, std::uint32_t width, std::uint32_t value) {
    const std::uint32_t mask = ((1u << width) - 1u) << shift;
    fakeccm::setWord(offset, (fakeccm::word(offset) & ~mask) | ((value << shift) & mask));
}

// Register offset of a register-backed node; 0 for the others.
std::uint32_t registerOffset(const Clock* node) {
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
    EXPECT_EQ(node->kind(), ClockKind::Gate) << id;
    return static_cast<GateClock*>(node);
}

class ClockTreeTest : public ::testing::Test {
protected:
    void SetUp() override { fakeccm::reset(); }
};

TEST_F(ClockTreeTest, BuildingAndDestroyingTouchesNoRegister) {
    std::mt19937 random(7);
    for (std::uint32_t offset = 0; offset < kCcmLength; offset += 4) fakeccm::setWord(offset, random());
    std::vector<std::uint32_t> before;
    for (std::uint32_t offset = 0; offset < kCcmLength; offset += 4) before.push_back(fakeccm::word(offset));
    {
        ClockTree tree;
        EXPECT_NE(tree.find(0), nullptr);
    }
    EXPECT_TRUE(fakeccm::log().empty());
    for (std::uint32_t offset = 0; offset < kCcmLength; offset += 4)
        ASSERT_EQ(fakeccm::word(offset), before[offset / 4]) << "offset 0x" << std::hex << offset;
}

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
    for (ClockId id = 109; id < kClockCount; ++id) EXPECT_EQ(tree.find(id)->kind(), ClockKind::Gate) << id;
}

TEST_F(ClockTreeTest, FindMapsIdentifiersToMembers) {
    ClockTree tree;
    const struct {
        ClockId id;
        const char* label;
    } cases[] = {
        {0, "PLL1"},           {12, "PLL3/4"},   {13, "PLL3 PFD1/6"}, {14, "PLL3 PFD1/6"}, {108, "IPU2_HSP_PODF"},
        {109, "AIPS_TZ1_CLK"}, {195, "VPU_CLK"},
    };
    for (const auto& c : cases) {
        ASSERT_NE(tree.find(c.id), nullptr) << c.id;
        EXPECT_STREQ(tree.find(c.id)->label(), c.label) << c.id;
    }
    EXPECT_EQ(tree.find(12)->rate(), 120000000u);
    EXPECT_EQ(tree.find(13)->rate(), 90000000u);
    EXPECT_EQ(tree.find(14)->rate(), 27000000u);
    for (ClockId id : {196u, 197u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) EXPECT_EQ(tree.find(id), nullptr) << id;
}

TEST_F(ClockTreeTest, MembersFollowTheMemberOrderInsideTheTree) {
    ClockTree tree;
    std::vector<ClockId> order;
    for (ClockId id = 0; id <= 11; ++id) order.push_back(id);
    order.insert(order.end(), {13, 14, 12});
    for (ClockId id = 15; id < kClockCount; ++id) order.push_back(id);

    const auto begin = reinterpret_cast<std::uintptr_t>(&tree);
    const auto end = begin + sizeof(ClockTree);
    std::uintptr_t previous = 0;
    for (ClockId id : order) {
        const auto address = reinterpret_cast<std::uintptr_t>(tree.find(id));
        EXPECT_GE(address, begin) << id;
        EXPECT_LT(address, end) << id;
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
    std::map<std::uint32_t, std::multiset<std::uint32_t>> gated;
    for (ClockId id = 109; id < kClockCount; ++id) gated[registerOffset(tree.find(id))].insert(gate(tree, id)->shift());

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
            EXPECT_TRUE(inputs >= 2 && inputs <= 6) << id;
        }
    }

    // Depth-first over every edge, selector slots included.
    enum Mark { Unseen, OnPath, Done };
    std::map<const Clock*, Mark> marks;
    std::vector<ClockId> cycle;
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
    fakeccm::setWord(kCbcdr, 0x00018D00);
    fakeccm::setWord(kCbcmr, 0);
    EXPECT_EQ(tree.find(26)->rate(), 132000000u);  // AHB = PLL2 / 4
    EXPECT_EQ(tree.find(25)->rate(), 66000000u);   // IPG = AHB / 2
    EXPECT_EQ(tree.find(27)->rate(), 264000000u);  // AXI = PLL2 / 2
    EXPECT_EQ(tree.find(26)->parent(), tree.find(41));
    EXPECT_EQ(tree.find(41)->parent(), tree.find(1));
    EXPECT_EQ(tree.find(23)->parent(), tree.find(29));
    EXPECT_EQ(tree.find(29)->parent(), tree.find(1));
}

TEST_F(ClockTreeTest, EmptySelectorSlotsGiveNoParentAndRateZeroDownstream) {
    ClockTree tree;
    setField(kCbcmr, 12, 2, 3);  // PERIPH_CLK2_SEL: slot 3 is empty
    EXPECT_EQ(tree.find(38)->parent(), nullptr);
    EXPECT_EQ(tree.find(38)->rate(), 0u);
    EXPECT_EQ(tree.find(31)->rate(), 0u);  // PERIPH_CLK2
    setField(kCbcmr, 12, 2, 1);
    EXPECT_EQ(tree.find(31)->rate(), 792000000u);

    fakeccm::setWord(kCcgr3, 0xFFFFFFFF);
    for (std::uint32_t value : {5u, 6u, 7u}) {
        setField(kChsccdr, 0, 3, value);  // IPU1_DI0_CLK_SEL
        EXPECT_EQ(tree.find(92)->parent(), nullptr) << value;
        EXPECT_EQ(tree.find(92)->rate(), 0u) << value;
        EXPECT_EQ(gate(tree, 151)->rate(), 0u) << value;  // IPU1_IPU_DI0_CLK, gate on
    }
}

TEST_F(ClockTreeTest, IpuDisplayInterfaceSelectors) {
    const struct {
        ClockId selector, podf, preSelector;
        std::uint32_t offset, shift;
    } chains[] = {
        {92, 93, 94, kChsccdr, 0},
        {95, 96, 97, kChsccdr, 9},
        {98, 99, 100, kCscdr2, 0},
        {101, 102, 103, kCscdr2, 9},
    };
    ClockTree tree;
    for (const auto& c : chains) {
        fakeccm::reset();
        setField(c.offset, c.shift + 6, 3, 1);  // pre-selector: PLL3
        setField(c.offset, c.shift + 3, 3, 3);  // PODF: divide by 4
        const struct {
            std::uint32_t field;
            ClockId parent;
            std::uint32_t rate;
        } inputs[] = {
            {0, c.podf, 120000000}, {1, 18, 0}, {2, 19, 0}, {3, 62, 90000000}, {4, 63, 90000000},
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
        EXPECT_EQ(tree.find(56)->rate(), c.aclk) << c.field;
        EXPECT_EQ(tree.find(57)->rate(), c.aclkEimSlow) << c.field;
    }
    setField(kCscmr1, 23, 3, 1);  // ACLK_EIM_SLOW divides by 2
    setField(kCcgr6, 10, 2, 3);   // EIM_SLOW_CLK on
    EXPECT_EQ(gate(tree, 193)->rate(), 176000000u);
}

TEST_F(ClockTreeTest, RunningGatesPassTheirParentsRate) {
    ClockTree tree;
    const struct {
        ClockId gate;
        std::uint32_t offset, shift, rate;
    } cases[] = {
        {138, kCcgr2, 4, 27000000},   // HDMI_TX_ISFRCLK: PLL3 PFD1 / 20, not / 6
        {166, kCcgr4, 0, 125000000},  // SYSTEM_125M_CLK
        {179, kCcgr5, 4, 100000000},  // SYSTEM_100M_CLK
    };
    for (const auto& c : cases) {
        for (std::uint32_t state = 0; state < 4; ++state) {
            setField(c.offset, c.shift, 2, state);
            EXPECT_EQ(gate(tree, c.gate)->rate(), state == 0 ? 0u : c.rate) << c.gate << " state " << state;
        }
    }
    EXPECT_EQ(tree.find(138)->parent(), tree.find(14));
}

TEST_F(ClockTreeTest, CanSerialClocksRunFromTheEcspiDivider) {
    ClockTree tree;
    setField(kCscdr2, 19, 6, 4);  // ECSPI_CLK_PODF: PLL3/8 / 5 = 12 MHz
    setField(kCscmr2, 2, 6, 0);   // CAN_CLK: PLL3/8 = 60 MHz
    fakeccm::setWord(kCcgr0, 0xFFFFFFFF);
    ASSERT_EQ(tree.find(104)->rate(), 12000000u);
    ASSERT_EQ(tree.find(61)->rate(), 60000000u);
    for (ClockId id : {117u, 119u}) {
        EXPECT_EQ(tree.find(id)->parent(), tree.find(104)) << id;
        EXPECT_EQ(tree.find(id)->rate(), 12000000u) << id;
    }
}

TEST_F(ClockTreeTest, PeripheralDividersAtTheirFields) {
    ClockTree tree;
    setField(kCscdr1, 0, 6, 0x3F);
    EXPECT_EQ(tree.find(65)->rate(), 1406250u);   // UART_CLK_PODF: 90 MHz / 64
    EXPECT_EQ(tree.find(62)->rate(), 90000000u);  // LDB_DI0_IPU: PLL5 / 7

    // USDHC1_PODF sits at bits 11-13; USDHC2..4_PODF at 16, 19 and 22.
    const struct {
        ClockId podf;
        std::uint32_t shift;
    } usdhc[] = {{66, 11}, {67, 16}, {68, 19}, {69, 22}};
    for (const auto& u : usdhc) {
        fakeccm::setWord(kCscdr1, 0);
        setField(kCscdr1, u.shift, 3, 3);
        for (const auto& other : usdhc)
            EXPECT_EQ(tree.find(other.podf)->rate(), other.podf == u.podf ? 99000000u : 396000000u)
                << other.podf << " with field at " << u.shift;
    }
    setField(kCs2cdr, 9, 3, 3);  // LDB_DI0_CLK_SEL: MMDC_CH1_AXI
    EXPECT_EQ(tree.find(79)->parent(), tree.find(22));
}

TEST_F(ClockTreeTest, SettingAGateKeepsItsNeighboursInTheRegister) {
    ClockTree tree;
    fakeccm::setWord(kCcgr3, 0x5555555A);  // IPU1_IPU_CLK = 2, IPU1_IPU_DI0_CLK = 2
    gate(tree, 150)->setGateState(3);
    EXPECT_EQ(fakeccm::word(kCcgr3), 0x5555555Bu);
    EXPECT_EQ(gate(tree, 151)->gateState(), 2u);
    gate(tree, 151)->setGateState(0);
    EXPECT_EQ(fakeccm::word(kCcgr3), 0x55555553u);
    EXPECT_EQ(gate(tree, 150)->gateState(), 3u);

    // OPENVG_CLK and RAWNAND4_CLK own the top field of their registers.
    gate(tree, 165)->setGateState(3);
    gate(tree, 177)->setGateState(3);
    EXPECT_EQ(fakeccm::word(kCcgr3), 0xD5555553u);
    EXPECT_EQ(fakeccm::word(kCcgr4), 0xC0000000u);
}

}  // namespace
