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
#include "number_text.h"

// A message about one line of a text DCD; line 0 means the whole file.
// 64 bits: the count cannot wrap, however many lines the text has. `file` is
// the file a line marker of the preprocessed text names; empty: the text
// itself.
struct DcdTextMessage {
    std::uint64_t line;
    std::string text;
    std::string file = {};
};

// What the compiled bytes are.
enum class DcdOutputForm {
    // The DCD file bootsmith takes: the payload of one 32-bit write-data
    // command, 8-byte address/value pairs. Only DATA 4 lines fit it.
    Pairs,
    // A whole DCD block as it stands in a boot image: the DCD header (tag
    // 0xD2, big-endian length, version 0x40), then the commands, as U-Boot's
    // mkimage writes them: each run of DATA, SET_BIT or CLR_BIT lines one
    // write-data command, each check and NOP a command of its own.
    Block,
};

// How the text is read. U-Boot's mkimage reads a number without 0x as hex;
// this project reads it as decimal unless told otherwise.
struct DcdTextOptions {
    BareNumbers bareNumbers = BareNumbers::Decimal;
    DcdOutputForm form = DcdOutputForm::Pairs;
};

// The commands of DCD text, one per line, as the boot ROM runs them.
enum class DcdCommandForm {
    Write,           // DATA 4: the value is written
    SetBits,         // SET_BIT 4: the bits of the value are set (read, OR, write)
    ClearBits,       // CLR_BIT 4: the bits of the value are cleared (read, AND NOT, write)
    CheckBitsSet,    // CHECK_BITS_SET 4: wait until all bits of the mask are set
    CheckBitsClear,  // CHECK_BITS_CLR 4: wait until all bits of the mask are clear
    Nop,             // NOP: nothing
};

struct DcdTextCommand {
    DcdCommandForm form = DcdCommandForm::Write;
    std::uint32_t address = 0;
    std::uint32_t value = 0;  // the value, the bits set or cleared, or the mask checked
    std::uint64_t line = 0;   // 0: from bytes, no line
    std::string file = {};
};

// The keyword of a command form: "DATA", "SET_BIT", ...
const char* dcdCommandKeyword(DcdCommandForm form);

struct DcdCompileResult {
    std::vector<std::uint8_t> bytes;       // in the form asked for; empty when errors is not
    std::vector<DcdTextCommand> commands;  // every command, in line order; empty when errors is not
    std::vector<DcdTextMessage> errors;    // every error of the file, in line order
    std::vector<DcdTextMessage> notes;     // lines skipped on purpose
    std::vector<DcdTextMessage> warnings;  // the result is valid but the boot ROM will refuse it
};

// The boot ROM takes a DCD block of at most 1768 bytes (kDcdSizeWarningLimit);
// the DCD header and the write-data command header take 8 of them.
constexpr std::size_t kDcdPayloadWarnBytes = kDcdSizeWarningLimit - kDcdBlockHeaderSize;

// The largest text DCD dcdcompile reads: far beyond any hand-written file
// (a boot area holds under 400 DATA lines), small enough to stay in memory.
constexpr std::size_t kDcdTextMaxBytes = 1 << 20;

// The most output of the C preprocessor (--cpp) that is read: the includes
// add a line marker and a blank line for each of their lines.
constexpr std::size_t kPreprocessedTextMaxBytes = 8 << 20;

// The largest binary DCD file --decompile reads: the boot area that holds
// it has 4096 bytes. A DCD block fits its 16-bit length field, at most
// 0xFFFF bytes.
constexpr std::size_t kDcdFileMaxBytes = kHeaderBufferSize;

// Compiles text lines of the form "DATA 4 ADDRESS VALUE" (and SET_BIT,
// CLR_BIT, CHECK_BITS_SET, CHECK_BITS_CLR with the same fields, NOP alone)
// into the form asked for, in line order. Fields are separated by blanks and/or commas;
// comments are "#" and "//" to the line end and "/* ... */"; the C
// preprocessor's line markers are followed (dcd_text_lines.h). A preprocessor
// directive left in the text refuses the text with that one error. See README
// for the accepted syntax.
DcdCompileResult compileDcdText(std::string_view text, const DcdTextOptions& options = {});

// True for a keyword that starts a line of DCD text (any letter case):
// DATA, the keywords it refuses and those it skips.
bool isDcdTextKeyword(std::string_view word);

// True when the first line of `text` with a field on it (comments, line
// markers and preprocessor directives passed over) starts with a keyword of
// DCD text.
bool looksLikeDcdText(std::string_view text);

struct DcdDecompileResult {
    std::string text;                      // empty when errors is not
    std::vector<DcdTextCommand> commands;  // the commands the text says, empty when errors is not
    DcdOutputForm form = DcdOutputForm::Pairs;
    std::vector<std::string> errors;       // why the bytes have no text form
};

// True when the bytes are a whole DCD block (isDcdBlock): tag 0xD2, version
// 0x40 or 0x41, and a length equal to their size. Address/value pairs start
// with an address, and no register of the chip lies at 0xD2xxxxxx.
bool isDcdBlock(const std::uint8_t* data, std::size_t size);

// Turns a binary DCD file, pairs or a whole block, back into text that
// compileDcdText (with the same form) turns into the same bytes. Refuses what
// the text form cannot express.
DcdDecompileResult decompileDcd(const std::uint8_t* data, std::size_t size);

// "FILE:LINE: text" (or "FILE: text" for line 0), with an optional kind
// such as "warning" or "note" after the location; FILE is the message's own
// file when a line marker gave one, else `file`. Control bytes of the file
// name and of the words quoted from the text are escaped (printable_text.h),
// so the message is one line.
std::string formatDcdTextMessage(std::string_view file, const DcdTextMessage& message, std::string_view kind = {});
