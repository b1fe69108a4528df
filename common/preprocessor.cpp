#include "preprocessor.h"

const char* const kPreprocessorProgram = "cpp";

namespace {

// A relative name that starts with '-' would read as an option.
std::string notAnOption(const std::string& name) { return !name.empty() && name[0] == '-' ? "./" + name : name; }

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

#if defined(_WIN32) || defined(__EMSCRIPTEN__)

// Windows builds start no other program, and a web page cannot.
PreprocessorResult runPreprocessor(const PreprocessorRequest&, std::size_t) {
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
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace {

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

// The child's standard output and error become the pipes' write ends; its
// standard input is /dev/null.
struct SpawnActions {
    posix_spawn_file_actions_t actions;
    bool made = false;
    ~SpawnActions() {
        if (made) posix_spawn_file_actions_destroy(&actions);
    }
};

// Reads both pipes until both are closed; stops keeping output past the
// limit. Returns 0 or the errno of a failed poll or read.
int collect(int outFd, int errFd, std::size_t outputLimit, PreprocessorResult& result, bool& tooLarge) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* targets[2] = {&result.output, &result.messages};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                return errno;
            }
            if (got == 0) {
                fds[i].fd = -1;
                --open;
                continue;
            }
            std::string& target = *targets[i];
            if (target.size() + static_cast<std::size_t>(got) > outputLimit) {
                tooLarge = true;
                return 0;
            }
            target.append(buffer, static_cast<std::size_t>(got));
        }
    }
    return 0;
}

}  // namespace

PreprocessorResult runPreprocessor(const PreprocessorRequest& request, std::size_t outputLimit) {
    PreprocessorResult result;
    std::vector<std::string> args = preprocessorArguments(request);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    Pipe out, err;
    if (!out.open() || !err.open()) {
        result.problem = "cannot make a pipe: " + systemError(errno);
        return result;
    }
    SpawnActions spawn;
    if (posix_spawn_file_actions_init(&spawn.actions) != 0) {
        result.problem = "cannot prepare the process";
        return result;
    }
    spawn.made = true;
    posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&spawn.actions, out.fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&spawn.actions, err.fds[1], STDERR_FILENO);

    pid_t child = 0;
    const int spawned = posix_spawnp(&child, kPreprocessorProgram, &spawn.actions, nullptr, argv.data(), environ);
    out.closeEnd(1);
    err.closeEnd(1);
    if (spawned != 0) {
        if (spawned == ENOENT || spawned == EACCES || spawned == ENOTDIR) {
            result.status = PreprocessorStatus::NotAvailable;
            result.problem = std::string("no C preprocessor: ") + kPreprocessorProgram +
                             " was not found on the PATH (Debian: apt-get install cpp)";
        } else {
            result.problem = std::string("cannot start ") + kPreprocessorProgram + ": " + systemError(spawned);
        }
        return result;
    }

    bool tooLarge = false;
    const int readError = collect(out.fds[0], err.fds[0], outputLimit, result, tooLarge);
    if (tooLarge || readError != 0) kill(child, SIGKILL);
    out.closeBoth();
    err.closeBoth();
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            result.problem = "cannot wait for " + std::string(kPreprocessorProgram) + ": " + systemError(errno);
            return result;
        }
    }
    if (tooLarge) {
        result.status = PreprocessorStatus::OutputTooLarge;
        result.problem = "the preprocessor's output is over " + std::to_string(outputLimit) + " bytes";
        return result;
    }
    if (readError != 0) {
        result.problem = "cannot read the preprocessor's output: " + systemError(readError);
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

#endif
