/*
 * Checks a clock register state against rate limits and against the analog block's PLL and PFD
 * fields, and reads a limits file into those limits. clocksInUse marks each clock that feeds a
 * gate that is on. The messages, padInputNotes and checkLimits all lean on that marking, and the
 * analog checks report only on clocks it marks. A LimitSet starts as a copy of the rated table.
 * readLimitsText edits a copy of it, and that copy replaces the caller's set only when no error is
 * found. Rates in the file go through parseRateText, so "11.2896MHz" becomes 11289600 Hz.
 */
#include "rate_limits.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>

#include "ccm_registers.h"
#include "register_io.h"

namespace {

// Bit 12: POWERDOWN on PLL_ARM, PLL_SYS, PLL_AUDIO and PLL_VIDEO (set: off),
// POWER on PLL_USB1 (set: on).
constexpr std::uint32_t kPowerBit = 1u << 12;
constexpr std::uint32_t kPfdClockGate = 1u << 7;  // in each PFD byte: the PFD's output is stopped

// The PLLs' control registers, by the source they drive.
struct PllControl {
    ClockId source;
    const char* registerName;
    bool powerBitMeansOn;
};

// clang-format off
constexpr PllControl kPllControls[] = {
    // source      register      bit 12 set means
    {clk::PLL1,    "PLL_ARM",    false},  // POWERDOWN
    {clk::PLL2,    "PLL_SYS",    false},  // POWERDOWN
    {clk::PLL3,    "PLL_USB1",   true},   // POWER
    {clk::PLL4,    "PLL_AUDIO",  false},  // POWERDOWN
    {clk::PLL5,    "PLL_VIDEO",  false},  // POWERDOWN
};

// The PFDs: their register and byte.
struct PfdByte {
    ClockId pfd;
    const char* registerName;
    // Byte number within the 32-bit register, 0 to 3. The PFD's bits sit at shift 8 * index, so
    // index 2 puts its CLKGATE at bit 23.
    std::uint32_t index;
};

constexpr PfdByte kPfdBytes[] = {
    {clk::PLL2_PFD0, "PFD_528", 0}, {clk::PLL2_PFD1, "PFD_528", 1}, {clk::PLL2_PFD2, "PFD_528", 2},
    {clk::PLL3_PFD0, "PFD_480", 0}, {clk::PLL3_PFD1, "PFD_480", 1}, {clk::PLL3_PFD2, "PFD_480", 2},
    {clk::PLL3_PFD3, "PFD_480", 3},
};

// The fractional PLLs' NUM and DENOM.
struct Fraction {
    ClockId source;
    const char* num;
    const char* denom;
};

constexpr Fraction kFractions[] = {
    {clk::PLL4, "PLL_AUDIO_NUM", "PLL_AUDIO_DENOM"},
    {clk::PLL5, "PLL_VIDEO_NUM", "PLL_VIDEO_DENOM"},
};
// clang-format on

std::string decimal(std::uint64_t value) { return std::to_string(value); }

// ASCII case-insensitive equality. Lengths must match first, so std::equal never reads past b:
// "mhz" matches "MHz" but "MHz " does not. The casts to unsigned char keep bytes above 127 valid
// arguments to std::toupper.
bool sameLabel(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// Linear search in the view's id order. The first clock whose label matches case-insensitively
// wins, and kNoClock comes back when none does.
ClockId clockOfLabel(const ClockView& view, std::string_view label) {
    for (ClockId id : view.ids()) {
        if (sameLabel(view.label(id), label)) return id;
    }
    return wiring::kNoClock;
}

// Splits on spaces, tabs and carriage returns, so a CRLF line loses its '\r'. Runs of separators
// yield no empty words, and a blank line yields an empty vector.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// A running clock that a source feeds, to name in a message.
ClockId firstUserOf(const ClockView& view, const std::vector<bool>& inUse, ClockId source) {
    // Scans gates in id order and returns the first one that is in use and has `source` somewhere
    // on its current parent chain. The chain walk ends at a root. kNoClock comes back when no
    // running gate descends from the source.
    for (ClockId id : view.ids()) {
        if (id == source || !inUse[id] || view.kind(id) != ClockKind::Gate) continue;
        for (ClockId up = view.parent(id); up != wiring::kNoClock; up = view.parent(up)) {
            if (up == source) return id;
        }
    }
    return wiring::kNoClock;
}

std::string usedBy(const ClockView& view, const std::vector<bool>& inUse, ClockId source) {
    const ClockId user = firstUserOf(view, inUse, source);
    // Builds the tail of a message, " while <gate label> runs from it", or a generic phrase when
    // no running gate was found.
    return user != wiring::kNoClock ? std::string(" while ") + view.label(user) + " runs from it" : " while it is in use";
}

// "(AHB ÷2 of PERIPH_CLK_SEL)", "(from PLL2)", "" for a root.
std::string howItRuns(const ClockView& view, ClockId id) {
    // Roots get no suffix. A divider whose field the view can give shows field + 1 as its divisor,
    // so a field value of 1 reads as "÷2". Any other clock names only its current parent.
    const ClockId parent = view.parent(id);
    if (parent == wiring::kNoClock) return "";
    ClockField field;
    if (view.kind(id) == ClockKind::Divider && view.field(id, field)) {
        // The divider's own field; the LDB dividers' ×2/7 is not shown here.
        return std::string(" (") + view.label(id) + " ÷" +
               decimal(((readRegister(field.address) & field.mask) >> field.shift) + 1ull) + " of " +
               view.label(parent) + ")";
    }
    return std::string(" (from ") + view.label(parent) + ")";
}

// Reads one analog register by name through the sources. An empty optional makes every check in
// checkLimits skip that register.
std::optional<std::uint32_t> analogWord(const SourceRates& sources, const char* name) {
    return sources.analog().read(ccm::rowOf(name));
}

}  // namespace

// Digits before the point build `whole`, which is rejected as soon as it passes 2^32 - 1. At most
// nine digits after the point go into `fraction`. `digits` turns true on any digit on either side,
// so "." and "MHz" alone fail while ".5kHz" and "5." pass.
std::optional<std::uint32_t> parseRateText(std::string_view text) {
    std::uint64_t whole = 0;
    std::uint64_t fraction = 0;
    std::uint32_t fractionDigits = 0;
    std::size_t i = 0;
    bool digits = false;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, digits = true) {
        whole = whole * 10 + static_cast<std::uint64_t>(text[i] - '0');
        if (whole > 0xFFFFFFFFull) return std::nullopt;
    }
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, digits = true) {
            if (++fractionDigits > 9) return std::nullopt;
            fraction = fraction * 10 + static_cast<std::uint64_t>(text[i] - '0');
        }
    }
    if (!digits) return std::nullopt;
    while (i < text.size() && text[i] == ' ') ++i;
    // Everything after the spaces is the unit, compared whole. A trailing space or "GHz" fails,
    // and no unit at all means Hz.
    const std::string_view unit = text.substr(i);
    std::uint64_t scale = 1;
    if (sameLabel(unit, "MHz")) {
        scale = 1000000;
    } else if (sameLabel(unit, "kHz")) {
        scale = 1000;
    } else if (!unit.empty() && !sameLabel(unit, "Hz")) {
        return std::nullopt;
    }
    std::uint64_t divisor = 1;
    for (std::uint32_t d = 0; d < fractionDigits; ++d) divisor *= 10;
    // The fraction is scaled before dividing, so no precision is lost. For "11.2896MHz", fraction
    // 2896 times 1000000 over divisor 10000 gives 289600, and whole 11 times 1000000 adds
    // 11000000, for 11289600 Hz. "1.5Hz" leaves a remainder and fails.
    const std::uint64_t fractional = fraction * scale;
    if (fractional % divisor != 0) return std::nullopt;  // not a whole number of Hz
    const std::uint64_t hz = whole * scale + fractional / divisor;
    // Both terms fit in 64 bits (whole is below 2^32, scale is at most 10^6 and fraction is below
    // 10^9), so the only overflow left to catch is that of the 32-bit result.
    if (hz > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<std::uint32_t>(hz);
}

std::vector<bool> clocksInUse(const ClockView& view) {
    // Child lists are built from the current parents, so the walk below goes top down from each
    // root.
    std::vector<std::vector<ClockId>> children(view.end());
    for (ClockId id : view.ids()) {
        const ClockId parent = view.parent(id);
        if (parent != wiring::kNoClock) children[parent].push_back(id);
    }
    std::vector<bool> inUse(view.end(), false);
    // The current parents form a tree: each clock is settled once, after its
    // children.
    std::function<bool(ClockId)> settle = [&](ClockId id) {
        bool used = false;
        // settle(child) comes first in the ||, so every child is settled even after one is found
        // in use. With the operands swapped, later subtrees would keep false.
        for (ClockId child : children[id]) used = settle(child) || used;
        // A gate's own state overrides its children. An off gate is not in use even if gates below
        // it are on, and an on gate is in use with no children at all.
        if (view.kind(id) == ClockKind::Gate) used = view.gateState(id) != 0;
        inUse[id] = used;
        return used;
    };
    for (ClockId id : view.ids()) {
        if (view.parent(id) == wiring::kNoClock) settle(id);
    }
    return inUse;
}

std::vector<std::string> padInputNotes(const ClockView& view) {
    std::vector<std::string> notes;
    // Only the Silicon wiring has pad inputs to report, so any other wiring gets an empty list.
    if (view.wiring() != Wiring::Silicon) return notes;
    const std::vector<bool> inUse = clocksInUse(view);
    for (const wiring::PllRow& pll : wiring::kSiliconPlls) {
        // A note needs the PLL's current parent to be its bypass selector, and that selector must
        // be in use, meaning a gate that is on stands below the PLL.
        if (view.parent(pll.clock) != pll.bypassSource || !inUse[pll.bypassSource]) continue;
        const ClockId pad = view.selected(pll.bypassSource);
        // A bypass selector set to any input other than the two pads needs no note.
        if (pad != wiring::kPadClk1 && pad != wiring::kPadClk2) continue;
        const bool clk1 = pad == wiring::kPadClk1;
        notes.push_back(std::string(view.label(pll.clock)) + " is bypassed to the " + (clk1 ? "CLK1" : "CLK2") +
                        " pad input (" + pll.controlRegister + " BYPASS_CLK_SRC " + (clk1 ? "1" : "2") +
                        ") and running clocks stand on it: the pad's rate is " + std::to_string(view.rate(pad)) +
                        " Hz, " + (view.rate(pad) == 0 ? "as no " : "as ") + (clk1 ? "--pad-clk1" : "--pad-clk2") +
                        (view.rate(pad) == 0 ? " RATE gives it" : " gives it"));
    }
    return notes;
}

// Starts from a copy of kRatedLimits, so the rated rows come first and rows added from a file
// follow them.
LimitSet::LimitSet() : limits_(std::begin(kRatedLimits), std::end(kRatedLimits)) {}

const RateLimit* LimitSet::limitOf(ClockId id) const {
    // The first row for the clock wins. setMax and setMin update an existing row instead of adding
    // a second one.
    const auto found = std::find_if(limits_.begin(), limits_.end(), [id](const RateLimit& l) { return l.clock == id; });
    return found == limits_.end() ? nullptr : &*found;
}

void LimitSet::setMax(ClockId id, std::uint32_t maxHz, const char* source) {
    for (RateLimit& limit : limits_) {
        if (limit.clock == id) {
            limit.maxHz = maxHz;
            limit.source = source;
            return;
        }
    }
    // A new row has floor 0, meaning no floor.
    limits_.push_back({id, 0, maxHz, source});
}

void LimitSet::setMin(ClockId id, std::uint32_t minHz, const char* source) {
    for (RateLimit& limit : limits_) {
        if (limit.clock == id) {
            limit.minHz = minHz;
            // Only the floor changes here; the row's ceiling and source stay as they were.
            return;
        }
    }
    // A new row gets ceiling 2^32 - 1, so a floor alone never trips OverLimit.
    limits_.push_back({id, minHz, 0xFFFFFFFFu, source});
}

void readLimitsText(std::string_view text, const ClockView& view, LimitSet& limits,
                    std::vector<LimitsFileError>& errors) {
    // Edits a copy, so a file with any error leaves `limits` as it was.
    LimitSet changed = limits;
    std::vector<std::size_t> lineOf(view.end(), 0);  // the line that last set a clock's limit
    // The lines that set each clock's ceiling and floor: each may be set
    // once, as settings text sets each register once.
    std::vector<std::size_t> ceilingLine(view.end(), 0);
    std::vector<std::size_t> floorLine(view.end(), 0);
    std::size_t lineNumber = 0;
    // `start <= text.size()` lets a final line with no newline be read. find returns npos past the
    // last newline, and min clamps it to the text's end.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        // Cuts at the first '#', so a comment may follow a rate on the same line.
        line = line.substr(0, std::min(line.find('#'), line.size()));
        const std::vector<std::string_view> w = words(line);
        if (w.empty()) {
            if (end == text.size()) break;
            continue;
        }
        const auto fail = [&](const std::string& problem) { errors.push_back({lineNumber, problem}); };
        const ClockId id = clockOfLabel(view, w[0]);
        if (id == wiring::kNoClock) {
            fail("unknown clock label \"" + std::string(w[0]) + "\"");
            continue;
        }
        // A second word "min" in any case makes the line a floor. The remaining words, joined with
        // single spaces, are the rate, so "LABEL 996 MHz" parses "996 MHz".
        const bool floor = w.size() >= 2 && sameLabel(w[1], "min");
        std::string number;
        for (std::size_t i = floor ? 2 : 1; i < w.size(); ++i)
            number += (number.empty() ? "" : " ") + std::string(w[i]);
        if (number.empty()) {
            fail(std::string("no rate after ") + (floor ? "\"min\"" : "the label") +
                 ": LABEL MAX_HZ or LABEL min MIN_HZ");
            continue;
        }
        const std::optional<std::uint32_t> hz = parseRateText(number);
        if (!hz) {
            fail("bad rate \"" + number + "\": Hz, kHz or MHz, a whole number of Hz up to 4294967295");
            continue;
        }
        // Line numbers start at 1, so 0 in these tables means not yet set. A second ceiling or
        // floor for the same clock is an error that names the first line.
        std::size_t& setOn = floor ? floorLine[id] : ceilingLine[id];
        if (setOn != 0) {
            fail(std::string(view.label(id)) + (floor ? " min" : "") + " is set twice (first on line " +
                 std::to_string(setOn) + ")");
            continue;
        }
        setOn = lineNumber;
        if (floor)
            changed.setMin(id, *hz, kLimitsFileSource);
        else
            changed.setMax(id, *hz, kLimitsFileSource);
        // Records the last line that touched the clock, which is where a floor-over-ceiling error
        // is reported.
        lineOf[id] = lineNumber;
        if (end == text.size()) break;
    }
    for (ClockId id : view.ids()) {
        const RateLimit* limit = changed.limitOf(id);
        // Only clocks the file touched are checked, but their floor is compared with whichever
        // ceiling the row holds, rated or from the file. For example, a file floor of 1200 MHz
        // against a rated 996 MHz ceiling is reported on the last line that set either.
        if (limit != nullptr && lineOf[id] != 0 && limit->minHz > limit->maxHz) {
            errors.push_back({lineOf[id], std::string(view.label(id)) + ": the floor " + decimal(limit->minHz) +
                                              " Hz is over the ceiling " + decimal(limit->maxHz) + " Hz"});
        }
    }
    // Sorted by line, so the errors added after the loop fall among the parse errors in file
    // order.
    std::sort(errors.begin(), errors.end(),
              [](const LimitsFileError& a, const LimitsFileError& b) { return a.line < b.line; });
    // Commits only when `errors` is empty, which includes any entries the caller passed in.
    if (errors.empty()) limits = changed;
}

std::vector<LimitFinding> checkLimits(const ClockView& view, const SourceRates& sources, const LimitSet& limits) {
    std::vector<LimitFinding> findings;
    const std::vector<bool> inUse = clocksInUse(view);
    // Each finding records whether its clock is in use. The analog loops below skip clocks not in
    // use, so only rate findings can come back with running false.
    const auto add = [&](FindingKind kind, ClockId id, const std::string& message) {
        findings.push_back({kind, id, inUse[id], message});
    };

    for (ClockId id : view.ids()) {
        const RateLimit* limit = limits.limitOf(id);
        if (limit == nullptr) continue;
        const std::uint32_t rate = view.rate(id);
        // The wording follows the row's source: a file row says "limit" and a table row says
        // "rated".
        const std::string rated = limit->source == kLimitsFileSource ? "limit" : "rated";
        if (rate > limit->maxHz) {
            add(FindingKind::OverLimit, id,
                std::string(view.label(id)) + ": " + decimal(rate) + " Hz is over its " + rated + " " +
                    decimal(limit->maxHz) + " Hz" + howItRuns(view, id));
        } else if (rate != 0 && rate < limit->minHz) {
            // A rate of 0 is a stopped clock and never counts as under its floor.
            add(FindingKind::UnderLimit, id,
                std::string(view.label(id)) + ": " + decimal(rate) + " Hz is under its floor " + decimal(limit->minHz) +
                    " Hz" + howItRuns(view, id));
        }
    }

    for (const PllControl& pll : kPllControls) {
        const auto control = analogWord(sources, pll.registerName);
        if (!control || !inUse[pll.source]) continue;
        // The PLL runs when the state of bit 12 agrees with powerBitMeansOn. PLL_ARM with the bit
        // set reads as off, and PLL_USB1 with it set reads as on.
        const bool powered = ((*control & kPowerBit) != 0) == pll.powerBitMeansOn;
        const std::string who = std::string(view.label(pll.source)) + ": " + pll.registerName;
        if (!powered) {
            add(FindingKind::PllStopped, pll.source, who + " is powered down" + usedBy(view, inUse, pll.source));
        } else if ((*control & pll::kEnable) == 0) {
            // Disabled is reported only for a powered PLL, so one stopped PLL yields one
            // PllStopped finding.
            add(FindingKind::PllStopped, pll.source,
                who + " is disabled (ENABLE clear)" + usedBy(view, inUse, pll.source));
        }
        // Bypass is checked apart from power, so a bypassed PLL that is also stopped gives two
        // findings.
        if ((*control & pll::kBypass) != 0) {
            add(FindingKind::PllBypassed, pll.source,
                who + " is in bypass: it passes the 24 MHz reference" + usedBy(view, inUse, pll.source));
        }
    }
    for (const FieldRange& range : kPllRanges) {
        const auto word = analogWord(sources, range.registerName);
        if (!word || !inUse[range.source]) continue;
        // Extracts width bits at shift: for PFD1_FRAC, shift 8 and width 6 take bits 8 to 13 of
        // the word.
        const std::uint32_t value = (*word >> range.shift) & ((1u << range.width) - 1u);
        if (value < range.min || value > range.max) {
            add(FindingKind::FieldRange, range.source,
                std::string(view.label(range.source)) + ": " + range.registerName + " " + range.field + " " +
                    decimal(value) + " is outside " + decimal(range.min) + "-" + decimal(range.max) + " (" +
                    range.what + ")");
        }
    }
    for (const Fraction& f : kFractions) {
        const auto num = analogWord(sources, f.num);
        const auto denom = analogWord(sources, f.denom);
        if (!num || !denom || !inUse[f.source]) continue;
        // DENOM 0 and NUM at or above DENOM are both reported, each with its own reason in the
        // message.
        if (*denom == 0 || *num >= *denom) {
            add(FindingKind::FractionBad, f.source,
                std::string(view.label(f.source)) + ": " + f.num + " " + decimal(*num) + " / " + f.denom + " " +
                    decimal(*denom) + (*denom == 0 ? ": DENOM is 0" : ": NUM must be below DENOM"));
        }
    }
    for (const PfdByte& pfd : kPfdBytes) {
        const auto word = analogWord(sources, pfd.registerName);
        if (!word || !inUse[pfd.pfd]) continue;
        // Each PFD owns one byte, and bit 7 of byte `index` is its CLKGATE, so PLL3_PFD3 tests bit
        // 31.
        if (((*word >> (8 * pfd.index)) & kPfdClockGate) != 0) {
            add(FindingKind::PfdGated, pfd.pfd,
                std::string(view.label(pfd.pfd)) + ": its CLKGATE bit in " + pfd.registerName + " stops it" +
                    usedBy(view, inUse, pfd.pfd));
        }
    }
    return findings;
}

std::size_t violationCount(const std::vector<LimitFinding>& findings) {
    // Counts findings on running clocks and leaves out the notes on clocks not in use.
    return static_cast<std::size_t>(
        std::count_if(findings.begin(), findings.end(), [](const LimitFinding& f) { return f.running; }));
}
