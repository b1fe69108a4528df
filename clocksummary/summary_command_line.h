#pragma once
// clocksummary's command line read into one record: the register sources in
// the order given and the options, checked for which of them go together.
// The run (summary_run.cpp) and the loading of the sources
// (summary_loading.cpp) only read this record.
#include <string>
#include <vector>

#include "clock_summary.h"
#include "plan_report.h"
#include "preprocessor_options.h"
#include "source_file.h"

namespace summary_run {

constexpr const char* kProgram = "clocksummary";
constexpr const char* kLiveName = "--live";

// A register source on the command line: a file, or the board (--live).
struct SourceArgument {
    bool live = false;
    std::string path;
    GivenForm form = GivenForm::Auto;  // --form given before it

    std::string name() const { return live ? kLiveName : path; }
};

struct CommandLine {
    SummaryOptions options;
    std::vector<SourceArgument> sources;  // in the order given
    bool diff = false;
    bool baseGiven = false;
    std::string base = "reset";  // reset, zero or a file
    std::string analogPath;      // the analog block for file sources; empty: none
    bool check = false;          // --check: the limits' violations, exit 1 when there is one
    bool force = false;          // --force: a DCD out whose plan breaks a limit is written all the same
    std::string limitsPath;      // --limits FILE
    PlanRequest plan;            // --plan, --allow-move, --allow-pll
    // --form applies to the files named after it: the sources, --base FILE
    // and --analog FILE. `formWaiting` is set while one waits for its file.
    GivenForm form = GivenForm::Auto;
    GivenForm baseForm = GivenForm::Auto;
    GivenForm analogForm = GivenForm::Auto;
    bool formWaiting = false;
    DcdTextOptions dcdText;            // --hex
    bool cpp = false;                  // --cpp: text sources through the C preprocessor
    bool uboot = false;                // --uboot DIR (which sets cpp): the tree is in `cppOptions.request`
    PreprocessorOptions cppOptions;    // -I, -D, --include, --cpp-time-limit, --cpp-memory-limit
    bool help = false;
    bool version = false;
    // --list-clocks, left out of --help: every clock label of the wiring
    // shown, one a line, for the shell's completion of --clock and --plan.
    bool listClocks = false;
    std::string updatePath;  // --update DCDTEXT: the DCD written merged into this board's DCD text
};

// Fills `command`, or returns the problem (empty when all is well). Options
// may come before or after the register files; "--" ends them.
std::string parseCommandLine(const std::vector<std::string>& args, CommandLine& command);

}  // namespace summary_run
