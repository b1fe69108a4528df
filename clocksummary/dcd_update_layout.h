#pragma once
// The layout of a board's DCD text as the merge (dcd_update.h) edits it: its
// physical lines with their line ends, the columns of each line's fields
// outside comments, and the places between lines where a line of its own
// may go without landing inside a comment, a continued line or (in a file
// for the C preprocessor) a conditional block. Pure functions over text.
#include <cstddef>
#include <string_view>
#include <vector>

namespace dcd_update {

// A physical line: its text and its line end ("\n", "\r\n" or none).
struct PhysicalLine {
    std::string_view text;
    std::string_view end;
};

std::vector<PhysicalLine> physicalLines(std::string_view text);

// The columns of one field of a physical line.
struct FieldSpan {
    std::size_t begin;
    std::size_t end;
};

// How a line that starts with "#" is read: in DCD text as a comment; in a
// file for the C preprocessor as a directive, whose conditionals (#if ...
// #endif) nest.
enum class HashLines { Comments, Directives };

// What the merge knows of one physical line.
struct LineLayout {
    std::vector<FieldSpan> fields;  // outside comments ("#" and "//" to the line end, "/* */")
    bool endsInComment = false;     // a "/* */" comment is still open at the line's end
    bool continues = false;         // ends with a backslash: the next line joins it
    bool directive = false;         // a preprocessor directive (HashLines::Directives)
    std::size_t depthAfter = 0;     // conditionals open after the line (#if counted, #endif not)
};

std::vector<LineLayout> layOut(const std::vector<PhysicalLine>& lines, HashLines hash);

// A gap between physical lines: gap g lies before line g (0-based), gap
// lines.size() at the text's end. A gap is free when a line put there is a
// line of its own: no comment is open and no line continues across it, and
// it lies outside every conditional.
bool isFreeGap(const std::vector<LineLayout>& layout, std::size_t gap);
// The first free gap after line `line`, or npos when none is.
std::size_t freeGapAfter(const std::vector<LineLayout>& layout, std::size_t line);
// The last free gap at or before the start of line `line`, or npos.
std::size_t freeGapBefore(const std::vector<LineLayout>& layout, std::size_t line);

}  // namespace dcd_update
