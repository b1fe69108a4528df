// clocksummary: prints the i.MX 6Quad clock tree from a CCM register
// snapshot, a register settings file or the live board. --live only reads
// the registers, so it maps the block through boardio's read-only entry.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "boardio.h"
#include "printable_text.h"
#include "summary_run.h"

namespace {

int runClocksummary(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const BoardAccess board{boardioMapReadOnly, boardioRelease, boardioLastFailure};
    const LineSink out = [](const std::string& line) { std::fwrite(line.data(), 1, line.size(), stdout); };
    const LineSink err = [](const std::string& line) { std::fwrite(line.data(), 1, line.size(), stderr); };
    const int status = runClockSummary(args, board, out, err);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fputs("clocksummary: cannot write to standard output\n", stderr);
        return kExitSourceError;
    }
    return status;
}

}  // namespace

// What the standard library throws (std::bad_alloc, above all) ends the run
// with one line, never with an abort.
int main(int argc, char** argv) {
    try {
        return runClocksummary(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("clocksummary: out of memory\n", stderr);
    } catch (const std::exception& error) {
        std::fputs("clocksummary: ", stderr);
        writePrintable(stderr, error.what());
        std::fputc('\n', stderr);
    }
    return kExitSourceError;
}
