/*
 * Keeps three register sets and the summaries built over them: a base (the CCM's reset values plus
 * any analog block opened), the source read over that base, and the edited copy the page changes.
 * Each change the user can undo first calls recordStep, which snapshots the shared base and source
 * pointers plus the edited words into a Step; undo and redo trade Steps through restore. Opening
 * an analog block replaces the base and reads the kept bytes of the source and of the baseline
 * again over it, carrying edited rows across. Fields come from the edited view's clocks, then from
 * the analog field table, sorted by register and bit.
 */
#include "explorer_session.h"

#include <algorithm>

#include "ccm_registers.h"
#include "clock_planner.h"
#include "number_text.h"
#include "pll_rates.h"
#include "printable_text.h"
#include "source_file.h"
#include "summary_diff.h"
#include "summary_run.h"

namespace explorer {

namespace {

// Names the source before any file is opened, and again when a source cannot be read over a new
// analog block.
constexpr const char* kStartName = "the CCM's reset values (no file opened)";
// The edited side's name in the DCD diff.
constexpr const char* kEditedName = "the clock explorer's edits";

// Linear search over the table for the CCM-block row at this byte offset; analog rows at the same
// offset are skipped, and kRegisterCount means no row matched.
std::size_t ccmRowOfOffset(std::uint32_t offset) {
    for (std::size_t row = 0; row < ccm::kRegisterCount; ++row) {
        if (ccm::kRegisters[row].block == ccm::Block::Ccm && ccm::kRegisters[row].offset == offset) return row;
    }
    return ccm::kRegisterCount;
}

bool isAnalog(std::size_t row) { return ccm::kRegisters[row].block == ccm::Block::Analog; }

// Each `value &= value - 1` clears the lowest set bit, so the loop runs once per set bit: mask
// 0x1C0 (bits 6 to 8) gives 3, the field's width.
std::uint32_t bitCount(std::uint32_t value) {
    std::uint32_t count = 0;
    for (; value != 0; value &= value - 1) ++count;
    return count;
}

// An analog row the set does not know reads as none; a CCM row always yields its word.
std::optional<std::uint32_t> valueIn(const RegisterSet& registers, std::size_t row) {
    if (isAnalog(row) && !registers.known.test(row)) return std::nullopt;
    return registers.word(row);
}

// Collects the lines a LineSink receives, without their line ends.
struct Lines {
    // The sink captures `this`, so a Lines must outlive every call through its sink.
    std::vector<std::string> lines;
    LineSink sink() {
        return [this](const std::string& line) {
            // Strips one trailing '\n' only; an empty line stays empty.
            lines.push_back(line.size() > 0 && line.back() == '\n' ? line.substr(0, line.size() - 1) : line);
        };
    }
};

}  // namespace

// rebuild must run before collectFields, which reads the edited summary's view.
ExplorerSession::ExplorerSession()
    : base_(std::make_shared<RegisterSet>()),
      source_(std::make_shared<RegisterSet>()),
      edited_(std::make_unique<RegisterSet>()),
      sourceName_(kStartName) {
    loadResetBase(*base_);
    *source_ = *base_;
    *edited_ = *base_;
    rebuild();
    collectFields();
}

// Called after source_ or edited_ is replaced or the wiring changes, so both summaries describe
// the current sets.
void ExplorerSession::rebuild() {
    sourceSummary_ = std::make_unique<SummarySource>(*source_, wiring_);
    editedSummary_ = std::make_unique<SummarySource>(*edited_, wiring_);
}

// Runs after construction and after a wiring change, because which clocks own a field depends on
// the wiring.
void ExplorerSession::collectFields() {
    fields_.clear();
    const ClockView& view = editedSummary_->view();
    // A field's address points into the edited set's CCM words; subtracting the block start gives
    // a byte offset, e.g. start + 0x14 gives 0x14, mapped to its table row.
    const auto blockStart = reinterpret_cast<std::uintptr_t>(edited_->ccm.words);
    for (ClockId id : view.ids()) {
        ClockField located;
        // Clocks without a field, or with an empty mask, get no entry.
        if (!view.field(id, located) || located.mask == 0) continue;
        const std::size_t row = ccmRowOfOffset(static_cast<std::uint32_t>(located.address - blockStart));
        if (row == ccm::kRegisterCount) continue;
        RegisterField field{row, located.shift, bitCount(located.mask), id, view.kind(id), nullptr, {}};
        if (view.kind(id) == ClockKind::Selector) {
            // mask >> shift is the field's largest value: a 2-bit field at shift 6 has mask 0xC0,
            // and 0xC0 >> 6 = 3, so inputs 0 to 3 at most, fewer when the selector has fewer
            // inputs.
            for (std::uint32_t k = 0; k < view.inputCount(id) && k <= (located.mask >> located.shift); ++k) {
                const ClockId input = view.input(id, k);
                if (input != wiring::kNoClock) field.inputs.emplace_back(k, input);
            }
        }
        fields_.push_back(std::move(field));
    }
    // Analog fields carry no clock; their name is the hardware field name fieldText shows.
    for (const pll::AnalogField& analog : pll::kAnalogFields) {
        fields_.push_back({ccm::rowOf(analog.registerName),
                           analog.shift,
                           analog.width,
                           wiring::kNoClock,
                           ClockKind::Clock,
                           analog.name,
                           {}});
    }
    // stable_sort keeps collection order for fields at the same row and bit.
    std::stable_sort(fields_.begin(), fields_.end(), [](const RegisterField& a, const RegisterField& b) {
        return a.registerRow != b.registerRow ? a.registerRow < b.registerRow : a.shift < b.shift;
    });
}

std::string ExplorerSession::baseText() const {
    return analogName_.empty() ? "the CCM's reset values"
                               : "the CCM's reset values with the analog block of " + analogName_;
}

// Fewer than kProbeBytes bytes give false, whatever they hold.
bool ExplorerSession::bootAreaIsEnough(std::string_view firstBytes, std::uint64_t fileSize) {
    return firstBytes.size() >= kProbeBytes && isBootImageByItsStart(firstBytes.substr(0, kProbeBytes), fileSize);
}

// Loads into a copy of the base, so a refused file leaves the session untouched; `lines` is
// replaced on success and failure alike.
std::unique_ptr<RegisterSet> ExplorerSession::readOverBase(const std::string& name, std::string_view bytes,
                                                          std::uint64_t fileSize, std::vector<std::string>& lines) const {
    auto loaded = std::make_unique<RegisterSet>(*base_);
    Lines said;
    const bool opened = loadRegisterFileBytes(name, bytes, fileSize, baseText(), *loaded, said.sink());
    lines = said.lines;
    return opened ? std::move(loaded) : nullptr;
}

// What is kept of an opened file to read it again over a new analog block:
// the boot area of a boot image, all of any other file.
std::string_view ExplorerSession::keptBytes(std::string_view bytes, std::uint64_t fileSize) {
    return bootAreaIsEnough(bytes, fileSize) ? bytes.substr(0, kProbeBytes) : bytes;
}

// Nothing is recorded on failure; on success the step is recorded before source_ is replaced, so
// undo returns to the previous source and its edits.
bool ExplorerSession::open(const std::string& name, std::string_view bytes, std::uint64_t fileSize,
                           std::vector<std::string>& lines) {
    std::unique_ptr<RegisterSet> loaded = readOverBase(name, bytes, fileSize, lines);
    if (!loaded) return false;
    recordStep("open " + name);
    source_ = std::move(loaded);
    sourceName_ = name;
    // Shared, so every Step holding this source keeps the same bytes without copying them.
    sourceBytes_ = std::make_shared<const std::string>(keptBytes(bytes, fileSize));
    sourceSize_ = fileSize;
    // Edits start again from the new source, and their notes are dropped.
    dropEdits();
    return true;
}

// Not an undo step: replaces the baseline and its summary directly.
bool ExplorerSession::openBaseline(const std::string& name, std::string_view bytes, std::uint64_t fileSize,
                                   std::vector<std::string>& lines) {
    std::unique_ptr<RegisterSet> loaded = readOverBase(name, bytes, fileSize, lines);
    if (!loaded) return false;
    baseline_ = std::move(loaded);
    baselineName_ = name;
    baselineBytes_ = std::string(keptBytes(bytes, fileSize));
    baselineSize_ = fileSize;
    baselineSummary_ = std::make_unique<SummarySource>(*baseline_, wiring_);
    return true;
}

// The baseline is compared over the same analog block as the edits, as
// clocksummary --analog FILE --diff A B reads both: read again over a new base.
void ExplorerSession::reloadBaseline() {
    // Called whenever the base changes; nothing to do without a baseline.
    if (!baseline_) return;
    std::vector<std::string> ignored;
    std::unique_ptr<RegisterSet> baseline = readOverBase(baselineName_, baselineBytes_, baselineSize_, ignored);
    if (!baseline) {
        closeBaseline();  // it was read over a base with the same CCM words: not expected
        return;
    }
    baseline_ = std::move(baseline);
    baselineSummary_ = std::make_unique<SummarySource>(*baseline_, wiring_);
}

void ExplorerSession::closeBaseline() {
    baselineSummary_.reset();
    baseline_.reset();
    baselineName_.clear();
    baselineBytes_.clear();
    baselineSize_ = 0;
}

std::string ExplorerSession::baselineDiffJson() const {
    // An empty JSON list when no baseline is open.
    if (!baselineSummary_) return "[]";
    std::string text;
    SummaryOptions options;
    options.format = SummaryFormat::Json;
    writeDiff(baselineSummary_->view(), editedSummary_->view(), options,
              [&text](const std::string& line) { text += line; });
    return text;
}

// Base and source are shared pointers, the edited set is kept as its table words and known bits;
// `what` is left empty for the caller.
ExplorerSession::Step ExplorerSession::currentStep() const {
    Step step{base_,       source_,     {},         edited_->known, sourceName_, sourceBytes_,
              sourceSize_, analogName_, editNotes_, wiring_,        {}};
    for (std::size_t row = 0; row < ccm::kRegisterCount; ++row) step.editedWords[row] = edited_->word(row);
    return step;
}

void ExplorerSession::restore(const Step& step) {
    // Compared before assignment, to tell whether the analog block changed.
    const bool newBase = base_ != step.base;
    base_ = step.base;
    source_ = step.source;
    // Built from the source, then every table row is overwritten from the step.
    edited_ = std::make_unique<RegisterSet>(*source_);
    for (std::size_t row = 0; row < ccm::kRegisterCount; ++row) edited_->word(row) = step.editedWords[row];
    edited_->known = step.editedKnown;
    sourceName_ = step.sourceName;
    sourceBytes_ = step.sourceBytes;
    sourceSize_ = step.sourceSize;
    analogName_ = step.analogName;
    editNotes_ = step.editNotes;
    const bool newWiring = wiring_ != step.wiring;
    wiring_ = step.wiring;
    rebuild();
    // Fields depend on the wiring only, so they are collected again just when it changed.
    if (newWiring) collectFields();
    // A new base means the baseline is read again over it; otherwise only its summary follows a
    // new wiring.
    if (newBase)
        reloadBaseline();
    else if (newWiring && baseline_)
        baselineSummary_ = std::make_unique<SummarySource>(*baseline_, wiring_);
}

void ExplorerSession::recordStep(std::string what) {
    undoSteps_.push_back(currentStep());
    undoSteps_.back().what = std::move(what);
    // Beyond kUndoDepth the oldest step goes; any new step empties the redo list.
    if (undoSteps_.size() > kUndoDepth) undoSteps_.pop_front();
    redoSteps_.clear();
}

bool ExplorerSession::undo() {
    if (undoSteps_.empty()) return false;
    // The current state goes to redo before restore, labelled with the step being undone, so the
    // redo button names the same action.
    redoSteps_.push_back(currentStep());
    redoSteps_.back().what = undoSteps_.back().what;
    restore(undoSteps_.back());
    undoSteps_.pop_back();
    return true;
}

bool ExplorerSession::redo() {
    if (redoSteps_.empty()) return false;
    // Mirror of undo: the current state goes back on the undo list under the redone step's label.
    undoSteps_.push_back(currentStep());
    undoSteps_.back().what = redoSteps_.back().what;
    restore(redoSteps_.back());
    redoSteps_.pop_back();
    return true;
}

// The analog block is loaded into a copy of the base; on failure no step is recorded and nothing
// changes.
bool ExplorerSession::openAnalog(const std::string& name, std::string_view bytes, std::uint64_t fileSize,
                                 std::vector<std::string>& lines) {
    auto base = std::make_shared<RegisterSet>(*base_);
    Lines said;
    if (!loadAnalogBlockBytes(name, bytes, fileSize, *base, said.sink())) {
        lines = said.lines;
        return false;
    }
    recordStep("open analog block " + name);
    base_ = std::move(base);
    analogName_ = name;
    auto source = std::make_shared<RegisterSet>(*base_);
    if (sourceBytes_ &&
        !loadRegisterFileBytes(sourceName_, *sourceBytes_, sourceSize_, baseText(), *source, said.sink())) {
        // It was read over the old base; over this one it can only be read
        // again the same way, but keep the registers sound whatever happens.
        *source = *base_;
        sourceName_ = kStartName;
        sourceBytes_.reset();
    }
    // The baseline is read over the new base too, so both sides of the diff share one analog
    // block.
    reloadBaseline();
    lines = said.lines;
    // The page's edits stay: each register edited keeps its edited value
    // over the source read again on the new block.
    const std::unique_ptr<RegisterSet> edited = std::move(edited_);
    const std::shared_ptr<RegisterSet> oldSource = std::move(source_);
    source_ = std::move(source);
    edited_ = std::make_unique<RegisterSet>(*source_);
    for (std::size_t row = 0; row < ccm::kRegisterCount; ++row) {
        // A row carries over when the edits know it and the old source either did not know it or
        // held another word: old 0x1000, edited 0x1000 takes the new source's value; edited 0x2000
        // keeps 0x2000.
        const bool wasEdited =
            edited->known[row] && (!oldSource->known[row] || edited->word(row) != oldSource->word(row));
        if (!wasEdited) continue;
        edited_->word(row) = edited->word(row);
        edited_->known.set(row);
    }
    // The wiring is unchanged, so the fields stay.
    rebuild();
    return true;
}

void ExplorerSession::setWiring(Wiring wiring) {
    // The same wiring records no step.
    if (wiring == wiring_) return;
    recordStep(std::string("wiring ") + wiringName(wiring));
    wiring_ = wiring;
    rebuild();
    collectFields();
    if (baseline_) baselineSummary_ = std::make_unique<SummarySource>(*baseline_, wiring_);
}

void ExplorerSession::revert() {
    // No step when the edits match the source.
    if (changes().empty()) return;
    recordStep("revert edits");
    dropEdits();
}

void ExplorerSession::dropEdits() {
    editNotes_.clear();
    edited_ = std::make_unique<RegisterSet>(*source_);
    rebuild();
}

std::optional<std::uint32_t> ExplorerSession::registerValue(std::size_t row) const { return valueIn(*edited_, row); }

std::optional<std::uint32_t> ExplorerSession::sourceRegisterValue(std::size_t row) const {
    return valueIn(*source_, row);
}

std::optional<std::uint32_t> ExplorerSession::fieldValue(const RegisterField& field) const {
    const auto word = registerValue(field.registerRow);
    if (!word) return std::nullopt;
    // E.g. word 0x00000340, shift 6, width 3 (mask 0x1C0): 0x140 >> 6 = 5.
    return (*word & field.mask()) >> field.shift;
}

// Linear search; returns fields_.size() when no field starts at that bit.
std::size_t ExplorerSession::fieldIndex(std::size_t registerRow, std::uint32_t shift) const {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (fields_[i].registerRow == registerRow && fields_[i].shift == shift) return i;
    }
    return fields_.size();
}

bool ExplorerSession::setField(std::size_t registerRow, std::uint32_t shift, std::uint32_t value) {
    const std::size_t i = fieldIndex(registerRow, shift);
    if (i == fields_.size()) return false;
    const RegisterField& field = fields_[i];
    // Width 3 with value 8 gives 8 >> 3 = 1, refused; a 32-bit field skips the test, as a shift by
    // 32 is undefined.
    if (field.width < 32 && (value >> field.width) != 0) return false;
    // An unchanged value succeeds without an undo step.
    if (fieldValue(field) == value) return true;
    recordStep("edit " + fieldText(field));
    // Filled first, so an unknown analog word reads as its running default rather than as 0 below.
    fillRunningDefaults(registerRow);
    const std::uint32_t word = registerValue(registerRow).value_or(0);
    writeRegister(registerRow, (word & ~field.mask()) | (value << field.shift));
    return true;
}

// A field as the undo button names it: its clock's label, or REGISTER.FIELD
// for an analog field.
std::string ExplorerSession::fieldText(const RegisterField& field) const {
    if (field.clock != wiring::kNoClock) return view().label(field.clock);
    return std::string(ccm::kRegisters[field.registerRow].name) + "." + field.name;
}

// Only analog rows: for each default entry of this row, every entry of its group whose row the
// edits do not know gets its value and a note; known rows keep theirs. The edited summary is then
// made again.
void ExplorerSession::fillRunningDefaults(std::size_t registerRow) {
    if (registerRow >= ccm::kRegisterCount || !isAnalog(registerRow)) return;
    for (const pll::RunningDefault& own : pll::kRunningDefaults) {
        if (ccm::rowOf(own.registerName) != registerRow) continue;
        for (const pll::RunningDefault& sibling : pll::kRunningDefaults) {
            const std::size_t row = ccm::rowOf(sibling.registerName);
            if (std::string(sibling.group) != own.group || edited_->known.test(row)) continue;
            edited_->word(row) = sibling.value;
            edited_->known.set(row);
            editNotes_.push_back(std::string(sibling.registerName) + " was not known: it starts from " +
                                 hex32(sibling.value) +
                                 ", which keeps the PLL running (ENABLE set, not bypassed, not powered down) at "
                                 "the rate shown before the edit");
        }
    }
    editedSummary_ = std::make_unique<SummarySource>(*edited_, wiring_);
}

bool ExplorerSession::setRegister(std::size_t registerRow, std::uint32_t value) {
    if (registerRow >= ccm::kRegisterCount) return false;
    // An unknown analog row reads as none, which never equals a value, so it is always written.
    if (registerValue(registerRow) == value) return true;
    recordStep(std::string("edit ") + ccm::kRegisters[registerRow].name);
    writeRegister(registerRow, value);
    return true;
}

void ExplorerSession::writeRegister(std::size_t registerRow, std::uint32_t value) {
    if (isAnalog(registerRow) && !edited_->known.test(registerRow)) {
        // The summary's analog window takes the known registers when it is
        // made: make it again, with the rest of the PLL's registers running.
        edited_->known.set(registerRow);
        fillRunningDefaults(registerRow);
    }
    edited_->word(registerRow) = value;
}

// Checks run over a separate summary on the silicon wiring, whatever wiring the page shows.
std::vector<LimitFinding> ExplorerSession::limitFindings() const {
    // Judged on the chip's wiring, whichever the page shows.
    SummarySource chip(*edited_, Wiring::Silicon);
    return checkLimits(chip.view(), chip.sources(), LimitSet());
}

std::vector<RegisterChange> ExplorerSession::changes() const {
    std::vector<RegisterChange> result;
    for (std::size_t row = 0; row < ccm::kRegisterCount; ++row) {
        const auto before = sourceRegisterValue(row);
        const auto after = registerValue(row);
        // Skips rows the edits do not know and rows equal to the source.
        if (!after || before == after) continue;
        // otherBits starts as every changed bit (0 when the source did not know the row); each
        // field's mask is then cleared: before 0x10, after 0x31 gives 0x21, and a field masked
        // 0x30 leaves 0x01.
        RegisterChange change{row, before, *after, {}, before ? (*before ^ *after) : 0u};
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            const RegisterField& field = fields_[i];
            if (field.registerRow != row) continue;
            change.otherBits &= ~field.mask();
            std::optional<std::uint32_t> was;
            if (before) was = (*before & field.mask()) >> field.shift;
            const std::uint32_t now = (*after & field.mask()) >> field.shift;
            // An unknown `before` counts as a change of every field.
            if (was != now) change.fields.push_back({i, was, now});
        }
        result.push_back(std::move(change));
    }
    return result;
}

std::vector<ClockChange> ExplorerSession::clockChanges() const {
    const ClockView& edited = editedSummary_->view();
    const ClockView& source = sourceSummary_->view();
    std::vector<ClockChange> result;
    for (ClockId id : edited.ids()) {
        // Each clock is looked up by the same id in both views, and the source's state is what is
        // kept.
        const ClockState before = clockStateOf(source, id);
        if (clockStateOf(edited, id) != before) result.push_back({id, before.rate, before.parent, before.gate});
    }
    return result;
}

std::string ExplorerSession::settingsText() const {
    const std::size_t changed = changes().size();
    std::string text = "# Register settings: " + printableText(sourceName_) + ", " + std::to_string(changed) +
                       (changed == 1 ? " register" : " registers") + " edited in the clock explorer\n";
    for (std::size_t row = 0; row < ccm::kRegisterCount; ++row) {
        const auto value = registerValue(row);
        if (!value) continue;
        std::string name = ccm::kRegisters[row].name;
        // Names are padded to 15 columns so the values line up.
        name.resize(15, ' ');
        text += name + " " + hex32(*value);
        const auto was = sourceRegisterValue(row);
        // Changed rows are marked with the source's word, or as unknown before.
        if (was != value) text += was ? "  # was " + hex32(*was) : "  # not known before";
        text += "\n";
    }
    return text;
}

int ExplorerSession::plan(const PlanRequest& request, std::string& json, std::string& problem) const {
    std::vector<std::string> notes;  // the DCD form's only
    std::string text;
    const int status = runPlan(*edited_, sourceName_, wiring_, LimitSet(), request, SummaryFormat::Json,
                               [&text](const std::string& line) { text += line; }, problem, notes);
    // On kPlanTrouble `json` is left as it was.
    if (status != kPlanTrouble) json = std::move(text);
    return status;
}

int ExplorerSession::applyPlan(const PlanRequest& request, std::string& json, std::string& problem) {
    PlanQuestion question;
    problem = readPlanQuestion(request, view(), question);
    // A question that cannot be read changes nothing and records no step.
    if (!problem.empty()) return kPlanTrouble;
    const Plan planned = planClocks(*edited_, wiring_, LimitSet(), question);
    std::string text;
    writePlanJson(planned, view(), sourceName_, [&text](const std::string& line) { text += line; });
    json = std::move(text);
    // The plan's JSON is written either way; a plan that changes no field records no step.
    if (!planned.fields.empty()) {
        std::string targets;
        for (const std::string& target : request.targets) targets += (targets.empty() ? "" : " ") + target;
        recordStep("plan " + targets);
        edited_ = std::make_unique<RegisterSet>(*planned.planned);
        editNotes_.insert(editNotes_.end(), planned.notes.begin(), planned.notes.end());
        rebuild();
    }
    // Met only when every target was reached exactly.
    return planned.exact() ? kPlanMet : kPlanMissed;
}

std::string ExplorerSession::dcdText() const {
    std::string text;
    // The page exports a plan that breaks a limit only when the user says
    // so; the DCD then says which, as clocksummary --force does.
    std::vector<std::string> violations;
    for (const LimitFinding& f : limitFindings()) {
        // Only findings on running clocks are named in the DCD.
        if (f.running) violations.push_back(f.message);
    }
    writeDcdDiff(
        *source_, *edited_, sourceName_, kEditedName, wiring_, [&text](const std::string& line) { text += line; },
        violations);
    return text;
}

void ExplorerSession::writeSummary(const SummaryOptions& options, const LineSink& sink) const {
    ::writeSummary(editedSummary_->view(), options, sink);
}

bool ExplorerSession::isNominal(ClockId id) const {
    // Ids below kSourceCount are sources; one is nominal when its rate was not measured from the
    // registers.
    return id < kSourceCount && !editedSummary_->sources().measured(id);
}

std::vector<std::string> ExplorerSession::rateNotes() const { return editedSummary_->sources().notes(); }

}  // namespace explorer
