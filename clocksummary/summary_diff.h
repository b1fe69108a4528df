#pragma once
// --diff A B: the clocks whose rate, parent or gate state differ between two
// register sources, and --format=dcd: the DCD text that takes a board from
// A's registers to B's.
#include <string>
#include <vector>

#include "clock_summary.h"
#include "register_source.h"

// What --diff compares of a clock: its rate, its parent (wiring::kNoClock for
// none) and, for a gate, its gate state (0 for other clocks).
struct ClockState {
    std::uint32_t rate = 0;
    ClockId parent = wiring::kNoClock;
    bool isGate = false;
    std::uint32_t gate = 0;

    bool operator==(const ClockState& o) const {
        return rate == o.rate && parent == o.parent && isGate == o.isGate && gate == o.gate;
    }
    bool operator!=(const ClockState& o) const { return !(*this == o); }
};

ClockState clockStateOf(const ClockView& view, ClockId id);

// The shape of --diff --format=json (schemas/clocksummary-diff.schema.json),
// carried by each object as "schema_version".
constexpr std::uint32_t kDiffJsonSchemaVersion = 1;

// The clocks (of those that the --clock patterns select, in A or in B) whose
// rate, parent or gate state differ, in the tree, tsv or json form. Returns
// true when at least one differs.
bool writeDiff(const ClockView& before, const ClockView& after, const SummaryOptions& options, const LineSink& sink);

// One DATA 4 line per register of the register table whose value differs
// and that B knows, with B's value, and a comment naming the fields that
// change and the clocks that the write moves on its own (from A's
// registers, in `wiring`). `beforeFile` and `afterFile` name the sources in the comments,
// their control characters escaped (printableText). Returns true when at
// least one register differs, or A gives a register that B does not (no
// write makes a register unknown again, so the DCD cannot take a board from
// A to B there: registersOnlyBeforeGives names them for a note).
// `violations`: the limits B breaks (written with --force), a comment line
// each after the header. A write that changes what a PLL's lock depends on
// (DIV_SELECT, NUM, DENOM, POWERDOWN, ENABLE) says so in its comment.
bool writeDcdDiff(const RegisterSet& before, const RegisterSet& after, const std::string& beforeFile,
                  const std::string& afterFile, Wiring wiring, const LineSink& sink,
                  const std::vector<std::string>& violations = {});

// The analog registers (by name) whose change between A and B makes a PLL
// lock again: a PLL control register's DIV_SELECT, POWERDOWN or ENABLE, or a
// fractional PLL's NUM or DENOM.
std::vector<std::string> relockedPlls(const RegisterSet& before, const RegisterSet& after);

// The registers of the register table that `before` gives and `after` does
// not, in table order.
std::vector<std::string> registersOnlyBeforeGives(const RegisterSet& before, const RegisterSet& after);
