// --wiring=silicon|model: the chip's wiring against the clock model's table,
// on register states where they differ, and the properties both wirings
// share (no cycle, --diff and the DCD out that reproduces B).
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "clock_ids.h"
#include "clock_summary.h"
#include "summary_test_support.h"
#include "wiring.h"

namespace {

// One clock as a --format=tsv row shows it: label, rate and parent ("-" for none).
struct Shown {
    // The tsv label column (field 1), compared as text.
    const char* label;
    // The rate column (field 3) in whole Hz, compared through std::to_string. It must be the
    // integer the wiring prints, truncated or rounded as that wiring does.
    std::uint32_t rate;
    // The parent column (field 4): the feeding clock's decimal id, or "-" when nothing feeds the
    // clock.
    const char* parent;
};

// One register state where the two wirings disagree, with the row each wiring shows for one clock.
// Example: with no settings, UART_CLK_PODF's parent is id 13 in both wirings, but on the chip 13
// is PLL3/6 (480 MHz / 6 = 80 MHz) and in the model it is PLL3 PFD1/6 (540 MHz / 6 = 90 MHz).
struct WiringCase {
    const char* what;
    // Written to the settings file with a newline added. "" leaves only a blank line, so the clock
    // is shown at the reset base.
    const char* settings;  // over the CCM's reset values; no analog register unless named
    // Indexes the rows of both runs, so it must lie below both the model's 196 clocks and
    // wiring::kSiliconEnd.
    ClockId clock;
    Shown silicon;
    Shown model;
};

// clang-format off
const WiringCase kCases[] = {
    {"the UART root divides PLL3/6 (80 MHz)",           "",                                  clk::UART_CLK_PODF,
     {"UART_CLK_PODF",     80000000, "13"},  {"UART_CLK_PODF",     90000000, "13"}},
    {"id 13 is PLL3/6 on the chip",                     "",                                  clk::PLL3_PFD1_DIV6,
     {"PLL3/6",            80000000, "5"},   {"PLL3 PFD1/6",       90000000, "7"}},
    {"AHB divides PERIPH_CLK_SEL's output",             "CBCDR 0x00018D40",                  clk::AHB,
     {"AHB",              132000000, "29"},  {"AHB",              132000000, "41"}},
    {"PERIPH_CLK2 moves AHB on the chip",               "CBCDR 0x02018D40",                  clk::AHB,
     {"AHB",                6000000, "29"},  {"AHB",              132000000, "41"}},
    {"PERIPH_CLK2_SEL slot 2: the 24 MHz oscillator",   "CBCMR 0x00022324",                  clk::PERIPH_CLK2_SEL,
     {"PERIPH_CLK2_SEL",   24000000, "-"},   {"PERIPH_CLK2_SEL",  528000000, "1"}},
    {"CAN serial from the CAN root",                    "",                                  clk::CAN1_SERIAL_CLK,
     {"CAN1_SERIAL_CLK",   30000000, "61"},  {"CAN1_SERIAL_CLK",   60000000, "104"}},
    {"LDB ÷3.5 with CSCMR2 bit 10 clear",               "CS2CDR 0x000738C1\nCSCMR2 0x02B92B06", clk::LDB_DI0_IPU,
     {"LDB_DI0_IPU",      137142857, "79"},  {"LDB_DI0_IPU",       68571428, "79"}},
    {"LDB ÷7 rounds up with CSCMR2 bit 10 set",         "CS2CDR 0x000738C1\nCSCMR2 0x02B92F06", clk::LDB_DI0_IPU,
     {"LDB_DI0_IPU",       68571429, "79"},  {"LDB_DI0_IPU",       68571428, "79"}},
    {"the LDB gate sits after the LDB divider",         "CS2CDR 0x000738C1\nCSCMR2 0x02B92B06", clk::LDB_DI0_CLK,
     {"LDB_DI0_CLK",      137142857, "62"},  {"LDB_DI0_CLK",      480000000, "79"}},
    {"a PFD follows its PLL into bypass",               "PLL_USB1 0x00012000",               clk::PLL3_PFD1,
     {"PLL3 PFD1",         27000000, "5"},   {"PLL3 PFD1",        540000000, "-"}},
    {"IPSYNC3 is the VDOA gate, after VDO AXI",         "",                                  clk::IPSYNC3_CLK,
     {"IPSYNC3_CLK",      198000000, "194"}, {"IPSYNC3_CLK",       66000000, "25"}},
    {"RAWNAND3 sits after the ENFC gate",               "",                                  clk::RAWNAND3_CLK,
     {"RAWNAND3_CLK",     198000000, "143"}, {"RAWNAND3_CLK",     198000000, "83"}},
    {"OpenVG runs on AXI",                              "",                                  clk::OPENVG_CLK,
     {"OPENVG_CLK",       198000000, "27"},  {"OPENVG_CLK",       352000000, "44"}},
    {"GPU2D AXI slot 1 is AHB, not 133 MHz",            "CBCMR 0x00022325",                  clk::GPU2D_AXI_CLK_SEL,
     {"GPU2D_AXI_CLK_SEL", 132000000, "26"}, {"GPU2D_AXI_CLK_SEL", 133000000, "17"}},
    {"a register divider rounds up on the chip",        "CBCDR 0x00019940",                  clk::AHB,
     {"AHB",               75428572, "29"},  {"AHB",               75428571, "41"}},
};
// clang-format on

// The tsv rows of a run, header left out.
std::vector<std::string> tsvRows(const std::vector<std::string>& args, const char* wiringOption) {
    // File inputs only: the board stub fails the test if the run reaches it.
    const RunResult result = runSummary(args, boardThatMustNotBeUsed(), wiringOption);
    // EXPECT rather than ASSERT, because a helper that returns a value cannot use ASSERT. The rows
    // still come back, and stderr is printed on failure.
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<std::string> rows = splitLines(result.out);
    // The first line is the header. Dropping it makes row k the clock with id k, which callers
    // index by. Empty output stays empty instead of erasing past the end.
    if (!rows.empty()) rows.erase(rows.begin());
    return rows;
}

// The count check comes first so that rows[id] cannot read past the end when a wiring prints too
// few clocks.
void expectShown(const std::vector<std::string>& rows, ClockId id, const Shown& shown, std::size_t clockCount) {
    ASSERT_EQ(rows.size(), clockCount);
    // Fields are 0 id, 1 label, 2 kind, 3 rate, 4 parent, 5 gate state; only label, rate and
    // parent are compared here.
    const std::vector<std::string> row = tsvFields(rows[id]);
    EXPECT_EQ(row[1], shown.label);
    EXPECT_EQ(row[3], std::to_string(shown.rate));
    EXPECT_EQ(row[4], shown.parent);
}

}  // namespace

// Each case runs three ways: silicon against wiring::kSiliconEnd rows, model against kClockCount
// rows, and no option, which must print exactly what silicon prints.
TEST(Wiring, EachDifferenceShowsInRateOrParentInBothWirings) {
    const ScratchFolder folder;
    for (const WiringCase& c : kCases) {
        SCOPED_TRACE(c.what);
        // The same file is overwritten for each case, so each run reads only this case's settings.
        const std::string settings = folder.write("settings.txt", std::string(c.settings) + "\n");
        // Example, "a register divider rounds up": CBCDR 0x00019940 puts 6 into the 3-bit AHB
        // field at shift 10, so the divisor is 7. 528 MHz / 7 is 75428571.4, which the model
        // truncates to 75428571 and the chip's wiring rounds up to 75428572.
        expectShown(tsvRows({"--format=tsv", settings}, "--wiring=silicon"), c.clock, c.silicon, wiring::kSiliconEnd);
        expectShown(tsvRows({"--format=tsv", settings}, "--wiring=model"), c.clock, c.model, kClockCount);
        // The chip's wiring is the default.
        EXPECT_EQ(tsvRows({"--format=tsv", settings}, nullptr),
                  tsvRows({"--format=tsv", settings}, "--wiring=silicon"));
    }
}

// Every input the chip's wiring gives any clock, in any register state,
// leads up to a source: no clock can feed itself.
TEST(Wiring, NoClockFeedsItselfThroughAnyInput) {
    // The graph starts from every input the silicon view lists for a clock, whatever the registers
    // select. Inputs the view does not contain are dropped.
    ClockTree tree;
    const ClockView view(tree, nullptr, Wiring::Silicon);
    std::vector<std::vector<ClockId>> inputs(view.end());
    for (ClockId id : view.ids()) {
        for (std::uint32_t k = 0; k < view.inputCount(id); ++k) {
            if (view.contains(view.input(id, k))) inputs[id].push_back(view.input(id, k));
        }
    }
    // Each wiring table then replaces a clock's inputs with the single parent its row gives. For a
    // clock that several tables name, the last table in this order wins; an output or added row
    // with kNoClock leaves the view's inputs in place.
    for (const wiring::AddedRow& row : wiring::kSiliconOutputs) {
        if (row.parent != wiring::kNoClock) inputs[row.clock] = {row.parent};
    }
    for (const wiring::AddedRow& row : wiring::kSiliconAdded) {
        if (row.parent != wiring::kNoClock) inputs[row.clock] = {row.parent};
    }
    // A PLL's only edge is its bypass source.
    for (const wiring::PllRow& row : wiring::kSiliconPlls) inputs[row.clock] = {row.bypassSource};
    for (const wiring::ParentRow& row : wiring::kSiliconParents) inputs[row.clock] = {row.parent};
    for (const wiring::PfdRow& row : wiring::kSiliconPfds) inputs[row.clock] = {row.pll};
    for (const wiring::FixedDividerRow& row : wiring::kSiliconFixedDividers) inputs[row.clock] = {row.parent};
    for (const wiring::LdbDividerRow& row : wiring::kSiliconLdbDividers) inputs[row.clock] = {row.parent};
    // Clocks that take the model's parent keep it.
    for (ClockId id = 0; id < kClockCount; ++id) {
        // A non-selector clock that no table named keeps the model's single parent. A selector
        // left without inputs stays a source.
        if (inputs[id].empty() && view.kind(id) != ClockKind::Selector) {
            const ClockId parent = view.parent(id);
            if (parent < kClockCount) inputs[id].push_back(parent);
        }
    }
    // Three-colour depth-first search. Meeting a clock that is still kOnPath means a cycle; kDone
    // clocks are not walked again, so each clock is expanded once.
    enum Mark { kUnseen, kOnPath, kDone };
    std::vector<Mark> mark(view.end(), kUnseen);
    // std::function is used because a lambda cannot name itself to recurse.
    std::function<bool(ClockId)> acyclicFrom = [&](ClockId id) {
        if (mark[id] == kOnPath) return false;
        if (mark[id] == kDone) return true;
        mark[id] = kOnPath;
        for (ClockId input : inputs[id]) {
            if (!acyclicFrom(input)) {
                // This fires on each return up the stack, so a cycle reports every clock on the
                // current path, not only those inside the loop.
                ADD_FAILURE() << "cycle through " << view.label(id);
                return false;
            }
        }
        mark[id] = kDone;
        return true;
    };
    // Marks persist across start points, so a later start stops at clocks an earlier walk already
    // finished.
    for (ClockId id : view.ids()) EXPECT_TRUE(acyclicFrom(id)) << view.label(id);
}

// --diff lists exactly the clocks whose tsv rows differ, in either wiring,
// and the DCD out taken back over A gives B's summary.
TEST(Wiring, DiffAndDcdOutHoldInBothWirings) {
    const ScratchFolder folder;
    // A fixed seed makes every round's snapshots the same on each run.
    std::mt19937 random(2020);
    for (const char* wiring : {"--wiring=silicon", "--wiring=model"}) {
        SCOPED_TRACE(wiring);
        for (int round = 0; round < 8; ++round) {
            reference::Snapshot before = randomSnapshot(random);
            reference::Snapshot after = before;
            // The number of changes is 1 + round % 3: rounds 0, 3 and 6 change one word, 1, 4 and
            // 7 change two, 2 and 5 change three. (random() % 0x84) / 4 is a word index 0..32,
            // offsets 0x00 to 0x80, the last being CCGR6. Two changes can hit the same word or
            // keep its value, so it is possible that no row differs.
            for (int change = 1 + round % 3; change > 0; --change) after[(random() % 0x84) / 4] = random();
            const std::string a = folder.write("a.bin", snapshotBytes(before));
            const std::string b = folder.write("b.bin", snapshotBytes(after));
            const std::vector<std::string> rowsA = tsvRows({"--format=tsv", a}, wiring);
            const std::vector<std::string> rowsB = tsvRows({"--format=tsv", b}, wiring);
            // The expected set: ids, as text like diff's first field, whose whole rows differ.
            std::set<std::string> differ;
            ASSERT_EQ(rowsA.size(), rowsB.size());
            for (ClockId id = 0; id < rowsA.size(); ++id) {
                if (rowsA[id] != rowsB[id]) differ.insert(std::to_string(id));
            }
            const RunResult diff = runSummary({"--diff", "--format=tsv", a, b}, boardThatMustNotBeUsed(), wiring);
            // --diff exits 0 when nothing differs and 1 otherwise.
            EXPECT_EQ(diff.status, differ.empty() ? 0 : 1) << diff.err;
            std::set<std::string> listed;
            const std::vector<std::string> lines = splitLines(diff.out);
            // Starts at 1 to skip the diff output's header line.
            for (std::size_t i = 1; i < lines.size(); ++i) listed.insert(tsvFields(lines[i])[0]);
            EXPECT_EQ(listed, differ) << "round " << round;

            const RunResult dcd =
                runSummary({"--diff", "--format=dcd", "--force", a, b}, boardThatMustNotBeUsed(), wiring);
            const std::string dcdFile = folder.write("a-to-b.txt", dcd.out);
            // Applying the DCD text over A as the base must give exactly B's rows, in the same
            // wiring.
            EXPECT_EQ(tsvRows({"--format=tsv", "--base", a, dcdFile}, wiring), rowsB) << dcd.out;
        }
    }
}

TEST(Wiring, TreeTitleAndJsonSayWhichWiringIsShown) {
    const ScratchFolder folder;
    const std::string settings = folder.write("reset.txt", "# the reset values\n");
    // No option means silicon, whose tree output opens with the wiring title.
    const RunResult silicon = runSummary({settings}, boardThatMustNotBeUsed(), nullptr);
    EXPECT_EQ(splitLines(silicon.out).front(), wiringTitle(Wiring::Silicon));
    const RunResult model = runSummary({settings}, boardThatMustNotBeUsed(), "--wiring=model");
    EXPECT_EQ(model.out.find("Wiring:"), std::string::npos) << "the model's wiring prints as it always did";
    const RunResult json = runSummary({"--format=json", settings}, boardThatMustNotBeUsed(), nullptr);
    // In JSON the silicon wiring is named just before schema_version, closing the object.
    EXPECT_NE(json.out.find("\"wiring\": \"silicon\", \"schema_version\": 1}"), std::string::npos);
    // runSummary's default option is --wiring=model, so this JSON must carry no wiring key.
    EXPECT_EQ(runSummary({"--format=json", settings}, boardThatMustNotBeUsed()).out.find("wiring"), std::string::npos);
}

// The clock outputs: in the chip's wiring CCOSR selects, divides and enables
// CKO1 and CKO2 and picks the one the CLKO1 pad drives; the model's wiring
// has no clock that reads it.
TEST(Wiring, ClockOutputsFollowCcosrInTheChipsWiringOnly) {
    // One CCOSR value with the rates it must give CKO1, CKO2 and CLKO1, and CLKO1's parent id: 198
    // is CKO1, 201 is CKO2.
    struct OutputCase {
        const char* what;
        const char* ccosr;
        std::uint32_t cko1, cko2, clko1;
        const char* clko1Parent;
    };
    // clang-format off
    const OutputCase kOutputCases[] = {
        // what                                          CCOSR          CKO1      CKO2      CLKO1     CLKO1 from
        {"reset: both outputs disabled",                 "0x00000000",  0,        0,        0,        "198"},
        {"CKO1 AHB ÷8, CKO2 the oscillator",             "0x010E00FB",  16500000, 24000000, 16500000, "198"},
        {"CLK_OUT_SEL puts CKO2 on the CLKO1 pad",       "0x010E01FB",  16500000, 24000000, 24000000, "201"},
        {"CKO1 from the 32.768 kHz oscillator",          "0x0000008E",  32768,    0,        32768,    "198"},
        {"CKO1 PLL2 ÷7 rounds up",                       "0x000000E1",  75428572, 0,        75428572, "198"},
        {"CKO2 slot 5 selects nothing",                  "0x01050100",  0,        0,        0,        "201"},
        {"CKO2 uSDHC3 gate ÷2",                          "0x01280100",  0,        99000000, 99000000, "201"},
    };
    // clang-format on
    const ScratchFolder folder;
    // The model's rows at the reset base. Every CCOSR value below must leave the model's output
    // equal to these.
    const std::vector<std::string> modelReset =
        tsvRows({"--format=tsv", folder.write("reset.txt", "\n")}, "--wiring=model");
    for (const OutputCase& c : kOutputCases) {
        SCOPED_TRACE(c.what);
        const std::string settings = folder.write("ccosr.txt", std::string("CCOSR ") + c.ccosr + "\n");
        const std::vector<std::string> rows = tsvRows({"--format=tsv", settings}, "--wiring=silicon");
        ASSERT_EQ(rows.size(), wiring::kSiliconEnd);
        // wiring::kCko1, kCko2 and kClko1 index the rows directly because the header is dropped.
        EXPECT_EQ(tsvFields(rows[wiring::kCko1])[3], std::to_string(c.cko1));
        EXPECT_EQ(tsvFields(rows[wiring::kCko2])[3], std::to_string(c.cko2));
        EXPECT_EQ(tsvFields(rows[wiring::kClko1])[3], std::to_string(c.clko1));
        EXPECT_EQ(tsvFields(rows[wiring::kClko1])[4], c.clko1Parent);
        // CCOSR moves no clock in the model's wiring.
        EXPECT_EQ(tsvRows({"--format=tsv", settings}, "--wiring=model"), modelReset);
    }

    // One state in full: labels, kinds, parents and the enables' bits.
    const std::string settings = folder.write("ccosr.txt", "CCOSR 0x010E00FB\n");
    const std::vector<std::string> rows = tsvRows({"--format=tsv", settings}, "--wiring=silicon");
    // Example: CKO1_SEL (kind 4, selector) takes AHB (26) at 132 MHz, CKO1_PODF (kind 2) divides
    // by 8 to 16.5 MHz, and the CKO1 gate (kind 5, state 1) passes it on. Non-gates show "-" in
    // the last field.
    const std::vector<std::string> kShown = {
        "196\tCKO1_SEL\t4\t132000000\t26\t-",  "197\tCKO1_PODF\t2\t16500000\t196\t-", "198\tCKO1\t5\t16500000\t197\t1",
        "199\tCKO2_SEL\t4\t24000000\t-\t-",    "200\tCKO2_PODF\t2\t24000000\t199\t-", "201\tCKO2\t5\t24000000\t200\t1",
        "202\tCLKO1\t4\t16500000\t198\t-",
    };
    // The slice runs from kOutputFirst through kClko1 inclusive and must match the seven lines row
    // for row.
    EXPECT_EQ(std::vector<std::string>(rows.begin() + wiring::kOutputFirst, rows.begin() + wiring::kClko1 + 1), kShown);
}

// The CLK1 / CLK2 pad inputs: 0 Hz unless --pad-clk1 / --pad-clk2 gives a
// rate, a note while a running clock stands on one, and a bad rate refused.
TEST(Wiring, PadInputsTakeTheirRateFromTheCommandLine) {
    const ScratchFolder folder;
    // PLL3 bypassed to the CLK1 pad, its other registers running.
    const std::string settings = folder.write(
        "pad.txt", "PLL_USB1 0x00017000\nPFD_480 0x1311100C\nPLL_SYS 0x00002001\nPFD_528 0x1018101B\n");
    const RunResult without = runSummary({"--format=tsv", settings}, boardThatMustNotBeUsed(), nullptr);
    // The index is 1 + id because splitLines keeps the header line here.
    EXPECT_EQ(tsvFields(splitLines(without.out)[1 + clk::PLL3])[3], "0");
    EXPECT_NE(without.err.find("PLL3 is bypassed to the CLK1 pad input (PLL_USB1 BYPASS_CLK_SRC 1) and running "
                               "clocks stand on it: the pad's rate is 0 Hz, as no --pad-clk1 RATE gives it"),
              std::string::npos)
        << without.err;
    // "24 MHz" is one argument with a space, and the rate column must show it as 24000000.
    const RunResult with =
        runSummary({"--format=tsv", "--pad-clk1", "24 MHz", settings}, boardThatMustNotBeUsed(), nullptr);
    EXPECT_EQ(tsvFields(splitLines(with.out)[1 + clk::PLL3])[3], "24000000");
    // The parent column then names the bypass source, wiring::kPll3BypassSrc.
    EXPECT_EQ(tsvFields(splitLines(with.out)[1 + clk::PLL3])[4], std::to_string(wiring::kPll3BypassSrc));
    EXPECT_NE(with.err.find("the pad's rate is 24000000 Hz, as --pad-clk1 gives it"), std::string::npos) << with.err;
    // The CLK2 pad is not used: no note for it, whatever its rate.
    const RunResult other = runSummary({"--pad-clk2", "10MHz", settings}, boardThatMustNotBeUsed(), nullptr);
    EXPECT_EQ(other.err.find("CLK2"), std::string::npos) << other.err;

    const RunResult bad = runSummary({"--pad-clk1", "fast", settings}, boardThatMustNotBeUsed(), nullptr);
    // An unreadable rate is a usage error: exit status 2, a message naming the accepted forms, and
    // nothing on stdout.
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--pad-clk1 needs a rate such as 24000000, 24 MHz or 24000 kHz, not \"fast\""),
              std::string::npos)
        << bad.err;
    EXPECT_TRUE(bad.out.empty());
}
