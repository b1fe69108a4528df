/*
 * Turns register files into a RegisterSet. readSnapshot decodes a 4096-byte little-endian image
 * into one block, and parseSettings runs a SettingsParser over the text line by line, collecting
 * values but applying nothing until every line has passed. The caller fills the set from a base
 * (loadZeroBase or loadResetBase) first. A successful parse then overwrites rows of the register
 * table and marks them known, while DDR register names reach only the optional writes list.
 * RegisterSet::word finds a table row's word by its block and its offset divided by four.
 */
#include "register_source.h"

#include <cstdio>

#include "ccm_registers.h"
#include "number_text.h"
#include "register_names.h"

namespace {

// Byte 0 is the least significant whatever the host's byte order, so bytes 01 02 03 04 give
// 0x04030201.
std::uint32_t loadLittleEndian32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

char upperCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Only `a` is upper-cased, so this matches only when the table name `b` is written in capitals:
// "pll_arm" matches "PLL_ARM".
bool sameNameIgnoringCase(std::string_view a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (upperCase(a[i]) != b[i]) return false;
    }
    // Both must end together, so a name that is a prefix of the other, or has one as its prefix,
    // is no match.
    return i == a.size() && b[i] == '\0';
}

// Settings text may name every register of the register table (the CCM's
// divider, selector and clock-gate registers, the analog block's PLL and PFD
// registers), in any letter case.
// Returns the register's row, or -1.
int settingsRegisterIndex(std::string_view name) {
    // A linear search in table order; the first matching row is returned.
    for (std::size_t i = 0; i < ccm::kRegisterCount; ++i) {
        if (sameNameIgnoringCase(name, ccm::kRegisters[i].name)) return static_cast<int>(i);
    }
    return -1;
}

// Control characters other than tab (and the carriage return of a CRLF line
// end, removed before this check) mean the file is not text.
bool isTextByte(unsigned char c) { return c == '\t' || (c >= 0x20 && c != 0x7F); }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A piece of the file for an error message: printable ASCII as it is, other
// bytes as \xNN, cut after 40 characters, so the message stays one line.
std::string quoted(std::string_view text) {
    constexpr std::size_t kMaxShown = 40;
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size() && i < kMaxShown; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Quotes and backslashes are escaped too, so the quoted piece cannot be mistaken for the
        // quotes around it.
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        }
    }
    // The mark appears only when something was cut: a 41-character text shows 40 characters, then
    // "...".
    if (text.size() > kMaxShown) out += "...";
    out += '"';
    return out;
}

std::string_view skipBlanks(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    return text.substr(i);
}

// Leaves `text` at the first blank (or '=' when stopAtEquals). The token is empty when `text`
// already starts with one of these.
std::string_view takeToken(std::string_view& text, bool stopAtEquals) {
    std::size_t i = 0;
    while (i < text.size() && !isBlank(text[i]) && !(stopAtEquals && text[i] == '=')) ++i;
    std::string_view token = text.substr(0, i);
    text.remove_prefix(i);
    return token;
}

// Collects the values of the named registers; they are applied only when
// the whole text is good, so a refused file changes nothing.
struct SettingsParser {
    SourceError& error;
    bool foundBinary = false;
    // Line numbers start at 1, so 0 means the row has not been named yet.
    std::size_t setOnLine[ccm::kRegisterCount] = {};
    std::uint32_t values[ccm::kRegisterCount] = {};
    std::vector<SettingsWrite> named;             // every named register, in line order
    // Runs parallel to `named`, index for index, to report where a DDR register was first set.
    std::vector<std::size_t> namedOnLine;         // the line of each

    bool fail(std::size_t line, std::string problem) {
        error.line = line;
        error.problem = std::move(problem);
        return false;
    }

    bool parseLine(std::string_view line, std::size_t lineNumber) {
        // The CR of a CRLF line end goes before the byte check, so such files are not refused as
        // binary.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        for (char c : line) {
            const auto byte = static_cast<unsigned char>(c);
            if (!isTextByte(byte)) {
                foundBinary = true;
                char problem[40];
                std::snprintf(problem, sizeof problem, "not text (byte 0x%02X)", byte);
                return fail(lineNumber, problem);
            }
        }
        // The comment is cut only after the byte check, so a control byte inside a comment still
        // refuses the file.
        const std::size_t comment = line.find('#');
        if (comment != std::string_view::npos) line = line.substr(0, comment);
        std::string_view rest = skipBlanks(line);
        if (rest.empty()) return true;

        // Empty when the line starts with '=', e.g. "=0x10".
        const std::string_view name = takeToken(rest, true);
        if (name.empty()) return fail(lineNumber, "expected NAME VALUE or NAME=VALUE, found " + quoted(rest));
        const int index = settingsRegisterIndex(name);
        std::uint32_t ddrAddress = 0;
        // The register table is searched first; DDR names are tried only when it has no match.
        const bool ddr = index < 0 && regnames::ddrAddressOf(name, ddrAddress);
        if (index < 0 && !ddr) return fail(lineNumber, "unknown register " + quoted(name));
        // Holds the canonical spelling that `canonical` points into, so it must live as long as
        // the messages built from it.
        const std::string ddrName = ddr ? regnames::ddrNameAt(ddrAddress) : std::string();
        const char* canonical = ddr ? ddrName.c_str() : ccm::kRegisters[index].name;

        rest = skipBlanks(rest);
        // The '=' is optional and may have blanks on either side: "CACRR 0x1", "CACRR=0x1" and
        // "CACRR = 0x1" all parse alike.
        if (!rest.empty() && rest.front() == '=') rest = skipBlanks(rest.substr(1));
        const std::string_view valueText = takeToken(rest, false);
        if (valueText.empty()) return fail(lineNumber, std::string("no value for ") + canonical);
        rest = skipBlanks(rest);
        if (!rest.empty()) {
            return fail(lineNumber, "unexpected " + quoted(rest) + " after the value of " + canonical);
        }

        const ParsedNumber parsed = parseNumber32(valueText);
        switch (parsed.problem) {
            case NumberProblem::NotANumber:
                return fail(lineNumber, "bad value " + quoted(valueText) + " for " + canonical +
                                            " (expected hex 0x... or decimal)");
            case NumberProblem::Over32Bits:
                return fail(lineNumber, "value " + quoted(valueText) + " for " + canonical + " is over 32 bits");
            case NumberProblem::None:
                break;
        }
        const std::uint32_t value = parsed.value;
        const std::uint32_t address =
            ddr ? ddrAddress : ccm::blockPhysicalBase(ccm::kRegisters[index].block) + ccm::kRegisters[index].offset;
        // DDR registers have no table row, so a duplicate is found by scanning the addresses
        // already named.
        if (ddr) {
            for (std::size_t i = 0; i < named.size(); ++i) {
                if (named[i].address != address) continue;
                return fail(lineNumber, std::string(canonical) + " is set twice (first on line " +
                                            std::to_string(namedOnLine[i]) + ")");
            }
            // A DDR value goes only to `named`, never into the register blocks.
            named.push_back({address, value});
            namedOnLine.push_back(lineNumber);
            return true;
        }
        if (setOnLine[index] != 0) {
            return fail(lineNumber, std::string(canonical) + " is set twice (first on line " +
                                        std::to_string(setOnLine[index]) + ")");
        }
        setOnLine[index] = lineNumber;
        values[index] = value;
        named.push_back({address, value});
        namedOnLine.push_back(lineNumber);
        return true;
    }

    // Called only after the whole text parsed, so a refused file leaves `registers` as it was.
    void applyTo(RegisterSet& registers) const {
        for (std::size_t row = 0; row < ccm::kRegisterCount; ++row) {
            if (setOnLine[row] == 0) continue;
            registers.word(row) = values[row];
            registers.known.set(row);
        }
    }

    bool parse(std::string_view text) {
        std::size_t lineNumber = 1;
        while (!text.empty()) {
            const std::size_t end = text.find('\n');
            const std::string_view line = text.substr(0, end);
            // Stops at the first bad line; `error` then holds that line's number.
            if (!parseLine(line, lineNumber)) return false;
            // The last line may lack a newline. A trailing newline empties `text` and ends the
            // loop without counting an extra line.
            if (end == std::string_view::npos) break;
            text.remove_prefix(end + 1);
            ++lineNumber;
        }
        return true;
    }
};

}  // namespace

// Each word is 4 bytes, so a register at offset 0x10 of its block is words[4].
std::uint32_t& RegisterSet::word(std::size_t row) {
    const ccm::Register& r = ccm::kRegisters[row];
    return (r.block == ccm::Block::Ccm ? ccm : analog).words[r.offset / 4];
}

std::uint32_t RegisterSet::word(std::size_t row) const {
    const ccm::Register& r = ccm::kRegisters[row];
    return (r.block == ccm::Block::Ccm ? ccm : analog).words[r.offset / 4];
}

// Marks every CCM row known, since every CCM word now has a value (0); analog rows stay unknown.
void loadZeroBase(RegisterSet& registers) {
    registers.ccm = CcmRegisterBlock{};
    registers.analog = CcmRegisterBlock{};
    registers.known.reset();
    for (std::size_t row = 0; row < ccm::kRegisterCount; ++row) {
        if (ccm::kRegisters[row].block == ccm::Block::Ccm) registers.known.set(row);
    }
}

// Rows whose base is not Included keep the 0 from loadZeroBase.
void loadResetBase(RegisterSet& registers) {
    loadZeroBase(registers);
    for (std::size_t row = 0; row < ccm::kRegisterCount; ++row) {
        if (ccm::kRegisters[row].base == ccm::ResetBase::Included) registers.word(row) = ccm::kRegisters[row].reset;
    }
}

int settingsRegisterOffset(std::string_view name) {
    const int index = settingsRegisterIndex(name);
    // Gives the offset within the register's own block (CCM or analog), not a physical address.
    return index < 0 ? -1 : static_cast<int>(ccm::kRegisters[index].offset);
}

bool readSnapshot(std::string_view bytes, CcmRegisterBlock& block) {
    // Any other length is refused, with `block` left untouched.
    if (bytes.size() != kCcmLength) return false;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0; i < kCcmWordCount; ++i) block.words[i] = loadLittleEndian32(data + 4 * i);
    return true;
}

bool parseSettings(std::string_view text, RegisterSet& registers, SourceError& error,
                   std::vector<SettingsWrite>* writes) {
    // A fresh parser on each call, so the duplicate checks see only this text.
    SettingsParser parser{error, false, {}, {}, {}, {}};
    if (!parser.parse(text)) return false;
    parser.applyTo(registers);
    // `writes` is filled only on success, keeping it unchanged when the text is refused.
    if (writes != nullptr) *writes = std::move(parser.named);
    return true;
}

// Unlike parseLine, which accepts a carriage return only at a line's end, this check lets '\r'
// through anywhere.
bool settingsTextIsBinary(std::string_view text) {
    for (char c : text) {
        if (c != '\n' && c != '\r' && !isTextByte(static_cast<unsigned char>(c))) return true;
    }
    return false;
}
