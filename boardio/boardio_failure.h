#pragma once
// For backends: records the text that boardioLastFailure (boardio.h) returns
// after a map that returned a null pointer.
#include <stddef.h>

// The longest path a failure text names in full: a longer one cannot be
// opened (PATH_MAX is 4096 bytes with the terminating NUL), and a backend
// refuses it before naming it.
constexpr size_t kBoardioLongestPath = 4095;

// Formats the failure text (printf style) into a static buffer, with every
// control character of it written as \xNN (a NUL, line end or terminal
// escape in a file name or a file's contents), so that it stays one line.
// The buffer holds the longest text a backend records in full: a few hundred
// bytes of its own and one path of up to kBoardioLongestPath bytes, every
// byte of it escaped; nothing is cut.
void boardioRecordFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The same formatting and escaping into `out` (of `room` bytes, at least
// kBoardioLineRoom for a text that may name a path); returns its length.
// No heap, so a signal handler may write the result.
constexpr size_t kBoardioLineRoom = 4 * (kBoardioLongestPath + 1024);
size_t boardioFormatLine(char* out, size_t room, const char* format, ...) __attribute__((format(printf, 3, 4)));
