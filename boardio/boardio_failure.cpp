#include "boardio_failure.h"

#include "boardio.h"

#include <cstdarg>
#include <cstdio>

namespace {
char failureText[256] = "no mapping was attempted";
}

extern "C" const char* boardioLastFailure(void) { return failureText; }

void boardioRecordFailure(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(failureText, sizeof failureText, format, arguments);
    va_end(arguments);
}
