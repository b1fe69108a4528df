#include "number_text.h"
#include "plan_steps.h"

namespace planner {
namespace {

// The plan of the chosen combination: its registers, the fields and clocks
// it changes, and why a target it misses is missed.
class PlanAssembly {
public:
    PlanAssembly(PlanContext& context, const std::vector<TargetCandidates>& targets, const Combination& best)
        : context_(context), question_(context.question()), targets_(targets), best_(best) {}

    Plan run() {
        Plan plan;
        plan.planned = std::make_unique<RegisterSet>(context_.original());
        for (const FieldWrite& w : best_.writes) context_.apply(w);
        // The planned registers: the start's words with the plan's fields;
        // an analog register the source does not give stays unknown unless
        // the plan changes a register of its PLL.
        for (std::size_t row = 0; row < ccm::kRegisterCount; ++row) {
            const bool known = context_.start().known.test(row);
            if (!known) continue;
            if (context_.original().known.test(row) || context_.scratch().word(row) != context_.start().word(row)) {
                plan.planned->word(row) = context_.scratch().word(row);
                plan.planned->known.set(row);
            }
        }
        keepPllRegistersTogether(*plan.planned);
        for (std::size_t row = 0; row < ccm::kRegisterCount; ++row) {
            if (!plan.planned->known.test(row) || context_.original().known.test(row)) continue;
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
            if (after == context_.startState(id)) continue;
            plan.moved.push_back({id, context_.startState(id), after, context_.allowed(id) && !context_.belowTarget(id)});
        }
        for (const LimitFinding& f : checkLimits(view(), context_.summary().sources(), context_.limits())) {
            if (f.running) plan.limitNotes.push_back(f.message + " (so in the source already)");
        }
        for (std::size_t i = 0; i < question_.targets.size(); ++i) addReason(plan, i);
        for (const FieldWrite& w : best_.writes) context_.restore(w);
        return plan;
    }

private:
    const ClockView& view() const { return context_.view(); }

    // A PLL whose registers the plan writes in part needs all of its
    // registers in the DCD: the others as the search started from them.
    void keepPllRegistersTogether(RegisterSet& planned) const {
        for (const pll::RunningDefault& d : pll::kRunningDefaults) {
            const std::size_t row = ccm::rowOf(d.registerName);
            // MISC2 serves both PLLs: it brings neither's other registers.
            if (std::string(d.registerName) == "MISC2") continue;
            if (!planned.known.test(row) || context_.original().known.test(row)) continue;
            for (const pll::RunningDefault& sibling : pll::kRunningDefaults) {
                if (std::string(sibling.group) != d.group) continue;
                const std::size_t other = ccm::rowOf(sibling.registerName);
                if (planned.known.test(other)) continue;
                planned.word(other) = context_.start().word(other);
                planned.known.set(other);
            }
        }
    }

    void collectFieldChanges(const RegisterSet& planned, std::vector<PlanFieldChange>& out) const {
        for (std::size_t row = 0; row < ccm::kRegisterCount; ++row) {
            if (!planned.known.test(row)) continue;
            const bool beforeKnown = context_.original().known.test(row);
            const std::uint32_t before = context_.original().word(row);
            // A register the source does not give is written whole (a note
            // gives its value): the board's value is unknown, so every named
            // field is listed as written ("?" before). A PLL assumed running
            // may be powered down on the board, and POWERDOWN -> 0 says the
            // plan powers it up.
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
                    if (!view().field(id, f) || f.address != context_.ccmBase() + r.offset) continue;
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
            // Bits outside the named fields: as a field of their own, where
            // the source gives the register.
            const std::uint32_t other = beforeKnown ? (before ^ after) & ~named : 0;
            if (other != 0) out.push_back({row, "other bits", 0, 32, beforeKnown, before & ~named, after & ~named});
        }
    }

    void addReason(Plan& plan, std::size_t i) const {
        const PlanTargetResult& result = plan.targets[i];
        if (result.reached == result.requested) return;
        const SearchNote& note = targets_[i].note;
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
            if (reason.obstacle == PlanObstacle::WouldMove && isDdrClock(reason.clock)) {
                reason.message = label + ": " + nearer + " would move " + view().label(reason.clock) +
                                 ", a running clock of the DDR controller";
            } else if (reason.obstacle == PlanObstacle::WouldMove) {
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
        } else if (result.requested == 0 && !note.gateOnPath) {
            reason.message = label + ": no gate on its path: it cannot be stopped without stopping what feeds it, " +
                             "so it stays at " + std::to_string(result.reached) + " Hz";
        } else {
            reason.message = label + ": no setting of the fields on its path gives " +
                             std::to_string(result.requested) + " Hz; the nearest is " +
                             std::to_string(result.reached) + " Hz";
            if (!question_.allowPll && note.pllOnPath)
                reason.message += " (--allow-pll lets the planner set PLL_AUDIO, PLL_VIDEO and the PFDs)";
        }
        plan.reasons.push_back(std::move(reason));
    }

    // A nearer setting of target i that the plan could not take because
    // another target needs a field of it at another value: that field's
    // clock and the other target, or false.
    double reachedError(std::size_t i) const {
        const PlanTarget& t = question_.targets[i];
        return errorPpm(t.rate, view().rate(t.clock));
    }

    bool sharedField(std::size_t i, const Candidate*& nearer, ClockId& field, std::size_t& other) const {
        if (best_.chosen.size() != targets_.size()) return false;
        // Left to the others' settings, the target is as near as it reaches.
        const double planned = best_.chosen[i] != nullptr ? best_.chosen[i]->error : reachedError(i);
        for (const Candidate& c : targets_[i].kept) {
            if (c.error >= planned) break;
            for (std::size_t j = 0; j < targets_.size(); ++j) {
                if (j == i || best_.chosen[j] == nullptr) continue;
                for (const FieldWrite& a : c.writes) {
                    for (const FieldWrite& b : best_.chosen[j]->writes) {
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

    PlanContext& context_;
    const PlanQuestion& question_;
    const std::vector<TargetCandidates>& targets_;
    const Combination& best_;
};

}  // namespace

Plan assemblePlan(PlanContext& context, const std::vector<TargetCandidates>& targets, const Combination& best) {
    return PlanAssembly(context, targets, best).run();
}

}  // namespace planner
