// The C preprocessor run for --cpp: its argument vector keeps every file,
// folder and macro a plain argument (a leading '-' never reads as an
// option), and a run gives back the output with line markers, or the
// preprocessor's messages. A run is bounded in time and memory, its messages
// shown as far as their cap, and nothing it started outlives it: not at its
// time limit, and not when the tool is stopped by a signal. Runs that need
// cpp are skipped where none is installed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "preprocessor.h"
#include "scratch_folder.h"
#include "uboot_tree.h"

namespace {

using Words = std::vector<std::string>;

TEST(Preprocessor, NamesAreArgumentsNeverOptionsOrShellWords) {
    PreprocessorRequest request;
    request.file = "-board.cfg";
    request.includes = {"-inc", "/abs/-inc", "a dir; rm -rf x"};
    request.defines = {"DDR=1", "$(reboot)"};
    request.forcedIncludes = {"-config.h", "generated/autoconf.h"};
    EXPECT_EQ(preprocessorArguments(request),
              (Words{"cpp", "-x", "c", "-nostdinc", "-I", "./-inc", "-I", "/abs/-inc", "-I", "a dir; rm -rf x", "-D",
                     "DDR=1", "-D", "$(reboot)", "-include", "./-config.h", "-include", "generated/autoconf.h",
                     "./-board.cfg"}));
}

bool cppInstalled() { return std::system("cpp --version >/dev/null 2>&1") == 0; }

PreprocessorLimits limitsOf(std::size_t outputBytes) {
    PreprocessorLimits limits;
    limits.outputBytes = outputBytes;
    return limits;
}

// /proc/PID/cmdline, empty when the process is gone. Read with read(2): a
// process that ends while it is read fails the read with ESRCH, which a
// stream would throw from its buffer.
std::string commandLineOf(const std::filesystem::path& process) {
    std::string text;
    const int fd = open((process / "cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
    close(fd);
    return text;
}

// The processes alive (zombies left out) whose command line names `word`:
// cpp and cc1 name the file they preprocess.
int processesNaming(const std::string& word) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid, name, state;
        if (!(stat >> pid >> name >> state) || state == "Z") continue;
        if (commandLineOf(entry.path()).find(word) != std::string::npos) ++count;
    }
    return count;
}

// Waits up to five seconds for `done`.
template <typename Done>
bool within5Seconds(Done done) {
    for (int i = 0; i < 500; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// A board file that includes a FIFO no one writes: the preprocessor waits
// on it for ever.
std::string hangingFile(const ScratchFolder& folder) {
    const std::string fifo = (folder.root() / "hang-fifo").string();
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    return folder.write("hangs.cfg", "#include \"" + fifo + "\"\n");
}

TEST(Preprocessor, RunsOverTheFileWithIncludesAndDefines) {
    if (!cppInstalled()) GTEST_SKIP() << "no cpp on this host (Debian: apt-get install cpp)";
    const ScratchFolder folder;
    folder.write("pads.h", "#ifdef FAST\n#define DSE 0x38\n#else\n#define DSE 0x30\n#endif\n");
    const std::string board = folder.write("-board.cfg", "#include <pads.h>\nDATA 4, 0x020e05a8, DSE\n");
    PreprocessorRequest request;
    request.file = board;
    request.includes = {folder.root().string()};
    request.defines = {"FAST"};
    const PreprocessorResult done = runPreprocessor(request, limitsOf(1 << 20));
    ASSERT_EQ(done.status, PreprocessorStatus::Done) << done.problem << done.messages;
    EXPECT_NE(done.output.find("DATA 4, 0x020e05a8, 0x38\n"), std::string::npos) << done.output;
    EXPECT_NE(done.output.find("# 2 \"" + board + "\""), std::string::npos) << "line markers kept: " << done.output;

    request.includes.clear();
    const PreprocessorResult failed = runPreprocessor(request, limitsOf(1 << 20));
    EXPECT_EQ(failed.status, PreprocessorStatus::Failed);
    EXPECT_EQ(failed.exitStatus, 1);
    EXPECT_NE(failed.messages.find("pads.h"), std::string::npos) << failed.messages;

    request.includes = {folder.root().string()};
    EXPECT_EQ(runPreprocessor(request, limitsOf(10)).status, PreprocessorStatus::OutputTooLarge);
}

TEST(Preprocessor, StopsAtItsTimeLimitWithNothingLeftRunning) {
    if (!cppInstalled()) GTEST_SKIP() << "no cpp on this host (Debian: apt-get install cpp)";
    const ScratchFolder folder;
    PreprocessorRequest request;
    request.file = hangingFile(folder);
    PreprocessorLimits limits = limitsOf(1 << 20);
    limits.seconds = 1;
    const PreprocessorResult run = runPreprocessor(request, limits);
    EXPECT_EQ(run.status, PreprocessorStatus::TimedOut);
    EXPECT_EQ(run.problem,
              "the C preprocessor ran past its time limit of 1 s and was stopped (--cpp-time-limit=SECONDS)");
    EXPECT_TRUE(within5Seconds([&] { return processesNaming(request.file) == 0; }));
}

TEST(Preprocessor, RunsOutOfMemoryWithinItsLimit) {
    if (!cppInstalled()) GTEST_SKIP() << "no cpp on this host (Debian: apt-get install cpp)";
    const ScratchFolder folder;
    PreprocessorRequest request;
    request.file = folder.write("zero.cfg", "#include \"/dev/zero\"\n");
    PreprocessorLimits limits = limitsOf(1 << 20);
    limits.mebibytes = kMinPreprocessorMebibytes;
    const PreprocessorResult run = runPreprocessor(request, limits);
    ASSERT_EQ(run.status, PreprocessorStatus::Failed) << run.problem;
    EXPECT_EQ(preprocessorProblem(run, limits), "the C preprocessor failed (exit status " +
                                                    std::to_string(run.exitStatus) +
                                                    "): out of memory within its limit of 64 MiB "
                                                    "(--cpp-memory-limit=MIB)")
        << run.messages;
}

// Warnings by the thousand neither fill the output's room nor the screen:
// the first lines are shown, escaped, and one line counts the rest.
TEST(Preprocessor, ShowsTheFirstLinesOfItsMessages) {
    if (!cppInstalled()) GTEST_SKIP() << "no cpp on this host (Debian: apt-get install cpp)";
    const ScratchFolder folder;
    std::string text = "#warning \x1b[2J\n";
    for (int i = 0; i < 400; ++i) text += "#warning many\n";
    PreprocessorRequest request;
    request.file = folder.write("warns.cfg", text + "DATA 4 0x020C4014 1\n");
    const PreprocessorResult run = runPreprocessor(request, limitsOf(1 << 20));
    ASSERT_EQ(run.status, PreprocessorStatus::Done) << run.problem;
    EXPECT_NE(run.output.find("DATA 4 0x020C4014 1"), std::string::npos);
    EXPECT_GE(run.messageLines, 401u);
    EXPECT_TRUE(run.messagesCut);
    EXPECT_LE(run.messages.size(), kPreprocessorMessageBytesKept);
    const std::vector<std::string> lines = preprocessorMessageLines(run);
    ASSERT_EQ(lines.size(), kPreprocessorMessageLinesShown + 1);
    EXPECT_NE(lines[0].find("#warning \\x1b[2J"), std::string::npos) << lines[0];
    EXPECT_EQ(lines.back(), "(" + std::to_string(run.messageLines - kPreprocessorMessageLinesShown) +
                                " more lines of the C preprocessor's messages not shown)");
}

// SIGINT, SIGTERM and SIGHUP to the tool kill the preprocessor's group (it
// has a group of its own, which a terminal's Ctrl-C does not reach), say
// so in one line and end the tool by the same signal.
TEST(Preprocessor, ASignalToTheToolStopsThePreprocessorToo) {
    if (!cppInstalled()) GTEST_SKIP() << "no cpp on this host (Debian: apt-get install cpp)";
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const ScratchFolder folder;
        PreprocessorRequest request;
        request.file = hangingFile(folder);
        const pid_t tool = fork();
        ASSERT_GE(tool, 0);
        if (tool == 0) {
            ::signal(signal, SIG_DFL);
            PreprocessorLimits limits = limitsOf(1 << 20);
            limits.seconds = 60;
            runPreprocessor(request, limits);
            _exit(0);
        }
        ASSERT_TRUE(within5Seconds([&] { return processesNaming(request.file) > 0; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // cc1 started by cpp too
        kill(tool, signal);
        int status = 0;
        ASSERT_EQ(waitpid(tool, &status, 0), tool);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_TRUE(within5Seconds([&] { return processesNaming(request.file) == 0; }));
    }
}

TEST(Preprocessor, LimitOptionsTakeWholeNumbersInRange) {
    struct Case {
        const char* text;
        bool seconds;  // --cpp-time-limit, else --cpp-memory-limit
        bool good;
    };
    const Case cases[] = {
        {"1", true, true},       {"86400", true, true},  {"0", true, false},      {"86401", true, false},
        {"1.5", true, false},    {"+5", true, false},    {"", true, false},       {"5s", true, false},
        {"64", false, true},     {"1048576", false, true}, {"63", false, false}, {"1048577", false, false},
        {"1G", false, false},    {"-1", false, false},   {"99999999999999999999", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PreprocessorLimits limits;
        const std::string problem =
            c.seconds ? parsePreprocessorSeconds(c.text, limits) : parsePreprocessorMebibytes(c.text, limits);
        EXPECT_EQ(problem.empty(), c.good) << problem;
        if (c.good) {
            EXPECT_EQ(c.seconds ? std::to_string(limits.seconds) : std::to_string(limits.mebibytes), c.text);
        }
    }
}

// A board's generated configuration, read before the file as the build's
// -include does: its CONFIG_ symbols choose the lines.
TEST(Preprocessor, ForcedIncludeComesBeforeTheFile) {
    if (!cppInstalled()) GTEST_SKIP() << "no cpp on this host (Debian: apt-get install cpp)";
    const ScratchFolder folder;
    const std::string config = folder.write("autoconf.h", "#define CONFIG_DDR_64BIT 1\n");
    const std::string board =
        folder.write("board.cfg", "#ifdef CONFIG_DDR_64BIT\nDATA 4, 0x021b0000, 0x831a0000\n#endif\n");
    PreprocessorRequest request;
    request.file = board;
    const PreprocessorResult without = runPreprocessor(request, limitsOf(1 << 20));
    ASSERT_EQ(without.status, PreprocessorStatus::Done) << without.messages;
    EXPECT_EQ(without.output.find("DATA"), std::string::npos) << without.output;
    request.forcedIncludes = {config};
    const PreprocessorResult with = runPreprocessor(request, limitsOf(1 << 20));
    ASSERT_EQ(with.status, PreprocessorStatus::Done) << with.messages;
    EXPECT_NE(with.output.find("DATA 4, 0x021b0000, 0x831a0000"), std::string::npos) << with.output;
}

// --uboot: a board's .cfg read from a U-Boot source tree as its build reads
// it. The tree here is a few headers in U-Boot's folder shape: the part's
// arch-mx6 headers reached as asm/arch, include/linux/kconfig.h read first,
// and include/config.h where the tree is configured. The tree is never
// written to, and the tool's own folder for asm/arch is gone after the run.
struct FakeUbootTree {
    const ScratchFolder folder;
    std::string tree = folder.path("u-boot");
    std::string board;

    FakeUbootTree() {
        std::filesystem::create_directories(tree + "/include/linux");
        std::filesystem::create_directories(tree + "/arch/arm/include/asm/arch-mx6");
        std::filesystem::create_directories(tree + "/arch/arm/include/asm/arch-mx7");
        std::filesystem::create_directories(tree + "/board/acme");
        write("include/linux/kconfig.h", "#include <generated/autoconf.h>\n#define KCONFIG_READ 0x1\n");
        // A header of the part that includes its neighbour, as mx6-ddr.h does.
        write("arch/arm/include/asm/arch-mx6/crm_regs.h", "#define CCGR0 0x020c4068\n#include \"gates.h\"\n");
        write("arch/arm/include/asm/arch-mx6/gates.h", "#define GATES_ON 0xffffffff\n");
        write("arch/arm/include/asm/arch-mx7/crm_regs.h", "#error the headers of another part\n");
        write("board/acme/ddr.cfg", "DATA 4 0x021b0000 BOARD_VALUE\n");
        board = write("board/acme/acme.cfg",
                      "#include <config.h>\n"
                      "#include \"asm/arch/crm_regs.h\"\n"
                      "#ifndef __ASSEMBLY__\n#error read as C, not as assembly\n#endif\n"
                      "#ifdef CONFIG_MX6Q\nDATA 4 CCGR0 GATES_ON\n#endif\n"
                      "#ifdef CONFIG_BOARD_ACME\nDATA 4 0x020c406c 0x3\n#endif\n"
                      "DATA 4 0x020c4070 KCONFIG_READ\n"
                      "#include \"ddr.cfg\"\n");
    }
    std::string write(const std::string& name, const std::string& text) const {
        return folder.write("u-boot/" + name, text);
    }
    // Every path in the tree, with a link's target: what a run must leave as it was.
    std::vector<std::string> listing() const {
        std::vector<std::string> paths;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(tree)) {
            paths.push_back(entry.path().string());
            if (entry.is_symlink()) paths.push_back("-> " + std::filesystem::read_symlink(entry.path()).string());
        }
        std::sort(paths.begin(), paths.end());
        return paths;
    }
};

// $TMPDIR set to a folder of the test's own for its lifetime, so that what
// a run leaves there can be seen.
class TemporaryFolderAt {
public:
    explicit TemporaryFolderAt(const std::string& folder) {
        const char* old = std::getenv("TMPDIR");
        if (old != nullptr) old_ = old;
        hadOld_ = old != nullptr;
        std::filesystem::create_directories(folder);
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolderAt() {
        if (hadOld_) setenv("TMPDIR", old_.c_str(), 1);
        else unsetenv("TMPDIR");
    }

private:
    std::string old_;
    bool hadOld_ = false;
};

bool isEmptyFolder(const std::string& folder) { return std::filesystem::is_empty(folder); }

PreprocessorRequest ubootRequest(const FakeUbootTree& fake) {
    PreprocessorRequest request;
    request.file = fake.board;
    request.ubootTree = fake.tree;
    request.defines = {"BOARD_VALUE=0x2a"};
    return request;
}

TEST(Preprocessor, UbootTreeAsAFreshCloneHasIt) {
    if (!cppInstalled()) GTEST_SKIP() << "no cpp on this host (Debian: apt-get install cpp)";
    const FakeUbootTree fake;
    const std::vector<std::string> before = fake.listing();
    const std::string temporary = fake.folder.path("tmp");
    const TemporaryFolderAt at(temporary);
    const PreprocessorResult run = runPreprocessor(ubootRequest(fake), limitsOf(1 << 20));
    ASSERT_EQ(run.status, PreprocessorStatus::Done) << run.problem << run.messages;
    // Not configured: the empty configuration and the part's macro.
    EXPECT_NE(run.output.find("DATA 4 0x020c4068 0xffffffff\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("0x020c406c"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("DATA 4 0x020c4070 0x1\n"), std::string::npos) << "kconfig.h read first";
    EXPECT_NE(run.output.find("DATA 4 0x021b0000 0x2a\n"), std::string::npos) << "-D adds to the tree's";
    // The part's headers are named where they stay, not by the tool's folder.
    EXPECT_NE(run.output.find("# 1 \"" + fake.tree + "/arch/arm/include/asm/arch-mx6/crm_regs.h\" 1"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("\"" + fake.tree + "/arch/arm/include/asm/arch-mx6/gates.h\""), std::string::npos);
    EXPECT_EQ(run.output.find("/asm/arch/"), std::string::npos) << run.output;
    EXPECT_EQ(fake.listing(), before) << "nothing written into the tree";
    EXPECT_TRUE(isEmptyFolder(temporary)) << "the folder for asm/arch removed";
}

// A tree configured in place has its own config.h (and generated
// autoconf.h), and its asm/arch link may point at another part's headers:
// the configuration is the tree's, asm/arch stays the part's.
TEST(Preprocessor, UbootTreeConfiguredInPlace) {
    if (!cppInstalled()) GTEST_SKIP() << "no cpp on this host (Debian: apt-get install cpp)";
    const FakeUbootTree fake;
    std::filesystem::create_directories(fake.tree + "/include/generated");
    fake.write("include/generated/autoconf.h", "#define CONFIG_BOARD_ACME 1\n");
    fake.write("include/config.h", "#include <linux/kconfig.h>\n");
    std::filesystem::create_directory_symlink("arch-mx7", fake.tree + "/arch/arm/include/asm/arch");
    const std::vector<std::string> before = fake.listing();
    const TemporaryFolderAt at(fake.folder.path("tmp"));
    const PreprocessorResult run = runPreprocessor(ubootRequest(fake), limitsOf(1 << 20));
    ASSERT_EQ(run.status, PreprocessorStatus::Done) << run.problem << run.messages;
    EXPECT_EQ(run.output.find("0x020c4068"), std::string::npos) << "no CONFIG_MX6Q of the tool's: " << run.output;
    EXPECT_NE(run.output.find("DATA 4 0x020c406c 0x3\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("DATA 4 0x020c4070 0x1\n"), std::string::npos) << run.output;
    EXPECT_EQ(fake.listing(), before);
    EXPECT_TRUE(isEmptyFolder(fake.folder.path("tmp")));
}

// The tool's folder for asm/arch also goes when a run fails, and when a
// signal stops the tool in the middle of one.
TEST(Preprocessor, UbootFolderGoesOnFailureAndSignal) {
    if (!cppInstalled()) GTEST_SKIP() << "no cpp on this host (Debian: apt-get install cpp)";
    const FakeUbootTree fake;
    const std::string temporary = fake.folder.path("tmp");
    const TemporaryFolderAt at(temporary);
    PreprocessorRequest request = ubootRequest(fake);
    request.file = fake.write("board/acme/broken.cfg", "#include <no-such-header.h>\n");
    const PreprocessorResult failed = runPreprocessor(request, limitsOf(1 << 20));
    EXPECT_EQ(failed.status, PreprocessorStatus::Failed);
    EXPECT_TRUE(isEmptyFolder(temporary));
    // A message about a header of the part names it in the tree.
    fake.write("arch/arm/include/asm/arch-mx6/broken.h", "#error a broken header\n");
    request.file = fake.write("board/acme/includes-broken.cfg", "#include <asm/arch/broken.h>\n");
    const PreprocessorResult inHeader = runPreprocessor(request, limitsOf(1 << 20));
    EXPECT_EQ(inHeader.status, PreprocessorStatus::Failed);
    EXPECT_NE(inHeader.messages.find(fake.tree + "/arch/arm/include/asm/arch-mx6/broken.h:1:2: error"),
              std::string::npos)
        << inHeader.messages;
    EXPECT_TRUE(isEmptyFolder(temporary));

    request.file = hangingFile(fake.folder);
    const pid_t tool = fork();
    ASSERT_GE(tool, 0);
    if (tool == 0) {
        ::signal(SIGTERM, SIG_DFL);
        PreprocessorLimits limits = limitsOf(1 << 20);
        limits.seconds = 60;
        runPreprocessor(request, limits);
        _exit(0);
    }
    ASSERT_TRUE(within5Seconds([&] { return processesNaming(request.file) > 0; }));
    EXPECT_FALSE(isEmptyFolder(temporary)) << "the folder is there while the run is";
    kill(tool, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(tool, &status, 0), tool);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_TRUE(isEmptyFolder(temporary));
}

TEST(Preprocessor, UbootTreeProblems) {
    const FakeUbootTree fake;
    const std::string noArch = fake.folder.path("no-arch");
    std::filesystem::create_directories(noArch + "/include");
    struct Case {
        std::string tree;
        std::string problem;
    };
    const Case cases[] = {
        {fake.tree, ""},
        {fake.tree + "/", ""},
        {"", "--uboot needs the folder of a U-Boot source tree"},
        {fake.board, "--uboot " + fake.board + ": not a folder"},
        {fake.tree + "/board", "--uboot " + fake.tree + "/board: not a U-Boot source tree: no include/ in it"},
        {noArch, "--uboot " + noArch +
                     ": not a U-Boot source tree for the i.MX 6Quad: no arch/arm/include/asm/arch-mx6/ in it"},
        {"tree\x1b[2J", "--uboot tree\\x1b[2J: not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tree);
        EXPECT_EQ(ubootTreeProblem(c.tree), c.problem);
    }
}

}  // namespace
