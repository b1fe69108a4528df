#include "clock_summary.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "json_text.h"

namespace {

constexpr std::size_t kIndentStep = 3;
constexpr const char* kNoValue = "-";

bool isGate(const Clock& clock) { return clock.kind() == ClockKind::Gate; }

const GateClock& asGate(const Clock& clock) { return static_cast<const GateClock&>(clock); }

const SelectorClock& asSelector(const Clock& clock) { return static_cast<const SelectorClock&>(clock); }

std::string decimal(std::uint32_t value) { return std::to_string(value); }

std::string padRight(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

std::string padLeft(const std::string& text, std::size_t width) {
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

std::string gateText(std::uint32_t state) { return decimal(state) + (state == 0 ? " off" : " on"); }

// Which clocks feed which, as the registers select them now.
struct CurrentTree {
    std::vector<ClockId> roots;
    std::vector<std::vector<ClockId>> children;
};

CurrentTree currentTree(const ClockIndex& index) {
    CurrentTree shape;
    shape.children.resize(kClockCount);
    for (ClockId id = 0; id < kClockCount; ++id) {
        const ClockId parent = index.idOf(index.clock(id)->parent());
        if (parent < kClockCount) {
            shape.children[parent].push_back(id);
        } else {
            shape.roots.push_back(id);
        }
    }
    return shape;
}

// Widest "indent + label" of the tree, for the label column.
std::size_t labelColumnWidth(const ClockIndex& index, const CurrentTree& shape) {
    std::size_t widest = 0;
    std::function<void(ClockId, std::size_t)> measure = [&](ClockId id, std::size_t depth) {
        widest = std::max(widest, depth * kIndentStep + std::string(index.clock(id)->label()).size());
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
    return header + "\n" + std::string(header.size(), '-') + "\n";
}

std::string treeLine(const Clock& clock, ClockId id, std::size_t depth, std::size_t labelWidth, std::uint32_t rate) {
    const std::string indent(depth * kIndentStep, ' ');
    std::string line = " " + indent + padRight(clock.label(), labelWidth - indent.size()) + "  " +
                       padLeft(decimal(id), kIdWidth) + "  " + padRight(kindName(clock.kind()), kKindWidth) + "  " +
                       padLeft(decimal(rate), kRateWidth);
    if (isGate(clock)) line += "  " + gateText(asGate(clock).gateState());
    return line + "\n";
}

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
    return (found != byAddress_.end() && found->first == node) ? found->second : kClockCount;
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

void writeTree(ClockTree& tree, bool enabledOnly, const LineSink& sink) {
    const ClockIndex index(tree);
    const CurrentTree shape = currentTree(index);
    const std::size_t labelWidth = labelColumnWidth(index, shape);
    sink(treeHeader(labelWidth));

    // A clock at rate 0 feeds only clocks at rate 0, so leaving out its
    // whole subtree leaves out exactly the clocks at rate 0.
    std::function<void(ClockId, std::size_t)> visit = [&](ClockId id, std::size_t depth) {
        const Clock& clock = *index.clock(id);
        const std::uint32_t rate = clock.rate();
        if (enabledOnly && rate == 0) return;
        sink(treeLine(clock, id, depth, labelWidth, rate));
        for (ClockId child : shape.children[id]) visit(child, depth + 1);
    };
    for (ClockId root : shape.roots) visit(root, 0);
}

void writeTsv(ClockTree& tree, const LineSink& sink) {
    const ClockIndex index(tree);
    sink("id\tlabel\tkind\trate\tparent\tgate\n");
    for (ClockId id = 0; id < kClockCount; ++id) {
        const Clock& clock = *index.clock(id);
        const ClockId parent = index.idOf(clock.parent());
        sink(decimal(id) + "\t" + clock.label() + "\t" + decimal(static_cast<std::uint32_t>(clock.kind())) + "\t" +
             decimal(clock.rate()) + "\t" + (parent < kClockCount ? decimal(parent) : kNoValue) + "\t" +
             (isGate(clock) ? decimal(asGate(clock).gateState()) : kNoValue) + "\n");
    }
}

void writeJson(ClockTree& tree, const LineSink& sink) {
    const ClockIndex index(tree);
    sink("[\n");
    for (ClockId id = 0; id < kClockCount; ++id) {
        const Clock& clock = *index.clock(id);
        const ClockId parent = index.idOf(clock.parent());
        sink("  {\"id\": " + decimal(id) + ", \"label\": " + jsonQuoted(clock.label()) + ", \"kind\": " +
             decimal(static_cast<std::uint32_t>(clock.kind())) + ", \"rate\": " + decimal(clock.rate()) +
             ", \"parent\": " + (parent < kClockCount ? decimal(parent) : "null") +
             ", \"gate\": " + (isGate(clock) ? decimal(asGate(clock).gateState()) : "null") + "}" +
             (id + 1 < kClockCount ? ",\n" : "\n"));
    }
    sink("]\n");
}

void writeDot(ClockTree& tree, bool enabledOnly, const LineSink& sink) {
    const ClockIndex index(tree);
    sink("digraph clock_tree {\n");
    sink("  rankdir=LR;\n");
    sink("  node [shape=box, fontname=\"Helvetica\", fontsize=10];\n");
    sink("  edge [arrowsize=0.6];\n");

    // What was drawn: which nodes, and which of them grey.
    std::vector<bool> drawn(kClockCount, false);
    std::vector<bool> grey(kClockCount, false);
    for (ClockId id = 0; id < kClockCount; ++id) {
        const Clock& clock = *index.clock(id);
        const std::uint32_t rate = clock.rate();
        if (enabledOnly && rate == 0) continue;
        std::string text = std::string(clock.label()) + " (" + decimal(id) + ")\n" + megahertz(rate);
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
        label.replace(newline, 1, "\\n");
        sink("  " + dotNodeName(id) + " [label=" + label + (off ? std::string(", ") + kGreyed : "") + "];\n");
    }

    for (ClockId id = 0; id < kClockCount; ++id) {
        if (!drawn[id]) continue;
        const Clock& clock = *index.clock(id);
        const Clock* parent = clock.parent();
        const ClockId parentId = index.idOf(parent);
        if (parentId < kClockCount && drawn[parentId]) {
            sink("  " + dotNodeName(parentId) + " -> " + dotNodeName(id) + (grey[id] ? " [color=\"gray60\"]" : "") +
                 ";\n");
        }
        if (clock.kind() != ClockKind::Selector) continue;
        for (std::uint32_t k = 0; k < SelectorClock::kSlotCount; ++k) {
            const Clock* input = asSelector(clock).slot(k);
            const ClockId inputId = index.idOf(input);
            if (input == nullptr || input == parent || inputId >= kClockCount || !drawn[inputId]) continue;
            sink("  " + dotNodeName(inputId) + " -> " + dotNodeName(id) + " [style=dashed, color=\"gray50\"];\n");
        }
    }
    sink("}\n");
}

void writeSummary(ClockTree& tree, const SummaryOptions& options, const LineSink& sink) {
    switch (options.format) {
        case SummaryFormat::Tree:
            writeTree(tree, options.enabledOnly, sink);
            return;
        case SummaryFormat::Tsv:
            writeTsv(tree, sink);
            return;
        case SummaryFormat::Json:
            writeJson(tree, sink);
            return;
        case SummaryFormat::Dot:
            writeDot(tree, options.enabledOnly, sink);
            return;
    }
}
