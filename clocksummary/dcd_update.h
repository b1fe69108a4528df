#pragma once
// The clock writes of a plan or a --diff merged into a board's own DCD text
// (clocksummary --format=dcd --update DCDTEXT, and the explorer's "Export
// into a DCD text…"). The board's DCD keeps its DDR setup, its comments and
// its layout; only the writes to the CCM and analog registers that change
// get their new values. Pure functions over text.
#include <cstddef>
#include <cstdint>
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
    std::size_t added = 0;    // writes added for registers the text did not set
};

// Merges `writes` into the board's DCD text:
//  - each "DATA 4" line to the address of a write gets the write's value in
//    place of its own (the line's separators, commas and comments stay);
//  - every other line stays byte for byte;
//  - a write to an address that no line sets goes, with a comment line,
//    after the text's last write to the CCM or analog block, or at its end.
// A second merge of the same writes changes nothing. Text that needs the C
// preprocessor (a directive, a line marker) or that the DCD text reader
// cannot take is refused with the line and the problem.
DcdUpdate updateDcdText(std::string_view boardText, const std::vector<DcdClockWrite>& writes,
                        BareNumbers bare = BareNumbers::Decimal);

// Why a file of these bytes cannot be merged into: a binary DCD or a boot
// image (to be decompiled first), a form that is no DCD, or DCD text that
// updateDcdText refuses (with its line). Empty for DCD text it takes.
// `name` goes into the hint.
std::string dcdUpdateFileProblem(std::string_view name, std::string_view bytes,
                                 BareNumbers bare = BareNumbers::Decimal);
