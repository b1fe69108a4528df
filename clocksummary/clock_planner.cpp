#include "clock_planner.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

#include "clock_filter.h"
#include "number_text.h"
#include "summary_source.h"

namespace {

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

bool sameField(const FieldWrite& a, const FieldWrite& b) { return a.row == b.row && a.shift == b.shift; }

std::uint32_t fieldOf(std::uint32_t word, std::uint32_t shift, std::uint32_t mask) { return (word & mask) >> shift; }

std::uint32_t maskOf(std::uint32_t shift, std::uint32_t width) {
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
constexpr PllRegisters kFractionalPlls[] = {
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
constexpr DividerValue kPostDividers[] = {{2, 1}, {1, 2}, {0, 4}};
constexpr DividerValue kAudioMisc2[] = {{0, 1}, {1, 2}};
constexpr DividerValue kVideoMisc2[] = {{0, 1}, {1, 2}, {3, 4}};
// clang-format on

const PllRegisters* fractionalPll(ClockId id) {
    for (const PllRegisters& p : kFractionalPlls) {
        if (p.pll == id) return &p;
    }
    return nullptr;
}

const FieldRange* pfdRange(ClockId id) {
    for (const FieldRange& r : kPllRanges) {
        if (r.source == id && std::string(r.field).find("PFD") == 0) return &r;
    }
    return nullptr;
}

double errorPpm(std::uint32_t requested, std::uint32_t reached) {
    const double miss = std::fabs(double(reached) - double(requested));
    if (requested == 0) return reached == 0 ? 0.0 : 1e12;
    return miss * 1e6 / double(requested);
}

// A setting of the fields on one target's path, and how good it is.
struct Candidate {
    std::vector<FieldWrite> writes;  // every field on the chosen path, changed or not
    std::uint32_t rate = 0;
    double error = 0;  // ppm
    std::uint32_t changed = 0;
    std::uint64_t pathRates = 0;  // the rates along the chosen path, summed
};

bool better(const Candidate& a, const Candidate& b) {
    if (a.error != b.error) return a.error < b.error;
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

class Planner {
public:
    Planner(const RegisterSet& source, Wiring wiring, const LimitSet& limits, const PlanQuestion& question)
        : question_(question), limits_(limits) {
        original_ = std::make_unique<RegisterSet>(source);
        start_ = std::make_unique<RegisterSet>(source);
        if (question.allowPll) fillAnalogDefaults(*start_, wiring);
        scratch_ = std::make_unique<RegisterSet>(*start_);
        summary_ = std::make_unique<SummarySource>(*scratch_, wiring);
        ccmBase_ = reinterpret_cast<std::uintptr_t>(scratch_->ccm.words);
        for (ClockId id : view().ids()) startStates_.push_back(clockStateOf(view(), id));
        for (const LimitFinding& f : checkLimits(view(), summary_->sources(), limits_)) {
            if (f.running) startViolations_.push_back(f);
        }
        markExempt();
        mapAffected();
        // Register rows looked up once: the search writes them many times.
        for (ClockId id : view().ids()) {
            fractional_[id] = fractionalPll(id);
            pfd_[id] = pfdRange(id);
            if (pfd_[id] != nullptr) pfdRow_[id] = ccm::rowOf(pfd_[id]->registerName);
        }
        for (std::size_t i = 0; i < std::size(kFractionalPlls); ++i) {
            const PllRegisters& p = kFractionalPlls[i];
            pllRows_[i][0] = ccm::rowOf(p.control);
            pllRows_[i][1] = ccm::rowOf(p.num);
            pllRows_[i][2] = ccm::rowOf(p.denom);
            pllRows_[i][3] = ccm::rowOf("MISC2");
        }
    }

    Plan run() {
        for (const PlanTarget& target : question_.targets) lists_.push_back(search(target));
        combine(lists_);
        return assemble();
    }

private:
    const ClockView& view() const { return summary_->view(); }

    // The analog registers of PLL_AUDIO, PLL_VIDEO and the PFDs that the
    // source does not give start from values that keep their rates (the
    // nominal ones) while the search may change them; a group whose values
    // would change a clock (a nominal constant the registers cannot give)
    // stays unknown, and so out of the plan's reach.
    static void fillAnalogDefaults(RegisterSet& registers, Wiring wiring) {
        std::vector<ClockState> states;
        {
            auto copy = std::make_unique<RegisterSet>(registers);
            const SummarySource before(*copy, wiring);
            for (ClockId id : before.view().ids()) states.push_back(clockStateOf(before.view(), id));
        }
        for (const char* group : {"PLL4", "PLL5", "PFD_480", "PFD_528"}) {
            auto filled = std::make_unique<RegisterSet>(registers);
            for (const pll::RunningDefault& d : pll::kRunningDefaults) {
                const std::size_t row = ccm::rowOf(d.registerName);
                if (std::string(d.group) != group || filled->known.test(row)) continue;
                filled->word(row) = d.value;
                filled->known.set(row);
            }
            const SummarySource after(*filled, wiring);
            bool same = true;
            for (ClockId id = 0; id < after.view().end() && same; ++id) same = clockStateOf(after.view(), id) == states[id];
            if (same) registers = *filled;
        }
    }

    // Targets, the clocks below them, and the clocks allowed to move.
    void markExempt() {
        isTarget_.assign(view().end(), false);
        for (const PlanTarget& t : question_.targets) isTarget_[t.clock] = true;
        allowed_.assign(view().end(), false);
        for (ClockId id : view().ids()) {
            for (const std::string& pattern : question_.allowMove) {
                if (labelMatches(pattern, view().label(id))) allowed_[id] = true;
            }
        }
    }

    bool belowTarget(ClockId id) const {
        for (ClockId on = id; on != wiring::kNoClock; on = view().parent(on)) {
            if (isTarget_[on]) return true;
        }
        return false;
    }

    // The running clocks that may not move: each running clock that feeds a
    // gate that is on and is neither a target, below one, nor allowed to
    // move (a clock that feeds only targets moves with them), unless it is
    // allowed itself. For each clock, those of them on or below it now.
    void mapAffected() {
        running_ = clocksInUse(view());
        held_.assign(view().end(), false);
        for (ClockId gate : view().ids()) {
            if (view().kind(gate) != ClockKind::Gate || !running_[gate]) continue;
            if (allowed_[gate] || belowTarget(gate)) continue;
            for (ClockId on = gate; on != wiring::kNoClock; on = view().parent(on)) {
                if (!allowed_[on] && !belowTarget(on)) held_[on] = true;
            }
        }
        affected_.assign(view().end(), {});
        for (ClockId id : view().ids()) {
            if (!held_[id]) continue;
            for (ClockId on = id; on != wiring::kNoClock; on = view().parent(on)) affected_[on].push_back(id);
        }
    }

    // --- the search for one target ---------------------------------------

    struct TargetSearch {
        PlanTarget target;
        // False: a field whose change would move a held clock keeps its
        // value, and so does everything above it that only such a field
        // reaches. True: every value, for the reason a nearer rate is refused.
        bool freeHeld = false;
        std::size_t leaves = 0;
        std::vector<FieldWrite> stack;
        std::vector<ClockId> path;
        std::vector<Candidate> kept;
        Candidate rejected;  // the best setting the quick checks refused
        Refusal rejectedWhy;
        bool pllOnPath = false;  // a PFD or a fractional PLL: --allow-pll would add freedom
    };

    std::uint32_t startValue(const FieldWrite& w) const { return fieldOf(start_->word(w.row), w.shift, w.mask); }

    void apply(const FieldWrite& w) {
        std::uint32_t& word = scratch_->word(w.row);
        word = (word & ~w.mask) | ((w.value << w.shift) & w.mask);
    }
    void restore(const FieldWrite& w) {
        std::uint32_t& word = scratch_->word(w.row);
        word = (word & ~w.mask) | (start_->word(w.row) & w.mask);
    }

    void push(TargetSearch& s, const FieldWrite& w) {
        s.stack.push_back(w);
        apply(w);
    }
    void pop(TargetSearch& s) {
        restore(s.stack.back());
        s.stack.pop_back();
    }

    // The register field the view says a clock reads, as a write of `value`.
    bool ccmField(ClockId id, std::uint32_t value, FieldWrite& w) const {
        ClockField field;
        if (!view().field(id, field)) return false;
        const std::uint32_t offset = static_cast<std::uint32_t>(field.address - ccmBase_);
        for (std::size_t row = 0; row < ccm::kRegisterCount; ++row) {
            const ccm::Register& r = ccm::kRegisters[row];
            if (r.block == ccm::Block::Ccm && r.offset == offset) {
                w = {row, field.shift, field.mask, value, id};
                return true;
            }
        }
        return false;
    }

    std::vector<Candidate> search(const PlanTarget& target) {
        TargetSearch s;
        s.target = target;
        s.rejected.error = 1e300;
        walk(s, target.clock);
        std::sort(s.kept.begin(), s.kept.end(), better);
        if (s.kept.empty() || s.kept.front().error != 0) {
            // Not exact without moving a held clock: the fields that would
            // move one, searched only for what stands in the way, up to a
            // bound, and no further once a refused setting is exact.
            std::vector<Candidate> kept = std::move(s.kept);
            s.kept.clear();
            s.freeHeld = true;
            s.leaves = 0;
            walk(s, target.clock);
            s.kept = std::move(kept);
        }
        searches_.push_back({s.rejected, s.rejectedWhy, s.pllOnPath});
        return std::move(s.kept);
    }

    // Down the path from the target to its source, every value of every
    // field on it; a leaf is a complete setting.
    bool held(ClockId id) const { return !affected_[id].empty(); }

    bool searchDone(const TargetSearch& s) const {
        return s.freeHeld && (s.leaves >= kRefusalSearchLeaves || (s.rejectedWhy.refused && s.rejected.error == 0));
    }

    // The only value a field keeps in the first search: its own.
    bool fixedHere(const TargetSearch& s, ClockId id) const { return !s.freeHeld && held(id); }

    void walk(TargetSearch& s, ClockId id) {
        if (searchDone(s)) return;
        if (!view().contains(id)) {  // an oscillator, or no parent
            leaf(s);
            return;
        }
        s.path.push_back(id);
        s.pllOnPath = s.pllOnPath || fractional_[id] != nullptr || pfd_[id] != nullptr;
        FieldWrite w{};
        const bool free = !fixedHere(s, id);
        const PllRegisters* fractional = question_.allowPll && free ? fractional_[id] : nullptr;
        const FieldRange* pfd = question_.allowPll && free ? pfd_[id] : nullptr;
        if (fractional != nullptr) {
            solvePll(s, *fractional);
        } else if (pfd != nullptr) {
            for (std::uint32_t frac : pfdFractions(s, id, *pfd)) {
                push(s, {pfdRow_[id], pfd->shift, maskOf(pfd->shift, pfd->width), frac, id});
                walk(s, view().parent(id));
                pop(s);
            }
        } else if (view().kind(id) == ClockKind::Gate && ccmField(id, 0, w)) {
            if (s.target.rate == 0) {
                push(s, w);  // closed: nothing above it counts
                leaf(s);
                pop(s);
            } else {
                w.value = startValue(w) != 0 ? startValue(w) : kGateOn;
                push(s, w);
                walk(s, view().parent(id));
                pop(s);
            }
        } else if (view().kind(id) == ClockKind::Selector && ccmField(id, 0, w)) {
            for (std::uint32_t k = 0; k < view().inputCount(id); ++k) {
                const ClockId input = view().input(id, k);
                if (input == wiring::kNoClock || k > (w.mask >> w.shift)) continue;
                if (!free && k != startValue(w)) continue;
                w.value = k;
                push(s, w);
                walk(s, input);
                pop(s);
            }
        } else if (ccmField(id, 0, w)) {  // a divider
            for (std::uint32_t v = 0; v <= (w.mask >> w.shift); ++v) {
                if (!free && v != startValue(w)) continue;
                w.value = v;
                push(s, w);
                walk(s, view().parent(id));
                pop(s);
            }
        } else {
            walk(s, view().parent(id));
        }
        s.path.pop_back();
    }

    // The PFD fractions worth trying: the PFD's rate falls as FRAC grows
    // (PLL × 18 / FRAC), so the nearest rate is at one of the two whole
    // fractions around the one the path below needs, found from one probe
    // of the path's division; and the fraction the PFD has, which changes
    // no field. Only while the PLL above it keeps its rate; else all of them.
    std::vector<std::uint32_t> pfdFractions(TargetSearch& s, ClockId id, const FieldRange& pfd) {
        const FieldWrite probe{pfdRow_[id], pfd.shift, maskOf(pfd.shift, pfd.width), kPfdMultiplier, id};
        const std::uint32_t own = startValue(probe);
        std::vector<std::uint32_t> fractions;
        push(s, probe);
        const std::uint32_t pfdRate = view().rate(id);
        const std::uint32_t probeRate = view().rate(s.target.clock);
        pop(s);
        const ClockId pllId = view().parent(id);
        const bool pllFixed = pllId >= kClockCount || fractional_[pllId] == nullptr;
        if (probeRate == 0 || s.target.rate == 0 || !pllFixed) {
            for (std::uint32_t frac = pfd.min; frac <= pfd.max; ++frac) fractions.push_back(frac);
            return fractions;
        }
        // PFD rate = rate × division; FRAC = PLL × 18 / PFD rate.
        const double division = double(pfdRate) / double(probeRate);
        const double exact = double(pfdRate) * kPfdMultiplier / (double(s.target.rate) * division);
        for (const double f : {std::floor(exact), std::ceil(exact), double(own)}) {
            const auto frac = static_cast<std::uint32_t>(std::clamp(f, double(pfd.min), double(pfd.max)));
            if (std::find(fractions.begin(), fractions.end(), frac) == fractions.end()) fractions.push_back(frac);
        }
        return fractions;
    }

    // PLL_AUDIO or PLL_VIDEO for the rate the path below it needs: for each
    // post divider and MISC2 divider, the loop rate from the path's
    // division (measured once), then the outputs around it through the
    // dividers' rounding. NUM / DENOM take any loop rate in whole Hz.
    void solvePll(TargetSearch& s, const PllRegisters& p) {
        const bool audio = p.which == pll::AudioVideo::Audio;
        const DividerValue* misc2 = audio ? kAudioMisc2 : kVideoMisc2;
        const std::size_t misc2Count = audio ? std::size(kAudioMisc2) : std::size(kVideoMisc2);
        for (const DividerValue& post : kPostDividers) {
            for (std::size_t m = 0; m < misc2Count; ++m) {
                const std::uint64_t d = std::uint64_t{post.divisor} * misc2[m].divisor;
                const std::uint64_t lowest = (kVcoMin + d - 1) / d;
                const std::uint64_t highest = kVcoMax / d;
                // The division below the PLL, from one output.
                const std::uint64_t probe = (lowest + highest) / 2;
                setPll(s, p, probe * d, post.value, misc2[m].value);
                const std::uint32_t probeRate = view().rate(s.target.clock);
                unsetPll(s);
                if (probeRate == 0) continue;
                // Output over target rate, as the dividers below divide; a
                // few steps through their rounding, then the outputs on
                // either side of the best.
                const double division = double(probe) / double(probeRate);
                const auto clampOutput = [&](double f) {
                    return std::clamp<std::int64_t>(std::llround(f), std::int64_t(lowest), std::int64_t(highest));
                };
                // First the output that is the rate times the whole division
                // (or the half-whole one of the LVDS dividers' 3.5): the
                // clock then runs at the rate itself, not only at a rate the
                // rounding up of the dividers reports as it.
                bool whole = false;
                for (const double steps : {1.0, 2.0}) {
                    const double exactDivision = double(std::llround(division * steps)) / steps;
                    const double output = double(s.target.rate) * exactDivision;
                    if (output != std::floor(output) || output < double(lowest) || output > double(highest)) continue;
                    setPll(s, p, std::uint64_t(output) * d, post.value, misc2[m].value);
                    whole = view().rate(s.target.clock) == s.target.rate;
                    if (whole) leaf(s);
                    unsetPll(s);
                    if (whole) break;
                }
                if (whole) continue;
                std::int64_t f = clampOutput(double(s.target.rate) * division);
                std::int64_t bestOutput = f;
                double bestError = 1e300;
                for (int step = 0; step < kPllSteps; ++step) {
                    setPll(s, p, std::uint64_t(f) * d, post.value, misc2[m].value);
                    const std::uint32_t rate = view().rate(s.target.clock);
                    unsetPll(s);
                    const double error = errorPpm(s.target.rate, rate);
                    if (error < bestError) {
                        bestError = error;
                        bestOutput = f;
                    }
                    if (rate == s.target.rate) break;
                    const std::int64_t next = clampOutput(double(f) + (double(s.target.rate) - double(rate)) * division);
                    if (next == f) break;
                    f = next;
                }
                for (std::int64_t out = bestOutput - 1; out <= bestOutput + 1; ++out) {
                    if (out < std::int64_t(lowest) || out > std::int64_t(highest)) continue;
                    setPll(s, p, std::uint64_t(out) * d, post.value, misc2[m].value);
                    leaf(s);
                    unsetPll(s);
                }
            }
        }
    }

    // The writes that set a fractional PLL's loop to `vco` Hz, running.
    void setPll(TargetSearch& s, const PllRegisters& p, std::uint64_t vco, std::uint32_t post, std::uint32_t misc2) {
        const std::size_t which = static_cast<std::size_t>(&p - kFractionalPlls);
        const std::size_t control = pllRows_[which][0];
        const std::size_t numRow = pllRows_[which][1];
        const std::size_t denomRow = pllRows_[which][2];
        const std::uint32_t divSelect = static_cast<std::uint32_t>(vco / pll::kReferenceHz);
        const std::uint64_t rest = vco % pll::kReferenceHz;  // reference × NUM / DENOM
        // The source's DENOM where it gives the rest exactly, else the
        // smallest fraction of it.
        std::uint64_t denom = start_->word(denomRow);
        std::uint64_t num = 0;
        if (denom != 0 && denom < (1u << 30) && (rest * denom) % pll::kReferenceHz == 0) {
            num = rest * denom / pll::kReferenceHz;
        } else {
            const std::uint64_t g = std::gcd(rest, kFracDenominator);
            num = rest / g;
            denom = kFracDenominator / g;
        }
        const FieldWrite writes[] = {
            {control, kDivSelectShift, maskOf(kDivSelectShift, kDivSelectWidth), divSelect, p.pll},
            {control, kPowerDownShift, maskOf(kPowerDownShift, 1), 0, p.pll},
            {control, kEnableShift, maskOf(kEnableShift, 1), 1, p.pll},
            {control, kBypassShift, maskOf(kBypassShift, 1), 0, p.pll},
            {control, kPostDivShift, maskOf(kPostDivShift, kPostDivWidth), post, p.pll},
            {numRow, 0, 0xFFFFFFFFu, static_cast<std::uint32_t>(num), p.pll},
            {denomRow, 0, 0xFFFFFFFFu, static_cast<std::uint32_t>(denom), p.pll},
            {pllRows_[which][3], p.misc2Shift, maskOf(p.misc2Shift, p.misc2Width), misc2, p.pll},
        };
        pllWrites_ = std::size(writes);
        for (const FieldWrite& w : writes) push(s, w);
    }
    void unsetPll(TargetSearch& s) {
        for (std::size_t i = 0; i < pllWrites_; ++i) pop(s);
    }

    // A complete setting: its rate, and the quick checks (what its changed
    // fields move, the limits on its path) before it may be kept.
    void leaf(TargetSearch& s) {
        ++s.leaves;
        Candidate c;
        c.rate = view().rate(s.target.clock);
        c.error = errorPpm(s.target.rate, c.rate);
        for (const FieldWrite& w : s.stack) c.changed += startValue(w) != w.value ? 1u : 0u;
        if (s.kept.size() >= kKeptCandidates) {
            const Candidate& worst = s.kept.back();
            if (c.error > worst.error || (c.error == worst.error && c.changed >= worst.changed)) return;
        }
        const Refusal why = quickCheck(s);
        if (why.refused) {
            if (c.error < s.rejected.error || (c.error == s.rejected.error && c.changed < s.rejected.changed)) {
                s.rejected = c;
                s.rejectedWhy = why;
            }
            return;
        }
        for (ClockId id : s.path) c.pathRates += view().rate(id);
        c.writes = s.stack;
        // Kept sorted; equal ones in the order found.
        const auto at = std::upper_bound(s.kept.begin(), s.kept.end(), c, better);
        s.kept.insert(at, std::move(c));
        if (s.kept.size() > kKeptCandidates) s.kept.pop_back();
    }

    Refusal quickCheck(const TargetSearch& s) const {
        Refusal why;
        for (const FieldWrite& w : s.stack) {
            if (startValue(w) == w.value) continue;
            // Named by a gate that would move where there is one: the
            // clock a board engineer knows, and the one --allow-move needs.
            for (ClockId moved : affected_[w.owner]) {
                if (why.refused && view().kind(why.clock) == ClockKind::Gate) break;
                why.refused = true;
                why.obstacle = PlanObstacle::WouldMove;
                why.clock = moved;
            }
            if (why.refused) return why;
        }
        if (s.target.rate == 0) return why;
        for (ClockId id : s.path) {
            const RateLimit* limit = limits_.limitOf(id);
            if (limit == nullptr) continue;
            const std::uint32_t rate = view().rate(id);
            if (rate > limit->maxHz || (rate != 0 && rate < limit->minHz)) {
                why.refused = true;
                why.obstacle = PlanObstacle::BreaksLimit;
                why.clock = id;
                why.message = std::string(view().label(id)) + " at " + std::to_string(rate) + " Hz is outside " +
                              (limit->minHz != 0 ? std::to_string(limit->minHz) + "-" : "its limit ") +
                              std::to_string(limit->maxHz) + " Hz";
                return why;
            }
        }
        return why;
    }

    // --- the targets together --------------------------------------------

    struct Score {
        std::uint32_t missed = 0;  // targets not met exactly
        double error = 0;          // summed ppm
        std::uint32_t changed = 0;
        std::uint64_t pathRates = 0;
    };

    // Summed ppm that differ only by the order of the additions are equal.
    static bool sameError(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b)); }

    // -1 nearer, 0 as near, 1 farther: missed targets, then summed error.
    static int compareNearness(const Score& a, const Score& b) {
        if (a.missed != b.missed) return a.missed < b.missed ? -1 : 1;
        if (sameError(a.error, b.error)) return 0;
        return a.error < b.error ? -1 : 1;
    }

    static bool lower(const Score& a, const Score& b) {
        if (const int nearness = compareNearness(a, b); nearness != 0) return nearness < 0;
        if (a.changed != b.changed) return a.changed < b.changed;
        return a.pathRates < b.pathRates;
    }

    static std::uint32_t changedCount(const std::vector<FieldWrite>& writes, const Planner& p) {
        std::uint32_t n = 0;
        for (const FieldWrite& w : writes) n += p.startValue(w) != w.value ? 1u : 0u;
        return n;
    }

    // Branch and bound over one kept setting per target, in the order each
    // target's search sorted them: settings that write one field two ways
    // do not go together; the first combination that beats the best so far
    // is checked whole. Bounded: many targets with many settings as near as
    // each other stop after kCombineNodes steps with the best found so far.
    void combine(const std::vector<std::vector<Candidate>>& lists) {
        const std::size_t n = lists.size();
        std::vector<double> minError(n + 1, 0.0);
        std::vector<std::uint32_t> minMissed(n + 1, 0);
        for (std::size_t i = n; i-- > 0;) {
            double e = 1e300;
            std::uint32_t missed = 1;
            for (const Candidate& c : lists[i]) {
                e = std::min(e, c.error);
                if (c.error == 0) missed = 0;
            }
            if (lists[i].empty()) e = 0;
            minError[i] = minError[i + 1] + e;
            minMissed[i] = minMissed[i + 1] + missed;
        }
        std::vector<FieldWrite> writes;
        std::vector<const Candidate*> chosen(n, nullptr);
        std::size_t nodes = 0;
        bestFound_ = false;
        std::function<void(std::size_t, Score)> step = [&](std::size_t i, Score partial) {
            if (i == n) {
                partial.changed = changedCount(writes, *this);
                if (bestFound_ && !lower(partial, best_)) return;
                Refusal why = wholeCheck(writes);
                if (why.refused) {
                    noteWholeRefusal(chosen, why);
                    return;
                }
                best_ = partial;
                bestWrites_ = writes;
                bestChosen_ = chosen;
                bestFound_ = true;
                return;
            }
            for (const Candidate& c : lists[i]) {
                Score next = partial;
                next.missed += c.error == 0 ? 0 : 1;
                next.error += c.error;
                next.pathRates += c.pathRates;
                if (nodes >= kCombineNodes) return;
                ++nodes;
                if (bestFound_) {
                    Score bound = next;
                    bound.missed += minMissed[i + 1];
                    bound.error += minError[i + 1];
                    const int nearness = compareNearness(bound, best_);
                    // The list is sorted by error: the rest are no nearer.
                    if (nearness > 0) break;
                    if (nearness == 0) {
                        // Equal nearness: no more fields than the best.
                        const std::size_t mark = writes.size();
                        appendNew(writes, c.writes);
                        const bool more = changedCount(writes, *this) > best_.changed;
                        writes.resize(mark);
                        if (more) continue;
                    }
                }
                if (conflicts(writes, c.writes)) continue;
                const std::size_t mark = writes.size();
                appendNew(writes, c.writes);
                chosen[i] = &c;
                step(i + 1, next);
                writes.resize(mark);
            }
        };
        step(0, Score{});
    }

    static bool conflicts(const std::vector<FieldWrite>& have, const std::vector<FieldWrite>& add) {
        for (const FieldWrite& a : add) {
            for (const FieldWrite& h : have) {
                if (sameField(a, h) && a.value != h.value) return true;
            }
        }
        return false;
    }

    static void appendNew(std::vector<FieldWrite>& have, const std::vector<FieldWrite>& add) {
        const std::size_t before = have.size();
        for (const FieldWrite& a : add) {
            bool present = false;
            for (std::size_t i = 0; i < before && !present; ++i) present = sameField(a, have[i]);
            if (!present) have.push_back(a);
        }
    }

    // Every clock of the planned state against the start: what moves that
    // may not, and the limits that the start keeps and the plan breaks.
    Refusal wholeCheck(const std::vector<FieldWrite>& writes) {
        for (const FieldWrite& w : writes) apply(w);
        Refusal why;
        // Gates first: a moving gate names the clock --allow-move needs.
        for (int gatesFirst = 1; gatesFirst >= 0 && !why.refused; --gatesFirst) {
            for (ClockId id = 0; id < view().end() && !why.refused; ++id) {
                if ((view().kind(id) == ClockKind::Gate) != (gatesFirst == 1)) continue;
                if (!held_[id] || clockStateOf(view(), id) == startStates_[id]) continue;
                why = {true, PlanObstacle::WouldMove, id, ""};
            }
        }
        if (!why.refused) {
            for (const LimitFinding& f : checkLimits(view(), summary_->sources(), limits_)) {
                if (!f.running || hadViolation(f)) continue;
                why = {true, PlanObstacle::BreaksLimit, f.clock, f.message};
                break;
            }
        }
        for (const FieldWrite& w : writes) restore(w);
        return why;
    }

    bool hadViolation(const LimitFinding& f) const {
        return std::any_of(startViolations_.begin(), startViolations_.end(),
                           [&](const LimitFinding& s) { return s.kind == f.kind && s.clock == f.clock; });
    }

    void noteWholeRefusal(const std::vector<const Candidate*>& chosen, const Refusal& why) {
        for (std::size_t i = 0; i < chosen.size(); ++i) {
            SearchNote& note = searches_[i];
            const Candidate& c = *chosen[i];
            if (c.error < note.rejected.error || (c.error == note.rejected.error && c.changed < note.rejected.changed)) {
                note.rejected = c;
                note.rejectedWhy = why;
            }
        }
    }

    // --- the plan -----------------------------------------------------------

    Plan assemble() {
        Plan plan;
        plan.planned = std::make_unique<RegisterSet>(*original_);
        for (const FieldWrite& w : bestWrites_) apply(w);
        // The planned registers: the start's words with the plan's fields;
        // an analog register the source does not give stays unknown unless
        // the plan changes a register of its PLL.
        for (std::size_t row = 0; row < ccm::kRegisterCount; ++row) {
            const bool known = start_->known.test(row);
            if (!known) continue;
            if (original_->known.test(row) || scratch_->word(row) != start_->word(row)) {
                plan.planned->word(row) = scratch_->word(row);
                plan.planned->known.set(row);
            }
        }
        keepPllRegistersTogether(*plan.planned);
        for (std::size_t row = 0; row < ccm::kRegisterCount; ++row) {
            if (!plan.planned->known.test(row) || original_->known.test(row)) continue;
            plan.notes.push_back(std::string(ccm::kRegisters[row].name) +
                                 " is not in the source: the plan writes it whole, as " +
                                 hex32(plan.planned->word(row)) +
                                 " (give the board's analog block with --analog to keep its other bits)");
        }

        for (const PlanTarget& t : question_.targets)
            plan.targets.push_back({t.clock, t.rate, view().rate(t.clock)});
        collectFieldChanges(*plan.planned, plan.fields);
        for (ClockId id : view().ids()) {
            const ClockState after = clockStateOf(view(), id);
            if (after == startStates_[id]) continue;
            plan.moved.push_back({id, startStates_[id], after, allowed_[id] && !belowTarget(id)});
        }
        for (const LimitFinding& f : checkLimits(view(), summary_->sources(), limits_)) {
            if (f.running) plan.limitNotes.push_back(f.message + " (so in the source already)");
        }
        for (std::size_t i = 0; i < question_.targets.size(); ++i) addReason(plan, i);
        for (const FieldWrite& w : bestWrites_) restore(w);
        return plan;
    }

    // A PLL whose registers the plan writes in part needs all of its
    // registers in the DCD: the others as the search started from them.
    void keepPllRegistersTogether(RegisterSet& planned) const {
        for (const pll::RunningDefault& d : pll::kRunningDefaults) {
            const std::size_t row = ccm::rowOf(d.registerName);
            // MISC2 serves both PLLs: it brings neither's other registers.
            if (std::string(d.registerName) == "MISC2") continue;
            if (!planned.known.test(row) || original_->known.test(row)) continue;
            for (const pll::RunningDefault& sibling : pll::kRunningDefaults) {
                if (std::string(sibling.group) != d.group) continue;
                const std::size_t other = ccm::rowOf(sibling.registerName);
                if (planned.known.test(other)) continue;
                planned.word(other) = start_->word(other);
                planned.known.set(other);
            }
        }
    }

    void collectFieldChanges(const RegisterSet& planned, std::vector<PlanFieldChange>& out) const {
        for (std::size_t row = 0; row < ccm::kRegisterCount; ++row) {
            if (!planned.known.test(row)) continue;
            const bool beforeKnown = original_->known.test(row);
            const std::uint32_t before = original_->word(row);
            const std::uint32_t after = planned.word(row);
            if (beforeKnown && before == after) continue;
            const ccm::Register& r = ccm::kRegisters[row];
            std::uint32_t named = 0;
            const auto add = [&](const std::string& name, std::uint32_t shift, std::uint32_t width) {
                const std::uint32_t mask = maskOf(shift, width);
                named |= mask;
                const std::uint32_t a = fieldOf(before, shift, mask);
                const std::uint32_t b = fieldOf(after, shift, mask);
                if (beforeKnown && a == b) return;
                out.push_back({row, name, shift, width, beforeKnown, a, b});
            };
            if (r.block == ccm::Block::Ccm) {
                for (ClockId id : view().ids()) {
                    ClockField f;
                    if (!view().field(id, f) || f.address != ccmBase_ + r.offset) continue;
                    std::uint32_t width = 0;
                    for (std::uint32_t m = f.mask >> f.shift; m != 0; m >>= 1) ++width;
                    add(view().label(id), f.shift, width);
                }
            } else {
                // POWERDOWN is a row of the table.
                for (const pll::AnalogField& f : pll::kAnalogFields) {
                    if (std::string(f.registerName) == r.name) add(f.name, f.shift, f.width);
                }
            }
            // Bits outside the named fields: as a field of their own.
            const std::uint32_t other = (beforeKnown ? (before ^ after) : after) & ~named;
            if (other != 0) out.push_back({row, "other bits", 0, 32, beforeKnown, before & ~named, after & ~named});
        }
    }

    void addReason(Plan& plan, std::size_t i) const {
        const PlanTargetResult& result = plan.targets[i];
        if (result.reached == result.requested) return;
        const SearchNote& note = searches_[i];
        const std::string label = view().label(result.clock);
        const double reachedError = errorPpm(result.requested, result.reached);
        PlanReason reason{PlanObstacle::Unreachable, result.clock, 0, wiring::kNoClock, ""};
        ClockId sharedClock = wiring::kNoClock;
        std::size_t other = 0;
        if (note.rejectedWhy.refused && note.rejected.error < reachedError) {
            reason.obstacle = note.rejectedWhy.obstacle;
            reason.nearerRate = note.rejected.rate;
            reason.clock = note.rejectedWhy.clock;
            const std::string nearer = std::to_string(note.rejected.rate) + " Hz";
            if (reason.obstacle == PlanObstacle::WouldMove) {
                reason.message = label + ": " + nearer + " would move " + view().label(reason.clock) +
                                 ", a running clock (--allow-move " + view().label(reason.clock) + " lets it)";
            } else {
                reason.message = label + ": " + nearer + " would break a limit: " + note.rejectedWhy.message;
            }
        } else if (const Candidate* nearer = nullptr; sharedField(i, nearer, sharedClock, other)) {
            reason.obstacle = PlanObstacle::SharedField;
            reason.nearerRate = nearer->rate;
            reason.clock = question_.targets[other].clock;
            reason.message = label + ": " + std::to_string(nearer->rate) + " Hz needs " +
                             view().label(sharedClock) + " set otherwise than " +
                             view().label(question_.targets[other].clock) + " at " +
                             std::to_string(question_.targets[other].rate) + " Hz needs it (a field both paths share)";
        } else {
            reason.message = label + ": no setting of the fields on its path gives " +
                             std::to_string(result.requested) + " Hz; the nearest is " +
                             std::to_string(result.reached) + " Hz";
            if (!question_.allowPll && note.pllOnPath)
                reason.message += " (--allow-pll lets the planner set PLL_AUDIO, PLL_VIDEO and the PFDs)";
        }
        plan.reasons.push_back(std::move(reason));
    }

    // What a target's search refused that was nearer than the plan.
    struct SearchNote {
        Candidate rejected;
        Refusal rejectedWhy;
        bool pllOnPath;
    };

    // A nearer setting of target i that the plan could not take because
    // another target needs a field of it at another value: that field's
    // clock and the other target, or false.
    bool sharedField(std::size_t i, const Candidate*& nearer, ClockId& field, std::size_t& other) const {
        if (bestChosen_.size() != lists_.size() || bestChosen_[i] == nullptr) return false;
        for (const Candidate& c : lists_[i]) {
            if (c.error >= bestChosen_[i]->error) break;
            for (std::size_t j = 0; j < lists_.size(); ++j) {
                if (j == i || bestChosen_[j] == nullptr) continue;
                for (const FieldWrite& a : c.writes) {
                    for (const FieldWrite& b : bestChosen_[j]->writes) {
                        if (!sameField(a, b) || a.value == b.value) continue;
                        nearer = &c;
                        field = a.owner;
                        other = j;
                        return true;
                    }
                }
            }
        }
        return false;
    }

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
    std::vector<SearchNote> searches_;
    std::size_t pllWrites_ = 0;
    const PllRegisters* fractional_[wiring::kOutputEnd] = {};
    const FieldRange* pfd_[wiring::kOutputEnd] = {};
    std::size_t pfdRow_[wiring::kOutputEnd] = {};
    std::size_t pllRows_[std::size(kFractionalPlls)][4] = {};  // control, NUM, DENOM, MISC2
    bool bestFound_ = false;
    Score best_;
    std::vector<FieldWrite> bestWrites_;
    std::vector<std::vector<Candidate>> lists_;    // per target, its kept settings
    std::vector<const Candidate*> bestChosen_;     // the plan's setting of each target
};

}  // namespace

bool Plan::exact() const {
    return std::all_of(targets.begin(), targets.end(),
                       [](const PlanTargetResult& t) { return t.reached == t.requested; });
}

double planErrorPpm(std::uint32_t requested, std::uint32_t reached) { return errorPpm(requested, reached); }

bool isFixedClock(const ClockView& view, ClockId id, bool allowPll) {
    for (ClockId on = id; on != wiring::kNoClock; on = view.parent(on)) {
        ClockField field;
        if (view.field(on, field)) return false;
        if (allowPll && (fractionalPll(on) != nullptr || pfdRange(on) != nullptr)) return false;
    }
    return true;
}

Plan planClocks(const RegisterSet& source, Wiring wiring, const LimitSet& limits, const PlanQuestion& question) {
    Planner planner(source, wiring, limits, question);
    return planner.run();
}
