#pragma once
// Text as editors on Windows save it: UTF-8 with a byte order mark (EF BB
// BF), or UTF-16 little- or big-endian with one (FF FE, FE FF; Notepad's
// "Unicode"). The readers of text files take these as the text they hold,
// turned into plain UTF-8 with the same lines, and refuse UTF-16 without a
// mark, whose byte order cannot be known for sure.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

enum class TextEncoding {
    Plain,             // no byte order mark: the bytes are the text
    Utf8WithMark,      // EF BB BF, then UTF-8
    Utf16Le,           // FF FE, then UTF-16 little-endian
    Utf16Be,           // FE FF, then UTF-16 big-endian
    Utf16WithoutMark,  // no mark, but every other byte is 0 beside ASCII text
};

// The encoding that the file's first bytes show. `bytes` may be only the
// file's start: a mark decides alone, and UTF-16 without a mark is told from
// the bytes given (at least two characters, all ASCII text).
TextEncoding textEncodingOf(std::string_view bytes);

// The one decision of every text reader on the NUL byte: no text holds one
// (an editor never writes it, and C, the preprocessor and U-Boot's mkimage
// all stop at it), so a file with a NUL byte anywhere, in a comment too, is
// not text. The first one, counted in the decoded text: line and column
// from 1, the column in bytes.
struct NulByte {
    std::size_t line = 1;
    std::size_t column = 1;
};
std::optional<NulByte> firstNulByte(std::string_view text);
// "not text: a NUL byte (0x00) at line L, column C (...)": the problem every
// reader gives for it, after the file's name.
std::string nulByteProblem(const NulByte& nul);

// The text of a file in `encoding` as UTF-8, the mark left out. False with
// `problem` set when the bytes are no such text (an odd number of UTF-16
// bytes, half a surrogate pair, a NUL byte); Plain gives the bytes
// unchanged.
bool decodeText(std::string_view bytes, TextEncoding encoding, std::string& text, std::string& problem);

// The one-line reason a text reader gives for UTF-16 without a mark.
extern const char kUtf16WithoutMarkProblem[];
