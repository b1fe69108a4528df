// Rated limits, PLL ranges and --check: each limit just under, at and over,
// the range edges of the PLL and PFD fields, a gated-off clock, --limits
// files, and the DCD out that refuses a plan breaking a limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dcd_text.h"
#include "rate_limits.h"
#include "saved_text.h"
#include "summary_test_support.h"

namespace {

// The sample register snapshot shared by the tests below.
const std::string kSample = std::string(SAMPLES_DIR) + "/ccm-sample.bin";

RunResult summarize(const std::vector<std::string>& args) {
    // Every run here adds --wiring=silicon.
    return runSummary(args, boardThatMustNotBeUsed(), "--wiring=silicon");
}

bool mentions(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

}  // namespace

// For every rated clock, a --limits ceiling one hertz above, at and one below
// the rate it runs at in the sample: only the last is a violation, named by
// the clock, and exit status 1.
TEST(Limits, EachCeilingJustUnderAtAndOverItsRate) {
    const ScratchFolder folder;
    const RunResult tsv = summarize({"--format=tsv", kSample});
    ASSERT_EQ(tsv.status, 0) << tsv.err;
    // Row 0 of the tsv is the header, so clock id n is on row n + 1, which assumes rows come in id
    // order. Field 1 of a row is the label and field 3 is the rate in hertz.
    const std::vector<std::string> rows = splitLines(tsv.out);
    for (const RateLimit& rated : kRatedLimits) {
        const std::vector<std::string> row = tsvFields(rows[rated.clock + 1]);
        const std::string label = row[1];
        const std::uint64_t rate = std::stoull(row[3]);
        SCOPED_TRACE(label + " at " + row[3] + " Hz");
        // A rate above 1 keeps rate - 1 at least 1, so no ceiling is 0 and the subtraction cannot
        // wrap.
        ASSERT_GT(rate, 1u);
        struct Edge {
            std::uint64_t limit;
            bool violation;
        };
        // A rate equal to its ceiling is within it. For example, at 132000000 Hz the ceilings
        // 132000001 and 132000000 pass, and only 131999999 is a violation.
        for (const Edge& edge : {Edge{rate + 1, false}, Edge{rate, false}, Edge{rate - 1, true}}) {
            // The same limits.txt is rewritten on each pass with one line, "LABEL HERTZ".
            const std::string limits = folder.write("limits.txt", label + " " + std::to_string(edge.limit) + "\n");
            const RunResult check = summarize({"--check", "--limits", limits, kSample});
            EXPECT_EQ(check.status, edge.violation ? 1 : 0) << check.out << check.err;
            EXPECT_EQ(mentions(check.out,
                               label + ": " + row[3] + " Hz is over its limit " + std::to_string(edge.limit) + " Hz"),
                      edge.violation)
                << check.out;
        }
    }
}

// One row of kStates: a settings text applied over the reset values, the exit status --check must
// give, and a line its output must contain.
struct RegisterState {
    const char* what;
    const char* settings;  // over the CCM's reset values
    int status;            // of --check
    const char* line;      // a line --check prints, or "" for none
};

// clang-format off
const RegisterState kStates[] = {
    {"the reset values",                       "",                                                    0, ""},
    {"AHB ÷2: 264 MHz",                        "CBCDR 0x00018540",                                    1, "AHB: 264000000 Hz is over its rated 132000000 Hz (AHB ÷2 of PERIPH_CLK_SEL)"},
    {"PLL_ARM DIV_SELECT 53",                  "PLL_ARM 0x00002035",                                  1, "PLL1: PLL_ARM DIV_SELECT 53 is outside 54-108 (648-1296 MHz output)"},
    {"PLL_ARM DIV_SELECT 54",                  "PLL_ARM 0x00002036",                                  0, ""},
    {"PLL_ARM DIV_SELECT 108 (ARM 1296 MHz)",  "PLL_ARM 0x0000206C\nCACRR 1",                         0, ""},
    {"PLL_ARM DIV_SELECT 109",                 "PLL_ARM 0x0000206D\nCACRR 1",                         1, "PLL1: PLL_ARM DIV_SELECT 109 is outside 54-108"},
    {"PLL_ARM disabled under ARM",             "PLL_ARM 0x00000042",                                  1, "PLL1: PLL_ARM is disabled (ENABLE clear) while PL301_MX6QFAST1_CLK runs from it"},
    {"PLL_ARM powered down",                   "PLL_ARM 0x00003042",                                  1, "PLL1: PLL_ARM is powered down"},
    {"PLL_ARM in bypass",                      "PLL_ARM 0x00012042",                                  1, "PLL1: PLL_ARM is in bypass"},
    {"PLL_USB1 without POWER",                 "PLL_USB1 0x00002000",                                 1, "PLL3: PLL_USB1 is powered down"},
    {"PLL_USB1 powered and enabled",           "PLL_USB1 0x00003000",                                 0, ""},
    // PLL2 PFD1 feeds GPU3D_CORE_CLK_SEL at reset, and no rated clock.
    {"PFD1 FRAC 11 under GPU3D",               "PFD_528 0x10180B1B\nPLL_SYS 0x00002001",              1, "PLL2 PFD1: PFD_528 PFD1_FRAC 11 is outside 12-35"},
    {"PFD1 FRAC 12",                           "PFD_528 0x10180C1B\nPLL_SYS 0x00002001",              0, ""},
    {"PFD1 FRAC 35",                           "PFD_528 0x1018231B\nPLL_SYS 0x00002001",              0, ""},
    {"PFD1 FRAC 36",                           "PFD_528 0x1018241B\nPLL_SYS 0x00002001",              1, "PLL2 PFD1: PFD_528 PFD1_FRAC 36 is outside 12-35"},
    {"PFD1 gated by CLKGATE",                  "PFD_528 0x1018981B\nPLL_SYS 0x00002001",              1, "PLL2 PFD1: its CLKGATE bit in PFD_528 stops it while GPU3D_CLK runs from it"},
    {"PLL_AUDIO DIV_SELECT 26 under SSI1",     "CSCMR1 0x00F00800\nPLL_AUDIO 0x0008201A\nPLL_AUDIO_NUM 0\nPLL_AUDIO_DENOM 1", 1, "PLL4: PLL_AUDIO DIV_SELECT 26 is outside 27-54"},
    {"PLL_AUDIO DIV_SELECT 27",                "CSCMR1 0x00F00800\nPLL_AUDIO 0x0008201B\nPLL_AUDIO_NUM 0\nPLL_AUDIO_DENOM 1", 0, ""},
    {"PLL_AUDIO DIV_SELECT 55",                "CSCMR1 0x00F00800\nPLL_AUDIO 0x00082037\nPLL_AUDIO_NUM 0\nPLL_AUDIO_DENOM 1", 1, "PLL4: PLL_AUDIO DIV_SELECT 55 is outside 27-54"},
    {"PLL_AUDIO DENOM 0",                      "CSCMR1 0x00F00800\nPLL_AUDIO 0x00082020\nPLL_AUDIO_NUM 0\nPLL_AUDIO_DENOM 0", 1, "DENOM is 0"},
    {"PLL_AUDIO NUM = DENOM",                  "CSCMR1 0x00F00800\nPLL_AUDIO 0x00082020\nPLL_AUDIO_NUM 5\nPLL_AUDIO_DENOM 5", 1, "NUM must be below DENOM"},
    {"PLL_AUDIO out of range but unused",      "PLL_AUDIO 0x00082037\nPLL_AUDIO_NUM 0\nPLL_AUDIO_DENOM 1", 0, ""},
    {"USDHC1 396 MHz with its gate off",       "CSCDR1 0x00490300\nCCGR6 0xFFFFFFF3",                0, ""},
    {"USDHC1 396 MHz with its gate on",        "CSCDR1 0x00490300",                                   1, "USDHC1_PODF: 396000000 Hz is over its rated 200000000 Hz (USDHC1_PODF ÷1 of USDHC1_CLK_SEL)"},
};
// clang-format on

TEST(Limits, CheckOnRegisterStates) {
    const ScratchFolder folder;
    for (const RegisterState& s : kStates) {
        SCOPED_TRACE(s.what);
        // An empty settings entry writes just "\n", which leaves the reset values.
        const std::string settings = folder.write("plan.txt", std::string(s.settings) + "\n");
        const RunResult check = summarize({"--check", settings});
        EXPECT_EQ(check.status, s.status) << check.out << check.err;
        // An empty line field means --check must print nothing at all to standard output.
        if (*s.line != '\0') {
            EXPECT_TRUE(mentions(check.out, s.line)) << check.out;
        } else {
            EXPECT_EQ(check.out, "");
        }
    }
}

// Over its limit but not running: a note, not a violation; the summary marks
// it and counts it in a note whatever the form.
TEST(Limits, AGatedOffClockOverItsLimitIsANote) {
    const ScratchFolder folder;
    // CCGR6 0xFFFFFFF3 clears bits 3:2, the value the kStates row "USDHC1 396 MHz with its gate
    // off" uses. The clock stays at 396 MHz but does not run.
    const std::string settings = folder.write("plan.txt", "CSCDR1 0x00490300\nCCGR6 0xFFFFFFF3\n");
    const RunResult check = summarize({"--check", settings});
    EXPECT_EQ(check.status, 0);
    // A clock that is not running gives a note on standard error, not a finding on standard
    // output, and exit status 0.
    EXPECT_TRUE(mentions(check.err, "note: USDHC1_PODF: 396000000 Hz is over its rated 200000000 Hz")) << check.err;
    EXPECT_TRUE(mentions(check.err, "(not running)")) << check.err;
    const RunResult tree = summarize({settings});
    EXPECT_EQ(tree.status, 0);
    // The tree form marks the rate with "! limit" even without --check.
    EXPECT_TRUE(mentions(tree.out, "396000000  ! limit 200000000")) << tree.out;
    EXPECT_TRUE(mentions(tree.err, "1 clock is outside their limits: USDHC1_PODF")) << tree.err;
    const RunResult json = summarize({"--format=json", settings});
    EXPECT_TRUE(mentions(json.out, "\"id\": 66, \"label\": \"USDHC1_PODF\", \"kind\": 2, \"rate\": 396000000, "
                                   "\"parent\": 52, \"gate\": null, \"limit\": 200000000, \"wiring\": \"silicon\", \"schema_version\": 1}"))
        << json.out;
    // The limit appears in json, but the tsv header keeps its six columns with no limit column.
    EXPECT_EQ(splitLines(summarize({"--format=tsv", settings}).out).front(), "id\tlabel\tkind\trate\tparent\tgate")
        << "the tsv columns stay as scripts read them";
}

TEST(Limits, CheckOnTheSamplesAndOnAnOverclockingDcd) {
    const ScratchFolder folder;
    for (const char* sample : {"ccm-sample.bin", "audio-dcd.txt", "sample-dcd.txt"}) {
        const RunResult check = summarize({"--check", std::string(SAMPLES_DIR) + "/" + sample});
        EXPECT_EQ(check.status, 0) << sample << ": " << check.out;
    }
    // DCD text writing 0x00018540 to 0x020C4014. The given-form test writes CBCDR at that address,
    // and the kStates row "AHB ÷2: 264 MHz" uses the same value.
    const std::string dcd = folder.write("ahb.txt", "DATA 4 0x020C4014 0x00018540\n");
    const RunResult check = summarize({"--check", dcd});
    EXPECT_EQ(check.status, 1);
    EXPECT_TRUE(mentions(check.out, "AHB: 264000000 Hz is over its rated 132000000 Hz")) << check.out;
}

// A team's own figures: a lower ceiling, a higher one, a floor; MHz and kHz.
TEST(Limits, LimitsFileLowersRaisesAndAddsAFloor) {
    const ScratchFolder folder;
    // Of these, only AHB at 264 MHz is over the rated ceilings; the file below raises AHB.
    const std::string ahb = folder.write("ahb.txt", "CBCDR 0x00018540\n");  // AHB 264 MHz, IPG 132, PERCLK 132
    // AHB 300 MHz lets 264 MHz pass. ipg 132000kHz and PERCLK 132000000 equal their rates, so both
    // pass; "ipg" also shows that labels match in any letter case. USDHC3_PODF 150 MHz is under
    // its 198 MHz rate, and the UART floor of 81 MHz is above its 80 MHz.
    const std::string limits = folder.write("board-limits.txt",
                                            "# a faster part\n"
                                            "AHB   300 MHz\n"
                                            "ipg   132000kHz   # any letter case\n"
                                            "PERCLK 132000000\n"
                                            "USDHC3_PODF 150MHz\n"
                                            "UART_CLK_PODF 100MHz\n"
                                            "UART_CLK_PODF min 81MHz\n");
    // With only those two findings, the exit status is 1.
    const RunResult check = summarize({"--check", "--limits", limits, ahb});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(splitLines(check.out),
              (std::vector<std::string>{
                  "UART_CLK_PODF: 80000000 Hz is under its floor 81000000 Hz (UART_CLK_PODF ÷1 of PLL3/6)",
                  "USDHC3_PODF: 198000000 Hz is over its limit 150000000 Hz (USDHC3_PODF ÷2 of USDHC3_CLK_SEL)"}));
}

TEST(Limits, BadLimitsFilesAreRefusedWithTheirLine) {
    const ScratchFolder folder;
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"AHB 100MHz\nNO_SUCH_CLOCK 5\n", ":2: unknown clock label \"NO_SUCH_CLOCK\""},
        {"AHB 13x MHz\n", ":1: bad rate \"13x MHz\""},
        {"AHB 1.5Hz\n", ":1: bad rate \"1.5Hz\""},
        {"AHB 5000000000\n", ":1: bad rate \"5000000000\""},
        {"AHB\n", ":1: no rate after the label"},
        {"AHB min 200MHz\n", ":1: AHB: the floor 200000000 Hz is over the ceiling 132000000 Hz"},
        {"AHB 100MHz\n# again\nahb 120MHz\n", ":3: AHB is set twice (first on line 1)"},
        {"AHB min 1MHz\nAHB 200MHz\nAHB min 2MHz\n", ":3: AHB min is set twice (first on line 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string limits = folder.write("limits.txt", c.text);
        // Without --check, a bad limits file still stops the run with exit status 2.
        const RunResult result = summarize({"--limits", limits, kSample});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        // rfind(prefix, 0) == 0 is a starts-with test: the line must begin with the program name
        // and path, followed directly by the message.
        EXPECT_EQ(result.err.rfind("clocksummary: " + limits + c.message, 0), 0u) << result.err;
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
    }
}

// The limits file is read as every text file is: a byte order mark is no
// part of the first label, UTF-16 with one is its text, broken UTF-16 and
// UTF-16 without a mark are refused with the other readers' words, and an
// oversize file with a message of its own; exit status 2 each time.
TEST(Limits, LimitsFileIsReadAsTheOtherTextFiles) {
    const ScratchFolder folder;
    const std::string text = "NO_SUCH_CLOCK 5\n";
    const std::string unknown = ":1: unknown clock label \"NO_SUCH_CLOCK\"";
    struct Case {
        std::string bytes;
        std::string message;
    };
    // Text saved with a mark reads as the same text, so the error is the unknown label rather than
    // a garbled first label. With a 2-byte mark, the 16 characters fill bytes 0 to 33, so the lone
    // high half 0xD800 appended after them sits at byte 34. Cutting to 9 bytes leaves an odd
    // count.
    const Case cases[] = {
        {savedText(text, SavedAs::Utf8WithMark), unknown},
        {savedText(text, SavedAs::Utf16LeWithMark), unknown},
        {savedText(text, SavedAs::Utf16BeWithMark), unknown},
        {savedText(text, SavedAs::Utf16LeWithMark).substr(0, 9), ": not text: UTF-16 with an odd number of bytes"},
        {savedText(text, SavedAs::Utf16LeWithMark) + std::string("\x00\xD8", 2),
         ": not text: UTF-16 with half a surrogate pair at byte 34"},
        {savedText(text, SavedAs::Utf16LeWithoutMark),
         ": not text: UTF-16 without a byte order mark (save it as UTF-8, or as UTF-16 with its byte order mark)"},
        {std::string(kLimitsFileMaxBytes + 1, '#'), ": too large: a limits file may have at most 1048576 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const std::string limits = folder.write("limits.txt", c.bytes);
        const RunResult result = summarize({"--limits", limits, kSample});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        // The whole of standard error must be this one line.
        EXPECT_EQ(result.err, "clocksummary: " + limits + c.message + "\n");
    }
}

// A plan that breaks a limit is no DCD unless forced; a plan that moves a PLL
// says what that risks, and holds through dcdcompile, bootsmith and
// clocksummary --base.
TEST(Limits, DcdOutRefusesABrokenPlanAndWarnsOfAPllChange) {
    const ScratchFolder folder;
    // DIV_SELECT 0x42 is 66. "over" adds the CBCDR value that puts AHB at 264 MHz.
    const std::string a = folder.write("a.txt", "PLL_ARM 0x00002042\n");
    const std::string over = folder.write("over.txt", "PLL_ARM 0x00002042\nCBCDR 0x00018540\n");
    // Writing a DCD from a to over breaks limits, so it is refused with exit status 2 and no
    // output.
    const RunResult refused = summarize({"--diff", "--format=dcd", a, over});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_TRUE(mentions(refused.err, "the DCD is not written: 3 limits are broken in it")) << refused.err;
    // Between two copies of a broken state there is nothing to write, so nothing to refuse.
    const RunResult same = summarize({"--diff", "--format=dcd", over, over});
    EXPECT_EQ(same.status, 0) << same.err;
    // --force writes the DCD anyway, with exit status 1 and a comment naming what is over.
    const RunResult forced = summarize({"--diff", "--format=dcd", "--force", a, over});
    EXPECT_EQ(forced.status, 1) << forced.err;
    EXPECT_TRUE(mentions(forced.out, "# outside its limits, written with --force: AHB: 264000000 Hz")) << forced.out;

    // DIV_SELECT 0x32 is 50, below the 54-108 range in kStates, so even this PLL move is refused.
    const std::string b = folder.write("b.txt", "PLL_ARM 0x00002032\nCACRR 0\n");  // 600 MHz: DIV_SELECT 50
    const RunResult low = summarize({"--diff", "--format=dcd", a, b});
    EXPECT_EQ(low.status, 2) << "DIV_SELECT 50 is outside the PLL's range";
    // 0x38 is DIV_SELECT 56. At 12 MHz a step (648-1296 MHz over 54-108, from kStates), that is
    // 672 MHz.
    const std::string c = folder.write("c.txt", "PLL_ARM 0x00002038\n");  // 672 MHz
    const RunResult plan = summarize({"--diff", "--format=dcd", a, c});
    // A PLL change is written but warned of, with exit status 1. ASSERT stops here because the
    // rest reads plan.out.
    ASSERT_EQ(plan.status, 1) << plan.err;
    EXPECT_TRUE(mentions(plan.out, "PLL_ARM: DIV_SELECT 66 -> 56")) << plan.out;
    EXPECT_TRUE(mentions(plan.out, "the PLL locks again")) << plan.out;
    EXPECT_TRUE(mentions(plan.err, "note: PLL_ARM changes: a DCD cannot wait for the PLL to lock")) << plan.err;

    // The written DCD, compiled and put into an image, then read over a as the base, must give the
    // same tsv as reading c directly.
    const DcdCompileResult compiled = compileDcdText(plan.out);
    ASSERT_TRUE(compiled.errors.empty()) << plan.out;
    const std::string image = bootsmithImageOf(folder, compiled.bytes);
    const RunResult readBack = summarize({"--format=tsv", "--base", a, image});
    const RunResult expected = summarize({"--format=tsv", c});
    EXPECT_EQ(readBack.out, expected.out);
    // PLL1's row: kind 1, rate 672000000.
    EXPECT_TRUE(mentions(readBack.out, "\tPLL1\t1\t672000000\t")) << readBack.out;
}
