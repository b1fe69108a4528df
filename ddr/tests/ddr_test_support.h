#pragma once
// What ddrsummary's tests share: a run of the whole program over files
// written here, and the board the tests describe (its part, its DCD and
// U-Boot's structs for it).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ddr_run.h"

namespace ddrtest {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

inline Outcome ddrsummary(const std::vector<std::string>& args) {
    Outcome run{0, {}, {}};
    const ddr::DdrBoardAccess noBoard{nullptr, nullptr, nullptr, "no board in the tests"};
    run.status = ddr::runDdrSummary(
        args, noBoard, [&](const std::string& t) { run.out += t; }, [&](const std::string& t) { run.err += t; });
    return run;
}

inline std::string writeFile(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + "ddr_test_" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// A 6Quad board: four 4 Gb x16 DDR3-1600 chips (11-11-11: tAA = tRCD = tRP
// 13.75 ns, tRC 48.75 ns, tRAS 35 ns) on the 64-bit bus, one chip select,
// DDR3-1066 at 528 MHz.
inline const char* const kPart =
    "speed 1600 MT/s\ndensity 4 Gb\nwidth 16 bits\nbanks 8\nrows 15\ncolumns 10\npage 2 KB\n"
    "tAA 13.75 ns\ntRCD 13.75 ns\ntRP 13.75ns\ntRC 48.75 ns\ntRAS 35 ns\n"
    "bus_width 64 bits\nchip_selects 1\nrtt_nom 60 ohm\ndrive_strength 40 ohm\n";

// The same board's DCD as a board file writes it by hand: MDCFG0-2, MDOTC
// and the rest from the figures above at 528 MHz (tCK 1.894 ns).
struct Write {
    const char* reg;
    std::uint32_t value;
};
inline const std::vector<Write> kBoardDcd = {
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
inline std::vector<std::string> tsvRows(const std::string& report, const std::string& section) {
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

inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

inline std::string dcdText(const std::vector<Write>& writes) {
    std::string text;
    char line[96];
    for (const Write& w : writes) {
        std::snprintf(line, sizeof line, "DATA 4 %s 0x%08X\n", w.reg, w.value);
        text += line;
    }
    return text;
}

// U-Boot SPL's structs for the same board, with a macro for --cpp.
inline const char* const kUbootBoard = R"(/* board SPL DDR setup */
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

// A description saved by a Windows editor as UTF-16 with a byte order mark.
inline std::string utf16le(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
}

}  // namespace ddrtest
