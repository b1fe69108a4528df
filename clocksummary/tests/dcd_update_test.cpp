// clocksummary --format=dcd --update DCDTEXT: the DCD of a --diff or a plan
// merged into a board's own DCD text, and the merge itself (dcd_update.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dcd_text.h"
#include "dcd_update.h"
#include "summary_test_support.h"

namespace {

RunResult summarize(const std::vector<std::string>& args) {
    return runSummary(args, boardThatMustNotBeUsed(), nullptr);
}

// A board's DCD as boards keep them: comments of the three kinds, blank
// lines, DDR writes between the clock writes, the comma form of the
// preprocessed register names, and CRLF on one line.
const char kBoardDcd[] =
    "# Board DCD: clocks, then the DDR\n"
    "\n"
    "/* clock gates */\n"
    "DATA 4, 0x020C4068, 0x00C0300F   /* CCGR0 */\n"
    "DATA 4 0x020c4014 0x00018d40  // CBCDR: AHB /4\r\n"
    "\n"
    "// IOMUXC and MMDC: the DDR\n"
    "DATA 4 0x020E0798 0x00020000\n"
    "DATA 4, 0x021B000C, 0x3F435313 /* MDCFG0 */\n"
    "DATA 4 0x020C4024 0x00490B00    # CSCDR1\n"
    "DATA 4 0x021B001C 0x00000000    # MDSCR\n";

std::vector<std::string> linesOf(const std::string& text) { return splitLines(text); }

TEST(DcdUpdate, DiffMergedIntoTheBoardsDcdChangesOnlyItsClockWritesAndAddsTheMissingOne) {
    const ScratchFolder folder;
    const std::string board = folder.write("board.txt", kBoardDcd);
    // B: CBCDR's AHB divider (a register the DCD sets) and CSCMR1 (one it does not set).
    const std::string b = folder.write("b.txt", std::string(kBoardDcd) +
                                                    "DATA 4 0x020C4014 0x00019D40\n"
                                                    "DATA 4 0x020C401C 0x04900081\n");
    const RunResult merged = summarize({"--format=dcd", "--update", board, "--diff", board, b});
    ASSERT_EQ(merged.status, 1) << merged.err;
    const std::vector<std::string> lines = linesOf(merged.out);
    const std::vector<std::string> original = linesOf(kBoardDcd);
    ASSERT_EQ(lines.size(), original.size() + 2) << merged.out;
    for (std::size_t i = 0; i < original.size(); ++i) {
        const std::size_t at = i < 10 ? i : i + 2;  // the added write sits after the last clock write, line 10
        if (i == 4) {
            EXPECT_EQ(lines[at], "DATA 4 0x020c4014 0x00019D40  // CBCDR: AHB /4\r") << "value in place, CRLF kept";
        } else {
            EXPECT_EQ(lines[at], original[i]) << "line " << i + 1 << " byte for byte";
        }
    }
    EXPECT_EQ(lines[10].rfind("/* added by clocksummary --update, as this DCD did not set it: CSCMR1: ", 0), 0u)
        << lines[10];
    EXPECT_EQ(lines[11], "DATA 4 0x020C401C 0x04900081");

    // The merged DCD gives B's clocks, and keeps the DDR writes: the same
    // pairs as B's once the two writes are in the same place.
    const std::string mergedFile = folder.write("merged.txt", merged.out);
    EXPECT_EQ(summarize({"--format=tsv", mergedFile}).out, summarize({"--format=tsv", b}).out);
    EXPECT_TRUE(compileDcdText(merged.out).errors.empty());

    // A second run changes nothing: over the merged text, and over its own output.
    const RunResult again = summarize({"--format=dcd", "--update", mergedFile, "--diff", board, b});
    EXPECT_EQ(again.out, merged.out);
    const RunResult nothingLeft = summarize({"--format=dcd", "--update", mergedFile, "--diff", mergedFile, b});
    EXPECT_EQ(nothingLeft.status, 0) << nothingLeft.err;
    EXPECT_EQ(nothingLeft.out, merged.out);
}

TEST(DcdUpdate, PlanMergedIntoTheBoardsDcdIsThePlansDcdOverTheSameRegisters) {
    const ScratchFolder folder;
    const std::string board = folder.write("board.txt", kBoardDcd);
    const std::vector<std::string> plan = {"--plan", "USDHC3_CLK=99MHz", board};
    std::vector<std::string> args = {"--format=dcd", "--update", board};
    args.insert(args.end(), plan.begin(), plan.end());
    const RunResult merged = summarize(args);
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_NE(merged.out, kBoardDcd) << "the plan changes a register";

    const RunResult planDcd = summarize({"--format=dcd", "--plan", "USDHC3_CLK=99MHz", board});
    ASSERT_EQ(planDcd.status, 0) << planDcd.err;
    // The board's writes, then the plan's: the registers the merge must leave.
    const std::string both = folder.write("both.txt", std::string(kBoardDcd) + planDcd.out);
    const std::string mergedFile = folder.write("merged.txt", merged.out);
    EXPECT_EQ(summarize({"--format=tsv", mergedFile}).out, summarize({"--format=tsv", both}).out);

    // The same question over the merged DCD is met already: no write, the text as it is.
    const RunResult again =
        summarize({"--format=dcd", "--update", mergedFile, "--plan", "USDHC3_CLK=99MHz", mergedFile});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, merged.out);
}

TEST(DcdUpdate, FilesThatAreNoDcdTextAreRefusedWithNothingWritten) {
    const ScratchFolder folder;
    const std::string b = folder.write("b.txt", "CBCDR 0x00019D40\n");
    const std::vector<std::uint8_t> pairs = compileDcdText("DATA 4 0x020C4014 0x00018D40\n").bytes;
    struct Case {
        const char* what;
        std::string name;
        std::string bytes;
        std::string message;
    };
    const Case cases[] = {
        {"a binary DCD", "board.dcd", std::string(pairs.begin(), pairs.end()),
         "a binary DCD: --update merges into DCD text; decompile it first: dcdcompile --decompile"},
        {"a boot image", "board.imx", "",
         "a boot image: --update merges into DCD text; decompile its DCD first (dcdcompile --decompile)"},
        {"settings text", "settings.txt", "CBCDR 0x00018D40\n", "settings text, not DCD text"},
        {"a directive", "cfg.txt", "#define CCM 0x020C4000\nDATA 4 0x020C4014 0x00018D40\n",
         "holds C preprocessor lines (#include, #ifdef): merge into it as written with --cpp"},
        {"a bad line", "bad.txt", "DATA 4 0x020C4014\n", "line 1: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = c.bytes.empty() ? bootsmithImageOf(folder, pairs) : folder.write(c.name, c.bytes);
        const RunResult result = summarize({"--format=dcd", "--update", path, "--diff", path, b});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind("clocksummary: " + path + ": " + c.message, 0), 0u) << result.err;
    }
    const RunResult notDcd = summarize({"--format=tsv", "--update", b, b});
    EXPECT_EQ(notDcd.status, 2);
    EXPECT_NE(notDcd.err.find("--update applies to --format=dcd"), std::string::npos) << notDcd.err;
}

// The merge alone: a text without a clock write, or without a final line
// end, takes the added writes at its end on lines of their own.
TEST(DcdUpdate, AddedWritesGoAtTheEndOfATextWithoutClockWrites) {
    const std::vector<DcdClockWrite> writes = {{0x020C4014u, 0x00019D40u, "CBCDR: AHB 3 -> 7"}};
    const DcdUpdate update = updateDcdText("DATA 4 0x021B001C 0x00000000", writes);
    ASSERT_EQ(update.problem, "");
    EXPECT_EQ(update.text,
              "DATA 4 0x021B001C 0x00000000\n"
              "/* added by clocksummary --update, as this DCD did not set it: CBCDR: AHB 3 -> 7 */\n"
              "DATA 4 0x020C4014 0x00019D40\n");
    EXPECT_EQ(update.added, 1u);
    const DcdUpdate again = updateDcdText(update.text, writes);
    EXPECT_EQ(again.text, update.text);
    EXPECT_EQ(again.changed + again.added, 0u);
}

}  // namespace
