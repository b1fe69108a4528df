#pragma once
// The clocks of one ClockTree as a wiring connects them: each ClockId's
// label, kind, parent, selector inputs and register field, and its rate from
// one walk up the wired parents. The summary, the limits, the planner and the
// explorer all ask this view; none of them walks the tree itself.
#include <cstdint>
#include <utility>
#include <vector>

#include "clock_tree.h"
#include "pll_rates.h"
#include "wiring.h"

// The identifiers of a tree's nodes, for turning a parent reference back
// into its ClockId.
class ClockIndex {
public:
    explicit ClockIndex(ClockTree& tree);

    Clock* clock(ClockId id) const { return clocks_[id]; }
    // The ClockId of a member of the tree, or kClockCount for anything else.
    ClockId idOf(const Clock* node) const;

private:
    std::vector<Clock*> clocks_;
    std::vector<std::pair<const Clock*, ClockId>> byAddress_;
};

// The register field a divider, selector or gate reads: its register's
// address in the block the model was built over, the field's mask in place
// and its shift.
struct ClockField {
    std::uintptr_t address = 0;
    std::uint32_t mask = 0;
    std::uint32_t shift = 0;
};

// False for a clock that reads no field (sources, fixed dividers).
bool clockFieldOf(const Clock& clock, ClockField& field);

// The clocks of one tree as the summary shows them, in one wiring: each
// ClockId's label, kind, parent and selector inputs as that wiring has them,
// and its rate from one walk over them. The walk reads the same registers
// as the model's nodes, afresh on every query; a source takes its rate from
// the analog registers where they are known, else the model's constant.
class ClockView {
public:
    // `pads`: the rates of the CLK1 and CLK2 pad inputs (the chip's wiring).
    explicit ClockView(ClockTree& tree, const SourceRates* sources = nullptr, Wiring wiring = Wiring::Model,
                       wiring::PadRates pads = {});

    const ClockIndex& index() const { return index_; }
    // The model's node, for its gate state.
    const Clock& clock(ClockId id) const { return *index_.clock(id); }
    Wiring wiring() const { return wiring_; }

    // One past the highest ClockId of this wiring: kClockCount in the model's,
    // wiring::kSiliconEnd in the chip's, which adds its clock outputs, the
    // ARM's clock switch, the PLLs' bypass selectors and the HDMI's gate.
    ClockId end() const { return wiring_ == Wiring::Silicon ? wiring::kSiliconEnd : kClockCount; }
    // True for a clock of this wiring: one of the model's 196, or in the
    // chip's wiring one of the clocks it adds.
    bool contains(ClockId id) const { return id < end(); }
    // The clocks of this wiring in ClockId order.
    const std::vector<ClockId>& ids() const { return ids_; }

    const char* label(ClockId id) const { return clocks_[id].label; }
    ClockKind kind(ClockId id) const { return clocks_[id].kind; }
    std::uint32_t rate(ClockId id) const { return rateOf(id); }
    // The current parent's ClockId, or wiring::kNoClock for none (also for
    // the oscillators and the pad inputs, which are no clocks of the tree).
    ClockId parent(ClockId id) const;
    // The input the clock takes its rate from now, as input() names it
    // (oscillators and pad inputs too); wiring::kNoClock for none.
    ClockId selected(ClockId id) const { return currentInput(id); }
    // A selector's input for field value k whatever the register selects:
    // a ClockId, wiring::kOscillator, wiring::kCkil, wiring::kPadClk1 or
    // wiring::kPadClk2, or wiring::kNoClock for none.
    ClockId input(ClockId id, std::uint32_t k) const;
    // How many field values a selector has inputs for (0 for other kinds):
    // SelectorClock::kSlotCount, or more for the clock outputs' selectors.
    std::uint32_t inputCount(ClockId id) const;
    // The CCM register field the clock reads in this wiring; false for none
    // (and for the bypass selectors, whose field is an analog register's).
    bool field(ClockId id, ClockField& field) const;
    std::uint32_t gateState(ClockId id) const;
    // A source whose registers the register source does not all know, in a
    // run that knows some analog register: the tree marks it nominal.
    bool nominal(ClockId id) const;

private:
    // How a clock's rate follows from its inputs.
    // Enable: a gate the model has no node for (a clock output's one-bit
    // enable, a shared CCGR field), on when its field is not 0.
    // Pll: a PLL of the chip's wiring, BYPASS choosing its bypass selector.
    enum class Rule : std::uint8_t { Source, Pll, Pfd, Divider, FixedDivider, LdbDivider, Selector, Gate, Enable, None };

    struct WiredClock {
        const char* label = "";
        ClockKind kind = ClockKind::Clock;
        Rule rule = Rule::None;
        // A selector's inputs by field value; for every other rule,
        // inputs[0] is the parent. wiring::kNoClock: none.
        ClockId inputs[SelectorClock::kSlotCount] = {wiring::kNoClock, wiring::kNoClock, wiring::kNoClock,
                                                     wiring::kNoClock, wiring::kNoClock, wiring::kNoClock};
        // A selector with more inputs than the slots above: its list.
        const ClockId* moreInputs = nullptr;
        std::uint32_t moreInputCount = 0;
        ClockField field;           // Divider, LdbDivider, Selector, Gate, Enable; Pll: BYPASS
        // A field of an analog register (the bypass selectors', a PLL's
        // BYPASS): its row, read through the analog window; field.address
        // is then 0. ccm::kRegisterCount: a CCM field.
        std::size_t analogRow = ccm::kRegisterCount;
        std::uint32_t divisor = 0;  // FixedDivider; a PFD's reset FRAC
        std::size_t pfdRegister = 0;
        std::uint32_t pfdIndex = 0;
    };

    ClockId inputOf(const Clock* node) const;
    void wireAsModel(ClockId id);
    void wireSilicon(std::uintptr_t ccmBase);
    void wireAdded(const wiring::AddedRow& row, std::uintptr_t ccmBase);
    void wirePll(const wiring::PllRow& row);
    ClockId slotInput(const WiredClock& wired, std::uint32_t k) const;
    std::uint32_t fieldValue(ClockId id) const;
    ClockId currentInput(ClockId id) const;
    bool pllBypassed(ClockId id) const;
    std::uint32_t rateOf(ClockId id) const;
    std::uint32_t pfdRate(const WiredClock& pfd) const;

    ClockIndex index_;
    const SourceRates* sources_;
    Wiring wiring_;
    wiring::PadRates pads_;
    WiredClock clocks_[wiring::kSiliconEnd];
    std::vector<ClockId> ids_;
};
