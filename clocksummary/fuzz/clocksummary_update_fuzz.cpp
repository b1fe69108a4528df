// Fuzz target: the merge of a plan's clock writes into a board's DCD text
// (clocksummary --update, the explorer's "Export into a DCD text…"). Any
// bytes are the board's text; the writes are a subset of a fixed set of
// clock writes (a uSDHC divider, the AHB and DDR dividers, a selector, a
// gate register, the system PLL), chosen by a hash of the text. A merge that
// succeeds:
//  - reads back, as a register source, to the registers and rates of the
//    board's text followed by the writes;
//  - keeps every line of the board's text, except that a write's value
//    field may hold the new value; what it adds are pairs of a C comment
//    line and a DATA line, and every added write is read (none lies in a
//    comment);
//  - changes nothing when merged again.
// A merge that is refused gives no text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "clock_ids.h"
#include "dcd_source.h"
#include "dcd_text.h"
#include "dcd_update.h"
#include "summary_source.h"

namespace {

void require(bool holds, const char* rule) {
    if (holds) return;
    std::fprintf(stderr, "clocksummary_update_fuzz: broken: %s\n", rule);
    std::abort();
}

// clang-format off
const DcdClockWrite kWrites[] = {
    // address      value        comment
    {0x020C4024u, 0x00590B00u, "CSCDR1: USDHC3_PODF 1 -> 3"},
    {0x020C4014u, 0x00019D40u, "CBCDR: AHB_PODF 3 -> 7"},
    {0x020C4014u, 0x00098D40u, "CBCDR: MMDC_CH0_AXI_PODF 0 -> 1 (the DDR clock)"},
    {0x020C401Cu, 0x04900081u, "CSCMR1: PERCLK and ACLK"},
    {0x020C4074u, 0x0FF0F000u, "CCGR3 */ with a comment's end in it"},
    {0x020C8030u, 0x00002001u, "PLL_SYS: DIV_SELECT 1"},
};
// clang-format on

std::uint32_t hashOf(std::string_view bytes) {
    std::uint32_t hash = 2166136261u;
    for (char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash;
}

// Up to one write per register, as a plan gives them.
std::vector<DcdClockWrite> writesFor(std::string_view bytes) {
    const std::uint32_t hash = hashOf(bytes);
    std::vector<DcdClockWrite> writes;
    for (std::size_t i = 0; i < std::size(kWrites); ++i) {
        if ((hash >> i & 1u) == 0) continue;
        bool taken = false;
        for (const DcdClockWrite& w : writes) taken = taken || w.address == kWrites[i].address;
        if (!taken) writes.push_back(kWrites[i]);
    }
    return writes;
}

std::string_view withoutMark(std::string_view text) {
    return text.substr(0, 3) == "\xEF\xBB\xBF" ? text.substr(3) : text;
}

struct Reading {
    std::unique_ptr<RegisterSet> registers = std::make_unique<RegisterSet>();
    std::size_t commands = 0;
};

// The text as a register source reads it (over the reset values), as
// clocksummary reads a DCD, SET_BIT and CLR_BIT included.
Reading readBack(std::string_view text) {
    DcdTextOptions options;
    options.form = DcdOutputForm::Block;
    const DcdReading reading = readDcdText(withoutMark(text), options);
    require(reading.ok, "the merged text reads as DCD text");
    Reading read;
    loadResetBase(*read.registers);
    applyDcdWrites(reading.writes, *read.registers);
    read.commands = compileDcdText(withoutMark(text), options).commands.size();
    return read;
}

void requireSameRegistersAndRates(RegisterSet& a, RegisterSet& b) {
    for (std::size_t i = 0; i < kCcmWordCount; ++i) {
        require(a.ccm.words[i] == b.ccm.words[i], "the merged text gives the plan's CCM registers");
        require(a.analog.words[i] == b.analog.words[i], "the merged text gives the plan's analog registers");
    }
    require(a.known == b.known, "the merged text knows the plan's analog registers");
    const SummarySource left(a, Wiring::Silicon);
    const SummarySource right(b, Wiring::Silicon);
    for (ClockId id : left.view().ids())
        require(left.view().rate(id) == right.view().rate(id), "the merged text gives the plan's rates");
}

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // line ends are held apart
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Where a field ends: a separator, or a comment that starts or ends there.
bool isBoundary(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '/' || c == '#'; }

// A line whose one field, and only that, became "0xXXXXXXXX".
bool onlyAValueChanged(std::string_view before, std::string_view after) {
    std::size_t begin = 0;
    while (begin < before.size() && begin < after.size() && before[begin] == after[begin]) ++begin;
    while (begin > 0 && !isBoundary(after[begin - 1])) --begin;
    std::size_t tail = 0;
    while (tail < before.size() - begin && tail < after.size() - begin &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    while (tail > 0 && !isBoundary(after[after.size() - tail])) --tail;
    const std::string_view value = after.substr(begin, after.size() - tail - begin);
    const std::string_view old = before.substr(begin, before.size() - tail - begin);
    if (value.size() != 10 || value.substr(0, 2) != "0x" || old.empty()) return false;
    for (char c : old)
        if (isBoundary(c) || c == '*') return false;
    return value.find_first_not_of("0123456789ABCDEF", 2) == std::string_view::npos;
}

// The board's lines in order, each as it was or with a new value, and
// pairs of an added comment and write between them.
void requireLinesKept(std::string_view board, std::string_view merged, const DcdUpdate& update) {
    const std::vector<std::string_view> before = linesOf(board);
    const std::vector<std::string_view> after = linesOf(merged);
    std::size_t i = 0;
    std::size_t j = 0;
    std::size_t added = 0;
    std::size_t changed = 0;
    while (i < after.size()) {
        if (j < before.size() && after[i] == before[j]) {
            ++i, ++j;
        } else if (after[i].rfind("/* added by clocksummary --update, ", 0) == 0 && i + 1 < after.size() &&
                   after[i + 1].rfind("DATA 4 0x", 0) == 0) {
            i += 2, ++added;
        } else {
            require(j < before.size() && onlyAValueChanged(before[j], after[i]),
                    "every line of the board's text stays, or only its value changes");
            ++i, ++j, ++changed;
        }
    }
    require(j == before.size(), "no line of the board's text is lost");
    const auto bareNewlines = [](std::string_view text) {
        std::size_t count = 0;
        for (std::size_t at = 0; at < text.size(); ++at) count += text[at] == '\n' && (at == 0 || text[at - 1] != '\r');
        return count;
    };
    if (board.find("\r\n") != std::string_view::npos && bareNewlines(board) == 0)
        require(bareNewlines(merged) == 0, "CRLF text stays CRLF");
    require(added == update.added && changed == update.changed, "the counts are the lines added and changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view board(reinterpret_cast<const char*>(data), size);
    const std::vector<DcdClockWrite> writes = writesFor(board);
    const DcdUpdate update = updateDcdText(board, writes);
    if (!update.problem.empty()) {
        require(update.text.empty(), "a refused merge gives no text");
        return 0;
    }
    std::string planned(withoutMark(board));
    if (!planned.empty() && planned.back() != '\n') planned += '\n';
    for (const DcdClockWrite& write : writes)
        planned += "DATA 4 " + hex32(write.address) + " " + hex32(write.value) + "\n";
    Reading merged = readBack(update.text);
    Reading expected = readBack(planned);
    requireSameRegistersAndRates(*merged.registers, *expected.registers);
    require(merged.commands == readBack(board).commands + update.added, "every added write is read, none in a comment");
    requireLinesKept(board, update.text, update);
    const DcdUpdate again = updateDcdText(update.text, writes);
    require(again.problem.empty() && again.text == update.text, "a second merge changes nothing");
    return 0;
}
