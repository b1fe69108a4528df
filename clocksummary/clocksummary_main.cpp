// clocksummary: prints the i.MX 6Quad clock tree from a CCM register
// snapshot, a register settings file or the live board. --live only reads
// the registers, so it maps the block through boardio's read-only entry.
#include <cstdio>
#include <string>
#include <vector>

#include "boardio.h"
#include "command_line.h"
#include "host_files.h"
#include "summary_run.h"

namespace {

#ifdef _WIN32
// Windows hosts have no /dev/mem and no CCM: snapshot and settings files only.
const BoardAccess kBoard{nullptr, nullptr, nullptr,
                         "--live maps the CCM registers of the board itself (Linux on an i.MX 6Quad) and is not "
                         "available on Windows; give a register snapshot or settings file"};
#else
const BoardAccess kBoard{boardioMapReadOnly, boardioRelease, boardioLastFailure};
#endif

int clocksummary(int argc, char* argv[]) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const LineSink out = [](const std::string& line) { std::fwrite(line.data(), 1, line.size(), stdout); };
    const LineSink err = [](const std::string& line) { std::fwrite(line.data(), 1, line.size(), stderr); };
    const int status = runClockSummary(args, kBoard, out, err);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fputs("clocksummary: cannot write to standard output\n", stderr);
        return kExitSourceError;
    }
    return status;
}

// What the C++ library throws (std::bad_alloc, above all) ends the run with
// one line, never with an abort.
int clocksummaryReportingExceptions(int argc, char* argv[]) {
    return runReportingExceptions("clocksummary", kExitSourceError, clocksummary, argc, argv);
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t* argv[]) { return runWithUtf8Arguments(argc, argv, clocksummaryReportingExceptions); }
#else
int main(int argc, char* argv[]) { return clocksummaryReportingExceptions(argc, argv); }
#endif
