// --diff A B: the clocks that differ, its exit statuses, and the DCD text
// that takes a board from A to B: compiled, put into an image and read back
// over A, it gives B's summary. Also --clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "ccm_registers.h"
#include "clock_filter.h"
#include "clock_ids.h"
#include "dcd_text.h"
#include "json_reader.h"
#include "summary_test_support.h"

namespace {

using reference::Snapshot;

RunResult summarize(const std::vector<std::string>& args) { return runSummary(args, boardThatMustNotBeUsed()); }

// The diff rows the reference model gives: id, label, kind, then rate,
// parent and gate before and after, for each clock where any of them differ.
std::vector<std::string> referenceDiff(const Snapshot& before, const Snapshot& after) {
    std::vector<std::string> rows{
        "id\tlabel\tkind\trate_before\trate_after\tparent_before\tparent_after\tgate_before\tgate_after"};
    for (std::uint32_t id = 0; id < reference::kNodeCount; ++id) {
        const std::vector<std::string> a = tsvFields(referenceTsvRow(id, before));
        const std::vector<std::string> b = tsvFields(referenceTsvRow(id, after));
        if (a == b) continue;
        rows.push_back(a[0] + "\t" + a[1] + "\t" + a[2] + "\t" + a[3] + "\t" + b[3] + "\t" + a[4] + "\t" + b[4] + "\t" +
                       a[5] + "\t" + b[5]);
    }
    return rows;
}

TEST(SummaryDiff, TsvRowsAreTheClocksThatDifferOnRandomSnapshots) {
    const ScratchFolder folder;
    std::mt19937 random(404);
    for (int round = 0; round < 30; ++round) {
        const Snapshot before = randomSnapshot(random);
        Snapshot after = before;
        // A few registers change: from none to many clocks move.
        for (int change = round % 4; change > 0; --change) after[(random() % 0x84) / 4] = random();
        const std::string a = folder.write("a.bin", snapshotBytes(before));
        const std::string b = folder.write("b.bin", snapshotBytes(after));
        const RunResult result = summarize({"--diff", "--format=tsv", a, b});
        const std::vector<std::string> expected = referenceDiff(before, after);
        EXPECT_EQ(result.status, expected.size() > 1 ? 1 : 0) << result.err;
        EXPECT_EQ(splitLines(result.out), expected) << "round " << round;
    }
}

TEST(SummaryDiff, ExitStatusSaysWhetherAnythingDiffersLikeDiff) {
    const ScratchFolder folder;
    const std::string reset = folder.write("reset.txt", "# nothing: the reset values\n");
    const std::string same = folder.write("same.txt", "CBCDR 0x00018D40\n");  // CBCDR's reset value
    const std::string gpuOff = folder.write("gpu-off.txt", "CCGR1 0xF0FFFFFF\n");
    const std::string bits = folder.write("bits.txt", "CCGR1 0xFFFBFFFF\n");         // a field without a gate
    const std::string pllArm = folder.write("pll-arm.txt", "PLL_ARM 0x80002032\n");  // PLL1 at 600 MHz, not 792
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {{"--diff", reset, same}, 0},
        {{"--diff", "--format=tsv", reset, same}, 0},
        {{"--diff", "--format=json", reset, same}, 0},
        {{"--diff", "--format=dcd", reset, same}, 0},
        {{"--diff", reset, gpuOff}, 1},
        {{"--diff", "--format=json", gpuOff, reset}, 1},
        {{"--diff", "--format=dcd", reset, gpuOff}, 1},
        {{"--diff", reset, bits}, 0},                  // no clock moves...
        {{"--diff", "--format=dcd", reset, bits}, 1},  // ...but a register differs
        // A register A gives and B does not: the DCD cannot take it back.
        {{"--diff", pllArm, reset}, 1},
        {{"--diff", "--format=dcd", pllArm, reset}, 1},
        {{"--diff", reset, folder.path("missing")}, 2},  // trouble
        {{"--diff", reset}, 2},
    };
    for (const Case& c : cases) {
        const RunResult result = summarize(c.args);
        std::string args;
        for (const std::string& arg : c.args) args += " " + arg;
        EXPECT_EQ(result.status, c.status) << args << "\n" << result.err;
        if (c.status == 2) {
            EXPECT_EQ(result.out, "") << args;
        }
    }
    EXPECT_EQ(summarize({"--diff", reset, same}).out, "") << "the tree form prints nothing when nothing differs";
    EXPECT_EQ(summarize({"--diff", "--format=json", reset, same}).out, "[\n]\n");
}

TEST(SummaryDiff, TreeAndJsonShowTheGatesThatGatewardenTurnsOff) {
    const ScratchFolder folder;
    const std::string before = folder.write("before.txt", "CCGR1 0xFFFFFFFF\n");
    const std::string after = folder.write("after.txt", "CCGR1 0xF0FFFFFF\n");
    const RunResult tree = summarize({"--diff", before, after});
    ASSERT_EQ(tree.status, 1) << tree.err;
    const std::vector<std::string> lines = splitLines(tree.out);
    ASSERT_EQ(lines.size(), 4u) << tree.out;
    EXPECT_EQ(lines[0], " clock       id  kind       rate before   rate after  gate           parent");
    EXPECT_EQ(lines[2], " GPU2D_CLK  135  gate         352000000            0  3 on -> 0 off");
    EXPECT_EQ(lines[3], " GPU3D_CLK  136  gate         594000000            0  3 on -> 0 off");

    const RunResult json = summarize({"--diff", "--format=json", before, after});
    JsonValue document;
    std::string problem;
    ASSERT_TRUE(parseJson(json.out, document, problem)) << problem << "\n" << json.out;
    ASSERT_EQ(document.items.size(), 2u);
    const JsonValue& gpu2d = document.items[0];
    ASSERT_EQ(gpu2d.fields.size(), 6u);
    EXPECT_EQ(gpu2d.fields[5].first + "=" + gpu2d.fields[5].second.number, "schema_version=1");
    EXPECT_EQ(gpu2d.fields[1].first, "label");
    EXPECT_EQ(gpu2d.fields[1].second.text, "GPU2D_CLK");
    const auto state = [](const JsonValue& object) {
        std::string text;
        for (const auto& field : object.fields) text += field.first + "=" + field.second.number + " ";
        return text;
    };
    EXPECT_EQ(gpu2d.fields[3].first, "before");
    EXPECT_EQ(state(gpu2d.fields[3].second), "rate=352000000 parent=44 gate=3 ");
    EXPECT_EQ(gpu2d.fields[4].first, "after");
    EXPECT_EQ(state(gpu2d.fields[4].second), "rate=0 parent=44 gate=0 ");
}

// Settings text naming every register of the register table with a random
// value (the analog registers too, when `analog`).
std::string randomAllRegisters(std::mt19937& random, bool analog) {
    std::string text;
    char line[64];
    for (const ccm::Register& r : ccm::kRegisters) {
        if (r.block == ccm::Block::Analog && !analog) continue;
        std::snprintf(line, sizeof line, "%s 0x%08X\n", r.name, static_cast<unsigned>(random()));
        text += line;
    }
    return text;
}

// B from A: each line kept (same value) or given a new random value.
std::string changedSome(std::mt19937& random, const std::string& text) {
    std::string out;
    char value[16];
    for (const std::string& line : splitLines(text)) {
        if (random() % 3 == 0) {
            out += line + "\n";
            continue;
        }
        std::snprintf(value, sizeof value, "0x%08X", static_cast<unsigned>(random()));
        out += line.substr(0, line.find(' ')) + " " + value + "\n";
    }
    return out;
}

TEST(SummaryDiff, DcdOutCompiledIntoAnImageAndReadOverAGivesB) {
    const ScratchFolder folder;
    std::mt19937 random(1312);
    for (int round = 0; round < 12; ++round) {
        const bool analog = round % 3 != 0;
        const std::string aText = randomAllRegisters(random, analog);
        const std::string a = folder.write("a.txt", aText);
        const std::string b = folder.write("b.txt", changedSome(random, aText));

        // Random registers may break a rated limit: --force writes the DCD all the same.
        const RunResult dcd = summarize({"--diff", "--format=dcd", "--force", a, b});
        ASSERT_EQ(dcd.status, 1) << dcd.err;
        const DcdCompileResult compiled = compileDcdText(dcd.out);
        ASSERT_TRUE(compiled.errors.empty()) << compiled.errors.front().text << "\n" << dcd.out;
        for (const std::string& line : splitLines(dcd.out)) {
            if (line.rfind("DATA 4 ", 0) == 0) {
                EXPECT_NE(line.find("    # "), std::string::npos) << line;
            }
        }

        const std::string image = bootsmithImageOf(folder, compiled.bytes);

        const RunResult readBack = summarize({"--format=tsv", "--base", a, image});
        ASSERT_EQ(readBack.status, 0) << readBack.err;
        const RunResult expected = summarize({"--format=tsv", b});
        ASSERT_EQ(expected.status, 0) << expected.err;
        EXPECT_EQ(readBack.out, expected.out) << "round " << round << "\n" << dcd.out;
    }
}

TEST(SummaryDiff, DcdOutNamesTheFieldsAndTheClocksEachWriteMoves) {
    const ScratchFolder folder;
    const std::string a = folder.write("a.txt", "PLL_SYS 0x2001\n");
    const std::string b = folder.write("b.txt", "CBCDR 0x00019D40\nCCGR1 0xF0FFFFFF\nPLL_SYS 0x2000\n");
    const RunResult result = summarize({"--diff", "--format=dcd", a, b});
    ASSERT_EQ(result.status, 1) << result.err;
    const std::vector<std::string> lines = splitLines(result.out);
    ASSERT_EQ(lines.size(), 6u) << result.out;
    EXPECT_EQ(lines[0], "# DCD text from " + a + " to " + b + " (clocksummary --diff --format=dcd):");
    // CBCDR alone moves the clocks the reference model moves, in ClockId order.
    Snapshot before = resetSnapshot();
    Snapshot after = before;
    after[0x14 / 4] = 0x00019D40;
    std::vector<std::string> moved;
    for (std::uint32_t id = 0; id < reference::kNodeCount; ++id) {
        if (referenceTsvRow(id, before) != referenceTsvRow(id, after)) moved.push_back(reference::node(id).label);
    }
    ASSERT_GT(moved.size(), 6u);
    std::string shown;
    for (std::size_t i = 0; i < 6; ++i) shown += (i == 0 ? "" : ", ") + moved[i];
    EXPECT_EQ(lines[3], "DATA 4 0x020C4014 0x00019D40    # CBCDR: AHB 3 -> 7; moves " + shown + " and " +
                            std::to_string(moved.size() - 6) + " more");
    EXPECT_EQ(lines[4],
              "DATA 4 0x020C406C 0xF0FFFFFF    # CCGR1: GPU2D_CLK 3 -> 0, GPU3D_CLK 3 -> 0; moves GPU2D_CLK, "
              "GPU3D_CLK");
    EXPECT_EQ(lines[5].substr(0, 55), "DATA 4 0x020C8030 0x00002000    # PLL_SYS: DIV_SELECT 1");
}

// A fractional PLL's rate needs its control, NUM and DENOM together: each of
// their writes says what the three move, never "moves no clock"; and a
// changed power bit is named.
TEST(SummaryDiff, DcdOutSaysWhatThePllsWritesMoveTogether) {
    const ScratchFolder folder;
    const std::string a = folder.write("a.txt", "CBCDR 0x00018D40\n");
    const std::string b =
        folder.write("b.txt", "PLL_AUDIO 0x00082034\nPLL_AUDIO_NUM 0x1AC\nPLL_AUDIO_DENOM 0x271\nMISC2 0\n");
    const RunResult result = summarize({"--diff", "--format=dcd", a, b});
    ASSERT_EQ(result.status, 1) << result.err;
    std::size_t writes = 0;
    for (const std::string& line : splitLines(result.out)) {
        if (line.rfind("DATA 4 ", 0) != 0) continue;
        ++writes;
        EXPECT_NE(line.find("; moves PLL4"), std::string::npos) << line;
    }
    EXPECT_EQ(writes, 4u) << result.out;

    const std::string c =
        folder.write("c.txt", "PLL_AUDIO 0x00083034\nPLL_AUDIO_NUM 0x1AC\nPLL_AUDIO_DENOM 0x271\nMISC2 0\n");
    const RunResult powered = summarize({"--diff", "--format=dcd", c, b});
    EXPECT_NE(powered.out.find("# PLL_AUDIO: POWERDOWN 1 -> 0;"), std::string::npos) << powered.out;
}

// A register that A gives and B does not (PLL_ARM in A only) has no write
// that would make it unknown again: the DCD leaves it as A has it, and a
// note on standard error names it, besides the comment in the text.
TEST(SummaryDiff, DcdOutNamesTheRegistersBDoesNotGive) {
    const ScratchFolder folder;
    const std::string a = folder.write("a.txt", "PLL_ARM 0x80002032\nPLL_SYS 0x2001\nCBCDR 0x00019D40\n");
    const std::string b = folder.write("b.txt", "CBCDR 0x00019D40\n");
    const RunResult result = summarize({"--diff", "--format=dcd", a, b});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out.find("DATA 4"), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "clocksummary: " + b + ": note: gives no value for PLL_ARM, PLL_SYS, which " + a +
                              " gives: the DCD leaves them as they are, so a board or image taken from A keeps A's "
                              "values there\n");
}

// A file name is free to hold a line end; in the DCD text it must stay inside
// its comment, or dcdcompile would take the rest of the name as a write.
TEST(SummaryDiff, DcdOutKeepsFileNamesInsideTheirComments) {
    const ScratchFolder folder;
    const std::string injected = "\nDATA 4 0x020C4068 0xFFFFFFFF\n#";
    const std::string a = folder.write("a" + injected + ".txt", "PLL_SYS 0x2001\n");
    const std::string b = folder.write("b" + injected + ".txt", "CBCDR 0x00019D40\nPLL_USB1 0x2000\n");
    // PLL_USB1 0x2000 leaves the USB PLL without POWER: --force writes it.
    const RunResult result = summarize({"--diff", "--format=dcd", "--force", a, b});
    ASSERT_EQ(result.status, 1) << result.err;
    // The heading names both, PLL_SYS is left as A has it (B's name), and
    // PLL_USB1 is not known to A (A's name).
    std::vector<std::string> writes;
    for (const std::string& line : splitLines(result.out)) {
        if (line.rfind("#", 0) != 0) writes.push_back(line.substr(0, 28));
    }
    EXPECT_EQ(writes, (std::vector<std::string>{"DATA 4 0x020C4014 0x00019D40", "DATA 4 0x020C8010 0x00002000"}))
        << result.out;
    EXPECT_NE(result.out.find("\\x0aDATA 4 0x020C4068 0xFFFFFFFF\\x0a#"), std::string::npos) << result.out;
    const DcdCompileResult compiled = compileDcdText(result.out);
    ASSERT_TRUE(compiled.errors.empty()) << compiled.errors.front().text;
    EXPECT_EQ(compiled.bytes, compileDcdText("DATA 4 0x020C4014 0x00019D40\nDATA 4 0x020C8010 0x00002000\n").bytes)
        << "the two writes alone";
}

struct PatternCase {
    const char* pattern;
    const char* label;
    bool matches;
};

TEST(ClockPatterns, ShellWildcardsInAnyLetterCase) {
    // clang-format off
    const PatternCase cases[] = {
        {"PLL1",          "PLL1",             true},
        {"pll1",          "PLL1",             true},
        {"PLL1",          "PLL10",            false},
        {"PLL*",          "PLL3 PFD1/6",      true},
        {"*PFD?",         "PLL2 PFD0",        true},
        {"*PFD?",         "PLL3 PFD1/6",      false},
        {"*/6",           "PLL3 PFD1/6",      true},
        {"ipu[12]_di?_*", "IPU2_DI1_PODF",    true},
        {"ipu[!1]*",      "IPU1_HSP_PODF",    false},
        {"ipu[a-z0-1]*",  "IPU1_HSP_PODF",    true},
        {"*_CLK",         "UART_CLK",         true},
        {"*_CLK",         "UART_CLK_PODF",    false},
        {"*",             "",                 true},
        {"?",             "",                 false},
        {"a*b*c",         "AXXBXXBXC",        true},
        {"[",             "[",                true},
        {"\\*",           "*",                true},
        {"\\*",           "A",                false},
    };
    // clang-format on
    for (const PatternCase& c : cases)
        EXPECT_EQ(labelMatches(c.pattern, c.label), c.matches) << c.pattern << " " << c.label;
}

TEST(ClockPatterns, OnlyTheMatchingClocksAndThePathToTheirRoot) {
    const ScratchFolder folder;
    std::mt19937 random(77);
    for (int round = 0; round < 10; ++round) {
        const Snapshot snapshot = randomSnapshot(random);
        const std::string file = folder.write("ccm.bin", snapshotBytes(snapshot));
        const RunResult result = summarize({"--format=tsv", "--clock=uart*", "--clock", "gpu2d_clk", file});
        ASSERT_EQ(result.status, 0) << result.err;
        std::set<std::uint32_t> wanted;
        for (std::uint32_t id = 0; id < reference::kNodeCount; ++id) {
            const std::string label = reference::node(id).label;
            if (label.rfind("UART", 0) != 0 && label != "GPU2D_CLK") continue;
            for (std::int32_t at = static_cast<std::int32_t>(id); at != reference::kNone;
                 at = reference::parent(static_cast<std::uint32_t>(at), snapshot))
                wanted.insert(static_cast<std::uint32_t>(at));
        }
        std::vector<std::string> expected{"id\tlabel\tkind\trate\tparent\tgate"};
        for (std::uint32_t id : wanted) expected.push_back(referenceTsvRow(id, snapshot));
        EXPECT_EQ(splitLines(result.out), expected) << "round " << round;
    }
}

}  // namespace
