// Register files saved by Windows editors: UTF-8 with a byte order mark and
// UTF-16 with one are the text they hold, with the same lines; UTF-16
// without a mark is refused in one line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bootsmith_run.h"
#include "saved_text.h"
#include "stdio_files.h"
#include "summary_test_support.h"

namespace {

// A settings text of more than 4096 bytes once in UTF-16: the start of the
// file alone must not pass it for a boot image.
std::string longSettings() {
    std::string text = "# what-if\r\nCBCDR 0x00018D00\r\n";
    while (text.size() < 3000) text += "# a comment line to make the file longer than its first 4096 bytes\r\n";
    return text + "CCGR1 0xFFFFFFFF\r\n";
}

TEST(SummarySavedText, MarkedTextReadsAsTheTextItHolds) {
    const std::vector<std::string> texts = {
        "CBCDR 0x00018D00\r\nCCGR1 0xFFFFFFFF\r\nPLL_ARM 0x80002042\r\n",
        "# DCD\nDATA 4 0x020C4014 0x00018D00\nDATA 4 0x020C4000 0x00000001\n",
        longSettings(),
        "CBCDR 0x00018D00\nCBCMR 0x100000000\n",  // an error on line 2
        "DATA 4 0x020C4014 0x00018D00\nDATA 3 0x020C4014 1\n",
    };
    const ScratchFolder folder;
    const std::string path = folder.path("what-if.txt");
    for (const std::string& text : texts) {
        folder.write("what-if.txt", text);
        const RunResult plain = runSummary({"--format=tsv", path}, boardThatMustNotBeUsed());
        for (const SavedForm& form : kSavedForms) {
            SCOPED_TRACE(text.substr(0, 40) + " saved as " + form.what);
            folder.write("what-if.txt", savedText(text, form.as));
            const RunResult saved = runSummary({"--format=tsv", path}, boardThatMustNotBeUsed());
            EXPECT_EQ(saved.status, plain.status);
            EXPECT_EQ(saved.out, plain.out);
            EXPECT_EQ(saved.err, plain.err);
        }
    }
}

TEST(SummarySavedText, Utf16WithoutAMarkIsRefusedInOneLine) {
    const ScratchFolder folder;
    const std::string path = folder.path("what-if.txt");
    for (const SavedAs as : {SavedAs::Utf16LeWithoutMark, SavedAs::Utf16BeWithoutMark}) {
        folder.write("what-if.txt", savedText("CBCDR 0x00018D00\r\nCCGR1 0xFFFFFFFF\r\n", as));
        const RunResult result = runSummary({path}, boardThatMustNotBeUsed());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "clocksummary: " + path +
                                  ": not text: UTF-16 without a byte order mark (save it as UTF-8, or as UTF-16 "
                                  "with its byte order mark)\n");
    }
}

// Text saved with a mark is text even with a control byte in a comment,
// as dcdcompile reads it: never a binary DCD of whatever its bytes make.
TEST(SummarySavedText, MarkedTextWithAControlByteIsTextNeverABinaryDcd) {
    const ScratchFolder folder;
    const std::string path = folder.path("board.cfg");
    folder.write("board.cfg", "DATA 4 0x020C4014 0x00018900\n");
    const RunResult plain = runSummary({"--format=tsv", path}, boardThatMustNotBeUsed());
    ASSERT_EQ(plain.status, 0) << plain.err;
    for (const SavedForm& form : kSavedForms) {
        if (form.as == SavedAs::Utf8) continue;
        SCOPED_TRACE(form.what);
        folder.write("board.cfg", savedText("DATA 4 0x020C4014 0x00018900 # \x1bxxxx", form.as));
        const RunResult saved = runSummary({"--format=tsv", path}, boardThatMustNotBeUsed());
        EXPECT_EQ(saved.status, 0);
        EXPECT_EQ(saved.out, plain.out);
        EXPECT_EQ(saved.err, plain.err);
    }
}

// UTF-16 with a mark that is broken is refused with dcdcompile's words,
// whatever its length (a multiple of 8 reads as DCD pairs), in every form
// that reads text.
TEST(SummarySavedText, BrokenUtf16IsRefusedAsDcdcompileRefusesIt) {
    const std::string text = savedText("DATA 4 0x020C4014 1", SavedAs::Utf16LeWithMark);  // 40 bytes
    const std::string loneHigh = text.substr(0, 38) + std::string("\x00\xD8", 2);
    const std::string bigEndian = savedText("DATA 4 0x020C4014 1", SavedAs::Utf16BeWithMark);
    const std::string loneLow = bigEndian.substr(0, 2) + std::string("\xDC\x00", 2) + bigEndian.substr(4);
    struct Case {
        std::string bytes;
        const char* problem;
    };
    const Case cases[] = {
        {loneHigh, "not text: UTF-16 with half a surrogate pair at byte 38"},
        {loneLow, "not text: UTF-16 with half a surrogate pair at byte 2"},
        {text.substr(0, 39), "not text: UTF-16 with an odd number of bytes"},
    };
    const ScratchFolder folder;
    const std::string path = folder.path("board.cfg");
    for (const Case& c : cases) {
        folder.write("board.cfg", c.bytes);
        for (const char* form : {"--form=auto", "--form=dcd-text", "--form=settings"}) {
            SCOPED_TRACE(std::string(c.problem) + " " + form);
            const RunResult result = runSummary({form, path}, boardThatMustNotBeUsed());
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, "clocksummary: " + path + ": " + c.problem + "\n");
        }
    }
}

class QuietConsole final : public MessageSink {
public:
    void print(const std::string&) override {}
};

// Bytes that only start like a mark are no text: an image whose code starts
// with FE FF FF EA (the ARM instruction "b .", or FF FE in another) is still
// a boot image, read by its boot area.
TEST(SummarySavedText, AnImageThatStartsLikeAMarkIsStillAnImage) {
    const ScratchFolder folder;
    const std::string dcd = std::string(SAMPLES_DIR) + "/sample.dcd";
    const RunResult expected = runSummary({"--format=tsv", dcd}, boardThatMustNotBeUsed());
    ASSERT_EQ(expected.status, 0) << expected.err;
    for (const std::string start : {"\xFE\xFF\xFF\xEA", "\xFF\xFE\x00\xEA", "\xEF\xBB\xBF\xEA"}) {
        std::string bytes(64 << 10, '\0');  // larger than a snapshot, within the 1 MiB of any register file
        bytes.replace(0, start.size(), start);
        const std::string image = folder.write("board.nb0", bytes);
        const char* argv[] = {"bootsmith", image.c_str(), dcd.c_str()};
        StdioFiles files;
        QuietConsole console;
        ASSERT_EQ(runBootsmith(3, argv, files, console), 0);
        const RunResult result = runSummary({"--format=tsv", image}, boardThatMustNotBeUsed());
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, expected.out);
    }
}

}  // namespace
