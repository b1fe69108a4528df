// The text DCD compiler and the decompiler: bytes of good text, every error
// of bad text with its line, and the round trip back to the same bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dcd_text.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Joins every error as "line: text", one per line, so that a failed assertion prints them all; the
// hex test compares this whole string to check one message exactly.
std::string errorText(const DcdCompileResult& result) {
    std::string text;
    for (const DcdTextMessage& e : result.errors) text += std::to_string(e.line) + ": " + e.text + "\n";
    return text;
}

// Each line tests a separate rule of the pair form: CRLF and LF line ends, blank and '#' lines,
// trailing '#' and '//' comments, a lower-case keyword with tabs, a decimal value (2215116800 is
// 0x84080000), address 0, and leading zeros that are still within 32 bits. The last line has no
// line end, and it must still be read.
TEST(DcdCompile, WritesBigEndianPairsInFileOrder) {
    const DcdCompileResult result = compileDcdText(
        "# board DDR set-up\r\n"
        "\n"
        "DATA 4 0x020E0774 0x000C0000   # iomux\r\n"
        "  data\t4  0x021b0000   2215116800 // lower case, decimal\n"
        "DATA 4 0 0xFFFFFFFF\n"
        "DATA 4 0x00000000021B0004 007");  // leading zeros; no line end at the end
    EXPECT_TRUE(result.errors.empty()) << errorText(result);
    EXPECT_TRUE(result.warnings.empty());
    // Eight bytes per DATA line, address then value, big-endian, in the order of the text; the two
    // comment-only lines give nothing.
    const Bytes expected = {0x02, 0x0E, 0x07, 0x74, 0x00, 0x0C, 0x00, 0x00,  //
                            0x02, 0x1B, 0x00, 0x00, 0x84, 0x08, 0x00, 0x00,  //
                            0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,  //
                            0x02, 0x1B, 0x00, 0x04, 0x00, 0x00, 0x00, 0x07};
    EXPECT_EQ(result.bytes, expected);
}

// A register the tables know stands for its address, in any letter case:
// CCM, analog, both MMDC channels, the 6Quad's DDR pads.
TEST(DcdCompile, RegisterNamesStandForTheirAddresses) {
    // Name and address pairs from each table the compiler knows: CCM, analog, MMDC channel 0 and
    // channel 1, and the DDR pad registers. "pll_sys" checks that the name lookup ignores letter
    // case.
    const char* const kNamed[][2] = {
        {"CCGR3", "0x020C4074"},
        {"pll_sys", "0x020C8030"},
        {"MMDC_P0_MDCFG0", "0x021B000C"},
        {"MMDC_P1_MPDGCTRL1", "0x021B4840"},
        {"MMDC_P0_MPZQLP2CTL", "0x021B085C"},
        {"IOMUXC_SW_PAD_CTL_PAD_DRAM_SDCLK_1", "0x020E0594"},
        {"IOMUXC_SW_PAD_CTL_GRP_DDR_TYPE", "0x020E0798"},
    };
    for (const auto& named : kNamed) {
        SCOPED_TRACE(named[0]);
        // The same line is compiled twice, once by name and once by the hex address. Equal bytes
        // show that the name stands for exactly that address.
        const DcdCompileResult byName = compileDcdText(std::string("DATA 4 ") + named[0] + " 0x12345678\n");
        const DcdCompileResult byAddress = compileDcdText(std::string("DATA 4 ") + named[1] + " 0x12345678\n");
        EXPECT_TRUE(byName.errors.empty());
        EXPECT_EQ(byName.bytes, byAddress.bytes);
    }
    // There is no channel 2, so this name is unknown and the line gives exactly one error.
    EXPECT_EQ(compileDcdText("DATA 4 MMDC_P2_MDCFG0 1\n").errors.size(), 1u);
}

// Image configuration keywords are not errors. Each gives one note and no bytes; only the DATA
// line is compiled.
TEST(DcdCompile, SkipsImageConfigurationWithANote) {
    const DcdCompileResult result = compileDcdText(
        "IMAGE_VERSION 2\n"
        "BOOT_FROM sd\n"
        "BOOT_OFFSET 0x400\n"
        "DATA 4 0x020E0774 1\n"
        "CSF 0x2000\n"
        "PLUGIN plugin.bin 0x00907000\n");
    EXPECT_TRUE(result.errors.empty()) << errorText(result);
    // One note for each of the five configuration lines. The DATA line gives none, so CSF is note
    // 3 and BOOT_FROM is note 1.
    ASSERT_EQ(result.notes.size(), 5u);
    EXPECT_EQ(result.notes[3].text, "CSF skipped: image configuration, not part of the DCD");
    // The note's line is the line in the text, so BOOT_FROM on the second line reports 2.
    EXPECT_EQ(result.notes[1].line, 2);
    EXPECT_EQ(result.notes[1].text, "BOOT_FROM skipped: image configuration, not part of the DCD");
    // Only the single DATA pair is written.
    EXPECT_EQ(result.bytes.size(), 8u);
}

// One bad line each: the message it must give (on line 2, after a good line).
struct BadLine {
    const char* line;
    const char* message;
};

// Unaligned and over-wide numbers, malformed numbers, missing or extra fields, and refused widths.
// SET_BIT, CLR_BIT, the checks and NOP are refused here because the default output is the pair
// file, which can only hold 32-bit writes.
const BadLine kBadLines[] = {
    {"DATA 4 0x020E0775 1", "address 0x020E0775 is not aligned to 4"},
    {"DATA 4 0x020E0776 1", "address 0x020E0776 is not aligned to 4"},
    {"DATA 4 0x100000000 1", "address: number 0x100000000 is over 32 bits"},
    {"DATA 4 0x020E0774 4294967296", "value: number 4294967296 is over 32 bits"},
    {"DATA 4 0x020E0774 0x1FFFFFFFF", "value: number 0x1FFFFFFFF is over 32 bits"},
    {"DATA 4 0x020E0774 0xZZ", "value: '0xZZ' is not a number (hex with 0x, or decimal)"},
    {"DATA 4 0x020E0774 -1", "value: '-1' is not a number (hex with 0x, or decimal)"},
    {"DATA 4 0x 1", "address: '0x' is not a number (hex with 0x, or decimal)"},
    {"DATA 4 0x020E0774", "DATA is missing its value"},
    {"DATA 4", "DATA is missing its address and value"},
    {"DATA", "DATA needs a width, an address and a value"},
    {"DATA 4 0x020E0774 1 2", "extra field '2' after DATA's value"},
    {"DATA 8 0x020E0774 1", "DATA width 8 is not 1, 2 or 4"},
    {"DATA 1 0x020E0774 1",
     "DATA 1 refused: 8-bit accesses need a command of their own width, and U-Boot's mkimage writes every width "
     "as 32 bits; only width 4 is read"},
    {"DATA 2 0x020E0774 1",
     "DATA 2 refused: 16-bit accesses need a command of their own width, and U-Boot's mkimage writes every width "
     "as 32 bits; only width 4 is read"},
    {"CLR_BIT 4 0x020E0774 1",
     "CLR_BIT needs a whole DCD block: give --block to write one (the DCD file that bootsmith takes holds 32-bit "
     "writes only)"},
    {"check_bits_set 4 0x021B0018 1",
     "CHECK_BITS_SET needs a whole DCD block: give --block to write one (the DCD file that bootsmith takes holds "
     "32-bit writes only)"},
    {"NOP",
     "NOP needs a whole DCD block: give --block to write one (the DCD file that bootsmith takes holds 32-bit "
     "writes only)"},
    {"CHECK_DATA 4 0x021B0018 1",
     "CHECK_DATA refused: CHECK_DATA is no keyword of an image configuration: CHECK_BITS_SET and CHECK_BITS_CLR "
     "poll a register"},
    {"WRITE 4 0x020E0774 1", "unknown keyword 'WRITE'"},
    {"0x020E0774 1", "unknown keyword '0x020E0774'"},
};

TEST(DcdCompile, ReportsEachErrorWithItsLine) {
    for (const BadLine& bad : kBadLines) {
        SCOPED_TRACE(bad.line);
        const DcdCompileResult result = compileDcdText(std::string("DATA 4 0x020E0770 1\n") + bad.line + "\n");
        ASSERT_EQ(result.errors.size(), 1u) << errorText(result);
        EXPECT_EQ(result.errors[0].line, 2);
        EXPECT_EQ(result.errors[0].text, bad.message);
        EXPECT_TRUE(result.bytes.empty());
    }
}

TEST(DcdCompile, ReportsEveryErrorOfTheFileAndEveryErrorOfALine) {
    const DcdCompileResult result = compileDcdText(
        "DATA 4 0x020E0772 0x100000000\n"  // two errors on one line
        "DATA 4 0x020E0774 1\n"
        "NOP\n"
        "DATA 4 0x020E0778\n");
    ASSERT_EQ(result.errors.size(), 4u) << errorText(result);
    EXPECT_EQ(result.errors[0].line, 1);
    EXPECT_EQ(result.errors[1].line, 1);
    EXPECT_EQ(result.errors[2].line, 3);
    EXPECT_EQ(result.errors[3].line, 4);
    EXPECT_TRUE(result.bytes.empty());
    // With a file name, the message is written as "FILE:LINE: text".
    EXPECT_EQ(formatDcdTextMessage("board.txt", result.errors[3]), "board.txt:4: DATA is missing its value");
}

// Writes `count` DATA lines at consecutive word addresses from 0x021B0000, with the address and
// the value both in decimal. This is valid input even though it has no 0x prefix. For example, i=0
// gives "DATA 4 35323904 0".
std::string dataLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "DATA 4 " + std::to_string(0x021B0000 + 4 * i) + " " + std::to_string(i) + "\n";
    return text;
}

// The limit is 1760 bytes of pairs. 220 lines are 220*8 = 1760 bytes, which is allowed; 221 lines
// are 1768 bytes, which is over.
TEST(DcdCompile, WarnsOnlyAbove1760Bytes) {
    EXPECT_TRUE(compileDcdText(dataLines(220)).warnings.empty());
    // A warning does not stop the output: all 1768 bytes are still written.
    const DcdCompileResult over = compileDcdText(dataLines(221));
    ASSERT_EQ(over.warnings.size(), 1u);
    EXPECT_EQ(over.bytes.size(), 1768u);
    // A warning about the whole file has no line, so the formatted message is "FILE: warning: ..."
    // with no line number. The text also gives the count with the 8 header bytes: 1768 + 8 = 1776.
    EXPECT_EQ(formatDcdTextMessage("big.txt", over.warnings[0], "warning"),
              "big.txt: warning: 1768 bytes of DCD is over 1760 (1776 with the 8 block header bytes, over 1768): "
              "the boot ROM will not take it");
}

// U-Boot's image configuration forms, raw and after the C preprocessor: each
// text must give the one pair 0x020E05A8 <- 0x00000030.
struct UBootForm {
    const char* what;
    const char* text;
};

const UBootForm kUBootForms[] = {
    {"commas, as register-name macros expand", "DATA 4, 0x020e05a8, 0x00000030\n"},
    {"commas without blanks", "DATA 4,0x020e05a8,0x00000030\n"},
    {"blanks and commas mixed", "DATA\t4 ,\t0x020e05a8 0x00000030 ,\n"},
    {"block comment on the line", "/* pad */ DATA 4 0x020e05a8 /* DSE */ 0x00000030 /* end */\n"},
    {"block comment between two fields, no blanks", "DATA 4 0x020e05a8/**/0x00000030\n"},
    {"block comment over several lines",
     "/*\n * DDR pads\n * DATA 4 0x020e0000 0x1\n */\nDATA 4 0x020e05a8 0x00000030\n"},
    {"comment closed on the line of the DATA", "/* DDR\n pads */ DATA 4 0x020e05a8 0x00000030\n"},
    {"// and # inside a block comment", "/* // # */ DATA 4 0x020e05a8 0x00000030\n"},
    {"/* inside a # comment is no comment", "DATA 4 0x020e05a8 0x00000030 # /* not opened\n"},
    {"preprocessor output with line markers",
     "# 0 \"board.cfg\"\n# 0 \"<built-in>\"\n# 0 \"<command-line>\"\n# 1 \"board.cfg\"\n"
     "# 1 \"board.h\" 1\n\n# 12 \"board.cfg\" 2\nDATA 4, 0x020e05a8, 0x00000030\n"},
    {"#line marker", "#line 40 \"pads.cfg\"\nDATA 4 0x020e05a8 0x00000030\n"},
    {"a # comment that starts with a number stays a comment", "# 4 writes to the pads\nDATA 4 0x020e05a8 0x30\n"},
    {"a # comment that starts with a word like a directive", "# define the pads\nDATA 4 0x020e05a8 0x30\n"},
};

// Errors and bytes are checked for every form, so a form that compiles without error to the wrong
// pair still fails.
TEST(DcdCompile, ReadsUBootForms) {
    const Bytes expected = {0x02, 0x0E, 0x05, 0xA8, 0x00, 0x00, 0x00, 0x30};
    for (const UBootForm& form : kUBootForms) {
        SCOPED_TRACE(form.what);
        const DcdCompileResult result = compileDcdText(form.text);
        EXPECT_TRUE(result.errors.empty()) << errorText(result);
        EXPECT_EQ(result.bytes, expected);
    }
}

// Text that a DCD reader cannot take: the whole message, FILE:LINE included,
// as dcdcompile prints it for a text named board.cfg. Each text gives exactly
// this one error.
struct BadText {
    const char* what;
    const char* text;
    const char* message;
};

// Each text gives exactly one error. After a line marker, the error uses the marker's file and
// line numbering, as in "pads.h:3". A marker with a bad, negative, over-64-bit or zero-followed
// number is refused where the marker stands. A preprocessor directive is refused once, at its own
// line.
const BadText kBadTexts[] = {
    {"unterminated /* names the line it opened on",
     "DATA 4 0x020e05a8 0x30\n/* DDR\nDATA 4 0x020e05ac 0x30\n",
     "board.cfg:2: unterminated /* comment: no */ follows it"},
    {"an error after a line marker names the original file and line",
     "# 1 \"board.cfg\"\n# 1 \"pads.h\" 1\n\n\nDATA 4 0x020e05a9 0x30\n",
     "pads.h:3: address 0x020E05A9 is not aligned to 4"},
    {"an unterminated comment after a marker", "# 30 \"ddr.cfg\"\nDATA 4 0x020e05a8 0x30 /*\n",
     "ddr.cfg:30: unterminated /* comment: no */ follows it"},
    {"a line marker with a bad number", "DATA 4 0x020e05a8 0x30\n# 1x \"board.cfg\"\n",
     "board.cfg:2: line marker: '1x' is not a line number"},
    {"a line marker with a negative number", "# -3 \"board.cfg\"\n",
     "board.cfg:1: line marker: '-3' is not a line number"},
    {"a line marker over 64 bits", "# 99999999999999999999 \"a.cfg\"\n",
     "board.cfg:1: line marker: '99999999999999999999' is not a line number"},
    {"a line marker without its closing quote", "# 7 \"board.cfg\n",
     "board.cfg:1: line marker: the file name has no closing quote"},
    {"#line 0 without a file: lines count from 1", "DATA 4 0x020e05a8 0x30\n#line\r0\n",
     "board.cfg:2: #line 0: a line number starts at 1"},
    {"a line under a # 0 marker would be line 0: refused where the marker stands",
     "DATA 4 0x020e05a8 0x30\n# 0 \"pads.h\"\nDATA 4 0x020e05ac 0x30\n",
     "board.cfg:2: line marker: line 0 is followed by a line of the text (a line number starts at 1)"},
    {"# 0 markers in a row: refused where the first stands",
     "# 0 \"pads.h\"\n# 0 \"<built-in>\"\n\nDATA 4 0x020e05ac 0x30\n",
     "board.cfg:1: line marker: line 0 is followed by a line of the text (a line number starts at 1)"},
    {"#include left in the text: one line, however many unexpanded macros follow",
     "/* SABRE-like board */\n#include <asm/arch/mx6-ddr.h>\nDATA 4, MX6_IOM_DRAM_SDQS0, 0x30\n"
     "DATA 4, MX6_IOM_DRAM_SDQS1, 0x30\n",
     "board.cfg:2: #include is a C preprocessor line: run the preprocessor over the text first "
     "(--cpp [-I DIR] [-D NAME], or by hand: cpp -x c -nostdinc -I DIR FILE >FILE.i)"},
    {"# include with blanks", "  #  include \"pads.h\"\n",
     "board.cfg:1: #include is a C preprocessor line: run the preprocessor over the text first "
     "(--cpp [-I DIR] [-D NAME], or by hand: cpp -x c -nostdinc -I DIR FILE >FILE.i)"},
    {"#define", "DATA 4 0x020e05a8 0x30\n#define DSE 0x30\n",
     "board.cfg:2: #define is a C preprocessor line: run the preprocessor over the text first "
     "(--cpp [-I DIR] [-D NAME], or by hand: cpp -x c -nostdinc -I DIR FILE >FILE.i)"},
    {"#ifdef", "#ifdef CONFIG_DDR_2G\n",
     "board.cfg:1: #ifdef is a C preprocessor line: run the preprocessor over the text first "
     "(--cpp [-I DIR] [-D NAME], or by hand: cpp -x c -nostdinc -I DIR FILE >FILE.i)"},
};

// Besides the single formatted message, the empty bytes show that none of the good lines before
// the error are written.
TEST(DcdCompile, RefusesWhatNeedsThePreprocessorOrIsCutOff) {
    for (const BadText& bad : kBadTexts) {
        SCOPED_TRACE(bad.what);
        const DcdCompileResult result = compileDcdText(bad.text);
        ASSERT_EQ(result.errors.size(), 1u) << errorText(result);
        EXPECT_EQ(formatDcdTextMessage("board.cfg", result.errors[0]), bad.message);
        EXPECT_TRUE(result.bytes.empty());
    }
}

// The file names of line markers as the preprocessor writes them, with C
// escapes, and the name each stands for.
struct MarkerName {
    const char* written;
    const char* name;
};

// Escapes in marker file names follow C: \n, \t, \", \\, up to three octal digits ("\1010" is
// "\101" = 'A' followed by '0'), \x hex, and \e. An unknown letter stands for itself.
const MarkerName kMarkerNames[] = {
    {"a\\nb.cfg", "a\nb.cfg"},          {"tab\\there", "tab\there"},
    {"q\\\"uote", "q\"uote"},             {"C:\\\\board.cfg", "C:\\board.cfg"},
    {"ctl\\001x", "ctl\001x"},         {"hex\\x41\\x7e", "hexA~"},
    {"octal\\1010", "octalA0"},         {"esc\\e[m", "esc\x1b[m"},
    {"unknown \\q letter", "unknown q letter"},
};

TEST(DcdTextLines, DecodesTheCEscapesOfMarkerNames) {
    for (const MarkerName& c : kMarkerNames) {
        SCOPED_TRACE(c.written);
        const std::string text = std::string("# 5 \"") + c.written + "\" 1\nDATA 4 0x020e05a9 0x30\n";
        const DcdCompileResult result = compileDcdText(text);
        ASSERT_EQ(result.errors.size(), 1u) << errorText(result);
        EXPECT_EQ(result.errors[0].file, c.name);
        EXPECT_EQ(result.errors[0].line, 5u);
    }
}

TEST(DcdCompile, NotesBareNumbersOncePerFileAndReadsThemAsHexWhenAsked) {
    const std::string text =
        "DATA 4 0x020e0798 30\n"        // differs: 30 is 0x1E here, 0x30 to mkimage
        "DATA 4 0x020e079c 7\n"         // one digit: the same either way, not counted
        "DATA 4 35520520 0x0\n"         // differs (0x021E0008 as decimal)
        "# 5 \"pads.h\"\n"
        "DATA 4 0x020e07a0 0x30 // 0x\n"
        "DATA 4 0x020e07a4 10\n";       // differs, in the other file
    const DcdCompileResult decimal = compileDcdText(text);
    ASSERT_TRUE(decimal.errors.empty()) << errorText(decimal);
    ASSERT_EQ(decimal.notes.size(), 2u);
    EXPECT_EQ(formatDcdTextMessage("board.cfg", decimal.notes[0], "note"),
              "board.cfg:1: note: 2 numbers without 0x in DATA lines read as decimal (first: 30 = 0x0000001E); "
              "U-Boot's mkimage reads such numbers as hex: write them with 0x, or give --hex to read them as "
              "mkimage does");
    EXPECT_EQ(formatDcdTextMessage("board.cfg", decimal.notes[1], "note"),
              "pads.h:6: note: 1 number without 0x in DATA lines read as decimal (first: 10 = 0x0000000A); "
              "U-Boot's mkimage reads such numbers as hex: write them with 0x, or give --hex to read them as "
              "mkimage does");
    // The last byte of the first pair's value: 30 read as decimal is 0x1E.
    EXPECT_EQ(decimal.bytes[7], 0x1E);

    DcdTextOptions hex;
    hex.bareNumbers = BareNumbers::Hex;
    // With BareNumbers::Hex the same text gives no notes. 30 becomes 0x30, 35520520 becomes
    // address 0x35520520, and 10 becomes 0x10.
    const DcdCompileResult asHex = compileDcdText(text, hex);
    ASSERT_TRUE(asHex.errors.empty()) << errorText(asHex);
    EXPECT_TRUE(asHex.notes.empty());
    const Bytes expected = {0x02, 0x0E, 0x07, 0x98, 0x00, 0x00, 0x00, 0x30,  //
                            0x02, 0x0E, 0x07, 0x9C, 0x00, 0x00, 0x00, 0x07,  //
                            0x35, 0x52, 0x05, 0x20, 0x00, 0x00, 0x00, 0x00,  //
                            0x02, 0x0E, 0x07, 0xA0, 0x00, 0x00, 0x00, 0x30,  //
                            0x02, 0x0E, 0x07, 0xA4, 0x00, 0x00, 0x00, 0x10};
    EXPECT_EQ(asHex.bytes, expected);
    // In hex mode the error says numbers are hex with or without 0x, since "3G" is not hex either
    // way.
    EXPECT_EQ(errorText(compileDcdText("DATA 4 0x020e07a0 3G\n", hex)),
              "1: value: '3G' is not a number (hex, with or without 0x)\n");
}

// mkimage leaves out a DATA line whose comma has a field straight after it;
// this reader takes the line, and says once per file that mkimage will not.
TEST(DcdCompile, NotesCommasThatMkimageDoesNotRead) {
    const DcdCompileResult result = compileDcdText(
        "DATA 4, 0x020e0750, 0x1,\n"      // blanks after the commas, one at the end: read alike
        "DATA 4,0x020e0754,0x11\n"        // mkimage leaves this line out
        "DATA 4 0x020e0758,0x2 # a,b\n"   // and this one; the comment's comma does not count
        "IMAGE_VERSION 2,3\n");           // not a DATA line
    ASSERT_TRUE(result.errors.empty()) << errorText(result);
    EXPECT_EQ(result.bytes.size(), 24u);
    ASSERT_EQ(result.notes.size(), 2u);
    EXPECT_EQ(formatDcdTextMessage("board.cfg", result.notes[0], "note"),
              "board.cfg:2: note: 2 DATA lines have a comma with no blank after it (first here); U-Boot's mkimage "
              "leaves such lines out without a message, or refuses them: put a blank after each comma");
    EXPECT_EQ(result.notes[1].line, 4u);
}

// Options that make the compiler write a whole DCD block (header and commands) instead of bare
// pairs. Only block form accepts SET_BIT, CLR_BIT, the checks and NOP.
DcdTextOptions blockForm() {
    DcdTextOptions options;
    options.form = DcdOutputForm::Block;
    return options;
}

// Every command form in a whole DCD block, as U-Boot's mkimage writes it
// (u-boot-tools 2023.01): a run of one writing form is one write-data
// command, each check and NOP a command of its own. scripts/ci/uboot.sh holds
// the same forms against mkimage itself.
TEST(DcdCompileBlock, WritesEachCommandFormAsMkimageDoes) {
    // Adjacent lines of one writing form (DATA, SET_BIT or CLR_BIT) are merged into one command.
    // Checks and NOP are never merged, and a DATA after other commands starts a new write command.
    const DcdCompileResult result = compileDcdText(
        "DATA 4 0x020c4068 0x00c03f3f\n"
        "DATA 4 0x020c406c 0x0030fc03\n"
        "SET_BIT 4 0x020c4014 0x100\n"
        "SET_BIT 4 0x020c4018 0x200\n"
        "CLR_BIT 4 0x020c4018 0x200\n"
        "CHECK_BITS_SET 4 0x020c4048 0x1\n"
        "CHECK_BITS_SET 4 0x020c4048 0x2\n"
        "CHECK_BITS_CLR 4, 0x020c4048, 0x1\n"
        "NOP\n"
        "DATA 4 0x020c4070 0x1\n",
        blockForm());
    ASSERT_TRUE(result.errors.empty()) << errorText(result);
    // The header's length covers the whole block: 4 header bytes plus each command's own length.
    // Each command has 4 bytes plus 8 per address/mask pair, 20 for two pairs and 12 for one, and
    // NOP is 4. Together they add up to the 108 bytes given.
    const Bytes expected = {
        0xD2, 0x00, 0x6C, 0x40,                                                  // DCD header, 108 bytes
        0xCC, 0x00, 0x14, 0x04, 0x02, 0x0C, 0x40, 0x68, 0x00, 0xC0, 0x3F, 0x3F,  // DATA x2: write, width 4
        0x02, 0x0C, 0x40, 0x6C, 0x00, 0x30, 0xFC, 0x03,                          //
        0xCC, 0x00, 0x14, 0x1C, 0x02, 0x0C, 0x40, 0x14, 0x00, 0x00, 0x01, 0x00,  // SET_BIT x2: mask and set flags
        0x02, 0x0C, 0x40, 0x18, 0x00, 0x00, 0x02, 0x00,                          //
        0xCC, 0x00, 0x0C, 0x0C, 0x02, 0x0C, 0x40, 0x18, 0x00, 0x00, 0x02, 0x00,  // CLR_BIT: mask flag
        0xCF, 0x00, 0x0C, 0x14, 0x02, 0x0C, 0x40, 0x48, 0x00, 0x00, 0x00, 0x01,  // CHECK_BITS_SET: set flag
        0xCF, 0x00, 0x0C, 0x14, 0x02, 0x0C, 0x40, 0x48, 0x00, 0x00, 0x00, 0x02,  // never joined
        0xCF, 0x00, 0x0C, 0x04, 0x02, 0x0C, 0x40, 0x48, 0x00, 0x00, 0x00, 0x01,  // CHECK_BITS_CLR
        0xC0, 0x00, 0x04, 0x00,                                                  // NOP
        0xCC, 0x00, 0x0C, 0x04, 0x02, 0x0C, 0x40, 0x70, 0x00, 0x00, 0x00, 0x01,  // DATA after them: a new command
    };
    EXPECT_EQ(result.bytes, expected);
    // `commands` has one entry per command line of the text (ten), not one per merged block
    // command.
    EXPECT_EQ(result.commands.size(), 10u);

    const DcdDecompileResult text = decompileDcd(result.bytes.data(), result.bytes.size());
    ASSERT_TRUE(text.errors.empty()) << text.errors.front();
    EXPECT_EQ(text.form, DcdOutputForm::Block);
    // The SET_BIT/CLR_BIT pair at one address, and the first check, come out as separate lines in
    // order. So merged runs are split back into lines without losing the boundary between
    // commands.
    EXPECT_NE(text.text.find("SET_BIT 4 0x020C4018 0x00000200\nCLR_BIT 4 0x020C4018 0x00000200\n"
                             "CHECK_BITS_SET 4 0x020C4048 0x00000001\n"),
              std::string::npos)
        << text.text;
    EXPECT_EQ(compileDcdText(text.text, blockForm()).bytes, result.bytes);
}

// Each malformed form of each command keyword: refused at its line with
// this message, nothing compiled.
const BadLine kBadCommandLines[] = {
    {"SET_BIT", "SET_BIT needs a width, an address and a mask"},
    {"SET_BIT 4", "SET_BIT is missing its address and mask"},
    {"CLR_BIT 4 0x020C4018", "CLR_BIT is missing its mask"},
    {"CHECK_BITS_SET 4 0x020C4048 0x1 100", "extra field '100' after CHECK_BITS_SET's mask"},
    {"CHECK_BITS_CLR 4 0x020C404A 0x1", "address 0x020C404A is not aligned to 4"},
    {"CHECK_BITS_CLR 2 0x020C4048 0x1",
     "CHECK_BITS_CLR 2 refused: 16-bit accesses need a command of their own width, and U-Boot's mkimage writes every "
     "width as 32 bits; only width 4 is read"},
    {"SET_BIT 3 0x020C4018 0x1", "SET_BIT width 3 is not 1, 2 or 4"},
    {"CLR_BIT 4 0x020C4018 0xG", "mask: '0xG' is not a number (hex with 0x, or decimal)"},
    {"SET_BIT four 0x020C4018 1", "SET_BIT width: 'four' is not a number (hex with 0x, or decimal)"},
    {"CHECK_BITS_SET 4 0x1020C4048 1", "address: number 0x1020C4048 is over 32 bits"},
    {"NOP 4", "extra field '4' after NOP, which takes none"},
};

TEST(DcdCompileBlock, RefusesEachMalformedCommandAtItsLine) {
    for (const BadLine& bad : kBadCommandLines) {
        SCOPED_TRACE(bad.line);
        const DcdCompileResult result =
            compileDcdText(std::string("DATA 4 0x020E0770 1\n") + bad.line + "\n", blockForm());
        ASSERT_EQ(result.errors.size(), 1u) << errorText(result);
        EXPECT_EQ(formatDcdTextMessage("board.cfg", result.errors[0]), std::string("board.cfg:2: ") + bad.message);
        EXPECT_TRUE(result.bytes.empty());
        EXPECT_TRUE(result.commands.empty());
    }
}

// Blocks that compiling text could never produce are refused rather than turned into text that
// would compile differently. This includes two DATA commands in a row: as text they would merge
// into one command.
TEST(DcdDecompileBlock, RefusesWhatTheTextCannotExpress) {
    struct Case {
        const char* what;
        Bytes block;
        const char* error;
    };
    // Each block opens with the header D2, its length, and version 0x40, except the last case,
    // which only changes the version.
    const Case cases[] = {
        {"a 16-bit write", {0xD2, 0x00, 0x10, 0x40, 0xCC, 0x00, 0x0C, 0x02, 0, 0, 0, 4, 0, 0, 0, 1},
         "at file offset 0x4: write-data parameter 0x02 has no text form"},
        {"a check for any bit", {0xD2, 0x00, 0x10, 0x40, 0xCF, 0x00, 0x0C, 0x0C, 0, 0, 0, 4, 0, 0, 0, 1},
         "at file offset 0x4: check-data parameter 0x0C has no text form"},
        {"two write commands of one form in a row",
         {0xD2, 0x00, 0x1C, 0x40, 0xCC, 0x00, 0x0C, 0x04, 0, 0, 0, 4, 0, 0, 0, 1, 0xCC, 0x00, 0x0C, 0x04, 0, 0, 0, 8,
          0, 0, 0, 1},
         "at file offset 0x10: a second DATA command straight after another has no text form"},
        {"an unlock command", {0xD2, 0x00, 0x0C, 0x40, 0xB2, 0x00, 0x08, 0x1E, 0, 0, 0, 1},
         "at file offset 0x4: command tag 0xB2 has no text form"},
        // Found by the round-trip fuzz target: text compiles to version 0x40.
        {"a block of version 0x41", {0xD2, 0x00, 0x04, 0x41},
         "a DCD block of version 0x41: dcdcompile --block writes version 0x40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The error is matched as a substring, so offset and cause must both appear. The empty
        // text shows that a refused block gives no partial output.
        const DcdDecompileResult result = decompileDcd(c.block.data(), c.block.size());
        ASSERT_FALSE(result.errors.empty());
        EXPECT_NE(result.errors.front().find(c.error), std::string::npos) << result.errors.front();
        EXPECT_TRUE(result.text.empty());
    }
}

// looksLikeDcdText skips comments, line markers and preprocessor lines, and decides by the first
// keyword. A DATA inside a block comment does not count, and neither does a settings line such as
// "CBCDR value".
TEST(DcdCompile, KnowsDcdTextByItsFirstKeyword) {
    EXPECT_TRUE(looksLikeDcdText("/* board */\n# 1 \"b.cfg\"\n#include <pads.h>\n  DATA 4, 0x0, 0x0\n"));
    EXPECT_TRUE(looksLikeDcdText("// boot\nIMAGE_VERSION 2\n"));
    EXPECT_FALSE(looksLikeDcdText("# settings\nCBCDR 0x00018D40\n"));
    EXPECT_FALSE(looksLikeDcdText("/* DATA 4 0 0 */ CCGR0=0xFFFFFFFF\n"));
}

TEST(DcdDecompile, TextCompilesBackToTheSameBytes) {
    const Bytes bytes = {0x02, 0x0E, 0x07, 0x74, 0x00, 0x0C, 0x00, 0x00,  //
                         0xFF, 0xFF, 0xFF, 0xFC, 0xFF, 0xFF, 0xFF, 0xFF,  //
                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    const DcdDecompileResult text = decompileDcd(bytes.data(), bytes.size());
    ASSERT_TRUE(text.errors.empty());
    EXPECT_EQ(text.text,
              "# DCD: 3 address/value pairs, 32-bit writes\n"
              "DATA 4 0x020E0774 0x000C0000\n"
              "DATA 4 0xFFFFFFFC 0xFFFFFFFF\n"
              "DATA 4 0x00000000 0x00000000\n");
    EXPECT_EQ(compileDcdText(text.text).bytes, bytes);

    const DcdDecompileResult empty = decompileDcd(nullptr, 0);
    ASSERT_TRUE(empty.errors.empty());
    const DcdCompileResult again = compileDcdText(empty.text);
    EXPECT_TRUE(again.errors.empty());
    EXPECT_TRUE(again.bytes.empty());
}

// Twelve bytes are one pair plus four left over. Both faults are reported, the size first, and no
// text is written for the whole pair that can be read.
TEST(DcdDecompile, RefusesWhatTheTextCannotExpress) {
    const Bytes bytes = {0x02, 0x0E, 0x07, 0x76, 0x00, 0x00, 0x00, 0x01,  // unaligned address
                         0x02, 0x0E, 0x07, 0x78};                         // half a pair
    const DcdDecompileResult result = decompileDcd(bytes.data(), bytes.size());
    EXPECT_TRUE(result.text.empty());
    EXPECT_EQ(result.errors,
              (std::vector<std::string>{"12 bytes is not a whole number of 8-byte address/value pairs",
                                        "pair at file offset 0x0: address 0x020E0776 is not aligned to 4"}));
}

}  // namespace
