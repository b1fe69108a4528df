// The lines of a DCD text as the keyword reader sees them: comments removed
// ("#" and "//" to the line end, "/* ... */" also across lines), the C
// preprocessor's line markers followed so that every line carries the file
// and line it came from, and what a reader of DCD text cannot take (a
// preprocessor directive left in the text, a bad line marker, an unterminated
// block comment) said once, at its place. Pure functions over a string.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class DcdLineKind {
    Fields,     // text: the line with its comments replaced by blanks
    Directive,  // text: the directive as written ("#include"); the text needs the preprocessor
    Problem,    // text: what is wrong (a bad line marker, an unterminated comment)
};

struct DcdTextLine {
    DcdLineKind kind = DcdLineKind::Fields;
    std::string file;  // from a line marker; empty: the text given
    std::uint64_t line = 0;
    std::string text;
};

// Reads a DCD text line by line. A line marker ("# N \"FILE\" [FLAGS]", as
// the C preprocessor writes them, or "#line N [\"FILE\"]") makes the line
// after it line N of FILE; it is no line of its own. The name's C escapes
// are decoded. Line 0 (the preprocessor's "# 0 \"FILE\"") may only be
// followed by another marker: a line of the text under it is refused.
class DcdTextLineReader {
public:
    explicit DcdTextLineReader(std::string_view text) : rest_(text) {}

    // The next line that has something to say (fields, a directive or a
    // problem); false at the end of the text.
    bool next(DcdTextLine& out);

private:
    // Comments of one physical line removed, a block comment opened on it
    // remembered. Returns false when nothing but blanks remains.
    bool stripComments(std::string_view physical, std::string& fields);

    std::string_view rest_;
    bool atEnd_ = false;
    std::string file_;
    std::uint64_t nextLine_ = 1;
    bool inComment_ = false;
    std::string commentFile_;
    std::uint64_t commentLine_ = 0;
    // Where the markers read last began: a "# 0" among them that a line of
    // the text follows is reported there.
    bool inMarkerRun_ = false;
    std::string markerRunFile_;
    std::uint64_t markerRunLine_ = 0;
};

// The separators between the fields of a line: blanks, and commas (the
// preprocessed form of register-name macros is "DATA 4, ADDRESS, VALUE").
bool isDcdFieldSeparator(char c);
