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
    return runClockSummary(args, kBoard, out, err);
}

// What the C++ library throws (std::bad_alloc, above all) and a standard
// output that cannot be written end the run with one line and status 2,
// never with an abort, and never with 1, which --diff, --check and --plan
// give to their answer.
int clocksummaryReportingExceptions(int argc, char* argv[]) {
    return runReportingExceptions("clocksummary", kExitTrouble, clocksummary, argc, argv);
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t* argv[]) { return runWithUtf8Arguments(argc, argv, clocksummaryReportingExceptions); }
#else
int main(int argc, char* argv[]) { return clocksummaryReportingExceptions(argc, argv); }
#endif
