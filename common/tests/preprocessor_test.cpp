// The C preprocessor run for --cpp: its argument vector keeps every file,
// folder and macro a plain argument (a leading '-' never reads as an
// option), and a run gives back the output with line markers, or the
// preprocessor's messages. Runs that need cpp are skipped where none is
// installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "preprocessor.h"
#include "scratch_folder.h"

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

TEST(Preprocessor, RunsOverTheFileWithIncludesAndDefines) {
    if (!cppInstalled()) GTEST_SKIP() << "no cpp on this host (Debian: apt-get install cpp)";
    const ScratchFolder folder;
    folder.write("pads.h", "#ifdef FAST\n#define DSE 0x38\n#else\n#define DSE 0x30\n#endif\n");
    const std::string board = folder.write("-board.cfg", "#include <pads.h>\nDATA 4, 0x020e05a8, DSE\n");
    PreprocessorRequest request;
    request.file = board;
    request.includes = {folder.root().string()};
    request.defines = {"FAST"};
    const PreprocessorResult done = runPreprocessor(request, 1 << 20);
    ASSERT_EQ(done.status, PreprocessorStatus::Done) << done.problem << done.messages;
    EXPECT_NE(done.output.find("DATA 4, 0x020e05a8, 0x38\n"), std::string::npos) << done.output;
    EXPECT_NE(done.output.find("# 2 \"" + board + "\""), std::string::npos) << "line markers kept: " << done.output;

    request.includes.clear();
    const PreprocessorResult failed = runPreprocessor(request, 1 << 20);
    EXPECT_EQ(failed.status, PreprocessorStatus::Failed);
    EXPECT_EQ(failed.exitStatus, 1);
    EXPECT_NE(failed.messages.find("pads.h"), std::string::npos) << failed.messages;

    request.includes = {folder.root().string()};
    EXPECT_EQ(runPreprocessor(request, 10).status, PreprocessorStatus::OutputTooLarge);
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
    const PreprocessorResult without = runPreprocessor(request, 1 << 20);
    ASSERT_EQ(without.status, PreprocessorStatus::Done) << without.messages;
    EXPECT_EQ(without.output.find("DATA"), std::string::npos) << without.output;
    request.forcedIncludes = {config};
    const PreprocessorResult with = runPreprocessor(request, 1 << 20);
    ASSERT_EQ(with.status, PreprocessorStatus::Done) << with.messages;
    EXPECT_NE(with.output.find("DATA 4, 0x021b0000, 0x831a0000"), std::string::npos) << with.output;
}

}  // namespace
