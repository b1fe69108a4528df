#pragma once
// Formatters of the clock summary: the ClockTree's clocks with their current
// rates, parents and gate states, as an indented tree, TSV, JSON or a
// Graphviz digraph. Every value is asked of the model at the moment its line
// is written, and the model reads the registers on every query, so each
// line reflects the registers as they were when it was made.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "clock_tree.h"
#include "pll_rates.h"
#include "wiring.h"

// Receives the output one complete line at a time, line end included.
using LineSink = std::function<void(const std::string& line)>;

// Dcd: DCD text between two sources (summary_diff.h); no summary of one.
enum class SummaryFormat { Tree, Tsv, Json, Dot, Dcd };

struct SummaryOptions {
    SummaryFormat format = SummaryFormat::Tree;
    // Which way the clocks are wired: as the chip wires them, or as the
    // clock model's table does. The view is built in it.
    Wiring wiring = Wiring::Silicon;
    // Leave out clocks whose rate is 0 (tree and dot).
    bool enabledOnly = false;
    // --clock: only the clocks whose label matches one of these, and the
    // path up to their root. Empty: every clock.
    std::vector<std::string> clockPatterns;
    // What the registers are, when that needs saying: a line before the
    // tree, a comment at the top of the dot graph. Empty: none.
    std::string title;
    // Per ClockId, the limit a clock is outside of (tree: "! limit N" after
    // its line; json: a "limit" member); 0 or empty: none.
    std::vector<std::uint32_t> limitMarks;
};

// The identifiers of a tree's nodes, for turning a parent reference back
// into its ClockId.
class ClockIndex {
public:
    explicit ClockIndex(ClockTree& tree);

    Clock* clock(ClockId id) const { return clocks_[id]; }
    // The ClockId of a member of the tree, or kClockCount for anything else.
    ClockId idOf(const Clock* node) const;

private:
    std::vector<Clock*> clocks_;
    std::vector<std::pair<const Clock*, ClockId>> byAddress_;
};

// The register field a divider, selector or gate reads: its register's
// address in the block the model was built over, the field's mask in place
// and its shift.
struct ClockField {
    std::uintptr_t address = 0;
    std::uint32_t mask = 0;
    std::uint32_t shift = 0;
};

// False for a clock that reads no field (sources, fixed dividers).
bool clockFieldOf(const Clock& clock, ClockField& field);

// The clocks of one tree as the summary shows them, in one wiring: each
// ClockId's label, kind, parent and selector inputs as that wiring has them,
// and its rate from one walk over them. The walk reads the same registers
// as the model's nodes, afresh on every query; a source takes its rate from
// the analog registers where they are known, else the model's constant.
class ClockView {
public:
    explicit ClockView(ClockTree& tree, const SourceRates* sources = nullptr, Wiring wiring = Wiring::Model);

    const ClockIndex& index() const { return index_; }
    // The model's node, for its gate state.
    const Clock& clock(ClockId id) const { return *index_.clock(id); }
    Wiring wiring() const { return wiring_; }

    // One past the highest ClockId of this wiring: kClockCount in the model's,
    // wiring::kOutputEnd in the chip's, which adds its clock outputs.
    ClockId end() const { return wiring_ == Wiring::Silicon ? wiring::kOutputEnd : kClockCount; }
    // True for a clock of this wiring: one of the model's 196, or in the
    // chip's wiring one of its clock outputs.
    bool contains(ClockId id) const { return id < end(); }
    // The clocks of this wiring in ClockId order.
    const std::vector<ClockId>& ids() const { return ids_; }

    const char* label(ClockId id) const { return clocks_[id].label; }
    ClockKind kind(ClockId id) const { return clocks_[id].kind; }
    std::uint32_t rate(ClockId id) const { return rateOf(id); }
    // The current parent's ClockId, or wiring::kNoClock for none (also for
    // the oscillators, which are no clocks of the tree).
    ClockId parent(ClockId id) const;
    // A selector's input for field value k whatever the register selects:
    // a ClockId, wiring::kOscillator or wiring::kCkil, or wiring::kNoClock for none.
    ClockId input(ClockId id, std::uint32_t k) const;
    // How many field values a selector has inputs for (0 for other kinds):
    // SelectorClock::kSlotCount, or more for the clock outputs' selectors.
    std::uint32_t inputCount(ClockId id) const;
    // The register field the clock reads in this wiring; false for none.
    bool field(ClockId id, ClockField& field) const;
    std::uint32_t gateState(ClockId id) const;
    // A source whose registers the register source does not all know, in a
    // run that knows some analog register: the tree marks it nominal.
    bool nominal(ClockId id) const;

private:
    // How a clock's rate follows from its inputs.
    // Enable: a one-bit enable (a clock output's), on when the bit is set.
    enum class Rule : std::uint8_t { Source, Pfd, Divider, FixedDivider, LdbDivider, Selector, Gate, Enable, None };

    struct WiredClock {
        const char* label = "";
        ClockKind kind = ClockKind::Clock;
        Rule rule = Rule::None;
        // A selector's inputs by field value; for every other rule,
        // inputs[0] is the parent. wiring::kNoClock: none.
        ClockId inputs[SelectorClock::kSlotCount] = {wiring::kNoClock, wiring::kNoClock, wiring::kNoClock,
                                                     wiring::kNoClock, wiring::kNoClock, wiring::kNoClock};
        // A selector with more inputs than the slots above: its list.
        const ClockId* moreInputs = nullptr;
        std::uint32_t moreInputCount = 0;
        ClockField field;           // Divider, LdbDivider, Selector, Gate, Enable
        std::uint32_t divisor = 0;  // FixedDivider; a PFD's reset FRAC
        std::size_t pfdRegister = 0;
        std::uint32_t pfdIndex = 0;
    };

    ClockId inputOf(const Clock* node) const;
    void wireAsModel(ClockId id);
    void wireSilicon(std::uintptr_t ccmBase);
    void wireOutputs(std::uintptr_t ccmBase);
    ClockId slotInput(const WiredClock& wired, std::uint32_t k) const;
    std::uint32_t fieldValue(ClockId id) const;
    ClockId currentInput(ClockId id) const;
    std::uint32_t rateOf(ClockId id) const;
    std::uint32_t pfdRate(const WiredClock& pfd) const;

    ClockIndex index_;
    const SourceRates* sources_;
    Wiring wiring_;
    WiredClock clocks_[wiring::kOutputEnd];
    std::vector<ClockId> ids_;
};

// The clocks that --clock patterns select: those whose label matches a
// pattern and every clock on their current path up to the root. All clocks
// when there is no pattern.
std::vector<bool> selectClocks(const ClockView& view, const std::vector<std::string>& patterns);

// tree: one clock per line under its current parent, roots first in
// ClockId order, children in ClockId order; columns label, id, kind, rate
// in Hz, and for gates the state.
void writeTree(ClockTree& tree, bool enabledOnly, const LineSink& sink);
// tsv: a header, then one row per ClockId of the view's wiring: id, label, kind code,
// rate, parent ClockId or "-", gate state or "-".
void writeTsv(ClockTree& tree, const LineSink& sink);
// The shape of --format=json, as schemas/clocksummary.schema.json gives it:
// each object carries it as "schema_version". Raised when a field changes
// meaning or goes; a new optional field keeps it.
constexpr std::uint32_t kSummaryJsonSchemaVersion = 1;

// json: an array of one object per ClockId with the fields of the tsv rows.
void writeJson(ClockTree& tree, const LineSink& sink);
// dot: nodes with rate (and gate state); solid edges from each clock's
// current parent, dashed edges from a selector's other configured inputs;
// off gates and clocks at rate 0 are grey.
void writeDot(ClockTree& tree, bool enabledOnly, const LineSink& sink);

void writeSummary(ClockTree& tree, const SummaryOptions& options, const LineSink& sink);
// The same over a view, with the selected clocks only.
void writeSummary(const ClockView& view, const SummaryOptions& options, const LineSink& sink);

// The short name of a kind in the tree and dot formats ("fixed", "divider",
// "fixed-div", "selector", "gate").
const char* kindName(ClockKind kind);
