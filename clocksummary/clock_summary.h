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
#include "clock_view.h"

// Receives the output one complete line at a time, line end included.
using LineSink = std::function<void(const std::string& line)>;

// Dcd: DCD text between two sources (summary_diff.h); no summary of one.
enum class SummaryFormat { Tree, Tsv, Json, Dot, Dcd };

struct SummaryOptions {
    SummaryFormat format = SummaryFormat::Tree;
    // Which way the clocks are wired: as the chip wires them, or as the
    // clock model's table does. The view is built in it.
    Wiring wiring = Wiring::Silicon;
    // The CLK1 and CLK2 pad inputs' rates (--pad-clk1, --pad-clk2): 0 Hz
    // unless given. Only the chip's wiring has clocks that take them.
    wiring::PadRates pads;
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
