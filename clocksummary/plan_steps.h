#pragma once
// The planner's steps and what they share (clock_planner.h says what a plan
// is). A question is planned in four steps over one PlanContext:
//   1. each target's candidates: every setting of the fields on its path,
//      searched depth first (plan_candidates.cpp);
//   2. their evaluation: each setting's rate, error and changed fields, and
//      the quick checks that refuse it (plan_evaluation.cpp);
//   3. combining the targets' kept settings (plan_combine.cpp), each
//      combination that beats the best so far taken through
//   4. the final check: every clock of the planned state against the start
//      (plan_check.cpp);
// and the plan is then put together with its reasons (plan_assembly.cpp).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "clock_planner.h"
#include "pll_rates.h"
#include "summary_source.h"

namespace planner {

constexpr std::uint32_t kGateOn = 3;            // on in run and wait modes, as the boot ROM leaves gates
constexpr std::size_t kKeptCandidates = 64;     // per target: the best settings its own search keeps
constexpr std::uint64_t kFracDenominator = pll::kReferenceHz;  // NUM / DENOM in 24 MHz steps, before reducing
// PLL_AUDIO and PLL_VIDEO: DIV_SELECT 27..54 (kPllRanges) and NUM < DENOM
// give a loop of 27 × 24 MHz up to just under 55 × 24 MHz.
constexpr std::uint64_t kVcoMin = 27 * pll::kReferenceHz;
constexpr std::uint64_t kVcoMax = 55 * pll::kReferenceHz - 1;
// The steps the closed form takes through the rounding of the dividers
// below the PLL towards the output that gives the rate asked for.
constexpr int kPllSteps = 4;
constexpr std::uint32_t kPfdMultiplier = 18;  // a PFD's rate: its PLL's × 18 / FRAC
// The steps the combination of several targets' settings takes, at most.
constexpr std::size_t kCombineNodes = 200000;
// The settings the search for a refused nearer rate looks at, at most.
constexpr std::size_t kRefusalSearchLeaves = 20000;

// One register field a candidate writes: its row of ccm::kRegisters, its
// mask in place, its value, and the clock whose rate it sets (for what the
// write moves).
struct FieldWrite {
    std::size_t row;
    std::uint32_t shift;
    std::uint32_t mask;
    std::uint32_t value;
    ClockId owner;
};

inline bool sameField(const FieldWrite& a, const FieldWrite& b) { return a.row == b.row && a.shift == b.shift; }

inline std::uint32_t fieldOf(std::uint32_t word, std::uint32_t shift, std::uint32_t mask) { return (word & mask) >> shift; }

inline std::uint32_t maskOf(std::uint32_t shift, std::uint32_t width) {
    return (width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u) << shift;
}

// The analog fields the planner writes on a fractional PLL, by the
// hardware's names (pll::kAnalogFields), and the powering bits beside them.
struct PllRegisters {
    ClockId pll;
    pll::AudioVideo which;
    const char* control;
    const char* num;
    const char* denom;
    std::uint32_t misc2Shift;
    std::uint32_t misc2Width;
};

// clang-format off
inline constexpr PllRegisters kFractionalPlls[] = {
    // PLL        which                    control       NUM               DENOM              MISC2 divider bits
    {clk::PLL4,   pll::AudioVideo::Audio,  "PLL_AUDIO",  "PLL_AUDIO_NUM",  "PLL_AUDIO_DENOM",  15, 1},  // AUDIO_DIV
    {clk::PLL5,   pll::AudioVideo::Video,  "PLL_VIDEO",  "PLL_VIDEO_NUM",  "PLL_VIDEO_DENOM",  30, 2},  // VIDEO_DIV
};

// Control register fields of PLL_AUDIO and PLL_VIDEO.
constexpr std::uint32_t kDivSelectShift = 0,  kDivSelectWidth = 7;
constexpr std::uint32_t kPowerDownShift = 12;
constexpr std::uint32_t kEnableShift = 13;
constexpr std::uint32_t kBypassShift = 16;
constexpr std::uint32_t kPostDivShift = 19,   kPostDivWidth = 2;

// POST_DIV_SELECT and MISC2 values with their divisors (pll_rates.h), the
// reserved ones left out.
struct DividerValue { std::uint32_t value; std::uint32_t divisor; };
inline constexpr DividerValue kPostDividers[] = {{2, 1}, {1, 2}, {0, 4}};
inline constexpr DividerValue kAudioMisc2[] = {{0, 1}, {1, 2}};
inline constexpr DividerValue kVideoMisc2[] = {{0, 1}, {1, 2}, {3, 4}};
// clang-format on

// The fractional PLL or the PFD a clock is, or null.
const PllRegisters* fractionalPll(ClockId id);
const FieldRange* pfdRange(ClockId id);

// The error of a reached rate in parts per million of the requested one.
double errorPpm(std::uint32_t requested, std::uint32_t reached);

// A setting of the fields on one target's path, and how good it is.
struct Candidate {
    std::vector<FieldWrite> writes;  // every field on the chosen path, changed or not
    std::uint32_t rate = 0;
    double error = 0;  // ppm
    std::uint32_t moved = 0;  // running clocks it moves that are neither targets nor below one
    std::uint32_t changed = 0;
    std::uint64_t pathRates = 0;  // the rates along the chosen path, summed
};

// The nearest rate first, then the fewest running clocks moved (only
// --allow-move lets one move), then the fewest fields changed, then the
// lowest rates along the path.
inline bool better(const Candidate& a, const Candidate& b) {
    if (a.error != b.error) return a.error < b.error;
    if (a.moved != b.moved) return a.moved < b.moved;
    if (a.changed != b.changed) return a.changed < b.changed;
    return a.pathRates < b.pathRates;
}

// What stands in the way of a setting, found by the quick checks or the
// whole check of a plan.
struct Refusal {
    bool refused = false;
    PlanObstacle obstacle = PlanObstacle::Unreachable;
    ClockId clock = wiring::kNoClock;
    std::string message;
};

// What a target's search refused that was nearer than what it kept.
struct SearchNote {
    Candidate rejected;
    Refusal rejectedWhy;
    bool pllOnPath = false;  // a PFD or a fractional PLL: --allow-pll would add freedom
    bool gateOnPath = false;  // a gate that a 0 Hz target can close
};

// One target's search: its best settings, sorted by `better`, and what it
// refused.
struct TargetCandidates {
    std::vector<Candidate> kept;
    SearchNote note;
};

// The question's start, shared by every step: the source's registers, the
// registers the search starts from (with --allow-pll, the analog defaults
// filled in), the scratch copy each setting is written into with the view
// over it, and which running clocks may not move.
class PlanContext {
public:
    PlanContext(const RegisterSet& source, Wiring wiring, const LimitSet& limits, const PlanQuestion& question);

    const PlanQuestion& question() const { return question_; }
    const LimitSet& limits() const { return limits_; }
    const ClockView& view() const { return summary_->view(); }
    const SummarySource& summary() const { return *summary_; }
    const RegisterSet& original() const { return *original_; }
    const RegisterSet& start() const { return *start_; }
    const RegisterSet& scratch() const { return *scratch_; }
    std::uintptr_t ccmBase() const { return ccmBase_; }
    const ClockState& startState(ClockId id) const { return startStates_[id]; }
    bool allowed(ClockId id) const { return allowed_[id]; }

    std::uint32_t startValue(const FieldWrite& w) const { return fieldOf(start_->word(w.row), w.shift, w.mask); }
    // The fields written into the scratch registers, and back to the start.
    void apply(const FieldWrite& w);
    void restore(const FieldWrite& w);

    bool belowTarget(ClockId id) const;
    // A running clock that may not move.
    bool held(ClockId id) const { return held_[id]; }
    // The held clocks on or below `id`: what a change of its field moves.
    const std::vector<ClockId>& affected(ClockId id) const { return affected_[id]; }
    // A running clock that would be held but for --allow-move: its move
    // counts against a plan. The movable clocks on or below `id`.
    bool movable(ClockId id) const { return movable_[id]; }
    const std::vector<ClockId>& movableBelow(ClockId id) const { return movableBelow_[id]; }
    // The movable clocks among `clocks` whose state differs from the start
    // in the scratch registers.
    std::uint32_t movedCount(const std::vector<ClockId>& clocks) const;
    bool onHeldPath(ClockId id) const { return !affected_[id].empty(); }
    // A running limit violation the start already has.
    bool hadViolation(const LimitFinding& f) const;

    // The register field the view says a clock reads, as a write of `value`.
    bool ccmField(ClockId id, std::uint32_t value, FieldWrite& w) const;
    // Register rows of the fractional PLLs and the PFDs, looked up once: the
    // search writes them many times.
    const PllRegisters* fractional(ClockId id) const { return fractional_[id]; }
    const FieldRange* pfd(ClockId id) const { return pfd_[id]; }
    std::size_t pfdRow(ClockId id) const { return pfdRow_[id]; }
    // control, NUM, DENOM, MISC2
    const std::size_t* pllRows(const PllRegisters& p) const {
        return pllRows_[static_cast<std::size_t>(&p - kFractionalPlls)];
    }

private:
    static void fillAnalogDefaults(RegisterSet& registers, Wiring wiring);
    void markExempt();
    void mapAffected();
    std::vector<bool> heldClocks(bool honourAllowMove) const;

    const PlanQuestion& question_;
    const LimitSet& limits_;
    std::unique_ptr<RegisterSet> original_;
    std::unique_ptr<RegisterSet> start_;
    std::unique_ptr<RegisterSet> scratch_;
    std::unique_ptr<SummarySource> summary_;
    std::uintptr_t ccmBase_ = 0;
    std::vector<ClockState> startStates_;
    std::vector<LimitFinding> startViolations_;
    std::vector<bool> isTarget_;
    std::vector<bool> allowed_;
    std::vector<bool> running_;
    std::vector<bool> held_;  // running clocks that may not move
    std::vector<std::vector<ClockId>> affected_;
    std::vector<bool> movable_;
    std::vector<std::vector<ClockId>> movableBelow_;
    const PllRegisters* fractional_[wiring::kSiliconEnd] = {};
    const FieldRange* pfd_[wiring::kSiliconEnd] = {};
    std::size_t pfdRow_[wiring::kSiliconEnd] = {};
    std::size_t pllRows_[std::size(kFractionalPlls)][4] = {};
};

// Step 1: a target's candidates.
TargetCandidates searchTarget(PlanContext& context, const PlanTarget& target);

// Step 2: a setting the search reached (the fields on `stack`, written into
// the scratch registers), scored: its rate, error and changed fields.
Candidate scoreSetting(const PlanContext& context, const PlanTarget& target, const std::vector<FieldWrite>& stack);
// The running clocks such a setting moves that count against it.
std::uint32_t movedBy(const PlanContext& context, const std::vector<FieldWrite>& stack);
// The quick checks of such a setting: what its changed fields move, the
// limits on its path.
Refusal quickCheck(const PlanContext& context, const PlanTarget& target, const std::vector<FieldWrite>& stack,
                   const std::vector<ClockId>& path);

// Step 3: the best combination of one kept setting per target.
struct Score {
    std::uint32_t missed = 0;  // targets not met exactly
    double error = 0;          // summed ppm
    std::uint32_t moved = 0;   // running clocks moved that are neither targets nor below one
    std::uint32_t changed = 0;
    std::uint64_t pathRates = 0;
};

// Each target's setting in a combination; null where the target takes
// what the other targets' settings leave it (its own would conflict with
// theirs), so that one target out of reach does not sink the others.
struct Combination {
    bool found = false;
    Score best;
    std::vector<FieldWrite> writes;
    std::vector<const Candidate*> chosen;  // empty when none was found
};

// Combines the targets' settings; a combination the final check refuses is
// noted in the targets' SearchNotes.
Combination combineTargets(PlanContext& context, std::vector<TargetCandidates>& targets);

// Step 4: the final check of a combination's writes, with the running
// clocks the plan moves (`moved`) and the rate each target reaches.
struct WholeCheck {
    Refusal why;
    std::uint32_t moved = 0;
};
WholeCheck checkWholePlan(PlanContext& context, const std::vector<FieldWrite>& writes);
// The rates the targets reach with `writes`, in the question's order.
std::vector<std::uint32_t> targetRates(PlanContext& context, const std::vector<FieldWrite>& writes);

// A clock of the DDR controller: a plan never suggests moving one.
bool isDdrClock(ClockId id);

// The plan of the chosen combination, with each missed target's reason.
Plan assemblePlan(PlanContext& context, const std::vector<TargetCandidates>& targets, const Combination& best);

}  // namespace planner
