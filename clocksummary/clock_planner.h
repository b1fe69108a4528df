#pragma once
// The clock planner: register field values that give clocks the rates asked
// for. Its freedom is every selector and divider on a target's path to its
// source and the gate on that path; with `allowPll`, also PLL_AUDIO and
// PLL_VIDEO (DIV_SELECT, NUM, DENOM, POST_DIV_SELECT, MISC2's divider) and
// the PFD fractions. A plan moves no running clock that is neither a target,
// below a target nor allowed to move, and breaks no limit the source keeps.
// Among such plans: the nearest rates, then the fewest running clocks moved
// (with --allow-move), then the fewest fields changed, then the lowest rates
// along the targets' paths, then the order of enumeration. A target that
// cannot have its own setting beside the others' (a 0 Hz target whose gate
// another target needs open) takes what theirs leave it: it does not sink
// the rest.
//
// Every rate comes from the summary's own walk (ClockView) over a scratch
// copy of the registers, each candidate written into it; the search is
// bounded by the fields on each target's path, pruned by the limits on it,
// and the fractional PLLs are solved in closed form.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "clock_summary.h"
#include "rate_limits.h"
#include "register_source.h"
#include "summary_diff.h"

struct PlanTarget {
    ClockId clock;
    std::uint32_t rate;  // Hz; 0: the clock stopped (its gate closed)
};

struct PlanQuestion {
    std::vector<PlanTarget> targets;
    std::vector<std::string> allowMove;  // label patterns of clocks that may move
    bool allowPll = false;
    wiring::PadRates pads;  // the CLK1 and CLK2 pad inputs' rates
};

// One register field the plan writes: the register's row of ccm::kRegisters,
// the field's name (a clock's label, or the analog field's name) and bits.
struct PlanFieldChange {
    std::size_t registerRow;
    std::string field;
    std::uint32_t shift;
    std::uint32_t width;
    bool beforeKnown;  // false: the source does not give the register
    std::uint32_t before;
    std::uint32_t after;
};

struct PlanMove {
    ClockId clock;
    ClockState before;
    ClockState after;
    bool allowed;  // matched an --allow-move pattern (not a target or below one)
};

struct PlanTargetResult {
    ClockId clock;
    std::uint32_t requested;
    std::uint32_t reached;
};

// Why a target is not met exactly: the nearest rate is all there is, or a
// nearer one would move a clock or break a limit.
enum class PlanObstacle {
    Unreachable,  // no setting of the fields on its path gives the rate
    WouldMove,    // a nearer setting moves a running clock (`clock`)
    BreaksLimit,  // a nearer setting breaks a limit
    SharedField,  // a nearer setting needs a field another target (`clock`) needs at another value
};

struct PlanReason {
    PlanObstacle obstacle;
    ClockId target;
    std::uint32_t nearerRate;  // WouldMove, BreaksLimit: the rate that was refused
    ClockId clock;             // WouldMove: the clock that would move; SharedField: the other target
    std::string message;       // one line, no line end
};

struct Plan {
    std::vector<PlanTargetResult> targets;
    std::vector<PlanFieldChange> fields;
    std::vector<PlanMove> moved;
    std::vector<PlanReason> reasons;
    // Limit findings of the planned state: those the source already had are
    // notes; the plan brings no new violation.
    std::vector<std::string> limitNotes;
    // Other things to know: an analog register the source does not give
    // that the plan writes whole.
    std::vector<std::string> notes;
    std::unique_ptr<RegisterSet> planned;

    bool exact() const;
};

// A target that no field can change: no selector, divider or gate on its
// path (and, without allowPll, no PFD or fractional PLL either).
bool isFixedClock(const ClockView& view, ClockId id, bool allowPll);

// Plans the question over `source` in `wiring`. The source is not changed;
// the plan's registers are `Plan::planned`.
Plan planClocks(const RegisterSet& source, Wiring wiring, const LimitSet& limits, const PlanQuestion& question);

// The error of a reached rate in parts per million of the requested one.
// A 0 Hz request has no ppm: any other rate misses it by a stand-in that
// only orders plans, and the reports give none.
double planErrorPpm(std::uint32_t requested, std::uint32_t reached);
