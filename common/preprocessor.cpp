#include "preprocessor.h"

#include "printable_text.h"
#include "uboot_tree.h"

const char* const kPreprocessorProgram = "cpp";

namespace {

// A relative name that starts with '-' would read as an option.
std::string notAnOption(const std::string& name) { return !name.empty() && name[0] == '-' ? "./" + name : name; }

bool parseWholeNumber(std::string_view text, std::uint64_t& value) {
    if (text.empty() || text.size() > 12) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

}  // namespace

std::vector<std::string> preprocessorArguments(const PreprocessorRequest& request) {
    std::vector<std::string> args = {kPreprocessorProgram, "-x", "c", "-nostdinc"};
    for (const std::string& folder : request.includes) {
        args.push_back("-I");
        args.push_back(notAnOption(folder));
    }
    for (const std::string& define : request.defines) {
        args.push_back("-D");
        args.push_back(define);
    }
    for (const std::string& header : request.forcedIncludes) {
        args.push_back("-include");
        args.push_back(notAnOption(header));
    }
    args.push_back(notAnOption(request.file));
    return args;
}

std::vector<std::string> preprocessorMessageLines(const PreprocessorResult& result) {
    std::vector<std::string> lines;
    const std::string_view messages = result.messages;
    std::size_t pos = 0;
    while (pos < messages.size() && lines.size() < kPreprocessorMessageLinesShown) {
        std::size_t end = messages.find('\n', pos);
        if (end == std::string_view::npos) end = messages.size();
        lines.push_back(printableText(messages.substr(pos, end - pos)));
        pos = end + 1;
    }
    // A line cut by the kept bytes' end is shown as far as it was kept.
    if (result.messageLines > lines.size()) {
        const std::size_t left = result.messageLines - lines.size();
        lines.push_back("(" + std::to_string(left) + " more line" + (left == 1 ? "" : "s") +
                        " of the C preprocessor's messages not shown)");
    }
    return lines;
}

std::string preprocessorMemoryNote(const PreprocessorResult& result, const PreprocessorLimits& limits) {
    const bool outOfMemory = result.messages.find("out of memory") != std::string::npos ||
                             result.messages.find("memory exhausted") != std::string::npos;
    if (result.status != PreprocessorStatus::Failed || !outOfMemory) return "";
    return ": out of memory within its limit of " + std::to_string(limits.mebibytes) + " MiB (--cpp-memory-limit=MIB)";
}

std::string preprocessorProblem(const PreprocessorResult& result, const PreprocessorLimits& limits) {
    if (result.status != PreprocessorStatus::Failed) return result.problem;
    return "the C preprocessor failed (exit status " + std::to_string(result.exitStatus) + ")" +
           preprocessorMemoryNote(result, limits);
}

bool preprocessorDidNotRun(PreprocessorStatus status) {
    return status == PreprocessorStatus::NotAvailable || status == PreprocessorStatus::SystemError;
}

std::string parsePreprocessorSeconds(std::string_view text, PreprocessorLimits& limits) {
    std::uint64_t value = 0;
    if (!parseWholeNumber(text, value) || value < 1 || value > kMaxPreprocessorSeconds)
        return "--cpp-time-limit takes whole seconds from 1 to " + std::to_string(kMaxPreprocessorSeconds) +
               ", not \"" + printableText(text) + "\"";
    limits.seconds = static_cast<unsigned>(value);
    return "";
}

std::string parsePreprocessorMebibytes(std::string_view text, PreprocessorLimits& limits) {
    std::uint64_t value = 0;
    if (!parseWholeNumber(text, value) || value < kMinPreprocessorMebibytes || value > kMaxPreprocessorMebibytes)
        return "--cpp-memory-limit takes MiB from " + std::to_string(kMinPreprocessorMebibytes) + " to " +
               std::to_string(kMaxPreprocessorMebibytes) + ", not \"" + printableText(text) + "\"";
    limits.mebibytes = value;
    return "";
}

#if defined(_WIN32) || defined(__EMSCRIPTEN__)

// Windows builds start no other program, and a web page cannot.
PreprocessorResult runPreprocessor(const PreprocessorRequest&, const PreprocessorLimits&) {
    PreprocessorResult result;
    result.status = PreprocessorStatus::NotAvailable;
    result.problem = "no C preprocessor: this build does not run one; run cpp -x c -nostdinc by hand and give its "
                     "output";
    return result;
}

#else

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

std::string systemError(int code) { return std::strerror(code); }

// Both ends of a pipe, closed on every way out.
struct Pipe {
    int fds[2] = {-1, -1};
    ~Pipe() { closeBoth(); }
    bool open() { return pipe2(fds, O_CLOEXEC) == 0; }
    void closeEnd(int i) {
        if (fds[i] >= 0) ::close(fds[i]);
        fds[i] = -1;
    }
    void closeBoth() {
        closeEnd(0);
        closeEnd(1);
    }
};

// The signals that stop a tool from the terminal or the system: Ctrl-C, kill,
// and a closed terminal. The preprocessor runs in a group of its own, so the
// terminal's signals reach the tool only; the tool passes them on as a kill
// of that group.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kStopSignalCount = sizeof kStopSignals / sizeof kStopSignals[0];

// The running preprocessor's process group for the handler; 0 while none
// runs. The line is made before the handler can run, which only writes it.
volatile sig_atomic_t gRunningGroup = 0;
char gInterruptedLine[256];
std::size_t gInterruptedLength = 0;
// What the run made for itself (--uboot's folder), removed by the handler
// too: entries before their folders, each unlinked or, a folder, removed.
constexpr std::size_t kMadePathsMax = 8;
constexpr std::size_t kMadePathBytes = 4096;
char gMadePaths[kMadePathsMax][kMadePathBytes];
std::size_t gMadePathCount = 0;

void removeMadePaths() {
    for (std::size_t i = 0; i < gMadePathCount; ++i) {
        if (unlink(gMadePaths[i]) != 0) rmdir(gMadePaths[i]);
    }
}

extern "C" void stopPreprocessorAndEnd(int signal) {
    const pid_t group = gRunningGroup;
    if (group > 0) kill(-group, SIGKILL);
    removeMadePaths();
    const ssize_t written = write(STDERR_FILENO, gInterruptedLine, gInterruptedLength);
    (void)written;
    // SA_RESETHAND put the default action back: the signal, blocked while
    // this handler runs, ends the tool as it would have without the run.
    raise(signal);
}

// The handlers for the length of one run; the signals are held back from
// the fork until the child's group is known, so none can come between.
class StopSignalsDuringRun {
public:
    StopSignalsDuringRun(const std::string& program, const std::vector<std::string>& madePaths) {
        gMadePathCount = 0;
        for (const std::string& path : madePaths) {
            // A path too long for the handler's table is left to the caller.
            if (gMadePathCount == kMadePathsMax || path.size() >= kMadePathBytes) continue;
            std::memcpy(gMadePaths[gMadePathCount], path.c_str(), path.size() + 1);
            ++gMadePathCount;
        }
        const std::string line = printableText(program) + ": interrupted; the C preprocessor was stopped\n";
        gInterruptedLength = std::min(line.size(), sizeof gInterruptedLine);
        std::memcpy(gInterruptedLine, line.data(), gInterruptedLength);
        sigset_t stop;
        sigemptyset(&stop);
        for (int signal : kStopSignals) sigaddset(&stop, signal);
        sigprocmask(SIG_BLOCK, &stop, &savedMask_);
        struct sigaction action {};
        action.sa_handler = stopPreprocessorAndEnd;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < kStopSignalCount; ++i) {
            sigaction(kStopSignals[i], nullptr, &saved_[i]);
            // A signal the tool was started to ignore (nohup) stays ignored.
            installed_[i] = saved_[i].sa_handler != SIG_IGN;
            if (installed_[i]) sigaction(kStopSignals[i], &action, nullptr);
        }
    }
    StopSignalsDuringRun(const StopSignalsDuringRun&) = delete;
    StopSignalsDuringRun& operator=(const StopSignalsDuringRun&) = delete;
    ~StopSignalsDuringRun() {
        sigset_t stop;
        sigemptyset(&stop);
        for (int signal : kStopSignals) sigaddset(&stop, signal);
        sigprocmask(SIG_BLOCK, &stop, nullptr);
        gRunningGroup = 0;
        gMadePathCount = 0;
        for (std::size_t i = 0; i < kStopSignalCount; ++i) {
            if (installed_[i]) sigaction(kStopSignals[i], &saved_[i], nullptr);
        }
        sigprocmask(SIG_SETMASK, &savedMask_, nullptr);
    }

    const sigset_t& savedMask() const { return savedMask_; }

    // From here a signal kills the group.
    void running(pid_t group) {
        gRunningGroup = group;
        sigprocmask(SIG_SETMASK, &savedMask_, nullptr);
    }

private:
    sigset_t savedMask_;
    struct sigaction saved_[kStopSignalCount];
    bool installed_[kStopSignalCount] = {};
};

// `fd` as the child's descriptor `target`, open across exec.
bool placeAt(int fd, int target) {
    if (fd == target) return fcntl(fd, F_SETFD, 0) == 0;
    return dup2(fd, target) == target;
}

// In the child, between fork and exec: its own process group, the address
// space limit (which cc1, started by cpp, inherits), the signal mask the tool
// had, standard input from /dev/null and the pipes as standard output and
// error. A step that fails, or the exec, writes its errno to `report`.
[[noreturn]] void becomePreprocessor(char* const argv[], int outFd, int errFd, int report, const sigset_t& mask,
                                     std::uint64_t mebibytes) {
    int failed = 0;
    const rlim_t bytes = static_cast<rlim_t>(mebibytes) << 20;
    const rlimit addressSpace{bytes, bytes};
    const int input = ::open("/dev/null", O_RDONLY);
    if (setpgid(0, 0) != 0 || setrlimit(RLIMIT_AS, &addressSpace) != 0 || input < 0 ||
        !placeAt(input, STDIN_FILENO) || !placeAt(outFd, STDOUT_FILENO) || !placeAt(errFd, STDERR_FILENO)) {
        failed = errno;
    } else {
        for (int signal : kStopSignals) ::signal(signal, SIG_DFL);
        sigprocmask(SIG_SETMASK, &mask, nullptr);
        execvp(argv[0], argv);
        failed = errno;
    }
    const ssize_t written = write(report, &failed, sizeof failed);
    (void)written;
    _exit(127);
}

// What collecting the pipes ended with.
enum class Collected { BothClosed, OutputTooLarge, TimedOut, ReadFailed };

// Standard error: the first bytes kept, every line counted.
void keepMessages(const char* bytes, std::size_t count, PreprocessorResult& result, bool& lineOpen) {
    for (std::size_t i = 0; i < count; ++i) {
        if (!lineOpen) ++result.messageLines;
        lineOpen = bytes[i] != '\n';
    }
    const std::size_t room = kPreprocessorMessageBytesKept - std::min(kPreprocessorMessageBytesKept,
                                                                      result.messages.size());
    result.messages.append(bytes, std::min(room, count));
    if (count > room) result.messagesCut = true;
}

int millisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60000));
}

// Reads both pipes together until both are closed, the output passes its
// limit, the deadline passes or a read fails (its errno in `error`).
Collected collect(int outFd, int errFd, const PreprocessorLimits& limits, Clock::time_point deadline,
                  PreprocessorResult& result, int& error) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    int open = 2;
    bool lineOpen = false;
    char buffer[65536];
    while (open > 0) {
        const int waitFor = millisecondsLeft(deadline);
        if (waitFor == 0) return Collected::TimedOut;
        const int ready = poll(fds, 2, waitFor);
        if (ready < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return Collected::ReadFailed;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                error = errno;
                return Collected::ReadFailed;
            }
            if (got == 0) {
                fds[i].fd = -1;
                --open;
                continue;
            }
            const auto count = static_cast<std::size_t>(got);
            if (i == 1) {
                keepMessages(buffer, count, result, lineOpen);
                continue;
            }
            if (result.output.size() + count > limits.outputBytes) return Collected::OutputTooLarge;
            result.output.append(buffer, count);
        }
    }
    return Collected::BothClosed;
}

// Waits for the preprocessor to end, until the deadline; then kills what is
// left of its group (a process it started and left behind) and reaps it.
// The group id stays the preprocessor's own until it is reaped, so the kill
// reaches no other process. False when it was still running at the deadline.
bool endRun(pid_t child, Clock::time_point deadline, bool stopNow, int& status) {
    bool inTime = true;
    for (;;) {
        siginfo_t info{};
        if (stopNow) break;
        const int waited = waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT);
        if (waited == 0 && info.si_pid == child) break;
        if (waited < 0 && errno != EINTR) break;
        if (millisecondsLeft(deadline) == 0) {
            inTime = false;
            break;
        }
        poll(nullptr, 0, 10);
    }
    kill(-child, SIGKILL);
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return inTime;
}

void startFailed(int code, PreprocessorResult& result) {
    if (code == ENOENT || code == EACCES || code == ENOTDIR) {
        result.status = PreprocessorStatus::NotAvailable;
        result.problem = std::string("no C preprocessor: ") + kPreprocessorProgram +
                         " was not found on the PATH (Debian: apt-get install cpp)";
    } else {
        result.status = PreprocessorStatus::SystemError;
        result.problem = std::string("cannot start ") + kPreprocessorProgram + ": " + systemError(code);
    }
}

// One run of the preprocessor over `request` as it stands; `madePaths`
// are removed too when a signal stops it.
PreprocessorResult runOnce(const PreprocessorRequest& request, const PreprocessorLimits& limits,
                           const std::vector<std::string>& madePaths) {
    PreprocessorResult result;
    std::vector<std::string> args = preprocessorArguments(request);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    Pipe out, err, report;
    if (!out.open() || !err.open() || !report.open()) {
        result.problem = "cannot make a pipe: " + systemError(errno);
        return result;
    }
    StopSignalsDuringRun signals(limits.program, madePaths);
    const pid_t child = fork();
    if (child < 0) {
        result.problem = std::string("cannot start ") + kPreprocessorProgram + ": " + systemError(errno);
        return result;
    }
    if (child == 0)
        becomePreprocessor(argv.data(), out.fds[1], err.fds[1], report.fds[1], signals.savedMask(), limits.mebibytes);
    setpgid(child, child);  // also here, so that the group exists before the kill that may follow
    signals.running(child);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(limits.seconds);
    out.closeEnd(1);
    err.closeEnd(1);
    report.closeEnd(1);

    int startError = 0;
    ssize_t got;
    while ((got = read(report.fds[0], &startError, sizeof startError)) < 0 && errno == EINTR) {
    }
    int status = 0;
    if (got > 0) {
        endRun(child, deadline, true, status);
        startFailed(startError, result);
        return result;
    }

    int readError = 0;
    const Collected collected = collect(out.fds[0], err.fds[0], limits, deadline, result, readError);
    out.closeBoth();
    err.closeBoth();
    const bool inTime = endRun(child, deadline, collected != Collected::BothClosed, status);
    switch (collected) {
        case Collected::OutputTooLarge:
            result.status = PreprocessorStatus::OutputTooLarge;
            result.problem = "the preprocessor's output is over " + std::to_string(limits.outputBytes) + " bytes";
            return result;
        case Collected::ReadFailed:
            result.status = PreprocessorStatus::ReadFailed;
            result.problem = "cannot read the preprocessor's output: " + systemError(readError) + "; it was stopped";
            return result;
        case Collected::TimedOut:
        case Collected::BothClosed:
            break;
    }
    if (collected == Collected::TimedOut || !inTime) {
        result.status = PreprocessorStatus::TimedOut;
        result.problem = "the C preprocessor ran past its time limit of " + std::to_string(limits.seconds) +
                         " s and was stopped (--cpp-time-limit=SECONDS)";
        return result;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        result.status = PreprocessorStatus::Done;
        return result;
    }
    result.status = PreprocessorStatus::Failed;
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return result;
}

}  // namespace

PreprocessorResult runPreprocessor(const PreprocessorRequest& request, const PreprocessorLimits& limits) {
    if (request.ubootTree.empty()) return runOnce(request, limits, {});
    PreprocessorResult result;
    UbootScratch scratch;
    if (!makeUbootScratch(request.ubootTree, limits.program, scratch, result.problem)) return result;
    result = runOnce(ubootPreprocessorRequest(request, request.ubootTree, scratch), limits, scratch.madePaths);
    if (result.status == PreprocessorStatus::Done)
        result.output = ubootMarkersNamedInTree(result.output, request.ubootTree, scratch);
    result.messages = ubootMessagesNamedInTree(result.messages, request.ubootTree, scratch);
    removeUbootScratch(scratch);
    return result;
}

#endif
