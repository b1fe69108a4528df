#include "boardio_failure.h"

#include "boardio.h"

#include <cstdarg>
#include <cstdio>

namespace {

char failureText[kBoardioLineRoom] = "no mapping was attempted";

// The formatted text before escaping: a path and the backend's own words.
char unescaped[kBoardioLongestPath + 1024];

// The C0 controls and DEL, and the C1 controls in their UTF-8 form (C2 80 -
// C2 9F), which some terminals obey as well; UTF-8 names stay as they are.
bool isControl(const unsigned char* text, size_t i) {
    return text[i] < 0x20 || text[i] == 0x7F || (text[i] == 0xC2 && text[i + 1] >= 0x80 && text[i + 1] <= 0x9F);
}

// Copies the NUL-terminated `text` into `out` with control bytes as \xNN;
// returns the length written. `room` of four times the text's length plus
// one always suffices.
size_t escapeInto(char* out, size_t room, const char* text) {
    static const char kDigits[] = "0123456789abcdef";
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t used = 0;
    for (size_t i = 0; bytes[i] != 0; ++i) {
        const size_t escapedBytes = !isControl(bytes, i) ? 0 : bytes[i] == 0xC2 ? 2 : 1;
        if (used + (escapedBytes == 0 ? 1 : 4 * escapedBytes) >= room) break;
        if (escapedBytes == 0) {
            out[used++] = static_cast<char>(bytes[i]);
            continue;
        }
        for (size_t k = 0; k < escapedBytes; ++k) {
            out[used++] = '\\';
            out[used++] = 'x';
            out[used++] = kDigits[bytes[i + k] >> 4];
            out[used++] = kDigits[bytes[i + k] & 0x0F];
        }
        i += escapedBytes - 1;
    }
    out[used] = '\0';
    return used;
}

size_t formatEscaped(char* out, size_t room, const char* format, va_list arguments) {
    const int length = std::vsnprintf(unescaped, sizeof unescaped, format, arguments);
    // Backends name at most one path of kBoardioLongestPath bytes, so the
    // text always fits; should it not, the end shows it was cut.
    if (length < 0 || static_cast<size_t>(length) >= sizeof unescaped) {
        std::snprintf(unescaped + sizeof unescaped - 4, 4, "...");
    }
    return escapeInto(out, room, unescaped);
}

}  // namespace

extern "C" const char* boardioLastFailure(void) { return failureText; }

void boardioRecordFailure(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    formatEscaped(failureText, sizeof failureText, format, arguments);
    va_end(arguments);
}

size_t boardioFormatLine(char* out, size_t room, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const size_t length = formatEscaped(out, room, format, arguments);
    va_end(arguments);
    return length;
}
