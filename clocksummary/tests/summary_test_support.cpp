/*
 * Test helpers for clocksummary runs. They run the summary with its stdout and stderr lines
 * collected into strings, and build random register snapshots and settings-file text whose parsed
 * values are known. They also produce the expected TSV lines from the reference model and split
 * actual output into lines and fields for comparison, and build a bootsmith image from DCD bytes.
 * randomSettingsText fills its snapshot argument, so a test that parses that text can compare
 * against the same words.
 */
#include "summary_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <sstream>

#include "bootsmith_run.h"
#include "stdio_files.h"

namespace {

// One settings-file register: its name, its byte offset into the CCM block (offset / 4 indexes a
// Snapshot) and its reset value.
struct SettingsName {
    const char* name;
    std::uint32_t offset;
    std::uint32_t reset;
};

// Test-side list of the CCM registers that settings files may name, with
// the i.MX 6Quad's reset values as the reference manual gives them.
// clang-format off
constexpr SettingsName kNames[] = {
    {"CACRR",   0x10, 0x00000000},
    {"CBCDR",   0x14, 0x00018D40},
    {"CBCMR",   0x18, 0x00022324},
    {"CSCMR1",  0x1C, 0x00F00000},
    {"CSCMR2",  0x20, 0x02B92F06},
    {"CSCDR1",  0x24, 0x00490B00},
    {"CS1CDR",  0x28, 0x0EC102C1},
    {"CS2CDR",  0x2C, 0x000736C1},
    {"CDCDR",   0x30, 0x33F71F92},
    {"CHSCCDR", 0x34, 0x0002A150},
    {"CSCDR2",  0x38, 0x0002A150},
    {"CSCDR3",  0x3C, 0x00014841},
    {"CCGR0",   0x68, 0xFFFFFFFF},
    {"CCGR1",   0x6C, 0xFFFFFFFF},
    {"CCGR2",   0x70, 0xFC3FFFFF},
    {"CCGR3",   0x74, 0xFFFFFFFF},
    {"CCGR4",   0x78, 0xFFFFFFFF},
    {"CCGR5",   0x7C, 0xFFFFFFFF},
    {"CCGR6",   0x80, 0xFFFFFFFF},
};
// clang-format on

void* unexpectedMap(std::uint64_t, std::uint32_t, std::uint32_t) {
    // Records a test failure but returns nullptr, so the run goes on and reports whatever else
    // goes wrong.
    ADD_FAILURE() << "boardio map called for a file source";
    return nullptr;
}
std::uint32_t unexpectedRelease(void*, std::uint32_t) {
    ADD_FAILURE() << "boardio release called for a file source";
    return 0;
}
const char* noFailure() { return "(none)"; }

// Three names in four come back unchanged; otherwise each capital letter is lowered with
// probability one half, e.g. "CBCDR" may become "CbCdR", while digits stay as they are.
std::string mixedCase(std::mt19937& random, std::string name) {
    if (random() % 4 != 0) return name;
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z' && random() % 2 == 0) c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

// Picks one of four spellings with equal chance; 255 gives "0x000000FF", "0xff", "0XFF" or "255".
// Thirty-two bytes hold any of them.
std::string valueText(std::mt19937& random, std::uint32_t value) {
    char text[32];
    switch (random() % 4) {
        case 0:
            std::snprintf(text, sizeof text, "0x%08X", value);
            break;
        case 1:
            std::snprintf(text, sizeof text, "0x%x", value);
            break;
        case 2:
            std::snprintf(text, sizeof text, "0X%X", value);
            break;
        default:
            std::snprintf(text, sizeof text, "%u", value);
            break;
    }
    return text;
}

// Separators between name and value, and text placed before a line (comments, blank lines or
// nothing), so the parser sees every spacing and comment form.
const char* const kSeparators[] = {" ", "\t", "=", " = ", "  =\t"};
const char* const kFillers[] = {"", "# what-if: display clocks\n", "   \n", "\t# indented comment\n", "\n"};

}  // namespace

// The wiring option, when given, goes before the caller's arguments; each output line is appended
// as passed, newline included.
RunResult runSummary(const std::vector<std::string>& args, const BoardAccess& board, const char* wiringOption) {
    std::vector<std::string> words;
    if (wiringOption != nullptr) words.push_back(wiringOption);
    words.insert(words.end(), args.begin(), args.end());
    RunResult result;
    result.status = runClockSummary(
        words, board, [&](const std::string& line) { result.out += line; },
        [&](const std::string& line) { result.err += line; });
    return result;
}

BoardAccess boardThatMustNotBeUsed() { return BoardAccess{unexpectedMap, unexpectedRelease, noFailure}; }

// Every word gets a full 32-bit random value, registers not in the model included.
reference::Snapshot randomSnapshot(std::mt19937& random) {
    reference::Snapshot snapshot{};
    for (auto& word : snapshot) word = static_cast<std::uint32_t>(random());
    return snapshot;
}

// Little-endian bytes, four per word: 0x11223344 becomes 44 33 22 11.
std::string snapshotBytes(const reference::Snapshot& snapshot) {
    std::string bytes;
    for (std::uint32_t word : snapshot) {
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>((word >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// Offsets not in kNames stay zero.
reference::Snapshot resetSnapshot() {
    reference::Snapshot words{};
    for (const SettingsName& entry : kNames) words[entry.offset / 4] = entry.reset;
    return words;
}

// Each register is named with probability 2/3, at most once and in shuffled order, so no name
// repeats; named registers get random values and the rest keep their reset values, making words
// the expected result of parsing the text. About one line in six ends in CRLF.
std::string randomSettingsText(std::mt19937& random, reference::Snapshot& words) {
    words = resetSnapshot();
    std::vector<SettingsName> chosen;
    for (const SettingsName& entry : kNames) {
        if (random() % 3 != 0) chosen.push_back(entry);
    }
    std::shuffle(chosen.begin(), chosen.end(), random);
    std::string text;
    for (const SettingsName& entry : chosen) {
        const auto value = static_cast<std::uint32_t>(random());
        words[entry.offset / 4] = value;
        text += kFillers[random() % std::size(kFillers)];
        text += (random() % 5 == 0 ? "  " : "") + mixedCase(random, entry.name) +
                kSeparators[random() % std::size(kSeparators)] + valueText(random, value);
        if (random() % 4 == 0) text += "   # set by hand";
        text += random() % 6 == 0 ? "\r\n" : "\n";
    }
    return text;
}

// Columns are id, label, kind as a number, rate, parent id or '-', and gate state or '-' for
// non-gates. The rate uses the given source rates, or the model's own when sources is null.
std::string referenceTsvRow(std::uint32_t id, const reference::Snapshot& snapshot,
                            const reference::SourceRates* sources) {
    const reference::Node& node = reference::node(id);
    const std::int32_t parent = reference::parent(id, snapshot);
    std::ostringstream row;
    row << id << '\t' << node.label << '\t' << static_cast<std::uint32_t>(node.kind) << '\t'
        << (sources != nullptr ? reference::rate(id, snapshot, *sources) : reference::rate(id, snapshot)) << '\t';
    if (parent == reference::kNone) {
        row << '-';
    } else {
        row << parent;
    }
    row << '\t';
    if (node.kind == reference::Kind::Gate) {
        row << reference::gateState(id, snapshot);
    } else {
        row << '-';
    }
    return row.str();
}

// The header, then one row per node in id order.
std::vector<std::string> referenceTsv(const reference::Snapshot& snapshot, const reference::SourceRates* sources) {
    std::vector<std::string> lines{"id\tlabel\tkind\trate\tparent\tgate"};
    for (std::uint32_t id = 0; id < reference::kNodeCount; ++id)
        lines.push_back(referenceTsvRow(id, snapshot, sources));
    return lines;
}

// A trailing newline adds no empty last line, while "a\n\nb" gives "a", "", "b"; a '\r' before the
// newline is kept.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

namespace {

// Gathers bootsmith's messages so a failing run can print them.
class ConsoleText final : public MessageSink {
public:
    void print(const std::string& text) override { printed += text; }
    std::string printed;
};

}  // namespace

// Writes a 64 KiB zeroed image with one byte set at 0x1000 plus the DCD file, runs bootsmith on
// both, expects status 0 and returns the image's path.
std::string bootsmithImageOf(const ScratchFolder& folder, const std::vector<std::uint8_t>& dcd) {
    std::string imageBytes(65536, '\0');
    imageBytes[0x1000] = '\x7F';
    const std::string image = folder.write("board.nb0", imageBytes);
    const std::string dcdFile = folder.write("board.dcd", std::string(dcd.begin(), dcd.end()));
    const char* argv[] = {"bootsmith", image.c_str(), dcdFile.c_str()};
    StdioFiles files;
    ConsoleText console;
    EXPECT_EQ(runBootsmith(3, argv, files, console), 0) << console.printed;
    return image;
}

// Empty fields are kept: "a\t\tb" gives "a", "", "b", and a row without tabs gives one field.
std::vector<std::string> tsvFields(const std::string& row) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t tab; (tab = row.find('\t', start)) != std::string::npos; start = tab + 1)
        out.push_back(row.substr(start, tab - start));
    out.push_back(row.substr(start));
    return out;
}
