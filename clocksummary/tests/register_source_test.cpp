// Register files: the settings text parser, the snapshot reader, the reset
// base and the rule that tells the forms apart.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "register_source.h"
#include "source_file.h"
#include "summary_test_support.h"

namespace {

using namespace std::string_literals;

// Every word of the block that is not 0, by CCM offset.
std::map<std::uint32_t, std::uint32_t> nonZeroWords(const CcmRegisterBlock& block) {
    // Keys are byte offsets (word index times 4), and zero words are left out, so a register set
    // to 0 cannot be told from one never set: "CBCMR 0" below expects no 0x18 entry.
    std::map<std::uint32_t, std::uint32_t> words;
    for (std::uint32_t i = 0; i < kCcmWordCount; ++i) {
        if (block.words[i] != 0) words[4 * i] = block.words[i];
    }
    return words;
}

// The zero base lets nonZeroWords show only what the parser wrote; the last step of the reset-base
// test checks that loadZeroBase leaves no CCM word set.
std::unique_ptr<RegisterSet> zeroRegisters() {
    auto registers = std::make_unique<RegisterSet>();
    loadZeroBase(*registers);
    return registers;
}

struct AcceptedCase {
    std::string text;
    std::map<std::uint32_t, std::uint32_t> words;
};

// Names match in any case and take either whitespace or "=" before the value; "#" starts a
// comment; CR before LF is accepted; decimal 101632 is 0x18D00, the same CBCDR word as the hex
// spellings.
TEST(SummarySettingsText, AcceptsEachSpellingOfASetting) {
    const AcceptedCase cases[] = {
        {"CBCDR 0x00018D00\n", {{0x14, 0x00018D00}}},
        {"CBCDR=0x00018D00", {{0x14, 0x00018D00}}},
        {"  cbcdr = 101632   # same value in decimal\r\n", {{0x14, 0x00018D00}}},
        {"CCGR6\t0XFFFFFFFF\n", {{0x80, 0xFFFFFFFF}}},
        {"CSCDR3 4294967295\n", {{0x3C, 0xFFFFFFFF}}},
        {"CS2CDR 007\n", {{0x2C, 7}}},  // decimal with leading zeros, not octal
        {"CCGR3 0x00000000000000001\n", {{0x74, 1}}},
        {"# comments only\n\n   \n\t# and blank lines\n", {}},
        {"CACRR 1\nCBCMR 0\nCCGR0 0x3 # gate 0 on\n", {{0x10, 1}, {0x68, 3}}},
        {"CACRR 1\nCBCDR 2\nCBCMR 3\nCSCMR1 4\nCSCMR2 5\nCSCDR1 6\nCS1CDR 7\nCS2CDR 8\nCDCDR 9\nCHSCCDR 10\n"
         "CSCDR2 11\nCSCDR3 12\nCCGR0 13\nCCGR1 14\nCCGR2 15\nCCGR3 16\nCCGR4 17\nCCGR5 18\nCCGR6 19\n",
         {{0x10, 1},
          {0x14, 2},
          {0x18, 3},
          {0x1C, 4},
          {0x20, 5},
          {0x24, 6},
          {0x28, 7},
          {0x2C, 8},
          {0x30, 9},
          {0x34, 10},
          {0x38, 11},
          {0x3C, 12},
          {0x68, 13},
          {0x6C, 14},
          {0x70, 15},
          {0x74, 16},
          {0x78, 17},
          {0x7C, 18},
          {0x80, 19}}},
    };
    // Each case starts from a fresh zero base so no word carries over, and ASSERT ends the loop at
    // the first text that fails to parse.
    for (const AcceptedCase& c : cases) {
        auto registers = zeroRegisters();
        SourceError error;
        ASSERT_TRUE(parseSettings(c.text, *registers, error)) << c.text << " -> " << error.problem;
        EXPECT_EQ(nonZeroWords(registers->ccm), c.words) << c.text;
        // Texts that name only CCM registers must leave every analog word at 0.
        EXPECT_EQ(nonZeroWords(registers->analog), (std::map<std::uint32_t, std::uint32_t>{})) << c.text;
    }
}

struct RefusedCase {
    std::string text;
    std::size_t line;
    std::string problem;
};

TEST(SummarySettingsText, RefusesBadLinesNamingLineAndProblem) {
    // The last text uses the s suffix so its NUL byte stays in the std::string; built from a plain
    // char pointer it would end at the NUL.
    const RefusedCase cases[] = {
        {"CBCDR 0x1\nFOO 1\n", 2, "unknown register \"FOO\""},
        {"CCGR7 1\n", 1, "unknown register \"CCGR7\""},
        {"CBCDR: 1\n", 1, "unknown register \"CBCDR:\""},
        {"FOO\x80 1\n", 1, "unknown register \"FOO\\x80\""},
        {"= 5\n", 1, "expected NAME VALUE or NAME=VALUE, found \"= 5\""},
        {"\n\nCBCDR\n", 3, "no value for CBCDR"},
        {"CBCDR =   # value forgotten\n", 1, "no value for CBCDR"},
        {"CBCDR 0x\n", 1, "bad value \"0x\" for CBCDR"},
        {"CBCDR 0xG1\n", 1, "bad value \"0xG1\" for CBCDR"},
        {"CBCDR -1\n", 1, "bad value \"-1\" for CBCDR"},
        {"CBCDR 12abc\n", 1, "bad value \"12abc\" for CBCDR"},
        {"CBCDR 1.5\n", 1, "bad value \"1.5\" for CBCDR"},
        {"CBCDR==1\n", 1, "bad value \"=1\" for CBCDR"},
        {"CBCDR 0x100000000\n", 1, "value \"0x100000000\" for CBCDR is over 32 bits"},
        {"CBCDR 4294967296\n", 1, "value \"4294967296\" for CBCDR is over 32 bits"},
        {"CBCDR 99999999999999999999999999\n", 1, "is over 32 bits"},
        {"CBCDR 1 2\n", 1, "unexpected \"2\" after the value of CBCDR"},
        {"CBCDR 1\n\ncbcdr 2\n", 3, "CBCDR is set twice (first on line 1)"},
        {"CBCDR\x01 1\n", 1, "not text (byte 0x01)"},
        {"CBCDR 1\nCCGR0 3\0\n"s, 2, "not text (byte 0x00)"},
    };
    for (const RefusedCase& c : cases) {
        auto registers = zeroRegisters();
        SourceError error;
        EXPECT_FALSE(parseSettings(c.text, *registers, error)) << c.text;
        // A refusal leaves the CCM block all zero even when earlier lines were valid, as in "CBCDR
        // 0x1" followed by the unknown "FOO".
        EXPECT_EQ(nonZeroWords(registers->ccm), (std::map<std::uint32_t, std::uint32_t>{})) << "unchanged: " << c.text;
        EXPECT_EQ(error.line, c.line) << c.text;
        // Only a substring is matched, so the case with a 26-digit value needs just "is over 32
        // bits".
        EXPECT_NE(error.problem.find(c.problem), std::string::npos) << c.text << " -> " << error.problem;
        EXPECT_EQ(error.problem.find('\n'), std::string::npos) << "one line: " << error.problem;
    }
}

// Analog names are accepted in any case ("pll_sys") and land at their analog offsets: PLL_SYS at
// 0x030, PFD_528 at 0x100, MISC2 at 0x170.
TEST(SummarySettingsText, NamesTheAnalogRegistersWhichThenAreKnown) {
    auto registers = zeroRegisters();
    SourceError error;
    ASSERT_TRUE(parseSettings("pll_sys 0x2001\nPFD_528=0x0018101B\nMISC2 5\nCBCDR 7\n", *registers, error))
        << error.problem;
    EXPECT_EQ(nonZeroWords(registers->analog),
              (std::map<std::uint32_t, std::uint32_t>{{0x030, 0x2001}, {0x100, 0x0018101B}, {0x170, 5}}));
    EXPECT_EQ(nonZeroWords(registers->ccm), (std::map<std::uint32_t, std::uint32_t>{{0x14, 7}}));
    // After parsing, a row counts as known when it is a CCM row or one of the three analog
    // registers the text named.
    for (std::size_t row = 0; row < ccm::kRegisterCount; ++row) {
        const std::string name = ccm::kRegisters[row].name;
        const bool named = name == "PLL_SYS" || name == "PFD_528" || name == "MISC2";
        const bool ccmRow = ccm::kRegisters[row].block == ccm::Block::Ccm;
        EXPECT_EQ(registers->known[row], named || ccmRow) << name;
    }
}

// Word 0 of both blocks is set to 0xDEADBEEF first, so the test shows the reset base overwrites
// every CCM word and clears the analog block.
TEST(SummaryResetBase, HoldsTheCcmResetValuesAndNoAnalogRegister) {
    auto registers = std::make_unique<RegisterSet>();
    registers->ccm.words[0] = 0xDEADBEEF;
    registers->analog.words[0] = 0xDEADBEEF;
    loadResetBase(*registers);
    const reference::Snapshot expected = resetSnapshot();
    for (std::size_t i = 0; i < kCcmWordCount; ++i) EXPECT_EQ(registers->ccm.words[i], expected[i]) << 4 * i;
    EXPECT_EQ(nonZeroWords(registers->analog), (std::map<std::uint32_t, std::uint32_t>{}));
    // On the reset base, only CCM rows are known; no analog row is.
    for (std::size_t row = 0; row < ccm::kRegisterCount; ++row)
        EXPECT_EQ(registers->known[row], ccm::kRegisters[row].block == ccm::Block::Ccm) << ccm::kRegisters[row].name;

    loadZeroBase(*registers);
    EXPECT_EQ(nonZeroWords(registers->ccm), (std::map<std::uint32_t, std::uint32_t>{}));
}

// Words are little-endian: the bytes 01 02 03 04 at offset 0 read as 0x04030201, and 0xFFC is the
// last word of a 4096-byte snapshot.
TEST(SummarySnapshot, ReadsLittleEndianWordsAtTheirOffsets) {
    std::string bytes(kCcmLength, '\0');
    bytes.replace(0x00, 4, "\x01\x02\x03\x04");
    // The s suffix keeps the leading 0x00 byte, which a plain string literal would end on.
    bytes.replace(0x14, 4, "\x00\x8D\x01\x00"s);
    bytes.replace(0xFFC, 4, "\xFF\xEE\xDD\xCC");
    CcmRegisterBlock block;
    ASSERT_TRUE(readSnapshot(bytes, block));
    EXPECT_EQ(nonZeroWords(block),
              (std::map<std::uint32_t, std::uint32_t>{{0x00, 0x04030201}, {0x14, 0x00018D00}, {0xFFC, 0xCCDDEEFF}}));

    // A snapshot must be exactly 4096 bytes, so 4095 and 4097 bytes are both refused.
    EXPECT_FALSE(readSnapshot(bytes.substr(1), block));
    EXPECT_FALSE(readSnapshot(bytes + '\0', block));
}

// Pads settings text with a comment to exactly `size` bytes.
std::string paddedSettings(const std::string& text, std::size_t size) {
    // The length is text + 1 + (size - text - 2) + 1 = size, which needs size >= text.size() + 2;
    // the 14-byte "CBCDR 0x18D00\n" padded to 20 gets four dashes.
    return text + "#" + std::string(size - text.size() - 2, '-') + "\n";
}

bool loadFile(const std::string& bytes, RegisterSet& registers, SourceFile& file, SourceError& error) {
    return loadSourceFile(bytes, bytes.size(), registers, file, error);
}

TEST(SummaryRegisterFile, ValidSettingsTextIsSettingsWhateverItsSize) {
    // The sizes straddle 4096 to show that valid text is settings even when it is exactly a
    // snapshot's length.
    for (std::size_t size : {std::size_t{20}, std::size_t{4095}, std::size_t{4096}, std::size_t{4097}}) {
        const std::string text = paddedSettings("CBCDR 0x18D00\n", size);
        ASSERT_EQ(text.size(), size);
        auto registers = zeroRegisters();
        SourceFile file;
        SourceError error;
        ASSERT_TRUE(loadFile(text, *registers, file, error)) << size << ": " << error.problem;
        EXPECT_EQ(file.form, SourceForm::Settings);
        EXPECT_EQ(nonZeroWords(registers->ccm), (std::map<std::uint32_t, std::uint32_t>{{0x14, 0x18D00}})) << size;
    }
}

TEST(SummaryRegisterFile, FileOf4096BytesThatIsNotTextIsASnapshot) {
    // Binary data is a snapshot; text that is not valid settings is settings
    // text with its error, whatever its size (it once passed for a snapshot).
    std::string binary(kCcmLength, '\0');
    // 0x6C is CCGR1; the bytes 33 22 11 00 read as 0x00112233.
    binary.replace(0x6C, 4, "\x33\x22\x11\x00"s);
    // This 4096-byte file is text, so it is parsed as settings and refused for its second line,
    // not taken as a snapshot.
    const std::string wrongText = paddedSettings("CBCDR 0x18D00\nNOT_A_REGISTER 1\n", kCcmLength);
    auto registers = zeroRegisters();
    SourceFile file;
    SourceError error;

    ASSERT_TRUE(loadFile(binary, *registers, file, error)) << error.problem;
    EXPECT_EQ(file.form, SourceForm::Snapshot);
    EXPECT_TRUE(file.notes.empty());
    EXPECT_EQ(nonZeroWords(registers->ccm), (std::map<std::uint32_t, std::uint32_t>{{0x6C, 0x00112233}}));

    EXPECT_FALSE(loadFile(wrongText, *registers, file, error));
    // The form is recorded even when loading fails, so the error can be reported against settings
    // text.
    EXPECT_EQ(file.form, SourceForm::Settings);
    EXPECT_EQ(error.line, 2u);
    EXPECT_EQ(error.problem, "unknown register \"NOT_A_REGISTER\"");
}

TEST(SummaryRegisterFile, FileOfNeitherFormIsRefused) {
    const RefusedCase cases[] = {
        {"", 0, "empty file"},
        {"CBCDR 0x18D00\nNOT_A_REGISTER 1\n", 2, "unknown register \"NOT_A_REGISTER\""},
        {std::string(4095, '\0'), 1,
         "not text (byte 0x00); not a register snapshot either (4095 bytes, a snapshot has exactly 4096), nor a "
         "binary DCD (4095 bytes is not a whole number of 8-byte address/value pairs)"},
        {std::string(4097, '\x7F'), 0,
         "no IVT: no tag 0xD1 at file offset 0 or 0x400 (a file that is not text and larger than a 4096-byte "
         "snapshot is read as a boot image)"},
    };
    for (const RefusedCase& c : cases) {
        auto registers = zeroRegisters();
        SourceFile file;
        SourceError error;
        EXPECT_FALSE(loadFile(c.text, *registers, file, error)) << c.text.size();
        EXPECT_EQ(error.line, c.line) << c.text.size();
        EXPECT_NE(error.problem.find(c.problem), std::string::npos) << c.text.size() << ": " << error.problem;
    }
}

}  // namespace
