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
    if (a.moved != b.moved) return a.moved < b.moved;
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
        if (chosen[i] == nullptr) continue;
        SearchNote& note = targets[i].note;
        const Candidate& c = *chosen[i];
        if (c.error < note.rejected.error || (c.error == note.rejected.error && c.changed < note.rejected.changed)) {
            note.rejected = c;
            note.rejectedWhy = why;
        }
    }
}

// A target left to the others' settings loses a tie to one with its own.
constexpr std::uint64_t kLeftPathRates = std::uint64_t{1} << 48;

// A complete combination scored: the chosen settings as their searches
// scored them, a target left to the others' settings by the rate it then
// reaches.
Score scoreOf(PlanContext& context, const std::vector<const Candidate*>& chosen,
              const std::vector<FieldWrite>& writes) {
    Score score;
    std::vector<std::uint32_t> rates;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        if (const Candidate* c = chosen[i]) {
            score.missed += c->error == 0 ? 0 : 1;
            score.error += c->error;
            score.pathRates += c->pathRates;
            continue;
        }
        if (rates.empty()) rates = targetRates(context, writes);
        const PlanTarget& t = context.question().targets[i];
        score.missed += rates[i] == t.rate ? 0 : 1;
        score.error += errorPpm(t.rate, rates[i]);
        score.pathRates += kLeftPathRates;
    }
    score.changed = changedCount(writes, context);
    return score;
}

// Per target its nearest kept setting, and from each target on the sum of
// those: what no combination of the rest can beat.
struct NearestBounds {
    std::vector<double> ownError;
    std::vector<std::uint32_t> ownMissed;
    std::vector<double> minError;
    std::vector<std::uint32_t> minMissed;

    explicit NearestBounds(const std::vector<TargetCandidates>& targets)
        : ownError(targets.size(), 0.0), ownMissed(targets.size(), 1), minError(targets.size() + 1, 0.0),
          minMissed(targets.size() + 1, 0) {
        for (std::size_t i = targets.size(); i-- > 0;) {
            double e = 1e300;
            for (const Candidate& c : targets[i].kept) {
                e = std::min(e, c.error);
                if (c.error == 0) ownMissed[i] = 0;
            }
            ownError[i] = targets[i].kept.empty() ? 0 : e;
            minError[i] = minError[i + 1] + ownError[i];
            minMissed[i] = minMissed[i + 1] + ownMissed[i];
        }
    }
};

}  // namespace

// Branch and bound over one kept setting per target, in the order each
// target's search sorted them, and last for each target none of its own
// (it takes what the others leave it): settings that write one field two
// ways do not go together; a combination that may beat the best so far is
// checked whole. Bounded: many targets with many settings as near as each
// other stop after kCombineNodes steps with the best found so far.
Combination combineTargets(PlanContext& context, std::vector<TargetCandidates>& targets) {
    const std::size_t n = targets.size();
    const NearestBounds bounds(targets);
    const std::vector<double>& ownError = bounds.ownError;
    const std::vector<std::uint32_t>& ownMissed = bounds.ownMissed;
    const std::vector<double>& minError = bounds.minError;
    const std::vector<std::uint32_t>& minMissed = bounds.minMissed;
    std::vector<FieldWrite> writes;
    std::vector<const Candidate*> chosen(n, nullptr);
    std::size_t nodes = 0;
    Combination best;
    // A combination whose nearness `bound` cannot beat the best is not
    // taken further.
    const auto beaten = [&](const Score& bound) { return best.found && compareNearness(bound, best.best) > 0; };
    const auto finish = [&]() {
        Score score = scoreOf(context, chosen, writes);
        if (beaten(score)) return;
        // While the best moves nothing, only fewer fields can beat it.
        if (best.found && best.best.moved == 0 && compareNearness(score, best.best) == 0 && !lower(score, best.best))
            return;
        const WholeCheck check = checkWholePlan(context, writes);
        if (check.why.refused) {
            noteWholeRefusal(targets, chosen, check.why);
            return;
        }
        score.moved = check.moved;
        if (best.found && !lower(score, best.best)) return;
        best = {true, score, writes, chosen};
    };
    std::function<void(std::size_t, Score)> step = [&](std::size_t i, Score partial) {
        if (i == n) return finish();
        for (const Candidate& c : targets[i].kept) {
            Score next = partial;
            next.missed += c.error == 0 ? 0 : 1;
            next.error += c.error;
            next.pathRates += c.pathRates;
            if (nodes >= kCombineNodes) return;
            ++nodes;
            Score bound = next;
            bound.missed += minMissed[i + 1];
            bound.error += minError[i + 1];
            // The list is sorted by error: the rest are no nearer.
            if (beaten(bound)) break;
            if (best.found && best.best.moved == 0 && compareNearness(bound, best.best) == 0) {
                // Equal nearness: no more fields than the best.
                const std::size_t mark = writes.size();
                appendNew(writes, c.writes);
                const bool more = changedCount(writes, context) > best.best.changed;
                writes.resize(mark);
                if (more) continue;
            }
            if (conflicts(writes, c.writes)) continue;
            const std::size_t mark = writes.size();
            appendNew(writes, c.writes);
            chosen[i] = &c;
            step(i + 1, next);
            writes.resize(mark);
        }
        // None of its own: scored by what it reaches when the combination
        // is complete; no nearer than its own nearest.
        if (nodes >= kCombineNodes) return;
        ++nodes;
        Score next = partial;
        next.missed += ownMissed[i];
        next.error += ownError[i];
        Score bound = next;
        bound.missed += minMissed[i + 1];
        bound.error += minError[i + 1];
        if (beaten(bound)) return;
        chosen[i] = nullptr;
        step(i + 1, next);
    };
    step(0, Score{});
    return best;
}

}  // namespace planner
