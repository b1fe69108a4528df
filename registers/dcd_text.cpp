#include "dcd_text.h"

#include <cctype>
#include <cstdio>
#include <optional>

#include "byte_order.h"
#include "dcd_text_lines.h"
#include "number_text.h"
#include "printable_text.h"
#include "register_names.h"

namespace {

// Image-configuration keywords of U-Boot's mkimage that carry no DCD
// content: the image's version, where it boots from and its place there, the
// room for a signature (CSF) and a plugin to run instead of a DCD.
constexpr std::string_view kSkippedKeywords[] = {"IMAGE_VERSION", "BOOT_FROM", "BOOT_OFFSET", "CSF", "PLUGIN"};

// The command keywords and the command each line becomes.
struct CommandKeyword {
    std::string_view keyword;
    DcdCommandForm form;
    std::string_view lastField;  // what the fourth field is, for the messages
};
// Looked up by the upper-cased first field. Each form appears exactly once, so dcdCommandKeyword
// maps a form back to a single keyword; NOP's empty lastField is never used, because NOP lines are
// handled by compileNopLine.
constexpr CommandKeyword kCommandKeywords[] = {
    {"DATA",           DcdCommandForm::Write,          "value"},
    {"SET_BIT",        DcdCommandForm::SetBits,        "mask"},
    {"CLR_BIT",        DcdCommandForm::ClearBits,      "mask"},
    {"CHECK_BITS_SET", DcdCommandForm::CheckBitsSet,   "mask"},
    {"CHECK_BITS_CLR", DcdCommandForm::CheckBitsClear, "mask"},
    {"NOP",            DcdCommandForm::Nop,            ""},
};

// Keywords that are no command of the text, and why.
struct RefusedKeyword {
    std::string_view keyword;
    std::string_view reason;
};
// A line with one of these keywords is an error that quotes the reason, not an "unknown keyword"
// error.
constexpr RefusedKeyword kRefusedKeywords[] = {
    {"CHECK_DATA", "is no keyword of an image configuration: CHECK_BITS_SET and CHECK_BITS_CLR poll a register"},
};

// The cast to unsigned char keeps bytes above 0x7F from reaching toupper as negative values.
std::string upperCase(std::string_view word) {
    std::string upper(word);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// Runs of separator characters collapse, and leading or trailing ones give no field, so no field
// is ever empty: with a blank as separator, "  DATA 4 " gives {"DATA", "4"}.
std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && isDcdFieldSeparator(line[pos])) ++pos;
        const std::size_t begin = pos;
        while (pos < line.size() && !isDcdFieldSeparator(line[pos])) ++pos;
        if (pos > begin) fields.push_back(line.substr(begin, pos - begin));
    }
    return fields;
}

// What U-Boot's mkimage reads otherwise in the DATA lines of one file: said
// once per file and kind, at the first place, with the count.
enum class MkimageDifference {
    BareNumber,  // a number without 0x whose value read as hex differs
    GluedComma,  // a comma with a field straight after it: mkimage leaves the line out, or refuses it
};

// One entry per kind and file. firstLine, firstText and firstValue describe the first occurrence
// only; noteIndex is the count of notes at that moment, so the note later lands before every note
// pushed after it.
struct MkimageDifferenceSeen {
    MkimageDifference kind;
    std::string file;
    std::uint64_t firstLine;
    std::string firstText;    // BareNumber: the number as written
    std::uint32_t firstValue;  // BareNumber: its value as read here
    std::size_t count;
    std::size_t noteIndex;  // where its note goes among the notes, in text order
};

// What compiling one text keeps besides the result.
struct Compilation {
    // References: a Compilation must not outlive the options and result it is built over.
    const DcdTextOptions& options;
    DcdCompileResult& result;
    std::vector<MkimageDifferenceSeen> differences;
    // Set from each line before compileLine runs, so differences are grouped by the file the line
    // markers name.
    std::string file;  // of the line being compiled
};

void noticeDifference(MkimageDifference kind, std::string_view text, std::uint32_t value, std::uint64_t line,
                      Compilation& compilation) {
    // Linear search; a later occurrence of the same kind in the same file only bumps the count and
    // keeps the first line, text and value.
    for (MkimageDifferenceSeen& seen : compilation.differences) {
        if (seen.kind == kind && seen.file == compilation.file) {
            ++seen.count;
            return;
        }
    }
    compilation.differences.push_back(
        {kind, compilation.file, line, std::string(text), value, 1, compilation.result.notes.size()});
}

// Pluralises by count; for example, three bare numbers whose first was "10" give "3 numbers
// without 0x ... (first: 10 = " followed by hex32 of 10.
std::string differenceText(const MkimageDifferenceSeen& seen) {
    const std::string count = std::to_string(seen.count);
    switch (seen.kind) {
        case MkimageDifference::BareNumber:
            return count + (seen.count == 1 ? " number" : " numbers") +
                   " without 0x in DATA lines read as decimal (first: " + seen.firstText + " = " +
                   hex32(seen.firstValue) +
                   "); U-Boot's mkimage reads such numbers as hex: write them with 0x, or give --hex to read them "
                   "as mkimage does";
        case MkimageDifference::GluedComma:
            return count + (seen.count == 1 ? " DATA line has" : " DATA lines have") +
                   " a comma with no blank after it (first here); U-Boot's mkimage leaves such lines out without a "
                   "message, or refuses them: put a blank after each comma";
    }
    // Reached only for a kind outside the enum.
    return {};
}

// The notes go in text order among the others: from the last, so that the
// places of the earlier ones stay right.
void noteDifferences(const Compilation& compilation, DcdCompileResult& result) {
    // Differences are recorded with non-decreasing noteIndex, so inserting from the last keeps the
    // earlier indexes pointing where they should. With indexes 2 and 5, the note at 5 goes in
    // first, then the one at 2 pushes it to 6. Two differences with the same index keep their
    // recorded order.
    for (auto it = compilation.differences.rbegin(); it != compilation.differences.rend(); ++it) {
        result.notes.insert(result.notes.begin() + static_cast<std::ptrdiff_t>(it->noteIndex),
                            {it->firstLine, differenceText(*it), it->file});
    }
}

// A number field of a DATA line (see number_text.h). Sets error and returns
// nothing when the field is no number or does not fit 32 bits.
std::optional<std::uint32_t> parseNumber(std::string_view field, BareNumbers bare, std::string& error) {
    // The message names the accepted spellings for the current bare-number mode.
    const ParsedNumber parsed = parseNumber32(field, bare);
    switch (parsed.problem) {
        case NumberProblem::None:
            return parsed.value;
        case NumberProblem::NotANumber:
            error = "'" + std::string(field) + "' is not a number" +
                    (bare == BareNumbers::Hex ? " (hex, with or without 0x)" : " (hex with 0x, or decimal)");
            return std::nullopt;
        case NumberProblem::Over32Bits:
            error = "number " + std::string(field) + " is over 32 bits";
            return std::nullopt;
    }
    // Reached only for a problem value outside the enum.
    return std::nullopt;
}

// Counts an address or value written without 0x whose hex reading differs.
void noticeBareNumber(std::string_view field, std::uint32_t value, std::uint64_t line, Compilation& compilation) {
    // Only decimal mode can disagree with mkimage, and a field with 0x reads the same either way.
    if (compilation.options.bareNumbers != BareNumbers::Decimal || hasHexPrefix(field)) return;
    const ParsedNumber asHex = parseNumber32(field, BareNumbers::Hex);
    // "7" is the same read either way and is not counted. "10" is 10 here but 0x10 for mkimage, so
    // it is counted. "4294967295" fits as decimal but is over 32 bits as hex, so it is counted as
    // well.
    if (asHex.problem == NumberProblem::None && asHex.value == value) return;
    noticeDifference(MkimageDifference::BareNumber, field, value, line, compilation);
}

// Counts a DATA line where a comma has a field straight after it.
void noticeGluedComma(std::string_view text, std::uint64_t line, Compilation& compilation) {
    // Stops at the first glued comma, so one line counts once. A comma that ends the text is not
    // counted.
    for (std::size_t at = text.find(','); at != std::string_view::npos; at = text.find(',', at + 1)) {
        if (at + 1 < text.size() && !isDcdFieldSeparator(text[at + 1])) {
            noticeDifference(MkimageDifference::GluedComma, {}, 0, line, compilation);
            return;
        }
    }
}

// The three lookups compare exactly, so callers pass the upper-cased keyword.
const RefusedKeyword* findRefused(std::string_view keyword) {
    for (const RefusedKeyword& refused : kRefusedKeywords)
        if (refused.keyword == keyword) return &refused;
    return nullptr;
}

bool isSkipped(std::string_view keyword) {
    for (std::string_view skipped : kSkippedKeywords)
        if (skipped == keyword) return true;
    return false;
}

const CommandKeyword* findCommand(std::string_view keyword) {
    for (const CommandKeyword& command : kCommandKeywords)
        if (command.keyword == keyword) return &command;
    return nullptr;
}

// "NOP": the keyword alone.
void compileNopLine(const std::vector<std::string_view>& fields, std::uint64_t line, Compilation& compilation) {
    DcdCompileResult& result = compilation.result;
    if (fields.size() > 1) {
        result.errors.push_back({line, "extra field '" + std::string(fields[1]) + "' after NOP, which takes none"});
        return;
    }
    result.commands.push_back({DcdCommandForm::Nop, 0, 0, line, compilation.file});
}

// "KEYWORD WIDTH ADDRESS VALUE": appends the command, or the line's errors.
// The width must be 4: U-Boot's mkimage writes every command as a 32-bit
// access whatever width the line gives, so a line asking for 1 or 2 would
// mean one thing here and another there.
void compileCommandLine(const CommandKeyword& command, const std::vector<std::string_view>& fields,
                        std::uint64_t line, Compilation& compilation) {
    // NOP goes first, so it never meets the width check.
    if (command.form == DcdCommandForm::Nop) {
        compileNopLine(fields, line, compilation);
        return;
    }
    DcdCompileResult& result = compilation.result;
    const BareNumbers bare = compilation.options.bareNumbers;
    const std::string keyword(command.keyword);
    const std::string last(command.lastField);
    // Several problems of one line can be reported together; errorsBefore lets the command be
    // pushed only when none was added.
    auto fail = [&](std::string text) { result.errors.push_back({line, std::move(text)}); };
    const std::size_t errorsBefore = result.errors.size();
    if (fields.size() < 2) {
        fail(keyword + " needs a width, an address and a " + last);
        return;
    }
    std::string error;
    const std::optional<std::uint32_t> width = parseNumber(fields[1], bare, error);
    if (!width) {
        fail(keyword + " width: " + error);
    } else if (*width == 1 || *width == 2) {
        fail(keyword + " " + std::to_string(*width) + " refused: " + std::to_string(*width * 8) +
             "-bit accesses need a command of their own width, and U-Boot's mkimage writes every width as 32 bits; "
             "only width 4 is read");
        return;
    } else if (*width != 4) {
        fail(keyword + " width " + std::string(fields[1]) + " is not 1, 2 or 4");
    }
    // "DATA 4" is missing its address and value; "DATA 4 0x20" is missing only its value.
    if (fields.size() < 4) {
        fail(fields.size() == 2 ? keyword + " is missing its address and " + last
                                : keyword + " is missing its " + last);
    } else if (fields.size() > 4) {
        fail("extra field '" + std::string(fields[4]) + "' after " + keyword + "'s " + last);
    }
    std::optional<std::uint32_t> address;
    std::uint32_t named = 0;
    // A register name is tried before a number. A named address skips both the alignment check and
    // the bare-number notice.
    if (fields.size() > 2 && regnames::registerAddressOf(fields[2], named)) {
        // A register the tables know, by its name (CCGR0, MMDC_P0_MDCFG0,
        // IOMUXC_SW_PAD_CTL_PAD_DRAM_SDCLK_0, ...), in place of its address.
        address = named;
    } else if (fields.size() > 2) {
        address = parseNumber(fields[2], bare, error);
        if (!address) {
            fail("address: " + error);
        } else if (*address % 4 != 0) {
            // A misaligned address is an error, and its bare-number notice is skipped.
            fail("address " + hex32(*address) + " is not aligned to 4");
        } else {
            noticeBareNumber(fields[2], *address, line, compilation);
        }
    }
    std::optional<std::uint32_t> value;
    if (fields.size() > 3) {
        value = parseNumber(fields[3], bare, error);
        if (!value) {
            fail(last + ": " + error);
        } else {
            noticeBareNumber(fields[3], *value, line, compilation);
        }
    }
    // Getting past this check means no error was added, which with the checks above means exactly
    // four fields, width 4, and both address and value read.
    if (result.errors.size() != errorsBefore) return;
    result.commands.push_back({command.form, *address, *value, line, compilation.file});
}

// In the pairs form only 32-bit writes fit; every other command is refused
// at its line.
void refuseOutsidePairs(const CommandKeyword& command, std::uint64_t line, Compilation& compilation) {
    // Block form takes every command; in pairs form only DATA passes.
    if (compilation.options.form != DcdOutputForm::Pairs || command.form == DcdCommandForm::Write) return;
    const std::string keyword(command.keyword);
    compilation.result.errors.push_back(
        {line, keyword + " needs a whole DCD block: give --block to write one (the DCD file that bootsmith takes "
                         "holds 32-bit writes only)"});
}

// An empty line is passed over. Keywords match in any case, but messages quote the field as
// written.
void compileLine(std::string_view text, std::uint64_t line, Compilation& compilation) {
    DcdCompileResult& result = compilation.result;
    const std::vector<std::string_view> fields = splitFields(text);
    if (fields.empty()) return;
    const std::string keyword = upperCase(fields[0]);
    if (const CommandKeyword* command = findCommand(keyword)) {
        // Counted before compiling, so a line that later fails still counts.
        noticeGluedComma(text, line, compilation);
        const std::size_t errorsBefore = result.errors.size();
        compileCommandLine(*command, fields, line, compilation);
        // The pairs-form refusal is added only to a line with no other error, so a broken line is
        // not reported twice.
        if (result.errors.size() == errorsBefore) refuseOutsidePairs(*command, line, compilation);
    } else if (isSkipped(keyword)) {
        result.notes.push_back({line, keyword + " skipped: image configuration, not part of the DCD"});
    } else if (const RefusedKeyword* refused = findRefused(keyword)) {
        result.errors.push_back({line, keyword + " refused: " + keyword + " " + std::string(refused->reason)});
    } else {
        result.errors.push_back({line, "unknown keyword '" + std::string(fields[0]) + "'"});
    }
}

// Appends the word's four bytes big-endian, as storeBe32 writes them.
void appendBe32(std::vector<std::uint8_t>& bytes, std::uint32_t word) {
    std::uint8_t b[4];
    storeBe32(b, word);
    bytes.insert(bytes.end(), b, b + 4);
}

// A command header: tag, big-endian length (header included), parameter.
void appendCommandHeader(std::vector<std::uint8_t>& bytes, std::uint8_t tag, std::size_t length,
                         std::uint8_t parameter) {
    // The length goes high byte first, then low byte.
    bytes.push_back(tag);
    bytes.push_back(static_cast<std::uint8_t>(length >> 8));
    bytes.push_back(static_cast<std::uint8_t>(length & 0xFF));
    bytes.push_back(parameter);
}

// The access width in bytes, held in the parameter's width bits.
constexpr std::uint8_t kWidth4 = 4;

// The write-data parameter of a command form that writes; 0 for the others.
std::uint8_t writeParameter(DcdCommandForm form) {
    // Nonzero only for the three writing forms; blockBytes and blockSize use that to tell writes
    // from checks and no-ops.
    switch (form) {
        case DcdCommandForm::Write:
            return kWidth4;
        case DcdCommandForm::SetBits:
            return kWidth4 | kParameterMaskFlag | kParameterSetFlag;
        case DcdCommandForm::ClearBits:
            return kWidth4 | kParameterMaskFlag;
        default:
            return 0;
    }
}

// The check-data parameter: all bits set (set flag) or all bits clear.
std::uint8_t checkParameter(DcdCommandForm form) {
    // The mask flag is never set: the text's checks always test all bits of the mask.
    return form == DcdCommandForm::CheckBitsSet ? kWidth4 | kParameterSetFlag : kWidth4;
}

// These lengths must agree between blockBytes and blockSize.
constexpr std::size_t kCheckDataLength = 12;  // header, address, mask
constexpr std::size_t kNopLength = 4;
constexpr std::size_t kMaxBlockLength = 0xFFFF;  // the DCD header's 16-bit length

// The commands as a whole DCD block: runs of the same writing form joined
// into one write-data command, as U-Boot's mkimage joins them.
std::vector<std::uint8_t> blockBytes(const std::vector<DcdTextCommand>& commands) {
    // Tag, two length bytes filled in at the end, version.
    std::vector<std::uint8_t> bytes = {kDcdTag, 0, 0, kDcdVersion};
    std::size_t i = 0;
    while (i < commands.size()) {
        const DcdCommandForm form = commands[i].form;
        // A run of the same writing form becomes one command. DATA, DATA, SET_BIT gives a
        // write-data command of length 4 + 2*8 = 20 with parameter kWidth4, then one of length 12
        // for SET_BIT.
        if (const std::uint8_t parameter = writeParameter(form)) {
            std::size_t end = i;
            while (end < commands.size() && commands[end].form == form) ++end;
            appendCommandHeader(bytes, kWriteDataTag, 4 + (end - i) * kDcdPairSize, parameter);
            for (; i < end; ++i) {
                appendBe32(bytes, commands[i].address);
                appendBe32(bytes, commands[i].value);
            }
            // i already stands at the end of the run.
            continue;
        }
        if (form == DcdCommandForm::Nop) {
            appendCommandHeader(bytes, kNopTag, kNopLength, 0);
        } else {
            // Check-data holds a header, the address and the mask, 12 bytes in all.
            appendCommandHeader(bytes, kCheckDataTag, kCheckDataLength, checkParameter(form));
            appendBe32(bytes, commands[i].address);
            appendBe32(bytes, commands[i].value);
        }
        ++i;
    }
    // The total length, header included, goes into the header last, once it is known.
    bytes[1] = static_cast<std::uint8_t>(bytes.size() >> 8);
    bytes[2] = static_cast<std::uint8_t>(bytes.size() & 0xFF);
    return bytes;
}

// Computes the size blockBytes would give without building it, so the 16-bit limit is checked
// first. It must follow the same joining rule: DATA, DATA, NOP gives 4 + (4+8) + 8 + 4 = 28.
std::size_t blockSize(const std::vector<DcdTextCommand>& commands) {
    std::size_t size = 4;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const DcdCommandForm form = commands[i].form;
        const bool joins = i > 0 && commands[i - 1].form == form && writeParameter(form) != 0;
        if (writeParameter(form) != 0)
            size += joins ? kDcdPairSize : 4 + kDcdPairSize;
        else
            size += form == DcdCommandForm::Nop ? kNopLength : kCheckDataLength;
    }
    return size;
}

// The form is ignored. This runs only in pairs form, where refuseOutsidePairs has let only DATA
// commands through.
std::vector<std::uint8_t> pairBytes(const std::vector<DcdTextCommand>& commands) {
    std::vector<std::uint8_t> bytes;
    for (const DcdTextCommand& command : commands) {
        appendBe32(bytes, command.address);
        appendBe32(bytes, command.value);
    }
    return bytes;
}

}  // namespace

// True for every keyword the compiler handles in any way, skipped and refused ones included.
bool isDcdTextKeyword(std::string_view word) {
    const std::string keyword = upperCase(word);
    return findCommand(keyword) != nullptr || isSkipped(keyword) || findRefused(keyword) != nullptr;
}

// Decided by the first line with any field; directive and problem lines are passed over. Empty
// text gives false.
bool looksLikeDcdText(std::string_view text) {
    DcdTextLineReader reader(text);
    DcdTextLine line;
    while (reader.next(line)) {
        if (line.kind != DcdLineKind::Fields) continue;
        const std::vector<std::string_view> fields = splitFields(line.text);
        if (!fields.empty()) return isDcdTextKeyword(fields[0]);
    }
    return false;
}

namespace {

// The one error of a text that still holds preprocessor lines: its macros
// and includes are not expanded, so every other message would mislead.
DcdTextMessage directiveError(const DcdTextLine& line) {
    // The directive line's own text, line and file are kept, so the message points at it.
    return {line.line,
            line.text +
                " is a C preprocessor line: run the preprocessor over the text first (--cpp [-I DIR] [-D NAME], "
                "or by hand: cpp -x c -nostdinc -I DIR FILE >FILE.i)",
            line.file};
}

}  // namespace

DcdCompileResult compileDcdText(std::string_view text, const DcdTextOptions& options) {
    DcdCompileResult result;
    // Differences start empty and the file is set per line.
    Compilation compilation{options, result, {}, {}};
    DcdTextLineReader reader(text);
    DcdTextLine line;
    while (reader.next(line)) {
        // Everything gathered so far is discarded, and nothing after the directive is read.
        if (line.kind == DcdLineKind::Directive) {
            result.commands.clear();
            result.notes.clear();
            result.errors.assign(1, directiveError(line));
            return result;
        }
        // The counts taken before the line let the line's file be stamped onto just the messages
        // this line added, which are built without one.
        const std::size_t errorsBefore = result.errors.size();
        const std::size_t notesBefore = result.notes.size();
        if (line.kind == DcdLineKind::Problem) {
            result.errors.push_back({line.line, line.text});
        } else {
            compilation.file = line.file;
            compileLine(line.text, line.line, compilation);
        }
        for (std::size_t i = errorsBefore; i < result.errors.size(); ++i) result.errors[i].file = line.file;
        for (std::size_t i = notesBefore; i < result.notes.size(); ++i) result.notes[i].file = line.file;
    }
    // Done after every line, since only then are the counts final.
    noteDifferences(compilation, result);
    // The size check runs only in block form, and only when no error has been found.
    if (options.form == DcdOutputForm::Block && result.errors.empty()) {
        const std::size_t size = blockSize(result.commands);
        if (size > kMaxBlockLength)
            result.errors.push_back({0, "the DCD block would be " + std::to_string(size) +
                                            " bytes, more than its 16-bit length holds (65535)"});
    }
    // Any error leaves commands empty and bytes unset.
    if (!result.errors.empty()) {
        result.commands.clear();
        return result;
    }
    if (options.form == DcdOutputForm::Block) {
        result.bytes = blockBytes(result.commands);
        // A warning does not stop the output: the bytes are still returned.
        if (result.bytes.size() > kDcdSizeWarningLimit)
            result.warnings.push_back({0, "a DCD block of " + std::to_string(result.bytes.size()) +
                                              " bytes is over 1768: the boot ROM will not take it"});
        return result;
    }
    result.bytes = pairBytes(result.commands);
    // The message adds the 8 bytes a block header would take around the pairs.
    if (result.bytes.size() > kDcdPayloadWarnBytes) {
        result.warnings.push_back({0, std::to_string(result.bytes.size()) + " bytes of DCD is over " +
                                          std::to_string(kDcdPayloadWarnBytes) + " (" +
                                          std::to_string(result.bytes.size() + 8) +
                                          " with the 8 block header bytes, over 1768): the boot ROM will not take it"});
    }
    return result;
}

// Returns an empty string for a form with no entry in the table.
const char* dcdCommandKeyword(DcdCommandForm form) {
    for (const CommandKeyword& command : kCommandKeywords)
        if (command.form == form) return command.keyword.data();
    return "";
}

// A block needs the tag, version 0x40 or 0x41, and a header length equal to the whole size;
// anything else is read as pairs.
bool isDcdBlock(const std::uint8_t* data, std::size_t size) {
    return size >= 4 && data[0] == kDcdTag && (data[3] == 0x40 || data[3] == 0x41) && loadBe16(data + 1) == size;
}

namespace {

std::string offsetPlace(std::size_t offset) {
    char where[48];
    // The offset is printed in upper-case hex.
    std::snprintf(where, sizeof where, "at file offset 0x%zX: ", offset);
    return where;
}

// The text form of a write-data or check-data parameter; false when the
// text has none (another width, a check for any bit).
bool formOfCommand(std::uint8_t tag, std::uint8_t parameter, DcdCommandForm& form) {
    // Only width 4 with no bits besides width, mask and set has text. Write-data with set but no
    // mask has none. Check-data with the mask flag means "any bit", which no keyword says.
    const bool width4 = (parameter & kParameterWidthMask) == kWidth4;
    if (!width4 || (parameter & ~(kParameterWidthMask | kParameterMaskFlag | kParameterSetFlag)) != 0) return false;
    const bool mask = (parameter & kParameterMaskFlag) != 0;
    const bool set = (parameter & kParameterSetFlag) != 0;
    if (tag == kWriteDataTag) {
        if (!mask && set) return false;
        form = !mask ? DcdCommandForm::Write : set ? DcdCommandForm::SetBits : DcdCommandForm::ClearBits;
        return true;
    }
    if (mask) return false;  // any bit set or clear: no keyword says it
    form = set ? DcdCommandForm::CheckBitsSet : DcdCommandForm::CheckBitsClear;
    return true;
}

// The commands of a whole DCD block, or the errors that leave it without a
// text form. Two write-data commands of one form in a row have none: the
// text would join them into one.
void decodeBlock(const std::uint8_t* data, std::size_t size, DcdDecompileResult& result) {
    // Commands start after the 4-byte block header.
    std::size_t at = 4;
    // These track whether the previous command was write-data, and its form, to catch two adjacent
    // runs that the text would join.
    bool lastWasWrite = false;
    DcdCommandForm last = DcdCommandForm::Nop;
    while (at < size) {
        if (at + 4 > size) {
            result.errors.push_back(offsetPlace(at) + std::to_string(size - at) +
                                    " bytes left, too few for a command header");
            return;
        }
        const std::uint8_t tag = data[at];
        const std::size_t length = loadBe16(data + at + 1);
        const std::uint8_t parameter = data[at + 3];
        // The guard keeps every read inside the block and makes each step advance by at least 4.
        if (length < 4 || at + length > size) {
            result.errors.push_back(offsetPlace(at) + "command length " + std::to_string(length) +
                                    (length < 4 ? " is shorter than its 4-byte header" : " runs past the block"));
            return;
        }
        DcdCommandForm form = DcdCommandForm::Nop;
        const std::string where = offsetPlace(at);
        if (tag == kNopTag) {
            // A no-op of another length is still recorded and stepped over by its length, so
            // decoding goes on.
            if (length != kNopLength) result.errors.push_back(where + "no-op length " + std::to_string(length) + " is not 4");
            result.commands.push_back({DcdCommandForm::Nop, 0, 0, 0, {}});
            lastWasWrite = false;
        } else if (tag == kWriteDataTag || tag == kCheckDataTag) {
            char parameterText[8];
            std::snprintf(parameterText, sizeof parameterText, "0x%02X", parameter);
            if (!formOfCommand(tag, parameter, form)) {
                result.errors.push_back(where + (tag == kWriteDataTag ? "write-data" : "check-data") +
                                        " parameter " + parameterText +
                                        " has no text form (the text writes and checks 32-bit words, all bits)");
            } else if (tag == kCheckDataTag && length != kCheckDataLength) {
                result.errors.push_back(where + "check-data length " + std::to_string(length) +
                                        " has no text form (the text's checks are address and mask, 12 bytes)");
            } else if (tag == kWriteDataTag && ((length - 4) % kDcdPairSize != 0 || length == 4)) {
                result.errors.push_back(where + "write-data length " + std::to_string(length) +
                                        " is not a header and whole, at least one, 8-byte pairs");
            } else if (tag == kWriteDataTag && lastWasWrite && last == form) {
                result.errors.push_back(where + "a second " + dcdCommandKeyword(form) +
                                        " command straight after another has no text form (the text joins them)");
            } else {
                // Pairs are read through the command's length. Misaligned addresses are reported
                // but still decoded, so later problems show too.
                for (std::size_t p = at + 4; p + kDcdPairSize <= at + length; p += kDcdPairSize) {
                    const std::uint32_t address = loadBe32(data + p);
                    if (address % 4 != 0)
                        result.errors.push_back(offsetPlace(p) + "address " + hex32(address) + " is not aligned to 4");
                    result.commands.push_back({form, address, loadBe32(data + p + 4), 0, {}});
                }
            }
            // Updated even when this command had an error, so the adjacency check stays correct
            // for the next command.
            lastWasWrite = tag == kWriteDataTag;
            last = form;
        } else {
            char tagText[8];
            std::snprintf(tagText, sizeof tagText, "0x%02X", tag);
            result.errors.push_back(where + "command tag " + tagText +
                                    " has no text form (the text has write data, check data and no-op)");
            // An unknown tag stops decoding, since its layout is not known.
            return;
        }
        at += length;
    }
}

// A trailing partial pair is reported and the whole pairs before it are still decoded: 20 bytes
// give an error and two pairs.
void decodePairs(const std::uint8_t* data, std::size_t size, DcdDecompileResult& result) {
    if (size % kDcdPairSize != 0) {
        result.errors.push_back(std::to_string(size) + " bytes is not a whole number of 8-byte address/value pairs");
    }
    for (std::size_t offset = 0; offset + kDcdPairSize <= size; offset += kDcdPairSize) {
        const std::uint32_t address = loadBe32(data + offset);
        if (address % 4 != 0) {
            char where[64];
            std::snprintf(where, sizeof where, "pair at file offset 0x%zX: ", offset);
            result.errors.push_back(where + ("address " + hex32(address) + " is not aligned to 4"));
        }
        result.commands.push_back({DcdCommandForm::Write, address, loadBe32(data + offset + 4), 0, {}});
    }
}

// Always written as width 4, the only width the text takes.
std::string commandLine(const DcdTextCommand& command) {
    if (command.form == DcdCommandForm::Nop) return "NOP\n";
    return std::string(dcdCommandKeyword(command.form)) + " 4 " + hex32(command.address) + " " +
           hex32(command.value) + "\n";
}

}  // namespace

DcdDecompileResult decompileDcd(const std::uint8_t* data, std::size_t size) {
    DcdDecompileResult result;
    // Whichever form is chosen is kept in the result, even on errors.
    result.form = isDcdBlock(data, size) ? DcdOutputForm::Block : DcdOutputForm::Pairs;
    // dcdcompile writes a block of version 0x40; a block of another version
    // has no text that gives its bytes back.
    if (result.form == DcdOutputForm::Block && data[3] != 0x40)
        result.errors.push_back("a DCD block of version 0x" + std::string(1, "0123456789ABCDEF"[data[3] >> 4]) +
                                std::string(1, "0123456789ABCDEF"[data[3] & 15]) +
                                ": dcdcompile --block writes version 0x40, so no text gives these bytes back");
    else if (result.form == DcdOutputForm::Block)
        decodeBlock(data, size, result);
    else
        decodePairs(data, size, result);
    // The body is built before the error check, but is used only when there are no errors.
    std::string body;
    for (const DcdTextCommand& command : result.commands) body += commandLine(command);
    if (!result.errors.empty()) {
        result.commands.clear();
        return result;
    }
    if (result.form == DcdOutputForm::Block)
        result.text = "# DCD block: " + std::to_string(result.commands.size()) +
                      " commands, 32-bit accesses; dcdcompile --block turns this text into the same block\n" + body;
    else
        result.text = "# DCD: " + std::to_string(size / kDcdPairSize) + " address/value pairs, 32-bit writes\n" + body;
    return result;
}

// The message's own file wins over the one given. The line is left out when it is 0, and the kind
// prefix is left out when empty. File and text both go through printableText.
std::string formatDcdTextMessage(std::string_view file, const DcdTextMessage& message, std::string_view kind) {
    std::string out = printableText(message.file.empty() ? file : std::string_view(message.file));
    if (message.line > 0) out += ":" + std::to_string(message.line);
    out += ": ";
    if (!kind.empty()) out += std::string(kind) + ": ";
    return out + printableText(message.text);
}
