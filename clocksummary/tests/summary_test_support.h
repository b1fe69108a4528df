#pragma once
// Shared helpers of the clocksummary tests: random register images, the
// expected tsv rows from the reference model and running the program whole
// (on files in a ScratchFolder).
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "reference_model.h"
#include "scratch_folder.h"
#include "summary_run.h"

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs clocksummary with `args` over `board` and collects what it prints.
// `wiringOption` comes first: the clock model's own wiring unless a test
// says otherwise (nullptr: none, the program's default).
RunResult runSummary(const std::vector<std::string>& args, const BoardAccess& board,
                     const char* wiringOption = "--wiring=model");

// A board whose operations fail the test if called: file sources must never
// reach boardio.
BoardAccess boardThatMustNotBeUsed();

reference::Snapshot randomSnapshot(std::mt19937& random);

// The snapshot as the 4096 bytes of a register image file.
std::string snapshotBytes(const reference::Snapshot& snapshot);

// The CCM block at reset as the summary's reset base has it: the reset
// values of the CCM registers the clock tree reads, every other word 0.
reference::Snapshot resetSnapshot();

// Random settings text (random CCM register subset, order, spelling, number
// bases, comments and blank lines); `words` receives the block it describes
// over the reset base.
std::string randomSettingsText(std::mt19937& random, reference::Snapshot& words);

// The tsv output that the reference model gives for `snapshot`, header
// first; with `sources`, the twelve sources run at those rates.
std::vector<std::string> referenceTsv(const reference::Snapshot& snapshot,
                                      const reference::SourceRates* sources = nullptr);
// The row of one clock, without the line end.
std::string referenceTsvRow(std::uint32_t id, const reference::Snapshot& snapshot,
                            const reference::SourceRates* sources = nullptr);

// A binary DCD put by bootsmith into a fresh 64 KiB nb0 (board.nb0 in
// `folder`), as a board engineer takes a DCD to the board; the image's path.
std::string bootsmithImageOf(const ScratchFolder& folder, const std::vector<std::uint8_t>& dcd);

std::vector<std::string> splitLines(const std::string& text);
// The tab-separated fields of one tsv row.
std::vector<std::string> tsvFields(const std::string& row);
