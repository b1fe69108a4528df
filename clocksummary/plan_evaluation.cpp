/*
 * Per-setting measures for the search: the ppm error of a reached rate, one target's score for a
 * stack of field writes, how many movable clocks the stack moves, and a fast refusal test. None of
 * these apply or restore writes; they read the view as it stands when called.
 */
#include <algorithm>
#include <cmath>

#include "plan_steps.h"

namespace planner {

// The miss is relative to the request, in parts per million: asked 198000000 Hz and reached
// 198001980 Hz gives 1980 * 1e6 / 198000000 = 10 ppm.
double errorPpm(std::uint32_t requested, std::uint32_t reached) {
    const double miss = std::fabs(double(reached) - double(requested));
    // A 0 Hz request has no scale: only 0 Hz is exact, and any other rate scores a flat 1e12.
    if (requested == 0) return reached == 0 ? 0.0 : 1e12;
    return miss * 1e6 / double(requested);
}

Candidate scoreSetting(const PlanContext& context, const PlanTarget& target, const std::vector<FieldWrite>& stack) {
    Candidate c;
    c.rate = context.view().rate(target.clock);
    c.error = errorPpm(target.rate, c.rate);
    for (const FieldWrite& w : stack) c.changed += context.startValue(w) != w.value ? 1u : 0u;
    return c;
}

std::uint32_t movedBy(const PlanContext& context, const std::vector<FieldWrite>& stack) {
    std::vector<ClockId> below;
    for (const FieldWrite& w : stack) {
        if (context.startValue(w) == w.value) continue;
        const std::vector<ClockId>& movable = context.movableBelow(w.owner);
        below.insert(below.end(), movable.begin(), movable.end());
    }
    if (below.empty()) return 0;
    // The subtrees of different writes overlap, so after sort and unique a clock below two changed
    // fields is counted once.
    std::sort(below.begin(), below.end());
    below.erase(std::unique(below.begin(), below.end()), below.end());
    return context.movedCount(below);
}

Refusal quickCheck(const PlanContext& context, const PlanTarget& target, const std::vector<FieldWrite>& stack,
                   const std::vector<ClockId>& path) {
    const ClockView& view = context.view();
    Refusal why;
    for (const FieldWrite& w : stack) {
        if (context.startValue(w) == w.value) continue;
        // Named by a clock of the DDR controller where one would move
        // (no --allow-move is suggested for it), else by a gate where there
        // is one: the clock a board engineer knows, and the one
        // --allow-move needs.
        const auto rank = [&view](ClockId id) {
            return (isDdrClock(id) ? 0 : 2) + (view.kind(id) == ClockKind::Gate ? 0 : 1);
        };
        // A held clock on or below the owner of a changed field refuses the setting, whether or
        // not its state differs. The lowest rank names it (0 DDR gate, 1 other DDR clock, 2 gate,
        // 3 other). At equal rank, a gate already named stays, while a non-gate is replaced by a
        // later clock.
        for (ClockId moved : context.affected(w.owner)) {
            if (why.refused && (rank(moved) > rank(why.clock) ||
                                (rank(moved) == rank(why.clock) && view.kind(why.clock) == ClockKind::Gate)))
                continue;
            why.refused = true;
            why.obstacle = PlanObstacle::WouldMove;
            why.clock = moved;
        }
        if (why.refused) return why;
    }
    if (target.rate == 0) return why;
    for (ClockId id : path) {
        const RateLimit* limit = context.limits().limitOf(id);
        if (limit == nullptr) continue;
        const std::uint32_t rate = view.rate(id);
        // A target asked for 0 Hz skips this loop. A clock at 0 Hz never breaks a minimum. With
        // minHz 0 the message reads "outside its limit 200000000 Hz".
        if (rate > limit->maxHz || (rate != 0 && rate < limit->minHz)) {
            why.refused = true;
            why.obstacle = PlanObstacle::BreaksLimit;
            why.clock = id;
            why.message = std::string(view.label(id)) + " at " + std::to_string(rate) + " Hz is outside " +
                          (limit->minHz != 0 ? std::to_string(limit->minHz) + "-" : "its limit ") +
                          std::to_string(limit->maxHz) + " Hz";
            return why;
        }
    }
    return why;
}

}  // namespace planner
