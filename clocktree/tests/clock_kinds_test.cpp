// The node kinds on their own, over the in-memory CCM block: rates, parents
// and gate fields from register contents, and which registers each
// operation reads or writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "clock.h"
#include "fake_register_io.h"
#include "register_window.h"

namespace {

// These are absolute register addresses. Nodes map them into the RegisterWindow, so kCcgr0 shows
// in the log as offset 0x68, kCbcdr as 0x14 and kCbcmr as 0x18.
constexpr std::uint32_t kCcgr0 = 0x020C4068;
constexpr std::uint32_t kCbcdr = 0x020C4014;
constexpr std::uint32_t kCbcmr = 0x020C4018;

// Returns the offsets of the logged accesses in order, and fails the test on any write.
std::vector<std::uint32_t> readOffsets() {
    std::vector<std::uint32_t> offsets;
    for (const RegisterAccess& access : fakeccm::log()) {
        EXPECT_EQ(access.kind, RegisterAccess::Read) << "unexpected write at 0x" << std::hex << access.offset;
        offsets.push_back(access.offset);
    }
    return offsets;
}

class ClockKinds : public ::testing::Test {
protected:
    // Gives each test an empty access log; the tests that check for no register access rely on
    // this.
    void SetUp() override { fakeccm::reset(); }
};

TEST_F(ClockKinds, PlainClockIsUnknownWithNoRateAndNoParent) {
    Clock plain;
    EXPECT_STREQ(plain.label(), "Unknown");
    EXPECT_EQ(plain.kind(), ClockKind::Clock);
    EXPECT_EQ(plain.rate(), 0u);
    EXPECT_EQ(plain.parent(), nullptr);
}

// The kind codes run 1 to 5 in the order Fixed, Divider, FixedDivider, Selector, Gate, with the
// plain Clock at 0.
TEST_F(ClockKinds, EachKindReportsItsCodeAndLabel) {
    FixedClock fixed("F", 24000000);
    DividerClock divider("D", kCbcdr, 3, 0, &fixed);
    FixedDividerClock fixedDivider("FD", &fixed, 2);
    SelectorClock selector("S", kCbcmr, 1, 0, &fixed, &divider, nullptr, nullptr, nullptr, nullptr);
    GateClock gate("G", kCcgr0, 0, &fixed);

    const struct {
        const Clock* node;
        std::uint32_t code;
        const char* label;
    } cases[] = {
        {&fixed, 1, "F"}, {&divider, 2, "D"}, {&fixedDivider, 3, "FD"}, {&selector, 4, "S"}, {&gate, 5, "G"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<std::uint32_t>(c.node->kind()), c.code) << c.label;
        EXPECT_STREQ(c.node->label(), c.label);
    }
    EXPECT_EQ(static_cast<std::uint32_t>(ClockKind::Clock), 0u);
    // Building the nodes and asking for kind and label read no register.
    EXPECT_TRUE(fakeccm::log().empty());
}

// Nodes whose parents are built after them, as in the tree.
struct ForwardWiredNodes {
    DividerClock divider{"D", kCbcdr, 3, 16, &selector};
    GateClock gate{"G", kCcgr0, 30, &divider};
    SelectorClock selector{"S", kCbcmr, 2, 12, &fixed, &fixed, nullptr, nullptr, nullptr, nullptr};
    FixedDividerClock fixedDivider{"FD", &fixed, 4};
    FixedClock fixed{"F", 480000000};
};

TEST_F(ClockKinds, ConstructionAndDestructionTouchNoRegister) {
    // Each word gets a distinct pattern, so any write during construction or destruction would
    // show in the check below.
    for (std::uint32_t offset = 0; offset < kCcmLength; offset += 4) fakeccm::setWord(offset, 0xA5000000u | offset);
    {
        ForwardWiredNodes nodes;
        EXPECT_EQ(nodes.divider.parent(), &nodes.selector);
        EXPECT_EQ(nodes.fixedDivider.parent(), &nodes.fixed);
        EXPECT_EQ(nodes.gate.parent(), &nodes.divider);  // a stored parent needs no register
    }
    EXPECT_TRUE(fakeccm::log().empty());
    for (std::uint32_t offset = 0; offset < kCcmLength; offset += 4)
        ASSERT_EQ(fakeccm::word(offset), 0xA5000000u | offset) << "offset 0x" << std::hex << offset;
}

TEST_F(ClockKinds, NodeKeepsTheRegisterAddressMappedAtConstruction) {
    // The base in force when the node is built decides the address the node keeps.
    const std::uintptr_t base = RegisterWindow::base();
    GateClock gate("G", kCcgr0, 0, nullptr);
    EXPECT_EQ(gate.registerAddress(), base + 0x68);

    // Move the window afterwards: the node still reaches base + 0x68, which
    // from the new base is offset 0x58.
    RegisterWindow::setBase(reinterpret_cast<volatile void*>(base + 0x10));
    // The node reads base + 0x68, which from the moved base is 0x68 - 0x10 = 0x58.
    gate.gateState();
    EXPECT_EQ(readOffsets(), std::vector<std::uint32_t>{0x58});
}

TEST_F(ClockKinds, DividerDividesByFieldPlusOne) {
    const struct {
        // The width code is the field's width in bits. Cases: field 2 at bits 16-18 gives 792/3 =
        // 264 MHz; 0x3F gives 508200000/64 = 7940625; a 1-bit field of 1 halves 100 to 50; a 2-bit
        // field of 3 divides 100 by 4 to 25.
        std::uint32_t widthCode, shift, parentRate, word, rate;
    } cases[] = {
        {3, 16, 792000000, 0x00020000, 264000000},
        {3, 16, 792000000, 0x00000000, 792000000},
        {3, 16, 792000000, 0xFFF8FFFF, 792000000},  // only bits 16-18 count
        {6, 0, 508200000, 0x0000003F, 7940625},
        {1, 31, 100, 0x80000000, 50},
        {2, 30, 100, 0xC0000000, 25},
        {0, 0, 792000000, 0xFFFFFFFF, 792000000},  // invalid width codes:
        {7, 0, 792000000, 0xFFFFFFFF, 792000000},  // the field reads 0
        {9, 4, 792000000, 0xFFFFFFFF, 792000000},
    };
    for (const auto& c : cases) {
        fakeccm::reset();
        FixedClock source("P", c.parentRate);
        DividerClock divider("D", kCbcdr, c.widthCode, c.shift, &source);
        fakeccm::setWord(0x14, c.word);
        EXPECT_EQ(divider.rate(), c.rate) << "width code " << c.widthCode << " shift " << c.shift;
        // Each rate query reads the divider's register exactly once.
        EXPECT_EQ(readOffsets(), std::vector<std::uint32_t>{0x14});
        EXPECT_EQ(divider.parent(), &source);
    }
}

TEST_F(ClockKinds, FixedDividerDropsTheRemainder) {
    FixedClock source("PLL3 PFD3", 454700000);
    FixedDividerClock divider("D", &source, 6);
    // 454700000 / 6 = 75783333.33, and the remainder is dropped.
    EXPECT_EQ(divider.rate(), 75783333u);
    EXPECT_EQ(divider.parent(), &source);
    EXPECT_TRUE(fakeccm::log().empty());
}

TEST_F(ClockKinds, SelectorFollowsTheSlotItsFieldNames) {
    FixedClock in0("0", 1000), in1("1", 1001), in2("2", 1002), in3("3", 1003), in4("4", 1004);
    const Clock* const none = nullptr;
    const struct {
        std::uint32_t widthCode, word;
        const Clock* expected;
    } cases[] = {
        {3, 0u << 4, &in0},    {3, 1u << 4, &in1},    {3, 2u << 4, &in2},
        {3, 3u << 4, &in3},    {3, 4u << 4, &in4},    {3, 5u << 4, none},  // empty slot 5
        {3, 6u << 4, none},    {3, 7u << 4, none},                         // beyond the six slots
        {3, ~(7u << 4), &in0},                                             // bits around the field do not count
        {0, 0xFFFFFFFF, &in0}, {7, 0xFFFFFFFF, &in0},                      // invalid width codes follow slot 0
    };
    for (const auto& c : cases) {
        fakeccm::reset();
        SelectorClock selector("S", kCbcmr, c.widthCode, 4, &in0, &in1, &in2, &in3, &in4, nullptr);
        fakeccm::setWord(0x18, c.word);
        EXPECT_EQ(selector.parent(), c.expected) << "width code " << c.widthCode << " word 0x" << std::hex << c.word;
        EXPECT_EQ(selector.rate(), c.expected == nullptr ? 0u : c.expected->rate());
        // The parent query and the rate query each read CBCMR; the rate does not reuse the earlier
        // read.
        EXPECT_EQ(readOffsets(), (std::vector<std::uint32_t>{0x18, 0x18})) << "one read per call";
    }
}

// slot(k) gives the input wired at construction and reads no register. An empty slot, or any k
// from 6 up, gives nullptr.
TEST_F(ClockKinds, SelectorSlotsAreTheWiredInputs) {
    FixedClock in0("0", 1), in3("3", 3);
    SelectorClock selector("S", kCbcmr, 2, 0, &in0, nullptr, nullptr, &in3, nullptr, nullptr);
    EXPECT_EQ(selector.slot(0), &in0);
    EXPECT_EQ(selector.slot(1), nullptr);
    EXPECT_EQ(selector.slot(3), &in3);
    EXPECT_EQ(selector.slot(6), nullptr);
    EXPECT_EQ(selector.slot(0xFFFFFFFF), nullptr);
    EXPECT_TRUE(fakeccm::log().empty());
}

TEST_F(ClockKinds, GatePassesItsParentsRateUnlessOff) {
    FixedClock source("P", 1056000000);
    // A 1-bit field at bit 0 whose value is 0 leaves the rate undivided.
    DividerClock divider("D", kCbcdr, 1, 0, &source);  // field 0: divides by 1
    for (std::uint32_t state = 0; state < 4; ++state) {
        fakeccm::reset();
        GateClock gate("G", kCcgr0, 6, &divider);
        // With no parent, the rate is 0 even when the gate field is on.
        GateClock orphan("O", kCcgr0, 6, nullptr);
        fakeccm::setWord(0x68, state << 6);
        // Gate states 1, 2 and 3 all pass the rate; only 0 stops it.
        EXPECT_EQ(gate.rate(), state == 0 ? 0u : 1056000000u) << "state " << state;
        // An off gate stops the walk: the divider's register is not read.
        const std::vector<std::uint32_t> walk =
            state == 0 ? std::vector<std::uint32_t>{0x68} : std::vector<std::uint32_t>{0x68, 0x14};
        EXPECT_EQ(readOffsets(), walk) << "state " << state;
        EXPECT_EQ(orphan.rate(), 0u);
        EXPECT_EQ(gate.parent(), &divider);
        EXPECT_EQ(orphan.parent(), nullptr);
    }
}

TEST_F(ClockKinds, GateStateIsExactlyTheTwoFieldBits) {
    const struct {
        // The state is (word >> shift) & 3. For example, shift 14 over 0xFFFF7FFF reads bits 14-15
        // as 01, which is 1, and over 0x00008000 reads 10, which is 2.
        std::uint32_t shift, word, state;
    } cases[] = {
        {0, 0xFFFFFFFE, 2},  {0, 0x00000001, 1},  {14, 0xFFFF7FFF, 1},
        {14, 0x00008000, 2}, {30, 0xC0000000, 3}, {30, 0x3FFFFFFF, 0},
    };
    for (const auto& c : cases) {
        fakeccm::reset();
        GateClock gate("G", kCcgr0, c.shift, nullptr);
        fakeccm::setWord(0x68, c.word);
        EXPECT_EQ(gate.gateState(), c.state) << "shift " << c.shift << " word 0x" << std::hex << c.word;
        EXPECT_EQ(readOffsets(), std::vector<std::uint32_t>{0x68});
    }
}

TEST_F(ClockKinds, SetGateStateIsOneReadThenOneWriteOfTheWord) {
    const struct {
        // The field is cleared, then the state masked to 2 bits is written in. For example, shift
        // 4 over 0x12345678 turns 0x78 into 0x48, and state 2 makes it 0x68.
        std::uint32_t shift, before, state, after;
    } cases[] = {
        {30, 0x00000000, 3, 0xC0000000},         {30, 0xFFFFFFFF, 0, 0x3FFFFFFF}, {4, 0xFFFFFFFF, 1, 0xFFFFFFDF},
        {4, 0x12345678, 2, 0x12345668},          {0, 0x00000000, 7, 0x00000003},  // masked to the field: bit 2 stays
                                                                                  // clear
        {2, 0x00000000, 0xFFFFFFFF, 0x0000000C},
    };
    for (const auto& c : cases) {
        fakeccm::reset();
        GateClock gate("G", kCcgr0, c.shift, nullptr);
        fakeccm::setWord(0x68, c.before);
        gate.setGateState(c.state);
        EXPECT_EQ(fakeccm::word(0x68), c.after) << "shift " << c.shift << " state " << c.state;
        const std::vector<RegisterAccess>& log = fakeccm::log();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].kind, RegisterAccess::Read);
        EXPECT_EQ(log[0].offset, 0x68u);
        EXPECT_EQ(log[0].value, c.before);
        EXPECT_EQ(log[1].kind, RegisterAccess::Write);
        EXPECT_EQ(log[1].offset, 0x68u);
        EXPECT_EQ(log[1].value, c.after);
    }
}

TEST_F(ClockKinds, RateReadsEachRegisterOnItsPathOnceAndAfresh) {
    // The path is gate, then divider, then the fixed half-divider, then the selector, then PLL.
    // The expected rate is 480 MHz / 2 / (2 + 1) = 80 MHz.
    FixedClock pll("PLL", 480000000);
    FixedClock other("OTHER", 1);
    SelectorClock selector("S", kCbcmr, 1, 0, &pll, &other, nullptr, nullptr, nullptr, nullptr);
    FixedDividerClock half("H", &selector, 2);
    DividerClock divider("D", kCbcdr, 3, 0, &half);
    GateClock gate("G", kCcgr0, 0, &divider);

    fakeccm::setWord(0x68, 0x3);
    fakeccm::setWord(0x14, 0x2);
    EXPECT_EQ(gate.rate(), 80000000u);
    // The registers are read from the queried node up towards the source: gate, then divider, then
    // selector.
    EXPECT_EQ(readOffsets(), (std::vector<std::uint32_t>{0x68, 0x14, 0x18}));

    // Nothing is cached: a changed divider shows at the next query.
    fakeccm::clearLog();
    fakeccm::setWord(0x14, 0x0);
    // With the divider field at 0, the rate is 480 / 2 / 1 = 240 MHz.
    EXPECT_EQ(gate.rate(), 240000000u);
    EXPECT_EQ(readOffsets(), (std::vector<std::uint32_t>{0x68, 0x14, 0x18}));
}

}  // namespace
