#include "plan_steps.h"

namespace planner {

// Every clock of the planned state against the start: what moves that
// may not, and the limits that the start keeps and the plan breaks; and
// how many running clocks move that count against the plan.
WholeCheck checkWholePlan(PlanContext& context, const std::vector<FieldWrite>& writes) {
    const ClockView& view = context.view();
    for (const FieldWrite& w : writes) context.apply(w);
    WholeCheck check;
    Refusal& why = check.why;
    std::vector<ClockId> moved;
    for (ClockId id = 0; id < view.end(); ++id) {
        if (context.movable(id) && clockStateOf(view, id) != context.startState(id)) moved.push_back(id);
    }
    check.moved = static_cast<std::uint32_t>(moved.size());
    // A clock of the DDR controller first (no --allow-move is suggested for
    // it), then gates: a moving gate names the clock --allow-move needs.
    for (int rank = 0; rank < 4 && !why.refused; ++rank) {
        for (ClockId id : moved) {
            const int rankOf = (isDdrClock(id) ? 0 : 2) + (view.kind(id) == ClockKind::Gate ? 0 : 1);
            if (rankOf != rank || !context.held(id)) continue;
            why = {true, PlanObstacle::WouldMove, id, ""};
            break;
        }
    }
    if (!why.refused) {
        for (const LimitFinding& f : checkLimits(view, context.summary().sources(), context.limits())) {
            if (!f.running || context.hadViolation(f)) continue;
            why = {true, PlanObstacle::BreaksLimit, f.clock, f.message};
            break;
        }
    }
    for (const FieldWrite& w : writes) context.restore(w);
    return check;
}

std::vector<std::uint32_t> targetRates(PlanContext& context, const std::vector<FieldWrite>& writes) {
    for (const FieldWrite& w : writes) context.apply(w);
    std::vector<std::uint32_t> rates;
    for (const PlanTarget& t : context.question().targets) rates.push_back(context.view().rate(t.clock));
    for (const FieldWrite& w : writes) context.restore(w);
    return rates;
}

}  // namespace planner
