#pragma once
// Clock nodes of the i.MX 6 CCM model. A node holds only its configuration
// (label, parents, register address and field position); divider values,
// selector choices and gate states are read from the live CCM registers on
// every call and never cached. Nodes allocate nothing, own nothing and have
// no virtual destructor: they live and die as members of the ClockTree.
#include <cstdint>

enum class ClockKind : std::uint32_t {
    Clock = 0,
    Fixed = 1,
    Divider = 2,
    FixedDivider = 3,
    Selector = 4,
    Gate = 5,
};

class Clock {
public:
    Clock();

    virtual ClockKind kind() const;
    // Current rate in Hz, walking up the parents through the registers.
    virtual std::uint32_t rate() const;
    // The node that feeds this one now, or nullptr.
    virtual Clock* parent() const;

    const char* label() const { return label_; }

protected:
    const char* label_;
};

class FixedClock : public Clock {
public:
    FixedClock(const char* label, std::uint32_t rate);

    ClockKind kind() const override;
    std::uint32_t rate() const override;
    Clock* parent() const override;

private:
    std::uint32_t rate_;
};

// Divides its parent by (field value + 1), the field being `width code`
// bits at `shift` of one CCM register.
class DividerClock : public Clock {
public:
    DividerClock(const char* label, std::uint32_t physicalAddress, std::uint32_t widthCode, std::uint32_t shift,
                 Clock* parent);

    ClockKind kind() const override;
    std::uint32_t rate() const override;
    Clock* parent() const override;

    std::uintptr_t registerAddress() const { return register_; }
    std::uint32_t mask() const { return mask_; }
    std::uint32_t shift() const { return shift_; }

private:
    Clock* parent_;
    std::uintptr_t register_;
    std::uint32_t mask_;
    std::uint32_t shift_;
};

class FixedDividerClock : public Clock {
public:
    FixedDividerClock(const char* label, Clock* parent, std::uint32_t divisor);

    ClockKind kind() const override;
    std::uint32_t rate() const override;
    Clock* parent() const override;

    std::uint32_t divisor() const { return divisor_; }

private:
    Clock* parent_;
    std::uint32_t divisor_;
};

// A multiplexer: field value k selects input slot k (0..5); a value of 6 or
// more, or an empty slot, selects nothing.
class SelectorClock : public Clock {
public:
    static constexpr std::uint32_t kSlotCount = 6;

    SelectorClock(const char* label, std::uint32_t physicalAddress, std::uint32_t widthCode, std::uint32_t shift,
                  Clock* parent0, Clock* parent1, Clock* parent2, Clock* parent3, Clock* parent4, Clock* parent5);

    ClockKind kind() const override;
    std::uint32_t rate() const override;
    Clock* parent() const override;

    // The input wired to slot k whatever the register selects; nullptr for
    // an empty slot or k above 5. Lets tools draw the whole tree.
    Clock* slot(std::uint32_t k) const;

    std::uintptr_t registerAddress() const { return register_; }
    std::uint32_t mask() const { return mask_; }
    std::uint32_t shift() const { return shift_; }

private:
    Clock* slots_[kSlotCount];
    std::uintptr_t register_;
    std::uint32_t mask_;
    std::uint32_t shift_;
};

// A peripheral clock gate: a 2-bit field of a CCGR register. State 0 is off;
// 1, 2 and 3 pass the parent's clock on.
class GateClock : public Clock {
public:
    GateClock(const char* label, std::uint32_t physicalAddress, std::uint32_t shift, Clock* parent);

    ClockKind kind() const override;
    std::uint32_t rate() const override;
    Clock* parent() const override;

    std::uint32_t gateState() const;
    // Read-modify-write of the register word: one read, one write, every
    // other bit kept. The state is masked to its 2 bits, so a value above 3
    // can never spill into the neighbouring gate's field.
    void setGateState(std::uint32_t state);

    std::uintptr_t registerAddress() const { return register_; }
    std::uint32_t shift() const { return shift_; }

private:
    Clock* parent_;
    std::uintptr_t register_;
    std::uint32_t shift_;
};
