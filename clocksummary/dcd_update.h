#pragma once
// The clock writes of a plan or a --diff merged into a board's own DCD text
// (clocksummary --format=dcd --update DCDTEXT, and the explorer's "Export
// into a DCD text…"). The board's file keeps its DDR setup, its comments,
// its blank lines, its other commands, its line ends and its encoding; a
// write that changes gets its new value in place, a register the file does
// not set gets a write of its own. Every merge is read back before it is
// given: a merged text that does not give the plan is refused. Pure
// functions over text (the preprocessor, for a board file that needs it,
// is run by the caller).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "number_text.h"

// One write of the DCD text that --format=dcd writes: the register's
// physical address, its new value, and the comment that says what it does.
struct DcdClockWrite {
    std::uint32_t address;
    std::uint32_t value;
    std::string comment;  // without the "# "
};

// The writes of a DCD text written by writeDcdDiff ("DATA 4 ADDRESS VALUE
// # COMMENT" lines), in its order.
std::vector<DcdClockWrite> dcdDiffWrites(std::string_view diffText);

struct DcdUpdate {
    std::string text;         // the board's DCD text with the writes merged
    std::string problem;      // why the text was refused; empty when it was not
    std::size_t changed = 0;  // write lines given a new value
    std::size_t added = 0;    // writes added on lines of their own
};

// A board file for the C preprocessor (U-Boot's board .cfg: #include,
// #ifdef, register names from headers). The raw text is edited; what it
// does is read from the preprocessor's output.
struct DcdPreprocessing {
    // The preprocessor's output for the board file, with its line markers.
    std::string output;
    // The name the line markers give the board file itself.
    std::string file;
    // Runs the preprocessor over a merged raw text, as it ran over the board
    // file: true with its output and the name its markers give that text, or
    // false with the problem.
    std::function<bool(const std::string& raw, std::string& output, std::string& file, std::string& problem)> rerun;
};

struct DcdUpdateOptions {
    BareNumbers bare = BareNumbers::Decimal;
    const DcdPreprocessing* preprocessing = nullptr;  // null: DCD text as written
};

// Merges `writes` into the board's DCD text:
//  - a register whose last change in the text is a DATA 4 write, by address
//    or by name, gets the write's value in place of the value written there
//    (the line's separators, commas and comments stay);
//  - a register the text does not set gets a line of its own after the
//    text's last command to the same block (CCM or analog), or at its end,
//    with a C comment saying why; a register changed last by SET_BIT or
//    CLR_BIT, through a macro or under a conditional gets its write after
//    that line (after the conditional), which stays as it is;
//  - a write that moves the DDR clock goes before the first MMDC command, or
//    the merge is refused, saying why;
//  - every other line stays byte for byte; a UTF-8 byte order mark stays.
// A second merge of the same writes changes nothing. The merged text is read
// back: when it does not give every write's value, and every other register
// as the board's text gives it, the merge is refused.
DcdUpdate updateDcdText(std::string_view boardText, const std::vector<DcdClockWrite>& writes,
                        const DcdUpdateOptions& options);
DcdUpdate updateDcdText(std::string_view boardText, const std::vector<DcdClockWrite>& writes,
                        BareNumbers bare = BareNumbers::Decimal);

// Why a file of these bytes cannot be merged into: a binary DCD or a boot
// image (to be decompiled first), a form that is no DCD, UTF-16, or DCD text
// that updateDcdText refuses (with its line). Empty for DCD text it takes.
// `name` goes into the hint; `preprocessing`: the file is read through the
// C preprocessor (--cpp), and may hold directives.
std::string dcdUpdateFileProblem(std::string_view name, std::string_view bytes,
                                 BareNumbers bare = BareNumbers::Decimal, bool preprocessing = false);

// True when the text holds a directive of the C preprocessor (#include,
// #ifdef, ...) outside comments.
bool dcdTextNeedsPreprocessor(std::string_view text);

// For a reader that cannot run the preprocessor (the page): a board file
// whose only directives are #include lines is read with those lines left
// out, as if its includes defined nothing that its other lines use. The
// problem names the first other directive (a conditional, a #define) and
// the command line that merges such a file; empty when the file is read so.
std::string includesOnlyProblem(std::string_view name, std::string_view text);
// The reading of such a file for updateDcdText: its #include lines left
// out, the merged text read back the same way.
DcdPreprocessing includesLeftOut(std::string_view text);
