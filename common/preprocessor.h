#pragma once
// The host's C preprocessor over a text file, as U-Boot's build runs it over
// a board's image configuration: "cpp -x c -nostdinc" with its line markers
// kept, so that messages about the output can name the original file and
// line. The command is always the same argument vector, started without a
// shell: no file name, folder or macro can change what runs. Its output and
// its messages come back through pipes; nothing is written to disk.
#include <cstddef>
#include <string>
#include <vector>

struct PreprocessorRequest {
    std::string file;                   // the text to preprocess
    std::vector<std::string> includes;  // -I DIR, in order
    std::vector<std::string> defines;   // -D NAME or NAME=VALUE, in order
    // -include FILE, in order: read before the file as if it began with
    // #include "FILE" (a board's generated configuration header).
    std::vector<std::string> forcedIncludes;
};

enum class PreprocessorStatus {
    Done,            // `output` holds the preprocessed text
    NotAvailable,    // no preprocessor to run (none on the PATH; Windows builds)
    Failed,          // it ran and reported errors: `messages` holds them
    OutputTooLarge,  // the output went past the limit; the run was stopped
    SystemError,     // pipes or the process could not be made or waited for
};

struct PreprocessorResult {
    PreprocessorStatus status = PreprocessorStatus::SystemError;
    std::string output;    // standard output (Done)
    std::string messages;  // standard error, as it printed it
    int exitStatus = 0;    // Failed: its exit status (128 + N for signal N)
    std::string problem;   // NotAvailable, SystemError: why, one line
};

// The program run: "cpp", looked up on the PATH.
extern const char* const kPreprocessorProgram;

// The argument vector, program name first: cpp -x c -nostdinc, then -I DIR,
// -D DEF and -include FILE as separate words, then the file. A file or folder whose name
// starts with '-' is passed as "./name", so it is never read as an option.
std::vector<std::string> preprocessorArguments(const PreprocessorRequest& request);

// Runs the preprocessor and collects what it prints; at most `outputLimit`
// bytes of output are kept.
PreprocessorResult runPreprocessor(const PreprocessorRequest& request, std::size_t outputLimit);
