// Fuzz target: the clocksummary settings parser and the choice of a register
// file's form, over any bytes. Settings that parse are read a second time
// here, line by line and without the parser's code, and must give the same
// register words over the base, the named registers known; an error must
// name a line of the file and be one line of printable text, whatever bytes
// the file holds.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "register_source.h"
#include "source_file.h"
#include "text_encoding.h"

namespace {

void require(bool holds, const char* rule) {
    if (holds) return;
    std::fprintf(stderr, "clocksummary_settings_fuzz: broken: %s\n", rule);
    std::abort();
}

struct NamedRegister {
    const char* name;
    bool analog;  // in the analog block, else in the CCM
    std::uint32_t offset;
};

// The registers settings text may name, with their offsets in their block:
// written out here apart from the register table, so that a wrong row there
// shows as a difference.
// clang-format off
constexpr NamedRegister kRegisters[] = {
    {"CACRR",   false, 0x10},  {"CBCDR",   false, 0x14},  {"CBCMR",   false, 0x18},  {"CSCMR1",  false, 0x1C},
    {"CSCMR2",  false, 0x20},  {"CSCDR1",  false, 0x24},  {"CS1CDR",  false, 0x28},  {"CS2CDR",  false, 0x2C},
    {"CDCDR",   false, 0x30},  {"CHSCCDR", false, 0x34},  {"CSCDR2",  false, 0x38},  {"CSCDR3",  false, 0x3C},
    {"CCGR0",   false, 0x68},  {"CCGR1",   false, 0x6C},  {"CCGR2",   false, 0x70},  {"CCGR3",   false, 0x74},
    {"CCGR4",   false, 0x78},  {"CCGR5",   false, 0x7C},  {"CCGR6",   false, 0x80},
    {"CCR",     false, 0x00},  {"CCDR",    false, 0x04},  {"CSR",     false, 0x08},  {"CCSR",    false, 0x0C},
    {"CLPCR",   false, 0x54},  {"CISR",    false, 0x58},  {"CIMR",    false, 0x5C},  {"CCOSR",   false, 0x60},
    {"CGPR",    false, 0x64},  {"CMEOR",   false, 0x88},
    {"PLL_ARM",         true, 0x000},  {"PLL_USB1",        true, 0x010},  {"PLL_SYS",         true, 0x030},
    {"PLL_AUDIO",       true, 0x070},  {"PLL_AUDIO_NUM",   true, 0x080},  {"PLL_AUDIO_DENOM", true, 0x090},
    {"PLL_VIDEO",       true, 0x0A0},  {"PLL_VIDEO_NUM",   true, 0x0B0},  {"PLL_VIDEO_DENOM", true, 0x0C0},
    {"PFD_480",         true, 0x0F0},  {"PFD_528",         true, 0x100},  {"MISC2",           true, 0x170},
};
// clang-format on

// The two blocks' words, CCM first, then analog.
constexpr std::size_t kWords = 2 * kCcmWordCount;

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

// The register words that accepted settings text describes over a zero
// base: each line's first word names a register, the next word (after blanks
// or "=") is its value; "#" starts a comment.
void expectedWords(std::string_view text, std::uint32_t (&words)[kWords], std::vector<std::string>& named) {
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
        named.push_back(r->name);
        words[(r->analog ? kCcmWordCount : 0) + r->offset / 4] =
            numberOf(std::string_view(line).substr(valueBegin, valueEnd - valueBegin));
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

std::uint32_t wordOf(const RegisterSet& registers, std::size_t i) {
    return i < kCcmWordCount ? registers.ccm.words[i] : registers.analog.words[i - kCcmWordCount];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<char[]> exact(new char[size]);
    std::copy(data, data + size, exact.get());
    const std::string_view text(exact.get(), size);
    auto registers = std::make_unique<RegisterSet>();
    loadZeroBase(*registers);
    SourceError error;

    const bool settings = parseSettings(text, *registers, error);
    if (settings) {
        std::uint32_t words[kWords];
        std::vector<std::string> named;
        expectedWords(text, words, named);
        for (std::size_t i = 0; i < kWords; ++i)
            require(wordOf(*registers, i) == words[i], "settings give the named words over the base");
        for (std::size_t row = 0; row < ccm::kRegisterCount; ++row) {
            const ccm::Register& r = ccm::kRegisters[row];
            const bool isNamed = std::find(named.begin(), named.end(), r.name) != named.end();
            require(registers->known[row] == (r.block == ccm::Block::Ccm || isNamed),
                    "the CCM and the named analog registers are known, no other");
        }
    } else {
        require(error.line >= 1 && error.line <= lineCount(text), "a settings error names a line of the file");
        require(printableLine(error.problem), "a settings error is one line of printable text");
        for (std::size_t i = 0; i < kWords; ++i) require(wordOf(*registers, i) == 0, "refused settings change nothing");
    }

    auto loaded = std::make_unique<RegisterSet>();
    loadZeroBase(*loaded);
    SourceFile file;
    SourceError loadError;
    const bool ok = loadSourceFile(text, size, *loaded, file, loadError);
    if (settings && size > 0) {
        require(ok && file.form == SourceForm::Settings, "a file that is settings text is read as settings");
        for (std::size_t i = 0; i < kWords; ++i)
            require(wordOf(*loaded, i) == wordOf(*registers, i), "settings read as a file give the same words");
    }
    require(ok || size > 0 || loadError.problem.rfind("empty file", 0) == 0, "an empty file is refused as such");
    // The one text decision: text saved with a byte order mark is read as
    // text or refused, never as a snapshot, a binary DCD or a boot image.
    if (ok && textEncodingOf(text) != TextEncoding::Plain && isTextFile(text))
        require(file.form == SourceForm::Settings || file.form == SourceForm::DcdText,
                "text with a byte order mark is text");
    if (!ok) {
        // DCD text errors quote the text as dcdcompile does, bytes above 0x7F too.
        require(!loadError.problem.empty() && loadError.problem.find_first_of("\r\n") == std::string::npos,
                "a register file error is one line");
    } else if (file.form == SourceForm::Snapshot) {
        require(size == kCcmLength, "a snapshot has 4096 bytes");
        for (std::size_t i = 0; i < kCcmWordCount; ++i)
            require(loaded->ccm.words[i] == le32(text, 4 * i), "snapshot words are little-endian");
    }
    return 0;
}
