#include <cmath>
#include <functional>

#include "plan_steps.h"

namespace planner {
namespace {

// Summed ppm that differ only by the order of the additions are equal.
bool sameError(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b)); }

// -1 nearer, 0 as near, 1 farther: missed targets, then summed error.
int compareNearness(const Score& a, const Score& b) {
    if (a.missed != b.missed) return a.missed < b.missed ? -1 : 1;
    if (sameError(a.error, b.error)) return 0;
    return a.error < b.error ? -1 : 1;
}

bool lower(const Score& a, const Score& b) {
    if (const int nearness = compareNearness(a, b); nearness != 0) return nearness < 0;
    if (a.changed != b.changed) return a.changed < b.changed;
    return a.pathRates < b.pathRates;
}

std::uint32_t changedCount(const std::vector<FieldWrite>& writes, const PlanContext& context) {
    std::uint32_t n = 0;
    for (const FieldWrite& w : writes) n += context.startValue(w) != w.value ? 1u : 0u;
    return n;
}

bool conflicts(const std::vector<FieldWrite>& have, const std::vector<FieldWrite>& add) {
    for (const FieldWrite& a : add) {
        for (const FieldWrite& h : have) {
            if (sameField(a, h) && a.value != h.value) return true;
        }
    }
    return false;
}

void appendNew(std::vector<FieldWrite>& have, const std::vector<FieldWrite>& add) {
    const std::size_t before = have.size();
    for (const FieldWrite& a : add) {
        bool present = false;
        for (std::size_t i = 0; i < before && !present; ++i) present = sameField(a, have[i]);
        if (!present) have.push_back(a);
    }
}

void noteWholeRefusal(std::vector<TargetCandidates>& targets, const std::vector<const Candidate*>& chosen,
                       const Refusal& why) {
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        SearchNote& note = targets[i].note;
        const Candidate& c = *chosen[i];
        if (c.error < note.rejected.error || (c.error == note.rejected.error && c.changed < note.rejected.changed)) {
            note.rejected = c;
            note.rejectedWhy = why;
        }
    }
}

}  // namespace

// Branch and bound over one kept setting per target, in the order each
// target's search sorted them: settings that write one field two ways
// do not go together; the first combination that beats the best so far
// is checked whole. Bounded: many targets with many settings as near as
// each other stop after kCombineNodes steps with the best found so far.
Combination combineTargets(PlanContext& context, std::vector<TargetCandidates>& targets) {
    const std::size_t n = targets.size();
    std::vector<double> minError(n + 1, 0.0);
    std::vector<std::uint32_t> minMissed(n + 1, 0);
    for (std::size_t i = n; i-- > 0;) {
        double e = 1e300;
        std::uint32_t missed = 1;
        for (const Candidate& c : targets[i].kept) {
            e = std::min(e, c.error);
            if (c.error == 0) missed = 0;
        }
        if (targets[i].kept.empty()) e = 0;
        minError[i] = minError[i + 1] + e;
        minMissed[i] = minMissed[i + 1] + missed;
    }
    std::vector<FieldWrite> writes;
    std::vector<const Candidate*> chosen(n, nullptr);
    std::size_t nodes = 0;
    Combination best;
    std::function<void(std::size_t, Score)> step = [&](std::size_t i, Score partial) {
        if (i == n) {
            partial.changed = changedCount(writes, context);
            if (best.found && !lower(partial, best.best)) return;
            Refusal why = checkWholePlan(context, writes);
            if (why.refused) {
                noteWholeRefusal(targets, chosen, why);
                return;
            }
            best.best = partial;
            best.writes = writes;
            best.chosen = chosen;
            best.found = true;
            return;
        }
        for (const Candidate& c : targets[i].kept) {
            Score next = partial;
            next.missed += c.error == 0 ? 0 : 1;
            next.error += c.error;
            next.pathRates += c.pathRates;
            if (nodes >= kCombineNodes) return;
            ++nodes;
            if (best.found) {
                Score bound = next;
                bound.missed += minMissed[i + 1];
                bound.error += minError[i + 1];
                const int nearness = compareNearness(bound, best.best);
                // The list is sorted by error: the rest are no nearer.
                if (nearness > 0) break;
                if (nearness == 0) {
                    // Equal nearness: no more fields than the best.
                    const std::size_t mark = writes.size();
                    appendNew(writes, c.writes);
                    const bool more = changedCount(writes, context) > best.best.changed;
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
    return best;
}

}  // namespace planner
