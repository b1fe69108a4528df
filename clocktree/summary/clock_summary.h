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

// Receives the output one complete line at a time, line end included.
using LineSink = std::function<void(const std::string& line)>;

enum class SummaryFormat { Tree, Tsv, Json, Dot };

struct SummaryOptions {
    SummaryFormat format = SummaryFormat::Tree;
    // Leave out clocks whose rate is 0 (tree and dot).
    bool enabledOnly = false;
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

// The short name of a kind in the tree and dot formats ("fixed", "divider",
// "fixed-div", "selector", "gate").
const char* kindName(ClockKind kind);
