#include "dcd_text.h"

#include <cctype>
#include <cstdio>
#include <optional>

#include "byte_order.h"
#include "number_text.h"
#include "printable_text.h"

namespace {

// Image-configuration keywords that carry no DCD content.
constexpr std::string_view kSkippedKeywords[] = {"IMAGE_VERSION", "BOOT_FROM", "BOOT_OFFSET"};

// Keywords that one 32-bit write-data command cannot express, and why.
struct RefusedKeyword {
    std::string_view keyword;
    std::string_view reason;
};
// compileLine appends each reason after "KEYWORD ", so a reason must read as a clause that
// continues the keyword.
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
    // toupper is given an unsigned char because passing a negative char is undefined; upper-casing
    // makes keyword matching case-insensitive.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// The part of a line before a "#" or "//" comment.
std::string_view withoutComment(std::string_view line) {
    std::size_t end = line.size();
    const std::size_t hash = line.find('#');
    if (hash != std::string_view::npos) end = hash;
    // "//" is looked for only before any '#', so whichever marker comes first ends the line: in
    // "DATA 4 0x0 0x1 // a # b" the line ends at "//".
    const std::size_t slashes = line.substr(0, end).find("//");
    if (slashes != std::string_view::npos) end = slashes;
    return line.substr(0, end);
}

std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && std::isspace(static_cast<unsigned char>(line[pos]))) ++pos;
        const std::size_t begin = pos;
        while (pos < line.size() && !std::isspace(static_cast<unsigned char>(line[pos]))) ++pos;
        if (pos > begin) fields.push_back(line.substr(begin, pos - begin));
    }
    return fields;
}

// A number field of a DATA line (see number_text.h). Sets error and returns
// nothing when the field is no number or does not fit 32 bits.
std::optional<std::uint32_t> parseNumber(std::string_view field, std::string& error) {
    const ParsedNumber parsed = parseNumber32(field);
    switch (parsed.problem) {
        case NumberProblem::None:
            return parsed.value;
        case NumberProblem::NotANumber:
            error = "'" + std::string(field) + "' is not a number (hex with 0x, or decimal)";
            return std::nullopt;
        case NumberProblem::Over32Bits:
            error = "number " + std::string(field) + " is over 32 bits";
            return std::nullopt;
    }
    return std::nullopt;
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
void compileDataLine(const std::vector<std::string_view>& fields, std::uint64_t line, DcdCompileResult& result) {
    auto fail = [&](std::string text) { result.errors.push_back({line, std::move(text)}); };
    // Errors are counted from this point, so the pair is added only when this line itself produced
    // none.
    const std::size_t errorsBefore = result.errors.size();
    if (fields.size() < 2) {
        fail("DATA needs a width, an address and a value");
        return;
    }
    std::string error;
    // Apart from the early return for width 1 or 2, every check runs, so one line reports all of
    // its problems together.
    const std::optional<std::uint32_t> width = parseNumber(fields[1], error);
    if (!width) {
        fail("DATA width: " + error);
    } else if (*width == 1 || *width == 2) {
        fail("DATA " + std::to_string(*width) + " refused: a DCD file holds 32-bit writes only; " +
             std::to_string(*width * 8) + "-bit writes need a write-data command of their own width");
        return;
    } else if (*width != 4) {
        fail("DATA width " + std::string(fields[1]) + " is not 1, 2 or 4");
    }
    // "DATA 4 0x10" has three fields and gets "missing its value".
    if (fields.size() < 4) {
        fail(fields.size() == 2 ? "DATA is missing its address and value" : "DATA is missing its value");
    } else if (fields.size() > 4) {
        fail("extra field '" + std::string(fields[4]) + "' after DATA's value");
    }
    std::optional<std::uint32_t> address;
    if (fields.size() > 2) {
        address = parseNumber(fields[2], error);
        if (!address) {
            fail("address: " + error);
        } else if (*address % 4 != 0) {
            fail("address " + hex32(*address) + " is not aligned to 4");
        }
    }
    std::optional<std::uint32_t> value;
    if (fields.size() > 3) {
        value = parseNumber(fields[3], error);
        if (!value) fail("value: " + error);
    }
    // With no new errors, there were exactly four fields and both numbers parsed, so the
    // dereferences below hold.
    if (result.errors.size() != errorsBefore) return;
    std::uint8_t pair[kDcdPairSize];
    // Address 0x020E0004 with value 5 is stored as the bytes 02 0E 00 04 00 00 00 05.
    storeBe32(pair, *address);
    storeBe32(pair + 4, *value);
    result.bytes.insert(result.bytes.end(), pair, pair + kDcdPairSize);
}

void compileLine(std::string_view text, std::uint64_t line, DcdCompileResult& result) {
    const std::vector<std::string_view> fields = splitFields(withoutComment(text));
    if (fields.empty()) return;
    // The keyword is upper-cased only for matching; the unknown-keyword error quotes the field as
    // it was written.
    const std::string keyword = upperCase(fields[0]);
    if (keyword == "DATA") {
        compileDataLine(fields, line, result);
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
    // This is the same case-insensitive test that compileLine uses, without parsing the rest of
    // the line.
    return keyword == "DATA" || isSkipped(keyword) || findRefused(keyword) != nullptr;
}

DcdCompileResult compileDcdText(std::string_view text) {
    DcdCompileResult result;
    // Line numbers start at 1; 0 is kept for warnings about the whole file, and
    // formatDcdTextMessage prints no number for it.
    std::uint64_t line = 0;
    std::size_t pos = 0;
    // A last line with no '\n' is still compiled, a trailing '\n' adds no empty line, and empty
    // text gives no bytes and no errors.
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        ++line;
        compileLine(text.substr(pos, end - pos), line, result);
        pos = end + 1;
    }
    if (!result.errors.empty()) {
        result.bytes.clear();
        return result;
    }
    // The size warning comes only after a clean compile, and it keeps the bytes; the message adds
    // the 8 bytes of the block header to the payload size.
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
    // A trailing partial pair is reported, but the loop stops before it, so its bytes are never
    // read.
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
    // When there is any error, text stays empty, so a caller gets either errors or text.
    if (!result.errors.empty()) return result;
    // A payload of 24 bytes gives a header comment of "3 address/value pairs".
    result.text = "# DCD: " + std::to_string(size / kDcdPairSize) + " address/value pairs, 32-bit writes\n" + body;
    return result;
}

std::string formatDcdTextMessage(std::string_view file, const DcdTextMessage& message, std::string_view kind) {
    // Both the file name and the message text go through printableText before they reach the
    // console.
    std::string out = printableText(file);
    if (message.line > 0) out += ":" + std::to_string(message.line);
    out += ": ";
    // An empty kind leaves out the label, so the output is "file:line: text".
    if (!kind.empty()) out += std::string(kind) + ": ";
    return out + printableText(message.text);
}
