#pragma once
// The clocksummary program without its platform bindings: main hands it the
// arguments, the boardio operations to use for --live and two line sinks,
// so tests can run it whole with a fake board and capture what it prints.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "clock_summary.h"
#include "register_source.h"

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

// The exit statuses, in the scheme every tool follows: 0 done (and the
// clean answer), 1 the answer a script asks about, or for a plain summary,
// which answers nothing, a source that cannot be read; 2 trouble: bad usage,
// a standard output that cannot be written (a full disk), no memory, and a
// source that cannot be read where 1 is an answer.
enum ExitStatus : int {
    kExitOk = 0,
    kExitSourceError = 1,  // a plain summary: the register file or the board could not be read
    kExitDiffers = 1,      // --diff: the two sources differ
    kExitLimitBroken = 1,  // --check: a running clock or its PLL breaks a limit
    kExitUsage = 2,
    // --diff, --check and --plan give 1 to their answer, so a source that
    // cannot be read is 2 there.
    kExitTrouble = 2,
};

// Runs clocksummary with the arguments after the program name. The summary
// goes to `out`; an error goes to `err` as one line, and then nothing at all
// goes to `out`.
int runClockSummary(const std::vector<std::string>& args, const BoardAccess& board, const LineSink& out,
                    const LineSink& err);

// A register file loaded as clocksummary loads FILE: over `registers`, which
// hold the base (`baseText` says what it is in the notes). `bytes` is the
// whole file of `fileSize` bytes, or for a boot image (isBootImageByItsStart
// on its first kProbeBytes) at least those first bytes. A boot image is read
// by its boot area whatever its size, as clocksummary --form=image reads it;
// any other file over kRegisterFileMaxBytes is refused as too large. The lines
// clocksummary prints on standard error for the file go to `err`: its error,
// or its notes. Returns false when clocksummary refuses the file;
// `registers` are then unspecified. The clock explorer page opens its files
// through this.
bool loadRegisterFileBytes(const std::string& name, std::string_view bytes, std::uint64_t fileSize,
                           const std::string& baseText, RegisterSet& registers, const LineSink& err);
// The 4096 bytes of an analog block, as --analog FILE loads them: every
// analog register becomes known. `bytes` is the whole file of `fileSize`
// bytes; a file over kRegisterFileMaxBytes is refused as too large from its
// size alone, whatever `bytes` holds. The error line goes to `err`.
bool loadAnalogBlockBytes(const std::string& name, std::string_view bytes, std::uint64_t fileSize,
                          RegisterSet& registers, const LineSink& err);

// The --help text.
std::string clockSummaryUsage();
