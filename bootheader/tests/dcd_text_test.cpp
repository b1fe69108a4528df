// The text DCD compiler and the decompiler: bytes of good text, every error
// of bad text with its line, and the round trip back to the same bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dcd_text.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string errorText(const DcdCompileResult& result) {
    std::string text;
    for (const DcdTextMessage& e : result.errors) text += std::to_string(e.line) + ": " + e.text + "\n";
    return text;
}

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
    const Bytes expected = {0x02, 0x0E, 0x07, 0x74, 0x00, 0x0C, 0x00, 0x00,  //
                            0x02, 0x1B, 0x00, 0x00, 0x84, 0x08, 0x00, 0x00,  //
                            0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,  //
                            0x02, 0x1B, 0x00, 0x04, 0x00, 0x00, 0x00, 0x07};
    EXPECT_EQ(result.bytes, expected);
}

TEST(DcdCompile, SkipsImageConfigurationWithANote) {
    const DcdCompileResult result = compileDcdText(
        "IMAGE_VERSION 2\n"
        "BOOT_FROM sd\n"
        "BOOT_OFFSET 0x400\n"
        "DATA 4 0x020E0774 1\n");
    EXPECT_TRUE(result.errors.empty()) << errorText(result);
    ASSERT_EQ(result.notes.size(), 3u);
    EXPECT_EQ(result.notes[1].line, 2);
    EXPECT_EQ(result.notes[1].text, "BOOT_FROM skipped: image configuration, not part of the DCD");
    EXPECT_EQ(result.bytes.size(), 8u);
}

// One bad line each: the message it must give (on line 2, after a good line).
struct BadLine {
    const char* line;
    const char* message;
};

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
     "DATA 1 refused: a DCD file holds 32-bit writes only; "
     "8-bit writes need a write-data command of their own width"},
    {"DATA 2 0x020E0774 1",
     "DATA 2 refused: a DCD file holds 32-bit writes only; "
     "16-bit writes need a write-data command of their own width"},
    {"CLR_BIT 4 0x020E0774 1",
     "CLR_BIT refused: a DCD file holds 32-bit writes only, and CLR_BIT clears bits, "
     "which needs a write-data command with the mask flag"},
    {"SET_BIT 4 0x020E0774 1",
     "SET_BIT refused: a DCD file holds 32-bit writes only, and SET_BIT sets bits, "
     "which needs a write-data command with the mask and set flags"},
    {"CHECK_BITS_SET 4 0x021B0018 1",
     "CHECK_BITS_SET refused: a DCD file holds 32-bit writes only, and "
     "CHECK_BITS_SET polls a register, which needs a check-data command"},
    {"CHECK_BITS_CLR 4 0x021B0018 1",
     "CHECK_BITS_CLR refused: a DCD file holds 32-bit writes only, and "
     "CHECK_BITS_CLR polls a register, which needs a check-data command"},
    {"CHECK_DATA 4 0x021B0018 1",
     "CHECK_DATA refused: a DCD file holds 32-bit writes only, and "
     "CHECK_DATA polls a register, which needs a check-data command"},
    {"NOP", "NOP refused: a DCD file holds 32-bit writes only, and NOP needs a no-op command"},
    {"CSF 0x2000",
     "CSF refused: a DCD file holds 32-bit writes only, and CSF belongs to a signed "
     "image, not to the DCD"},
    {"PLUGIN plugin.bin 0x00907000",
     "PLUGIN refused: a DCD file holds 32-bit writes only, and PLUGIN makes a plugin "
     "image, not a DCD"},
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
    EXPECT_EQ(formatDcdTextMessage("board.txt", result.errors[3]), "board.txt:4: DATA is missing its value");
}

std::string dataLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "DATA 4 " + std::to_string(0x021B0000 + 4 * i) + " " + std::to_string(i) + "\n";
    return text;
}

TEST(DcdCompile, WarnsOnlyAbove1760Bytes) {
    EXPECT_TRUE(compileDcdText(dataLines(220)).warnings.empty());
    const DcdCompileResult over = compileDcdText(dataLines(221));
    ASSERT_EQ(over.warnings.size(), 1u);
    EXPECT_EQ(over.bytes.size(), 1768u);
    EXPECT_EQ(formatDcdTextMessage("big.txt", over.warnings[0], "warning"),
              "big.txt: warning: 1768 bytes of DCD is over 1760 (1776 with the 8 block header bytes, over 1768): "
              "the boot ROM will not take it");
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
