#include <algorithm>
#include <cmath>
#include <numeric>

#include "plan_steps.h"

namespace planner {
namespace {

// The search of one target: down the path from the target to its source,
// every value of every field on it, each complete setting evaluated and the
// best kept. The fields are written into the context's scratch registers
// as the search goes down, and put back on its way up.
class CandidateSearch {
public:
    CandidateSearch(PlanContext& context, const PlanTarget& target) : context_(context) { s_.target = target; }

    TargetCandidates run() {
        TargetSearch& s = s_;
        s.rejected.error = 1e300;
        walk(s, s.target.clock);
        std::sort(s.kept.begin(), s.kept.end(), better);
        if (s.kept.empty() || s.kept.front().error != 0) {
            // Not exact without moving a held clock: the fields that would
            // move one, searched only for what stands in the way, up to a
            // bound, and no further once a refused setting is exact.
            std::vector<Candidate> kept = std::move(s.kept);
            s.kept.clear();
            s.freeHeld = true;
            s.leaves = 0;
            walk(s, s.target.clock);
            s.kept = std::move(kept);
        }
        SearchNote note{s.rejected, s.rejectedWhy, s.pllOnPath, s.gateOnPath};
        return {std::move(s.kept), std::move(note)};
    }

private:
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
        bool gateOnPath = false;
        std::size_t gatesPassed = 0;  // on the way up from the target
    };

    const ClockView& view() const { return context_.view(); }
    std::uint32_t startValue(const FieldWrite& w) const { return context_.startValue(w); }

    void push(TargetSearch& s, const FieldWrite& w) {
        s.stack.push_back(w);
        context_.apply(w);
    }
    void pop(TargetSearch& s) {
        context_.restore(s.stack.back());
        s.stack.pop_back();
    }

    bool searchDone(const TargetSearch& s) const {
        return s.freeHeld && (s.leaves >= kRefusalSearchLeaves || (s.rejectedWhy.refused && s.rejected.error == 0));
    }

    // The only value a field keeps in the first search: its own.
    bool fixedHere(const TargetSearch& s, ClockId id) const { return !s.freeHeld && context_.onHeldPath(id); }

    // Down the path from the target to its source, every value of every
    // field on it; a leaf is a complete setting.
    void walk(TargetSearch& s, ClockId id) {
        if (searchDone(s)) return;
        if (!view().contains(id)) {  // an oscillator, or no parent
            leaf(s);
            return;
        }
        s.path.push_back(id);
        s.pllOnPath = s.pllOnPath || context_.fractional(id) != nullptr || context_.pfd(id) != nullptr;
        FieldWrite w{};
        const bool free = !fixedHere(s, id);
        const PllRegisters* fractional = context_.question().allowPll && free ? context_.fractional(id) : nullptr;
        const FieldRange* pfd = context_.question().allowPll && free ? context_.pfd(id) : nullptr;
        if (fractional != nullptr) {
            solvePll(s, *fractional);
        } else if (pfd != nullptr) {
            for (std::uint32_t frac : pfdFractions(s, id, *pfd)) {
                push(s, {context_.pfdRow(id), pfd->shift, maskOf(pfd->shift, pfd->width), frac, id});
                walk(s, view().parent(id));
                pop(s);
            }
        } else if (view().kind(id) == ClockKind::Gate && context_.ccmField(id, 0, w)) {
            walkGate(s, id, w);
        } else if (view().kind(id) == ClockKind::Selector && context_.ccmField(id, 0, w)) {
            for (std::uint32_t k = 0; k < view().inputCount(id); ++k) {
                const ClockId input = view().input(id, k);
                if (input == wiring::kNoClock || k > (w.mask >> w.shift)) continue;
                if (!free && k != startValue(w)) continue;
                w.value = k;
                push(s, w);
                walk(s, input);
                pop(s);
            }
        } else if (context_.ccmField(id, 0, w)) {  // a divider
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

    // A gate on the path: for 0 Hz the first one closes, and nothing above
    // it counts. Otherwise the target's own gate opens; a gate further up,
    // which a clock output's path crosses into another clock's, stays as it
    // is: a closed one gives the output no rate (the output does not switch
    // on another unit's clock).
    void walkGate(TargetSearch& s, ClockId id, FieldWrite& w) {
        s.gateOnPath = true;
        if (s.target.rate == 0) {
            push(s, w);
            leaf(s);
            pop(s);
            return;
        }
        if (s.gatesPassed > 0 && startValue(w) == 0) return;
        w.value = startValue(w) != 0 ? startValue(w) : kGateOn;
        ++s.gatesPassed;
        push(s, w);
        walk(s, view().parent(id));
        pop(s);
        --s.gatesPassed;
    }

    // The PFD fractions worth trying: the PFD's rate falls as FRAC grows
    // (PLL × 18 / FRAC), so the nearest rate is at one of the two whole
    // fractions around the one the path below needs, found from one probe
    // of the path's division; and the fraction the PFD has, which changes
    // no field. Only while the PLL above it keeps its rate; else all of them.
    std::vector<std::uint32_t> pfdFractions(TargetSearch& s, ClockId id, const FieldRange& pfd) {
        const FieldWrite probe{context_.pfdRow(id), pfd.shift, maskOf(pfd.shift, pfd.width), kPfdMultiplier, id};
        const std::uint32_t own = startValue(probe);
        std::vector<std::uint32_t> fractions;
        push(s, probe);
        const std::uint32_t pfdRate = view().rate(id);
        const std::uint32_t probeRate = view().rate(s.target.clock);
        pop(s);
        const ClockId pllId = view().parent(id);
        const bool pllFixed = pllId >= kClockCount || context_.fractional(pllId) == nullptr;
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
        const std::size_t* rows = context_.pllRows(p);
        const std::size_t control = rows[0];
        const std::size_t numRow = rows[1];
        const std::size_t denomRow = rows[2];
        const std::uint32_t divSelect = static_cast<std::uint32_t>(vco / pll::kReferenceHz);
        const std::uint64_t rest = vco % pll::kReferenceHz;  // reference × NUM / DENOM
        // The source's DENOM where it gives the rest exactly, else the
        // smallest fraction of it.
        std::uint64_t denom = context_.start().word(denomRow);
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
            {rows[3], p.misc2Shift, maskOf(p.misc2Shift, p.misc2Width), misc2, p.pll},
        };
        pllWrites_ = std::size(writes);
        for (const FieldWrite& w : writes) push(s, w);
    }
    void unsetPll(TargetSearch& s) {
        for (std::size_t i = 0; i < pllWrites_; ++i) pop(s);
    }

    // A complete setting: evaluated, then kept among the best or noted as
    // the best refused.
    void leaf(TargetSearch& s) {
        ++s.leaves;
        Candidate c = scoreSetting(context_, s.target, s.stack);
        if (s.kept.size() >= kKeptCandidates) {
            // No nearer and, while the worst kept moves nothing, no fewer
            // fields: it cannot take the worst one's place.
            const Candidate& worst = s.kept.back();
            if (c.error > worst.error || (c.error == worst.error && worst.moved == 0 && c.changed >= worst.changed))
                return;
        }
        const Refusal why = quickCheck(context_, s.target, s.stack, s.path);
        if (why.refused) {
            if (c.error < s.rejected.error || (c.error == s.rejected.error && c.changed < s.rejected.changed)) {
                s.rejected = c;
                s.rejectedWhy = why;
            }
            return;
        }
        c.moved = movedBy(context_, s.stack);
        for (ClockId id : s.path) c.pathRates += view().rate(id);
        c.writes = s.stack;
        // Kept sorted; equal ones in the order found.
        const auto at = std::upper_bound(s.kept.begin(), s.kept.end(), c, better);
        s.kept.insert(at, std::move(c));
        if (s.kept.size() > kKeptCandidates) s.kept.pop_back();
    }

    PlanContext& context_;
    TargetSearch s_;
    std::size_t pllWrites_ = 0;
};

}  // namespace

TargetCandidates searchTarget(PlanContext& context, const PlanTarget& target) {
    return CandidateSearch(context, target).run();
}

}  // namespace planner
