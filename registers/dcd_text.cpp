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

// Image-configuration keywords that carry no DCD content.
constexpr std::string_view kSkippedKeywords[] = {"IMAGE_VERSION", "BOOT_FROM", "BOOT_OFFSET"};

// Keywords that one 32-bit write-data command cannot express, and why.
struct RefusedKeyword {
    std::string_view keyword;
    std::string_view reason;
};
constexpr RefusedKeyword kRefusedKeywords[] = {
    {"CLR_BIT", "clears bits, which needs a write-data command with the mask flag"},
    {"SET_BIT", "sets bits, which needs a write-data command with the mask and set flags"},
    {"CHECK_BITS_SET", "polls a register, which needs a check-data command"},
    {"CHECK_BITS_CLR", "polls a register, which needs a check-data command"},
    {"CHECK_DATA", "polls a register, which needs a check-data command"},
    {"NOP", "needs a no-op command"},
    {"CSF", "belongs to a signed image, not to the DCD"},
    {"PLUGIN", "makes a plugin image, not a DCD"},
};

std::string upperCase(std::string_view word) {
    std::string upper(word);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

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
    const DcdTextOptions& options;
    DcdCompileResult& result;
    std::vector<MkimageDifferenceSeen> differences;
    std::string file;  // of the line being compiled
};

void noticeDifference(MkimageDifference kind, std::string_view text, std::uint32_t value, std::uint64_t line,
                      Compilation& compilation) {
    for (MkimageDifferenceSeen& seen : compilation.differences) {
        if (seen.kind == kind && seen.file == compilation.file) {
            ++seen.count;
            return;
        }
    }
    compilation.differences.push_back(
        {kind, compilation.file, line, std::string(text), value, 1, compilation.result.notes.size()});
}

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
    return {};
}

// The notes go in text order among the others: from the last, so that the
// places of the earlier ones stay right.
void noteDifferences(const Compilation& compilation, DcdCompileResult& result) {
    for (auto it = compilation.differences.rbegin(); it != compilation.differences.rend(); ++it) {
        result.notes.insert(result.notes.begin() + static_cast<std::ptrdiff_t>(it->noteIndex),
                            {it->firstLine, differenceText(*it), it->file});
    }
}

// A number field of a DATA line (see number_text.h). Sets error and returns
// nothing when the field is no number or does not fit 32 bits.
std::optional<std::uint32_t> parseNumber(std::string_view field, BareNumbers bare, std::string& error) {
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
    return std::nullopt;
}

// Counts an address or value written without 0x whose hex reading differs.
void noticeBareNumber(std::string_view field, std::uint32_t value, std::uint64_t line, Compilation& compilation) {
    if (compilation.options.bareNumbers != BareNumbers::Decimal || hasHexPrefix(field)) return;
    const ParsedNumber asHex = parseNumber32(field, BareNumbers::Hex);
    if (asHex.problem == NumberProblem::None && asHex.value == value) return;
    noticeDifference(MkimageDifference::BareNumber, field, value, line, compilation);
}

// Counts a DATA line where a comma has a field straight after it.
void noticeGluedComma(std::string_view text, std::uint64_t line, Compilation& compilation) {
    for (std::size_t at = text.find(','); at != std::string_view::npos; at = text.find(',', at + 1)) {
        if (at + 1 < text.size() && !isDcdFieldSeparator(text[at + 1])) {
            noticeDifference(MkimageDifference::GluedComma, {}, 0, line, compilation);
            return;
        }
    }
}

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

// "DATA WIDTH ADDRESS VALUE": appends the pair, or the line's errors.
void compileDataLine(const std::vector<std::string_view>& fields, std::uint64_t line, Compilation& compilation) {
    DcdCompileResult& result = compilation.result;
    const BareNumbers bare = compilation.options.bareNumbers;
    auto fail = [&](std::string text) { result.errors.push_back({line, std::move(text)}); };
    const std::size_t errorsBefore = result.errors.size();
    if (fields.size() < 2) {
        fail("DATA needs a width, an address and a value");
        return;
    }
    std::string error;
    const std::optional<std::uint32_t> width = parseNumber(fields[1], bare, error);
    if (!width) {
        fail("DATA width: " + error);
    } else if (*width == 1 || *width == 2) {
        fail("DATA " + std::to_string(*width) + " refused: a DCD file holds 32-bit writes only; " +
             std::to_string(*width * 8) + "-bit writes need a write-data command of their own width");
        return;
    } else if (*width != 4) {
        fail("DATA width " + std::string(fields[1]) + " is not 1, 2 or 4");
    }
    if (fields.size() < 4) {
        fail(fields.size() == 2 ? "DATA is missing its address and value" : "DATA is missing its value");
    } else if (fields.size() > 4) {
        fail("extra field '" + std::string(fields[4]) + "' after DATA's value");
    }
    std::optional<std::uint32_t> address;
    std::uint32_t named = 0;
    if (fields.size() > 2 && regnames::registerAddressOf(fields[2], named)) {
        // A register the tables know, by its name (CCGR0, MMDC_P0_MDCFG0,
        // IOMUXC_SW_PAD_CTL_PAD_DRAM_SDCLK_0, ...), in place of its address.
        address = named;
    } else if (fields.size() > 2) {
        address = parseNumber(fields[2], bare, error);
        if (!address) {
            fail("address: " + error);
        } else if (*address % 4 != 0) {
            fail("address " + hex32(*address) + " is not aligned to 4");
        } else {
            noticeBareNumber(fields[2], *address, line, compilation);
        }
    }
    std::optional<std::uint32_t> value;
    if (fields.size() > 3) {
        value = parseNumber(fields[3], bare, error);
        if (!value) {
            fail("value: " + error);
        } else {
            noticeBareNumber(fields[3], *value, line, compilation);
        }
    }
    if (result.errors.size() != errorsBefore) return;
    std::uint8_t pair[kDcdPairSize];
    storeBe32(pair, *address);
    storeBe32(pair + 4, *value);
    result.bytes.insert(result.bytes.end(), pair, pair + kDcdPairSize);
}

void compileLine(std::string_view text, std::uint64_t line, Compilation& compilation) {
    DcdCompileResult& result = compilation.result;
    const std::vector<std::string_view> fields = splitFields(text);
    if (fields.empty()) return;
    const std::string keyword = upperCase(fields[0]);
    if (keyword == "DATA") {
        noticeGluedComma(text, line, compilation);
        compileDataLine(fields, line, compilation);
    } else if (isSkipped(keyword)) {
        result.notes.push_back({line, keyword + " skipped: image configuration, not part of the DCD"});
    } else if (const RefusedKeyword* refused = findRefused(keyword)) {
        result.errors.push_back({line, keyword + " refused: a DCD file holds 32-bit writes only, and " + keyword + " " +
                                           std::string(refused->reason)});
    } else {
        result.errors.push_back({line, "unknown keyword '" + std::string(fields[0]) + "'"});
    }
}

}  // namespace

bool isDcdTextKeyword(std::string_view word) {
    const std::string keyword = upperCase(word);
    return keyword == "DATA" || isSkipped(keyword) || findRefused(keyword) != nullptr;
}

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
    return {line.line,
            line.text +
                " is a C preprocessor line: run the preprocessor over the text first (--cpp [-I DIR] [-D NAME], "
                "or by hand: cpp -x c -nostdinc -I DIR FILE >FILE.i)",
            line.file};
}

}  // namespace

DcdCompileResult compileDcdText(std::string_view text, const DcdTextOptions& options) {
    DcdCompileResult result;
    Compilation compilation{options, result, {}, {}};
    DcdTextLineReader reader(text);
    DcdTextLine line;
    while (reader.next(line)) {
        if (line.kind == DcdLineKind::Directive) {
            result.bytes.clear();
            result.notes.clear();
            result.errors.assign(1, directiveError(line));
            return result;
        }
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
    noteDifferences(compilation, result);
    if (!result.errors.empty()) {
        result.bytes.clear();
        return result;
    }
    if (result.bytes.size() > kDcdPayloadWarnBytes) {
        result.warnings.push_back({0, std::to_string(result.bytes.size()) + " bytes of DCD is over " +
                                          std::to_string(kDcdPayloadWarnBytes) + " (" +
                                          std::to_string(result.bytes.size() + 8) +
                                          " with the 8 block header bytes, over 1768): the boot ROM will not take it"});
    }
    return result;
}

DcdDecompileResult decompileDcd(const std::uint8_t* data, std::size_t size) {
    DcdDecompileResult result;
    if (size % kDcdPairSize != 0) {
        result.errors.push_back(std::to_string(size) + " bytes is not a whole number of 8-byte address/value pairs");
    }
    std::string body;
    for (std::size_t offset = 0; offset + kDcdPairSize <= size; offset += kDcdPairSize) {
        const std::uint32_t address = loadBe32(data + offset);
        const std::uint32_t value = loadBe32(data + offset + 4);
        if (address % 4 != 0) {
            char where[64];
            std::snprintf(where, sizeof where, "pair at file offset 0x%zX: ", offset);
            result.errors.push_back(where + ("address " + hex32(address) + " is not aligned to 4"));
        }
        body += "DATA 4 " + hex32(address) + " " + hex32(value) + "\n";
    }
    if (!result.errors.empty()) return result;
    result.text = "# DCD: " + std::to_string(size / kDcdPairSize) + " address/value pairs, 32-bit writes\n" + body;
    return result;
}

std::string formatDcdTextMessage(std::string_view file, const DcdTextMessage& message, std::string_view kind) {
    std::string out = printableText(message.file.empty() ? file : std::string_view(message.file));
    if (message.line > 0) out += ":" + std::to_string(message.line);
    out += ": ";
    if (!kind.empty()) out += std::string(kind) + ": ";
    return out + printableText(message.text);
}
