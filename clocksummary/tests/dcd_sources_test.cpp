// DCDs as register sources: DCD text, binary DCD files and boot images give
// the registers their writes leave over the base, the same as settings text
// holding the final values; what cannot be read is refused in one line, and
// what the boot ROM would refuse is said in a note.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

#include "bootsmith_run.h"
#include "stdio_files.h"
#include "printable_text.h"
#include "summary_test_support.h"

namespace {

using Pair = std::pair<std::uint32_t, std::uint32_t>;

// Most significant byte first: 0x020C4014 appends 02 0C 40 14.
void appendBe32(std::string& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((value >> shift) & 0xFF);
}

// Overwrites four bytes in place, least significant first; `at + 3` must lie inside `bytes`.
void putLe32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Bare address/value pairs, 8 bytes each, with no header: the binary DCD form the tests write as
// .dcd files.
std::string binaryDcd(const std::vector<Pair>& pairs) {
    std::string bytes;
    for (const Pair& pair : pairs) {
        appendBe32(bytes, pair.first);
        appendBe32(bytes, pair.second);
    }
    return bytes;
}

// The same pairs as DCD text, one `DATA 4` line each, under a comment line the reader has to skip.
std::string dcdText(const std::vector<Pair>& pairs) {
    std::string text = "# board clocks\n";
    char line[64];
    for (const Pair& pair : pairs) {
        std::snprintf(line, sizeof line, "DATA 4 0x%08X 0x%08X\n", pair.first, pair.second);
        text += line;
    }
    return text;
}

// One DCD command: tag, big-endian length, parameter, big-endian words.
std::string command(std::uint8_t tag, std::uint8_t parameter, const std::vector<std::uint32_t>& words) {
    std::string bytes;
    // The length counts the 4 header bytes: two words give 12, written as 0x00 0x0C.
    const std::size_t length = 4 + 4 * words.size();
    bytes += static_cast<char>(tag);
    bytes += static_cast<char>(length >> 8);
    bytes += static_cast<char>(length & 0xFF);
    bytes += static_cast<char>(parameter);
    for (std::uint32_t word : words) appendBe32(bytes, word);
    return bytes;
}

// An 8 KiB image with its IVT at 0x400 and a DCD block of `commands` at
// 0x430, laid out as bootsmith creates one; `dcdTag` may spoil the block.
std::string imageWithCommands(const std::string& commands, std::uint8_t dcdTag = 0xD2) {
    std::string image(8192, '\0');
    // Stored little-endian, so the byte at 0x400 is 0xD1, the tag the no-IVT error looks for.
    // Words 3, 4 and 5 point at 0x10000430, 0x10000420 and 0x10000400; with 0x10000000 written at
    // 0x420, each pointer less that address is the file offset of the DCD block, the boot data and
    // the IVT itself.
    const std::uint32_t ivt[8] = {0x402000D1, 0x10001000, 0, 0x10000430, 0x10000420, 0x10000400, 0, 0};
    for (int i = 0; i < 8; ++i) putLe32(image, 0x400 + 4 * i, ivt[i]);
    putLe32(image, 0x420, 0x10000000);
    // The boot data's length: the whole 8192-byte image.
    putLe32(image, 0x424, static_cast<std::uint32_t>(image.size()));
    // The block's length takes in its own 4 header bytes, written big-endian after the tag; 0x40
    // is written as the block's parameter byte.
    const std::size_t length = 4 + commands.size();
    image[0x430] = static_cast<char>(dcdTag);
    image[0x431] = static_cast<char>(length >> 8);
    image[0x432] = static_cast<char>(length & 0xFF);
    image[0x433] = 0x40;
    // `commands` must fit between 0x434 and the end of the 8 KiB image.
    image.replace(0x434, commands.size(), commands);
    return image;
}

// Collects what bootsmith prints, so the helper can check that exactly one expected message came
// out.
class CapturedConsole final : public MessageSink {
public:
    void print(const std::string& text) override { printed += text; }
    std::string printed;
};

// A 64 KiB image (not text) with a header that bootsmith created for `dcd`.
std::string bootsmithImage(const ScratchFolder& folder, const std::string& name, const std::string& dcd) {
    // All zero bytes apart from the short string at 0x1000, so the file is read as binary, not as
    // text.
    std::string image(65536, '\0');
    image.replace(0x1000, 8, "WinCE\x01\x02\x03");
    const std::string imagePath = folder.write(name, image);
    const std::string dcdPath = folder.write(name + ".dcd", dcd);
    const char* argv[] = {"bootsmith", imagePath.c_str(), dcdPath.c_str()};
    StdioFiles files;
    CapturedConsole console;
    // bootsmith must succeed and print exactly this message, which shows it put in a new IVT and
    // the DCD block.
    EXPECT_EQ(runBootsmith(3, argv, files, console), 0) << console.printed;
    EXPECT_EQ(console.printed, "IVT does not exist: create new one!");
    return imagePath;
}

// Every source here is a file: the board given must never be reached.
RunResult summarize(const std::vector<std::string>& args) { return runSummary(args, boardThatMustNotBeUsed()); }

// The writes of a board's DCD: two CCM registers (CBCDR twice: the second
// stays), two analog registers, and writes to the memory controller and the
// pads, which the summary leaves out.
const std::vector<Pair> kWrites = {
    {0x020C4014, 0x00018D00},  // CBCDR
    {0x021B0000, 0x84190000},  // MMDC MDCTL
    {0x020C406C, 0x0030FC00},  // CCGR1
    {0x020C4014, 0x00019D00},  // CBCDR again: AHB / 8
    {0x020C8030, 0x00002000},  // PLL_SYS: 480 MHz
    {0x020C8100, 0x0018101B},  // PFD_528
    {0x020E0798, 0x00020000},  // IOMUXC DDRMODE_CTL
};
// The settings form of kWrites after the last write to each register: CBCDR takes its second
// value, and the memory controller and pad writes have no line.
const char kFinalValues[] = "CBCDR 0x00019D00\nCCGR1 0x0030FC00\nPLL_SYS 0x2000\nPFD_528 0x0018101B\n";

TEST(DcdSources, TextBinaryAndImageAgreeWithSettingsOfTheFinalValues) {
    const ScratchFolder folder;
    const std::string sources[] = {
        folder.write("board-dcd.txt", dcdText(kWrites)),
        folder.write("board.dcd", binaryDcd(kWrites)),
        bootsmithImage(folder, "board.nb0", binaryDcd(kWrites)),
    };
    const std::string settings = folder.write("final.txt", kFinalValues);
    const RunResult expected = summarize({"--format=tsv", settings});
    ASSERT_EQ(expected.status, 0) << expected.err;
    EXPECT_EQ(expected.err, "");

    // The same, from the reference model: the reset values with the two CCM
    // registers, PLL2 at 480 MHz and its PFDs at 480 x 18 / 27, 16 and 24.
    reference::Snapshot snapshot = resetSnapshot();
    // The snapshot is indexed by word: CBCDR at 0x14 is index 5, CCGR1 at 0x6C is index 27.
    snapshot[0x14 / 4] = 0x00019D00;
    snapshot[0x6C / 4] = 0x0030FC00;
    // Twelve source rates, one for each of the 12 source lines the tree check counts below.
    const reference::SourceRates rates = {792000000, 480000000, 320000000, 540000000, 360000000, 480000000,
                                          720000000, 540000000, 508200000, 454700000, 630000000, 630000000};
    EXPECT_EQ(splitLines(expected.out), referenceTsv(snapshot, &rates));

    for (const std::string& source : sources) {
        const RunResult result = summarize({"--format=tsv", source});
        ASSERT_EQ(result.status, 0) << source << ": " << result.err;
        EXPECT_EQ(result.out, expected.out) << source;
        // The counts follow kWrites: CBCDR twice and CCGR1 make 3 CCM writes, PLL_SYS and PFD_528
        // make 2 analog ones, and MMDC and IOMUXC make the 2 left out, 7 in all.
        EXPECT_EQ(result.err, "clocksummary: " + source +
                                  ": note: 7 DCD writes: 3 to the CCM and 2 to the analog block, applied over the "
                                  "CCM's reset values; 2 to other addresses (memory controller, pads) left out\n");
    }

    // The tree says what it shows.
    const RunResult tree = summarize({sources[2]});
    ASSERT_EQ(tree.status, 0) << tree.err;
    EXPECT_EQ(tree.out.substr(0, tree.out.find('\n')), "Registers after reset and the DCD writes of " + sources[2] +
                                                           "; what the boot ROM sets up by itself is not included");
    // PLL2 and its PFDs are measured, the other sources marked nominal.
    std::size_t sourceLines = 0;
    // Only lines that begin with " PLL" are source lines; each must be marked nominal exactly when
    // it is not PLL2's.
    for (const std::string& line : splitLines(tree.out)) {
        if (line.rfind(" PLL", 0) != 0) continue;
        ++sourceLines;
        const bool measured = line.rfind(" PLL2 ", 0) == 0;
        const bool nominal = line.size() > 9 && line.substr(line.size() - 9) == "  nominal";
        EXPECT_EQ(nominal, !measured) << line;
    }
    EXPECT_EQ(sourceLines, 12u);

    // The nb0 of a whole OS is far over the 1 MiB of a register file: refused
    // from its size, and read by its boot area alone with --form=image.
    ASSERT_EQ(truncate(sources[2].c_str(), 64 << 20), 0);
    const RunResult refused = summarize({"--format=tsv", sources[2]});
    // Status 1: for a plain summary, a source that cannot be read is 1.
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find(": too large: "), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--form=image reads a larger boot image's boot area"), std::string::npos);
    const RunResult large = summarize({"--format=tsv", "--form=image", sources[2]});
    ASSERT_EQ(large.status, 0) << large.err;
    EXPECT_EQ(large.out, expected.out);
}

// The same writes in U-Boot's forms: commas, block comments over lines,
// line markers; numbers without 0x as decimal (with a note) or, with --hex,
// as hex.
TEST(DcdSources, UBootFormsGiveTheSameRegistersAsPlainText) {
    const ScratchFolder folder;
    const std::string plain = folder.write("plain-dcd.txt", dcdText(kWrites));
    const RunResult expected = summarize({"--format=tsv", plain});
    ASSERT_EQ(expected.status, 0) << expected.err;
    const std::string uboot = folder.write("uboot-dcd.txt",
                                           "# 1 \"board.cfg\"\n"
                                           "/*\n * Clocks, then DDR\n */\n"
                                           "DATA 4, 0x020C4014, 0x00018D00 /* CBCDR */\n"
                                           "DATA 4,0x021B0000,0x84190000\n"
                                           "DATA 4 0x020C406C, 0x0030FC00\n"
                                           "DATA 4, 0x020C4014 0x00019D00\n"
                                           "DATA 4, 0x020C8030, 2000\n"  // 0x2000 as mkimage reads it
                                           "DATA 4, 0x020C8100, 0x0018101B\n"
                                           "DATA 4, 0x020E0798, 0x00020000\n");
    // With --hex the bare 2000 is 0x2000, the value the plain text writes, so the output matches.
    const RunResult hex = summarize({"--hex", "--format=tsv", uboot});
    ASSERT_EQ(hex.status, 0) << hex.err;
    EXPECT_EQ(hex.out, expected.out);
    // Without --hex, 2000 is decimal, 0x000007D0, so PLL_SYS and the output differ.
    const RunResult decimal = summarize({"--format=tsv", uboot});
    ASSERT_EQ(decimal.status, 0) << decimal.err;
    EXPECT_NE(decimal.out, expected.out);
    EXPECT_EQ(decimal.err.rfind("clocksummary: board.cfg:5: note: 1 DATA line has a comma with no blank after it "
                                "(first here); U-Boot's mkimage leaves such lines out without a message, or refuses "
                                "them: put a blank after each comma\n"
                                "clocksummary: board.cfg:8: note: 1 number without 0x in DATA lines read as decimal "
                                "(first: 2000 = 0x000007D0); U-Boot's mkimage reads such numbers as hex",
                                0),
              0u)
        << decimal.err;
}

// --cpp: a board .cfg with its include folder and a define gives the
// registers of the text it expands to; a preprocessor error is shown and
// ends the run with status 1.
TEST(DcdSources, CppReadsABoardConfigurationWithItsIncludes) {
    // These tests need a `cpp` on the PATH and are skipped without one.
    if (std::system("cpp --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no cpp on this host (Debian: apt-get install cpp)";
    const ScratchFolder folder;
    folder.write("ccm.h", "#define CCM_CBCDR 0x020C4014\n#ifdef AHB_DIV8\n#define AHB 0x00019D00\n#else\n"
                          "#define AHB 0x00018D00\n#endif\n");
    const std::string board = folder.write("board.cfg", "// clocks\n#include <ccm.h>\nDATA 4, CCM_CBCDR, AHB\n");
    const std::string plain = folder.write("plain-dcd.txt", "DATA 4 0x020C4014 0x00019D00\n");
    const RunResult expected = summarize({"--format=tsv", plain});
    ASSERT_EQ(expected.status, 0) << expected.err;
    // -I lets <ccm.h> be found, and -D AHB_DIV8 picks 0x00019D00, the value the plain text writes.
    const RunResult result =
        summarize({"--cpp", "-I", folder.root().string(), "-D", "AHB_DIV8", "--format=tsv", board});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, expected.out);

    // Without -I the include cannot be found, so the preprocessor fails; with no --diff, --check
    // or --plan the status is 1.
    const RunResult failed = summarize({"--cpp", "--format=tsv", board});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_NE(failed.err.find("ccm.h"), std::string::npos) << failed.err;
    EXPECT_NE(failed.err.find("clocksummary: " + board + ": the C preprocessor failed (exit status 1)\n"),
              std::string::npos)
        << failed.err;
}

// --cpp over a file whose name holds a control byte or a line end: the
// preprocessor writes the name into its line markers (raw, or as a C
// escape), and the text reads as dcdcompile reads it, its errors named by
// the file's own name.
TEST(DcdSources, CppReadsAFileWhoseNameHoldsAControlByte) {
    if (std::system("cpp --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no cpp on this host (Debian: apt-get install cpp)";
    const ScratchFolder folder;
    const RunResult expected = summarize({"--format=tsv", folder.write("plain.txt", "DATA 4 0x020C4014 0x00019D00\n")});
    ASSERT_EQ(expected.status, 0) << expected.err;
    // A control byte, a line feed, and a tab with a backslash and quotes: names the preprocessor's
    // markers must carry back to the file's own name.
    for (const char* name : {"a\x01" "b.cfg", "a\nb.cfg", "tab\tand \\ \"quote\".cfg"}) {
        SCOPED_TRACE(printableText(name));
        const RunResult good =
            summarize({"--cpp", "--format=tsv", folder.write(name, "DATA 4 0x020C4014 0x00019D00\n")});
        EXPECT_EQ(good.status, 0) << good.err;
        EXPECT_EQ(good.out, expected.out);
        const std::string bad = folder.write(name, "\nDATA 4 0x020C4015 1\n");
        const RunResult refused = summarize({"--cpp", "--format=tsv", bad});
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err.rfind("clocksummary: " + printableText(bad) + ":2: address 0x020C4015", 0), 0u)
            << refused.err;
    }
}

// The CCM registers no clock of the model reads (the i.MX 6Quad's CCM memory
// map): named in settings text, and a DCD's write to one is said by name, in
// both wirings; the model's clocks are those without them (CCOSR feeds only
// the chip's clock outputs, after them).
TEST(DcdSources, CcmRegistersOutsideTheTreeAreNamedInBothWirings) {
    // Offsets within the CCM. The lower-case "cmeor" expects the name lookup to find CMEOR
    // whatever the case.
    const std::pair<const char*, int> kOffsets[] = {{"CCR", 0x00},   {"CCDR", 0x04},  {"CSR", 0x08},  {"CCSR", 0x0C},
                                                    {"CLPCR", 0x54}, {"CISR", 0x58},  {"CIMR", 0x5C}, {"CCOSR", 0x60},
                                                    {"CGPR", 0x64},  {"cmeor", 0x88}};
    for (const auto& [name, offset] : kOffsets) EXPECT_EQ(settingsRegisterOffset(name), offset) << name;

    const ScratchFolder folder;
    const std::string without = folder.write("without.txt", "CBCDR 0x00018D00\n");
    // CCR is given with `=`, the other form settings text takes.
    const std::string settings = folder.write("with.txt", "CBCDR 0x00018D00\nCCOSR 0x010E00FB\nCCR=0x040116FF\n");
    const std::string dcd = folder.write("ccosr-dcd.txt", "DATA 4 0x020C4014 0x00018D00\nDATA 4, 0x020C4060, 0x010E00FB\n");
    for (const char* wiring : {"--wiring=model", "--wiring=silicon"}) {
        SCOPED_TRACE(wiring);
        const RunResult expected = runSummary({"--format=tsv", without}, boardThatMustNotBeUsed(), wiring);
        ASSERT_EQ(expected.status, 0) << expected.err;
        const RunResult named = runSummary({"--format=tsv", settings}, boardThatMustNotBeUsed(), wiring);
        EXPECT_EQ(named.status, 0) << named.err;
        // The header line and one line per model clock: the registers outside the tree must leave
        // these unchanged.
        const auto modelClocks = [](const std::string& tsv) {
            const std::vector<std::string> lines = splitLines(tsv);
            return std::vector<std::string>(lines.begin(), lines.begin() + std::min<std::size_t>(lines.size(), 1 + kClockCount));
        };
        EXPECT_EQ(modelClocks(named.out), modelClocks(expected.out));
        const RunResult written = runSummary({"--format=tsv", dcd}, boardThatMustNotBeUsed(), wiring);
        EXPECT_EQ(written.status, 0) << written.err;
        // A DCD write to CCOSR must give exactly the output of naming CCOSR in settings.
        EXPECT_EQ(written.out, named.out);
        EXPECT_NE(written.err.find("clocksummary: " + dcd +
                                   ": note: the DCD writes CCOSR (0x020C4060), the clock outputs' register: the chip's "
                                   "wiring shows it in CKO1, CKO2 and CLKO1, the model's wiring has no clock that reads "
                                   "it\n"),
                  std::string::npos)
            << written.err;
    }
}

TEST(DcdSources, ClearBitsSetBitsNarrowWritesAndTheAnalogAliases) {
    // The two command tags used: 0xCC writes, 0xCF checks. The parameter byte gives the width (1,
    // 2 or 4) and, as the comments on each command say, 0x0C clears bits and 0x1C sets them.
    constexpr std::uint8_t kWrite = 0xCC;
    constexpr std::uint8_t kCheck = 0xCF;
    const std::string commands =
        command(kWrite, 0x04, {0x020C8000, 0x00000042}) +                          // PLL_ARM, ENABLE clear
        command(kWrite, 0x0C, {0x020C4068, 0x0000000F, 0x020C4014, 0x00000300}) +  // clear bits: CCGR0, CBCDR
        command(kWrite, 0x1C, {0x020C401C, 0x00000003}) +                          // set bits: CSCMR1
        command(kWrite, 0x04, {0x020C8004, 0x00002000}) +                          // PLL_ARM_SET: ENABLE
        command(kCheck, 0x1C, {0x020C8000, 0x80000000}) +                          // wait for PLL_ARM's lock
        command(kWrite, 0x01, {0x020C401A, 0x00000000}) +                          // one byte: CBCMR bits 23:16
        command(kWrite, 0x02, {0x020C4020, 0x0000ABCD}) +                          // two bytes: CSCMR2 bits 15:0
        command(kWrite, 0x04, {0x020C8030, 0x00002001, 0x020C8038, 0x00000001}) +  // PLL_SYS, then its CLR alias
        command(kWrite, 0x04, {0x020C800C, 0x00000002}) +                          // PLL_ARM_TOG: DIV_SELECT 64
        command(kWrite, 0x0C, {0x020C8010, 0x00000003});  // clear bits of PLL_USB1, whose value is not known
    const ScratchFolder folder;
    const std::string image = folder.write("bits.nb0", imageWithCommands(commands));
    // Traced from the commands: PLL_ARM is written 0x42, SET adds 0x2000 (0x2042), TOG flips 0x2
    // (0x2040); PLL_SYS is 0x2001 and then its CLR alias takes off 0x1 (0x2000); the two narrow
    // writes set only CBCMR bits 23:16 and CSCMR2 bits 15:0.
    const std::string settings = folder.write("final.txt",
                                              "CCGR0 0xFFFFFFF0\nCBCDR 0x00018C40\nCSCMR1 0x00F00003\n"
                                              "CBCMR 0x00002324\nCSCMR2 0x02B9ABCD\n"
                                              "PLL_ARM 0x00002040\nPLL_SYS 0x00002000\n");
    const RunResult expected = summarize({"--format=tsv", settings});
    ASSERT_EQ(expected.status, 0) << expected.err;
    const RunResult result = summarize({"--format=tsv", image});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, expected.out);
    // The check sits at 0x46C: the commands start at 0x434 and the four before it take 12, 20, 12
    // and 12 bytes. Eleven writes: the check is not counted; CCGR0, CBCDR, CSCMR1, CBCMR and
    // CSCMR2 are the 5 CCM writes, and the six to PLL_ARM, its SET and TOG, PLL_SYS, its CLR and
    // PLL_USB1 are analog.
    EXPECT_EQ(result.err, "clocksummary: " + image +
                              ": note: check-data at file offset 0x46C: the boot ROM waits until any bit of 0x80000000 "
                              "is set at 0x020C8000; a check writes nothing, so the summary does not apply it\n"
                              "clocksummary: " + image +
                              ": note: 11 DCD writes: 5 to the CCM and 6 to the analog block, applied over the CCM's "
                              "reset values; 0 to other addresses (memory controller, pads) left out\n"
                              "clocksummary: " +
                              image +
                              ": note: the DCD changes part of PLL_USB1, whose earlier value no source gives: it stays "
                              "unknown, and the rates from it nominal\n");
    // PLL_ARM's DIV_SELECT ends at 0x40 = 64, so PLL1 runs at 24 MHz x 64 / 2 = 768 MHz.
    EXPECT_NE(result.out.find("\n0\tPLL1\t1\t768000000\t-\t-\n"), std::string::npos) << "24 MHz x 64 / 2";
    EXPECT_NE(result.out.find("\n1\tPLL2\t1\t480000000\t-\t-\n"), std::string::npos);
}

struct ErrorCase {
    std::vector<std::string> args;
    int status;
    std::string message;
};

// Replaces each @name in `text` by the path of that file in the folder.
std::string withPaths(std::string text, const ScratchFolder& folder) {
    // Each @ and the letters, digits, dots and hyphens after it become the folder path of that
    // name; the loop looks again from the start after each replacement.
    for (std::size_t at; (at = text.find('@')) != std::string::npos;) {
        std::size_t end = at + 1;
        while (end < text.size() &&
               (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '.' || text[end] == '-'))
            ++end;
        text.replace(at, end - at, folder.path(text.substr(at + 1, end - at - 1)));
    }
    return text;
}

TEST(DcdSources, WhatCannotBeReadIsRefusedInOneLine) {
    const ScratchFolder folder;
    folder.write("errors-dcd.txt", "DATA 4 0x020C4014 1\nFOO 1\nDATA 4 0x020C4015 2\n");
    folder.write("no-ivt.nb0", std::string(8192, '\x01'));
    folder.write("bad-tag.nb0", imageWithCommands(command(0xCC, 0x04, {0x020C4014, 0}), 0xD3));
    folder.write("bad-width.nb0", imageWithCommands(command(0xCC, 0x03, {0x020C4014, 0})));
    folder.write("unaligned.dcd", binaryDcd({{0x020C4014, 1}, {0x020C4015, 2}}));
    folder.write("short.bin", std::string(100, '\0'));
    folder.write("good-dcd.txt", "DATA 4 0x020C4014 0x00018D00\n");
    folder.write("good.txt", "CBCDR 1\n");
    folder.write("ccm.bin", std::string(4096, '\0'));
    folder.write("marked-dcd.txt", "# 1 \"board.cfg\"\n# 1 \"pads.h\" 1\n\nDATA 4, 0x020C4016, 0x1\n");
    folder.write("include-dcd.txt", "/* board */\n#include <asm/mx6-ddr.h>\nDATA 4, MX6_MMDC_P0_MDCTL, 0x1\n");
    // Status 1 where a plain summary cannot read its source; 2 for bad usage and for --diff, whose
    // status 1 is its answer.
    const ErrorCase cases[] = {
        {{"@marked-dcd.txt"}, 1, "clocksummary: pads.h:2: address 0x020C4016 is not aligned to 4"},
        {{"@include-dcd.txt"},
         1,
         "clocksummary: @include-dcd.txt:2: #include is a C preprocessor line: run the preprocessor over the text "
         "first"},
        {{"@errors-dcd.txt"},
         1,
         "clocksummary: @errors-dcd.txt:2: unknown keyword 'FOO' (1 more error; dcdcompile lists them all)"},
        {{"@no-ivt.nb0"},
         1,
         "clocksummary: @no-ivt.nb0: no IVT: no tag 0xD1 at file offset 0 or 0x400 (a file that is not text and "
         "larger than a 4096-byte snapshot is read as a boot image)"},
        {{"@bad-tag.nb0"}, 1, "clocksummary: @bad-tag.nb0: DCD tag 0xD3 is not 0xD2"},
        {{"@bad-width.nb0"},
         1,
         "clocksummary: @bad-width.nb0: write-data command at file offset 0x434: width 3 (parameter 0x03) is not 1, 2 "
         "or 4"},
        {{"@unaligned.dcd"},
         1,
         "clocksummary: @unaligned.dcd: binary DCD: pair at file offset 0x8: address 0x020C4015 is not aligned to 4"},
        {{"--base=@short.bin", "@good-dcd.txt"}, 1, "clocksummary: @short.bin:1: not text (byte 0x00); not a register"},
        {{"--base", "@good-dcd.txt", "@good.txt"},
         1,
         "clocksummary: @good-dcd.txt: --base takes a register snapshot or settings text, not DCD text"},
        {{"--base=zero", "@ccm.bin"},
         2,
         "clocksummary: --base: no source takes a base: a register snapshot and --live give every register"},
        {{"--analog=@good.txt", "@good.txt"},
         1,
         "clocksummary: @good.txt: an analog block snapshot has exactly 4096 bytes (physical 0x020C8000 on), this "
         "file has 8"},
        {{"--clock=NO_SUCH_*", "@good.txt"}, 2, "clocksummary: --clock: \"NO_SUCH_*\" matches no clock label"},
        {{"--clock=\x1b[2J", "@good.txt"}, 2, "clocksummary: --clock: \"\\x1b[2J\" matches no clock label"},
        {{"--diff", "@good.txt"}, 2, "clocksummary: --diff needs two register sources"},
        {{"--diff", "@good.txt", "@no-ivt.nb0"}, 2, "clocksummary: @no-ivt.nb0: no IVT"},
        {{"--format=dcd", "@good.txt"}, 2, "clocksummary: --format=dcd writes the DCD between two sources"},
        {{"--diff", "--format=dot", "@good.txt", "@good.txt"}, 2, "clocksummary: --diff shows the tree, tsv, json"},
    };
    for (const ErrorCase& c : cases) {
        std::vector<std::string> args;
        for (const std::string& arg : c.args) args.push_back(withPaths(arg, folder));
        const RunResult result = summarize(args);
        const std::string message = withPaths(c.message, folder);
        EXPECT_EQ(result.status, c.status) << message;
        EXPECT_EQ(result.out, "") << message;
        // The message must be a prefix of standard error, and standard error must hold exactly one
        // line, ending with its only line feed.
        EXPECT_EQ(result.err.rfind(message, 0), 0u) << result.err;
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
    }
}

TEST(DcdSources, WhatTheBootRomWouldRefuseIsANoteAndTheSummaryIsShown) {
    const ScratchFolder folder;
    // 221 writes: 1768 bytes of pairs, 1776 with the block header.
    std::vector<Pair> many(221, Pair{0x020C4068, 0xFFFFFFFF});
    const std::string longText = folder.write("long-dcd.txt", dcdText(many));
    const std::string longBinary = folder.write("long.dcd", binaryDcd(many));
    std::vector<std::uint32_t> words;
    for (const Pair& pair : many) words.insert(words.end(), {pair.first, pair.second});
    // In the image, the one command of 442 words takes 4 + 1768 = 1772 bytes, and with the block's
    // 4 header bytes that is 1776 = 0x06F0.
    const std::string longImage = folder.write("long.nb0", imageWithCommands(command(0xCC, 0x04, words)));
    const std::string denominatorZero =
        folder.write("denom.txt", "PLL_AUDIO 0x0010201A\nPLL_AUDIO_NUM 1\nPLL_AUDIO_DENOM 0\nMISC2 0\n");
    struct NoteCase {
        std::string source;
        std::string note;
    };
    const NoteCase cases[] = {
        {longText, longText + ": note: 1768 bytes of DCD is over 1760 (1776 with the 8 block header bytes, over "
                              "1768): the boot ROM will not take it"},
        {longBinary, longBinary + ": note: 1768 bytes of DCD is over 1760 (1776 with the 8 block header bytes, "
                                  "over 1768): the boot ROM will not take it"},
        {longImage, longImage + ": note: DCD length 0x06F0 (1776 bytes) is over the boot ROM's limit of 1768 bytes"},
        {denominatorZero, denominatorZero + ": note: PLL_AUDIO_DENOM is 0, so the fraction PLL_AUDIO_NUM / "
                                            "PLL_AUDIO_DENOM of PLL4 has no value: its rate is shown as 0"},
    };
    for (const NoteCase& c : cases) {
        const RunResult result = summarize({"--format=tsv", c.source});
        EXPECT_EQ(result.status, 0) << result.err;
        // Each source must still give the whole summary of 197 lines: the note does not stop the
        // run.
        EXPECT_EQ(splitLines(result.out).size(), 197u) << c.source;
        EXPECT_NE(result.err.find("clocksummary: " + c.note + "\n"), std::string::npos) << result.err;
    }
    const RunResult denominator = summarize({"--format=tsv", denominatorZero});
    // With the denominator at 0 the fraction has no value, and PLL4's rate must come out as 0.
    EXPECT_NE(denominator.out.find("\n10\tPLL4\t1\t0\t-\t-\n"), std::string::npos) << denominator.out;
}

}  // namespace
