#pragma once
// Formatters of the clock summary: the ClockTree's clocks with their current
// rates, parents and gate states, as an indented tree, TSV, JSON or a
// Graphviz digraph. Every value is asked of the model at the moment its line
// is written, and the model reads the registers on every query, so each
// line reflects the registers as they were when it was made.
#include <functional>
#include <string>
#include <vector>

#include "clock_tree.h"
#include "pll_rates.h"

// Receives the output one complete line at a time, line end included.
using LineSink = std::function<void(const std::string& line)>;

// Dcd: DCD text between two sources (summary_diff.h); no summary of one.
enum class SummaryFormat { Tree, Tsv, Json, Dot, Dcd };

struct SummaryOptions {
    SummaryFormat format = SummaryFormat::Tree;
    // Leave out clocks whose rate is 0 (tree and dot).
    bool enabledOnly = false;
    // --clock: only the clocks whose label matches one of these, and the
    // path up to their root. Empty: every clock.
    std::vector<std::string> clockPatterns;
    // What the registers are, when that needs saying: a line before the
    // tree, a comment at the top of the dot graph. Empty: none.
    std::string title;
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

// The clocks of one tree as the summary shows them. Rates are the model's
// own, or, given the rates of the twelve sources from the analog registers,
// evaluated over the model's nodes with those source rates: the same walk as
// the model's, through the same registers, with the measured sources in
// place of the constants.
class ClockView {
public:
    explicit ClockView(ClockTree& tree, const SourceRates* sources = nullptr);

    const ClockIndex& index() const { return index_; }
    const Clock& clock(ClockId id) const { return *index_.clock(id); }
    std::uint32_t rate(ClockId id) const { return rateOf(clock(id)); }
    // The current parent's ClockId, or kClockCount for none.
    ClockId parent(ClockId id) const { return index_.idOf(clock(id).parent()); }
    // A source whose registers the register source does not all know, in a
    // run that knows some analog register: the tree marks it nominal.
    bool nominal(ClockId id) const;

private:
    std::uint32_t rateOf(const Clock& clock) const;

    ClockIndex index_;
    const SourceRates* sources_;
    bool measured_;  // some source takes its rate from the registers
};

// The clocks that --clock patterns select: those whose label matches a
// pattern and every clock on their current path up to the root. All clocks
// when there is no pattern.
std::vector<bool> selectClocks(const ClockView& view, const std::vector<std::string>& patterns);

// tree: one clock per line under its current parent, roots first in
// ClockId order, children in ClockId order; columns label, id, kind, rate
// in Hz, and for gates the state.
void writeTree(ClockTree& tree, bool enabledOnly, const LineSink& sink);
// tsv: a header, then one row per ClockId 0..195: id, label, kind code,
// rate, parent ClockId or "-", gate state or "-".
void writeTsv(ClockTree& tree, const LineSink& sink);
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
