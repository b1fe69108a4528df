#pragma once
// Why the last boardioMap returned a null pointer, as one line of text
// without a line end. This is not a boardio operation and is never exported
// from a driver: it belongs to the host side of the binding, so that
// gatewarden can name the cause of a failed mapping without importing
// anything beyond the two ordinals. The text lives in a static buffer (no
// heap); each backend records it just before it returns null.
const char* boardioLastFailure();

// For backends: formats the failure text (printf style) into the buffer,
// truncating it to the buffer's size.
void boardioRecordFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));
