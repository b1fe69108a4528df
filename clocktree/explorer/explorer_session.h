#pragma once
// The clock explorer's registers: those of the opened register source, the
// same registers as the user has edited them, and the clock tree built over
// the edited ones. The page asks it for the summary rows, the fields of each
// register, the registers that now differ from the source and the settings
// text of the edited registers. Rates, parents and gate states come from the
// clock model and the summary code that clocksummary runs; this class only
// holds register words and changes bit fields in them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clock_summary.h"
#include "clock_tree.h"
#include "register_source.h"

namespace explorer {

// One bit field of a CCM register as the clock model reads it: a divider's
// value, a selector's input or a gate's state.
struct RegisterField {
    std::size_t registerRow;  // row of ccm::kRegisters
    std::uint32_t shift;
    std::uint32_t width;
    ClockId clock;  // the clock whose field it is
    ClockKind kind;
    // Selector only: each field value that selects an input, and that input.
    std::vector<std::pair<std::uint32_t, ClockId>> inputs;

    std::uint32_t mask() const { return ((width >= 32 ? 0u : (1u << width)) - 1u) << shift; }
};

struct FieldChange {
    std::size_t field;  // index into ExplorerSession::fields()
    std::uint32_t before;
    std::uint32_t after;
};

// A clock whose rate, parent or gate state in the edited registers is not
// what it is in the source's: the source's values.
struct ClockChange {
    ClockId clock;
    std::uint32_t rate;
    ClockId parent;      // kClockCount for none
    std::uint32_t gate;  // gates only
};

// A register whose edited value differs from the opened source's.
struct RegisterChange {
    std::size_t registerRow;
    std::uint32_t before;
    std::uint32_t after;
    std::vector<FieldChange> fields;
    std::uint32_t otherBits;  // changed bits that belong to no clock's field
};

class ExplorerSession {
public:
    ExplorerSession();
    // The tree refers into the register block of this very object.
    ExplorerSession(const ExplorerSession&) = delete;
    ExplorerSession& operator=(const ExplorerSession&) = delete;

    // Loads a register file through clocksummary's reader. On success the
    // file becomes the source and the edited registers start from it. On
    // failure returns clocksummary's error line for a file of that name and
    // keeps the source and the edits as they were.
    bool open(const std::string& name, std::string_view bytes, std::string& errorLine);
    // Drops every edit: the registers are the source's again.
    void revert();

    // What the registers came from: a file name, or a description of the
    // registers the explorer starts with.
    const std::string& sourceName() const { return sourceName_; }

    // Every divider, selector and gate field of the clock model, in register
    // order, then by bit position.
    const std::vector<RegisterField>& fields() const { return fields_; }
    std::uint32_t fieldValue(const RegisterField& field) const;
    std::uint32_t registerValue(std::size_t row) const;
    std::uint32_t sourceRegisterValue(std::size_t row) const;

    // Writes a field of the edited registers. Refused (false, nothing
    // changed) when no clock has a field at that register offset and bit, or
    // the value does not fit the field.
    bool setField(std::uint32_t registerOffset, std::uint32_t shift, std::uint32_t value);
    // Writes a whole register word; false for an offset not in the table.
    bool setRegister(std::uint32_t registerOffset, std::uint32_t value);

    // The registers that differ from the source, in register order.
    std::vector<RegisterChange> changes() const;

    // The clocks that the edits moved, in ClockId order.
    std::vector<ClockChange> clockChanges();

    // The edited registers as register settings text: every register of the
    // table, so that the file holds all of them whatever the reader's base.
    std::string settingsText() const;

    // The clocksummary output for the edited registers, in the given format.
    void writeSummary(const SummaryOptions& options, const LineSink& sink);

    // The clocks whose rate is the model's nominal constant rather than one
    // read from the hardware: the PLL and PFD outputs.
    static bool isNominal(ClockId id);

private:
    std::size_t fieldIndex(std::uint32_t registerOffset, std::uint32_t shift) const;
    void collectFields();

    CcmRegisterBlock source_{};
    CcmRegisterBlock edited_{};
    std::string sourceName_;
    std::optional<ClockTree> tree_;        // over edited_
    std::optional<ClockTree> sourceTree_;  // over source_
    std::vector<RegisterField> fields_;
};

}  // namespace explorer
