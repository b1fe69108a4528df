/*
 * Compares two register sets through their clock views and writes what differs, in one of two
 * kinds of output. writeDiff lists the clocks whose rate, parent or gate state differs between the
 * two views, as a tree, TSV or JSON. writeDcdDiff instead writes DCD text with one DATA 4 write
 * for each CCM or analog register whose value differs. Each write carries a comment naming the
 * fields that change, the clocks that move, and whether a PLL locks again. To find the moved
 * clocks, it builds a view of `before` with that one write applied, together with the other
 * differing writes to the same PLL, and compares its clock states against a view of `before`
 * alone. Both functions return true when they find any difference.
 */
#include "summary_diff.h"

#include <algorithm>
#include <functional>
#include <memory>

#include "column_text.h"
#include "json_text.h"
#include "number_text.h"
#include "printable_text.h"
#include "summary_source.h"

// The gate state is read only for gate clocks; for every other kind, `gate` keeps the default
// value ClockState gives it.
ClockState clockStateOf(const ClockView& view, ClockId id) {
    ClockState state;
    state.rate = view.rate(id);
    state.parent = view.parent(id);
    state.isGate = view.kind(id) == ClockKind::Gate;
    if (state.isGate) state.gate = view.gateState(id);
    return state;
}

namespace {

// Column widths for the tree form, plus kIndentStep spaces of indent for each depth level.
constexpr std::size_t kIndentStep = 3;
constexpr std::size_t kIdWidth = 3;
constexpr std::size_t kKindWidth = 9;
constexpr std::size_t kRateWidth = 11;
constexpr std::size_t kGateWidth = 13;
// The most clock labels a DCD comment names before it ends with "and N more".
constexpr std::size_t kMovedClocksShown = 6;

std::string decimal(std::uint32_t value) { return std::to_string(value); }

// Removes trailing spaces, so padded empty gate and parent columns leave no blanks at the line
// end; for an all-space line, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
// line is erased.
std::string trimmedLine(std::string line) {
    line.erase(line.find_last_not_of(' ') + 1);
    return line + "\n";
}

// For example, 3 gives "3 on" and 0 gives "0 off".
std::string gateText(std::uint32_t state) { return decimal(state) + (state == 0 ? " off" : " on"); }

// Gives the label followed by the id in parentheses, for example "pll1 (4)", or "none" when there
// is no parent.
std::string parentText(const ClockView& view, ClockId parent) {
    return parent != wiring::kNoClock ? std::string(view.label(parent)) + " (" + decimal(parent) + ")" : "none";
}

// Writes null for a missing parent and for the gate of a clock that is not a gate.
std::string jsonState(const ClockState& state) {
    return "{\"rate\": " + decimal(state.rate) +
           ", \"parent\": " + (state.parent != wiring::kNoClock ? decimal(state.parent) : "null") +
           ", \"gate\": " + (state.isGate ? decimal(state.gate) : "null") + "}";
}

struct Difference {
    ClockId id;
    ClockState before;
    ClockState after;
};

// A clock is compared when the patterns select it in either view, so a clock that matches on only
// one side still counts; results follow the order of after.ids().
std::vector<Difference> differences(const ClockView& before, const ClockView& after,
                                    const std::vector<std::string>& patterns) {
    const std::vector<bool> inBefore = selectClocks(before, patterns);
    const std::vector<bool> inAfter = selectClocks(after, patterns);
    std::vector<Difference> found;
    for (ClockId id : after.ids()) {
        if (!inBefore[id] && !inAfter[id]) continue;
        const ClockState a = clockStateOf(before, id);
        const ClockState b = clockStateOf(after, id);
        if (a != b) found.push_back({id, a, b});
    }
    return found;
}

// The tree form: each differing clock under the nearest clock on its path
// (in B) that differs too; one that has none is a root.
void writeDiffTree(const ClockView& before, const ClockView& after, const std::vector<Difference>& found,
                   const LineSink& sink) {
    // Maps each clock id to its Difference, so the walk below can tell which clocks differ.
    std::vector<const Difference*> byId(after.end(), nullptr);
    for (const Difference& d : found) byId[d.id] = &d;
    std::vector<ClockId> roots;
    std::vector<std::vector<ClockId>> children(after.end());
    for (const Difference& d : found) {
        // Climbs B's parents past the clocks that do not differ; for example, if C's parent is
        // unchanged but C's grandparent A differs, C is listed under A.
        ClockId up = after.parent(d.id);
        while (up != wiring::kNoClock && byId[up] == nullptr) up = after.parent(up);
        (up != wiring::kNoClock ? children[up] : roots).push_back(d.id);
    }

    // The widest label plus its indent, so the columns line up at every depth; for example, a
    // label "ipg" at depth 2 needs 2*3+3 = 9.
    std::size_t labelWidth = 0;
    std::function<void(ClockId, std::size_t)> measure = [&](ClockId id, std::size_t depth) {
        labelWidth = std::max(labelWidth, depth * kIndentStep + std::string(after.label(id)).size());
        for (ClockId child : children[id]) measure(child, depth + 1);
    };
    for (ClockId root : roots) measure(root, 0);

    const std::string header = " " + padRight("clock", labelWidth) + "  " + padLeft("id", kIdWidth) + "  " +
                               padRight("kind", kKindWidth) + "  " + padLeft("rate before", kRateWidth) + "  " +
                               padLeft("rate after", kRateWidth) + "  " + padRight("gate", kGateWidth) + "  parent";
    // The wiring's title line is written only for the Silicon wiring.
    if (after.wiring() == Wiring::Silicon) sink(std::string(wiringTitle(after.wiring())) + "\n");
    sink(header + "\n" + std::string(header.size(), '-') + "\n");

    // The indent is taken out of the label's padding, so the id column starts at the same place at
    // every depth.
    std::function<void(ClockId, std::size_t)> visit = [&](ClockId id, std::size_t depth) {
        const Difference& d = *byId[id];
        const std::string indent(depth * kIndentStep, ' ');
        std::string gate;
        // The gate column shows one value when it is unchanged and "before -> after" when it
        // changes; it stays empty when the clock in B is not a gate.
        if (d.after.isGate) {
            gate = d.before.gate == d.after.gate ? gateText(d.after.gate)
                                                 : gateText(d.before.gate) + " -> " + gateText(d.after.gate);
        }
        // The parent column is filled only when the parent changes.
        std::string parent;
        if (d.before.parent != d.after.parent)
            parent = parentText(before, d.before.parent) + " -> " + parentText(after, d.after.parent);
        sink(trimmedLine(" " + indent + padRight(after.label(id), labelWidth - indent.size()) + "  " +
                         padLeft(decimal(id), kIdWidth) + "  " + padRight(kindName(after.kind(id)), kKindWidth) + "  " +
                         padLeft(decimal(d.before.rate), kRateWidth) + "  " +
                         padLeft(decimal(d.after.rate), kRateWidth) + "  " + padRight(gate, kGateWidth) + "  " +
                         parent));
        for (ClockId child : children[id]) visit(child, depth + 1);
    };
    for (ClockId root : roots) visit(root, 0);
}

std::string tsvParent(const ClockState& state) { return state.parent != wiring::kNoClock ? decimal(state.parent) : "-"; }
std::string tsvGate(const ClockState& state) { return state.isGate ? decimal(state.gate) : "-"; }

// Kind is written as its number, and "-" stands for a missing parent or gate; the header is
// written even when nothing differs.
void writeDiffTsv(const ClockView& after, const std::vector<Difference>& found, const LineSink& sink) {
    sink("id\tlabel\tkind\trate_before\trate_after\tparent_before\tparent_after\tgate_before\tgate_after\n");
    for (const Difference& d : found) {
        sink(decimal(d.id) + "\t" + after.label(d.id) + "\t" + decimal(static_cast<std::uint32_t>(after.kind(d.id))) +
             "\t" + decimal(d.before.rate) + "\t" + decimal(d.after.rate) + "\t" + tsvParent(d.before) + "\t" +
             tsvParent(d.after) + "\t" + tsvGate(d.before) + "\t" + tsvGate(d.after) + "\n");
    }
}

// Writes a comma after every element except the last; an empty list gives just "[" and "]". Each
// element carries its own schema version.
void writeDiffJson(const ClockView& after, const std::vector<Difference>& found, const LineSink& sink) {
    sink("[\n");
    for (std::size_t i = 0; i < found.size(); ++i) {
        const Difference& d = found[i];
        sink("  {\"id\": " + decimal(d.id) + ", \"label\": " + jsonQuoted(after.label(d.id)) + ", \"kind\": " +
             decimal(static_cast<std::uint32_t>(after.kind(d.id))) + ", \"before\": " + jsonState(d.before) +
             ", \"after\": " + jsonState(d.after) + ", \"schema_version\": " + decimal(kDiffJsonSchemaVersion) + "}" +
             (i + 1 < found.size() ? ",\n" : "\n"));
    }
    sink("]\n");
}

}  // namespace

// The tree form writes nothing when no clock differs, while TSV still writes its header and JSON
// an empty array.
bool writeDiff(const ClockView& before, const ClockView& after, const SummaryOptions& options, const LineSink& sink) {
    const std::vector<Difference> found = differences(before, after, options.clockPatterns);
    switch (options.format) {
        case SummaryFormat::Tree:
            if (!found.empty()) writeDiffTree(before, after, found, sink);
            break;
        case SummaryFormat::Tsv:
            writeDiffTsv(after, found, sink);
            break;
        case SummaryFormat::Json:
            writeDiffJson(after, found, sink);
            break;
        case SummaryFormat::Dot:
        case SummaryFormat::Dcd:
            break;  // dot is refused before a diff is made; dcd is writeDcdDiff
    }
    return !found.empty();
}

namespace {

// `mask` is already shifted into place; the field's value is (word & mask) >> shift.
struct Field {
    std::string name;
    std::uint32_t mask;  // in place
    std::uint32_t shift;
};

// Builds a mask of `width` bits starting at `shift`; for example, shift 4 and width 3 give 0x70. A
// width of 32 is handled on its own because shifting 1u left by 32 is undefined.
std::uint32_t fieldMask(std::uint32_t shift, std::uint32_t width) {
    return (width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u) << shift;
}

// The clock model's fields in CCM register `offset`, named by their clocks.
std::vector<Field> ccmFields(const ClockView& view, std::uintptr_t ccmBase, std::uint32_t offset) {
    std::vector<Field> fields;
    // Keeps the clocks whose field address equals the register's address; writeDcdDiff passes the
    // base set's own word array as `ccmBase`.
    for (ClockId id : view.ids()) {
        ClockField located;
        if (view.field(id, located) && located.address == ccmBase + offset)
            fields.push_back({view.label(id), located.mask, located.shift});
    }
    return fields;
}

std::vector<Field> analogFields(const char* registerName) {
    std::vector<Field> fields;
    // Takes the fields from pll::kAnalogFields whose register name matches, building their masks
    // from shift and width.
    for (const pll::AnalogField& f : pll::kAnalogFields) {
        if (std::string(f.registerName) == registerName)
            fields.push_back({f.name, fieldMask(f.shift, f.width), f.shift});
    }
    return fields;
}

// "AHB 3 -> 1, IPG 1 -> 0" for the named fields that change; bits outside
// them that change as their own item.
std::string changedFields(const std::vector<Field>& fields, std::uint32_t before, std::uint32_t after) {
    std::string text;
    std::uint32_t named = 0;
    const auto add = [&](const std::string& item) { text += (text.empty() ? "" : ", ") + item; };
    for (const Field& field : fields) {
        // `named` collects every field's bits, so the changes left over can be reported as "other
        // bits".
        named |= field.mask;
        const std::uint32_t a = (before & field.mask) >> field.shift;
        const std::uint32_t b = (after & field.mask) >> field.shift;
        if (a == b) continue;
        // A field that covers the whole word is shown in hex; narrower fields are shown in
        // decimal. For example, mask 0x1C00 with shift 10, going from 0x0C00 to 0x0400, gives "AHB
        // 3 -> 1".
        const bool wide = field.mask == 0xFFFFFFFFu;
        add(field.name + " " + (wide ? hex32(a) : decimal(a)) + " -> " + (wide ? hex32(b) : decimal(b)));
    }
    // These are the changed bits that no named field covers, shown as they are in the before word
    // and in the after word.
    const std::uint32_t other = (before ^ after) & ~named;
    if (other != 0) add("other bits " + hex32(before & other) + " -> " + hex32(after & other));
    return text;
}

std::string movedClocksText(const std::vector<std::string>& labels) {
    if (labels.empty()) return "moves no clock";
    std::string text = "moves ";
    // For example, 8 labels give the first six, followed by " and 2 more".
    for (std::size_t i = 0; i < labels.size() && i < kMovedClocksShown; ++i) text += (i == 0 ? "" : ", ") + labels[i];
    if (labels.size() > kMovedClocksShown) text += " and " + decimal(labels.size() - kMovedClocksShown) + " more";
    return text;
}

// The physical address is the register block's base address plus the register's offset.
std::uint32_t physicalAddressOf(const ccm::Register& r) { return ccm::blockPhysicalBase(r.block) + r.offset; }

// The bits of an analog register that a PLL's lock depends on.
struct LockBits {
    const char* registerName;
    std::uint32_t mask;
};

// clang-format off
constexpr LockBits kLockBits[] = {
    // register          DIV_SELECT, POWERDOWN (POWER on PLL_USB1) bit 12, ENABLE bit 13
    {"PLL_ARM",          0x0000307Fu},
    {"PLL_USB1",         0x00003003u},
    {"PLL_SYS",          0x00003001u},
    {"PLL_AUDIO",        0x0000307Fu},
    {"PLL_AUDIO_NUM",    0xFFFFFFFFu},
    {"PLL_AUDIO_DENOM",  0xFFFFFFFFu},
    {"PLL_VIDEO",        0x0000307Fu},
    {"PLL_VIDEO_NUM",    0xFFFFFFFFu},
    {"PLL_VIDEO_DENOM",  0xFFFFFFFFu},
};
// clang-format on

bool relocks(const RegisterSet& before, const RegisterSet& after, std::size_t row) {
    // Only registers listed in kLockBits can relock. If `after` does not give the row, nothing is
    // reported. If `before` does not give it, it counts as a relock; otherwise it relocks when any
    // masked bit changes. The loop returns at the first matching name.
    for (const LockBits& bits : kLockBits) {
        if (std::string(bits.registerName) != ccm::kRegisters[row].name || !after.known[row]) continue;
        return !before.known[row] || ((before.word(row) ^ after.word(row)) & bits.mask) != 0;
    }
    return false;
}

// The registers that share a PLL with register `row` (pll::kRunningDefaults
// groups them), as `after` has them where they differ from `before`.
void addWritesOfTheSamePll(const RegisterSet& before, const RegisterSet& after, std::size_t row, RegisterSet& moved) {
    // Finds the group of the row's register, then copies from `after` every register in that group
    // that `after` gives and that is unknown or different in `before`.
    for (const pll::RunningDefault& own : pll::kRunningDefaults) {
        if (std::string(own.registerName) != ccm::kRegisters[row].name) continue;
        for (const pll::RunningDefault& other : pll::kRunningDefaults) {
            if (std::string(other.group) != own.group) continue;
            const std::size_t otherRow = ccm::rowOf(other.registerName);
            if (!after.known[otherRow] || (before.known[otherRow] && before.word(otherRow) == after.word(otherRow)))
                continue;
            moved.word(otherRow) = after.word(otherRow);
            moved.known.set(otherRow);
        }
    }
}

}  // namespace

// The PLL registers whose new value makes the PLL lock again, in the order of the register table.
std::vector<std::string> relockedPlls(const RegisterSet& before, const RegisterSet& after) {
    std::vector<std::string> names;
    for (std::size_t row = 0; row < ccm::kRegisterCount; ++row) {
        if (relocks(before, after, row)) names.push_back(ccm::kRegisters[row].name);
    }
    return names;
}

// The registers that `before` gives and `after` does not; no write can be made for them.
std::vector<std::string> registersOnlyBeforeGives(const RegisterSet& before, const RegisterSet& after) {
    std::vector<std::string> names;
    for (std::size_t row = 0; row < ccm::kRegisterCount; ++row) {
        if (before.known[row] && !after.known[row]) names.push_back(ccm::kRegisters[row].name);
    }
    return names;
}

bool writeDcdDiff(const RegisterSet& before, const RegisterSet& after, const std::string& beforeFile,
                  const std::string& afterFile, Wiring wiring, const LineSink& sink,
                  const std::vector<std::string>& violations) {
    // The names go into comment lines: a line end in a file name must not
    // start a line of its own, which dcdcompile would take as a write.
    const std::string beforeName = printableText(beforeFile);
    const std::string afterName = printableText(afterFile);
    // The clock states under `before` alone; the effect of each write is measured against these.
    auto base = std::make_unique<RegisterSet>(before);
    const SummarySource baseSource(*base, wiring);
    std::vector<ClockState> baseStates(baseSource.view().end());
    for (ClockId id : baseSource.view().ids()) baseStates[id] = clockStateOf(baseSource.view(), id);

    std::vector<std::string> lines;
    std::size_t writes = 0;
    for (std::size_t row = 0; row < ccm::kRegisterCount; ++row) {
        const ccm::Register& r = ccm::kRegisters[row];
        // Registers no clock reads (status registers among them) get no write.
        if (r.block == ccm::Block::Ccm && !readInWiring(r, wiring)) continue;
        // When `after` does not give a register, no write is made; if `before` gave it, a comment
        // line records that its old value is left in place.
        if (!after.known[row]) {
            if (before.known[row])
                lines.push_back("# " + std::string(r.name) + ": " + afterName + " does not give its value; left as " +
                                hex32(before.word(row)) + "\n");
            continue;
        }
        // Registers whose value does not change get no write.
        if (before.known[row] && before.word(row) == after.word(row)) continue;

        // What this write does to A's clocks, with the other writes to the
        // registers of its PLL: a fractional PLL's rate needs all of them
        // (control, NUM, DENOM), so one write alone may move nothing.
        auto moved = std::make_unique<RegisterSet>(before);
        moved->word(row) = after.word(row);
        moved->known.set(row);
        addWritesOfTheSamePll(before, after, row, *moved);
        const SummarySource movedSource(*moved, wiring);
        // These are the clocks whose rate, parent or gate under the changed set differs from the
        // base state.
        std::vector<std::string> labels;
        for (ClockId id : movedSource.view().ids()) {
            if (clockStateOf(movedSource.view(), id) != baseStates[id]) labels.push_back(movedSource.view().label(id));
        }

        // The clock view built over *base reports field addresses inside base's words, so that
        // array plus the register's offset is what ccmFields matches against.
        const std::vector<Field> fields =
            r.block == ccm::Block::Ccm
                ? ccmFields(baseSource.view(), reinterpret_cast<std::uintptr_t>(base->ccm.words), r.offset)
                : analogFields(r.name);
        // Without a value in `before`, there are no fields to compare, so the change text only
        // says the value is not given.
        const std::string change = before.known[row] ? changedFields(fields, before.word(row), after.word(row))
                                                     : beforeName + " does not give its value";
        const std::string relock =
            relocks(before, after, row) ? "; the PLL locks again: its clocks may run unlocked for microseconds" : "";
        // Each line is a DATA 4 write of the new value to the register's physical address,
        // followed by a comment with the field changes, the moved clocks and any relock.
        lines.push_back("DATA 4 " + hex32(physicalAddressOf(r)) + " " + hex32(after.word(row)) + "    # " + r.name +
                        ": " + change + "; " + movedClocksText(labels) + relock + "\n");
        ++writes;
    }

    sink("# DCD text from " + beforeName + " to " + afterName + " (clocksummary --diff --format=dcd):\n");
    sink("# " + decimal(static_cast<std::uint32_t>(writes)) +
         " writes, one per CCM or analog register whose value differs, with its new value.\n");
    sink("# dcdcompile turns this text into the binary DCD file that bootsmith puts into an image.\n");
    // Each limit violation is noted as a comment before the writes, because this text is written
    // only when --force allowed it.
    for (const std::string& v : violations)
        sink("# outside its limits, written with --force: " + printableText(v) + "\n");
    for (const std::string& line : lines) sink(line);
    // Also returns true when the only differences are registers that `after` does not give, even
    // though no write was made for them.
    return writes > 0 || !registersOnlyBeforeGives(before, after).empty();
}
