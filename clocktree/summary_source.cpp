/*
 * Builds the summary's clock tree, source rates and view over a CCM block and an analog window,
 * given either as addresses or as an in-memory register set. The fixed sources' nominal rates come
 * from the tree itself, and the wiring picks the PLL rules.
 */
#include "summary_source.h"

namespace {

NominalSources nominalSources(ClockTree& tree) {
    NominalSources nominal;
    // Each id below kSourceCount must find a node in the tree, since `source` is used without a
    // check.
    for (ClockId id = 0; id < kSourceCount; ++id) {
        // The sources are fixed clocks: their rate reads no register.
        const Clock* source = tree.find(id);
        nominal[id] = {source->label(), source->rate()};
    }
    return nominal;
}

}  // namespace

AnalogWindow analogWindowOf(const RegisterSet& registers) {
    AnalogWindow window;
    window.base = reinterpret_cast<std::uintptr_t>(registers.analog.words);
    window.known = registers.known;
    // Every row outside the analog block is cleared, so only analog registers the set knows count
    // as known.
    for (std::size_t row = 0; row < ccm::kRegisterCount; ++row) {
        if (ccm::kRegisters[row].block != ccm::Block::Analog) window.known.reset(row);
    }
    return window;
}

SummarySource::SummarySource(volatile void* ccmBase, const AnalogWindow& analog, Wiring wiring,
                             wiring::PadRates pads)
    : analog_(analog) {
    // This must happen before the tree is built, because each node keeps the address mapped when
    // it is constructed.
    RegisterWindow::setBase(ccmBase);
    tree_ = std::make_unique<ClockTree>();
    sources_ = std::make_unique<SourceRates>(
        analog_, nominalSources(*tree_), wiring == Wiring::Silicon ? pll::kChipPllRules : pll::kModelPllRules);
    view_ = std::make_unique<ClockView>(*tree_, sources_.get(), wiring, pads);
}

SummarySource::SummarySource(RegisterSet& registers, Wiring wiring, wiring::PadRates pads)
    : SummarySource(registers.ccm.words, analogWindowOf(registers), wiring, pads) {}
