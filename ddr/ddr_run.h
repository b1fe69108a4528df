#pragma once
// The ddrsummary program without its platform bindings: main hands it the
// arguments, the boardio operations for --live and two line sinks, so tests
// run it whole and capture what it prints.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ddr {

using Sink = std::function<void(const std::string& text)>;

struct DdrBoardAccess {
    void* (*map)(std::uint64_t physical, std::uint32_t length, std::uint32_t flag);
    std::uint32_t (*release)(void* address, std::uint32_t length);
    const char* (*lastFailure)();
    const char* unavailable = nullptr;
};

enum DdrExit : int {
    kDdrOk = 0,
    kDdrSourceError = 1,  // decode: the source could not be read, or it has no MMDC write
    kDdrUsage = 2,
    kDdrFinding = 1,      // --check: a rule is broken
    kDdrTrouble = 2,      // --check, --plan: bad input
    kDdrOverflow = 1,     // --plan: a value does not fit its field
};

int runDdrSummary(const std::vector<std::string>& args, const DdrBoardAccess& board, const Sink& out, const Sink& err);

std::string ddrSummaryUsage();

}  // namespace ddr
