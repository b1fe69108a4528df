// ddrsummary: decodes, checks and plans the i.MX 6Quad's DDR3 setup (MMDC and
// DDR pads) from a DCD, boot image, settings text or the live board. --live
// only reads the registers, through boardio's read-only mapping.
#include <cstdio>
#include <string>
#include <vector>

#include "boardio.h"
#include "command_line.h"
#include "ddr_run.h"
#include "host_files.h"

namespace {

#ifdef _WIN32
const ddr::DdrBoardAccess kBoard{nullptr, nullptr, nullptr,
                                 "--live maps the board's MMDC, DDR pads and clock registers (Linux on an i.MX 6Quad) and is "
                                 "not available "
                                 "on Windows; give a DCD, boot image or settings file"};
#else
const ddr::DdrBoardAccess kBoard{boardioMapReadOnly, boardioRelease, boardioLastFailure};
#endif

int ddrsummary(int argc, char* argv[]) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const ddr::Sink out = [](const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); };
    const ddr::Sink err = [](const std::string& text) { std::fwrite(text.data(), 1, text.size(), stderr); };
    return ddr::runDdrSummary(args, kBoard, out, err);
}

// What the C++ library throws and a standard output that cannot be written
// end the run with one line and status 2.

int ddrsummaryReportingExceptions(int argc, char* argv[]) {
    return runReportingExceptions("ddrsummary", ddr::kDdrTrouble, ddrsummary, argc, argv);
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t* argv[]) { return runWithUtf8Arguments(argc, argv, ddrsummaryReportingExceptions); }
#else
int main(int argc, char* argv[]) { return ddrsummaryReportingExceptions(argc, argv); }
#endif
