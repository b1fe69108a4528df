// Runs the built programs on files in a scratch folder: dcdcompile on the
// sample text DCD, bootsmith on an image with its output, and bootinspect on
// the result; exit statuses, messages and the files left behind.
#include <gtest/gtest.h>

#include "json_reader.h"
#include "saved_text.h"
#include "scratch_folder.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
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
        // A tool that waits forever (on a FIFO, say) fails the test instead of hanging it.
        std::string command = "cd " + quoted(dir_.string()) + " && " + limits_ + "timeout 20 " + quoted(exe);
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
    std::string limits_;  // shell commands run before the tool, such as "ulimit -v 20000; "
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
    EXPECT_NE(created.out.find("      0x021B0010  0xB66E8B63  MMDC_P0_MDCFG1\n"), std::string::npos);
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

// bootsmith's header without the device's first KiB is a .imx image: clean
// where it is written (0x400), not where --device-offset 0 would put it.
TEST_F(InspectCli, ImxLayoutIsCheckedAtDeviceOffset0x400) {
    writeBytes(dir_ / "board.nb0", plainImage());
    ASSERT_EQ(dcdcompile({(kSamples / "sample-dcd.txt").string(), "board.dcd"}).status, 0);
    bootsmith({"board.nb0", "board.dcd"});
    const Bytes nb0 = readBytes(dir_ / "board.nb0");
    writeBytes(dir_ / "board.imx", Bytes(nb0.begin() + 0x400, nb0.end()));

    const ToolRun found = bootinspect({"board.imx"});
    EXPECT_EQ(found.status, 0) << found.out;
    EXPECT_EQ(found.out.rfind("Image board.imx: 11264 bytes\nlayout: a .imx image, written to the device at offset "
                              "0x400 (the IVT's place on SD/MMC, eMMC, SATA, NAND, SPI/I2C EEPROM)\n\nIVT at file "
                              "offset 0x0\n",
                              0),
              0u)
        << found.out;
    EXPECT_NE(found.out.find("\nno problems found\n"), std::string::npos);

    const ToolRun atStart = bootinspect({"--device-offset", "0", "board.imx"});
    EXPECT_EQ(atStart.status, 1);
    EXPECT_NE(atStart.out.find("problem: self 0x10000400 - start 0x10000000 = 0x400, but the IVT is at file offset "
                               "0x0\n"),
              std::string::npos)
        << atStart.out;

    const ToolRun json = bootinspect({"--json", "--device-offset=0x400", "board.imx"});
    EXPECT_EQ(json.status, 0) << json.out;
    EXPECT_TRUE(isValidJson(json.out));
    EXPECT_NE(json.out.find("\"from\": \"given\""), std::string::npos) << json.out;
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
              "bad.txt:4: CLR_BIT needs a whole DCD block: give --block to write one (the DCD file that bootsmith "
              "takes holds 32-bit writes only)\n"
              "dcdcompile: 2 errors in bad.txt; bad.dcd not written\n");
    EXPECT_FALSE(fs::exists(dir_ / "bad.dcd"));

    writeText(dir_ / "old.dcd", "keep me");
    const std::set<std::string> before = folderListing(dir_);
    EXPECT_EQ(dcdcompile({"bad.txt", "old.dcd"}).status, 1);
    EXPECT_EQ(readText(dir_ / "old.dcd"), "keep me");
    EXPECT_EQ(folderListing(dir_), before);  // no temporary file left behind
}

// Preprocessed U-Boot text: messages name the original files and lines,
// bare numbers are noted once per file, and --hex reads them as mkimage does.
TEST_F(InspectCli, PreprocessedTextIsReadAndNamesTheOriginalFiles) {
    writeText(dir_ / "board.i",
              "# 0 \"board.cfg\"\n# 1 \"board.cfg\"\n# 1 \"pads.h\" 1\n"
              "DATA 4, 0x020e0798, 30\n"
              "# 9 \"board.cfg\" 2\n"
              "DATA 4, 0x020C4068, 0xFFFFFFFF\n");
    const ToolRun decimal = dcdcompile({"board.i", "board.dcd"});
    EXPECT_EQ(decimal.status, 0) << decimal.err;
    EXPECT_EQ(decimal.err,
              "pads.h:1: note: 1 number without 0x in DATA lines read as decimal (first: 30 = 0x0000001E); "
              "U-Boot's mkimage reads such numbers as hex: write them with 0x, or give --hex to read them as "
              "mkimage does\n");
    EXPECT_EQ(readBytes(dir_ / "board.dcd"),
              (Bytes{0x02, 0x0E, 0x07, 0x98, 0, 0, 0, 0x1E, 0x02, 0x0C, 0x40, 0x68, 0xFF, 0xFF, 0xFF, 0xFF}));

    const ToolRun hex = dcdcompile({"--hex", "board.i", "board.dcd"});
    EXPECT_EQ(hex.status, 0) << hex.err;
    EXPECT_EQ(hex.err, "");
    EXPECT_EQ(readBytes(dir_ / "board.dcd"),
              (Bytes{0x02, 0x0E, 0x07, 0x98, 0, 0, 0, 0x30, 0x02, 0x0C, 0x40, 0x68, 0xFF, 0xFF, 0xFF, 0xFF}));

    writeText(dir_ / "bad.i", "# 1 \"board.cfg\"\n\n# 1 \"pads.h\" 1\nDATA 4, 0x020e0799, 0x30\n");
    const ToolRun bad = dcdcompile({"bad.i", "bad.dcd"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err,
              "pads.h:1: address 0x020E0799 is not aligned to 4\n"
              "dcdcompile: 1 error in bad.i; bad.dcd not written\n");
    EXPECT_FALSE(fs::exists(dir_ / "bad.dcd"));
}

bool cppInstalled() { return std::system("cpp --version >/dev/null 2>&1") == 0; }

// --cpp: a board .cfg with an include folder and a define, read as U-Boot's
// build reads it; its messages name the .cfg; a preprocessor error shows its
// message and writes nothing; no preprocessor is one line and status 2.
TEST_F(InspectCli, CppRunsThePreprocessorOverTheText) {
    fs::create_directory(dir_ / "include");
    writeText(dir_ / "include" / "pads.h",
              "#define MX6_IOM_DRAM_SDQS0 0x020e05a8\n#ifdef DDR_FAST\n#define DSE 0x38\n#else\n#define DSE 0x30\n"
              "#endif\n");
    writeText(dir_ / "-board.cfg",
              "/* a board */\n#include <pads.h>\nBOOT_FROM sd\nDATA 4, MX6_IOM_DRAM_SDQS0, DSE\n");
    const ToolRun noCpp = run("env", {"PATH=/nonexistent", DCDCOMPILE_EXE, "--cpp", "--", "-board.cfg", "out.dcd"});
    EXPECT_EQ(noCpp.status, 2);
    EXPECT_EQ(noCpp.err,
              "dcdcompile: --cpp: no C preprocessor: cpp was not found on the PATH (Debian: apt-get install cpp)\n");
    EXPECT_FALSE(fs::exists(dir_ / "out.dcd"));
    if (!cppInstalled()) GTEST_SKIP() << "no cpp on this host (Debian: apt-get install cpp)";

    const ToolRun done = dcdcompile({"--cpp", "-I", "include", "-D", "DDR_FAST", "--", "-board.cfg", "out.dcd"});
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(done.err, "./-board.cfg:3: note: BOOT_FROM skipped: image configuration, not part of the DCD\n");
    EXPECT_EQ(readBytes(dir_ / "out.dcd"), (Bytes{0x02, 0x0E, 0x05, 0xA8, 0, 0, 0, 0x38}));

    const ToolRun failed = dcdcompile({"--cpp", "--", "-board.cfg", "failed.dcd"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err.rfind("./-board.cfg:2:", 0), 0u) << failed.err;
    EXPECT_NE(failed.err.find("pads.h"), std::string::npos) << failed.err;
    EXPECT_NE(failed.err.find("\ndcdcompile: the C preprocessor failed on -board.cfg (exit status 1); nothing "
                              "written\n"),
              std::string::npos)
        << failed.err;
    EXPECT_FALSE(fs::exists(dir_ / "failed.dcd"));
}

// --cpp within its limits: an include of a FIFO no one writes or of
// /dev/zero ends in one line of dcdcompile's and status 1, nothing written;
// the limits are usage errors without --cpp or out of range.
TEST_F(InspectCli, CppStopsThePreprocessorAtItsLimits) {
    if (!cppInstalled()) GTEST_SKIP() << "no cpp on this host (Debian: apt-get install cpp)";
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    writeText(dir_ / "hangs.cfg", "#include \"fifo\"\n");
    writeText(dir_ / "zero.cfg", "#include \"/dev/zero\"\n");
    writeText(dir_ / "board.cfg", "DATA 4 0x020C4068 1\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string lastLine;
    };
    const Case cases[] = {
        {{"--cpp", "--cpp-time-limit=1", "hangs.cfg", "out.dcd"},
         1,
         "dcdcompile: hangs.cfg: the C preprocessor ran past its time limit of 1 s and was stopped "
         "(--cpp-time-limit=SECONDS)"},
        {{"--cpp", "--cpp-memory-limit=64", "zero.cfg", "out.dcd"},
         1,
         "dcdcompile: the C preprocessor failed on zero.cfg (exit status 1): out of memory within its limit of 64 "
         "MiB (--cpp-memory-limit=MIB); nothing written"},
        {{"--cpp-time-limit=5", "board.cfg", "out.dcd"},
         2,
         "dcdcompile: --cpp-time-limit and --cpp-memory-limit apply to --cpp only (see dcdcompile --help)"},
        {{"--cpp", "--cpp-memory-limit=10", "board.cfg", "out.dcd"},
         2,
         "dcdcompile: --cpp-memory-limit takes MiB from 64 to 1048576, not \"10\" (see dcdcompile --help)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastLine);
        const ToolRun result = dcdcompile(c.args);
        EXPECT_EQ(result.status, c.status);
        ASSERT_FALSE(result.err.empty());
        const std::size_t lastStart = result.err.rfind('\n', result.err.size() - 2);
        EXPECT_EQ(result.err.substr(lastStart == std::string::npos ? 0 : lastStart + 1), c.lastLine + "\n");
        EXPECT_FALSE(fs::exists(dir_ / "out.dcd"));
    }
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

// Two bootsmith runs started together on one image, as a parallel build
// does: they take turns on the image's lock, so the image is what one run
// after the other leaves (in either order), never a mix, and bootinspect
// finds it clean.
TEST_F(InspectCli, TwoRunsStartedTogetherOnOneImageTakeTurns) {
    writeText(dir_ / "a.txt", "DATA 4 0x020C4068 0x00C0300F\nDATA 4 0x020C406C 0x0030FC00\n");
    std::string longer;
    for (int i = 0; i < 40; ++i)
        longer += "DATA 4 " + std::to_string(0x021B0000 + 4 * i) + " " + std::to_string(i) + "\n";
    writeText(dir_ / "b.txt", longer);
    ASSERT_EQ(dcdcompile({"a.txt", "a.dcd"}).status, 0);
    ASSERT_EQ(dcdcompile({"b.txt", "b.dcd"}).status, 0);
    std::set<Bytes> oneAfterTheOther;
    for (const auto& order : {std::vector<std::string>{"a.dcd", "b.dcd"}, std::vector<std::string>{"b.dcd", "a.dcd"}}) {
        writeBytes(dir_ / "board.nb0", plainImage());
        for (const std::string& dcd : order) ASSERT_EQ(bootsmith({"board.nb0", dcd}).status, 0);
        oneAfterTheOther.insert(readBytes(dir_ / "board.nb0"));
    }
    ASSERT_EQ(oneAfterTheOther.size(), 2u);

    const std::string bootsmithExe = quoted(BOOTSMITH_EXE_PATH);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        writeBytes(dir_ / "board.nb0", plainImage());
        const std::string both = "cd " + quoted(dir_.string()) + " && { " + bootsmithExe +
                                 " board.nb0 a.dcd >a.out & " + bootsmithExe +
                                 " board.nb0 b.dcd >b.out & wait %1 && wait %2; }";
        EXPECT_EQ(std::system(both.c_str()), 0) << readText(dir_ / "a.out") << readText(dir_ / "b.out");
        EXPECT_EQ(oneAfterTheOther.count(readBytes(dir_ / "board.nb0")), 1u);
        const ToolRun inspected = bootinspect({"board.nb0"});
        EXPECT_EQ(inspected.status, 0) << inspected.out;
    }
}

// The temporary file is made by the run itself, under a name no one can
// foresee: links planted in OUT's folder at any name (the old fixed names
// included), dangling or to an existing file, are never written through,
// and OUT, a link itself, is replaced by the new file instead of the file
// it points to. Nothing outside OUT's folder changes.
TEST_F(InspectCli, PlantedLinksAreNeverWrittenThrough) {
    const ScratchFolder outside;
    writeText(outside.root() / "victim", "precious");
    writeText(outside.root() / "linked-out", "also precious");
    fs::create_directory(dir_ / "out");
    for (int i = 0; i < 100; ++i) {
        const fs::path planted = dir_ / "out" / (".board.dcd.dcdcompile-" + std::to_string(i));
        fs::create_symlink(i % 2 == 0 ? outside.root() / "victim" : outside.root() / ("new-" + std::to_string(i)),
                           planted);
    }
    fs::create_symlink(outside.root() / "linked-out", dir_ / "out" / "board.dcd");
    const std::set<std::string> outsideBefore = folderListing(outside.root());
    const std::set<std::string> plantedBefore = folderListing(dir_ / "out");
    writeText(dir_ / "board.txt", "DATA 4 0x020C4068 1\n");

    const ToolRun run = dcdcompile({"board.txt", "out/board.dcd"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(folderListing(outside.root()), outsideBefore);
    EXPECT_EQ(readText(outside.root() / "victim"), "precious");
    EXPECT_EQ(readText(outside.root() / "linked-out"), "also precious");
    EXPECT_FALSE(fs::is_symlink(dir_ / "out" / "board.dcd"));
    EXPECT_EQ(readBytes(dir_ / "out" / "board.dcd"), (Bytes{0x02, 0x0C, 0x40, 0x68, 0, 0, 0, 1}));
    EXPECT_EQ(folderListing(dir_ / "out"), plantedBefore) << "the planted links stay, and nothing else is left";
}

// Whatever fails after the temporary file is made, it is removed and OUT
// keeps its old content.
TEST_F(InspectCli, AFailedWriteOrRenameLeavesNoTemporaryFile) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "DATA 4 0x020C4068 " + std::to_string(i) + "\n";
    writeText(dir_ / "long.txt", text);  // 1600 bytes of DCD
    writeText(dir_ / "old.dcd", "keep me");
    fs::create_directories(dir_ / "folder.dcd" / "inside");
    const std::set<std::string> before = folderListing(dir_);

    limits_ = "trap '' XFSZ; ulimit -f 1; ";  // files of at most 1 KiB: the write fails, the messages fit
    const ToolRun full = dcdcompile({"long.txt", "old.dcd"});
    EXPECT_EQ(full.status, 2);
    EXPECT_NE(full.err.find("dcdcompile: cannot write "), std::string::npos) << full.err;
    EXPECT_NE(full.err.find(": File too large\n"), std::string::npos) << full.err;
    limits_.clear();

    const ToolRun ontoFolder = dcdcompile({"long.txt", "folder.dcd"});
    EXPECT_EQ(ontoFolder.status, 2);
    EXPECT_NE(ontoFolder.err.find("dcdcompile: cannot rename "), std::string::npos) << ontoFolder.err;

    EXPECT_EQ(folderListing(dir_), before);
    EXPECT_EQ(readText(dir_ / "old.dcd"), "keep me");
}

// Endless (/dev/zero), waiting (a FIFO without a writer), huge and folder
// inputs: refused with one line before a byte is read, nothing on standard
// output, nothing written. A huge image is fine: only its boot area is read.
TEST_F(InspectCli, EndlessHugeAndSpecialFilesAreRefusedWithOneLine) {
    ASSERT_EQ(truncate(scratch_.write("huge", "").c_str(), 64 << 20), 0);
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir_ / "folder");
    struct Case {
        const char* tool;
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const std::string notRegular = ", not a regular file\n";
    const std::string notImage = ", not a regular file or a block device\n";
    const std::string textTooLarge = "dcdcompile: huge: too large: a text DCD may have at most 1048576 bytes\n";
    const std::string dcdTooLarge =
        "dcdcompile: huge: too large: a DCD file may have at most 4096 bytes, the size of the boot area\n";
    const Case cases[] = {
        {"bootinspect", {"/dev/zero"}, 2, "bootinspect: /dev/zero: is a character device" + notImage},
        {"bootinspect", {"fifo"}, 2, "bootinspect: fifo: is a FIFO" + notImage},
        {"bootinspect", {"folder"}, 2, "bootinspect: folder: is a directory\n"},
        {"dcdcompile", {"/dev/zero", "out.dcd"}, 2, "dcdcompile: /dev/zero: is a character device" + notRegular},
        {"dcdcompile", {"/dev/urandom", "out.dcd"}, 2, "dcdcompile: /dev/urandom: is a character device" + notRegular},
        {"dcdcompile", {"fifo", "out.dcd"}, 2, "dcdcompile: fifo: is a FIFO" + notRegular},
        {"dcdcompile", {"huge", "out.dcd"}, 2, textTooLarge},
        {"dcdcompile", {"folder", "out.dcd"}, 2, "dcdcompile: folder: is a directory\n"},
        {"dcdcompile", {"--decompile", "/dev/zero"}, 2, "dcdcompile: /dev/zero: is a character device" + notRegular},
        {"dcdcompile", {"--decompile", "fifo"}, 2, "dcdcompile: fifo: is a FIFO" + notRegular},
        {"dcdcompile", {"--decompile", "huge"}, 2, dcdTooLarge},
    };
    for (const Case& c : cases) {
        std::string line = c.tool;
        for (const std::string& arg : c.args) line += " " + arg;
        SCOPED_TRACE(line);
        const ToolRun result = std::string(c.tool) == "bootinspect" ? bootinspect(c.args) : dcdcompile(c.args);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
    }
    EXPECT_FALSE(fs::exists(dir_ / "out.dcd"));

    const ToolRun image = bootinspect({"huge"});
    EXPECT_EQ(image.status, 1);
    EXPECT_EQ(image.out.rfind("Image huge: 67108864 bytes\n", 0), 0u) << image.out;
}

// OUT that is there must be a regular file or a link to one: a device, a
// FIFO or a link to either is refused with one line before anything is
// written, and stays what it was (a later bootsmith onto /dev/sdX must reach
// the card, not a file that took its name).
class DcdcompileOut : public InspectCli {
protected:
    void expectOutRefused(const std::string& out, const std::string& kind) {
        const std::set<std::string> before = folderListing(dir_);
        const ToolRun run = dcdcompile({"board.txt", out});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "dcdcompile: " + out + ": is " + kind + ", not a regular file\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(folderListing(dir_), before) << "no temporary file is left";
        EXPECT_FALSE(fs::is_regular_file(dir_ / out)) << "OUT was replaced by a file";
    }
};

TEST_F(DcdcompileOut, OutThatIsAFifoOrALinkToOneIsRefused) {
    writeText(dir_ / "board.txt", "DATA 4 0x020C4068 1\n");
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    fs::create_symlink("fifo", dir_ / "to-fifo");
    for (const char* out : {"fifo", "to-fifo"}) {
        SCOPED_TRACE(out);
        expectOutRefused(out, "a FIFO");
        EXPECT_TRUE(fs::is_fifo(dir_ / out));
    }
}

TEST_F(DcdcompileOut, OutThatIsADeviceOrALinkToOneIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "making device nodes with mknod needs root";
    writeText(dir_ / "board.txt", "DATA 4 0x020C4068 1\n");
    // The null device (1, 3) and a loop device (7, 0), made in the scratch folder.
    ASSERT_EQ(mknod((dir_ / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    ASSERT_EQ(mknod((dir_ / "loop").c_str(), S_IFBLK | 0600, makedev(7, 0)), 0);
    fs::create_symlink("null", dir_ / "to-null");
    const struct {
        const char* out;
        const char* kind;
    } cases[] = {{"null", "a character device"}, {"loop", "a block device"}, {"to-null", "a character device"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        expectOutRefused(c.out, c.kind);
        EXPECT_TRUE(fs::is_character_file(dir_ / c.out) || fs::is_block_file(dir_ / c.out));
    }
}

// Replacing OUT keeps its permission bits, and its owner and group where
// the run may set them (as root always); a link's file gives them. A new
// OUT gets the usual mode under the umask.
TEST_F(InspectCli, ReplacedOutKeepsItsModeAndOwner) {
    writeText(dir_ / "board.txt", "DATA 4 0x020C4068 1\n");
    writeText(dir_ / "old.dcd", "old");
    writeText(dir_ / "target.dcd", "old");
    fs::create_symlink("target.dcd", dir_ / "link.dcd");
    ASSERT_EQ(chmod((dir_ / "old.dcd").c_str(), 0640), 0);
    ASSERT_EQ(chmod((dir_ / "target.dcd").c_str(), 0604), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown((dir_ / "old.dcd").c_str(), 1234, 5678), 0);
    }

    limits_ = "umask 077; ";
    ASSERT_EQ(dcdcompile({"board.txt", "old.dcd"}).status, 0);
    ASSERT_EQ(dcdcompile({"board.txt", "link.dcd"}).status, 0);
    limits_ = "umask 027; ";
    ASSERT_EQ(dcdcompile({"board.txt", "new.dcd"}).status, 0);
    const struct {
        const char* file;
        unsigned mode;
    } cases[] = {{"old.dcd", 0640}, {"link.dcd", 0604}, {"new.dcd", 0640}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        struct stat status {};
        ASSERT_EQ(lstat((dir_ / c.file).c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_mode & 07777, c.mode);
        EXPECT_EQ(readBytes(dir_ / c.file), (Bytes{0x02, 0x0C, 0x40, 0x68, 0, 0, 0, 1}));
        if (root && std::string(c.file) == "old.dcd") {
            EXPECT_EQ(status.st_uid, 1234u);
            EXPECT_EQ(status.st_gid, 5678u);
        }
    }
    EXPECT_EQ(readText(dir_ / "target.dcd"), "old") << "the link is replaced, not what it points to";
}

// A text DCD saved by a Windows editor, with a byte order mark in UTF-8 or
// UTF-16, compiles to the same bytes, with the same FILE:LINE messages;
// UTF-16 without a mark is refused in one line and nothing is written.
TEST_F(InspectCli, TextSavedWithAByteOrderMarkCompilesAsItsText) {
    const std::string good = readText(kSamples / "sample-dcd.txt");
    const std::string bad = "DATA 4 0x020C4068 1\r\nDATA 4 0x020C4069 1\r\nBOOT_FROM sd\r\nDATA 4 0x020C406C\r\n";
    writeText(dir_ / "board.txt", good);
    ASSERT_EQ(dcdcompile({"board.txt", "plain.dcd"}).status, 0);
    writeText(dir_ / "board.txt", bad);
    const ToolRun plainErrors = dcdcompile({"board.txt", "none.dcd"});
    ASSERT_EQ(plainErrors.status, 1);
    for (const SavedForm& form : kSavedForms) {
        SCOPED_TRACE(form.what);
        writeText(dir_ / "board.txt", savedText(good, form.as));
        const ToolRun compiled = dcdcompile({"board.txt", "saved.dcd"});
        EXPECT_EQ(compiled.status, 0) << compiled.err;
        EXPECT_EQ(readBytes(dir_ / "saved.dcd"), readBytes(dir_ / "plain.dcd"));
        writeText(dir_ / "board.txt", savedText(bad, form.as));
        const ToolRun errors = dcdcompile({"board.txt", "none.dcd"});
        EXPECT_EQ(errors.status, 1);
        EXPECT_EQ(errors.err, plainErrors.err);
    }
    for (const SavedAs as : {SavedAs::Utf16LeWithoutMark, SavedAs::Utf16BeWithoutMark}) {
        writeText(dir_ / "board.txt", savedText(good, as));
        const ToolRun refused = dcdcompile({"board.txt", "none.dcd"});
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err,
                  "dcdcompile: board.txt: not text: UTF-16 without a byte order mark (save it as UTF-8, or as UTF-16 "
                  "with its byte order mark); none.dcd not written\n");
    }
    EXPECT_FALSE(fs::exists(dir_ / "none.dcd"));
}

// Control, escape and line-end bytes of a file name or of the text reach the
// messages escaped: each message is one whole line that cannot drive the
// terminal. (A NUL byte makes the text no text at all: a table in
// tests/command_line_test.cpp holds that for every reader.)
TEST_F(InspectCli, ControlBytesFromInputsArePrintedEscaped) {
    using namespace std::string_literals;
    writeText(dir_ / "bad\x1b[2J.txt", "DA\x02TA 4 0 0\n\x1b]0;title\x07 1 2\nDATA 4 0\x01 0\n"s);
    const ToolRun compiled = dcdcompile({"bad\x1b[2J.txt", "out\n.dcd"});
    EXPECT_EQ(compiled.status, 1);
    EXPECT_EQ(compiled.err,
              "bad\\x1b[2J.txt:1: unknown keyword 'DA\\x02TA'\n"
              "bad\\x1b[2J.txt:2: unknown keyword '\\x1b]0;title\\x07'\n"
              "bad\\x1b[2J.txt:3: address: '0\\x01' is not a number (hex with 0x, or decimal)\n"
              "dcdcompile: 3 errors in bad\\x1b[2J.txt; out\\x0a.dcd not written\n");

    writeBytes(dir_ / "line\nend.nb0", plainImage());
    const ToolRun inspected = bootinspect({"line\nend.nb0"});
    EXPECT_EQ(inspected.out.rfind("Image line\\x0aend.nb0: 12288 bytes\n", 0), 0u) << inspected.out;
    EXPECT_EQ(bootinspect({"--\x1b[31m"}).err,
              "bootinspect: unknown option \"--\\x1b[31m\" (see bootinspect --help)\n");
}

// Out of memory is one line and exit status 2, never an abort: the errors of
// 512 Ki bad lines (a 1 MiB text) need more than 20 MB of address space.
TEST_F(InspectCli, RunningOutOfMemoryEndsWithOneLine) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves far more address space than the limit";
#else
    std::string text;
    for (int i = 0; i < (1 << 19); ++i) text += "x\n";
    writeText(dir_ / "errors.txt", text);
    limits_ = "ulimit -v 20000; ";
    const ToolRun result = dcdcompile({"errors.txt", "out.dcd"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "dcdcompile: out of memory\n");
    EXPECT_FALSE(fs::exists(dir_ / "out.dcd"));
#endif
}

}  // namespace

// The signed fixtures (bootimage/tests/signed/): bootsmith refuses each one
// unchanged, a dry run too; bootinspect --srk-hash takes the fuse file or
// the eight fuse words and says authentic, and refuses a value that is
// neither.
class SignedImages : public InspectCli {};

const fs::path kSigned = SIGNED_DIR;

TEST_F(SignedImages, BootsmithRefusesEachUnchangedAndBootinspectVerifiesIt) {
    struct Fixture {
        const char* image;
        const char* fuses;
    };
    const Fixture fixtures[] = {
        {"imx-2048.imx", "srk-fuse-2048.bin"},
        {"nb0-4096.nb0", "srk-fuse-4096.bin"},
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.image);
        fs::copy_file(kSigned / f.image, dir_ / f.image, fs::copy_options::overwrite_existing);
        const Bytes before = readBytes(dir_ / f.image);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{f.image, (kSamples / "sample.dcd").string()},
              std::vector<std::string>{"--dry-run", f.image, (kSamples / "sample.dcd").string()}}) {
            const ToolRun smith = bootsmith(args);
            EXPECT_EQ(smith.status, 1);
            EXPECT_NE(smith.out.find("Image is signed (CSF at offset "), std::string::npos) << smith.out;
            EXPECT_EQ(readBytes(dir_ / f.image), before);
        }
        const ToolRun file = bootinspect({f.image, "--srk-hash", (kSigned / f.fuses).string()});
        if (file.out.find("not available in this build") != std::string::npos) continue;  // no libcrypto
        EXPECT_EQ(file.status, 0) << file.out << file.err;
        EXPECT_NE(file.out.find("HAB check: authentic\n"), std::string::npos) << file.out;

        const Bytes fuse = readBytes(kSigned / f.fuses);
        ASSERT_EQ(fuse.size(), 32u);
        std::string words;
        for (std::size_t i = 0; i < 32; i += 4) {
            char word[16];
            std::snprintf(word, sizeof word, "%s0x%08X", i == 0 ? "" : ",",
                          fuse[i] | fuse[i + 1] << 8 | fuse[i + 2] << 16 | static_cast<unsigned>(fuse[i + 3]) << 24);
            words += word;
        }
        const ToolRun asWords = bootinspect({f.image, "--srk-hash", words, "--json"});
        EXPECT_EQ(asWords.status, 0) << asWords.err;
        EXPECT_TRUE(isValidJson(asWords.out));
        EXPECT_NE(asWords.out.find("\"authentic\": true"), std::string::npos) << asWords.out;
    }
    const ToolRun sevenWords = bootinspect({"imx-2048.imx", "--srk-hash", "1,2,3,4,5,6,7"});
    EXPECT_EQ(sevenWords.status, 2);
    EXPECT_NE(sevenWords.err.find("is neither a fuse file nor eight 32-bit words"), std::string::npos)
        << sevenWords.err;
}
