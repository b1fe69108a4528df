/*
 * Holds two register blocks, the opened source and its edited copy, each with a clock tree built
 * over it, and lists the clock model's bit fields so that edits can be checked and reported. The
 * constructor points the register window at each block in turn before building that block's tree,
 * so each tree keeps reading its own block; opening a file copies words into the existing blocks
 * rather than replacing them. setField and setRegister write only the edited block, and changes,
 * clockChanges and settingsText compare it with the source word by word or through the two trees.
 * Register offsets are byte offsets into a block, and a register's word index is its offset
 * divided by 4.
 */
#include "explorer_session.h"

#include <algorithm>
#include <cstdio>

#include "ccm_registers.h"
#include "summary_run.h"

namespace explorer {

namespace {

// The source name until a file is opened; both blocks start zeroed by their value initialization.
constexpr const char* kStartName = "no file opened: all registers 0";

// Linear search of the register table. The result kRegisterCount means the offset names no
// register, and callers test for it as their not-found value.
std::size_t rowOfOffset(std::uint32_t offset) {
    for (std::size_t row = 0; row < ccm::kRegisterCount; ++row) {
        if (ccm::kRegisters[row].offset == offset) return row;
    }
    return ccm::kRegisterCount;
}

// Each pass clears the lowest set bit, so the loop runs once per set bit: 0x1C00 gives 3.
std::uint32_t bitCount(std::uint32_t value) {
    std::uint32_t count = 0;
    for (; value != 0; value &= value - 1) ++count;
    return count;
}

// Always ten characters, such as 0x0000001F, which leaves room in the buffer for the NUL.
std::string hex32(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

// A file name in a comment line: printable ASCII as it is, anything else as
// '?', so the name can never end the comment early.
std::string printable(const std::string& text) {
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        out += (byte >= 0x20 && byte < 0x7F) ? c : '?';
    }
    return out;
}

}  // namespace

ExplorerSession::ExplorerSession() : sourceName_(kStartName) {
    // Every register-backed node takes its address from the window base as
    // it is when the node is built: one tree over each block.
    RegisterWindow::setBase(source_.words);
    sourceTree_.emplace();
    RegisterWindow::setBase(edited_.words);
    tree_.emplace();
    // Runs only after tree_ exists, since it walks tree_'s nodes and measures their addresses from
    // edited_'s start; the window base is left on edited_.
    collectFields();
}

void ExplorerSession::collectFields() {
    const ClockIndex index(*tree_);
    // Offsets are measured from edited_ because every address read below comes from tree_, which
    // was built over that block.
    const auto blockStart = reinterpret_cast<std::uintptr_t>(edited_.words);
    for (ClockId id = 0; id < kClockCount; ++id) {
        const Clock& clock = *index.clock(id);
        RegisterField field{};
        field.clock = id;
        field.kind = clock.kind();
        std::uintptr_t address = 0;
        std::uint32_t mask = 0;
        switch (clock.kind()) {
            case ClockKind::Divider: {
                const auto& divider = static_cast<const DividerClock&>(clock);
                address = divider.registerAddress();
                mask = divider.mask();
                field.shift = divider.shift();
                break;
            }
            case ClockKind::Selector: {
                const auto& selector = static_cast<const SelectorClock&>(clock);
                address = selector.registerAddress();
                mask = selector.mask();
                field.shift = selector.shift();
                // Stops at the highest value the field can hold: a 1-bit field at shift 25 has
                // mask >> shift = 1, so only k = 0 and 1 are tried. Slots that point outside the
                // tree are left out.
                for (std::uint32_t k = 0; k < SelectorClock::kSlotCount && k <= (mask >> field.shift); ++k) {
                    const ClockId input = index.idOf(selector.slot(k));
                    if (input < kClockCount) field.inputs.emplace_back(k, input);
                }
                break;
            }
            case ClockKind::Gate: {
                const auto& gate = static_cast<const GateClock&>(clock);
                address = gate.registerAddress();
                // A gate's field is always two bits wide, so its mask is built here rather than
                // read from the node.
                mask = 0x3u << gate.shift();
                field.shift = gate.shift();
                break;
            }
            // Sources, fixed dividers and every other kind read no field and get no entry.
            default:
                continue;
        }
        if (mask == 0) continue;
        // The width is the count of set bits, and RegisterField::mask() rebuilds the mask from
        // width and shift: 0x1C00 at shift 10 gives width 3, and mask() gives back 0x1C00. The
        // model's masks must therefore be contiguous runs that start at the shift.
        field.width = bitCount(mask);
        field.registerRow = rowOfOffset(static_cast<std::uint32_t>(address - blockStart));
        // A field whose register is not in the table is dropped, so setField and changes never see
        // it.
        if (field.registerRow == ccm::kRegisterCount) continue;
        fields_.push_back(std::move(field));
    }
    // Sorts by row, then by bit position. The sort is stable, so fields sharing both keys keep
    // ClockId order, and fieldIndex returns the first of them.
    std::stable_sort(fields_.begin(), fields_.end(), [](const RegisterField& a, const RegisterField& b) {
        return a.registerRow != b.registerRow ? a.registerRow < b.registerRow : a.shift < b.shift;
    });
}

bool ExplorerSession::open(const std::string& name, std::string_view bytes, std::string& errorLine) {
    CcmRegisterBlock loaded;
    SourceError error;
    // Loads into a local block, so a refused file leaves source_ and edited_ untouched.
    if (!loadRegisterFile(bytes, loaded, error)) {
        errorLine = sourceErrorLine(name, error);
        // clocksummary's error line ends in a newline; the page gets the line without it.
        if (!errorLine.empty() && errorLine.back() == '\n') errorLine.pop_back();
        return false;
    }
    // Copy-assigns into the existing block, so sourceTree_'s nodes, whose addresses point into
    // source_, read the new words.
    source_ = loaded;
    sourceName_ = name;
    // revert then copies into edited_ in the same way, which drops every earlier edit.
    revert();
    return true;
}

// Copies the whole block, including words that are not in the register table.
void ExplorerSession::revert() { std::copy(std::begin(source_.words), std::end(source_.words), edited_.words); }

std::uint32_t ExplorerSession::registerValue(std::size_t row) const {
    // Table offsets are in bytes, but the block is indexed by 32-bit word: offset 0x14 is word 5.
    return edited_.words[ccm::kRegisters[row].offset / 4];
}

std::uint32_t ExplorerSession::sourceRegisterValue(std::size_t row) const {
    return source_.words[ccm::kRegisters[row].offset / 4];
}

std::uint32_t ExplorerSession::fieldValue(const RegisterField& field) const {
    return (registerValue(field.registerRow) & field.mask()) >> field.shift;
}

// An offset outside the table gives row kRegisterCount, which no field has, so the search ends at
// fields_.size(), the not-found value.
std::size_t ExplorerSession::fieldIndex(std::uint32_t registerOffset, std::uint32_t shift) const {
    const std::size_t row = rowOfOffset(registerOffset);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (fields_[i].registerRow == row && fields_[i].shift == shift) return i;
    }
    return fields_.size();
}

bool ExplorerSession::setField(std::uint32_t registerOffset, std::uint32_t shift, std::uint32_t value) {
    const std::size_t i = fieldIndex(registerOffset, shift);
    if (i == fields_.size()) return false;
    const RegisterField& field = fields_[i];
    // Refuses any value with bits above the field: a 3-bit field refuses 8, because 8 >> 3 is 1.
    // The width < 32 test avoids a shift by 32, which C++ leaves undefined.
    if (field.width < 32 && (value >> field.width) != 0) return false;
    // registerOffset is known to be a table offset here, because fieldIndex matched it to a
    // field's row.
    std::uint32_t& word = edited_.words[registerOffset / 4];
    word = (word & ~field.mask()) | (value << field.shift);
    return true;
}

bool ExplorerSession::setRegister(std::uint32_t registerOffset, std::uint32_t value) {
    if (rowOfOffset(registerOffset) == ccm::kRegisterCount) return false;
    edited_.words[registerOffset / 4] = value;
    return true;
}

std::vector<RegisterChange> ExplorerSession::changes() const {
    std::vector<RegisterChange> result;
    for (std::size_t row = 0; row < ccm::kRegisterCount; ++row) {
        const std::uint32_t before = sourceRegisterValue(row);
        const std::uint32_t after = registerValue(row);
        if (before == after) continue;
        // otherBits starts as every changed bit, and each field of the row then clears its own
        // bits. What remains are the changes that no field covers, such as 0xC0000000 when CCGR0's
        // top two bits flip.
        RegisterChange change{row, before, after, {}, before ^ after};
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            const RegisterField& field = fields_[i];
            if (field.registerRow != row) continue;
            change.otherBits &= ~field.mask();
            const std::uint32_t was = (before & field.mask()) >> field.shift;
            const std::uint32_t now = (after & field.mask()) >> field.shift;
            // A field is listed only when its own value changed, and the entry carries its index
            // into fields_.
            if (was != now) change.fields.push_back({i, was, now});
        }
        result.push_back(std::move(change));
    }
    return result;
}

std::vector<ClockChange> ExplorerSession::clockChanges() {
    // Each tree has its own nodes, so parents are compared as ClockIds, each found through its own
    // tree's index, and not as pointers.
    const ClockIndex edited(*tree_);
    const ClockIndex source(*sourceTree_);
    std::vector<ClockChange> result;
    for (ClockId id = 0; id < kClockCount; ++id) {
        const Clock& now = *edited.clock(id);
        const Clock& was = *source.clock(id);
        // Gate state counts only for gates; every other clock records 0.
        const bool gate = now.kind() == ClockKind::Gate;
        const ClockChange before{id, was.rate(), source.idOf(was.parent()),
                                 gate ? static_cast<const GateClock&>(was).gateState() : 0u};
        const bool moved = now.rate() != before.rate || edited.idOf(now.parent()) != before.parent ||
                           (gate && static_cast<const GateClock&>(now).gateState() != before.gate);
        // The entry holds the source's values, not the edited ones.
        if (moved) result.push_back(before);
    }
    return result;
}

std::string ExplorerSession::settingsText() const {
    // The header counts the changed registers through changes(), so it agrees with the page's list
    // of changes.
    const std::size_t changed = changes().size();
    std::string text = "# CCM register settings: " + printable(sourceName_) + ", " + std::to_string(changed) +
                       (changed == 1 ? " register" : " registers") + " edited in the clock explorer\n";
    for (std::size_t row = 0; row < ccm::kRegisterCount; ++row) {
        std::string name = ccm::kRegisters[row].name;
        // resize pads a short name with spaces to eight characters, so the values line up; a
        // longer name would be cut.
        name.resize(8, ' ');
        text += name + " " + hex32(registerValue(row));
        // Only a changed register gets the trailing comment with its source value.
        if (registerValue(row) != sourceRegisterValue(row)) text += "  # was " + hex32(sourceRegisterValue(row));
        text += "\n";
    }
    return text;
}

void ExplorerSession::writeSummary(const SummaryOptions& options, const LineSink& sink) {
    ::writeSummary(*tree_, options, sink);
}

// True for every ClockId from 0 through clk::PLL5, so the result depends on the PLL and PFD
// outputs coming first in ClockId order.
bool ExplorerSession::isNominal(ClockId id) { return id <= clk::PLL5; }

}  // namespace explorer
