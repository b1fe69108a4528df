// clocksummary run whole over register files: every format against the
// reference model of the clock tables, and the errors of the command line
// and the register files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "clock_ids.h"
#include "json_reader.h"
#include "summary_test_support.h"

namespace {

using reference::Snapshot;

// Gives the word the tree format prints in its kind column for each reference kind;
// expectTreeMatchesReference compares rows against it. The "?" after the switch is reached only by
// a value that names none of the five kinds.
std::string kindNameOf(reference::Kind kind) {
    switch (kind) {
        case reference::Kind::Fixed:
            return "fixed";
        case reference::Kind::Divider:
            return "divider";
        case reference::Kind::FixedDivider:
            return "fixed-div";
        case reference::Kind::Selector:
            return "selector";
        case reference::Kind::Gate:
            return "gate";
    }
    return "?";
}

// Only gate nodes have a gate state: other clocks get null for "gate" in JSON, an empty gate
// column in the tree and no grey-by-gate rule in dot.
bool isGate(std::uint32_t id) { return reference::node(id).kind == reference::Kind::Gate; }

// Runs clocksummary over `bytes` written to a register file.
RunResult summarizeFile(const ScratchFolder& folder, const std::string& bytes,
                        const std::vector<std::string>& options) {
    std::vector<std::string> args = options;
    // The register file is always the last argument, after the options. Each call rewrites the
    // same ccm.reg, so a caller must use one result before it makes the next.
    args.push_back(folder.write("ccm.reg", bytes));
    return runSummary(args, boardThatMustNotBeUsed());
}

// --- tsv --------------------------------------------------------------------

TEST(SummaryTsv, EqualsTheReferenceModelOnRandomSnapshots) {
    const ScratchFolder folder;
    // A fixed seed makes every round repeatable, so a failing round number points to one snapshot.
    std::mt19937 random(20240601);
    for (int round = 0; round < 150; ++round) {
        const Snapshot snapshot = randomSnapshot(random);
        const RunResult result = summarizeFile(folder, snapshotBytes(snapshot), {"--format=tsv"});
        ASSERT_EQ(result.status, 0) << result.err;
        // ASSERT stops at the first round that differs, and the message names it.
        ASSERT_EQ(splitLines(result.out), referenceTsv(snapshot)) << "round " << round;
    }
}

TEST(SummaryTsv, EqualsTheReferenceModelOnRandomSettingsFiles) {
    const ScratchFolder folder;
    std::mt19937 random(7);
    for (int round = 0; round < 150; ++round) {
        // words starts all zero before randomSettingsText fills it, so the expected table depends
        // on nothing but that call and the text it returns.
        Snapshot words{};
        const std::string text = randomSettingsText(random, words);
        // The value goes as a separate argument here, while other tests use the "--format=tsv"
        // spelling, so both forms of the option are covered.
        const RunResult result = summarizeFile(folder, text, {"--format", "tsv"});
        ASSERT_EQ(result.status, 0) << result.err << "\n" << text;
        ASSERT_EQ(splitLines(result.out), referenceTsv(words)) << text;
    }
}

// --- json -------------------------------------------------------------------

TEST(SummaryJson, IsValidJsonWithTheDataOfEveryClock) {
    const ScratchFolder folder;
    std::mt19937 random(99);
    for (int round = 0; round < 20; ++round) {
        const Snapshot snapshot = randomSnapshot(random);
        const RunResult result = summarizeFile(folder, snapshotBytes(snapshot), {"--format=json"});
        ASSERT_EQ(result.status, 0) << result.err;
        JsonValue document;
        std::string problem;
        // The output must parse as a whole before any field is checked; problem holds the reader's
        // message when it does not.
        ASSERT_TRUE(parseJson(result.out, document, problem)) << problem;
        ASSERT_EQ(document.type, JsonValue::Type::Array);
        ASSERT_EQ(document.items.size(), reference::kNodeCount);
        for (std::uint32_t id = 0; id < reference::kNodeCount; ++id) {
            const JsonValue& clock = document.items[id];
            // Each clock object has exactly seven fields in a fixed order: id, label, kind, rate,
            // parent, gate, then schema_version last, checked first.
            ASSERT_EQ(clock.fields.size(), 7u);
            EXPECT_EQ(clock.fields[6].first + "=" + clock.fields[6].second.number, "schema_version=1");
            const std::int32_t parent = reference::parent(id, snapshot);
            EXPECT_EQ(clock.fields[0].first + "=" + clock.fields[0].second.number, "id=" + std::to_string(id));
            EXPECT_EQ(clock.fields[1].first + "=" + clock.fields[1].second.text,
                      std::string("label=") + reference::node(id).label);
            // In JSON the kind is the enum's number, not the word kindNameOf gives for the tree.
            EXPECT_EQ(clock.fields[2].first + "=" + clock.fields[2].second.number,
                      "kind=" + std::to_string(static_cast<std::uint32_t>(reference::node(id).kind)));
            EXPECT_EQ(clock.fields[3].first + "=" + clock.fields[3].second.number,
                      "rate=" + std::to_string(reference::rate(id, snapshot)));
            EXPECT_EQ(clock.fields[4].first, "parent");
            // Roots have no parent: JSON gives null there, never a number such as -1.
            if (parent == reference::kNone) {
                EXPECT_EQ(clock.fields[4].second.type, JsonValue::Type::Null) << id;
            } else {
                EXPECT_EQ(clock.fields[4].second.number, std::to_string(parent)) << id;
            }
            EXPECT_EQ(clock.fields[5].first, "gate");
            if (isGate(id)) {
                EXPECT_EQ(clock.fields[5].second.number, std::to_string(reference::gateState(id, snapshot)));
            } else {
                EXPECT_EQ(clock.fields[5].second.type, JsonValue::Type::Null) << id;
            }
        }
    }
}

// --- tree -------------------------------------------------------------------

struct TreeRow {
    std::size_t depth = 0;
    std::string label;
    std::uint32_t id = 0;
    std::string kind;
    std::uint32_t rate = 0;
    std::string gate;
    // Not read from the line itself: parseTree derives it from the nearest row above at one step
    // less indentation.
    std::int32_t parent = reference::kNone;  // the row it is indented under
};

// Reads tree output back, using the header's column positions: a row whose
// columns do not line up with the header fails the test.
std::vector<TreeRow> parseTree(const std::string& out) {
    const std::vector<std::string> lines = splitLines(out);
    EXPECT_GE(lines.size(), 2u);
    if (lines.size() < 2) return {};
    const std::string& header = lines[0];
    // The id column is right-aligned three wide and ends just after "id" in the header. With "
    // clock       id", " id " starts at 12, so idEnd is 15 and the id digits sit at 12 to 14.
    const std::size_t idEnd = header.find(" id ") + 3;
    // The rate column is right-aligned ten wide and ends just after "rate"; the kind column fills
    // the space between idEnd and that column's start.
    const std::size_t rateEnd = header.find(" rate") + 5;
    EXPECT_EQ(header.substr(0, 6), " clock");
    // Nothing but the gate column may follow the rate, so this tree has no parent column.
    EXPECT_EQ(header.substr(rateEnd), "  gate");
    // The second line is dashes exactly as wide as the header.
    EXPECT_EQ(lines[1], std::string(header.size(), '-'));

    std::vector<TreeRow> rows;
    std::vector<std::uint32_t> ancestors;  // ids along the current branch
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        TreeRow row;
        const std::size_t labelStart = line.find_first_not_of(' ');
        // Each row is indented by one space plus three per level, so labelStart is 1, 4, 7 and so
        // on, and depth is 0, 1, 2.
        EXPECT_EQ((labelStart - 1) % 3, 0u) << line;
        row.depth = (labelStart - 1) / 3;
        const std::string labelArea = line.substr(labelStart, idEnd - 3 - labelStart);
        // The label area runs up to the id column; trailing padding is cut off.
        row.label = labelArea.substr(0, labelArea.find_last_not_of(' ') + 1);
        // At least two spaces must separate the label from the id digits, or a long label would
        // have eaten part of the id column.
        EXPECT_EQ(line.substr(idEnd - 5, 2), "  ") << "label runs into the id column: " << line;
        row.id = static_cast<std::uint32_t>(std::stoul(line.substr(idEnd - 3, 3)));
        // Only the first word of the kind area is kept, since the area is padded up to the rate
        // column.
        std::istringstream kindColumn(line.substr(idEnd, rateEnd - 10 - idEnd));
        kindColumn >> row.kind;
        row.rate = static_cast<std::uint32_t>(std::stoul(line.substr(rateEnd - 10, 10)));
        // Non-gate rows end at the rate column, so their gate stays empty, as expectedGateColumn
        // expects.
        if (line.size() > rateEnd) {
            EXPECT_EQ(line.substr(rateEnd, 2), "  ") << line;
            row.gate = line.substr(rateEnd + 2);
        }
        // A row can go at most one level deeper than the row before it; a bigger jump has no
        // parent row to sit under, so parsing stops there.
        if (row.depth > ancestors.size()) {
            ADD_FAILURE() << "row indented more than one step below the row before: " << line;
            return rows;
        }
        // Cutting the branch back to the row's depth leaves its parent last. Example: rows at
        // depths 0, 1, 1 give parents none, the first row's id, then the first row's id again.
        ancestors.resize(row.depth);
        row.parent = ancestors.empty() ? reference::kNone : static_cast<std::int32_t>(ancestors.back());
        ancestors.push_back(row.id);
        rows.push_back(row);
    }
    return rows;
}

std::string expectedGateColumn(std::uint32_t id, const Snapshot& snapshot) {
    if (!isGate(id)) return "";
    const std::uint32_t state = reference::gateState(id, snapshot);
    // Any nonzero state counts as on: a state of 3 shows as "3 on", and 0 as "0 off".
    return std::to_string(state) + (state == 0 ? " off" : " on");
}

// Every clock once, under its current parent, roots and siblings in ClockId
// order, with the reference's label, kind, rate and gate state.
void expectTreeMatchesReference(const std::vector<TreeRow>& rows, const Snapshot& snapshot) {
    // The row count plus the duplicate check below means every clock appears exactly once.
    ASSERT_EQ(rows.size(), reference::kNodeCount);
    std::set<std::uint32_t> seen;
    // Roots all share the parent kNone, so this check also keeps the roots in ClockId order.
    std::map<std::int32_t, std::uint32_t> lastChild;  // parent row -> last child id seen under it
    for (const TreeRow& row : rows) {
        ASSERT_LT(row.id, reference::kNodeCount);
        EXPECT_TRUE(seen.insert(row.id).second) << "twice: " << row.id;
        EXPECT_EQ(row.parent, reference::parent(row.id, snapshot)) << row.label;
        EXPECT_EQ(row.label, reference::node(row.id).label);
        EXPECT_EQ(row.kind, kindNameOf(reference::node(row.id).kind)) << row.label;
        EXPECT_EQ(row.rate, reference::rate(row.id, snapshot)) << row.label;
        EXPECT_EQ(row.gate, expectedGateColumn(row.id, snapshot)) << row.label;
        const auto previous = lastChild.find(row.parent);
        if (previous != lastChild.end()) {
            // Siblings under one parent must come in rising id order.
            EXPECT_LT(previous->second, row.id) << "sibling order at " << row.label;
        }
        lastChild[row.parent] = row.id;
    }
}

TEST(SummaryTree, EveryClockSitsUnderItsCurrentParentOnRandomSnapshots) {
    const ScratchFolder folder;
    std::mt19937 random(31337);
    for (int round = 0; round < 40; ++round) {
        const Snapshot snapshot = randomSnapshot(random);
        // With no options the output is the tree format, which parseTree reads back.
        const RunResult result = summarizeFile(folder, snapshotBytes(snapshot), {});
        ASSERT_EQ(result.status, 0) << result.err;
        expectTreeMatchesReference(parseTree(result.out), snapshot);
    }
}

// Labels from the root down to the clock, and the clock's row.
std::vector<std::string> branch(const std::vector<TreeRow>& rows, std::uint32_t id) {
    std::map<std::uint32_t, const TreeRow*> byId;
    for (const TreeRow& row : rows) byId[row.id] = &row;
    std::vector<std::string> labels;
    // The walk follows each row's parent up to a root, inserting at the front, so the root comes
    // first. at() throws if a parent has no row, which fails the test.
    for (std::int32_t at = static_cast<std::int32_t>(id); at != reference::kNone; at = byId.at(at)->parent) {
        labels.insert(labels.begin(), byId.at(at)->label);
    }
    return labels;
}

TEST(SummaryTree, BusClocksOfAKnownSetting) {
    // CBCDR = 0x00018D00, CBCMR = 0: AHB = PLL2 / 4, IPG = AHB / 2,
    // AXI = PLL2 / 2 through PERIPH_CLK_SEL and AXI_SEL; every gate off.
    const ScratchFolder folder;
    // --base=zero leaves every register the file does not name at zero, which the all-zero
    // snapshot below mirrors.
    const RunResult result = summarizeFile(folder, "CBCDR 0x00018D00\n", {"--format=tree", "--base=zero"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<TreeRow> rows = parseTree(result.out);
    Snapshot snapshot{};
    // Only CBCDR is set, at offset 0x14, the sixth word of the snapshot.
    snapshot[0x14 / 4] = 0x00018D00;
    expectTreeMatchesReference(rows, snapshot);

    using Labels = std::vector<std::string>;
    EXPECT_EQ(branch(rows, clk::AHB), (Labels{"PLL2", "PRE_PERIPH_CLK_SEL", "AHB"}));
    EXPECT_EQ(branch(rows, clk::IPG), (Labels{"PLL2", "PRE_PERIPH_CLK_SEL", "AHB", "IPG"}));
    EXPECT_EQ(branch(rows, clk::AXI), (Labels{"PLL2", "PERIPH_CLK_SEL", "AXI_SEL", "AXI"}));
    EXPECT_EQ(branch(rows, clk::CAAM_WRAPPER_IPG_CLK),
              (Labels{"PLL2", "PRE_PERIPH_CLK_SEL", "AHB", "IPG", "CAAM_WRAPPER_IPG_CLK"}));
    std::map<std::uint32_t, std::uint32_t> rates;
    for (const TreeRow& row : rows) rates[row.id] = row.rate;
    // AHB at 132 MHz as PLL2 / 4 implies PLL2 at 528 MHz; IPG is then 132 / 2 = 66 MHz and AXI 528
    // / 2 = 264 MHz.
    EXPECT_EQ(rates[clk::AHB], 132000000u);
    EXPECT_EQ(rates[clk::IPG], 66000000u);
    EXPECT_EQ(rates[clk::AXI], 264000000u);
    // The CCGR registers are zero, so this gate is off and its rate is 0 even though IPG runs.
    EXPECT_EQ(rates[clk::CAAM_WRAPPER_IPG_CLK], 0u);
    // Roots first in ClockId order: the fixed sources, nothing else (every
    // selector of this setting selects a configured input).
    std::vector<std::uint32_t> roots;
    for (const TreeRow& row : rows) {
        if (row.depth == 0) roots.push_back(row.id);
    }
    const std::vector<std::uint32_t> fixedSources = {
        clk::PLL1,      clk::PLL2,      clk::PLL2_PFD0, clk::PLL2_PFD1,   clk::PLL2_PFD2,   clk::PLL3,
        clk::PLL3_PFD0, clk::PLL3_PFD1, clk::PLL3_PFD2, clk::PLL3_PFD3,   clk::PLL4,        clk::PLL5,
        clk::REF_100M,  clk::REF_125M,  clk::REF_133M,  clk::IPP_DI0_CLK, clk::IPP_DI1_CLK,
    };
    // Any other root would mean a selector whose chosen input is not configured.
    EXPECT_EQ(roots, fixedSources);
}

TEST(SummaryTree, EnabledOnlyLeavesOutExactlyTheClocksAtRateZero) {
    const ScratchFolder folder;
    std::mt19937 random(5);
    for (int round = 0; round < 20; ++round) {
        const Snapshot snapshot = randomSnapshot(random);
        const RunResult result = summarizeFile(folder, snapshotBytes(snapshot), {"--enabled-only"});
        ASSERT_EQ(result.status, 0) << result.err;
        std::set<std::uint32_t> shown;
        // parseTree also fails the test if a shown row is indented more than one step below the
        // row before it, so leaving clocks out must keep the indentation whole.
        for (const TreeRow& row : parseTree(result.out)) {
            shown.insert(row.id);
            // A kept row must still sit under its real parent.
            EXPECT_EQ(row.parent, reference::parent(row.id, snapshot)) << row.label;
        }
        std::set<std::uint32_t> running;
        for (std::uint32_t id = 0; id < reference::kNodeCount; ++id) {
            if (reference::rate(id, snapshot) != 0) running.insert(id);
        }
        // Both sets must match exactly: no running clock may be hidden and no stopped clock shown.
        EXPECT_EQ(shown, running);
    }
}

// --- dot --------------------------------------------------------------------

struct DotGraph {
    std::set<std::uint32_t> nodes;
    // Nodes drawn with the gray60 color and font color.
    std::set<std::uint32_t> grey;
    // Edges from each clock's current parent.
    std::set<std::pair<std::uint32_t, std::uint32_t>> solid;
    // Edges from a selector's other possible inputs, marked style=dashed.
    std::set<std::pair<std::uint32_t, std::uint32_t>> dashed;
};

// Reads the node and edge statements back: "  cN [label=...];" and
// "  cA -> cB;" or "  cA -> cB [attributes];".
DotGraph parseDot(const std::string& out) {
    DotGraph graph;
    for (const std::string& line : splitLines(out)) {
        // Only statements that start with "  c" and end in ';' are read, and the rest is skipped.
        // The prefix test comes first so that back() is never called on an empty line.
        if (line.rfind("  c", 0) != 0 || line.back() != ';') continue;
        std::size_t end = 0;
        // end receives the number of characters stoul used, so rest begins right after the first
        // id.
        const auto first = static_cast<std::uint32_t>(std::stoul(line.substr(3), &end));
        const std::string rest = line.substr(3 + end);
        if (rest.rfind(" -> c", 0) == 0) {
            const auto second = static_cast<std::uint32_t>(std::stoul(rest.substr(5)));
            const bool isDashed = rest.find("style=dashed") != std::string::npos;
            (isDashed ? graph.dashed : graph.solid).insert({first, second});
        } else if (rest.rfind(" [label=\"", 0) == 0) {
            graph.nodes.insert(first);
            const std::string grey = ", color=\"gray60\", fontcolor=\"gray60\"];";
            // A node is grey only when its statement ends with exactly this color suffix.
            if (rest.size() >= grey.size() && rest.compare(rest.size() - grey.size(), grey.size(), grey) == 0) {
                graph.grey.insert(first);
            }
        } else {
            // Any other "  c" statement fails the test, so a new statement form cannot pass
            // unchecked.
            ADD_FAILURE() << "unexpected statement: " << line;
        }
    }
    return graph;
}

// The graph the reference model expects, over the clocks kept.
DotGraph expectedDot(const Snapshot& snapshot, bool enabledOnly) {
    DotGraph graph;
    for (std::uint32_t id = 0; id < reference::kNodeCount; ++id) {
        if (!enabledOnly || reference::rate(id, snapshot) != 0) graph.nodes.insert(id);
    }
    // The node set is complete before any edge is added, so an edge to a clock with a higher id
    // still finds it kept.
    for (std::uint32_t id : graph.nodes) {
        // A clock is grey when its rate is 0 or, for a gate, when its gate state is 0.
        const bool off = reference::rate(id, snapshot) == 0 || (isGate(id) && reference::gateState(id, snapshot) == 0);
        if (off) graph.grey.insert(id);
        const std::int32_t parent = reference::parent(id, snapshot);
        // With --enabled-only an edge is drawn only when both ends are kept.
        if (parent != reference::kNone && graph.nodes.count(parent)) graph.solid.insert({parent, id});
        if (reference::node(id).kind != reference::Kind::Selector) continue;
        for (std::int32_t input : reference::node(id).inputs) {
            // Unused input slots (kNone) and the current parent, which already has a solid edge,
            // get no dashed edge.
            if (input != reference::kNone && input != parent && graph.nodes.count(input)) {
                graph.dashed.insert({static_cast<std::uint32_t>(input), id});
            }
        }
    }
    return graph;
}

void expectSameGraph(const DotGraph& actual, const DotGraph& expected) {
    // Each set is compared on its own, so a failure names which part differs.
    EXPECT_EQ(actual.nodes, expected.nodes);
    EXPECT_EQ(actual.grey, expected.grey);
    EXPECT_EQ(actual.solid, expected.solid);
    EXPECT_EQ(actual.dashed, expected.dashed);
}

TEST(SummaryDot, DrawsCurrentParentsSolidOtherInputsDashedAndOffClocksGrey) {
    const ScratchFolder folder;
    std::mt19937 random(4242);
    for (int round = 0; round < 20; ++round) {
        const Snapshot snapshot = randomSnapshot(random);
        // The same snapshot is drawn twice, with and without --enabled-only.
        for (bool enabledOnly : {false, true}) {
            std::vector<std::string> options{"--format=dot"};
            if (enabledOnly) options.push_back("--enabled-only");
            const RunResult result = summarizeFile(folder, snapshotBytes(snapshot), options);
            ASSERT_EQ(result.status, 0) << result.err;
            expectSameGraph(parseDot(result.out), expectedDot(snapshot, enabledOnly));
        }
    }
}

TEST(SummaryDot, GraphvizRendersItToSvg) {
    const ScratchFolder folder;
    std::mt19937 random(1);
    const std::string settings = "CBCDR 0x00018D00\nCCGR3 0x3000000F\nCCGR6 0x0000FFFF\n";
    // The check runs on a settings text and on a binary snapshot.
    const std::string inputs[] = {settings, snapshotBytes(randomSnapshot(random))};
    for (const std::string& input : inputs) {
        for (const char* enabled : {"", "--enabled-only"}) {
            std::vector<std::string> options{"--format=dot"};
            if (*enabled != '\0') options.push_back(enabled);
            const RunResult result = summarizeFile(folder, input, options);
            ASSERT_EQ(result.status, 0) << result.err;
            const std::string dotFile = folder.write("tree.dot", result.out);
            const std::string svgFile = folder.path("tree.svg");
            const std::string messages = folder.path("dot-messages.txt");
            // Graphviz's "dot" program must be on the path. Its standard error goes to a file so
            // that any warning can be checked after the run.
            const std::string command = "dot -Tsvg '" + dotFile + "' -o '" + svgFile + "' 2> '" + messages + "'";
            // std::system gives 0 only when the shell ran dot and dot exited with status 0.
            ASSERT_EQ(std::system(command.c_str()), 0) << "Graphviz refused the graph (is graphviz installed?)";
            std::ifstream svgStream(svgFile);
            const std::string svg((std::istreambuf_iterator<char>(svgStream)), std::istreambuf_iterator<char>());
            EXPECT_NE(svg.find("<svg"), std::string::npos);
            // The rendered SVG must still carry the node text "PLL1 (0)", so node labels survive
            // rendering.
            EXPECT_NE(svg.find("PLL1 (0)"), std::string::npos);
            std::ifstream messageStream(messages);
            const std::string warnings((std::istreambuf_iterator<char>(messageStream)),
                                       std::istreambuf_iterator<char>());
            // A graph that renders but draws warnings fails too.
            EXPECT_EQ(warnings, "") << "Graphviz warned";
        }
    }
}

// --- errors and help --------------------------------------------------------

struct ErrorCase {
    // A name runs on over letters, digits and dots after '@'.
    std::vector<std::string> args;  // "@NAME" stands for the path of file NAME
    int status;
    std::string message;  // "@NAME" likewise
};

std::string withPaths(std::string text, const ScratchFolder& folder) {
    // Each pass replaces the first '@' and its name, then searches again from the start. Example:
    // "@bad.txt:3:" becomes the path of bad.txt followed by ":3:", because ':' ends the name.
    for (std::size_t at; (at = text.find('@')) != std::string::npos;) {
        std::size_t end = at + 1;
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '.')) ++end;
        // A bare "@" gives folder.path(""), the folder itself, which the "Is a directory" case
        // uses.
        text.replace(at, end - at, folder.path(text.substr(at + 1, end - at - 1)));
    }
    return text;
}

TEST(SummaryErrors, OneLineNamingFileLineAndProblemAndNothingOnStandardOutput) {
    const ScratchFolder folder;
    folder.write("bad.txt", "# what-if\nCBCDR 0x00018D00\nCBCMR 0x100000000\n");
    folder.write("twice.txt", "CCGR0 1\nCCGR1 2\nccgr0 3\n");
    folder.write("unknown.txt", "CBCDR=1\nCCM_CCR 5\n");
    folder.write("short.bin", std::string(100, '\0'));
    folder.write("empty.bin", "");
    folder.write("good.txt", "CBCDR 1\n");
    // Endless, huge, waiting files and sockets: refused before a byte is read.
    ASSERT_EQ(truncate(folder.write("huge.bin", "").c_str(), 64 << 20), 0);
    // One byte over 1048576, the smallest text that is too large.
    folder.write("huge.txt", std::string((1 << 20) + 1, '#'));
    std::string imageStart(8192, '\0');
    imageStart.replace(0x400, 4, "\xD1\x00\x20\x40");  // IVT header at 0x400
    // A boot-image start stretched to one byte over the limit: even an image is refused from its
    // size.
    ASSERT_EQ(truncate(folder.write("huge.imx", imageStart).c_str(), (1 << 20) + 1), 0);
    ASSERT_TRUE(makeUnixSocket(folder.path("sock")));
    const std::string tooLarge =
        "too large: a register file may have at most 1048576 bytes (settings text; a snapshot has 4096; --form=image "
        "reads a larger boot image's boot area)";
    // Opening a FIFO for reading would wait for a writer, so it must be refused by its type.
    ASSERT_EQ(mkfifo(folder.path("fifo").c_str(), 0600), 0);
    // Status 1 is for trouble with a register file and 2 for a wrong command line.
    const ErrorCase cases[] = {
        {{"/dev/zero"}, 1, "clocksummary: /dev/zero: is a character device, not a regular file"},
        {{"@fifo"}, 1, "clocksummary: @fifo: is a FIFO, not a regular file"},
        // Over 1 MiB, text or a boot image alike: refused from the size alone.
        {{"@huge.bin"}, 1, "clocksummary: @huge.bin: " + tooLarge},
        {{"@huge.txt"}, 1, "clocksummary: @huge.txt: " + tooLarge},
        {{"@huge.imx"}, 1, "clocksummary: @huge.imx: " + tooLarge},
        {{"--base", "@huge.txt", "@good.txt"}, 1, "clocksummary: @huge.txt: " + tooLarge},
        {{"@sock"}, 1, "clocksummary: @sock: is a socket, not a regular file"},
        {{"@missing.bin"}, 1, "clocksummary: @missing.bin: cannot open: No such file or directory"},
        {{"@"}, 1, "clocksummary: @: cannot read: Is a directory"},
        {{"@bad.txt"}, 1, "clocksummary: @bad.txt:3: value \"0x100000000\" for CBCMR is over 32 bits"},
        {{"@twice.txt"}, 1, "clocksummary: @twice.txt:3: CCGR0 is set twice (first on line 1)"},
        {{"@unknown.txt"}, 1, "clocksummary: @unknown.txt:2: unknown register \"CCM_CCR\""},
        {{"@short.bin"},
         1,
         "clocksummary: @short.bin:1: not text (byte 0x00); not a register snapshot either (100 bytes, a "
         "snapshot has exactly 4096)"},
        {{"@empty.bin"},
         1,
         "clocksummary: @empty.bin: empty file: neither register settings nor a 4096-byte register snapshot"},
        {{}, 2, "clocksummary: no register source: give a register file or --live (see clocksummary --help)"},
        {{"@good.txt", "@good.txt"}, 2, "clocksummary: more than one register file given"},
        {{"--live", "@good.txt"}, 2, "clocksummary: give either a register file or --live, not both"},
        {{"--format=xml", "@good.txt"}, 2, "clocksummary: unknown format \"xml\" (tree, tsv, json, dot or dcd)"},
        {{"@good.txt", "--format"}, 2, "clocksummary: --format needs a value"},
        {{"--wiring=other", "@good.txt"}, 2, "clocksummary: unknown wiring \"other\" (silicon or model)"},
        {{"@good.txt", "--wiring"}, 2, "clocksummary: --wiring needs a value: silicon or model"},
        {{"--verbose", "@good.txt"}, 2, "clocksummary: unknown option \"--verbose\""},
        {{"--list-clocks", "x"}, 2, "clocksummary: --list-clocks takes no register source"},
        {{"--list-clocks", "--live"}, 2, "clocksummary: --list-clocks takes no register source"},
        {{"--cpp-time-limit=5", "@good.txt"},
         2,
         "clocksummary: --cpp-time-limit and --cpp-memory-limit apply to --cpp only"},
        {{"--cpp", "--cpp-time-limit=0", "@good.txt"},
         2,
         "clocksummary: --cpp-time-limit takes whole seconds from 1 to 86400, not \"0\""},
        {{"--cpp", "--cpp-memory-limit=1G", "@good.txt"},
         2,
         "clocksummary: --cpp-memory-limit takes MiB from 64 to 1048576, not \"1G\""},
        {{"--format=tsv", "--enabled-only", "@good.txt"},
         2,
         "clocksummary: --enabled-only applies to the tree and dot formats only"},
    };
    for (const ErrorCase& c : cases) {
        std::vector<std::string> args;
        for (const std::string& arg : c.args) args.push_back(withPaths(arg, folder));
        const RunResult result = runSummary(args, boardThatMustNotBeUsed());
        const std::string message = withPaths(c.message, folder);
        EXPECT_EQ(result.status, c.status) << message;
        // No case may print anything on standard output.
        EXPECT_EQ(result.out, "") << message;
        // The message is a prefix: stderr must start with it, and may go on after it.
        EXPECT_EQ(result.err.rfind(message, 0), 0u) << result.err;
        // The first newline must be the last byte, so the message is one line that ends with a
        // newline.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
    }
}

// A file name with a line end or a terminal escape in it is shown escaped,
// and the message stays one line.
TEST(SummaryErrors, ControlBytesOfAFileNameAreShownEscaped) {
    const ScratchFolder folder;
    // The name holds a line end and an escape sequence that would clear a terminal.
    const std::string path = folder.write("bad\n\x1b[2Jname.txt", "CCM_CCR 5\n");
    const RunResult result = runSummary({path}, boardThatMustNotBeUsed());
    EXPECT_EQ(result.status, 1);
    // Control bytes show as \x and two lowercase hex digits; the printable "[2J" stays as it is.
    EXPECT_EQ(result.err,
              "clocksummary: " + folder.path("bad\\x0a\\x1b[2Jname.txt") + ":1: unknown register \"CCM_CCR\"\n");
}

// Every name in every message goes through the one escaping: the --base
// and --analog names in a DCD's note too, and in --diff's lines as well.
TEST(SummaryErrors, BaseAndAnalogNamesInNotesAreShownEscaped) {
    const ScratchFolder folder;
    const std::string base = folder.write("base\n\x1b[31mred.txt", "CBCDR 0x00018D00\n");
    // 4096 zero bytes, read as a register snapshot, with a carriage return and a title-setting
    // escape that ends in a bell byte in its name.
    const std::string analog = folder.write("analog\r\x1b]0;title\x07.bin", std::string(4096, '\0'));
    const std::string dcd = folder.write("board.txt", "DATA 4 0x020C4014 0x00018D40\n");
    const std::string shownBase = folder.path("base\\x0a\\x1b[31mred.txt");
    const std::string shownAnalog = folder.path("analog\\x0d\\x1b]0;title\\x07.bin");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--base", base, "--analog", analog, dcd},
          std::vector<std::string>{"--base", base, "--analog", analog, "--diff", dcd, dcd}}) {
        const RunResult result = runSummary(args, boardThatMustNotBeUsed());
        // Status 0 or 1 passes; only 2, a command-line error, fails here.
        EXPECT_LT(result.status, 2) << result.err;
        EXPECT_NE(result.err.find("applied over " + shownBase + " with the analog block of " + shownAnalog + ";"),
                  std::string::npos)
            << result.err;
        for (const std::string& line : splitLines(result.err)) {
            // Every stderr line must be free of carriage return, escape and bell bytes, and must
            // carry the program prefix.
            EXPECT_EQ(line.find_first_of("\r\x1b\x07"), std::string::npos) << line;
            EXPECT_EQ(line.rfind("clocksummary: ", 0), 0u) << line;
        }
    }
}

TEST(SummaryHelp, SaysHowTheFileFormIsChosen) {
    const RunResult result = runSummary({"--help"}, boardThatMustNotBeUsed());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // The text as one paragraph: line breaks and indentation become one space.
    std::string text;
    for (char c : result.out) {
        const bool space = c == ' ' || c == '\n';
        // Each run of spaces and line ends becomes one space: "a\n   b" becomes "a b". Leading
        // whitespace leaves a single space.
        if (!space || text.empty() || text.back() != ' ') text += space ? ' ' : c;
    }
    EXPECT_NE(text.find("else settings text, whatever its size; a file of exactly 4096 bytes that is not text is a "
                        "snapshot"),
              std::string::npos)
        << result.out;
}

}  // namespace
