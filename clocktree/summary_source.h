#pragma once
// One register source made ready for the summary: the clock tree built over
// its CCM block (a file's bytes in memory or the board's mapping) and the
// rates of the twelve sources over its analog block.
#include <memory>

#include "clock_view.h"
#include "pll_rates.h"
#include "register_source.h"

class SummarySource {
public:
    // Builds the tree over the CCM block at `ccmBase`: the RegisterWindow
    // base is set to it for the tree's construction. `analog` says where the
    // analog block is and which of its registers are known. The view shows
    // the clocks in `wiring`.
    // `pads`: the CLK1 and CLK2 pad inputs' rates (the chip's wiring).
    SummarySource(volatile void* ccmBase, const AnalogWindow& analog, Wiring wiring, wiring::PadRates pads = {});
    // Over a register set in memory, which must outlive this object.
    SummarySource(RegisterSet& registers, Wiring wiring, wiring::PadRates pads = {});
    SummarySource(const SummarySource&) = delete;
    SummarySource& operator=(const SummarySource&) = delete;

    const ClockView& view() const { return *view_; }
    const SourceRates& sources() const { return *sources_; }

private:
    std::unique_ptr<ClockTree> tree_;
    AnalogWindow analog_;
    std::unique_ptr<SourceRates> sources_;
    std::unique_ptr<ClockView> view_;
};

// The analog window over a register set in memory.
AnalogWindow analogWindowOf(const RegisterSet& registers);
