// Text form of DCD settings, as board configuration files keep them, and the
// binary DCD file that bootsmith takes (8-byte address/value pairs, both
// words big-endian). Pure functions over strings and bytes: no file access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "boot_header.h"

// A message about one line of a text DCD; line 0 means the whole file.
struct DcdTextMessage {
    int line;
    std::string text;
};

struct DcdCompileResult {
    std::vector<std::uint8_t> bytes;       // the binary DCD file, empty when errors is not
    std::vector<DcdTextMessage> errors;    // every error of the file, in line order
    std::vector<DcdTextMessage> notes;     // lines skipped on purpose
    std::vector<DcdTextMessage> warnings;  // the result is valid but the boot ROM will refuse it
};

// The boot ROM takes a DCD block of at most 1768 bytes (kDcdSizeWarningLimit);
// the DCD header and the write-data command header take 8 of them.
constexpr std::size_t kDcdPayloadWarnBytes = kDcdSizeWarningLimit - kDcdBlockHeaderSize;

// Compiles text lines of the form "DATA 4 ADDRESS VALUE" into address/value
// pairs, in line order. See README for the accepted syntax.
DcdCompileResult compileDcdText(std::string_view text);

// True for a keyword that starts a line of DCD text (any letter case):
// DATA, the keywords it refuses and those it skips.
bool isDcdTextKeyword(std::string_view word);

struct DcdDecompileResult {
    std::string text;                 // empty when errors is not
    std::vector<std::string> errors;  // why the bytes have no text form
};

// Turns a binary DCD file back into text that compileDcdText turns into the
// same bytes. Refuses what the text form cannot express.
DcdDecompileResult decompileDcd(const std::uint8_t* data, std::size_t size);

// "FILE:LINE: text" (or "FILE: text" for line 0), with an optional kind
// such as "warning" or "note" after the location.
std::string formatDcdTextMessage(std::string_view file, const DcdTextMessage& message, std::string_view kind = {});
