// End to end: the built gatewarden-sim executable, from process start to
// exit code, on register image files.
#include "scratch_folder.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct RunResult {
    int exitCode;
    std::string out;
    std::string err;
};

// Runs gatewarden-sim with `arguments`, BOARDIO_SIM_FILE set to `image`
// (unset when empty), standard output and error sent to files.
RunResult runSim(const ScratchFolder& directory, const std::string& image, const std::vector<std::string>& arguments) {
    const std::string outPath = directory.path("stdout");
    const std::string errPath = directory.path("stderr");
    std::vector<char*> argv;
    std::string program = GATEWARDEN_SIM;
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        if (image.empty()) {
            unsetenv("BOARDIO_SIM_FILE");
        } else {
            setenv("BOARDIO_SIM_FILE", image.c_str(), 1);
        }
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) return {-WTERMSIG(status), "", ""};
    const std::vector<std::uint8_t> out = readFile(outPath);
    const std::vector<std::uint8_t> err = readFile(errPath);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(out.begin(), out.end()),
            std::string(err.begin(), err.end())};
}

struct GateField {
    std::uint32_t offset;
    std::uint32_t shift;
    std::uint32_t state;
};

// The thirteen gate fields and the states a run leaves them in.
const GateField kGateFields[] = {
    {0x6C, 24, 0}, {0x6C, 26, 0},                                              // CCGR1
    {0x74, 0, 3},  {0x74, 2, 3},  {0x74, 4, 0},  {0x74, 6, 0},  {0x74, 8, 0},  // CCGR3
    {0x74, 10, 0}, {0x74, 12, 3}, {0x74, 14, 0}, {0x74, 30, 0},                //
    {0x80, 12, 0}, {0x80, 14, 0},                                              // CCGR6
};

// Only the thirteen fields may differ, and each must hold its state.
void expectOnlyGateFieldsSet(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after) {
    ASSERT_EQ(after.size(), 4096u);
    std::vector<std::uint32_t> fieldBits(1024, 0);
    for (const GateField& field : kGateFields) {
        fieldBits[field.offset / 4] |= 3u << field.shift;
        EXPECT_EQ((readLittleEndian32(after, field.offset) >> field.shift) & 3u, field.state)
            << "field at offset 0x" << std::hex << field.offset << " shift " << std::dec << field.shift;
    }
    for (std::uint32_t offset = 0; offset < 4096; offset += 4) {
        const std::uint32_t changed = readLittleEndian32(before, offset) ^ readLittleEndian32(after, offset);
        EXPECT_EQ(changed & ~fieldBits[offset / 4], 0u) << "offset 0x" << std::hex << offset;
    }
}

TEST(GatewardenSim, SetsTheThirteenGatesOfARandomImageWhateverTheArguments) {
    ScratchFolder directory;
    const std::string image = directory.path("ccm.bin");
    const std::vector<std::uint8_t> start = randomBytes(0x6A7E, 4096);
    // Options count only as the exact first argument: anything else is
    // ignored, as it always was.
    const std::vector<std::vector<std::string>> argumentLists = {
        {},       {"ccm.bin", "--help"}, {"-v", "/dev/mem", "0x020C4000"}, {""}, {"--dry-run=yes"}, {"--DRY-RUN"},
        {"help"}, {"--versions"},
    };
    std::vector<std::uint8_t> firstResult;
    for (const auto& arguments : argumentLists) {
        SCOPED_TRACE(arguments.size());
        writeFile(image, start);
        const RunResult run = runSim(directory, image, arguments);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
        const std::vector<std::uint8_t> after = readFile(image);
        expectOnlyGateFieldsSet(start, after);
        if (firstResult.empty()) {
            firstResult = after;
        }
        EXPECT_EQ(after, firstResult);
    }

    // A second run over its own result changes nothing.
    EXPECT_EQ(runSim(directory, image, {}).exitCode, 0);
    EXPECT_EQ(readFile(image), firstResult);
}

TEST(GatewardenSim, FailsWithOneLineAndExitCode1WhenNothingCanBeMapped) {
    ScratchFolder directory;
    const std::string shortImage = directory.path("short.bin");
    const std::vector<std::uint8_t> shortBytes = randomBytes(5, 4092);
    writeFile(shortImage, shortBytes);
    const std::string prefix = "gatewarden: cannot map the CCM registers (physical 0x020C4000, 4096 bytes): ";
    struct Case {
        std::string image;
        std::string message;
    };
    const Case cases[] = {
        {"", "BOARDIO_SIM_FILE is not set; it names the 4096-byte CCM register image to use"},
        {shortImage, shortImage + " is 4092 bytes; a CCM register image is exactly 4096 bytes"},
        {directory.path("none.bin"), "cannot open " + directory.path("none.bin") + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const RunResult run = runSim(directory, c.image, {});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, prefix + c.message + "\n");
    }
    EXPECT_EQ(readFile(shortImage), shortBytes);
}

// A second run on the same image waits for the first one's lock, then
// does its work: a run held inside its run (the test holds the lock here)
// is never mixed with another.
TEST(GatewardenSim, WaitsForTheLockOfAnotherRunOnTheImage) {
    ScratchFolder directory;
    const std::string image = directory.path("ccm.bin");
    const std::vector<std::uint8_t> start = randomBytes(0x10C4, 4096);
    writeFile(image, start);
    const int holder = open(image.c_str(), O_RDWR | O_CLOEXEC);  // the run must not inherit it
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);

    RunResult run{};
    std::thread second([&] { run = runSim(directory, image, {}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(readFile(image), start) << "the second run did not wait for the lock";
    close(holder);
    second.join();

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    expectOnlyGateFieldsSet(start, readFile(image));
}

// Another process cuts the image short and restores it, again and again,
// without taking the lock, while runs go on: each run sets the gates or ends
// with one failure line and exit status 1, never with a signal.
TEST(GatewardenSim, AnImageCutShortUnderARunEndsItWithOneLineNeverASignal) {
    ScratchFolder directory;
    const std::string image = directory.path("ccm.bin");
    writeFile(image, randomBytes(0x5B05, 4096));
    std::atomic<bool> running{true};
    std::thread cutter([&] {
        const int fd = open(image.c_str(), O_RDWR | O_CLOEXEC);
        while (running) {
            if (ftruncate(fd, 0) != 0 || ftruncate(fd, 4096) != 0) break;
        }
        close(fd);
    });
    int failures = 0;
    int cutWhileMapped = 0;  // the SIGBUS case; the others found the size wrong before mapping
    for (int i = 0; i < 200; ++i) {
        const RunResult run = runSim(directory, image, {});
        SCOPED_TRACE(run.err);
        ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << "killed by a signal";
        if (run.exitCode == 0) continue;
        ++failures;
        if (run.err.find("was cut short while it was mapped") != std::string::npos) ++cutWhileMapped;
        EXPECT_EQ(run.err.rfind("gatewarden: cannot ", 0), 0u);
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1);
    }
    running = false;
    cutter.join();
    RecordProperty("failed_runs", failures);
    RecordProperty("cut_while_mapped", cutWhileMapped);
}

// --help, --version and --dry-run map nothing for writing: the register
// file stays byte for byte as it was. --help and --version map nothing at
// all, so they work without a register file.
TEST(GatewardenSim, HelpVersionAndDryRunLeaveTheRegisterFileAsItWas) {
    ScratchFolder directory;
    const std::string image = directory.path("ccm.bin");
    const std::vector<std::uint8_t> start = randomBytes(0xD27, 4096);
    writeFile(image, start);
    struct Case {
        std::vector<std::string> arguments;
        std::string outStart;
        bool needsImage;
    };
    const Case cases[] = {
        {{"--help"}, "Usage: gatewarden-sim [--dry-run | --help | --version]\n", false},
        {{"-h", "ignored"}, "Usage: gatewarden-sim", false},
        {{"--version"}, "gatewarden-sim ", false},
        {{"--dry-run"}, "Dry run: ", true},
        {{"--dry-run", "--help"}, "Dry run: ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0] + (c.arguments.size() > 1 ? " " + c.arguments[1] : ""));
        for (const std::string& variable : {image, std::string()}) {
            const RunResult run = runSim(directory, variable, c.arguments);
            if (variable.empty() && c.needsImage) {
                EXPECT_EQ(run.exitCode, 1);
                continue;
            }
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_EQ(run.out.rfind(c.outStart, 0), 0u) << run.out;
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(readFile(image), start);
        }
    }
}

// One row of the dry run's table: the field it names, the state it read and
// the state a run writes.
struct PlannedChange {
    unsigned step;
    std::string label;
    std::uint32_t offset;
    std::uint32_t shift;
    std::uint32_t now;
    std::uint32_t target;
};

std::vector<PlannedChange> plannedChanges(const std::string& out) {
    std::vector<PlannedChange> changes;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        unsigned step, offset, high, low, now, target;
        char label[40], name[16], nowName[8], targetName[8];
        if (std::sscanf(line.c_str(), "%u %39s %15s (0x%x) %u:%u %u %7s -> %u %7s", &step, label, name, &offset, &high,
                        &low, &now, nowName, &target, targetName) == 10) {
            EXPECT_EQ(high, low + 1) << line;
            changes.push_back({step, label, offset, low, now, target});
        }
    }
    return changes;
}

// The dry run reads each field as it is and names the state a run writes
// into it; a real run then changes exactly those fields to exactly those
// states and nothing else.
TEST(GatewardenSim, DryRunNamesExactlyTheChangesARealRunThenMakes) {
    ScratchFolder directory;
    const std::string image = directory.path("ccm.bin");
    std::vector<std::uint8_t> sample = readFile(SAMPLES_DIR "/ccm-sample.bin");
    ASSERT_EQ(sample.size(), 4096u);
    for (const std::vector<std::uint8_t>& start : {sample, randomBytes(0xACE, 4096)}) {
        writeFile(image, start);

        const RunResult dryRun = runSim(directory, image, {"--dry-run"});
        ASSERT_EQ(dryRun.exitCode, 0);
        EXPECT_EQ(readFile(image), start);
        const std::vector<PlannedChange> changes = plannedChanges(dryRun.out);
        ASSERT_EQ(changes.size(), std::size(kGateFields)) << dryRun.out;

        std::vector<std::uint8_t> expected = start;
        unsigned changing = 0;
        for (std::size_t i = 0; i < changes.size(); ++i) {
            const PlannedChange& change = changes[i];
            SCOPED_TRACE(change.label);
            EXPECT_EQ(change.step, i + 1);
            EXPECT_EQ(change.offset, kGateFields[i].offset);
            EXPECT_EQ(change.shift, kGateFields[i].shift);
            EXPECT_EQ(change.target, kGateFields[i].state);
            const std::uint32_t word = readLittleEndian32(expected, change.offset);
            EXPECT_EQ(change.now, (word >> change.shift) & 3u);
            writeLittleEndian32(expected, change.offset,
                                (word & ~(3u << change.shift)) | (change.target << change.shift));
            if (change.now != change.target) ++changing;
        }
        EXPECT_NE(dryRun.out.find(std::to_string(changing) + " of 13 gate fields would change."), std::string::npos)
            << dryRun.out;

        ASSERT_EQ(runSim(directory, image, {}).exitCode, 0);
        EXPECT_EQ(readFile(image), expected);
    }
}

}  // namespace
