/*
 * Renders a ClockView's clocks as an indented tree, TSV rows, a JSON array or a Graphviz digraph,
 * limited to a selection vector indexed by ClockId. selectClocks builds that vector from label
 * patterns, marking each match and its current parent path. Each writer walks view.ids() and skips
 * unselected clocks; the tree and dot writers also link each clock to its current parent
 * (view.parent). The ClockTree entry points wrap the tree in a ClockView and select every clock.
 * writeSummary over a view selects by options.clockPatterns and dispatches on options.format.
 */
#include "clock_summary.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <limits>

#include "ccm_registers.h"
#include "clock_filter.h"
#include "column_text.h"
#include "json_text.h"
#include "register_io.h"

namespace {

// Spaces per tree depth; labelColumnWidth and treeLine must use the same step or the columns after
// the label drift.
constexpr std::size_t kIndentStep = 3;
constexpr const char* kNoValue = "-";

bool isGate(const ClockView& view, ClockId id) { return view.kind(id) == ClockKind::Gate; }


std::string decimal(std::uint32_t value) { return std::to_string(value); }

// Any nonzero state reads as on: 0 gives "0 off", 1 gives "1 on".
std::string gateText(std::uint32_t state) { return decimal(state) + (state == 0 ? " off" : " on"); }

// Which clocks feed which, as the registers select them now.
struct CurrentTree {
    std::vector<ClockId> roots;
    // Indexed by parent ClockId, so it is sized to view.end() rather than to the number of
    // selected clocks.
    std::vector<std::vector<ClockId>> children;
};

// The selected clocks only; a selected clock whose parent is not selected
// is a root.
CurrentTree currentTree(const ClockView& view, const std::vector<bool>& selected) {
    CurrentTree shape;
    shape.children.resize(view.end());
    for (ClockId id : view.ids()) {
        if (!selected[id]) continue;
        const ClockId parent = view.parent(id);
        // A clock becomes a root when its parent is outside the view or unselected; selectClocks
        // selects whole paths, so with patterns the roots are still the view's real roots.
        if (view.contains(parent) && selected[parent]) {
            shape.children[parent].push_back(id);
        } else {
            shape.roots.push_back(id);
        }
    }
    return shape;
}

// Widest "indent + label" of the tree, for the label column.
std::size_t labelColumnWidth(const ClockView& view, const CurrentTree& shape) {
    std::size_t widest = 0;
    // A std::function lets the lambda call itself; a clock at depth 2 labelled "ipg" needs 2*3+3 =
    // 9 columns.
    std::function<void(ClockId, std::size_t)> measure = [&](ClockId id, std::size_t depth) {
        widest = std::max(widest, depth * kIndentStep + std::string(view.label(id)).size());
        for (ClockId child : shape.children[id]) measure(child, depth + 1);
    };
    for (ClockId root : shape.roots) measure(root, 0);
    return widest;
}

// Columns after the label: id, kind, rate, gate state.
constexpr std::size_t kIdWidth = 3;
constexpr std::size_t kKindWidth = 9;
constexpr std::size_t kRateWidth = 10;

std::string treeHeader(std::size_t labelWidth) {
    std::string header = " " + padRight("clock", labelWidth) + "  " + padLeft("id", kIdWidth) + "  " +
                         padRight("kind", kKindWidth) + "  " + padLeft("rate", kRateWidth) + "  gate";
    // The dashed underline is exactly as long as the header text.
    return header + "\n" + std::string(header.size(), '-') + "\n";
}

std::string treeLine(const ClockView& view, ClockId id, std::size_t depth, std::size_t labelWidth, std::uint32_t rate,
                     std::uint32_t limitMark) {
    const std::string indent(depth * kIndentStep, ' ');
    // labelWidth already counts the indent (see labelColumnWidth), so padding to labelWidth minus
    // the indent puts the id column at the same place on every line.
    std::string line = " " + indent + padRight(view.label(id), labelWidth - indent.size()) + "  " +
                       padLeft(decimal(id), kIdWidth) + "  " + padRight(kindName(view.kind(id)), kKindWidth) + "  " +
                       padLeft(decimal(rate), kRateWidth);
    if (isGate(view, id)) line += "  " + gateText(view.gateState(id));
    if (view.nominal(id)) line += "  nominal";
    if (limitMark != 0) line += "  ! limit " + decimal(limitMark);
    return line + "\n";
}

// Wraps the text in double quotes and puts a backslash before each quote or backslash; other
// characters pass as they are.
std::string dotString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// 75783333 -> "75.783333 MHz", 27000000 -> "27 MHz".
std::string megahertz(std::uint32_t rate) {
    // A rate of zero prints as "0 Hz", not "0 MHz".
    if (rate == 0) return "0 Hz";
    std::string text = decimal(rate / 1000000);
    std::uint32_t fraction = rate % 1000000;
    if (fraction != 0) {
        char digits[8];
        // The fraction is below 1000000, so six digits and the terminator fit in eight bytes. For
        // example, 27000500 gives fraction 500, printed "000500", trimmed to "0005", giving
        // "27.0005 MHz". Since the fraction is nonzero, find_last_not_of always finds a digit.
        std::snprintf(digits, sizeof digits, "%06u", static_cast<unsigned>(fraction));
        std::string decimals = digits;
        decimals.erase(decimals.find_last_not_of('0') + 1);
        text += "." + decimals;
    }
    return text + " MHz";
}

std::string dotNodeName(ClockId id) { return "c" + decimal(id); }

constexpr const char* kGreyed = "color=\"gray60\", fontcolor=\"gray60\"";

}  // namespace

std::vector<bool> selectClocks(const ClockView& view, const std::vector<std::string>& patterns) {
    std::vector<bool> selected(view.end(), false);
    for (ClockId id : view.ids()) {
        // With no pattern, every clock is selected and no path walk is needed.
        if (patterns.empty()) {
            selected[id] = true;
            continue;
        }
        // One matching pattern is enough; labelMatches decides what a match is.
        const bool matches = std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
            return labelMatches(pattern, view.label(id));
        });
        // The path up to the root; a parent chain has no cycle, and a
        // selected clock's path is selected already.
        for (ClockId on = id; matches && view.contains(on) && !selected[on]; on = view.parent(on)) selected[on] = true;
    }
    return selected;
}

const char* kindName(ClockKind kind) {
    switch (kind) {
        case ClockKind::Clock:
            return "clock";
        case ClockKind::Fixed:
            return "fixed";
        case ClockKind::Divider:
            return "divider";
        case ClockKind::FixedDivider:
            return "fixed-div";
        case ClockKind::Selector:
            return "selector";
        case ClockKind::Gate:
            return "gate";
    }
    return "?";
}

namespace {

void writeTreeOf(const ClockView& view, const std::vector<bool>& selected, const SummaryOptions& options,
                 const LineSink& sink) {
    const CurrentTree shape = currentTree(view, selected);
    const std::size_t labelWidth = labelColumnWidth(view, shape);
    // The wiring title line is written only for the chip's wiring, never for the model's table.
    if (!options.title.empty()) sink(options.title + "\n");
    if (view.wiring() == Wiring::Silicon) sink(std::string(wiringTitle(view.wiring())) + "\n");
    sink(treeHeader(labelWidth));

    // A clock at rate 0 feeds only clocks at rate 0, so leaving out its
    // whole subtree leaves out exactly the clocks at rate 0.
    std::function<void(ClockId, std::size_t)> visit = [&](ClockId id, std::size_t depth) {
        const std::uint32_t rate = view.rate(id);
        // Returning here drops the whole subtree, not just this line.
        if (options.enabledOnly && rate == 0) return;
        // limitMarks may be shorter than the id range, or empty; a missing entry counts as 0,
        // meaning no mark.
        const std::uint32_t mark = id < options.limitMarks.size() ? options.limitMarks[id] : 0;
        sink(treeLine(view, id, depth, labelWidth, rate, mark));
        for (ClockId child : shape.children[id]) visit(child, depth + 1);
    };
    for (ClockId root : shape.roots) visit(root, 0);
}

void writeTsvOf(const ClockView& view, const std::vector<bool>& selected, const LineSink& sink) {
    sink("id\tlabel\tkind\trate\tparent\tgate\n");
    for (ClockId id : view.ids()) {
        if (!selected[id]) continue;
        const ClockId parent = view.parent(id);
        // The kind column holds the enum's numeric value, not kindName's text.
        sink(decimal(id) + "\t" + view.label(id) + "\t" + decimal(static_cast<std::uint32_t>(view.kind(id))) + "\t" +
             decimal(view.rate(id)) + "\t" + (view.contains(parent) ? decimal(parent) : kNoValue) + "\t" +
             (isGate(view, id) ? decimal(view.gateState(id)) : kNoValue) + "\n");
    }
}

// ", \"limit\": N" for a clock outside its limit N, else nothing.
std::string limitMember(const std::vector<std::uint32_t>& marks, ClockId id) {
    return id < marks.size() && marks[id] != 0 ? ", \"limit\": " + decimal(marks[id]) : std::string();
}

void writeJsonOf(const ClockView& view, const std::vector<bool>& selected, const std::vector<std::uint32_t>& marks,
                 const LineSink& sink) {
    sink("[\n");
    // This is the index of the last selected clock: the reverse find's base() points one past it.
    // Only that object goes without a trailing comma, so the array stays valid JSON. With nothing
    // selected the loop writes no object and this value is unused.
    const ClockId last =
        static_cast<ClockId>(std::find(selected.rbegin(), selected.rend(), true).base() - selected.begin() - 1);
    // The chip's wiring says so in every object; the model's table adds
    // nothing, as before there was a choice.
    const std::string wiringMember = view.wiring() == Wiring::Silicon
                                         ? std::string(", \"wiring\": ") + jsonQuoted(wiringName(view.wiring()))
                                         : std::string();
    for (ClockId id : view.ids()) {
        if (!selected[id]) continue;
        const ClockId parent = view.parent(id);
        sink("  {\"id\": " + decimal(id) + ", \"label\": " + jsonQuoted(view.label(id)) + ", \"kind\": " +
             decimal(static_cast<std::uint32_t>(view.kind(id))) + ", \"rate\": " + decimal(view.rate(id)) +
             ", \"parent\": " + (view.contains(parent) ? decimal(parent) : "null") +
             ", \"gate\": " + (isGate(view, id) ? decimal(view.gateState(id)) : "null") + limitMember(marks, id) +
             wiringMember + ", \"schema_version\": " + decimal(kSummaryJsonSchemaVersion) + "}" +
             (id != last ? ",\n" : "\n"));
    }
    sink("]\n");
}

void writeDotOf(const ClockView& view, const std::vector<bool>& selected, const SummaryOptions& options,
                const LineSink& sink) {
    if (!options.title.empty()) sink("// " + options.title + "\n");
    if (view.wiring() == Wiring::Silicon) sink("// " + std::string(wiringTitle(view.wiring())) + "\n");
    sink("digraph clock_tree {\n");
    sink("  rankdir=LR;\n");
    sink("  node [shape=box, fontname=\"Helvetica\", fontsize=10];\n");
    sink("  edge [arrowsize=0.6];\n");

    // What was drawn: which nodes, and which of them grey.
    std::vector<bool> drawn(view.end(), false);
    std::vector<bool> grey(view.end(), false);
    for (ClockId id : view.ids()) {
        if (!selected[id]) continue;
        const std::uint32_t rate = view.rate(id);
        // Skipped nodes are not marked as drawn, so the edge pass below draws no edge to or from
        // them.
        if (options.enabledOnly && rate == 0) continue;
        std::string text = std::string(view.label(id)) + " (" + decimal(id) + ")\n" + megahertz(rate);
        bool off = rate == 0;
        if (isGate(view, id)) {
            const std::uint32_t state = view.gateState(id);
            text += ", gate " + gateText(state);
            // A node is greyed when its rate is 0 or its gate is closed, whichever applies.
            off = off || state == 0;
        }
        drawn[id] = true;
        grey[id] = off;
        // "\n" inside a dot string is Graphviz's own line break escape.
        std::string label = dotString(text);
        const std::size_t newline = label.find('\n');
        // The first raw line break, the one text places after the id, becomes Graphviz's
        // two-character \n escape.
        label.replace(newline, 1, "\\n");
        sink("  " + dotNodeName(id) + " [label=" + label + (off ? std::string(", ") + kGreyed : "") + "];\n");
    }

    for (ClockId id : view.ids()) {
        if (!drawn[id]) continue;
        const ClockId parentId = view.parent(id);
        // A solid edge is drawn only when both ends were drawn; it takes the child's grey.
        if (view.contains(parentId) && drawn[parentId]) {
            sink("  " + dotNodeName(parentId) + " -> " + dotNodeName(id) + (grey[id] ? " [color=\"gray60\"]" : "") +
                 ";\n");
        }
        if (view.kind(id) != ClockKind::Selector) continue;
        for (std::uint32_t k = 0; k < view.inputCount(id); ++k) {
            const ClockId inputId = view.input(id, k);
            // The current parent already has its solid edge; an input outside the view or not
            // drawn gets no dashed edge.
            if (inputId == parentId || !view.contains(inputId) || !drawn[inputId]) continue;
            sink("  " + dotNodeName(inputId) + " -> " + dotNodeName(id) + " [style=dashed, color=\"gray50\"];\n");
        }
    }
    sink("}\n");
}

// The writers index this by ClockId, so it must span every id that a ClockView over a ClockTree
// yields.
const std::vector<bool> kEveryClock(kClockCount, true);  // the model's wiring, which these take

}  // namespace

void writeTree(ClockTree& tree, bool enabledOnly, const LineSink& sink) {
    SummaryOptions options;
    options.enabledOnly = enabledOnly;
    writeTreeOf(ClockView(tree), kEveryClock, options, sink);
}

void writeTsv(ClockTree& tree, const LineSink& sink) { writeTsvOf(ClockView(tree), kEveryClock, sink); }

// An empty marks vector means no object gets a "limit" member.
void writeJson(ClockTree& tree, const LineSink& sink) { writeJsonOf(ClockView(tree), kEveryClock, {}, sink); }

void writeDot(ClockTree& tree, bool enabledOnly, const LineSink& sink) {
    SummaryOptions options;
    options.enabledOnly = enabledOnly;
    writeDotOf(ClockView(tree), kEveryClock, options, sink);
}

void writeSummary(ClockTree& tree, const SummaryOptions& options, const LineSink& sink) {
    writeSummary(ClockView(tree), options, sink);
}

void writeSummary(const ClockView& view, const SummaryOptions& options, const LineSink& sink) {
    // Every format, even Dcd, which writes nothing, computes the selection first.
    const std::vector<bool> selected = selectClocks(view, options.clockPatterns);
    switch (options.format) {
        case SummaryFormat::Tree:
            writeTreeOf(view, selected, options, sink);
            return;
        case SummaryFormat::Tsv:
            writeTsvOf(view, selected, sink);
            return;
        case SummaryFormat::Json:
            writeJsonOf(view, selected, options.limitMarks, sink);
            return;
        case SummaryFormat::Dot:
            writeDotOf(view, selected, options, sink);
            return;
        case SummaryFormat::Dcd:
            // DCD output compares two sources, so a single view produces no lines here.
            return;  // a difference of two sources only
    }
}
