#pragma once
// --update DCDTEXT: the board's file read for the merge (as written, or
// through the C preprocessor with --cpp) and the run's DCD merged into it
// (dcd_update.h). Errors go out through Messages; nothing is printed on
// standard output here.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dcd_update.h"
#include "summary_loading.h"

namespace summary_run {

struct UpdateBoard {
    std::string text;                                 // the board's file, byte for byte
    std::unique_ptr<DcdPreprocessing> preprocessing;  // --cpp: its reading through the preprocessor
};

// Reads and checks DCDTEXT before the run: standard output going to it, a
// file that is no DCD text, UTF-16, a preprocessor run that fails. Returns
// the exit status to end with, or nothing when `board` holds the file.
std::optional<int> readUpdateBoard(const CommandLine& command, const Messages& messages, UpdateBoard& board);

// The run's writes merged into the board's file.
DcdUpdate mergeIntoBoard(const CommandLine& command, const UpdateBoard& board,
                         const std::vector<DcdClockWrite>& writes);

}  // namespace summary_run
