/*
 * Writes the clock tree as an indented table, tab-separated rows, JSON or a Graphviz graph,
 * through a ClockView that gives each clock's current parent and rate. selectClocks turns label
 * patterns into a selection that carries each match's path up to its root, and each writer reads
 * only the selected clocks. ClockIndex maps ids to nodes and nodes back to ids, which the rate
 * walk and the graph's edges need. When the view's sources measured any clock, rates come from the
 * view's own walk over the registers rather than from the model.
 */
#include "clock_summary.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "clock_filter.h"
#include "column_text.h"
#include "json_text.h"
#include "register_io.h"

namespace {

// Spaces per tree level. Both the label column width and each line's padding use it.
constexpr std::size_t kIndentStep = 3;
constexpr const char* kNoValue = "-";

bool isGate(const Clock& clock) { return clock.kind() == ClockKind::Gate; }

// Unchecked static_cast: each caller tests the kind first, as isGate does for this one.
const GateClock& asGate(const Clock& clock) { return static_cast<const GateClock&>(clock); }

const SelectorClock& asSelector(const Clock& clock) { return static_cast<const SelectorClock&>(clock); }

std::string decimal(std::uint32_t value) { return std::to_string(value); }

std::string gateText(std::uint32_t state) { return decimal(state) + (state == 0 ? " off" : " on"); }

// Which clocks feed which, as the registers select them now.
struct CurrentTree {
    std::vector<ClockId> roots;
    std::vector<std::vector<ClockId>> children;
};

// The selected clocks only; a selected clock whose parent is not selected
// is a root.
CurrentTree currentTree(const ClockView& view, const std::vector<bool>& selected) {
    // A parent that is out of range or not selected makes the clock a root. Because selectClocks
    // selects every match's ancestors, a partial selection still hangs together from the real
    // roots down. Children keep id order.
    CurrentTree shape;
    shape.children.resize(kClockCount);
    for (ClockId id = 0; id < kClockCount; ++id) {
        if (!selected[id]) continue;
        const ClockId parent = view.parent(id);
        if (parent < kClockCount && selected[parent]) {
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
    std::function<void(ClockId, std::size_t)> measure = [&](ClockId id, std::size_t depth) {
        // Depth times three plus the label length, so a 10-letter label at depth 2 needs 16
        // columns.
        widest = std::max(widest, depth * kIndentStep + std::string(view.clock(id).label()).size());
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
    // The dash rule is exactly as long as the header line.
    return header + "\n" + std::string(header.size(), '-') + "\n";
}

std::string treeLine(const ClockView& view, ClockId id, std::size_t depth, std::size_t labelWidth, std::uint32_t rate) {
    const Clock& clock = view.clock(id);
    const std::string indent(depth * kIndentStep, ' ');
    // The label is padded to labelWidth minus the indent, so the id column starts at the same
    // place at every depth.
    std::string line = " " + indent + padRight(clock.label(), labelWidth - indent.size()) + "  " +
                       padLeft(decimal(id), kIdWidth) + "  " + padRight(kindName(clock.kind()), kKindWidth) + "  " +
                       padLeft(decimal(rate), kRateWidth);
    if (isGate(clock)) line += "  " + gateText(asGate(clock).gateState());
    // Marks sources whose rate is nominal rather than measured.
    if (view.nominal(id)) line += "  nominal";
    return line + "\n";
}

// Quotes for Graphviz, escaping only '"' and '\\'; every other character passes as it is.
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
    if (rate == 0) return "0 Hz";
    std::string text = decimal(rate / 1000000);
    std::uint32_t fraction = rate % 1000000;
    if (fraction != 0) {
        char digits[8];
        // The remainder is printed as six digits with leading zeros, then trailing zeros are cut.
        // 11289600 gives remainder 289600, printed "289600" and cut to "2896", for "11.2896 MHz".
        // The buffer holds the six digits and the terminator.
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

// Builds two tables: clocks_ by id, and byAddress_ sorted by node address for idOf's binary
// search. std::less gives pointers a total order that plain < does not promise across unrelated
// objects.
ClockIndex::ClockIndex(ClockTree& tree) {
    clocks_.reserve(kClockCount);
    byAddress_.reserve(kClockCount);
    for (ClockId id = 0; id < kClockCount; ++id) {
        clocks_.push_back(tree.find(id));
        byAddress_.emplace_back(clocks_.back(), id);
    }
    std::sort(byAddress_.begin(), byAddress_.end(),
              [](const auto& a, const auto& b) { return std::less<const Clock*>()(a.first, b.first); });
}

ClockId ClockIndex::idOf(const Clock* node) const {
    const auto found = std::lower_bound(
        byAddress_.begin(), byAddress_.end(), node,
        [](const auto& entry, const Clock* wanted) { return std::less<const Clock*>()(entry.first, wanted); });
    // Returns kClockCount for a node not in the tree, which callers treat as no clock.
    return (found != byAddress_.end() && found->first == node) ? found->second : kClockCount;
}

ClockView::ClockView(ClockTree& tree, const SourceRates* sources) : index_(tree), sources_(sources), measured_(false) {
    if (sources_ == nullptr) return;
    // measured_ turns true if any source has a measured rate. It selects rateOf's own walk, and it
    // can only be true when sources_ is set.
    for (ClockId source = 0; source < kSourceCount; ++source) measured_ = measured_ || sources_->measured(source);
}

// Only source ids can be nominal, and only when the sources ask for the mark and did not measure
// that source.
bool ClockView::nominal(ClockId id) const {
    return sources_ != nullptr && sources_->marksNominal() && id < kSourceCount && !sources_->measured(id);
}

// The model's own rate walk when no source is measured. Otherwise the same
// walk node by node: each register-backed node reads its register as the
// model does, and a source takes its rate from the analog registers.
std::uint32_t ClockView::rateOf(const Clock& clock) const {
    // Without measurements, the model's rate stands as it is.
    if (!measured_) return clock.rate();
    const Clock* parent = clock.parent();
    switch (clock.kind()) {
        case ClockKind::Fixed: {
            const ClockId id = index_.idOf(&clock);
            // Source clocks take the rate the sources give. Other fixed clocks keep the model's
            // rate.
            return id < kSourceCount ? sources_->rate(id) : clock.rate();
        }
        case ClockKind::Divider: {
            const auto& divider = static_cast<const DividerClock&>(clock);
            // The field holds the divisor minus one, so a parent at 528 MHz with field 3 gives 132
            // MHz. A node with no parent is 0 Hz.
            const std::uint32_t field = (readRegister(divider.registerAddress()) & divider.mask()) >> divider.shift();
            return parent == nullptr ? 0 : rateOf(*parent) / (field + 1);
        }
        case ClockKind::FixedDivider: {
            const std::uint32_t divisor = static_cast<const FixedDividerClock&>(clock).divisor();
            // A divisor of 0 gives 0 Hz instead of dividing.
            return parent == nullptr || divisor == 0 ? 0 : rateOf(*parent) / divisor;
        }
        case ClockKind::Selector:
            return parent == nullptr ? 0 : rateOf(*parent);
        case ClockKind::Gate:
            // An off gate is 0 Hz whatever its parent runs at.
            return asGate(clock).gateState() == 0 || parent == nullptr ? 0 : rateOf(*parent);
        case ClockKind::Clock:
            break;
    }
    // Plain clocks fall through to the model's rate.
    return clock.rate();
}

std::vector<bool> selectClocks(const ClockView& view, const std::vector<std::string>& patterns) {
    // No patterns selects everything, and the loop then finds no match and changes nothing.
    std::vector<bool> selected(kClockCount, patterns.empty());
    for (ClockId id = 0; id < kClockCount; ++id) {
        const bool matches = std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
            return labelMatches(pattern, view.clock(id).label());
        });
        // The path up to the root; a parent chain has no cycle, and a
        // selected clock's path is selected already.
        for (ClockId on = id; matches && on < kClockCount && !selected[on]; on = view.parent(on)) selected[on] = true;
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
    // Reached only for a value outside the enum's cases.
    return "?";
}

namespace {

void writeTreeOf(const ClockView& view, const std::vector<bool>& selected, const SummaryOptions& options,
                 const LineSink& sink) {
    const CurrentTree shape = currentTree(view, selected);
    const std::size_t labelWidth = labelColumnWidth(view, shape);
    if (!options.title.empty()) sink(options.title + "\n");
    sink(treeHeader(labelWidth));

    // A clock at rate 0 feeds only clocks at rate 0, so leaving out its
    // whole subtree leaves out exactly the clocks at rate 0.
    std::function<void(ClockId, std::size_t)> visit = [&](ClockId id, std::size_t depth) {
        const std::uint32_t rate = view.rate(id);
        if (options.enabledOnly && rate == 0) return;
        sink(treeLine(view, id, depth, labelWidth, rate));
        for (ClockId child : shape.children[id]) visit(child, depth + 1);
    };
    for (ClockId root : shape.roots) visit(root, 0);
}

void writeTsvOf(const ClockView& view, const std::vector<bool>& selected, const LineSink& sink) {
    // The kind column holds the enum's number, not kindName. A root's parent and a non-gate's gate
    // are written as "-".
    sink("id\tlabel\tkind\trate\tparent\tgate\n");
    for (ClockId id = 0; id < kClockCount; ++id) {
        if (!selected[id]) continue;
        const Clock& clock = view.clock(id);
        const ClockId parent = view.parent(id);
        sink(decimal(id) + "\t" + clock.label() + "\t" + decimal(static_cast<std::uint32_t>(clock.kind())) + "\t" +
             decimal(view.rate(id)) + "\t" + (parent < kClockCount ? decimal(parent) : kNoValue) + "\t" +
             (isGate(clock) ? decimal(asGate(clock).gateState()) : kNoValue) + "\n");
    }
}

void writeJsonOf(const ClockView& view, const std::vector<bool>& selected, const LineSink& sink) {
    sink("[\n");
    // Index of the last selected clock, so that only its object goes without a trailing comma. The
    // reverse iterator's base points one past the match, hence the minus one. With nothing
    // selected, no object is written and the value goes unused.
    const ClockId last =
        static_cast<ClockId>(std::find(selected.rbegin(), selected.rend(), true).base() - selected.begin() - 1);
    for (ClockId id = 0; id < kClockCount; ++id) {
        if (!selected[id]) continue;
        const Clock& clock = view.clock(id);
        const ClockId parent = view.parent(id);
        // Labels go through jsonQuoted, and parent and gate are null where the TSV writes "-".
        sink("  {\"id\": " + decimal(id) + ", \"label\": " + jsonQuoted(clock.label()) + ", \"kind\": " +
             decimal(static_cast<std::uint32_t>(clock.kind())) + ", \"rate\": " + decimal(view.rate(id)) +
             ", \"parent\": " + (parent < kClockCount ? decimal(parent) : "null") + ", \"gate\": " +
             (isGate(clock) ? decimal(asGate(clock).gateState()) : "null") + "}" + (id != last ? ",\n" : "\n"));
    }
    sink("]\n");
}

void writeDotOf(const ClockView& view, const std::vector<bool>& selected, const SummaryOptions& options,
                const LineSink& sink) {
    if (!options.title.empty()) sink("// " + options.title + "\n");
    sink("digraph clock_tree {\n");
    sink("  rankdir=LR;\n");
    sink("  node [shape=box, fontname=\"Helvetica\", fontsize=10];\n");
    sink("  edge [arrowsize=0.6];\n");

    // What was drawn: which nodes, and which of them grey.
    std::vector<bool> drawn(kClockCount, false);
    std::vector<bool> grey(kClockCount, false);
    // The first pass writes the nodes and notes which were drawn, so the second pass links only
    // drawn nodes. With enabledOnly, a 0 Hz clock is neither drawn nor linked.
    for (ClockId id = 0; id < kClockCount; ++id) {
        if (!selected[id]) continue;
        const Clock& clock = view.clock(id);
        const std::uint32_t rate = view.rate(id);
        if (options.enabledOnly && rate == 0) continue;
        std::string text = std::string(clock.label()) + " (" + decimal(id) + ")\n" + megahertz(rate);
        // A node is grey for a 0 Hz clock or for an off gate.
        bool off = rate == 0;
        if (isGate(clock)) {
            const std::uint32_t state = asGate(clock).gateState();
            text += ", gate " + gateText(state);
            off = off || state == 0;
        }
        drawn[id] = true;
        grey[id] = off;
        // "\n" inside a dot string is Graphviz's own line break escape.
        std::string label = dotString(text);
        const std::size_t newline = label.find('\n');
        // Only the newline put between label and rate is replaced, and only after dotString, so
        // the backslash it adds is not escaped again.
        label.replace(newline, 1, "\\n");
        sink("  " + dotNodeName(id) + " [label=" + label + (off ? std::string(", ") + kGreyed : "") + "];\n");
    }

    const ClockIndex& index = view.index();
    for (ClockId id = 0; id < kClockCount; ++id) {
        if (!drawn[id]) continue;
        const Clock& clock = view.clock(id);
        const Clock* parent = clock.parent();
        // Draws a solid edge from the node's current parent, grey when the child is grey. idOf
        // gives kClockCount when there is no parent, which skips the edge.
        const ClockId parentId = index.idOf(parent);
        if (parentId < kClockCount && drawn[parentId]) {
            sink("  " + dotNodeName(parentId) + " -> " + dotNodeName(id) + (grey[id] ? " [color=\"gray60\"]" : "") +
                 ";\n");
        }
        if (clock.kind() != ClockKind::Selector) continue;
        // A selector's other inputs get dashed edges. Empty slots, the current parent (already
        // drawn solid) and inputs that were not drawn are skipped.
        for (std::uint32_t k = 0; k < SelectorClock::kSlotCount; ++k) {
            const Clock* input = asSelector(clock).slot(k);
            const ClockId inputId = index.idOf(input);
            if (input == nullptr || input == parent || inputId >= kClockCount || !drawn[inputId]) continue;
            sink("  " + dotNodeName(inputId) + " -> " + dotNodeName(id) + " [style=dashed, color=\"gray50\"];\n");
        }
    }
    sink("}\n");
}

// An all-true selection for the entry points that take no patterns.
const std::vector<bool> kEveryClock(kClockCount, true);

}  // namespace

void writeTree(ClockTree& tree, bool enabledOnly, const LineSink& sink) {
    SummaryOptions options;
    options.enabledOnly = enabledOnly;
    writeTreeOf(ClockView(tree), kEveryClock, options, sink);
}

void writeTsv(ClockTree& tree, const LineSink& sink) { writeTsvOf(ClockView(tree), kEveryClock, sink); }

void writeJson(ClockTree& tree, const LineSink& sink) { writeJsonOf(ClockView(tree), kEveryClock, sink); }

void writeDot(ClockTree& tree, bool enabledOnly, const LineSink& sink) {
    SummaryOptions options;
    options.enabledOnly = enabledOnly;
    writeDotOf(ClockView(tree), kEveryClock, options, sink);
}

void writeSummary(ClockTree& tree, const SummaryOptions& options, const LineSink& sink) {
    writeSummary(ClockView(tree), options, sink);
}

void writeSummary(const ClockView& view, const SummaryOptions& options, const LineSink& sink) {
    // The selection is made first, then one writer is chosen by format.
    const std::vector<bool> selected = selectClocks(view, options.clockPatterns);
    switch (options.format) {
        case SummaryFormat::Tree:
            writeTreeOf(view, selected, options, sink);
            return;
        case SummaryFormat::Tsv:
            writeTsvOf(view, selected, sink);
            return;
        case SummaryFormat::Json:
            writeJsonOf(view, selected, sink);
            return;
        case SummaryFormat::Dot:
            writeDotOf(view, selected, options, sink);
            return;
        case SummaryFormat::Dcd:
            return;  // a difference of two sources only
    }
}
