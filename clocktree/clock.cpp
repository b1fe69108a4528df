/*
 * Computes the clock nodes' rates and parents from the live CCM registers. Each register-backed
 * constructor turns its physical address into a mapped one through RegisterWindow once and builds
 * its field mask from the width code and shift. Every later rate(), parent() or gate read goes
 * through readRegister, so a rate walk reads one register per divider, selector or gate it passes
 * and then recurses into parent()->rate() until it reaches a node with no parent. Only
 * GateClock::setGateState writes a register.
 */
#include "clock.h"

#include "register_io.h"
#include "register_window.h"

namespace {

constexpr std::uint32_t kGateFieldMask = 0x3u;

// Divider and selector fields are 1 to 6 bits wide; any other width code
// gives an empty mask, so the field always reads 0.
constexpr std::uint32_t fieldMaskForWidthCode(std::uint32_t widthCode) {
    // Example: width code 3 at shift 10 gives 0x7 << 10 = 0x1C00. A code of 0 or 7 gives mask 0,
    // so such a divider divides by 1 and such a selector picks slot 0.
    return (widthCode >= 1 && widthCode <= 6) ? (1u << widthCode) - 1u : 0u;
}

// The mask is already shifted into place, so masking before shifting leaves the field value alone.
std::uint32_t readField(std::uintptr_t address, std::uint32_t mask, std::uint32_t shift) {
    return (readRegister(address) & mask) >> shift;
}

}  // namespace

// A plain Clock is a source at 0 Hz with no parent.
Clock::Clock() : label_("Unknown") {}

ClockKind Clock::kind() const { return ClockKind::Clock; }
std::uint32_t Clock::rate() const { return 0; }
Clock* Clock::parent() const { return nullptr; }

FixedClock::FixedClock(const char* label, std::uint32_t rate) : rate_(rate) { label_ = label; }

ClockKind FixedClock::kind() const { return ClockKind::Fixed; }
std::uint32_t FixedClock::rate() const { return rate_; }
Clock* FixedClock::parent() const { return nullptr; }

DividerClock::DividerClock(const char* label, std::uint32_t physicalAddress, std::uint32_t widthCode,
                           std::uint32_t shift, Clock* parent)
    : parent_(parent),
      register_(RegisterWindow::mappedAddress(physicalAddress)),
      mask_(fieldMaskForWidthCode(widthCode) << shift),
      shift_(shift) {
    label_ = label;
}

ClockKind DividerClock::kind() const { return ClockKind::Divider; }

std::uint32_t DividerClock::rate() const {
    // A field value of 0 divides by 1; a 3-bit field divides by at most 8 and a 6-bit field by at
    // most 64. Integer division truncates, so 528000000 / 7 gives 75428571.
    const std::uint32_t divisor = readField(register_, mask_, shift_) + 1u;
    if (parent_ == nullptr) return 0;  // the tree never builds one
    return parent_->rate() / divisor;
}

Clock* DividerClock::parent() const { return parent_; }

FixedDividerClock::FixedDividerClock(const char* label, Clock* parent, std::uint32_t divisor)
    : parent_(parent), divisor_(divisor) {
    label_ = label;
}

ClockKind FixedDividerClock::kind() const { return ClockKind::FixedDivider; }

std::uint32_t FixedDividerClock::rate() const {
    if (parent_ == nullptr || divisor_ == 0) return 0;  // the tree never builds either
    return parent_->rate() / divisor_;
}

Clock* FixedDividerClock::parent() const { return parent_; }

SelectorClock::SelectorClock(const char* label, std::uint32_t physicalAddress, std::uint32_t widthCode,
                             std::uint32_t shift, Clock* parent0, Clock* parent1, Clock* parent2, Clock* parent3,
                             Clock* parent4, Clock* parent5)
    : slots_{parent0, parent1, parent2, parent3, parent4, parent5},
      register_(RegisterWindow::mappedAddress(physicalAddress)),
      mask_(fieldMaskForWidthCode(widthCode) << shift),
      shift_(shift) {
    label_ = label;
}

ClockKind SelectorClock::kind() const { return ClockKind::Selector; }

std::uint32_t SelectorClock::rate() const {
    const Clock* selected = parent();
    return selected == nullptr ? 0 : selected->rate();
}

// A field value with no slot (6 or 7 in a 3-bit field) or an empty slot gives nullptr, and rate()
// then returns 0.
Clock* SelectorClock::parent() const { return slot(readField(register_, mask_, shift_)); }

Clock* SelectorClock::slot(std::uint32_t k) const { return k < kSlotCount ? slots_[k] : nullptr; }

GateClock::GateClock(const char* label, std::uint32_t physicalAddress, std::uint32_t shift, Clock* parent)
    : parent_(parent), register_(RegisterWindow::mappedAddress(physicalAddress)), shift_(shift) {
    label_ = label;
}

ClockKind GateClock::kind() const { return ClockKind::Gate; }

// An off gate stops the walk: the parent is not asked.
std::uint32_t GateClock::rate() const {
    if (gateState() == 0 || parent_ == nullptr) return 0;
    return parent_->rate();
}

Clock* GateClock::parent() const { return parent_; }

std::uint32_t GateClock::gateState() const { return (readRegister(register_) >> shift_) & kGateFieldMask; }

void GateClock::setGateState(std::uint32_t state) {
    std::uint32_t word = readRegister(register_);
    // Clears only this gate's two bits, then ORs in the masked state, so the other fifteen fields
    // of the CCGR word keep their values.
    word &= ~(kGateFieldMask << shift_);
    word |= (state & kGateFieldMask) << shift_;
    writeRegister(register_, word);
}
