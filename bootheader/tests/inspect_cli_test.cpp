// Runs the built programs on files in a scratch folder: dcdcompile on the
// sample text DCD, bootsmith on an image with its output, and bootinspect on
// the result; exit statuses, messages and the files left behind.
#include <gtest/gtest.h>

#include "json_reader.h"
#include "scratch_folder.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

std::string quoted(const std::string& word) {
    std::string text = "'";
    for (char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes readBytes(const fs::path& path) {
    const std::string text = readText(path);
    return Bytes(text.begin(), text.end());
}

void writeBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeText(const fs::path& path, const std::string& text) { writeBytes(path, Bytes(text.begin(), text.end())); }

std::set<std::string> folderListing(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

class InspectCli : public ::testing::Test {
protected:
    // Runs `exe` with `args` inside the scratch folder.
    ToolRun run(const std::string& exe, const std::vector<std::string>& args) {
        std::string command = "cd " + quoted(dir_.string()) + " && " + quoted(exe);
        for (const std::string& arg : args) command += " " + quoted(arg);
        command += " >" + quoted((dir_ / ".out").string()) + " 2>" + quoted((dir_ / ".err").string());
        const int raw = std::system(command.c_str());
        ToolRun result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readText(dir_ / ".out"), readText(dir_ / ".err")};
        fs::remove(dir_ / ".out");
        fs::remove(dir_ / ".err");
        return result;
    }
    ToolRun bootinspect(const std::vector<std::string>& args) { return run(BOOTINSPECT_EXE, args); }
    ToolRun dcdcompile(const std::vector<std::string>& args) { return run(DCDCOMPILE_EXE, args); }
    ToolRun bootsmith(const std::vector<std::string>& args) { return run(BOOTSMITH_EXE_PATH, args); }

    ScratchFolder scratch_;
    const fs::path dir_ = scratch_.root();
};

const fs::path kSamples = SAMPLES_DIR;

// An image without a header: 12 KiB of a byte pattern, no 0xD1 at 0 or 0x400.
Bytes plainImage() {
    Bytes image(0x3000);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 3);
    image[0] = 0xEA;
    image[0x400] = 0xEA;
    return image;
}

// True when `text` is one JSON document and nothing else.
bool isValidJson(const std::string& text) {
    JsonValue value;
    std::string problem;
    return parseJson(text, value, problem);
}

TEST_F(InspectCli, HeaderThatBootsmithCreatedThenPatchedVerifiesClean) {
    writeBytes(dir_ / "board.nb0", plainImage());
    ASSERT_EQ(dcdcompile({(kSamples / "sample-dcd.txt").string(), "board.dcd"}).status, 0);
    bootsmith({"board.nb0", "board.dcd"});

    const ToolRun created = bootinspect({"board.nb0"});
    EXPECT_EQ(created.status, 0) << created.out;
    EXPECT_NE(created.out.find("write-data command at file offset 0x434: length 0x0084, parameter 0x04: "
                               "width 4, write, 16 pairs"),
              std::string::npos)
        << created.out;
    EXPECT_NE(created.out.find("      0x021B0010  0xB66E8B63\n"), std::string::npos);
    EXPECT_NE(created.out.find("\nno problems found\n"), std::string::npos);

    writeText(dir_ / "short.txt", "DATA 4 0x020C4068 0xFFFFFFFF\nDATA 4 0x020C406C 0xFFFFFFFF\n");
    ASSERT_EQ(dcdcompile({"short.txt", "short.dcd"}).status, 0);
    bootsmith({"board.nb0", "short.dcd"});
    const ToolRun patched = bootinspect({"board.nb0", "--json"});
    EXPECT_EQ(patched.status, 0) << patched.out;
    EXPECT_TRUE(isValidJson(patched.out)) << patched.out;
    EXPECT_NE(patched.out.find("\"problems\": []"), std::string::npos);
    EXPECT_NE(patched.out.find("\"length\": 20"), std::string::npos);  // the write-data command, 2 pairs
}

TEST_F(InspectCli, TextToBinaryToTextToBinaryGivesTheSameBytes) {
    ASSERT_EQ(dcdcompile({(kSamples / "sample-dcd.txt").string(), "first.dcd"}).status, 0);
    const ToolRun text = dcdcompile({"--decompile", "first.dcd"});
    ASSERT_EQ(text.status, 0) << text.err;
    writeText(dir_ / "again.txt", text.out);
    const ToolRun again = dcdcompile({"again.txt", "second.dcd"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "second.dcd: 16 address/value pairs, 128 bytes\n");
    EXPECT_EQ(readBytes(dir_ / "first.dcd"), readBytes(dir_ / "second.dcd"));
    EXPECT_EQ(readBytes(dir_ / "first.dcd"), readBytes(kSamples / "sample.dcd"));
}

TEST_F(InspectCli, TextWithErrorsWritesNothingAndLeavesAnOldOutputAlone) {
    writeText(dir_ / "bad.txt",
              "BOOT_FROM sd\n"
              "DATA 4 0x020C4068 1\n"
              "DATA 4 0x020C4069 1\n"
              "CLR_BIT 4 0x020C4068 1\n");
    const ToolRun fresh = dcdcompile({"bad.txt", "bad.dcd"});
    EXPECT_EQ(fresh.status, 1);
    EXPECT_EQ(fresh.err,
              "bad.txt:1: note: BOOT_FROM skipped: image configuration, not part of the DCD\n"
              "bad.txt:3: address 0x020C4069 is not aligned to 4\n"
              "bad.txt:4: CLR_BIT refused: a DCD file holds 32-bit writes only, and CLR_BIT clears bits, "
              "which needs a write-data command with the mask flag\n"
              "dcdcompile: 2 errors in bad.txt; bad.dcd not written\n");
    EXPECT_FALSE(fs::exists(dir_ / "bad.dcd"));

    writeText(dir_ / "old.dcd", "keep me");
    const std::set<std::string> before = folderListing(dir_);
    EXPECT_EQ(dcdcompile({"bad.txt", "old.dcd"}).status, 1);
    EXPECT_EQ(readText(dir_ / "old.dcd"), "keep me");
    EXPECT_EQ(folderListing(dir_), before);  // no temporary file left behind
}

TEST_F(InspectCli, OutputReplacesAnOldFileWholeAndNeverTheTextItself) {
    writeText(dir_ / "board.txt", "DATA 4 0x020C4068 1\n");
    writeText(dir_ / "board.dcd", std::string(64, 'x'));
    ASSERT_EQ(dcdcompile({"board.txt", "board.dcd"}).status, 0);
    EXPECT_EQ(readBytes(dir_ / "board.dcd"), (Bytes{0x02, 0x0C, 0x40, 0x68, 0, 0, 0, 1}));
    EXPECT_EQ(folderListing(dir_), (std::set<std::string>{"board.txt", "board.dcd"}));

    EXPECT_EQ(dcdcompile({"board.txt", "./board.txt"}).status, 2);
    EXPECT_EQ(readText(dir_ / "board.txt"), "DATA 4 0x020C4068 1\n");
}

TEST_F(InspectCli, ExitStatusesOfBothTools) {
    writeBytes(dir_ / "plain.nb0", plainImage());
    fs::create_directory(dir_ / "folder");
    writeBytes(dir_ / "half.dcd", Bytes{0x02, 0x0C, 0x40, 0x68});

    struct Case {
        const char* tool;
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {"bootinspect", {}, 2},
        {"bootinspect", {"missing.nb0"}, 2},
        {"bootinspect", {"folder"}, 2},
        {"bootinspect", {"plain.nb0", "--verbose"}, 2},
        {"bootinspect", {"plain.nb0", "plain.nb0"}, 2},
        {"bootinspect", {"plain.nb0"}, 1},
        {"bootinspect", {"--json", "plain.nb0"}, 1},
        {"dcdcompile", {}, 2},
        {"dcdcompile", {"only.txt"}, 2},
        {"dcdcompile", {"missing.txt", "out.dcd"}, 2},
        {"dcdcompile", {"--decompile", "missing.dcd"}, 2},
        {"dcdcompile", {"--decompile", "half.dcd"}, 1},
    };
    for (const Case& c : cases) {
        std::string line = c.tool;
        for (const std::string& arg : c.args) line += " " + arg;
        SCOPED_TRACE(line);
        const ToolRun result = std::string(c.tool) == "bootinspect" ? bootinspect(c.args) : dcdcompile(c.args);
        EXPECT_EQ(result.status, c.status) << result.out << result.err;
        if (c.status == 2) {
            EXPECT_FALSE(result.err.empty());
        }
    }
    EXPECT_FALSE(fs::exists(dir_ / "out.dcd"));
}

TEST_F(InspectCli, ProblemsAreListedInTextAndJson) {
    writeBytes(dir_ / "plain.nb0", plainImage());
    const ToolRun text = bootinspect({"plain.nb0"});
    EXPECT_NE(text.out.find("problem: no IVT: no tag 0xD1 at file offset 0 or 0x400\n1 problem found\n"),
              std::string::npos)
        << text.out;
    const ToolRun json = bootinspect({"plain.nb0", "--json"});
    EXPECT_TRUE(isValidJson(json.out)) << json.out;
    EXPECT_NE(json.out.find("\"rule\": \"no-ivt\""), std::string::npos) << json.out;
}

}  // namespace
