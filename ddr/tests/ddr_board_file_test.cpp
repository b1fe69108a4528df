// ddrsummary over U-Boot board files as they are, written here in U-Boot's
// style: C constant expressions and U-Boot's DDR vocabulary, run-time
// assignments, the preprocessor without U-Boot's headers, and the values
// U-Boot's own DDR3 setup writes for real boards.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ddr_test_support.h"

namespace {

using namespace ddrtest;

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

}  // namespace
