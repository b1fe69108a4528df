// Every host program's command line, run as built, from one table: --help
// (usage on standard output, exit 0), --version, an unknown option (one line
// on standard error, exit 2), and options before or after the files. bootsmith
// and gatewarden-sim take their options only as the first argument, so that
// existing command lines keep their meaning; their rows show that too. Then
// what every program does with an output lost on a full disk, and with a
// NUL byte in a text it reads.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "board_tools_version.h"

namespace {

namespace fs = std::filesystem;

const std::map<std::string, std::string> kPrograms = {
    {"bootsmith", BOOTSMITH_EXE},       {"bootinspect", BOOTINSPECT_EXE},       {"dcdcompile", DCDCOMPILE_EXE},
    {"clocksummary", CLOCKSUMMARY_EXE}, {"gatewarden-sim", GATEWARDEN_SIM_EXE}, {"ddrsummary", DDRSUMMARY_EXE},
};

struct ProgramRun {
    int exitStatus;
    std::string out;
    std::string err;
};

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<char> readBytes(const fs::path& path) {
    const std::string text = readText(path);
    return std::vector<char>(text.begin(), text.end());
}

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "command-line-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        // A 64 KiB image without a header, the sample DCD as binary and as
        // text, and the sample CCM register image.
        std::ofstream(dir_ / "image.nb0", std::ios::binary) << std::string(65536, '\0');
        fs::copy_file(fs::path(SAMPLES_DIR) / "sample.dcd", dir_ / "sample.dcd");
        fs::copy_file(fs::path(SAMPLES_DIR) / "sample-dcd.txt", dir_ / "sample-dcd.txt");
        fs::copy_file(fs::path(SAMPLES_DIR) / "ccm-sample.bin", dir_ / "ccm.bin");
        fs::copy_file(fs::path(SAMPLES_DIR) / "ddr-board-dcd.txt", dir_ / "ddr-dcd.txt");
        fs::copy_file(fs::path(SAMPLES_DIR) / "ddr-part.txt", dir_ / "ddr-part.txt");
        // DCD text for --cpp: its comments are C comments, as the preprocessor
        // reads them ("#" would start a directive).
        std::ofstream(dir_ / "board.cfg") << "/* board */\nDATA 4, 0x020C4068, 0xFFFFFFFF\n";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the program in the scratch folder, without BOARDIO_SIM_FILE;
    // standard output goes to `outPath` when one is given (then `out` is
    // empty).
    ProgramRun run(const std::string& program, const std::vector<std::string>& args,
                   const std::string& outPath = "") const {
        std::vector<std::string> words = {kPrograms.at(program)};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        const std::string out = (dir_ / ".out").string();
        const std::string err = (dir_ / ".err").string();
        const pid_t child = fork();
        if (child == 0) {
            unsetenv("BOARDIO_SIM_FILE");
            const int outFd = open(outPath.empty() ? out.c_str() : outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(outFd, STDOUT_FILENO);
            dup2(errFd, STDERR_FILENO);
            if (chdir(dir_.c_str()) == 0) execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ProgramRun result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readText(out), readText(err)};
        fs::remove(out);
        fs::remove(err);
        return result;
    }

    fs::path dir_;
};

std::string commandText(const std::string& program, const std::vector<std::string>& args) {
    std::string text = program;
    for (const std::string& arg : args) text += " " + arg;
    return text;
}

bool isOneLine(const std::string& text) { return !text.empty() && text.find('\n') == text.size() - 1; }

enum class Expect {
    Usage,          // exit 0, the usage on standard output, nothing on standard error
    Version,        // exit 0, one line naming the program and the version
    UnknownOption,  // exit 2, nothing on standard output, one line naming the option
};

struct Case {
    std::string program;
    std::vector<std::string> args;
    Expect expect;
    std::string usage = "";  // the usage's first words (Usage)
};

TEST_F(CommandLine, HelpVersionAndUnknownOptionsOfEveryProgram) {
    const Case cases[] = {
        {"bootinspect", {"--help"}, Expect::Usage, "usage: bootinspect "},
        {"bootinspect", {"image.nb0", "-h"}, Expect::Usage, "usage: bootinspect "},
        {"bootinspect", {"--version"}, Expect::Version},
        {"bootinspect", {"--frobnicate", "image.nb0"}, Expect::UnknownOption},
        {"bootinspect", {"image.nb0", "--frobnicate"}, Expect::UnknownOption},
        {"bootinspect", {"-x", "image.nb0"}, Expect::UnknownOption},
        {"bootinspect", {"--device-offset=0x1001", "image.nb0"}, Expect::UnknownOption},
        {"bootinspect", {"image.nb0", "--device-offset", "4k"}, Expect::UnknownOption},
        {"dcdcompile", {"--help"}, Expect::Usage, "usage: dcdcompile "},
        {"dcdcompile", {"-h"}, Expect::Usage, "usage: dcdcompile "},
        {"dcdcompile", {"sample-dcd.txt", "out.dcd", "--version"}, Expect::Version},
        {"dcdcompile", {"sample-dcd.txt", "out.dcd", "--frobnicate"}, Expect::UnknownOption},
        {"dcdcompile", {"--decompile=sample.dcd"}, Expect::UnknownOption},
        {"dcdcompile", {"--hex=1", "sample-dcd.txt", "out.dcd"}, Expect::UnknownOption},
        {"dcdcompile", {"--hex", "--decompile", "sample.dcd"}, Expect::UnknownOption},
        {"dcdcompile", {"-I", "include", "sample-dcd.txt", "out.dcd"}, Expect::UnknownOption},
        {"dcdcompile", {"sample-dcd.txt", "out.dcd", "-D"}, Expect::UnknownOption},
        {"clocksummary", {"-D", "DDR_FAST", "ccm.bin"}, Expect::UnknownOption},
        // --uboot takes a U-Boot source tree: a folder without the part's
        // headers is bad usage, before anything is read or written.
        {"dcdcompile", {"--uboot", ".", "board.cfg", "out.dcd"}, Expect::UnknownOption},
        {"dcdcompile", {"--uboot", ".", "--decompile", "sample.dcd"}, Expect::UnknownOption},
        {"clocksummary", {"--uboot=nowhere", "board.cfg"}, Expect::UnknownOption},
        {"clocksummary", {"--help"}, Expect::Usage, "Usage: clocksummary "},
        {"clocksummary", {"ccm.bin", "-h"}, Expect::Usage, "Usage: clocksummary "},
        {"clocksummary", {"--version"}, Expect::Version},
        {"clocksummary", {"ccm.bin", "--frobnicate"}, Expect::UnknownOption},
        {"clocksummary", {"-q", "ccm.bin"}, Expect::UnknownOption},
        {"bootsmith", {"--help"}, Expect::Usage, "Usage: bootsmith <nb0> <dcd>\n"},
        {"bootsmith", {"-h"}, Expect::Usage, "Usage: bootsmith <nb0> <dcd>\n"},
        {"bootsmith", {"--version"}, Expect::Version},
        {"gatewarden-sim", {"--help", "ignored"}, Expect::Usage, "Usage: gatewarden-sim "},
        {"gatewarden-sim", {"--version"}, Expect::Version},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(commandText(c.program, c.args));
        const std::vector<char> image = readBytes(dir_ / "image.nb0");
        const ProgramRun result = run(c.program, c.args);
        switch (c.expect) {
            case Expect::Usage:
                EXPECT_EQ(result.exitStatus, 0);
                EXPECT_EQ(result.out.rfind(c.usage, 0), 0u) << result.out;
                EXPECT_GT(std::count(result.out.begin(), result.out.end(), '\n'), 4) << "a short description too";
                EXPECT_EQ(result.err, "");
                break;
            case Expect::Version:
                EXPECT_EQ(result.exitStatus, 0);
                EXPECT_EQ(result.out.rfind(c.program + " ", 0), 0u) << result.out;
                EXPECT_NE(result.out.find(BOARD_TOOLS_VERSION), std::string::npos) << result.out;
                EXPECT_TRUE(isOneLine(result.out)) << result.out;
                EXPECT_EQ(result.err, "");
                break;
            case Expect::UnknownOption:
                EXPECT_EQ(result.exitStatus, 2);
                EXPECT_EQ(result.out, "");
                EXPECT_TRUE(isOneLine(result.err)) << result.err;
                EXPECT_EQ(result.err.rfind(c.program + ": ", 0), 0u) << result.err;
                break;
        }
        EXPECT_EQ(readBytes(dir_ / "image.nb0"), image);
        EXPECT_FALSE(fs::exists(dir_ / "out.dcd"));
    }
}

// Two command lines that must do the same: options before the files and
// after them, or an option that only counts as the first argument.
struct SamePair {
    std::string program;
    std::vector<std::string> first;
    std::vector<std::string> second;
    int exitStatus;
    bool needsCpp = false;  // skipped where no C preprocessor is installed
};

bool cppInstalled() { return std::system("cpp --version >/dev/null 2>&1") == 0; }

TEST_F(CommandLine, OptionsBeforeOrAfterTheFilesDoTheSame) {
    const SamePair pairs[] = {
        {"bootinspect", {"--json", "image.nb0"}, {"image.nb0", "--json"}, 1},
        {"bootinspect", {"--device-offset", "0x400", "image.nb0"}, {"image.nb0", "--device-offset=1024"}, 1},
        {"dcdcompile", {"--decompile", "sample.dcd"}, {"sample.dcd", "--decompile"}, 0},
        {"dcdcompile", {"--hex", "sample-dcd.txt", "out.dcd"}, {"sample-dcd.txt", "out.dcd", "--hex"}, 0},
        {"clocksummary", {"--hex", "--format=tsv", "sample-dcd.txt"}, {"sample-dcd.txt", "--format=tsv", "--hex"}, 0},
        {"dcdcompile",
         {"--cpp", "-I", ".", "-D", "A=1", "board.cfg", "out.dcd"},
         {"board.cfg", "out.dcd", "-DA=1", "-I.", "--cpp"},
         0,
         true},
        {"clocksummary",
         {"--cpp", "-I", ".", "--format=tsv", "board.cfg"},
         {"board.cfg", "-I.", "--format=tsv", "--cpp"},
         0,
         true},
        {"clocksummary", {"--format=tsv", "ccm.bin"}, {"ccm.bin", "--format", "tsv"}, 0},
        {"clocksummary",
         {"--format", "dot", "--enabled-only", "ccm.bin"},
         {"ccm.bin", "--enabled-only", "--format=dot"},
         0},
        {"clocksummary", {"--", "ccm.bin"}, {"ccm.bin"}, 0},
    };
    const bool cpp = cppInstalled();
    for (const SamePair& pair : pairs) {
        SCOPED_TRACE(commandText(pair.program, pair.first) + " | " + commandText(pair.program, pair.second));
        if (pair.needsCpp && !cpp) {
            std::printf("skipped: no cpp on this host (Debian: apt-get install cpp)\n");
            continue;
        }
        const ProgramRun first = run(pair.program, pair.first);
        const ProgramRun second = run(pair.program, pair.second);
        EXPECT_EQ(first.exitStatus, pair.exitStatus) << first.err;
        EXPECT_EQ(second.exitStatus, first.exitStatus);
        EXPECT_EQ(second.out, first.out);
        EXPECT_FALSE(first.out.empty());
    }
}

// --uboot DIR: a board's .cfg from a U-Boot tree as a fresh clone has it
// gives each tool what the by-hand run gives over a copy of the tree set up
// as U-Boot's build sets it up (asm/arch linked to arch-mx6, an empty
// configuration), with the flags the build passes.
TEST_F(CommandLine, UbootTreeGivesWhatTheByHandRunGives) {
    if (!cppInstalled()) GTEST_SKIP() << "no cpp on this host (Debian: apt-get install cpp)";
    const fs::path tree = dir_ / "u-boot";
    fs::create_directories(tree / "include/linux");
    fs::create_directories(tree / "arch/arm/include/asm/arch-mx6");
    fs::create_directories(tree / "board/acme");
    std::ofstream(tree / "include/linux/kconfig.h") << "#include <generated/autoconf.h>\n";
    std::ofstream(tree / "arch/arm/include/asm/arch-mx6/crm_regs.h")
        << "#define MXC_CCM_CBCDR 0x020C4014\n";
    std::ofstream(tree / "board/acme/ddr.cfg") << "DATA 4 0x021b000c 0x555A7975\n";
    std::ofstream(tree / "board/acme/acme.cfg")
        << "IMAGE_VERSION 2\n#include <config.h>\n#include \"asm/arch/crm_regs.h\"\n"
           "#ifdef CONFIG_MX6Q\nDATA 4 MXC_CCM_CBCDR 0x00018D00\n#endif\n"
           "#include \"ddr.cfg\"\n";
    const fs::path byHand = dir_ / "by-hand";
    fs::copy(tree, byHand, fs::copy_options::recursive);
    fs::create_directory_symlink("arch-mx6", byHand / "arch/arm/include/asm/arch");
    fs::create_directories(byHand / "include/generated");
    std::ofstream(byHand / "include/generated/autoconf.h").flush();
    std::ofstream(byHand / "include/config.h").flush();
    const std::vector<std::string> handFlags = {"--cpp", "-I", "by-hand/include", "-I", "by-hand/arch/arm/include",
                                                "-D", "__ASSEMBLY__", "-D", "CONFIG_MX6Q"};
    const std::string handCfg = "by-hand/board/acme/acme.cfg";
    const std::string cfg = "u-boot/board/acme/acme.cfg";
    // ddrsummary has no --include; the kconfig.h here defines nothing.
    auto withHand = [&](const std::string& program, std::vector<std::string> args) {
        args.insert(args.begin(), handFlags.begin(), handFlags.end());
        if (program != "ddrsummary") args.insert(args.begin(), {"--include", "by-hand/include/linux/kconfig.h"});
        return args;
    };

    ProgramRun tool = run("dcdcompile", {"--uboot", "u-boot", cfg, "uboot.dcd"});
    ProgramRun hand = run("dcdcompile", withHand("dcdcompile", {handCfg, "hand.dcd"}));
    EXPECT_EQ(tool.exitStatus, 0) << tool.err;
    EXPECT_EQ(hand.exitStatus, 0) << hand.err;
    EXPECT_EQ(readBytes(dir_ / "uboot.dcd"), readBytes(dir_ / "hand.dcd"));
    EXPECT_EQ(readBytes(dir_ / "uboot.dcd").size(), 16u) << "the CCM write and the MMDC write";
    for (const std::string& program : {std::string("clocksummary"), std::string("ddrsummary")}) {
        SCOPED_TRACE(program);
        tool = run(program, {"--uboot", "u-boot", "--format=tsv", cfg});
        hand = run(program, withHand(program, {"--format=tsv", handCfg}));
        EXPECT_EQ(tool.exitStatus, 0) << tool.err;
        EXPECT_EQ(tool.out, hand.out);
        EXPECT_FALSE(tool.out.empty());
    }
    EXPECT_FALSE(fs::exists(tree / "arch/arm/include/asm/arch")) << "nothing written into the tree";
    EXPECT_FALSE(fs::exists(tree / "include/config.h"));
}

// bootsmith and gatewarden-sim take options only as the first argument:
// anywhere else an option word keeps the meaning it always had.
TEST_F(CommandLine, FirstArgumentOnlyProgramsKeepTheirCommandLines) {
    ProgramRun result = run("bootsmith", {"--dry-run", "image.nb0", "sample.dcd"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, "IVT does not exist: create new one!");
    EXPECT_EQ(readBytes(dir_ / "image.nb0"), std::vector<char>(65536, '\0'));

    // A third argument is ignored, an option word as much as any other.
    result = run("bootsmith", {"image.nb0", "sample.dcd", "--dry-run"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, "IVT does not exist: create new one!");
    EXPECT_NE(readBytes(dir_ / "image.nb0"), std::vector<char>(65536, '\0'));

    result = run("bootsmith", {"image.nb0", "--help"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "Could not open[--help]\r\n");

    // Without BOARDIO_SIM_FILE a run fails to map: the option word after the
    // first argument did not stop it from trying.
    result = run("gatewarden-sim", {"ccm.bin", "--help"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("gatewarden: cannot map the CCM registers", 0), 0u) << result.err;
}

// One scheme of exit statuses: standard output on a full disk is trouble,
// said on one line, and never a status that also means a result (1 is
// "problems found" of bootinspect, "differs" of --diff, "approximated" of
// --plan, "a finding" of ddrsummary --check). bootsmith and gatewarden
// answer no question: their one failure status is 1.
struct LostOutput {
    std::string program;
    std::vector<std::string> args;
    int exitStatus;
};

TEST_F(CommandLine, AnOutputLostOnAFullDiskIsTroubleNeverAResult) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this host";
    const LostOutput cases[] = {
        {"bootinspect", {"image.nb0"}, 2},  // 1 would be "problems found" (no IVT)
        {"bootinspect", {"--help"}, 2},
        {"dcdcompile", {"--decompile", "sample.dcd"}, 2},
        {"dcdcompile", {"--version"}, 2},
        {"dcdcompile", {"sample-dcd.txt", "out.dcd"}, 2},  // OUT written, its report line lost
        {"clocksummary", {"ccm.bin"}, 2},
        {"clocksummary", {"--diff", "ccm.bin", "sample-dcd.txt"}, 2},  // they differ: 1 with an output
        {"clocksummary", {"--plan", "USDHC3_CLK=100MHz", "ccm.bin"}, 2},  // approximated: 1 with an output
        {"clocksummary", {"--help"}, 2},
        {"ddrsummary", {"ddr-dcd.txt"}, 2},
        {"ddrsummary", {"--plan", "ddr-part.txt"}, 2},
        {"gatewarden-sim", {"--help"}, 1},
        {"gatewarden-sim", {"--version"}, 1},
    };
    for (const LostOutput& c : cases) {
        SCOPED_TRACE(commandText(c.program, c.args));
        const ProgramRun result = run(c.program, c.args, "/dev/full");
        EXPECT_EQ(result.exitStatus, c.exitStatus) << result.err;
        // gatewarden-sim words its failures as gatewarden does.
        const std::string said =
            (c.program == "gatewarden-sim" ? "gatewarden" : c.program) + ": cannot write to standard output\n";
        ASSERT_GE(result.err.size(), said.size()) << result.err;
        EXPECT_EQ(result.err.substr(result.err.size() - said.size()), said) << result.err;
    }
}

// One text decision for the NUL byte in every reader: a NUL anywhere, in a
// comment too, makes a file no text. Every reader refuses it with the same
// words, naming the file, the line and the column of the first NUL (counted
// after a byte order mark), and the status of a refused input.
struct NulCase {
    std::string program;
    std::vector<std::string> args;
    int exitStatus;
    std::string message;  // the line on standard error
};

TEST_F(CommandLine, ANulByteMakesAFileNoTextInEveryReader) {
    const std::string nul(1, '\0');
    std::ofstream(dir_ / "nul-dcd.txt", std::ios::binary) << "DATA 4 0x020C4068 0xFFFFFFFF\n# gate " << nul << " on\n";
    std::ofstream(dir_ / "nul-marked.txt", std::ios::binary)
        << "\xEF\xBB\xBF" << "CBCDR 0x00018D40\nCBCMR 0x00022324 # " << nul << "\n";
    std::ofstream(dir_ / "nul-limits.txt", std::ios::binary) << "ARM 996 MHz\n\n" << nul << "\n";
    std::ofstream(dir_ / "nul-part.txt", std::ios::binary) << readText(dir_ / "ddr-part.txt") << "# " << nul << "\n";
    const std::string why = " (text holds none: save the file as text, without NUL bytes)";
    const std::string dcdAt = ": not text: a NUL byte (0x00) at line 2, column 8" + why;
    const std::string partAt = ": not text: a NUL byte (0x00) at line 35, column 3" + why;
    const NulCase cases[] = {
        {"dcdcompile", {"nul-dcd.txt", "out.dcd"}, 1, "dcdcompile: nul-dcd.txt" + dcdAt + "; out.dcd not written"},
        {"dcdcompile", {"--block", "nul-dcd.txt", "out.dcd"}, 1,
         "dcdcompile: nul-dcd.txt" + dcdAt + "; out.dcd not written"},
        {"clocksummary", {"nul-dcd.txt"}, 1, "clocksummary: nul-dcd.txt" + dcdAt},
        {"clocksummary", {"--diff", "ccm.bin", "nul-dcd.txt"}, 2, "clocksummary: nul-dcd.txt" + dcdAt},
        {"clocksummary", {"--form=dcd-text", "nul-dcd.txt"}, 1, "clocksummary: nul-dcd.txt" + dcdAt},
        {"clocksummary", {"nul-marked.txt"}, 1,
         "clocksummary: nul-marked.txt: not text: a NUL byte (0x00) at line 2, column 20" + why},
        {"clocksummary", {"--form=settings", "nul-marked.txt"}, 1,
         "clocksummary: nul-marked.txt: not text: a NUL byte (0x00) at line 2, column 20" + why},
        {"clocksummary", {"--limits", "nul-limits.txt", "ccm.bin"}, 2,
         "clocksummary: nul-limits.txt: not text: a NUL byte (0x00) at line 3, column 1" + why},
        {"clocksummary", {"--format=dcd", "--update", "nul-dcd.txt", "--plan", "USDHC3_CLK=99MHz"}, 2,
         "clocksummary: nul-dcd.txt" + dcdAt},
        {"ddrsummary", {"nul-dcd.txt"}, 1, "ddrsummary: nul-dcd.txt" + dcdAt},
        {"ddrsummary", {"--plan", "nul-part.txt"}, 2, "ddrsummary: nul-part.txt" + partAt},
        {"ddrsummary", {"--check", "--part", "nul-part.txt", "ddr-dcd.txt"}, 2, "ddrsummary: nul-part.txt" + partAt},
    };
    for (const NulCase& c : cases) {
        SCOPED_TRACE(commandText(c.program, c.args));
        const ProgramRun result = run(c.program, c.args);
        EXPECT_EQ(result.exitStatus, c.exitStatus);
        EXPECT_EQ(result.err, c.message + "\n");
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(fs::exists(dir_ / "out.dcd"));
    }
}

}  // namespace
