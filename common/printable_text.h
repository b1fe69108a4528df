#pragma once
// Text from the tools' inputs (file names, words of a file) as messages show
// it: one line that cannot drive the terminal.
#include <cstdio>
#include <string>
#include <string_view>

// `text` with every control character written as \xNN (two lowercase hex
// digits per byte): the C0 controls 0x00-0x1F (NUL, line ends, escape) and
// DEL 0x7F, and the C1 controls U+0080-U+009F in their UTF-8 form (C2 80 -
// C2 9F, shown as \xc2\x9b), which some terminals obey as well. Every other
// byte stays as it is, so UTF-8 names print as they are and a backslash of a
// Windows path stays one backslash.
std::string printableText(std::string_view text);

// Writes printableText(text) to `stream` without allocating anything: for
// the last line of a program that ran out of memory.
void writePrintable(std::FILE* stream, std::string_view text);
