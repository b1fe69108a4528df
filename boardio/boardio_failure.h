#pragma once
// For backends: records the text that boardioLastFailure (boardio.h) returns
// after a map that returned a null pointer.

// Formats the failure text (printf style) into the static buffer,
// truncating it to the buffer's size.
void boardioRecordFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));
