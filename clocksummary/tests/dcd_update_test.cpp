// clocksummary --format=dcd --update DCDTEXT: the DCD of a --diff or a plan
// merged into a board's own DCD text, and the merge itself (dcd_update.h).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dcd_text.h"
#include "dcd_update.h"
#include "summary_test_support.h"

namespace {

// Each test runs the tool through this one wrapper, with the same board argument and a null last
// argument, so runs differ only in their args; RunResult gives status, out and err for the
// assertions.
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

// Binary mode, so the CRLF bytes of kBoardDcd can be compared byte for byte after a run.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// B is the board's text with two writes appended, so the diff board→B holds just CBCDR's new value
// and CSCMR1, which kBoardDcd never writes; the merge must change the first in place and add the
// second.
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
        // kBoardDcd has 11 lines; index 9 is the CSCDR1 write, the last clock write. The comment
        // and the added write take indices 10 and 11, so e.g. the MDSCR line at i=10 is expected
        // at at=12, and the output has 13 lines.
        const std::size_t at = i < 10 ? i : i + 2;  // the added write sits after the last clock write, line 10
        if (i == 4) {
            // Only the value token changes: the lowercase address, the two spaces, the trailing
            // comment and the CR all stay.
            EXPECT_EQ(lines[at], "DATA 4 0x020c4014 0x00019D40  // CBCDR: AHB /4\r") << "value in place, CRLF kept";
        } else {
            EXPECT_EQ(lines[at], original[i]) << "line " << i + 1 << " byte for byte";
        }
    }
    // rfind with position 0 matches only at the start, so this is a starts-with check; the text
    // after "CSCMR1: " is left unchecked.
    EXPECT_EQ(lines[10].rfind("/* added by clocksummary --update, as this DCD did not set it: CSCMR1: ", 0), 0u)
        << lines[10];
    EXPECT_EQ(lines[11], "DATA 4 0x020C401C 0x04900081");

    // The merged DCD gives B's clocks, and keeps the DDR writes: the same
    // pairs as B's once the two writes are in the same place.
    const std::string mergedFile = folder.write("merged.txt", merged.out);
    // The TSV summaries must be equal: the merged text yields B's clock registers while keeping
    // every DDR write.
    EXPECT_EQ(summarize({"--format=tsv", mergedFile}).out, summarize({"--format=tsv", b}).out);
    // The merged text must still compile as DCD text with no errors.
    EXPECT_TRUE(compileDcdText(merged.out).errors.empty());

    // A second run changes nothing: over the merged text, and over its own output.
    const RunResult again = summarize({"--format=dcd", "--update", mergedFile, "--diff", board, b});
    EXPECT_EQ(again.out, merged.out);
    // A diff of the merged text against B has nothing left to apply, so status is 0 and the text
    // comes back unchanged.
    const RunResult nothingLeft = summarize({"--format=dcd", "--update", mergedFile, "--diff", mergedFile, b});
    EXPECT_EQ(nothingLeft.status, 0) << nothingLeft.err;
    EXPECT_EQ(nothingLeft.out, merged.out);
}

// Same checks as the diff test, but the writes come from --plan over the board's own registers.
TEST(DcdUpdate, PlanMergedIntoTheBoardsDcdIsThePlansDcdOverTheSameRegisters) {
    const ScratchFolder folder;
    const std::string board = folder.write("board.txt", kBoardDcd);
    // The board file is both the --update target and the source the plan starts from.
    const std::vector<std::string> plan = {"--plan", "USDHC3_CLK=99MHz", board};
    std::vector<std::string> args = {"--format=dcd", "--update", board};
    args.insert(args.end(), plan.begin(), plan.end());
    const RunResult merged = summarize(args);
    ASSERT_EQ(merged.status, 0) << merged.err;
    // If the plan left every register as it was, the later comparisons would pass trivially; this
    // makes sure a register changed.
    EXPECT_NE(merged.out, kBoardDcd) << "the plan changes a register";

    const RunResult planDcd = summarize({"--format=dcd", "--plan", "USDHC3_CLK=99MHz", board});
    ASSERT_EQ(planDcd.status, 0) << planDcd.err;
    // The board's writes, then the plan's: the registers the merge must leave.
    const std::string both = folder.write("both.txt", std::string(kBoardDcd) + planDcd.out);
    const std::string mergedFile = folder.write("merged.txt", merged.out);
    // Appending the plan's own DCD to the board's text gives the reference: the last write to each
    // register wins, and the merged text must summarize to the same.
    EXPECT_EQ(summarize({"--format=tsv", mergedFile}).out, summarize({"--format=tsv", both}).out);

    // The same question over the merged DCD is met already: no write, the text as it is.
    const RunResult again =
        summarize({"--format=dcd", "--update", mergedFile, "--plan", "USDHC3_CLK=99MHz", mergedFile});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, merged.out);
}

// Each case must fail with status 2, empty standard output and an error that starts with the path;
// nothing may be written.
TEST(DcdUpdate, FilesThatAreNoDcdTextAreRefusedWithNothingWritten) {
    const ScratchFolder folder;
    const std::string b = folder.write("b.txt", "CBCDR 0x00019D40\n");
    // Compiled bytes of one DATA write: used raw as a binary DCD, and wrapped into a boot image
    // for the case whose bytes are empty.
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
        // An empty bytes field marks the boot-image case, whose file is built from pairs instead
        // of written from the case.
        const std::string path = c.bytes.empty() ? bootsmithImageOf(folder, pairs) : folder.write(c.name, c.bytes);
        const RunResult result = summarize({"--format=dcd", "--update", path, "--diff", path, b});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind("clocksummary: " + path + ": " + c.message, 0), 0u) << result.err;
    }
    // --update with any format but dcd is refused as a usage error with status 2.
    const RunResult notDcd = summarize({"--format=tsv", "--update", b, b});
    EXPECT_EQ(notDcd.status, 2);
    EXPECT_NE(notDcd.err.find("--update applies to --format=dcd"), std::string::npos) << notDcd.err;
}

// The merge alone: a text without a clock write, or without a final line
// end, takes the added writes at its end on lines of their own.
TEST(DcdUpdate, AddedWritesGoAtTheEndOfATextWithoutClockWrites) {
    // One write to CBCDR, which the board text below never sets, so it must be added.
    const std::vector<DcdClockWrite> writes = {{0x020C4014u, 0x00019D40u, "CBCDR: AHB 3 -> 7"}};
    // The text has no final line end, so the merge must end that line before its comment.
    const DcdUpdate update = updateDcdText("DATA 4 0x021B001C 0x00000000", writes);
    ASSERT_EQ(update.problem, "");
    EXPECT_EQ(update.text,
              "DATA 4 0x021B001C 0x00000000\n"
              "/* added by clocksummary --update, as this DCD did not set it: CBCDR: AHB 3 -> 7 */\n"
              "DATA 4 0x020C4014 0x00019D40\n");
    // added counts new writes and changed counts writes edited in place; their sum is zero when a
    // merge does nothing.
    EXPECT_EQ(update.added, 1u);
    const DcdUpdate again = updateDcdText(update.text, writes);
    EXPECT_EQ(again.text, update.text);
    EXPECT_EQ(again.changed + again.added, 0u);
}

// CSCDR1's USDHC3_PODF from 1 to 3, and CBCDR's MMDC_CH0_AXI_PODF from 0 to
// 1 (the DDR clock halved): the writes of the cases below.
const DcdClockWrite kUsdhc3 = {0x020C4024u, 0x00590B00u, "CSCDR1: USDHC3_PODF 1 -> 3"};
// The board texts write CBCDR as 0x00018D40, so this value differs from theirs.
const DcdClockWrite kDdrClock = {0x020C4014u, 0x00098D40u, "CBCDR: MMDC_CH0_AXI_PODF 0 -> 1"};

// The merge puts the plan where it takes effect, and leaves every other byte.
TEST(DcdUpdate, WritesGoWhereTheyTakeEffectAndEveryOtherByteStays) {
    struct Case {
        const char* what;
        const char* board;
        DcdClockWrite write;
        const char* merged;
    };
    // Notes on the cases: with two writes by name only the later one, lowercase, is changed. A
    // trailing SET_BIT stays and a DATA write goes after it, before the CHECK_BITS_SET. With no
    // clock writes the DDR clock goes after the IOMUXC write and before the first MMDC write. The
    // write also goes after CCGR0 rather than after a CSCDR1 write that follows the MMDC.
    const Case cases[] = {
        {"a comment that runs onto the next line: the write goes after it, not into it",
         "DATA 4 0x020C4068 0x00C0300F /* CCGR0: the gates\n   the boot needs */\nDATA 4 0x021B0000 0x84190000\n",
         kUsdhc3,
         "DATA 4 0x020C4068 0x00C0300F /* CCGR0: the gates\n   the boot needs */\n"
         "/* added by clocksummary --update, as this DCD did not set it: CSCDR1: USDHC3_PODF 1 -> 3 */\n"
         "DATA 4 0x020C4024 0x00590B00\nDATA 4 0x021B0000 0x84190000\n"},
        {"a register written by its name changes in place",
         "DATA 4 CSCDR1 0x00490B00 // uSDHC\nDATA 4 cscdr1 0x00490B00\n", kUsdhc3,
         "DATA 4 CSCDR1 0x00490B00 // uSDHC\nDATA 4 cscdr1 0x00590B00\n"},
        {"SET_BIT last: it stays, the write goes after it",
         "DATA 4 0x020C4024 0x00490B00\nSET_BIT 4 0x020C4024 0x00000001 /* a\nb */ NOP\nCHECK_BITS_SET 4 0x020C4024 "
         "0x1\n",
         kUsdhc3,
         "DATA 4 0x020C4024 0x00490B00\nSET_BIT 4 0x020C4024 0x00000001 /* a\nb */ NOP\n"
         "/* added by clocksummary --update, as line 2 sets CSCDR1, but SET_BIT there stays as it is: CSCDR1: "
         "USDHC3_PODF 1 -> 3 */\nDATA 4 0x020C4024 0x00590B00\nCHECK_BITS_SET 4 0x020C4024 0x1\n"},
        {"a UTF-8 byte order mark and CRLF stay", "\xEF\xBB\xBF// board\r\nDATA 4 0x020C4024 0x00490B00\r\n", kUsdhc3,
         "\xEF\xBB\xBF// board\r\nDATA 4 0x020C4024 0x00590B00\r\n"},
        {"the DDR clock in a text without clock writes goes before the MMDC setup",
         "/* DDR */\nDATA 4 0x020E0798 0x00020000\nDATA 4 0x021B0000 0x84190000\nDATA 4 0x021B0800 0xA1390003 // ZQ\n",
         kDdrClock,
         "/* DDR */\nDATA 4 0x020E0798 0x00020000\n"
         "/* added by clocksummary --update, as this DCD did not set it: CBCDR: MMDC_CH0_AXI_PODF 0 -> 1 */\n"
         "DATA 4 0x020C4014 0x00098D40\nDATA 4 0x021B0000 0x84190000\nDATA 4 0x021B0800 0xA1390003 // ZQ\n"},
        {"the DDR clock after the clock writes that precede the MMDC, not after the last",
         "DATA 4 0x020C4068 0x00C0300F\nDATA 4 0x021B0000 0x84190000\nDATA 4 0x020C4024 0x00590B00\n", kDdrClock,
         "DATA 4 0x020C4068 0x00C0300F\n"
         "/* added by clocksummary --update, as this DCD did not set it: CBCDR: MMDC_CH0_AXI_PODF 0 -> 1 */\n"
         "DATA 4 0x020C4014 0x00098D40\nDATA 4 0x021B0000 0x84190000\nDATA 4 0x020C4024 0x00590B00\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case merges a single write; the braces build a one-element vector.
        const DcdUpdate update = updateDcdText(c.board, {c.write});
        ASSERT_EQ(update.problem, "");
        EXPECT_EQ(update.text, c.merged);
        const DcdUpdate again = updateDcdText(update.text, {c.write});
        EXPECT_EQ(again.text, update.text) << "a second merge changes nothing";
    }
}

TEST(DcdUpdate, AMergeThatCannotGiveThePlanIsRefusedSayingWhy) {
    struct Case {
        const char* what;
        const char* board;
        DcdClockWrite write;
        const char* problem;
    };
    const Case cases[] = {
        {"the DDR clock set after the MMDC setup", "DATA 4 0x021B0000 0x84190000\nDATA 4 0x020C4014 0x00018D40\n",
         kDdrClock,
         "CBCDR (line 2) moves the DDR clock, but the MMDC setup starts at line 1: the plan's value there would "
         "change the DDR clock after the MMDC is set up; move the clock writes before the MMDC setup and merge again"},
        {"preprocessed text", "# 1 \"board.cfg\"\nDATA 4 0x020C4024 0x00490B00\n", kUsdhc3,
         "holds line markers of the C preprocessor: merge into the board's DCD text as written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // When the merge is refused, problem holds the reason and text must stay empty, so no
        // partial merge is returned.
        const DcdUpdate update = updateDcdText(c.board, {c.write});
        EXPECT_EQ(update.problem, c.problem);
        EXPECT_EQ(update.text, "");
    }
}

// --update DCDTEXT with no other source plans from the board's own text over
// the reset values; the merged text reads back to the plan's rate.
TEST(DcdUpdate, ThePlanStartsFromTheBoardsTextWhenNoOtherSourceIsGiven) {
    const ScratchFolder folder;
    const std::string board = folder.write("board.txt", kBoardDcd);
    // No source file follows the plan, so the plan starts from the board's own text.
    const RunResult merged = summarize({"--format=dcd", "--update", board, "--plan", "USDHC3_CLK=99MHz"});
    ASSERT_EQ(merged.status, 0) << merged.err;
    // The summary of the merged text must list USDHC3_CLK at 99 MHz as a tab-separated field.
    const RunResult rates = summarize({"--format=tsv", "--clock", "USDHC3_CLK", folder.write("m.txt", merged.out)});
    EXPECT_NE(rates.out.find("\t99000000\t"), std::string::npos) << rates.out;
    // Naming the board again as the source must give the same output as leaving it out.
    const RunResult same = summarize({"--format=dcd", "--update", board, "--plan", "USDHC3_CLK=99MHz", board});
    EXPECT_EQ(same.out, merged.out);
}

// Standard output on DCDTEXT (clocksummary ... --update F >F) is refused
// before F is read, and F stays as it is.
TEST(DcdUpdate, StandardOutputOnTheBoardsFileIsRefused) {
    const ScratchFolder folder;
    const std::string board = folder.write("board.txt", kBoardDcd);
    // Flush first so output buffered for the real stdout does not go into the board file after the
    // redirect.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int file = open(board.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(file, 0);
    // Standard output now points at the board file, the case of a shell redirect onto the --update
    // target.
    dup2(file, STDOUT_FILENO);
    const RunResult result = summarize({"--format=dcd", "--update", board, "--plan", "USDHC3_CLK=99MHz"});
    // Restore stdout before any assertion, so gtest's own output goes back to the terminal.
    dup2(saved, STDOUT_FILENO);
    close(file);
    close(saved);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    // The refusal comes before the board is read, so out is empty and the file is unchanged.
    EXPECT_EQ(result.err.rfind("clocksummary: " + board + ": is standard output too", 0), 0u) << result.err;
    EXPECT_EQ(readFile(board), kBoardDcd);
}

// --cpp: a U-Boot-style board file merged as written. Its directives stay,
// a write by a macro address changes in place, one under #ifdef gets a write
// after the #endif, and the merged file goes through the preprocessor again.
TEST(DcdUpdate, CppMergesIntoTheRawBoardFileAndKeepsItsDirectives) {
    // These cases need a C preprocessor on the host; without one the test is skipped, not failed.
    if (std::system("cpp --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no cpp on this host (Debian: apt-get install cpp)";
    const ScratchFolder folder;
    // regs.h defines the macro address and macro value the board files use, and the #include in
    // head pulls it in.
    folder.write("regs.h", "#define CCM_CSCDR1 0x020C4024\n#define MMDC_MDCTL 0x021B0000\n#define SD_DIV 0x00490B00\n");
    const std::string head = "/*\n * board.cfg\n */\n#include \"regs.h\"\nIMAGE_VERSION 2\nBOOT_FROM sd\n";
    struct Case {
        const char* what;
        std::string board;
        std::string merged;
    };
    const Case cases[] = {
        {"a macro address, the value a number: in place",
         head + "DATA 4, CCM_CSCDR1, 0x00490B00\nDATA 4, MMDC_MDCTL, 0x84190000\n",
         head + "DATA 4, CCM_CSCDR1, 0x00590B00\nDATA 4, MMDC_MDCTL, 0x84190000\n"},
        {"under #ifdef: named, a write after the #endif",
         head + "#ifdef SLOW_SD\nDATA 4, CCM_CSCDR1, 0x00490B00\n#endif\nDATA 4, MMDC_MDCTL, 0x84190000\n",
         head + "#ifdef SLOW_SD\nDATA 4, CCM_CSCDR1, 0x00490B00\n#endif\n"
                "/* added by clocksummary --update, as line 8 sets CSCDR1, but it lies under a conditional (#if), "
                "left as it is: CSCDR1: USDHC3_PODF 1 -> 3; moves USDHC3_PODF, APBHDMA_CLK, PL301_MX6QPER1_CLK, "
                "RAWNAND1_CLK, "
                "RAWNAND4_CLK, USDHC3_CLK */\nDATA 4 0x020C4024 0x00590B00\nDATA 4, MMDC_MDCTL, 0x84190000\n"},
        {"a macro value: named, a write after it", head + "DATA 4, CCM_CSCDR1, SD_DIV // uSDHC\n",
         head + "DATA 4, CCM_CSCDR1, SD_DIV // uSDHC\n"
                "/* added by clocksummary --update, as line 7 sets CSCDR1, but its value is not written there as a "
                "number (a macro), left as it is: CSCDR1: USDHC3_PODF 1 -> 3; moves USDHC3_PODF, APBHDMA_CLK, "
                "PL301_MX6QPER1_CLK, RAWNAND1_CLK, RAWNAND4_CLK, USDHC3_CLK */\nDATA 4 0x020C4024 0x00590B00\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string board = folder.write("board.cfg", c.board);
        // -D SLOW_SD defines the macro, so the write under #ifdef is part of the preprocessed DCD,
        // yet the merge still leaves it as written.
        const RunResult merged =
            summarize({"--cpp", "-D", "SLOW_SD", "--format=dcd", "--update", board, "--plan", "USDHC3_CLK=99MHz"});
        ASSERT_EQ(merged.status, 0) << merged.err;
        EXPECT_EQ(merged.out, c.merged);
        // The merged file is preprocessed again with the same define and must give USDHC3_CLK at
        // 99 MHz; the error text is shown on failure.
        const RunResult rates = summarize({"--cpp", "-D", "SLOW_SD", "--format=tsv", "--clock", "USDHC3_CLK",
                                           folder.write("merged.cfg", merged.out)});
        EXPECT_NE(rates.out.find("\t99000000\t"), std::string::npos) << rates.err;
    }
    // The same raw board file, merged without --cpp, is refused with the hint to use --cpp.
    const RunResult withoutCpp =
        summarize({"--format=dcd", "--update", folder.path("board.cfg"), "--plan", "USDHC3_CLK=99MHz"});
    EXPECT_EQ(withoutCpp.status, 2);
    EXPECT_NE(withoutCpp.err.find("merge into it as written with --cpp"), std::string::npos) << withoutCpp.err;
}

}  // namespace
