#pragma once
// The host's C preprocessor over a text file, as U-Boot's build runs it over
// a board's image configuration: "cpp -x c -nostdinc" with its line markers
// kept, so that messages about the output can name the original file and
// line. The command is always the same argument vector, started without a
// shell: no file name, folder or macro can change what runs. Its output and
// its messages come back through pipes; nothing is written to disk.
//
// A run is bounded: the preprocessor (with the compiler proper it starts)
// gets a time limit and an address-space limit, runs in a process group of
// its own, and that whole group is killed when the tool gives up on it (time
// or output limit, a failed read) or is stopped by SIGINT, SIGTERM or SIGHUP.
// An include of /dev/zero or of a FIFO without a writer, which the
// preprocessor reads forever, thus ends in a message instead of a hang.
// Windows builds and the web page run no preprocessor at all (NotAvailable).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct PreprocessorRequest {
    std::string file;                   // the text to preprocess
    std::vector<std::string> includes;  // -I DIR, in order
    std::vector<std::string> defines;   // -D NAME or NAME=VALUE, in order
    // -include FILE, in order: read before the file as if it began with
    // #include "FILE" (a board's generated configuration header).
    std::vector<std::string> forcedIncludes;
    // --uboot DIR: the file is a board's configuration in the U-Boot source
    // tree DIR, read as U-Boot's build reads it (uboot_tree.h); the folders
    // and macros above are added to the tree's. Empty: no tree.
    std::string ubootTree;
};

// The defaults and ranges of --cpp-time-limit=SECONDS and
// --cpp-memory-limit=MIB. A board's .cfg preprocesses in a few milliseconds
// within a few MiB; the defaults leave room for far larger ones.
constexpr unsigned kDefaultPreprocessorSeconds = 10;
constexpr unsigned kMaxPreprocessorSeconds = 86400;
constexpr std::uint64_t kDefaultPreprocessorMebibytes = 1024;
constexpr std::uint64_t kMinPreprocessorMebibytes = 64;  // below this cc1 does not start
constexpr std::uint64_t kMaxPreprocessorMebibytes = 1 << 20;

// Of the preprocessor's messages (standard error) the first lines are
// shown; the rest is counted and drained, but neither kept nor shown.
constexpr std::size_t kPreprocessorMessageLinesShown = 20;
constexpr std::size_t kPreprocessorMessageBytesKept = 16384;

struct PreprocessorLimits {
    std::size_t outputBytes = 0;  // standard output kept at most; past it the run is stopped
    unsigned seconds = kDefaultPreprocessorSeconds;
    std::uint64_t mebibytes = kDefaultPreprocessorMebibytes;  // the address space of each of its processes
    // The tool's name, for the one line written when a signal stops the run.
    std::string program = "cpp";
};

enum class PreprocessorStatus {
    Done,            // `output` holds the preprocessed text
    NotAvailable,    // no preprocessor to run (none on the PATH; Windows builds)
    Failed,          // it ran and reported errors: `messages` holds them
    OutputTooLarge,  // the output went past the limit; the run was stopped
    TimedOut,        // it ran past the time limit; the run was stopped
    ReadFailed,      // its output could not be read; the run was stopped
    SystemError,     // pipes or the process could not be made or waited for
};

struct PreprocessorResult {
    PreprocessorStatus status = PreprocessorStatus::SystemError;
    std::string output;              // standard output (Done)
    std::string messages;            // the start of standard error, as it printed it
    std::size_t messageLines = 0;    // lines of standard error in all (a last one without a line end counts)
    bool messagesCut = false;        // standard error went past kPreprocessorMessageBytesKept
    int exitStatus = 0;              // Failed: its exit status (128 + N for signal N)
    std::string problem;             // every status but Done and Failed: why, one line
};

// The program run: "cpp", looked up on the PATH.
extern const char* const kPreprocessorProgram;

// The argument vector, program name first: cpp -x c -nostdinc, then -I DIR,
// -D DEF and -include FILE as separate words, then the file. A file or folder whose name
// starts with '-' is passed as "./name", so it is never read as an option.
std::vector<std::string> preprocessorArguments(const PreprocessorRequest& request);

// Runs the preprocessor within `limits` and collects what it prints. While
// it runs, SIGINT, SIGTERM and SIGHUP kill its process group, write
// "<program>: interrupted; the C preprocessor was stopped" and end the tool
// by the same signal; the tool's own handlers are back afterwards.
PreprocessorResult runPreprocessor(const PreprocessorRequest& request, const PreprocessorLimits& limits);

// The lines to show of the preprocessor's messages: the first
// kPreprocessorMessageLinesShown, each with its control bytes escaped, and
// then, when it printed more, one line that says how many were left out.
std::vector<std::string> preprocessorMessageLines(const PreprocessorResult& result);

// The one line of the tool's own for a run that did not end in Done:
// Failed gives "the C preprocessor failed (exit status N)", with a word on
// the memory limit when it ran out of memory; the others their problem.
std::string preprocessorProblem(const PreprocessorResult& result, const PreprocessorLimits& limits);

// That word on the memory limit, ": out of memory within its limit of N MiB
// (--cpp-memory-limit=MIB)", for a Failed run whose messages say it ran out
// of memory; empty otherwise.
std::string preprocessorMemoryNote(const PreprocessorResult& result, const PreprocessorLimits& limits);

// True for the statuses that say no preprocessor could run at all (bad
// usage for the tools: exit status 2); the others are failures of the run
// over the input (exit status 1).
bool preprocessorDidNotRun(PreprocessorStatus status);

// --cpp-time-limit=SECONDS and --cpp-memory-limit=MIB: a whole decimal
// number within its range into `limits`. Returns the problem, empty when
// the value is good.
std::string parsePreprocessorSeconds(std::string_view text, PreprocessorLimits& limits);
std::string parsePreprocessorMebibytes(std::string_view text, PreprocessorLimits& limits);
