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
