#include "plan_steps.h"

namespace planner {

// Every clock of the planned state against the start: what moves that
// may not, and the limits that the start keeps and the plan breaks.
Refusal checkWholePlan(PlanContext& context, const std::vector<FieldWrite>& writes) {
    const ClockView& view = context.view();
    for (const FieldWrite& w : writes) context.apply(w);
    Refusal why;
    // Gates first: a moving gate names the clock --allow-move needs.
    for (int gatesFirst = 1; gatesFirst >= 0 && !why.refused; --gatesFirst) {
        for (ClockId id = 0; id < view.end() && !why.refused; ++id) {
            if ((view.kind(id) == ClockKind::Gate) != (gatesFirst == 1)) continue;
            if (!context.held(id) || clockStateOf(view, id) == context.startState(id)) continue;
            why = {true, PlanObstacle::WouldMove, id, ""};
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
    return why;
}

}  // namespace planner
