#include <algorithm>

#include "clock_filter.h"
#include "plan_steps.h"

namespace planner {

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

PlanContext::PlanContext(const RegisterSet& source, Wiring wiring, const LimitSet& limits, const PlanQuestion& question)
    : question_(question), limits_(limits) {
    original_ = std::make_unique<RegisterSet>(source);
    start_ = std::make_unique<RegisterSet>(source);
    if (question.allowPll) fillAnalogDefaults(*start_, wiring);
    scratch_ = std::make_unique<RegisterSet>(*start_);
    summary_ = std::make_unique<SummarySource>(*scratch_, wiring, question.pads);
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

// The analog registers of PLL_AUDIO, PLL_VIDEO and the PFDs that the
// source does not give start from values that keep their rates (the
// nominal ones) while the search may change them; a group whose values
// would change a clock (a nominal constant the registers cannot give)
// stays unknown, and so out of the plan's reach.
void PlanContext::fillAnalogDefaults(RegisterSet& registers, Wiring wiring) {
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
void PlanContext::markExempt() {
    isTarget_.assign(view().end(), false);
    for (const PlanTarget& t : question_.targets) isTarget_[t.clock] = true;
    allowed_.assign(view().end(), false);
    for (ClockId id : view().ids()) {
        for (const std::string& pattern : question_.allowMove) {
            if (labelMatches(pattern, view().label(id))) allowed_[id] = true;
        }
    }
}

bool PlanContext::belowTarget(ClockId id) const {
    for (ClockId on = id; on != wiring::kNoClock; on = view().parent(on)) {
        if (isTarget_[on]) return true;
    }
    return false;
}

// The running clocks that may not move: each running clock that feeds a
// gate that is on and is neither a target, below one, nor allowed to
// move (a clock that feeds only targets moves with them), unless it is
// allowed itself. Without `honourAllowMove`, the clocks that would be held
// if no --allow-move were given.
std::vector<bool> PlanContext::heldClocks(bool honourAllowMove) const {
    std::vector<bool> held(view().end(), false);
    const auto exempt = [&](ClockId id) { return (honourAllowMove && allowed_[id]) || belowTarget(id); };
    for (ClockId gate : view().ids()) {
        if (view().kind(gate) != ClockKind::Gate || !running_[gate] || exempt(gate)) continue;
        for (ClockId on = gate; on != wiring::kNoClock; on = view().parent(on)) {
            if (!exempt(on)) held[on] = true;
        }
    }
    return held;
}

// For each clock, the held clocks and the movable ones on or below it now.
void PlanContext::mapAffected() {
    running_ = clocksInUse(view());
    held_ = heldClocks(true);
    movable_ = heldClocks(false);
    affected_.assign(view().end(), {});
    movableBelow_.assign(view().end(), {});
    for (ClockId id : view().ids()) {
        for (ClockId on = id; on != wiring::kNoClock; on = view().parent(on)) {
            if (held_[id]) affected_[on].push_back(id);
            if (movable_[id]) movableBelow_[on].push_back(id);
        }
    }
}

std::uint32_t PlanContext::movedCount(const std::vector<ClockId>& clocks) const {
    std::uint32_t moved = 0;
    for (ClockId id : clocks) moved += movable_[id] && clockStateOf(view(), id) != startStates_[id] ? 1u : 0u;
    return moved;
}

bool isDdrClock(ClockId id) {
    // The MMDC channels' clocks and the gates after them.
    // clang-format off
    constexpr ClockId kDdrClocks[] = {clk::MMDC_CH0_AXI,          clk::MMDC_CH1_AXI,
                                      clk::MMDC_CORE_ACLK_P0_CLK, clk::MMDC_CORE_ACLK_P1_CLK,
                                      clk::MMDC_CORE_IPG_P0_CLK,  clk::MMDC_CORE_IPG_P1_CLK};
    // clang-format on
    return std::find(std::begin(kDdrClocks), std::end(kDdrClocks), id) != std::end(kDdrClocks);
}

void PlanContext::apply(const FieldWrite& w) {
    std::uint32_t& word = scratch_->word(w.row);
    word = (word & ~w.mask) | ((w.value << w.shift) & w.mask);
}

void PlanContext::restore(const FieldWrite& w) {
    std::uint32_t& word = scratch_->word(w.row);
    word = (word & ~w.mask) | (start_->word(w.row) & w.mask);
}

bool PlanContext::ccmField(ClockId id, std::uint32_t value, FieldWrite& w) const {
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

bool PlanContext::hadViolation(const LimitFinding& f) const {
    return std::any_of(startViolations_.begin(), startViolations_.end(),
                       [&](const LimitFinding& s) { return s.kind == f.kind && s.clock == f.clock; });
}

}  // namespace planner
