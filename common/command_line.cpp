#include "command_line.h"

#include <cstdio>
#include <exception>
#include <new>

#include "board_tools_version.h"
#include "printable_text.h"

void startOptionScan() {
    // 0 makes both getopt_long implementations start afresh, permutation
    // state included (1 would only move the index back).
    optind = 0;
    opterr = 0;
}

namespace {

// A long option's word without its "=value".
std::string optionName(const std::string& word) { return word.substr(0, word.find('=')); }

}  // namespace

std::string refusedOption(int code, char* const argv[]) {
    // Words are shown with their control bytes escaped. A short option is
    // known from optopt alone (its word may not be done
    // yet); after a long option optind has always moved past its word.
    if (optopt > 0 && optopt < kFirstLongOnlyOption) {
        const std::string word = printableText(std::string("-") + static_cast<char>(optopt));
        return code == ':' ? word + " needs a value" : "unknown option \"" + word + "\"";
    }
    const std::string word = printableText(argv[optind - 1]);
    if (optopt == 0) return "unknown option \"" + optionName(word) + "\"";
    if (word.find('=') != std::string::npos) return optionName(word) + " takes no value";
    return word + " needs a value";
}

std::string versionText(const std::string& program) { return program + " " + BOARD_TOOLS_VERSION + "\n"; }

int runReportingExceptions(const char* program, int failureStatus, int (*run)(int argc, char* argv[]), int argc,
                           char* argv[]) {
    int status = failureStatus;
    try {
        status = run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory\n", program);
    } catch (const std::exception& error) {
        // Nothing allocated here: memory may be what ran out.
        std::fprintf(stderr, "%s: ", program);
        writePrintable(stderr, error.what());
        std::fputc('\n', stderr);
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "%s: cannot write to standard output\n", program);
        return failureStatus;
    }
    return status;
}
