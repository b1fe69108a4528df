// ddrsummary over DCDs, settings text and descriptions written here from the
// MMDC's field layout and datasheet figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "dcd_text.h"
#include "ddr_registers.h"
#include "ddr_run.h"

namespace {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome ddrsummary(const std::vector<std::string>& args) {
    Outcome run{0, {}, {}};
    const ddr::DdrBoardAccess noBoard{nullptr, nullptr, nullptr, "no board in the tests"};
    run.status = ddr::runDdrSummary(
        args, noBoard, [&](const std::string& t) { run.out += t; }, [&](const std::string& t) { run.err += t; });
    return run;
}

std::string writeFile(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + "ddr_test_" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// A 6Quad board: four 4 Gb x16 DDR3-1600 chips (11-11-11: tAA = tRCD = tRP
// 13.75 ns, tRC 48.75 ns, tRAS 35 ns) on the 64-bit bus, one chip select,
// DDR3-1066 at 528 MHz.
const char* const kPart =
    "speed 1600 MT/s\ndensity 4 Gb\nwidth 16 bits\nbanks 8\nrows 15\ncolumns 10\npage 2 KB\n"
    "tAA 13.75 ns\ntRCD 13.75 ns\ntRP 13.75ns\ntRC 48.75 ns\ntRAS 35 ns\n"
    "bus_width 64 bits\nchip_selects 1\nrtt_nom 60 ohm\ndrive_strength 40 ohm\n";

// The same board's DCD as a board file writes it by hand: MDCFG0-2, MDOTC
// and the rest from the figures above at 528 MHz (tCK 1.894 ns).
struct Write {
    const char* reg;
    std::uint32_t value;
};
const std::vector<Write> kBoardDcd = {
    {"MMDC_P0_MPODTCTRL", 0x00022227},  // 60 ohm
    {"MMDC_P0_MDSCR", 0x00008000},      // CON_REQ
    {"MMDC_P0_MDCFG0", 0x898E79A5},     // tRFC 138, tXS 143, tXP 4, tXPDLL 13, tFAW 27, tCL 8
    {"MMDC_P0_MDCFG1", 0xFF328F64},     // tRCD 8, tRP 8, tRC 26, tRAS 19, tRPA, tWR 8, tMRD 12, CWL 6
    {"MMDC_P0_MDCFG2", 0x01FF00DD},     // tDLLK 512, tRTP 4, tWTR 4, tRRD 6
    {"MMDC_P0_MDOTC", 0x09444040},
    {"MMDC_P0_MDPDC", 0x000255F6},      // tCKE 3, tCKSRX 6, tCKSRE 6
    {"MMDC_P0_MDASP", 0x00000047},      // CS0 ends at 256 + 2048 MiB
    {"MMDC_P0_MDMISC", 0x00001740},
    {"MMDC_P0_MDOR", 0x008E1023},       // tXPR 143
    {"MMDC_P0_MDCTL", 0x841A0000},      // CS0, 15 rows, 10 columns, BL8, 64 bits
    {"MMDC_P0_MDSCR", 0x00088032},      // MR2 CS0: CWL 6
    {"MMDC_P0_MDSCR", 0x00008033},      // MR3
    {"MMDC_P0_MDSCR", 0x00048031},      // MR1: Rtt_Nom 60 ohm
    {"MMDC_P0_MDSCR", 0x09408030},      // MR0: CL 8, WR 8, DLL reset
    {"MMDC_P0_MDSCR", 0x04008040},      // ZQ long
    {"MMDC_P0_MPZQHWCTRL", 0xA1390003},
    {"MMDC_P0_MDREF", 0x00005800},      // 32 kHz, 4 per period: 7.8125 us
    {"MMDC_P0_MAPSR", 0x00001006},
    {"MMDC_P0_MDSCR", 0x00000000},      // CON_REQ cleared
};

// The rows of a tsv report of channel 0 in one section (geometry, timing, ...).
std::vector<std::string> tsvRows(const std::string& report, const std::string& section) {
    std::vector<std::string> rows;
    std::size_t start = 0;
    while (start < report.size()) {
        const std::size_t end = report.find('\n', start);
        const std::string row = report.substr(start, end - start);
        if (row.rfind("0\t" + section + "\t", 0) == 0) rows.push_back(row);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return rows;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

std::string dcdText(const std::vector<Write>& writes) {
    std::string text;
    char line[96];
    for (const Write& w : writes) {
        std::snprintf(line, sizeof line, "DATA 4 %s 0x%08X\n", w.reg, w.value);
        text += line;
    }
    return text;
}

TEST(DdrDecode, BoardDcdGivesTheTimingsOfItsFigures) {
    const Outcome run = ddrsummary({writeFile("board.txt", dcdText(kBoardDcd)), "--format=json"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* expected :
         {"\"tRFC\": {\"clocks\": 138, \"ns\": 261.364, \"register\": \"MMDC_P0_MDCFG0\", \"bits\": \"31:24\", \"raw\": 137}",
          "\"tCL\": {\"clocks\": 8,", "\"tRCD\": {\"clocks\": 8,", "\"tRC\": {\"clocks\": 26,", "\"tRPA\": {\"clocks\": 9,",
          "\"CWL\": {\"clocks\": 6,", "\"tDLLK\": {\"clocks\": 512,", "\"tXPR\": {\"clocks\": 143,",
          "\"row_bits\": 15, \"column_bits\": 10, \"banks\": 8, \"bus_width\": 64, \"chip_selects\": 1, "
          "\"burst_length\": 8, \"size_mib\": 2048",
          "\"schema_version\": 1", "\"interval_us\": 7.8125"})
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected;
    const Outcome tree = ddrsummary({writeFile("board.txt", dcdText(kBoardDcd))});
    EXPECT_NE(tree.out.find("MR0 to CS0 (0940): burst_length 8 (fixed), cas_latency 8, write_recovery 8, dll_reset yes"),
              std::string::npos);
    EXPECT_NE(tree.out.find("ZQ calibration (long) to CS0"), std::string::npos);
    EXPECT_NE(tree.out.find("CON_REQ cleared"), std::string::npos);
}

// Each timing field at both ends of its range: all bits clear, all set.
struct FieldEnd {
    const char* reg;
    std::uint32_t value;
    const char* name;
    unsigned clocks;
};
const FieldEnd kFieldEnds[] = {
    {"MDCFG0", 0x00000000, "tRFC", 1},   {"MDCFG0", 0xFF000000, "tRFC", 256},
    {"MDCFG0", 0x00000000, "tXS", 1},    {"MDCFG0", 0x00FF0000, "tXS", 256},
    {"MDCFG0", 0x00000000, "tXP", 1},    {"MDCFG0", 0x0000E000, "tXP", 8},
    {"MDCFG0", 0x00000000, "tXPDLL", 1}, {"MDCFG0", 0x00001E00, "tXPDLL", 16},
    {"MDCFG0", 0x00000000, "tFAW", 1},   {"MDCFG0", 0x000001F0, "tFAW", 32},
    {"MDCFG0", 0x00000000, "tCL", 3},    {"MDCFG0", 0x00000008, "tCL", 11},
    {"MDCFG1", 0x00000000, "tRCD", 1},   {"MDCFG1", 0xE0000000, "tRCD", 8},
    {"MDCFG1", 0x00000000, "tRP", 1},    {"MDCFG1", 0x1C000000, "tRP", 8},
    {"MDCFG1", 0x00000000, "tRC", 1},    {"MDCFG1", 0x03E00000, "tRC", 32},
    {"MDCFG1", 0x00000000, "tRAS", 1},   {"MDCFG1", 0x001F0000, "tRAS", 32},
    {"MDCFG1", 0x00000000, "tRPA", 1},   {"MDCFG1", 0x1C008000, "tRPA", 9},
    {"MDCFG1", 0x00000000, "tWR", 1},    {"MDCFG1", 0x00000E00, "tWR", 8},
    {"MDCFG1", 0x00000000, "tMRD", 1},   {"MDCFG1", 0x000001E0, "tMRD", 16},
    {"MDCFG1", 0x00000000, "CWL", 2},    {"MDCFG1", 0x00000007, "CWL", 9},
    {"MDCFG2", 0x00000000, "tDLLK", 1},  {"MDCFG2", 0x01FF0000, "tDLLK", 512},
    {"MDCFG2", 0x00000000, "tRTP", 1},   {"MDCFG2", 0x000001C0, "tRTP", 8},
    {"MDCFG2", 0x00000000, "tWTR", 1},   {"MDCFG2", 0x00000038, "tWTR", 8},
    {"MDCFG2", 0x00000000, "tRRD", 1},   {"MDCFG2", 0x00000007, "tRRD", 8},
    {"MDPDC", 0x00000000, "tCKE", 1},    {"MDPDC", 0x00070000, "tCKE", 8},
    {"MDPDC", 0x00000000, "tCKSRX", 0},  {"MDPDC", 0x00000038, "tCKSRX", 7},
    {"MDPDC", 0x00000000, "tCKSRE", 0},  {"MDPDC", 0x00000007, "tCKSRE", 7},
    {"MDOR", 0x00000000, "tXPR", 1},     {"MDOR", 0x00FF0000, "tXPR", 256},
    {"MDOTC", 0x00000000, "tAOFPD", 1},  {"MDOTC", 0x38000000, "tAOFPD", 8},
    {"MDOTC", 0x00000000, "tAONPD", 1},  {"MDOTC", 0x07000000, "tAONPD", 8},
    {"MDOTC", 0x00000000, "tANPD", 1},   {"MDOTC", 0x00F00000, "tANPD", 16},
    {"MDOTC", 0x00000000, "tAXPD", 1},   {"MDOTC", 0x000F0000, "tAXPD", 16},
    {"MDOTC", 0x00000000, "tODTLon", 0}, {"MDOTC", 0x00007000, "tODTLon", 7},
    {"MDOTC", 0x00000000, "tODT_idle_off", 0}, {"MDOTC", 0x000001F0, "tODT_idle_off", 31},
    {"MDMISC", 0x00000000, "RALAT", 0},  {"MDMISC", 0x000001C0, "RALAT", 7},
    {"MDMISC", 0x00000000, "WALAT", 0},  {"MDMISC", 0x00030000, "WALAT", 3},
};

TEST(DdrDecode, EachTimingFieldAtBothEnds) {
    for (const FieldEnd& c : kFieldEnds) {
        SCOPED_TRACE(std::string(c.reg) + " " + c.name);
        const std::string text = "DATA 4 MMDC_P0_MDCTL 0x80190000\nDATA 4 MMDC_P0_" + std::string(c.reg) + " " +
                                 std::to_string(c.value) + "\n";
        const Outcome run = ddrsummary({writeFile("field.txt", text), "--format=json"});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string key = std::string("\"") + c.name + "\": {\"clocks\": " + std::to_string(c.clocks) + ",";
        EXPECT_NE(run.out.find(key), std::string::npos) << key;
    }
}

// A register the source never writes holds its reset value, and the output
// says so; --live reads every register as it is (below).
TEST(DdrDecode, AnUnwrittenRegisterIsDecodedAtItsResetValue) {
    std::vector<Write> writes;
    for (const Write& w : kBoardDcd)
        if (std::string(w.reg) != "MMDC_P0_MDOR" && std::string(w.reg) != "MMDC_P0_MDPDC") writes.push_back(w);
    const std::string path = writeFile("noreset.txt", dcdText(writes));
    const Outcome json = ddrsummary({path, "--format=json"});
    ASSERT_EQ(json.status, 0) << json.err;
    // MDOR 0x009F0E0E: tXPR 160 clocks; MDPDC 0x00030012: tCKE 4, tCKSRX 2, tCKSRE 2.
    for (const char* expected : {"\"tXPR\": {\"clocks\": 160,", "\"tCKE\": {\"clocks\": 4,", "\"tCKSRX\": {\"clocks\": 2,",
                                 "\"from_reset\": [\"MDPDC\", \"MDRWD\", \"MDOR\", \"MPRDDLCTL\", \"MPWRDLCTL\"]"})
        EXPECT_NE(json.out.find(expected), std::string::npos) << expected;
    const Outcome tree = ddrsummary({path});
    EXPECT_NE(tree.out.find("  At their reset values (not written): MDPDC, MDRWD, MDOR, MPRDDLCTL, MPWRDLCTL\n"),
              std::string::npos)
        << tree.out;
    const Outcome tsv = ddrsummary({path, "--format=tsv"});
    EXPECT_NE(tsv.out.find("0\treset\tMDOR\tMDOR\t31:0\t0x009F0E0E\t\t\n"), std::string::npos) << tsv.out;
}

TEST(DdrDecode, ClockFromTheSourceOrGiven) {
    // CBCDR's MMDC_CH0 divider at 1 (÷2) halves PLL2's 528 MHz.
    const std::string text = "DATA 4 CBCDR 0x00098D40\n" + dcdText(kBoardDcd);
    const Outcome fromCcm = ddrsummary({writeFile("halved.txt", text)});
    ASSERT_EQ(fromCcm.status, 0) << fromCcm.err;
    EXPECT_NE(fromCcm.out.find("at 264.000 MHz (MMDC_CH0_AXI"), std::string::npos) << fromCcm.out.substr(0, 200);
    const Outcome given = ddrsummary({writeFile("given.txt", dcdText(kBoardDcd)), "--clock", "400MHz"});
    EXPECT_NE(given.out.find("at 400.000 MHz (--clock)"), std::string::npos);
}

TEST(DdrDecode, SettingsTextTakesTheRegisterNames) {
    const Outcome run = ddrsummary({writeFile("settings.txt", "MMDC_P0_MDCTL 0x841A0000\nmmdc_p0_mdcfg0 0x898E79A5\n"
                                                          "IOMUXC_SW_PAD_CTL_PAD_DRAM_SDCLK_0 0x30\n")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("IOMUXC_SW_PAD_CTL_PAD_DRAM_SDCLK_0        0x00000030  drive 40 ohm"), std::string::npos);
}

TEST(DdrDecode, NoMmdcWriteIsOneLineAndExit1) {
    const std::string path = writeFile("clocks.txt", "DATA 4 CCGR0 0xFFFFFFFF\n");
    const Outcome run = ddrsummary({path});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "ddrsummary: " + path + ": no MMDC register is written: nothing to show of the DDR setup\n");
}

// The board DCD against its part: it holds, and each rule broken once is
// one finding.
struct Broken {
    const char* what;
    std::size_t index;  // the write of kBoardDcd changed, or past the end: removed below
    const char* reg;
    std::uint32_t value;
    const char* finding;
};
const Broken kBroken[] = {
    {"tRCD a clock short", 3, "MMDC_P0_MDCFG1", 0xDF328F64, "MMDC_P0_MDCFG1 tRCD (bits 31:29): 7 clocks (13.26 ns) < 13.75 ns = 8 clocks"},
    {"tRC overflowed to 1 clock", 3, "MMDC_P0_MDCFG1", 0xFC128F64, "MMDC_P0_MDCFG1 tRC (bits 25:21): 1 clocks (1.89 ns) < 48.75 ns = 26 clocks"},
    {"MR0 CL 7", 14, "MMDC_P0_MDSCR", 0x09308030, "MR0 to CS0: CAS latency 7, MDCFG0 tCL is 8 clocks"},
    {"MR0 WR 7", 14, "MMDC_P0_MDSCR", 0x07408030, "MR0 to CS0: write recovery 7, MDCFG1 tWR is 8 clocks"},
    {"MR2 CWL 5", 11, "MMDC_P0_MDSCR", 0x00008032, "MR2 to CS0: CWL 5, MDCFG1 CWL is 6 clocks"},
    {"MR1 Rtt_Nom 120", 13, "MMDC_P0_MDSCR", 0x00408031, "MR1 to CS0: Rtt_Nom 120 ohm, MPODTCTRL ODT0_INT_RES is 60 ohm"},
    {"CS0_END short", 7, "MMDC_P0_MDASP", 0x0000003F, "MMDC_P0_MDASP CS0_END: 63 ends CS0 at 2048 MiB"},
    {"4 banks", 8, "MMDC_P0_MDMISC", 0x00001760, "MMDC_P0_MDMISC DDR_4_BANK: 4 banks, the part has 8"},
    {"refresh at 64 kHz, 1 per period", 17, "MMDC_P0_MDREF", 0x00000000, "MMDC_P0_MDREF REF_SEL/REFR: a refresh every 15.625 us, over 7.8 us"},
    {"no ZQ", 15, "MMDC_P0_MDSCR", 0x00008000, "MMDC_P0_MDSCR CMD: no ZQ calibration command"},
    {"CON_REQ left set", 19, "MMDC_P0_MDSCR", 0x00008000, "MMDC_P0_MDSCR CON_REQ: not cleared at the end"},
    {"REF_SEL 2 with REF_CNT 0", 17, "MMDC_P0_MDREF", 0x00008000,
     "MMDC_P0_MDREF REF_CNT: 0 with REF_SEL 2 (a refresh period of REF_CNT clocks): no refresh period"},
    // 15 ns are 8 clocks at 528 MHz: the line names the 12-clock floor, not a ns figure the value meets.
    {"tMRD under its clock floor", 3, "MMDC_P0_MDCFG1", 0xFF328EE4,
     "MMDC_P0_MDCFG1 tMRD (bits 8:5): 8 clocks (15.15 ns) < 12 clocks, the floor of tMOD max(12 clocks, 15 ns)\n"},
};

TEST(DdrCheck, TheBoardDcdHoldsAndEachRuleBrokenOnceIsOneFinding) {
    const std::string part = writeFile("part.txt", kPart);
    const Outcome good = ddrsummary({"--check", "--part", part, writeFile("good.txt", dcdText(kBoardDcd))});
    EXPECT_EQ(good.status, 0) << good.out << good.err;
    EXPECT_EQ(good.out, "");
    for (const Broken& b : kBroken) {
        SCOPED_TRACE(b.what);
        std::vector<Write> writes = kBoardDcd;
        writes[b.index] = {b.reg, b.value};
        const Outcome run = ddrsummary({"--check", "--part", part, writeFile("broken.txt", dcdText(writes))});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.out.find(b.finding), std::string::npos) << run.out;
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
    }
}

TEST(DdrCheck, ConReqNotSetBeforeTheFirstCommand) {
    std::vector<Write> writes = kBoardDcd;
    writes[1] = {"MMDC_P0_MAPSR", 0x00001006};   // in place of CON_REQ set
    writes[11] = {"MMDC_P0_MDSCR", 0x00080032};  // MR2 without CON_REQ
    const Outcome run = ddrsummary({"--check", "--part", writeFile("part.txt", kPart), writeFile("conreq.txt", dcdText(writes))});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("MMDC_P0_MDSCR CON_REQ: not set before the first command"), std::string::npos) << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
}

TEST(DdrCheck, OrderTimingRegisterAfterTheFirstCommand) {
    std::vector<Write> writes = kBoardDcd;
    writes.insert(writes.begin() + 12, {"MMDC_P0_MDCFG0", 0x898E79A5});  // after MR2
    const Outcome run = ddrsummary({"--check", "--part", writeFile("part.txt", kPart), writeFile("late.txt", dcdText(writes))});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("MMDC_P0_MDCFG0: written after the first mode-register or ZQ command"), std::string::npos)
        << run.out;
}

TEST(DdrCheck, RefreshAtThe7_8UsEdge) {
    // REF_SEL 2: a refresh every REF_CNT DDR clocks. 4125 clocks at 528 MHz
    // are 7.8125 us, 64 ms over 8192 refreshes: the edge holds, one more clock not.
    for (const auto& [count, holds] : {std::pair{4125u, true}, std::pair{4126u, false}}) {
        std::vector<Write> writes = kBoardDcd;
        writes[17] = {"MMDC_P0_MDREF", count << 16 | 2u << 14};
        const Outcome run =
            ddrsummary({"--check", "--part", writeFile("part.txt", kPart), writeFile("edge.txt", dcdText(writes))});
        EXPECT_EQ(run.status, holds ? 0 : 1) << count << ": " << run.out;
    }
}

// U-Boot SPL's structs for the same board, with a macro for --cpp.
const char* const kUbootBoard = R"(/* board SPL DDR setup */
#define DRIVE 0x00000030
static struct mx6dq_iomux_ddr_regs board_ddr_ioregs = {
	.dram_sdclk_0 = DRIVE,
	.dram_sdclk_1 = DRIVE,
	.dram_cas = DRIVE,
	.dram_ras = DRIVE,
	.dram_reset = DRIVE,
	.dram_sdqs0 = DRIVE,
	.dram_dqm0 = DRIVE,
};
static struct mx6dq_iomux_grp_regs board_grp_ioregs = {
	.grp_ddr_type = 0x000C0000,
	.grp_ddrmode_ctl = 0x00020000,
	.grp_b0ds = DRIVE,
};
static struct mx6_mmdc_calibration board_calib = {
	.p0_mpwldectrl0 = 0x001F001F,
	.p0_mpwldectrl1 = 0x001F001F,
	.p1_mpwldectrl0 = 0x00440044,
	.p1_mpwldectrl1 = 0x00440044,
	.p0_mpdgctrl0 = 0x434B0350,
	.p0_mpdgctrl1 = 0x034C0359,
	.p1_mpdgctrl0 = 0x434B0350,
	.p1_mpdgctrl1 = 0x03650348,
	.p0_mprddlctl = 0x4436383B,
	.p1_mprddlctl = 0x39393341,
	.p0_mpwrdlctl = 0x35373933,
	.p1_mpwrdlctl = 0x48254A36,
};
static struct mx6_ddr3_cfg board_mem = {
	.mem_speed = 1600,
	.density = 4,
	.width = 16,
	.banks = 8,
	.rowaddr = 15,
	.coladdr = 10,
	.pagesz = 2,
	.trcd = TRC_D,
	.trcmin = 4875,
	.trasmin = 3500,
	.SRT = 0,
};
static struct mx6_ddr_sysinfo board_sysinfo = {
	.dsize = 2,
	.cs_density = 32,
	.ncs = 1,
	.cs1_mirror = 0,
	.rtt_wr = 0,
	.rtt_nom = 1,
	.walat = 0,
	.ralat = 5,
	.mif3_mode = 3,
	.bi_on = 1,
	.sde_to_rst = 0x10,
	.rst_to_cke = 0x23,
	.refsel = 1,
	.refr = 3,
};
)";

TEST(DdrPlan, UbootStructsGiveUbootsValues) {
    const std::string board = writeFile("board.c", kUbootBoard);
    const Outcome run = ddrsummary({"--plan", board, "--format=dcd", "--cpp", "-D", "TRC_D=1375"});
    ASSERT_EQ(run.status, 0) << run.err;
    // At 528 MHz U-Boot's period is 1893 ps (189 in its 10 ps steps).
    for (const char* line : {"DATA 4 0x021B000C 0x898E79A5    # MMDC_P0_MDCFG0", "DATA 4 0x021B0010 0xFF328F64    # MMDC_P0_MDCFG1",
                             "DATA 4 0x021B0014 0x01FF00DD    # MMDC_P0_MDCFG2", "DATA 4 0x021B0008 0x09444040    # MMDC_P0_MDOTC",
                             "DATA 4 0x021B0040 0x0000007F    # MMDC_P0_MDASP", "DATA 4 0x021B0030 0x008E1023    # MMDC_P0_MDOR",
                             "DATA 4 0x021B0000 0x041A0000    # MMDC_P0_MDCTL", "DATA 4 0x021B0000 0x841A0000    # MMDC_P0_MDCTL",
                             "DATA 4 0x021B001C 0x09408030", "DATA 4 0x021B0004 0x000255F6", "DATA 4 0x021B0004 0x000255F6",
                             "DATA 4 0x021B0004 0x000255F6", "DATA 4 0x021B0020 0x00005800",
                             "DATA 4 0x020E0798 0x000C0000    # IOMUXC_SW_PAD_CTL_GRP_DDR_TYPE",
                             "DATA 4 0x021B4850 0x48254A36    # MMDC_P1_MPWRDLCTL"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line;
    // Without --cpp the macro is a word, not a number.
    const Outcome raw = ddrsummary({"--plan", board});
    EXPECT_EQ(raw.status, 2);
    EXPECT_EQ(raw.err, "ddrsummary: " + board + ":4: .dram_sdclk_0: 'DRIVE' is no constant the tool knows (a macro needs --cpp and its definition)\n");
}

TEST(DdrPlan, AFieldOverflowIsRefusedNamingTheField) {
    // tRC 63 ns needs 34 clocks at 528 MHz: 33 does not fit MDCFG1's 5 bits.
    std::string board = kUbootBoard;
    board.replace(board.find(".trcmin = 4875"), 14, ".trcmin = 6300");
    const Outcome run = ddrsummary({"--plan", writeFile("over.c", board), "--cpp", "-D", "TRC_D=1375", "--format=dcd"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("tRC does not fit MDCFG1 bits 25:21: the field has 5 bits (0 to 31), the value needed is 33"),
              std::string::npos)
        << run.err;
}

TEST(DdrPlan, SeveralStructsOfOneKindNeedUse) {
    std::string board = kUbootBoard;
    board += "static struct mx6_ddr3_cfg other_mem = { .mem_speed = 1066, .density = 2, .width = 16, .banks = 8, "
             ".rowaddr = 14, .coladdr = 10, .pagesz = 2, .trcd = 1313, .trcmin = 5063, .trasmin = 3750 };\n";
    const std::string path = writeFile("two.c", board);
    const Outcome run = ddrsummary({"--plan", path, "--cpp", "-D", "TRC_D=1375"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("2 struct mx6_ddr3_cfg initializers (board_mem, other_mem): name the one to use with --use"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ddrsummary({"--plan", path, "--cpp", "-D", "TRC_D=1375", "--use", "other_mem"}).status, 0);
}

TEST(DdrPlan, RoundTripPlanDecodeCheck) {
    const std::string part = writeFile("rt-part.txt", kPart);
    for (const std::vector<std::string>& plan :
         {std::vector<std::string>{"--plan", part, "--format=dcd"},
          std::vector<std::string>{"--plan", writeFile("rt.c", kUbootBoard), "--format=dcd", "--cpp", "-D", "TRC_D=1375"}}) {
        const Outcome planned = ddrsummary(plan);
        ASSERT_EQ(planned.status, 0) << planned.err;
        const std::string dcd = writeFile("rt-dcd.txt", planned.out);
        const Outcome decoded = ddrsummary({dcd, "--format=json"});
        ASSERT_EQ(decoded.status, 0) << decoded.err;
        for (const char* timing : {"\"tCL\": {\"clocks\": 8,", "\"tRCD\": {\"clocks\": 8,", "\"tRP\": {\"clocks\": 8,",
                                   "\"tRC\": {\"clocks\": 26,", "\"tRAS\": {\"clocks\": 19,"})
            EXPECT_NE(decoded.out.find(timing), std::string::npos) << timing;
        const Outcome check = ddrsummary({"--check", "--part", part, dcd});
        EXPECT_EQ(check.status, 0) << check.out << check.err;
    }
}

// 4 GiB boards: one chip select of 4 GiB (CS0_END at its largest, 127) and
// two whose total passes the 3840 MiB the 6Quad maps. Each plans, holds its
// check, and says once how much memory is not addressable.
TEST(DdrPlan, FourGibBoardsPlanAndHoldWithANote) {
    const char* const k8Gb =
        "speed 1600 MT/s\ndensity 8 Gb\nwidth 16 bits\nbanks 8\nrows 16\ncolumns 10\npage 2 KB\n"
        "tAA 13.75 ns\ntRCD 13.75 ns\ntRP 13.75ns\ntRC 48.75 ns\ntRAS 35 ns\nbus_width 64 bits\nchip_selects 1\n";
    struct Board {
        std::string text;
        const char* mdasp;
        const char* note;
    };
    const Board boards[] = {
        {k8Gb, "DATA 4 0x021B0040 0x0000007F",
         "MMDC_P0_MDCTL: 4096 MiB on 1 chip select from 256 MiB reach past the 3840 MiB the 6Quad maps: "
         "256 MiB are not addressable"},
        {replaced(kPart, "chip_selects 1", "chip_selects 2"), "DATA 4 0x021B0040 0x00000047",
         "MMDC_P0_MDCTL: 4096 MiB on 2 chip selects from 256 MiB reach past the 3840 MiB the 6Quad maps: "
         "256 MiB are not addressable"},
    };
    for (const Board& b : boards) {
        SCOPED_TRACE(b.mdasp);
        const std::string part = writeFile("4g-part.txt", b.text);
        const Outcome planned = ddrsummary({"--plan", part, "--format=dcd"});
        ASSERT_EQ(planned.status, 0) << planned.err;
        EXPECT_NE(planned.out.find(b.mdasp), std::string::npos) << planned.out;
        EXPECT_EQ(planned.err, "ddrsummary: " + part + ": note: " + b.note + "\n");
        const std::string dcd = writeFile("4g-dcd.txt", planned.out);
        const Outcome check = ddrsummary({"--check", "--part", part, dcd});
        EXPECT_EQ(check.status, 0) << check.out;
        EXPECT_EQ(check.out, dcd + ": note: " + b.note + "\n");
    }
}

// Five DDR3 parts as boards use them (x8 and x16; 1066, 1333 and 1600;
// 528 and 400 MHz; normal and extended temperature; 1 and 2 chip selects;
// 32- and 64-bit): each plan holds its own check, takes tFAW and tRRD from
// the part's speed bin and page size, and decodes the same from the DCD
// compiled to bytes.
struct RoundTrip {
    const char* what;
    const char* part;
    const char* clock;
    unsigned tfaw, trrd;  // clocks: the figure of the bin and page, rounded up
};
const RoundTrip kRoundTrips[] = {
    {"x16 DDR3-1600 4 Gb, 64-bit, 1 CS, 528 MHz",
     "speed 1600\ndensity 4\nwidth 16\nrows 15\ncolumns 10\npage 2\ntAA 13.75\ntRCD 13.75\ntRP 13.75\ntRC 48.75\n"
     "tRAS 35\nbus_width 64\nchip_selects 1\n", "528MHz", 22, 4},  // 40 ns, max(4 clocks, 7.5 ns)
    {"x8 DDR3-1333 2 Gb, 64-bit, 2 CS, 528 MHz, extended",
     "speed 1333\ndensity 2\nwidth 8\nrows 15\ncolumns 10\npage 1\ntAA 13.5\ntRCD 13.5\ntRP 13.5\ntRC 49.5\n"
     "tRAS 36\ntemperature extended\nbus_width 64\nchip_selects 2\n", "528MHz", 16, 4},  // 30 ns, 6 ns
    {"x16 DDR3-1066 2 Gb, 32-bit, 1 CS, 400 MHz",
     "speed 1066\ndensity 2\nwidth 16\nrows 14\ncolumns 10\npage 2\ntAA 13.125\ntRCD 13.125\ntRP 13.125\n"
     "tRC 50.625\ntRAS 37.5\nbus_width 32\nchip_selects 1\n", "400MHz", 20, 4},  // 50 ns, 10 ns
    {"x8 DDR3-1600 4 Gb, 64-bit, 1 CS, 400 MHz, extended",
     "speed 1600\ndensity 4\nwidth 8\nrows 16\ncolumns 10\npage 1\ntAA 13.75\ntRCD 13.75\ntRP 13.75\ntRC 48.75\n"
     "tRAS 35\ntemperature extended\nbus_width 64\nchip_selects 1\n", "400MHz", 12, 4},  // 30 ns, 6 ns
    {"x16 DDR3-1333 1 Gb, 32-bit, 2 CS, 528 MHz",
     "speed 1333\ndensity 1\nwidth 16\nrows 13\ncolumns 10\npage 2\ntAA 13.5\ntRCD 13.5\ntRP 13.5\ntRC 49.5\n"
     "tRAS 36\nbus_width 32\nchip_selects 2\n", "528MHz", 24, 4},  // 45 ns, 7.5 ns
};

std::string jsonTiming(const std::string& json, const std::string& name) {
    const std::size_t at = json.find("\"" + name + "\": {\"clocks\": ");
    if (at == std::string::npos) return "";
    const std::size_t from = at + name.size() + 15;
    return json.substr(from, json.find(',', from) - from);
}

TEST(DdrPlan, FiveRealPartsRoundTrip) {
    for (const RoundTrip& c : kRoundTrips) {
        SCOPED_TRACE(c.what);
        const std::string part = writeFile("trip-part.txt", c.part);
        const Outcome planned = ddrsummary({"--plan", part, "--clock", c.clock, "--format=dcd"});
        ASSERT_EQ(planned.status, 0) << planned.err;
        const std::string text = writeFile("trip-dcd.txt", planned.out);
        const Outcome check = ddrsummary({"--check", "--part", part, "--clock", c.clock, text});
        EXPECT_EQ(check.status, 0) << check.out << check.err;
        const Outcome decoded = ddrsummary({text, "--clock", c.clock, "--format=json"});
        ASSERT_EQ(decoded.status, 0) << decoded.err;
        EXPECT_EQ(jsonTiming(decoded.out, "tFAW"), std::to_string(c.tfaw));
        EXPECT_EQ(jsonTiming(decoded.out, "tRRD"), std::to_string(c.trrd));
        const DcdCompileResult compiled = compileDcdText(planned.out);
        ASSERT_TRUE(compiled.errors.empty());
        std::string bytes(compiled.bytes.begin(), compiled.bytes.end());
        const Outcome binary = ddrsummary({writeFile("trip.dcd", bytes), "--clock", c.clock, "--format=tsv"});
        ASSERT_EQ(binary.status, 0) << binary.err;
        const Outcome fromText = ddrsummary({text, "--clock", c.clock, "--format=tsv"});
        EXPECT_EQ(tsvRows(binary.out, "timing"), tsvRows(fromText.out, "timing"));
        EXPECT_EQ(tsvRows(binary.out, "geometry"), tsvRows(fromText.out, "geometry"));
    }
}

// A part rated below the clock is refused, naming both; --clock plans a
// U-Boot description at that clock; a U-Boot description planned as U-Boot
// writes it names what its own check finds.
TEST(DdrPlan, TheClockAgainstThePartAndUboot) {
    const std::string slow = writeFile("slow-part.txt", replaced(kPart, "speed 1600 MT/s", "speed 800 MT/s"));
    const Outcome refused = ddrsummary({"--plan", slow, "--clock", "528MHz", "--format=dcd"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "ddrsummary: " + slow +
                               ": the part is DDR3-800, rated for at most 400.0 MHz; the DDR clock is 528.000 MHz\n");
    EXPECT_EQ(ddrsummary({"--plan", slow, "--format=dcd"}).status, 0);  // its own clock: 400 MHz

    const std::string board = writeFile("clock-board.c", kUbootBoard);
    const Outcome at400 = ddrsummary({"--plan", board, "--cpp", "-D", "TRC_D=1375", "--clock", "400MHz", "--format=dcd"});
    ASSERT_EQ(at400.status, 0) << at400.err;
    EXPECT_NE(at400.out.find("DDR clock 400 MHz"), std::string::npos);
    // tRFC 260 ns at 2500 ps is 104 clocks, raw 103 (0x67).
    EXPECT_NE(at400.out.find("DATA 4 0x021B000C 0x67"), std::string::npos) << at400.out;

    const std::string noRefresh =
        writeFile("norefresh.c", replaced(replaced(kUbootBoard, "\t.refsel = 1,\n", ""), "\t.refr = 3,\n", ""));
    const Outcome noted = ddrsummary({"--plan", noRefresh, "--cpp", "-D", "TRC_D=1375", "--format=dcd"});
    ASSERT_EQ(noted.status, 0) << noted.err;
    EXPECT_NE(noted.out.find("DATA 4 0x021B0020 0x00000000"), std::string::npos);
    EXPECT_EQ(noted.err, "ddrsummary: " + noRefresh +
                             ": note: MMDC_P0_MDREF REF_SEL/REFR: a refresh every 15.625 us, over 7.8 us\n");
    EXPECT_NE(noted.out.find("# note: MMDC_P0_MDREF REF_SEL/REFR: a refresh every 15.625 us"), std::string::npos);
}

// A plain part with a choice of its own (extended temperature, JEDEC figures
// given below their clock floors) still plans a DCD that holds its check:
// the refresh doubles at extended temperature, a figure keeps its max(N
// clocks, t) floor.
TEST(DdrPlan, APlainPartsOwnFiguresStillHoldItsCheck) {
    for (const char* extra : {"temperature extended\n", "tXPR 5 ns\ntXS 1 ns\ntMRD 1 ns\ntXPDLL 1 ns\n",
                              "tCKE 1 ns\ntXP 1 ns\ntRRD 1 ns\ntWTR 1 ns\ntRTP 1 ns\ntCKSRE 1 ns\ntCKSRX 1 ns\n"}) {
        SCOPED_TRACE(extra);
        const std::string part = writeFile("own-part.txt", std::string(kPart) + extra);
        const Outcome planned = ddrsummary({"--plan", part, "--format=dcd"});
        ASSERT_EQ(planned.status, 0) << planned.err;
        const Outcome check = ddrsummary({"--check", "--part", part, writeFile("own-dcd.txt", planned.out)});
        EXPECT_EQ(check.status, 0) << check.out << check.err;
    }
}

// A description saved by a Windows editor (UTF-8 with a byte order mark,
// UTF-16 with one) plans as the plain text does; broken UTF-16 is refused
// with the register sources' words.
std::string utf16le(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
}

TEST(DdrPlan, ADescriptionInAnyTextEncodingPlansAsPlainText) {
    const Outcome plain = ddrsummary({"--plan", writeFile("enc-part.txt", kPart), "--format=dcd"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    for (const std::string& saved : {"\xEF\xBB\xBF" + std::string(kPart), utf16le(kPart)}) {
        const Outcome run = ddrsummary({"--plan", writeFile("enc-part.txt", saved), "--format=dcd"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, plain.out);
    }
    const std::string half = writeFile("enc-half.txt", utf16le("speed 1600\n") + std::string("\x00\xD8", 2));
    const Outcome broken = ddrsummary({"--check", "--part", half, writeFile("enc-dcd.txt", dcdText(kBoardDcd))});
    EXPECT_EQ(broken.status, 2);
    EXPECT_EQ(broken.err, "ddrsummary: " + half + ": not text: UTF-16 with half a surrogate pair at byte 24\n");
}

struct BadDescription {
    const char* text;
    const char* message;  // after "ddrsummary: FILE"
};
const BadDescription kBadDescriptions[] = {
    {"speed 1600\nspeeed 1600\n", ":2: unknown key 'speeed'"},
    {"speed 1600\ndensity 3 Gb\n", ":2: density 3 is out of range (1, 2, 4 or 8 Gb)"},
    {"speed 1600\ntRCD 13.75 MHz\n", ":2: tRCD is in ns, not 'MHz'"},
    {"speed 1600 MT/s\ndensity 4 Gb\nwidth 16\nrows 15\ncolumns 10\npage 2\ntAA 13.75\ntRCD 13.75\ntRP 13.75\ntRC 48.75\n",
     ": the part's tRAS is missing"},
    {"speed 1600 MT/s\ndensity 4 Gb\nwidth 8\nrows 15\ncolumns 10\npage 1\ntAA 13.75\ntRCD 13.75\ntRP 13.75\ntRC 48.75\ntRAS 35\n",
     ": rows 15, columns 10 and 8 banks of x8 make 2048 Mb, the part's density is 4 Gb"},
    {"speed 1600 MT/s\ndensity 4 Gb\nwidth 16\nrows 15\ncolumns 10\npage 2\ntAA 13.75\ntRCD 13.75\ntRP 13.75\ntRC 48.75\ntRAS 35\n"
     "ref_sel 0\nrefr 0\n",
     ": ref_sel 0 and refr 0 refresh every 15.625 us, over the 7.8 us DDR3 allows"},
    {"speed 1600 MT/s\ndensity 4 Gb\nwidth 16\nrows 15\ncolumns 10\npage 2\ntAA 13.75\ntRCD 13.75\ntRP 13.75\ntRC 48.75\ntRAS 35\n"
     "temperature extended\nrefr 3\n",
     ": ref_sel 1 and refr 3 refresh every 7.812 us, over the 3.9 us DDR3 allows at extended temperature"},
    // A key or register given twice names both lines.
    {"speed 1600\n# again\nspeed 1333\n", ":3: speed given again (first on line 1)"},
    {"MMDC_P0_MPDGCTRL0 1\nspeed 1600\nmmdc_p0_mpdgctrl0 2\n", ":3: mmdc_p0_mpdgctrl0 given again (first on line 1)"},
    // Figures checked before any arithmetic scales them.
    {"speed 1600\ntXP 1e20 ns\n", ":2: tXP 1e20 is out of range (above 0 to 1000 ns)"},
    {"speed 1600\ntDLLK 1e19\n", ":2: tDLLK 1e19 is out of range (1 to 4096)"},
    {"speed 1600\ntRFC -0 ns\n", ":2: tRFC -0 is out of range (above 0 to 1000 ns)"},
    {"static struct mx6_ddr3_cfg m = {\n .mem_speed = 1600,\n .trcmn = 4875,\n};\n",
     ":3: unknown field .trcmn in struct mx6_ddr3_cfg"},
    {"static struct mx6_ddr3_cfg m = { .mem_speed = 1600, .density = 3, .width = 16, .rowaddr = 15, .coladdr = 10, "
     ".pagesz = 2, .trcd = 1375, .trcmin = 4875, .trasmin = 3500 };\n",
     ": .density = 3 is out of range (1, 2, 4 or 8 Gb)"},
    // The U-Boot form read as C: an #if needs the preprocessor, a stray '};'
    // or a field out of its C type is named, never dropped or cut.
    {"#ifdef BIG\nstatic struct mx6_ddr3_cfg m = { .mem_speed = 1600 };\n#endif\n",
     ":1: #ifdef needs --cpp (an #if is never read as both its branches)"},
    {"static struct mx6_ddr3_cfg m = {\n .mem_speed = 1600,\n};\n .trcmin = 4875,\n};\n",
     ":4: .trcmin = ... outside any struct initializer (after a stray '};'?)"},
    {"static struct mx6_ddr3_cfg m = { .mem_speed = 1600 };\n};\n", ":2: a '}' that closes nothing (a stray '};'?)"},
    {"static struct mx6_ddr3_cfg m = {\n .trcmin = 70000,\n};\n", ":2: .trcmin = 70000 does not fit its 16-bit field (0 to 65535)"},
    {"static struct mx6_ddr3_cfg m = {\n .trcmin = 1 / (2 - 2),\n};\n", ":2: .trcmin: a division by zero"},
    {"static struct mx6_ddr3_cfg m = {\n .trcmin = 1 << 64,\n};\n", ":2: .trcmin: a shift by 64 bits"},
};

TEST(DdrBadInput, OneLineAndExit2) {
    for (const BadDescription& c : kBadDescriptions) {
        SCOPED_TRACE(c.text);
        const std::string path = writeFile("bad.txt", c.text);
        const Outcome run = ddrsummary({"--check", "--part", path, writeFile("good.txt", dcdText(kBoardDcd))});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "ddrsummary: " + path + c.message + "\n");
        EXPECT_EQ(run.out, "");
    }
    const Outcome badDcd = ddrsummary({writeFile("baddcd.txt", "DATA 4 MMDC_P0_MDCTL 0x1\nDATA 4 NOT_A_REG 1\n")});
    EXPECT_EQ(badDcd.status, 1);
    EXPECT_NE(badDcd.err.find("baddcd.txt:2: address: 'NOT_A_REG' is not a number"), std::string::npos) << badDcd.err;
}

// An option that does nothing in the mode given is refused, as the
// preprocessor's options are without --cpp.
TEST(DdrCommandLine, AnOptionThatDoesNothingInTheModeIsRefused) {
    const std::string part = writeFile("cl-part.txt", kPart);
    const std::string dcd = writeFile("cl-dcd.txt", dcdText(kBoardDcd));
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--plan", part, "--hex"}, "--hex applies to a DCD text SOURCE, not to --plan"},
        {{"--plan", part, "--form=dcd-text"}, "--form applies to a SOURCE, not to --plan"},
        {{"--plan", part, "-D", "X=1"}, "-D applies to --cpp only"},
        {{"--plan", part, "-I", "."}, "-I applies to --cpp only"},
        {{"--plan", part, "--include", "board.h"}, "--include applies to --cpp only"},
        {{"--plan", part, "--cpp-time-limit=5"}, "--cpp-time-limit and --cpp-memory-limit apply to --cpp only"},
        {{dcd, "--cpp-memory-limit=64"}, "--cpp-time-limit and --cpp-memory-limit apply to --cpp only"},
        {{"--plan", part, "--cpp", "--cpp-memory-limit=10"}, "--cpp-memory-limit takes MiB from 64 to 1048576, not \"10\""},
        {{"--check", "--part", part, "--format=json", dcd}, "--format applies to a decode or --plan; --check prints one line per finding"},
        {{dcd, "--use", "board_mem"}, "--use applies to a description (--plan or --part)"},
        {{"--live", "--hex"}, "--hex applies to a SOURCE, not to --live"},
        {{"--live", "--cpp"}, "--cpp applies to a SOURCE or description, not to --live"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Outcome run = ddrsummary(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, std::string("ddrsummary: ") + c.message + "\nTry 'ddrsummary --help'.\n");
        EXPECT_EQ(run.out, "");
    }
}

// --include, --cpp-time-limit and --cpp-memory-limit reach the preprocessor
// as clocksummary and dcdcompile pass them.
TEST(DdrCommandLine, PreprocessorOptionsAsTheSiblingsTakeThem) {
    const std::string board = writeFile("inc-board.c", kUbootBoard);
    const std::string header = writeFile("inc-board.h", "#define TRC_D 1375\n");
    const Outcome run = ddrsummary({"--plan", board, "--format=dcd", "--cpp", "--include", header,
                                    "--cpp-time-limit=20", "--cpp-memory-limit=512"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("DATA 4 0x021B0010 0xFF328F64    # MMDC_P0_MDCFG1"), std::string::npos);
}

// C integer constant expressions and U-Boot's DDR and pad vocabulary, as
// board files write their values: each row's value must read as the number.
struct Expression {
    const char* text;
    std::uint32_t value;
};
const Expression kExpressions[] = {
    {"PAD_CTL_DSE_40ohm", 0x30},
    {"PAD_CTL_DSE_48ohm | PAD_CTL_HYS", 0x10028},
    {"(2 << 16)", 0x20000},
    {"0x30UL", 0x30},
    {"010", 8},
    {"64 / 32 - 1", 1},
    {"7 % 4 * 3 + 1", 10},
    {"~0x30 & 0xFF", 0xCF},
    {"0xF0 ^ 0x3C", 0xCC},
    {"(u8)0x1234", 0x34},
    {"(unsigned long)(1 + 2)", 3},
    {"sizeof(u32) * 8", 32},
    {"sizeof(unsigned short)", 2},
    {"1 ? 2 : 3", 2},
    {"0 ? 2 : 3 > 2 ? 4 : 5", 4},
    {"1 && 0 || 1", 1},
    {"5 >= 5 == 1", 1},
    {"BIT(17) | PAD_CTL_DSE_40ohm", 0x20030},
    {"-(-7)", 7},
    {"DDR_TYPE_DDR3", 0},
};

std::string ubootBoardWith(const std::string& field, const std::string& value) {
    std::string board = kUbootBoard;
    const std::size_t at = board.find("\t." + field + " = ");
    const std::size_t end = board.find(",\n", at);
    return board.replace(at, end - at, "\t." + field + " = " + value);
}

TEST(DdrBoardFile, ConstantExpressionsAndTheVocabulary) {
    for (const Expression& e : kExpressions) {
        SCOPED_TRACE(e.text);
        // The value stands for a pad register and in a sysinfo field.
        const std::string board = ubootBoardWith("dram_cas", e.text);
        const Outcome run = ddrsummary({"--plan", writeFile("expr.c", board), "--format=dcd", "--cpp", "-D", "TRC_D=1375"});
        ASSERT_EQ(run.status, 0) << run.err;
        char line[64];
        std::snprintf(line, sizeof line, "DATA 4 0x020E056C 0x%08X", e.value);
        EXPECT_NE(run.out.find(line), std::string::npos) << line;
    }
}

// A board file as it is: U-Boot's headers it cannot have, its own header
// beside it, a part without .width or .banks, the sysinfo set at run time
// before the call, an #if on the SPL build; --cpp reads it, the plan is the
// board's.
TEST(DdrBoardFile, ABoardFileAsItIs) {
    writeFile("bf-own.h", "#include <linux/types.h>\n#define BOARD_DRIVE PAD_CTL_DSE_40ohm\n");
    const std::string boardFile = R"(#include <common.h>
#include <asm/arch/mx6-ddr.h>
#include "ddr_test_bf-own.h"
#if IS_ENABLED(CONFIG_SPL_BUILD)
static struct mx6dq_iomux_ddr_regs ddr_ioregs = {
	.dram_sdclk_0 = BOARD_DRIVE,
	.dram_cas = BOARD_DRIVE,
};
static struct mx6dq_iomux_grp_regs grp_ioregs = {
	.grp_ddr_type = 0x000C0000,
	.grp_ddrmode_ctl = (2 << 16),
};
static struct mx6_mmdc_calibration calib = {
	.p0_mpwldectrl0 = 0x001F001F,
};
static struct mx6_ddr3_cfg mem = {
	.mem_speed = 1600,
	.density = 4,
	.rowaddr = 14,
	.coladdr = 10,
	.pagesz = 2,
	.trcd = 1375,
	.trcmin = 4875,
	.trasmin = 3500,
};
static struct mx6_ddr_sysinfo sysinfo = {
	.cs_density = 32,
	.ncs = 1,
	.rtt_nom = 1,
	.ralat = 5,
	.mif3_mode = 3,
	.bi_on = 1,
	.sde_to_rst = 0x10,
	.rst_to_cke = 0x23,
	.refsel = 1,
	.refr = 3,
	.ddr_type = DDR_TYPE_DDR3,
};

static void spl_dram_init(int width)
{
	mem.rowaddr = 15;
	sysinfo.dsize = width / 32;
	mx6dq_dram_iocfg(width, &ddr_ioregs, &grp_ioregs);
	mx6_dram_cfg(&sysinfo, &calib, &mem);
}
#endif
)";
    const std::string path = writeFile("bf-board.c", boardFile);
    // sysinfo.dsize comes from the width the board passes at run time.
    const Outcome unknown = ddrsummary({"--plan", path, "--cpp"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("sysinfo.dsize is set at run time to what is no constant ('width' is no constant the "
                               "tool knows): give it with --use sysinfo.dsize=VALUE"),
              std::string::npos)
        << unknown.err;
    const Outcome run = ddrsummary({"--plan", path, "--cpp", "--use", "width=64", "--format=dcd"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* line : {"DATA 4 0x021B0000 0x041A0000", "DATA 4 0x020E056C 0x00000030", "DATA 4 0x020E0750 0x00020000",
                             "DATA 4 0x021B0040 0x0000007F"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    // Without --cpp the #if is refused, never read as both branches.
    const Outcome raw = ddrsummary({"--plan", path});
    EXPECT_EQ(raw.status, 2);
    EXPECT_EQ(raw.err, "ddrsummary: " + path + ":4: #if needs --cpp (an #if is never read as both its branches)\n");
    // Saved as UTF-16, it goes through the preprocessor the same.
    const Outcome wide = ddrsummary({"--plan", writeFile("bf-wide.c", utf16le(boardFile)), "--cpp", "--use", "width=64",
                                     "--format=dcd"});
    EXPECT_EQ(wide.status, 0) << wide.err;
    EXPECT_EQ(wide.out.substr(wide.out.find('\n')), run.out.substr(run.out.find('\n')));
}

// Two values set at run time for one field are the board's choice: named,
// never the last one taken.
TEST(DdrBoardFile, AFieldSetToSeveralValuesAtRunTimeNeedsUse) {
    std::string board = kUbootBoard;
    board += "void init(int big) {\n\tif (big)\n\t\tboard_mem.rowaddr = 16;\n\telse\n\t\tboard_mem.rowaddr = 14;\n"
             "\tmx6_dram_cfg(&board_sysinfo, &board_calib, &board_mem);\n}\n";
    const std::string path = writeFile("rt.c", board);
    const Outcome run = ddrsummary({"--plan", path, "--cpp", "-D", "TRC_D=1375"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "ddrsummary: " + path + ": board_mem.rowaddr is set at run time to 16 on line 62, 14 on line 64: "
                       "give the board's with --use board_mem.rowaddr=VALUE\n");
    const Outcome chosen = ddrsummary({"--plan", path, "--cpp", "-D", "TRC_D=1375", "--use", "board_mem.rowaddr=14",
                                       "--format=dcd"});
    ASSERT_EQ(chosen.status, 0) << chosen.err;
    EXPECT_NE(chosen.out.find("DATA 4 0x021B0000 0x031A0000"), std::string::npos) << chosen.out;
}

// U-Boot's own DDR3 setup (arch/arm/mach-imx/mx6/ddr.c), run on the host
// against stand-in registers for i.MX 6Quad/6Dual board memory variants in
// U-Boot's tree, wrote these values. Each row: the board's mx6_ddr3_cfg
// (mem_speed density rowaddr coladdr pagesz trcd trcmin trasmin SRT) and
// mx6_ddr_sysinfo (dsize cs_density ncs cs1_mirror bi_on rtt_nom rtt_wr
// ralat walat mif3_mode rst_to_cke sde_to_rst pd_fast_exit refsel refr),
// then the last value U-Boot wrote to MDCFG0 MDCFG1 MDCFG2 MDOTC MDMISC MDOR
// MDASP MDCTL MDPDC MDREF MPODTCTRL. The plan from the same numbers must
// write the same.
struct UbootRun {
    const char* board;
    std::uint32_t part[9];
    std::uint32_t sysinfo[15];
    std::uint32_t registers[11];
};
const UbootRun kUbootRuns[] = {
    {"wandboard-q", {1600, 4, 15, 10, 2, 1375, 4875, 3500, 0}, {2, 32, 1, 0, 1, 1, 0, 5, 0, 3, 35, 16, 0, 1, 3},
     {0x898E79A5, 0xFF328F64, 0x01FF00DD, 0x09444040, 0x00001740, 0x008E1023, 0x0000007F, 0x841A0000, 0x000255F6, 0x00005800, 0x00022227}},
    {"mccmon6-q", {1600, 4, 15, 10, 2, 1375, 4875, 3500, 0}, {2, 32, 1, 0, 1, 1, 0, 5, 0, 3, 35, 16, 0, 0, 0},
     {0x898E79A5, 0xFF328F64, 0x01FF00DD, 0x09444040, 0x00001740, 0x008E1023, 0x0000007F, 0x841A0000, 0x000255F6, 0x00000000, 0x00022227}},
    {"display5", {1600, 2, 14, 10, 2, 1375, 4875, 3500, 0}, {2, 32, 1, 0, 1, 2, 1, 5, 1, 3, 35, 16, 1, 1, 7},
     {0x545979A5, 0xFF328F64, 0x01FF00DD, 0x09444040, 0x00011740, 0x00591023, 0x0000007F, 0x831A0000, 0x00025576, 0x00007800, 0x00011117}},
    {"udoo-q", {1066, 2, 14, 10, 2, 1375, 4875, 3500, 0}, {2, 32, 1, 0, 1, 2, 2, 5, 0, 3, 35, 16, 0, 1, 7},
     {0x545979A5, 0xFF328F64, 0x01FF00DD, 0x09444040, 0x00001740, 0x00591023, 0x0000007F, 0x831A0000, 0x000255F6, 0x00007800, 0x00011117}},
    {"kp_imx6q_tpc", {1600, 4, 15, 10, 2, 1375, 4875, 3500, 0}, {2, 32, 1, 0, 1, 2, 1, 5, 1, 3, 35, 16, 1, 1, 7},
     {0x898E79A5, 0xFF328F64, 0x01FF00DD, 0x09444040, 0x00011740, 0x008E1023, 0x0000007F, 0x841A0000, 0x00025576, 0x00007800, 0x00011117}},
    {"cuboxi-q-2g", {1600, 4, 16, 10, 2, 1375, 4875, 3500, 0}, {2, 32, 1, 0, 1, 1, 1, 5, 1, 3, 35, 16, 0, 1, 7},
     {0x898E79A5, 0xFF328F64, 0x01FF00DD, 0x09444040, 0x00011740, 0x008E1023, 0x0000007F, 0x851A0000, 0x000255F6, 0x00007800, 0x00022227}},
    {"cuboxi-d-1g", {1600, 2, 14, 10, 2, 1375, 4875, 3500, 0}, {2, 32, 1, 0, 1, 1, 1, 5, 1, 3, 35, 16, 0, 1, 7},
     {0x545979A5, 0xFF328F64, 0x01FF00DD, 0x09444040, 0x00011740, 0x00591023, 0x0000007F, 0x831A0000, 0x000255F6, 0x00007800, 0x00022227}},
    {"novena", {1600, 4, 16, 10, 2, 1375, 4875, 3500, 0}, {2, 32, 1, 0, 1, 1, 0, 5, 0, 3, 35, 16, 0, 1, 7},
     {0x898E79A5, 0xFF328F64, 0x01FF00DD, 0x09444040, 0x00001740, 0x008E1023, 0x0000007F, 0x851A0000, 0x000255F6, 0x00007800, 0x00022227}},
    {"pcm058", {1600, 2, 14, 10, 2, 1375, 4875, 3500, 1}, {2, 32, 1, 0, 1, 1, 1, 5, 1, 3, 35, 16, 0, 1, 7},
     {0x545979A5, 0xFF328F64, 0x01FF00DD, 0x09444040, 0x00011740, 0x00591023, 0x0000007F, 0x831A0000, 0x000255F6, 0x00007800, 0x00022227}},
    {"dh-2g-1066", {1600, 2, 14, 10, 2, 1375, 5863, 3750, 0}, {2, 32, 1, 1, 1, 1, 1, 5, 1, 3, 35, 16, 0, 1, 3},
     {0x545979A5, 0xFFF38F64, 0x01FF00DD, 0x09444040, 0x00091740, 0x00591023, 0x0000007F, 0x831A0000, 0x000255F6, 0x00005800, 0x00022227}},
    {"dh-4g-1066", {1600, 4, 15, 10, 2, 1375, 4875, 3500, 0}, {2, 32, 1, 1, 1, 1, 1, 5, 1, 3, 35, 16, 0, 1, 3},
     {0x898E79A5, 0xFF328F64, 0x01FF00DD, 0x09444040, 0x00091740, 0x008E1023, 0x0000007F, 0x841A0000, 0x000255F6, 0x00005800, 0x00022227}},
    {"lxr2", {1600, 1, 13, 10, 2, 1375, 4875, 3500, 1}, {2, 6, 2, 1, 1, 1, 1, 5, 1, 3, 35, 16, 0, 1, 7},
     {0x3A3F79A5, 0xFF328F64, 0x01FF00DD, 0x09444040, 0x00091740, 0x003F1023, 0x00000017, 0xC21A0000, 0x000255F6, 0x00007800, 0x00022227}},
    {"apalis", {1066, 2, 14, 10, 2, 1312, 4812, 3500, 0}, {2, 32, 1, 0, 1, 0, 2, 5, 0, 3, 35, 16, 1, 1, 3},
     {0x545979A4, 0xDB328F64, 0x01FF00DD, 0x09444040, 0x00001740, 0x00591023, 0x0000007F, 0x831A0000, 0x00025576, 0x00005800, 0x00000000}},
    {"apalis-it", {1066, 4, 15, 10, 2, 1312, 4812, 3500, 1}, {2, 32, 1, 0, 1, 1, 1, 5, 0, 3, 35, 16, 1, 1, 7},
     {0x898E79A4, 0xDB328F64, 0x01FF00DD, 0x09444040, 0x00001740, 0x008E1023, 0x0000007F, 0x841A0000, 0x00025576, 0x00007800, 0x00022227}},
    {"pico-imx6-q", {800, 4, 15, 10, 2, 1500, 5250, 3750, 0}, {1, 32, 1, 0, 1, 1, 0, 5, 0, 3, 35, 16, 0, 0, 0},
     {0x676B5333, 0xB68E8B64, 0x01FF00DB, 0x00444040, 0x00001740, 0x006B1023, 0x0000007F, 0x84190000, 0x000255ED, 0x00000000, 0x00022227}},
    {"engicam-q", {1066, 2, 13, 10, 2, 1375, 4875, 3500, 0}, {2, 32, 1, 0, 1, 2, 2, 5, 0, 3, 35, 16, 0, 0, 0},
     {0x545979A5, 0xFF328F64, 0x01FF00DD, 0x09444040, 0x00001740, 0x00591023, 0x0000007F, 0x821A0000, 0x000255F6, 0x00000000, 0x00011117}},
};

TEST(DdrPlan, UbootsOwnValuesForRealBoards) {
    static const char* const kPartFields[] = {"mem_speed", "density", "rowaddr", "coladdr", "pagesz",
                                              "trcd",      "trcmin",  "trasmin", "SRT"};
    static const char* const kSysinfoFields[] = {"dsize",  "cs_density", "ncs",       "cs1_mirror", "bi_on",
                                                 "rtt_nom", "rtt_wr",    "ralat",     "walat",      "mif3_mode",
                                                 "rst_to_cke", "sde_to_rst", "pd_fast_exit", "refsel", "refr"};
    static const char* const kRegisters[] = {"0x021B000C", "0x021B0010", "0x021B0014", "0x021B0008",
                                             "0x021B0018", "0x021B0030", "0x021B0040", "0x021B0000",
                                             "0x021B0004", "0x021B0020", "0x021B0818"};
    for (const UbootRun& run : kUbootRuns) {
        SCOPED_TRACE(run.board);
        std::string board = "static struct mx6_ddr3_cfg mem = {\n";
        for (std::size_t i = 0; i < 9; ++i) board += std::string("\t.") + kPartFields[i] + " = " + std::to_string(run.part[i]) + ",\n";
        board += "};\nstatic struct mx6_ddr_sysinfo sysinfo = {\n";
        for (std::size_t i = 0; i < 15; ++i)
            board += std::string("\t.") + kSysinfoFields[i] + " = " + std::to_string(run.sysinfo[i]) + ",\n";
        board += "};\nstatic struct mx6_mmdc_calibration calib = { .p0_mpwldectrl0 = 0 };\n";
        const Outcome planned = ddrsummary({"--plan", writeFile("uboot-run.c", board), "--format=dcd"});
        ASSERT_EQ(planned.status, 0) << planned.err;
        for (std::size_t i = 0; i < 11; ++i) {
            // The last write of the register is what U-Boot left in it.
            const std::size_t at = planned.out.rfind(std::string("DATA 4 ") + kRegisters[i] + " ");
            ASSERT_NE(at, std::string::npos) << kRegisters[i];
            char expected[32];
            std::snprintf(expected, sizeof expected, "0x%08X", run.registers[i]);
            EXPECT_EQ(planned.out.substr(at + 18, 10), expected) << kRegisters[i];
        }
    }
}

// --cpp preprocesses C, never a KEY VALUE description, whose # comments are
// no C; an #if there is refused.
TEST(DdrBoardFile, CppLeavesAPlainDescriptionAlone) {
    const std::string part = writeFile("cpp-plain.txt", std::string("# the board's part\n") + kPart);
    const Outcome plain = ddrsummary({"--plan", part, "--format=dcd"});
    const Outcome cpp = ddrsummary({"--plan", part, "--format=dcd", "--cpp"});
    ASSERT_EQ(cpp.status, 0) << cpp.err;
    EXPECT_EQ(cpp.out, plain.out);
    const std::string conditional = writeFile("cpp-if.txt", std::string("#if 0\n") + kPart + "#endif\n");
    const Outcome refused = ddrsummary({"--plan", conditional, "--cpp"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "ddrsummary: " + conditional + ":1: #if in KEY VALUE text, where # starts a comment: both "
                           "branches would be read (--cpp preprocesses C, U-Boot's struct initializers)\n");
}

// A stand-in board for --live: each block the tool maps is a zeroed 4096-byte
// buffer at its physical address; a block can be made to fail its mapping.
namespace standin {
std::map<std::uint64_t, std::vector<std::uint32_t>> blocks;
std::uint64_t failing = 0;
int mapped = 0;
int released = 0;

void* map(std::uint64_t physical, std::uint32_t length, std::uint32_t) {
    if (physical == failing) return nullptr;
    std::vector<std::uint32_t>& block = blocks[physical];
    block.resize(length / 4);
    ++mapped;
    return block.data();
}
std::uint32_t release(void*, std::uint32_t) {
    ++released;
    return 0;
}
const char* lastFailure() { return "Permission denied"; }

Outcome run(const std::vector<std::string>& args) {
    Outcome result{0, {}, {}};
    const ddr::DdrBoardAccess board{map, release, lastFailure};
    result.status = ddr::runDdrSummary(
        args, board, [&](const std::string& t) { result.out += t; }, [&](const std::string& t) { result.err += t; });
    return result;
}
}  // namespace standin


// --live reads the MMDC as the board DCD left it and shows the same geometry
// and timings (channel 0; --live shows channel 1 too, as its registers are);
// every block mapped is released, also when a later one fails.
TEST(DdrLive, ReadsTheBoardAsTheDcdLeftItAndReleasesEveryMapping) {
    standin::blocks.clear();
    standin::failing = 0;
    std::vector<std::uint32_t>& channel0 = standin::blocks[ddrregs::kMmdcChannelBase[0]];
    channel0.assign(ddrregs::kMmdcChannelLength / 4, 0);
    for (const Write& w : kBoardDcd) {
        const std::string name = std::string(w.reg).substr(std::string("MMDC_P0_").size());
        const auto row = std::find_if(std::begin(ddrregs::kMmdcRegisters), std::end(ddrregs::kMmdcRegisters),
                                      [&](const ddrregs::MmdcRegister& r) { return name == r.name; });
        ASSERT_NE(row, std::end(ddrregs::kMmdcRegisters)) << name;
        channel0[row->offset / 4] = w.value;
    }
    standin::mapped = standin::released = 0;
    const Outcome live = standin::run({"--live", "--clock", "528MHz", "--format=tsv"});
    ASSERT_EQ(live.status, 0) << live.err;
    EXPECT_EQ(standin::mapped, 5);
    EXPECT_EQ(standin::released, 5);
    const Outcome file = ddrsummary({"--clock", "528MHz", "--format=tsv", writeFile("live.txt", dcdText(kBoardDcd))});
    ASSERT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(tsvRows(live.out, "geometry"), tsvRows(file.out, "geometry"));
    EXPECT_FALSE(tsvRows(live.out, "timing").empty());
    EXPECT_EQ(tsvRows(live.out, "timing"), tsvRows(file.out, "timing"));
    EXPECT_TRUE(tsvRows(live.out, "reset").empty()) << live.out;

    standin::failing = ddrregs::kIomuxcPhysicalBase;
    standin::mapped = standin::released = 0;
    const Outcome refused = standin::run({"--live"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "ddrsummary: --live: cannot map the IOMUXC (the DDR pads) (physical 0x020E0000, 4096 bytes): "
                           "Permission denied\n");
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(standin::mapped, 2);
    EXPECT_EQ(standin::released, 2);
}

// A file name reaches the terminal escaped, as clocksummary prints it: an
// escape sequence in a name must not recolour or move the user's terminal.
TEST(DdrBadInput, AFileNameWithControlBytesIsPrintedEscaped) {
    const std::string missing = ::testing::TempDir() + "ddr_test_no\x1b[31mfile";
    const Outcome none = ddrsummary({missing});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "ddrsummary: " + ::testing::TempDir() + "ddr_test_no\\x1b[31mfile: cannot open: No such file or directory\n");
    const Outcome shown = ddrsummary({writeFile("board\x1b[2J.txt", dcdText(kBoardDcd))});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out.find('\x1b'), std::string::npos);
    EXPECT_NE(shown.out.find("ddr_test_board\\x1b[2J.txt at 528.000 MHz"), std::string::npos) << shown.out;
}

TEST(DdrManual, TheWorkedExampleHolds) {
    const std::string samples = BOARD_TOOLS_SAMPLES;
    const Outcome decoded = ddrsummary({samples + "/ddr-board-dcd.txt"});
    EXPECT_EQ(decoded.status, 0) << decoded.err;
    const Outcome check = ddrsummary({"--check", "--part", samples + "/ddr-part.txt", samples + "/ddr-board-dcd.txt"});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(std::count(check.out.begin(), check.out.end(), '\n'), 1) << check.out;
    EXPECT_NE(check.out.find("MMDC_P0_MDCFG1 tRCD (bits 31:29): 7 clocks (13.26 ns) < 13.75 ns = 8 clocks"),
              std::string::npos)
        << check.out;
    // The planned DCD: it compiles to a DCD the boot ROM takes, and holds.
    const Outcome plan = ddrsummary({"--plan", samples + "/ddr-part.txt", "--format=dcd"});
    ASSERT_EQ(plan.status, 0) << plan.err;
    const DcdCompileResult compiled = compileDcdText(plan.out);
    EXPECT_TRUE(compiled.errors.empty());
    EXPECT_TRUE(compiled.warnings.empty());
    EXPECT_FALSE(compiled.bytes.empty());
    EXPECT_EQ(ddrsummary({"--check", "--part", samples + "/ddr-part.txt", writeFile("plan.txt", plan.out)}).status, 0);
}

}  // namespace
