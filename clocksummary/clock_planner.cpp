#include "clock_planner.h"

#include <algorithm>

#include "plan_steps.h"

bool Plan::exact() const {
    return std::all_of(targets.begin(), targets.end(),
                       [](const PlanTargetResult& t) { return t.reached == t.requested; });
}

double planErrorPpm(std::uint32_t requested, std::uint32_t reached) { return planner::errorPpm(requested, reached); }

bool isFixedClock(const ClockView& view, ClockId id, bool allowPll) {
    for (ClockId on = id; on != wiring::kNoClock; on = view.parent(on)) {
        ClockField field;
        if (view.field(on, field)) return false;
        if (allowPll && (planner::fractionalPll(on) != nullptr || planner::pfdRange(on) != nullptr)) return false;
    }
    return true;
}

// The steps of plan_steps.h, in order.
Plan planClocks(const RegisterSet& source, Wiring wiring, const LimitSet& limits, const PlanQuestion& question) {
    planner::PlanContext context(source, wiring, limits, question);
    std::vector<planner::TargetCandidates> targets;
    for (const PlanTarget& target : question.targets) targets.push_back(planner::searchTarget(context, target));
    const planner::Combination best = planner::combineTargets(context, targets);
    return planner::assemblePlan(context, targets, best);
}
