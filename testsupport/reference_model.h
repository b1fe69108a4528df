#pragma once
// An independent model of the clock tree for tests: the 196 nodes as a plain
// table of identifiers (transcribed separately from the production tree) and
// a small evaluator over a snapshot of the CCM block. Tests compare the
// ClockTree against it on many register snapshots.
#include <array>
#include <cstdint>
#include <vector>

namespace reference {

enum class Kind : std::uint32_t { Fixed = 1, Divider = 2, FixedDivider = 3, Selector = 4, Gate = 5 };

constexpr std::int32_t kNone = -1;
constexpr std::uint32_t kNodeCount = 196;

struct Node {
    std::uint32_t id;
    const char* label;
    Kind kind;
    std::uint32_t offset;  // CCM offset of the register holding the field
    std::uint32_t shift;
    std::uint32_t width;     // field width in bits (2 for gates)
    std::int32_t inputs[6];  // parent ids; a selector's slots 0..5
    std::uint32_t constant;  // rate of a fixed source, divisor of a fixed divider
};

// The CCM block, word i at offset 4 * i.
using Snapshot = std::array<std::uint32_t, 1024>;

const Node& node(std::uint32_t id);

// The rates of the twelve sources (ids 0..11: the PLLs and PFDs) to take in
// place of the table's constants.
using SourceRates = std::array<std::uint32_t, 12>;

// Rate in Hz; when reads is given, appends the register offsets that a rate
// query reads, in order.
std::uint32_t rate(std::uint32_t id, const Snapshot& ccm, std::vector<std::uint32_t>* reads = nullptr);
// Rate in Hz with the sources at `sources`.
std::uint32_t rate(std::uint32_t id, const Snapshot& ccm, const SourceRates& sources);
// Parent id, or kNone.
std::int32_t parent(std::uint32_t id, const Snapshot& ccm);
// The 2-bit state of a gate.
std::uint32_t gateState(std::uint32_t id, const Snapshot& ccm);

}  // namespace reference
