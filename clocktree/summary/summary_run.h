#pragma once
// The clocksummary program without its platform bindings: main hands it the
// arguments, the boardio operations to use for --live and two line sinks,
// so tests can run it whole with a fake board and capture what it prints.
#include <cstdint>
#include <string>
#include <vector>

#include "clock_summary.h"

// The boardio operations that --live uses: map, release, and the text that
// says why the last map failed. A build that cannot reach a board at all
// (Windows hosts) leaves them null and says why in `unavailable`: --live is
// then refused as bad usage, before anything is read.
struct BoardAccess {
    void* (*map)(std::uint64_t physical, std::uint32_t length, std::uint32_t flag);
    std::uint32_t (*release)(void* address, std::uint32_t length);
    const char* (*lastFailure)();
    const char* unavailable = nullptr;
};

enum ExitStatus : int {
    kExitOk = 0,
    kExitSourceError = 1,  // the register file or the board could not be read
    kExitUsage = 2,
};

// Runs clocksummary with the arguments after the program name. The summary
// goes to `out`; an error goes to `err` as one line, and then nothing at all
// goes to `out`.
int runClockSummary(const std::vector<std::string>& args, const BoardAccess& board, const LineSink& out,
                    const LineSink& err);

// The --help text.
std::string clockSummaryUsage();
