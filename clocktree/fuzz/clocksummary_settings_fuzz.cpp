// Fuzz target: the clocksummary settings parser and the choice between
// settings text and snapshot, over any bytes. Settings that parse are read
// a second time here, line by line and without the parser's code, and must
// give the same register words; an error must name a line of the file and be
// one line of printable text, whatever bytes the file holds.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "register_source.h"

namespace {

void require(bool holds, const char* rule) {
    if (holds) return;
    std::fprintf(stderr, "clocksummary_settings_fuzz: broken: %s\n", rule);
    std::abort();
}

struct NamedRegister {
    const char* name;
    std::uint32_t offset;
};

// The registers settings text may name, with their CCM offsets: written out
// here apart from the clock model's register table, so that a wrong row there
// shows as a difference.
constexpr NamedRegister kRegisters[] = {
    {"CACRR", 0x10},  {"CBCDR", 0x14},  {"CBCMR", 0x18},  {"CSCMR1", 0x1C}, {"CSCMR2", 0x20},
    {"CSCDR1", 0x24}, {"CS1CDR", 0x28}, {"CS2CDR", 0x2C}, {"CDCDR", 0x30},  {"CHSCCDR", 0x34},
    {"CSCDR2", 0x38}, {"CSCDR3", 0x3C}, {"CCGR0", 0x68},  {"CCGR1", 0x6C},  {"CCGR2", 0x70},
    {"CCGR3", 0x74},  {"CCGR4", 0x78},  {"CCGR5", 0x7C},  {"CCGR6", 0x80},
};

std::string upper(std::string_view word) {
    std::string out(word);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

const NamedRegister* lookUp(std::string_view name) {
    for (const NamedRegister& r : kRegisters) {
        if (upper(name) == r.name) return &r;
    }
    return nullptr;
}

// The value of a field that parsed: 0x... hex, else decimal.
std::uint32_t numberOf(std::string_view text) {
    const bool hex = text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    return static_cast<std::uint32_t>(
        std::strtoull(std::string(text.substr(hex ? 2 : 0)).c_str(), nullptr, hex ? 16 : 10));
}

// The register words that accepted settings text describes: each line's
// first word names a register, the next word (after blanks or "=") is its
// value; "#" starts a comment.
void expectedWords(std::string_view text, std::uint32_t (&words)[kCcmWordCount]) {
    for (std::uint32_t& w : words) w = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string line(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        line = line.substr(0, line.find('#'));
        for (char& c : line) {
            if (c == '=' || c == '\t' || c == '\r') c = ' ';
        }
        const std::size_t nameBegin = line.find_first_not_of(' ');
        if (nameBegin == std::string::npos) continue;
        const std::size_t nameEnd = line.find(' ', nameBegin);
        const std::size_t valueBegin = line.find_first_not_of(' ', nameEnd);
        const std::size_t valueEnd = line.find(' ', valueBegin);
        const NamedRegister* r = lookUp(std::string_view(line).substr(nameBegin, nameEnd - nameBegin));
        require(r != nullptr, "accepted settings name known registers only");
        words[r->offset / 4] = numberOf(std::string_view(line).substr(valueBegin, valueEnd - valueBegin));
    }
}

std::size_t lineCount(std::string_view text) {
    std::size_t lines = 1;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) lines += text[i] == '\n';
    return lines;
}

bool printableLine(const std::string& text) {
    for (char c : text) {
        if (c < 0x20 || c > 0x7E) return false;
    }
    return !text.empty();
}

std::uint32_t le32(std::string_view bytes, std::size_t at) {
    const auto b = [&](std::size_t i) { return std::uint32_t{static_cast<unsigned char>(bytes[at + i])}; };
    return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<char[]> exact(new char[size]);
    std::copy(data, data + size, exact.get());
    const std::string_view text(exact.get(), size);
    auto block = std::make_unique<CcmRegisterBlock>();
    SourceError error;

    const bool settings = parseSettings(text, *block, error);
    if (settings) {
        std::uint32_t words[kCcmWordCount];
        expectedWords(text, words);
        for (std::size_t i = 0; i < kCcmWordCount; ++i)
            require(block->words[i] == words[i], "settings give the named words");
    } else {
        require(error.line >= 1 && error.line <= lineCount(text), "a settings error names a line of the file");
        require(printableLine(error.problem), "a settings error is one line of printable text");
    }

    SourceError loadError;
    const bool loaded = loadRegisterFile(text, *block, loadError);
    require(loaded == (size > 0 && (settings || size == kCcmLength)),
            "a file is settings when it parses, else a snapshot when it has 4096 bytes");
    if (!loaded) {
        require(printableLine(loadError.problem), "a register file error is one line of printable text");
    } else if (!settings) {
        for (std::size_t i = 0; i < kCcmWordCount; ++i)
            require(block->words[i] == le32(text, 4 * i), "snapshot words are little-endian");
    }
    return 0;
}
