#pragma once
// The clock explorer's registers: those of the opened register source, the
// same registers as the user has edited them, and the summary built over
// each (the clock tree over the CCM block, the PLL and PFD rates over the
// analog block). The page asks it for the summary rows, the fields of each
// register, the registers that now differ from the source, and the settings
// text and DCD text of the edits. Rates, parents and gate states come from
// the clock model and the summary code that clocksummary runs; this class
// only holds register words and changes bit fields in them.
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ccm_registers.h"
#include "clock_summary.h"
#include "plan_report.h"
#include "rate_limits.h"
#include "register_source.h"
#include "summary_source.h"

namespace explorer {

// One bit field of a register of the register table: a divider's value, a
// selector's input or a gate's state in the CCM, as the clock model reads
// it; or a PLL or PFD field of the analog block, as the summary reads it.
struct RegisterField {
    std::size_t registerRow;  // row of ccm::kRegisters
    std::uint32_t shift;
    std::uint32_t width;
    // CCM fields: the clock whose field it is, and its kind. Analog fields:
    // wiring::kNoClock and ClockKind::Clock, with the hardware's field name.
    ClockId clock;
    ClockKind kind;
    const char* name;
    // Selector only: each field value that selects an input, and that input
    // (a ClockId, wiring::kOscillator or wiring::kCkil).
    std::vector<std::pair<std::uint32_t, ClockId>> inputs;

    std::uint32_t mask() const { return (width >= 32 ? ~0u : (1u << width) - 1u) << shift; }
};

struct FieldChange {
    std::size_t field;  // index into ExplorerSession::fields()
    std::optional<std::uint32_t> before;
    std::uint32_t after;
};

// A register whose edited value differs from the opened source's, or which
// the edits gave a value the source does not know.
struct RegisterChange {
    std::size_t registerRow;
    std::optional<std::uint32_t> before;  // none: the source does not know it
    std::uint32_t after;
    std::vector<FieldChange> fields;
    std::uint32_t otherBits;  // changed bits that belong to no field
};

// A clock whose rate, parent or gate state in the edited registers is not
// what it is in the source's: the source's values.
struct ClockChange {
    ClockId clock;
    std::uint32_t rate;
    ClockId parent;      // wiring::kNoClock for none
    std::uint32_t gate;  // gates only
};

class ExplorerSession {
public:
    // Starts from the i.MX 6Quad's reset values of the CCM registers, the
    // base clocksummary puts under settings text and DCDs.
    ExplorerSession();
    ExplorerSession(const ExplorerSession&) = delete;
    ExplorerSession& operator=(const ExplorerSession&) = delete;

    // Loads a register file (any form clocksummary reads) over the base. On
    // success the file becomes the source, the edits start from it, and
    // `lines` holds clocksummary's notes on it; on failure `lines` holds
    // clocksummary's error line and the source and the edits stay.
    bool open(const std::string& name, std::string_view bytes, std::vector<std::string>& lines) {
        return open(name, bytes, bytes.size(), lines);
    }
    // The same for a file of `fileSize` bytes of which `bytes` holds the
    // start: enough for a boot image (bootAreaIsEnough), the whole file for
    // any other form.
    bool open(const std::string& name, std::string_view bytes, std::uint64_t fileSize, std::vector<std::string>& lines);
    // True when the first kProbeBytes of a file of `fileSize` bytes show a
    // boot image, of which clocksummary reads the boot area alone: the page
    // then need not read the rest of a large image.
    static bool bootAreaIsEnough(std::string_view firstBytes, std::uint64_t fileSize);
    // Loads an analog block (clocksummary's --analog FILE) into the base and
    // opens the current source again over it.
    bool openAnalog(const std::string& name, std::string_view bytes, std::vector<std::string>& lines) {
        return openAnalog(name, bytes, bytes.size(), lines);
    }
    // The same for a file of `fileSize` bytes: `bytes` holds all of it, or,
    // for a file over kRegisterFileMaxBytes that is refused from its size,
    // may hold none of it.
    bool openAnalog(const std::string& name, std::string_view bytes, std::uint64_t fileSize,
                    std::vector<std::string>& lines);
    // Drops every edit: the registers are the source's again.
    void revert();

    // Undo and redo of every step that changed the registers or the wiring
    // shown: a field or word edit, a plan applied, a file or analog block
    // opened, a revert, a switch of wiring. Each returns false, changing
    // nothing, when there is no step to take. A new step drops the steps
    // that could be redone. The baseline is a view, not a step: it stays.
    bool undo();
    bool redo();
    bool canUndo() const { return !undoSteps_.empty(); }
    bool canRedo() const { return !redoSteps_.empty(); }
    // What the step that undo (redo) takes did, for its button: "open
    // ccm-sample.bin", "edit AHB", "plan USDHC3_CLK=99MHz", "wiring model";
    // empty when there is none.
    std::string undoText() const { return undoSteps_.empty() ? std::string() : undoSteps_.back().what; }
    std::string redoText() const { return redoSteps_.empty() ? std::string() : redoSteps_.back().what; }
    // The oldest steps are dropped beyond this many.
    static constexpr std::size_t kUndoDepth = 1000;

    // A second register source to compare the edited registers with, read
    // as `open` reads one; on failure `lines` holds clocksummary's error line
    // and the baseline stays.
    bool openBaseline(const std::string& name, std::string_view bytes, std::uint64_t fileSize,
                      std::vector<std::string>& lines);
    void closeBaseline();
    bool hasBaseline() const { return baselineSummary_ != nullptr; }
    const std::string& baselineName() const { return baselineName_; }
    // The clocks whose rate, parent or gate state differ between the
    // baseline and the edited registers, as clocksummary --diff BASELINE
    // EDITED --format=json lists them (its own code writes them).
    std::string baselineDiffJson() const;
    // Shows the clocks in another wiring, as an undo step; the registers and
    // edits stay. The fields change with it (the chip's LDB dividers have a
    // field).
    void setWiring(Wiring wiring);
    Wiring wiring() const { return wiring_; }

    const std::string& sourceName() const { return sourceName_; }

    // Every divider, selector and gate field of the clock model, then every
    // PLL and PFD field of the analog block, in register order and by bit.
    const std::vector<RegisterField>& fields() const { return fields_; }
    std::optional<std::uint32_t> fieldValue(const RegisterField& field) const;
    std::optional<std::uint32_t> registerValue(std::size_t row) const;
    std::optional<std::uint32_t> sourceRegisterValue(std::size_t row) const;

    // Writes a field of the edited registers. Refused (false, nothing
    // changed) when no field starts at that bit of the register, or the value
    // does not fit. An analog register the source does not know, and the
    // other registers its PLL's rate needs, start from values that keep the
    // PLL running at its nominal rate (editNotes says so).
    bool setField(std::size_t registerRow, std::uint32_t shift, std::uint32_t value);
    // Writes a whole register word; false for a row not in the table.
    bool setRegister(std::size_t registerRow, std::uint32_t value);

    std::vector<RegisterChange> changes() const;
    std::vector<ClockChange> clockChanges() const;

    // The edited registers as register settings text: every CCM register of
    // the table and every analog register the edited registers know.
    std::string settingsText() const;
    // DCD text that takes a board from the source's registers to the edited
    // ones: clocksummary --diff SOURCE EDITED --format=dcd.
    std::string dcdText() const;

    // The clocks of the edited registers, as the summary shows them.
    const ClockView& view() const { return editedSummary_->view(); }
    // The clocksummary output for the edited registers.
    void writeSummary(const SummaryOptions& options, const LineSink& sink) const;
    // A PLL or PFD whose rate is the model's nominal constant because the
    // edited registers do not give all the analog registers it comes from.
    bool isNominal(ClockId id) const;
    // Why a measured PLL reads 0 (DENOM 0, ...): clocksummary's notes.
    std::vector<std::string> rateNotes() const;
    // The analog registers the edits started from running values.
    const std::vector<std::string>& editNotes() const { return editNotes_; }
    // A plan over the edited registers, as clocksummary --plan ... --format=json
    // makes it over the same registers (named as the opened source) in the
    // wiring shown, with the rated limits: the JSON goes to `json`, and the
    // exit status clocksummary gives is returned. On kPlanTrouble `problem`
    // holds clocksummary's one line and `json` stays empty.
    int plan(const PlanRequest& request, std::string& json, std::string& problem) const;
    // Plans the same way and applies the plan: the edited registers become
    // the planner's own planned registers, in one undo step (none when the
    // plan changes no field). `json` holds the plan applied; its notes join
    // editNotes. On kPlanTrouble nothing changes.
    int applyPlan(const PlanRequest& request, std::string& json, std::string& problem);
    // The edited registers against the rated limits, on the chip's wiring.
    std::vector<LimitFinding> limitFindings() const;

private:
    // What undo and redo restore. The base and the source are shared with
    // the session and other steps (they are replaced, never changed); the
    // edited registers differ from the source in register table rows only,
    // so their words and known bits are all a step keeps of them.
    struct Step {
        std::shared_ptr<RegisterSet> base;
        std::shared_ptr<RegisterSet> source;
        std::array<std::uint32_t, ccm::kRegisterCount> editedWords;
        std::bitset<ccm::kRegisterCount> editedKnown;
        std::string sourceName;
        std::shared_ptr<const std::string> sourceBytes;
        std::uint64_t sourceSize;
        std::string analogName;
        std::vector<std::string> editNotes;
        Wiring wiring;
        std::string what;  // what the step taken from here did
    };
    Step currentStep() const;
    void restore(const Step& step);
    // Called before a change that is to be undone: keeps the registers as
    // they are now, with what the change does.
    void recordStep(std::string what);
    std::string fieldText(const RegisterField& field) const;

    std::string baseText() const;
    std::size_t fieldIndex(std::size_t registerRow, std::uint32_t shift) const;
    void collectFields();
    void rebuild();
    void fillRunningDefaults(std::size_t registerRow);
    void dropEdits();
    void reloadBaseline();
    // A register file read over the base as `open` reads it; null (with
    // clocksummary's error line in `lines`) when it is refused.
    std::unique_ptr<RegisterSet> readOverBase(const std::string& name, std::string_view bytes,
                                              std::uint64_t fileSize, std::vector<std::string>& lines) const;
    static std::string_view keptBytes(std::string_view bytes, std::uint64_t fileSize);
    void writeRegister(std::size_t registerRow, std::uint32_t value);

    std::shared_ptr<RegisterSet> base_;
    std::shared_ptr<RegisterSet> source_;
    std::unique_ptr<RegisterSet> edited_;
    std::string sourceName_;
    // the opened file (or its boot area), read again over a new analog block
    std::shared_ptr<const std::string> sourceBytes_;
    std::uint64_t sourceSize_ = 0;
    std::string analogName_;
    Wiring wiring_ = Wiring::Silicon;
    std::unique_ptr<SummarySource> sourceSummary_;
    std::unique_ptr<SummarySource> editedSummary_;
    std::vector<RegisterField> fields_;
    std::vector<std::string> editNotes_;
    std::deque<Step> undoSteps_;
    std::vector<Step> redoSteps_;
    // The baseline: its file as read (read again over a new analog block),
    // its registers and their summary.
    std::string baselineName_;
    std::string baselineBytes_;
    std::uint64_t baselineSize_ = 0;
    std::unique_ptr<RegisterSet> baseline_;
    std::unique_ptr<SummarySource> baselineSummary_;
};

}  // namespace explorer
