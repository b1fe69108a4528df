/*
 * Builds a flat, id-indexed view of the clock tree for rate reporting, and can rewire it to match
 * the chip. ClockIndex maps model nodes back to ids. The ClockView constructor first copies each
 * node's rule, register field and inputs, then with silicon wiring overlays the wiring tables on
 * top. Rates and current parents are then worked out by walking the wired inputs upward to a
 * source, re-reading divider, selector, gate and bypass fields on each call, so results follow
 * live register values.
 */
#include "clock_view.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "ccm_registers.h"
#include "register_io.h"

namespace {

// Unchecked downcast; wireAsModel calls it only after seeing ClockKind::Selector.
const SelectorClock& asSelector(const Clock& clock) { return static_cast<const SelectorClock&>(clock); }

}  // namespace

// Caches one node pointer per id, including any null that find returns, and keeps an
// address-sorted copy so a node can be turned back into its id.
ClockIndex::ClockIndex(ClockTree& tree) {
    clocks_.reserve(kClockCount);
    byAddress_.reserve(kClockCount);
    for (ClockId id = 0; id < kClockCount; ++id) {
        clocks_.push_back(tree.find(id));
        byAddress_.emplace_back(clocks_.back(), id);
    }
    // std::less gives a total order on unrelated pointers, which the lower_bound in idOf relies
    // on.
    std::sort(byAddress_.begin(), byAddress_.end(),
              [](const auto& a, const auto& b) { return std::less<const Clock*>()(a.first, b.first); });
}

ClockId ClockIndex::idOf(const Clock* node) const {
    const auto found = std::lower_bound(
        byAddress_.begin(), byAddress_.end(), node,
        [](const auto& entry, const Clock* wanted) { return std::less<const Clock*>()(entry.first, wanted); });
    // A node not built from this tree yields kClockCount, one past the last id, rather than a
    // valid id.
    return (found != byAddress_.end() && found->first == node) ? found->second : kClockCount;
}

// Fills field only for the three register-backed kinds; for any other kind it returns false and
// leaves field as it was.
bool clockFieldOf(const Clock& clock, ClockField& field) {
    switch (clock.kind()) {
        case ClockKind::Divider: {
            const auto& divider = static_cast<const DividerClock&>(clock);
            field = {divider.registerAddress(), divider.mask(), divider.shift()};
            return true;
        }
        case ClockKind::Selector: {
            const auto& selector = static_cast<const SelectorClock&>(clock);
            field = {selector.registerAddress(), selector.mask(), selector.shift()};
            return true;
        }
        case ClockKind::Gate: {
            const auto& gate = static_cast<const GateClock&>(clock);
            // A gate's field is two bits wide at its shift, e.g. shift 4 gives mask 0x30.
            field = {gate.registerAddress(), 0x3u << gate.shift(), gate.shift()};
            return true;
        }
        default:
            return false;
    }
}

ClockView::ClockView(ClockTree& tree, const SourceRates* sources, Wiring wiring, wiring::PadRates pads)
    : index_(tree), sources_(sources), wiring_(wiring), pads_(pads) {
    // Model wiring is laid down for every id first, so the silicon tables below only overwrite the
    // entries they name.
    for (ClockId id = 0; id < kClockCount; ++id) wireAsModel(id);
    if (wiring_ == Wiring::Silicon) {
        // The block the tree was built over, from a node's mapped CACRR.
        const auto& arm = static_cast<const DividerClock&>(clock(clk::ARM));
        // The ARM divider's register address is the mapped CACRR, so subtracting CACRR's offset
        // from the physical base leaves the mapped CCM base.
        const std::uintptr_t ccmBase = arm.registerAddress() - (ccm::CACRR - kCcmPhysicalBase);
        wireSilicon(ccmBase);
        // Tables are applied in this order; a clock named in a later table takes that table's
        // label, field and inputs.
        for (const wiring::AddedRow& row : wiring::kSiliconOutputs) wireAdded(row, ccmBase);
        for (const wiring::AddedRow& row : wiring::kSiliconAdded) wireAdded(row, ccmBase);
        for (const wiring::PllRow& row : wiring::kSiliconPlls) wirePll(row);
    }
    // ids_ lists only the ids that contains accepts, in ascending order.
    for (ClockId id = 0; id < end(); ++id) {
        if (contains(id)) ids_.push_back(id);
    }
}

// A node's parent or selector input as a ClockId; wiring::kNoClock for none.
ClockId ClockView::inputOf(const Clock* node) const {
    const ClockId id = node != nullptr ? index_.idOf(node) : kClockCount;
    return id < kClockCount ? id : wiring::kNoClock;
}

void ClockView::wireAsModel(ClockId id) {
    const Clock& node = clock(id);
    WiredClock& wired = clocks_[id];
    wired.label = node.label();
    wired.kind = node.kind();
    // The return value is ignored: a kind without a register keeps the default field.
    clockFieldOf(node, wired.field);
    switch (node.kind()) {
        case ClockKind::Fixed:
            wired.rule = Rule::Source;
            break;
        case ClockKind::Divider:
            wired.rule = Rule::Divider;
            break;
        case ClockKind::FixedDivider:
            wired.rule = Rule::FixedDivider;
            wired.divisor = static_cast<const FixedDividerClock&>(node).divisor();
            break;
        case ClockKind::Selector:
            wired.rule = Rule::Selector;
            for (std::uint32_t k = 0; k < SelectorClock::kSlotCount; ++k)
                wired.inputs[k] = inputOf(asSelector(node).slot(k));
            // A selector's inputs are all its slots, so the single-parent assignment below is
            // skipped.
            return;
        case ClockKind::Gate:
            wired.rule = Rule::Gate;
            break;
        case ClockKind::Clock:
            wired.rule = Rule::None;
            return;
    }
    // Fixed, divider, fixed-divider and gate nodes take their one parent in slot 0.
    wired.inputs[0] = inputOf(node.parent());
}

void ClockView::wireSilicon(std::uintptr_t ccmBase) {
    for (const wiring::SelectorRow& row : wiring::kSiliconSelectors)
        std::copy(std::begin(row.inputs), std::end(row.inputs), clocks_[row.clock].inputs);
    for (const wiring::ParentRow& row : wiring::kSiliconParents) clocks_[row.clock].inputs[0] = row.parent;
    for (const wiring::PfdRow& row : wiring::kSiliconPfds) {
        WiredClock& pfd = clocks_[row.clock];
        pfd.rule = Rule::Pfd;
        pfd.inputs[0] = row.pll;
        pfd.pfdRegister = ccm::rowOf(row.pfdRegister);
        pfd.pfdIndex = row.index;
        // divisor holds the PFD's reset fraction, used by pfdRate when the source cannot read the
        // register.
        pfd.divisor = row.resetFrac;
    }
    for (const wiring::FixedDividerRow& row : wiring::kSiliconFixedDividers) {
        WiredClock& divider = clocks_[row.clock];
        // The rule stays as the model set it; only label, parent and divisor change.
        divider.label = row.label;
        divider.inputs[0] = row.parent;
        divider.divisor = row.divisor;
    }
    const std::uintptr_t cscmr2 = ccmBase + (ccm::CSCMR2 - kCcmPhysicalBase);
    for (const wiring::LdbDividerRow& row : wiring::kSiliconLdbDividers) {
        WiredClock& divider = clocks_[row.clock];
        divider.rule = Rule::LdbDivider;
        divider.kind = ClockKind::Divider;
        divider.inputs[0] = row.parent;
        // A one-bit field in CSCMR2: a value of 0 or 1 divides by 1 or 2 in rateOf.
        divider.field = {cscmr2, 1u << row.cscmr2Bit, row.cscmr2Bit};
    }
}

void ClockView::wireAdded(const wiring::AddedRow& row, std::uintptr_t ccmBase) {
    WiredClock& added = clocks_[row.clock];
    added.label = row.label;
    added.kind = row.kind;
    const std::size_t registerRow = ccm::rowOf(row.registerName);
    // width 3 at shift 6 gives mask 0x7 << 6 = 0x1C0.
    const std::uint32_t mask = ((1u << row.width) - 1u) << row.shift;
    if (ccm::kRegisters[registerRow].block == ccm::Block::Analog) {
        added.analogRow = registerRow;
        // Analog fields get address 0, so field reports none and fieldValue reads through the
        // source's analog registers instead.
        added.field = {0, mask, row.shift};
    } else {
        added.field = {ccmBase + ccm::kRegisters[registerRow].offset, mask, row.shift};
    }
    added.inputs[0] = row.parent;
    switch (row.kind) {
        case ClockKind::Selector:
            added.rule = Rule::Selector;
            // moreInputs points into the row's own input array and takes over slot lookup in
            // slotInput.
            added.moreInputs = row.inputs;
            added.moreInputCount = row.inputCount;
            break;
        case ClockKind::Divider:
            added.rule = Rule::Divider;
            break;
        default:
            // Any kind other than selector or divider is treated as a single-field enable.
            added.rule = Rule::Enable;
            break;
    }
}

void ClockView::wirePll(const wiring::PllRow& row) {
    WiredClock& pll = clocks_[row.clock];
    pll.rule = Rule::Pll;
    pll.inputs[0] = row.bypassSource;
    pll.analogRow = ccm::rowOf(row.controlRegister);
    // Address 0 sends reads to the analog row; the bypass bits sit at shift 16.
    pll.field = {0, pll::kBypass, 16};
}

ClockId ClockView::slotInput(const WiredClock& wired, std::uint32_t k) const {
    // A slot number past the list, e.g. an unused selector value, yields kNoClock.
    if (wired.moreInputs != nullptr) return k < wired.moreInputCount ? wired.moreInputs[k] : wiring::kNoClock;
    return k < SelectorClock::kSlotCount ? wired.inputs[k] : wiring::kNoClock;
}

ClockId ClockView::parent(ClockId id) const {
    const ClockId parent = currentInput(id);
    // Drops inputs that are not part of this view, such as the oscillator or pad ids.
    return contains(parent) ? parent : wiring::kNoClock;
}

ClockId ClockView::input(ClockId id, std::uint32_t k) const {
    if (clocks_[id].rule != Rule::Selector) return wiring::kNoClock;
    return slotInput(clocks_[id], k);
}

std::uint32_t ClockView::inputCount(ClockId id) const {
    const WiredClock& wired = clocks_[id];
    if (wired.rule != Rule::Selector) return 0;
    return wired.moreInputs != nullptr ? wired.moreInputCount : SelectorClock::kSlotCount;
}

bool ClockView::field(ClockId id, ClockField& field) const {
    field = clocks_[id].field;
    // False both for clocks without a field and for analog fields.
    return field.address != 0;
}

std::uint32_t ClockView::gateState(ClockId id) const {
    // An enable reads its own register field; a gate defers to the model node's gateState.
    if (clocks_[id].rule == Rule::Enable) return fieldValue(id);
    return clocks_[id].rule == Rule::Gate ? static_cast<const GateClock&>(clock(id)).gateState() : 0;
}

bool ClockView::nominal(ClockId id) const {
    // Nominal means a source id whose rate the source marks as not measured.
    return sources_ != nullptr && sources_->marksNominal() && id < kSourceCount && !sources_->measured(id);
}

std::uint32_t ClockView::fieldValue(ClockId id) const {
    const WiredClock& wired = clocks_[id];
    const ClockField& field = wired.field;
    if (wired.analogRow != ccm::kRegisterCount) {
        // An analog register the source does not give reads as 0: the
        // oscillator, not bypassed.
        const std::uint32_t word = sources_ != nullptr ? sources_->analog().read(wired.analogRow).value_or(0) : 0;
        // A missing source or unreadable register reads as 0.
        return (word & field.mask) >> field.shift;
    }
    return (readRegister(field.address) & field.mask) >> field.shift;
}

// Whether a PLL of the chip's wiring runs from its bypass selector: BYPASS
// set, where the source gives the PLL's registers (a nominal PLL is not).
bool ClockView::pllBypassed(ClockId id) const {
    // A PLL the source has no measurement for never counts as bypassed, so it reports no current
    // input.
    return sources_ != nullptr && sources_->measured(id) && fieldValue(id) != 0;
}

// The input the clock takes its rate from now: a selector's selected slot,
// a bypassed PLL's bypass selector (none while it runs locked), any other
// clock's one parent.
ClockId ClockView::currentInput(ClockId id) const {
    const WiredClock& wired = clocks_[id];
    if (wired.rule == Rule::Pll) return pllBypassed(id) ? wired.inputs[0] : wiring::kNoClock;
    if (wired.rule != Rule::Selector) return wired.inputs[0];
    // The field's value is the slot number, e.g. a field reading 2 picks inputs[2] or
    // moreInputs[2].
    return slotInput(wired, fieldValue(id));
}

namespace {

// A register divider's output: the remainder dropped (the model), or
// rounded up (the chip's clock framework reports it so).
std::uint32_t divided(std::uint64_t rate, std::uint64_t divisor, Wiring wiring) {
    // A zero divisor yields rate 0 instead of dividing.
    if (divisor == 0) return 0;
    // For 100 Hz divided by 3, silicon wiring gives 34 and model wiring gives 33.
    return static_cast<std::uint32_t>(wiring == Wiring::Silicon ? (rate + divisor - 1) / divisor : rate / divisor);
}

constexpr std::uint64_t kPfdMultiplier = 18;
constexpr std::uint32_t kCkilHz = 32768;  // the 32.768 kHz crystal

}  // namespace

std::uint32_t ClockView::pfdRate(const WiredClock& pfd) const {
    std::uint32_t frac = pfd.divisor;
    if (sources_ != nullptr) {
        // A readable PFD register overrides the reset fraction.
        if (const auto word = sources_->analog().read(pfd.pfdRegister)) frac = pll::pfdFraction(*word, pfd.pfdIndex);
    }
    if (frac == 0) return 0;
    const std::uint64_t hz = std::uint64_t{rateOf(pfd.inputs[0])} * kPfdMultiplier / frac;
    // rate × 18 / frac, e.g. 528000000 × 18 / 19 = 500210526; a result past 32 bits reports 0.
    return hz > std::numeric_limits<std::uint32_t>::max() ? 0 : static_cast<std::uint32_t>(hz);
}

// The one rate walk of the summary: up the wired parents to a source,
// reading each field through the register seam as the model's nodes do.
std::uint32_t ClockView::rateOf(ClockId id) const {
    // Fixed external inputs are answered before the contains check, since they are not part of the
    // view.
    if (id == wiring::kOscillator) return static_cast<std::uint32_t>(pll::kReferenceHz);
    if (id == wiring::kCkil) return kCkilHz;
    if (id == wiring::kPadClk1) return pads_.clk1Hz;
    if (id == wiring::kPadClk2) return pads_.clk2Hz;
    if (!contains(id)) return 0;
    const WiredClock& wired = clocks_[id];
    switch (wired.rule) {
        case Rule::Source:
            // A source's rate comes from the source object when one is given and covers this id;
            // otherwise it comes from the model node.
            return sources_ != nullptr && id < kSourceCount ? sources_->rate(id) : clock(id).rate();
        case Rule::Pll:
            // In bypass the PLL passes what its bypass selector selects; the
            // rules of pll_rates gate it and divide PLL4 and PLL5.
            if (sources_ == nullptr) return clock(id).rate();
            // A measured PLL is handed its bypass selector's rate, an unmeasured one the reference
            // rate, and sources_->rate applies the PLL's own rules.
            return sources_->rate(id, sources_->measured(id) ? rateOf(wired.inputs[0]) : pll::kReferenceHz);
        case Rule::Pfd:
            return pfdRate(wired);
        case Rule::Divider:
            // A field value of n divides by n + 1, e.g. 1 gives ÷2.
            return divided(rateOf(wired.inputs[0]), std::uint64_t{fieldValue(id)} + 1, wiring_);
        case Rule::FixedDivider:
            // A fixed division drops the remainder on the chip too.
            return wired.divisor == 0 ? 0 : rateOf(wired.inputs[0]) / wired.divisor;
        case Rule::LdbDivider: {
            // × 2 / 7 drops the remainder; the ÷1 or ÷2 after it rounds up.
            const std::uint64_t twoSevenths = std::uint64_t{rateOf(wired.inputs[0])} * 2 / 7;
            return divided(twoSevenths, std::uint64_t{fieldValue(id)} + 1, wiring_);
        }
        case Rule::Selector:
            return rateOf(currentInput(id));
        case Rule::Gate:
        case Rule::Enable:
            // Both gates and enables pass their parent's rate only while their state is nonzero.
            return gateState(id) == 0 ? 0 : rateOf(wired.inputs[0]);
        case Rule::None:
            break;
    }
    return 0;
}

