// The tree against the independent reference model, node by node, on
// thousands of pseudo-random CCM snapshots: rate, parent, gate state, and
// the exact sequence of registers that each rate query reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "clock_ids.h"
#include "clock_tree.h"
#include "fake_register_io.h"
#include "reference_model.h"

namespace {

// Also sets the threshold at the end of the random test: kSnapshots / 50 = 60 snapshots in which
// each node must run.
constexpr int kSnapshots = 3000;

// Uniform words exercise out-of-range selector values; sparse words (few
// bits set) mostly keep fields small, so long chains stay selected.
reference::Snapshot randomSnapshot(std::mt19937& random, int n) {
    reference::Snapshot ccm{};
    // Even n draws uniform words. Odd n ANDs three draws, so each bit is set with probability 1/8.
    for (std::uint32_t& word : ccm) word = n % 2 == 0 ? random() : random() & random() & random();
    return ccm;
}

void load(const reference::Snapshot& ccm) {
    // Word i goes to byte offset 4 × i.
    for (std::uint32_t i = 0; i < ccm.size(); ++i) fakeccm::setWord(4 * i, ccm[i]);
}

const Clock* referenceParent(ClockTree& tree, std::int32_t id) {
    // reference::kNone maps to nullptr, so that parents can be compared as pointers into the same
    // tree.
    return id == reference::kNone ? nullptr : tree.find(static_cast<ClockId>(id));
}

class ReferenceModel : public ::testing::Test {
protected:
    // Each test starts from a freshly reset fake register file and an empty access log.
    void SetUp() override { fakeccm::reset(); }
};

TEST_F(ReferenceModel, LabelsAndKindsMatch) {
    ClockTree tree;
    for (ClockId id = 0; id < kClockCount; ++id) {
        const reference::Node& expected = reference::node(id);
        // The reference table must be in ClockId order; otherwise every later comparison would
        // pair the wrong nodes.
        ASSERT_EQ(expected.id, id);
        EXPECT_STREQ(tree.find(id)->label(), expected.label) << id;
        EXPECT_EQ(static_cast<std::uint32_t>(tree.find(id)->kind()), static_cast<std::uint32_t>(expected.kind)) << id;
    }
}

TEST_F(ReferenceModel, SelectorSlotsMatch) {
    ClockTree tree;
    for (ClockId id = 0; id < kClockCount; ++id) {
        const reference::Node& expected = reference::node(id);
        if (expected.kind != reference::Kind::Selector) continue;
        const auto* selector = static_cast<const SelectorClock*>(tree.find(id));
        for (std::uint32_t k = 0; k < SelectorClock::kSlotCount; ++k)
            EXPECT_EQ(selector->slot(k), referenceParent(tree, expected.inputs[k])) << id << " slot " << k;
    }
}

TEST_F(ReferenceModel, RatesParentsAndGateStatesOnRandomSnapshots) {
    ClockTree tree;
    // The fixed seed makes a failing snapshot number reproducible.
    std::mt19937 random(20240601);
    std::vector<int> nonZeroRates(kClockCount, 0);
    std::vector<std::uint32_t> expectedReads;

    for (int n = 0; n < kSnapshots; ++n) {
        const reference::Snapshot ccm = randomSnapshot(random, n);
        load(ccm);
        for (ClockId id = 0; id < kClockCount; ++id) {
            Clock* node = tree.find(id);

            expectedReads.clear();
            const std::uint32_t expectedRate = reference::rate(id, ccm, &expectedReads);
            // The log is cleared right before the tree's query, after the reference has run, so
            // only that query's accesses are compared. Their count, their order and their offsets
            // must all match, and each access must be a read.
            fakeccm::clearLog();
            ASSERT_EQ(node->rate(), expectedRate) << "snapshot " << n << " node " << id << " " << node->label();
            const std::vector<RegisterAccess>& log = fakeccm::log();
            ASSERT_EQ(log.size(), expectedReads.size()) << "snapshot " << n << " node " << id;
            for (std::size_t i = 0; i < log.size(); ++i) {
                ASSERT_EQ(log[i].kind, RegisterAccess::Read) << "snapshot " << n << " node " << id;
                ASSERT_EQ(log[i].offset, expectedReads[i]) << "snapshot " << n << " node " << id << " read " << i;
            }
            // Counts how many snapshots gave this node a running clock. The check after the loop
            // uses it to catch paths that are never exercised.
            if (expectedRate != 0) ++nonZeroRates[id];

            ASSERT_EQ(node->parent(), referenceParent(tree, reference::parent(id, ccm)))
                << "snapshot " << n << " node " << id << " " << node->label();
            // Only a gate node has a gate state, and the kind test makes the cast to GateClock
            // valid.
            if (node->kind() == ClockKind::Gate) {
                ASSERT_EQ(static_cast<GateClock*>(node)->gateState(), reference::gateState(id, ccm))
                    << "snapshot " << n << " node " << id;
            }
        }
    }
    // Every path was exercised with a running clock, except the two display
    // inputs fixed at 0 Hz.
    for (ClockId id = 0; id < kClockCount; ++id) {
        if (id == clk::IPP_DI0_CLK || id == clk::IPP_DI1_CLK) continue;
        EXPECT_GT(nonZeroRates[id], kSnapshots / 50) << "node " << id << " rarely runs in the snapshots";
    }
}

}  // namespace
