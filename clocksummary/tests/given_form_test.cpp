// How a register file is read: text is text whatever its size, a 4096-byte
// binary file that also reads as a whole DCD gets a note, and --form gives
// each file named after it (sources, --base, --analog) its reading.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "summary_test_support.h"

namespace {

// Splits a 32-bit word into four bytes, most significant first. For example, 0x020C4014 gives 02
// 0C 40 14, which is the byte order of the binary DCD that SetUp writes.
std::string bigEndian(std::uint32_t word) {
    return {static_cast<char>(word >> 24), static_cast<char>(word >> 16), static_cast<char>(word >> 8),
            static_cast<char>(word)};
}

// Splits a word into four bytes, least significant first. For example, 0x80002032 gives 32 20 00
// 80, which is how the analog block's first word is stored.
std::string littleEndian(std::uint32_t word) {
    return {static_cast<char>(word), static_cast<char>(word >> 8), static_cast<char>(word >> 16),
            static_cast<char>(word >> 24)};
}

// Text of exactly 4096 bytes: `lines`, then comment lines.
std::string textOf4096(std::string lines) {
    while (lines.size() < 4096) lines += std::string(std::min<std::size_t>(4096 - lines.size(), 60) - 1, '#') + "\n";
    // Each pass appends min(left, 60) bytes: that many minus one '#', then a newline. The last
    // pass therefore ends exactly at 4096; for example, 36 bytes left gives 35 '#' and '\n'. Text
    // that is already 4096 bytes or longer is returned unchanged.
    return lines;
}

// SetUp writes every file into folder_. summarize turns "@name" arguments into paths inside
// folder_, so a case names files without knowing where the folder is.
class GivenForm : public ::testing::Test {
protected:
    RunResult summarize(const std::vector<std::string>& args) {
        std::vector<std::string> withPaths;
        // rfind("@", 0) == 0 is a starts-with test. The '@' is dropped and the rest becomes a path
        // in folder_. Any other argument, such as --form=dcd, passes through unchanged.
        for (const std::string& arg : args) withPaths.push_back(arg.rfind("@", 0) == 0 ? folder_.path(arg.substr(1)) : arg);
        return runSummary(withPaths, boardThatMustNotBeUsed());
    }
    void SetUp() override {
        // 512 pairs that write CBCDR in turn with 0x00018D00 and 0x00019D40,
        // and CCGR1 last: a whole binary DCD of 4096 bytes.
        std::string dcd;
        // i runs 0 to 510, with even i writing 0x00018D00 and odd i writing 0x00019D40. The last
        // CBCDR pair (i = 510) therefore writes 0x00018D00, which is the value dcd-final.txt
        // keeps. With 8 bytes per pair, 511 pairs plus the CCGR1 pair make 4096 bytes.
        for (int i = 0; i < 511; ++i) dcd += bigEndian(0x020C4014) + bigEndian(i % 2 == 0 ? 0x00018D00 : 0x00019D40);
        dcd += bigEndian(0x020C406C) + bigEndian(0xF0FFFFFF);
        folder_.write("dcd4096.bin", dcd);
        // What the DCD comes to once its pairs are applied in order: the last CBCDR value, and
        // CCGR1.
        folder_.write("dcd-final.txt", "CBCDR 0x00018D00\nCCGR1 0xF0FFFFFF\n");
        folder_.write("wrong4096.txt", textOf4096("CBCDR 0x00018D00\nNOT_A_REGISTER 1\n"));
        folder_.write("settings.txt", "CBCDR 0x00019D40\n");
        // Only a comment line, so no register changes. Paired with --analog analog.bin, it gives
        // the reset values with only the analog block applied.
        folder_.write("nothing.txt", "# the reset values\n");
        std::string analog(4096, '\0');
        analog.replace(0, 4, littleEndian(0x80002032));  // PLL_ARM: PLL1 at 600 MHz
        folder_.write("analog.bin", analog);
        folder_.write("pll-arm.txt", "PLL_ARM 0x80002032\n");
        // Holds the same two values as pll-arm.txt followed by settings.txt, so it is the
        // reference for the "settings text as the analog block" case.
        folder_.write("pll-arm-and-settings.txt", "PLL_ARM 0x80002032\nCBCDR 0x00019D40\n");
    }

    ScratchFolder folder_;
};

TEST_F(GivenForm, TextIsTextAndAnAmbiguousBinaryFileGetsANote) {
    const RunResult text = summarize({"@wrong4096.txt"});
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.err, "clocksummary: " + folder_.path("wrong4096.txt") + ":2: unknown register \"NOT_A_REGISTER\"\n");

    // With no --form, dcd4096.bin is read as a snapshot and exits 0. The other reading is only
    // mentioned in a note on standard error.
    const RunResult snapshot = summarize({"--format=tsv", "@dcd4096.bin"});
    EXPECT_EQ(snapshot.status, 0);
    EXPECT_EQ(snapshot.err, "clocksummary: " + folder_.path("dcd4096.bin") +
                                ": note: read as a register snapshot (4096 bytes); it is also a whole binary DCD of "
                                "512 pairs, every address a register of the chip: --form=dcd reads it as one\n");
}

// Each row reads a file with --form and compares the tsv output with a run
// that needs no --form; `err` is the start of the error line when it fails.
TEST_F(GivenForm, ForcesTheReadingOfEachFileNamedAfterIt) {
    // sameAs lists the arguments of a run that needs no --form and must print the same tsv; it is
    // empty when no comparison is made. err, when not empty, is a substring the single error line
    // must contain.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> sameAs;  // none: refused
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"a binary DCD of 4096 bytes", {"--form=dcd", "@dcd4096.bin"}, {"@dcd-final.txt"}, 0, ""},
        {"text read as a snapshot", {"--form=snapshot", "@wrong4096.txt"}, {}, 0, ""},
        {"an analog block over the reset values",
         {"--form=analog", "@analog.bin"},
         {"--analog", "@analog.bin", "@nothing.txt"},
         0,
         ""},
        {"settings text as the analog block", {"--form=settings", "--analog", "@pll-arm.txt", "@settings.txt"},
         {"@pll-arm-and-settings.txt"}, 0, ""},
        {"a base of 4096 bytes of text read as a snapshot",
         {"--form=snapshot", "--base", "@wrong4096.txt", "--form=auto", "@settings.txt"}, {}, 0, ""},
        {"one form per file in --diff", {"--diff", "--form=dcd", "@dcd4096.bin", "--form=auto", "@dcd-final.txt"},
         {}, 0, ""},
        {"binary read as settings", {"--form=settings", "@dcd4096.bin"}, {}, 1,
         "dcd4096.bin: not text: a NUL byte (0x00) at line 1, column 5"},
        {"settings read as DCD text", {"--form=dcd-text", "@settings.txt"}, {}, 1, "settings.txt:1: unknown keyword"},
        {"a DCD read as an image", {"--form=image", "@dcd4096.bin"}, {}, 1, "dcd4096.bin: no IVT"},
        {"text read as a binary DCD", {"--form=dcd", "@settings.txt"}, {}, 1, "settings.txt: "},
        {"a DCD read as a base", {"--form=dcd", "--base", "@dcd4096.bin", "@settings.txt"}, {}, 1,
         "dcd4096.bin: --base takes a register snapshot or settings text, not binary DCD"},
        {"a DCD read as the analog block", {"--form=dcd", "--analog", "@dcd4096.bin", "@settings.txt"}, {}, 2,
         "--analog takes an analog block or settings text"},
        {"--form after the last file", {"@settings.txt", "--form=snapshot"}, {}, 2,
         "--form applies to the files named after it, and none follows"},
        {"an unknown form", {"--form=xml", "@settings.txt"}, {}, 2, "unknown form \"xml\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"--format=tsv"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult result = summarize(args);
        EXPECT_EQ(result.status, c.status) << result.err;
        // For a case that fails, three checks apply: the expected words appear, the first newline
        // is the last character (so exactly one line, ending in a newline), and nothing reaches
        // standard output.
        if (!c.err.empty()) {
            EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
            EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
            EXPECT_EQ(result.out, "");
        }
        if (!c.sameAs.empty()) {
            std::vector<std::string> sameArgs = {"--format=tsv"};
            sameArgs.insert(sameArgs.end(), c.sameAs.begin(), c.sameAs.end());
            const RunResult same = summarize(sameArgs);
            // The reference run must itself succeed. ASSERT stops the loop here, since comparing
            // with a failed run's output would prove nothing.
            ASSERT_EQ(same.status, 0) << same.err;
            EXPECT_EQ(result.out, same.out);
        }
    }
}

}  // namespace
