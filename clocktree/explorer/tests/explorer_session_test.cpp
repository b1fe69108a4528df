/*
 * Checks the explorer session against an independently transcribed reference model and against
 * clocksummary run in-process. The fields must match the reference table one by one. Random edits
 * over random register files must change only their own field's bits and yield the reference
 * model's summary. Refused edits and refused files must leave the registers alone, and the change
 * lists must name exactly the registers and clocks that differ. The page's JSON rows must equal
 * clocksummary's JSON for the same registers, which reach the tool through the settings text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <set>

#include "ccm_registers.h"
#include "clock_ids.h"
#include "explorer_session.h"
#include "explorer_view.h"
#include "json_reader.h"
#include "reference_model.h"
#include "scratch_folder.h"
#include "summary_run.h"

using explorer::ExplorerSession;
using explorer::RegisterField;

namespace {

// SAMPLES_DIR comes from the build; the sample is a binary register file.
const std::string kSample = std::string(SAMPLES_DIR) + "/ccm-sample.bin";

std::string readFile(const std::string& path) {
    // Reads the whole file as bytes; a file that cannot be opened gives an empty string, which
    // open refuses.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The exit status of one clocksummary run, with its output lines and error lines each joined into
// one string.
struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

ToolRun clocksummary(const std::vector<std::string>& args) {
    ToolRun run{};
    // With no board access the tool can read only the files named in args. Each output line is
    // appended to out and each error line to err.
    const BoardAccess noBoard{nullptr, nullptr, nullptr};
    run.status = runClockSummary(
        args, noBoard, [&](const std::string& line) { run.out += line; },
        [&](const std::string& line) { run.err += line; });
    return run;
}

void openOrFail(ExplorerSession& session, const std::string& name, const std::string& bytes) {
    std::string error;
    // The reader's error line becomes the failure message.
    ASSERT_TRUE(session.open(name, bytes, error)) << error;
}

// The edited registers as the reference model's snapshot.
reference::Snapshot editedWords(const ExplorerSession& session) {
    // Words that are not in the register table stay 0, so snapshot comparisons cover only the
    // table's registers.
    reference::Snapshot words{};
    for (std::size_t row = 0; row < ccm::kRegisterCount; ++row) {
        words[ccm::kRegisters[row].offset / 4] = session.registerValue(row);
    }
    return words;
}

reference::Snapshot sourceWords(const ExplorerSession& session) {
    reference::Snapshot words{};
    for (std::size_t row = 0; row < ccm::kRegisterCount; ++row) {
        words[ccm::kRegisters[row].offset / 4] = session.sourceRegisterValue(row);
    }
    return words;
}

// Joins the summary lines for the edited registers, in the given format, into one string.
std::string summaryText(ExplorerSession& session, SummaryFormat format) {
    SummaryOptions options;
    options.format = format;
    std::string text;
    session.writeSummary(options, [&](const std::string& line) { text += line; });
    return text;
}

// The reference model's rows in the TSV layout that the session's summary must match byte for
// byte: the kind as its number, and "-" both for no parent and for the gate column of a clock that
// is not a gate.
std::string referenceTsv(const reference::Snapshot& words) {
    std::string text = "id\tlabel\tkind\trate\tparent\tgate\n";
    for (std::uint32_t id = 0; id < reference::kNodeCount; ++id) {
        const reference::Node& node = reference::node(id);
        const std::int32_t parent = reference::parent(id, words);
        text += std::to_string(id) + "\t" + node.label + "\t" + std::to_string(static_cast<std::uint32_t>(node.kind)) +
                "\t" + std::to_string(reference::rate(id, words)) + "\t" +
                (parent == reference::kNone ? "-" : std::to_string(parent)) + "\t" +
                (node.kind == reference::Kind::Gate ? std::to_string(reference::gateState(id, words)) : "-") + "\n";
    }
    return text;
}

// The first field of the clock, or nullptr for a clock that has none.
const RegisterField* fieldOf(const ExplorerSession& session, ClockId clock) {
    for (const RegisterField& field : session.fields()) {
        if (field.clock == clock) return &field;
    }
    return nullptr;
}

std::uint32_t offsetOf(const RegisterField& field) { return ccm::kRegisters[field.registerRow].offset; }

bool isFieldKind(reference::Kind kind) {
    return kind == reference::Kind::Divider || kind == reference::Kind::Selector || kind == reference::Kind::Gate;
}

// A parse failure is reported, but the test goes on with the default value.
JsonValue parsedJson(const std::string& text) {
    JsonValue value;
    std::string problem;
    EXPECT_TRUE(parseJson(text, value, problem)) << problem;
    return value;
}

const JsonValue& member(const JsonValue& object, const std::string& name) {
    for (const auto& field : object.fields) {
        if (field.first == name) return field.second;
    }
    // A missing member fails the test and yields a static empty value, so the caller can keep
    // reading.
    static const JsonValue missing;
    ADD_FAILURE() << "no member " << name;
    return missing;
}

}  // namespace

// Each divider, selector and gate of the model has its field, where the
// independently transcribed reference table puts it.
TEST(ExplorerFields, AreTheFieldsOfEveryDividerSelectorAndGate) {
    // A fresh session is enough, because fields come from the model's nodes and not from register
    // values.
    ExplorerSession session;
    std::size_t expected = 0;
    for (std::uint32_t id = 0; id < reference::kNodeCount; ++id) {
        const reference::Node& node = reference::node(id);
        const RegisterField* field = fieldOf(session, id);
        if (!isFieldKind(node.kind)) {
            EXPECT_EQ(field, nullptr) << node.label;
            continue;
        }
        ++expected;
        ASSERT_NE(field, nullptr) << node.label;
        EXPECT_EQ(offsetOf(*field), node.offset) << node.label;
        EXPECT_EQ(field->shift, node.shift) << node.label;
        EXPECT_EQ(field->width, node.width) << node.label;
        // Kinds are compared as numbers, which holds only while ClockKind and reference::Kind
        // number their kinds alike.
        EXPECT_EQ(static_cast<std::uint32_t>(field->kind), static_cast<std::uint32_t>(node.kind)) << node.label;
        std::vector<std::pair<std::uint32_t, ClockId>> inputs;
        // Six is the selector's slot count. Values past the field's width are unreachable, as in
        // collectFields: a 1-bit selector lists at most k = 0 and 1.
        for (std::uint32_t k = 0; node.kind == reference::Kind::Selector && k < 6 && k < (1u << node.width); ++k) {
            if (node.inputs[k] != reference::kNone) inputs.emplace_back(k, static_cast<ClockId>(node.inputs[k]));
        }
        EXPECT_EQ(field->inputs, inputs) << node.label;
    }
    // Equal counts rule out a second field for the same clock, which fieldOf would not find.
    EXPECT_EQ(session.fields().size(), expected);
}

// Random field and word edits over random sources: the summary the session
// gives is the reference model's over the edited words, every edit changes
// exactly its field's bits, and the settings text holds the edited words.
TEST(ExplorerEdits, ReachTheModelAndOnlyTheirField) {
    // A fixed seed gives every run the same files and edits.
    std::mt19937 random(16);
    ExplorerSession session;
    for (int round = 0; round < 20; ++round) {
        std::string snapshot(kCcmLength, '\0');
        // kCcmLength random bytes make a binary register file, which the reader accepts whatever
        // the bytes are.
        for (char& byte : snapshot) byte = static_cast<char>(random());
        openOrFail(session, "random.bin", snapshot);
        for (int edit = 0; edit < 10; ++edit) {
            const RegisterField& field = session.fields()[random() % session.fields().size()];
            // Masked to the field's width, so setField must accept the value.
            const std::uint32_t value = random() & ((1u << field.width) - 1u);
            const reference::Snapshot before = editedWords(session);
            ASSERT_TRUE(session.setField(offsetOf(field), field.shift, value));
            const reference::Snapshot after = editedWords(session);
            const std::uint32_t word = offsetOf(field) / 4;
            // Only the field's bits of its word may change, and every other word must stay as it
            // was.
            EXPECT_EQ((after[word] ^ before[word]) & ~field.mask(), 0u);
            EXPECT_EQ(session.fieldValue(field), value);
            for (std::size_t i = 0; i < before.size(); ++i) {
                if (i != word) {
                    ASSERT_EQ(after[i], before[i]);
                }
            }
        }
        // Every other round also writes a whole random word, which may set bits outside any field.
        if (round % 2 == 0) {
            const std::size_t row = random() % ccm::kRegisterCount;
            ASSERT_TRUE(session.setRegister(ccm::kRegisters[row].offset, random()));
        }
        // The session's TSV summary must equal the reference model's summary over the same edited
        // words.
        ASSERT_EQ(summaryText(session, SummaryFormat::Tsv), referenceTsv(editedWords(session)));

        CcmRegisterBlock reread;
        SourceError error;
        // The settings text must parse back to every edited table register, whatever file was
        // opened.
        ASSERT_TRUE(parseSettings(session.settingsText(), reread, error)) << error.line << ": " << error.problem;
        for (std::size_t row = 0; row < ccm::kRegisterCount; ++row) {
            EXPECT_EQ(reread.words[ccm::kRegisters[row].offset / 4], session.registerValue(row))
                << ccm::kRegisters[row].name;
        }
    }
}

TEST(ExplorerEdits, RefusesWhatNoFieldHoldsAndChangesNothing) {
    ExplorerSession session;
    openOrFail(session, "ccm-sample.bin", readFile(kSample));
    struct Case {
        const char* what;
        std::uint32_t offset;
        std::uint32_t shift;
        std::uint32_t value;
    };
    // clang-format off
    const Case cases[] = {
        {"AHB_PODF is 3 bits wide",                ccm::CBCDR  - kCcmPhysicalBase, 10, 8},
        {"PERIPH_CLK_SEL is 1 bit wide",           ccm::CBCDR  - kCcmPhysicalBase, 25, 2},
        {"a gate field is 2 bits wide",            ccm::CCGR1  - kCcmPhysicalBase, 24, 4},
        {"no field starts at CBCDR bit 1",         ccm::CBCDR  - kCcmPhysicalBase,  1, 0},
        {"CCGR0 bits 31:30 belong to no gate",     ccm::CCGR0  - kCcmPhysicalBase, 30, 1},
        {"0x40 is not a clock register",           0x40,                            0, 0},
    };
    // clang-format on
    const reference::Snapshot before = editedWords(session);
    // Each case must be refused: the value is too wide (8 needs 4 bits, and AHB_PODF has 3), the
    // shift starts no field, or the offset names no register.
    for (const Case& c : cases) {
        EXPECT_FALSE(session.setField(c.offset, c.shift, c.value)) << c.what;
    }
    // Whole-word writes must be refused at 0x40 and 0x1000, neither of which is in the table.
    EXPECT_FALSE(session.setRegister(0x40, 1));
    EXPECT_FALSE(session.setRegister(0x1000, 1));
    // No refused call may leave a trace in the words or in the change list.
    EXPECT_EQ(editedWords(session), before);
    EXPECT_TRUE(session.changes().empty());
}

// What differs from the source: each register field by field, bits of no
// field as a mask, and the clocks that moved with their source values.
TEST(ExplorerChanges, ListRegistersFieldByFieldAndTheClocksThatMoved) {
    ExplorerSession session;
    openOrFail(session, "ccm-sample.bin", readFile(kSample));
    const RegisterField& ahb = *fieldOf(session, clk::AHB);
    const RegisterField& periph = *fieldOf(session, clk::PERIPH_CLK_SEL);
    const std::uint32_t ahbBefore = session.fieldValue(ahb);
    const std::uint32_t periphBefore = session.fieldValue(periph);
    // Adding 2 modulo 8 always gives a different 3-bit value, and XOR with 1 flips the 1-bit
    // selector.
    ASSERT_TRUE(session.setField(offsetOf(ahb), ahb.shift, (ahbBefore + 2) % 8));
    ASSERT_TRUE(session.setField(offsetOf(periph), periph.shift, periphBefore ^ 1u));
    const std::uint32_t ccgr0 = ccm::CCGR0 - kCcmPhysicalBase;
    const std::size_t ccgr0Row = ccm::rowOf("CCGR0");
    // Flips CCGR0 bits 31:30, which belong to no gate, so that register changes with no field
    // listed.
    ASSERT_TRUE(session.setRegister(ccgr0, session.registerValue(ccgr0Row) ^ 0xC0000000u));

    const auto changes = session.changes();
    // Both field edits land in CBCDR, so two registers change. CBCDR comes first in register
    // order, and within it AHB at bit 10 comes before PERIPH_CLK_SEL at bit 25.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].registerRow, ccm::rowOf("CBCDR"));
    ASSERT_EQ(changes[0].fields.size(), 2u);
    EXPECT_EQ(session.fields()[changes[0].fields[0].field].clock, clk::AHB);
    EXPECT_EQ(changes[0].fields[0].before, ahbBefore);
    EXPECT_EQ(changes[0].fields[0].after, (ahbBefore + 2) % 8);
    EXPECT_EQ(session.fields()[changes[0].fields[1].field].clock, clk::PERIPH_CLK_SEL);
    EXPECT_EQ(changes[0].otherBits, 0u);
    EXPECT_EQ(changes[1].registerRow, ccgr0Row);
    EXPECT_TRUE(changes[1].fields.empty());
    EXPECT_EQ(changes[1].otherBits, 0xC0000000u);

    const reference::Snapshot was = sourceWords(session);
    const reference::Snapshot now = editedWords(session);
    std::vector<ClockId> expected;
    // The clocks that should move, by the same rule clockChanges uses, taken from the reference
    // model.
    for (std::uint32_t id = 0; id < reference::kNodeCount; ++id) {
        const bool gate = reference::node(id).kind == reference::Kind::Gate;
        if (reference::rate(id, was) != reference::rate(id, now) ||
            reference::parent(id, was) != reference::parent(id, now) ||
            (gate && reference::gateState(id, was) != reference::gateState(id, now))) {
            expected.push_back(id);
        }
    }
    std::vector<ClockId> moved;
    for (const auto& change : session.clockChanges()) {
        moved.push_back(change.clock);
        EXPECT_EQ(change.rate, reference::rate(change.clock, was)) << change.clock;
        const std::int32_t parent = reference::parent(change.clock, was);
        // A clock with no parent must report kClockCount.
        EXPECT_EQ(change.parent, parent == reference::kNone ? kClockCount : static_cast<ClockId>(parent));
    }
    EXPECT_EQ(moved, expected);
    // The edit to the AHB divider must move at least the AHB clock.
    EXPECT_NE(std::find(moved.begin(), moved.end(), clk::AHB), moved.end());

    // revert must empty both lists and restore the source words.
    session.revert();
    EXPECT_TRUE(session.changes().empty());
    EXPECT_TRUE(session.clockChanges().empty());
    EXPECT_EQ(editedWords(session), was);
}

// A file the explorer cannot open gives the very line clocksummary prints
// for it, and the registers and edits stay as they were.
TEST(ExplorerOpen, RefusedFileGivesClocksummarysLineAndKeepsTheRegisters) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Files that clocksummary refuses as a register source: an unknown register name, a value over
    // 32 bits, the same register twice in different case, and binary files that are empty, too
    // short or too long.
    const Case cases[] = {
        {"unknown.txt", "CBCDR 0x18D00\nCBCMX 0\n"}, {"over.txt", "# what-if\nCBCMR 0x300000000\n"},
        {"twice.txt", "CCGR1 1\nccgr1 2\n"},         {"empty.bin", ""},
        {"short.bin", std::string(100, '\x01')},     {"long.bin", std::string(4097, '\0')},
    };
    ScratchFolder folder;
    ExplorerSession session;
    openOrFail(session, "ccm-sample.bin", readFile(kSample));
    const RegisterField& ahb = *fieldOf(session, clk::AHB);
    // An edit is made first, so the test can see that a refused open keeps it.
    ASSERT_TRUE(session.setField(offsetOf(ahb), ahb.shift, (session.fieldValue(ahb) + 1) % 8));
    const reference::Snapshot edited = editedWords(session);
    const reference::Snapshot source = sourceWords(session);
    for (const Case& c : cases) {
        // Written to disk so that clocksummary reads the same bytes, and the session is given the
        // same path as its name, so the two error lines can match.
        const std::string path = folder.write(c.name, c.bytes);
        const ToolRun tool = clocksummary({path});
        // Each case must also be a source error for the tool.
        ASSERT_EQ(tool.status, kExitSourceError) << c.name;
        std::string line;
        EXPECT_FALSE(session.open(path, c.bytes, line)) << c.name;
        // open strips the trailing newline that the tool's error line keeps.
        EXPECT_EQ(line + "\n", tool.err) << c.name;
        EXPECT_EQ(editedWords(session), edited) << c.name;
        EXPECT_EQ(sourceWords(session), source) << c.name;
        // The source name stays that of the file last opened.
        EXPECT_EQ(session.sourceName(), "ccm-sample.bin");
    }
}

// The page's documents are strict JSON, and the rows in the state are
// clocksummary's --format=json output for the same registers.
TEST(ExplorerView, StateRowsAreClocksummarysJson) {
    ExplorerSession session;
    openOrFail(session, "ccm-sample.bin", readFile(kSample));
    const JsonValue structure = parsedJson(explorer::structureJson(session));
    EXPECT_EQ(member(structure, "fields").items.size(), session.fields().size());
    EXPECT_EQ(member(structure, "registers").items.size(), ccm::kRegisterCount);
    // The structure lists six kind names, the sixth being Gate's.
    ASSERT_EQ(member(structure, "kinds").items.size(), 6u);
    EXPECT_EQ(member(structure, "kinds").items[5].text, kindName(ClockKind::Gate));

    const RegisterField& periph = *fieldOf(session, clk::PERIPH_CLK_SEL);
    // One selector flip, so the state must report exactly one changed register.
    ASSERT_TRUE(session.setField(offsetOf(periph), periph.shift, session.fieldValue(periph) ^ 1u));
    const JsonValue state = parsedJson(explorer::stateJson(session));

    ScratchFolder folder;
    // The edited registers reach clocksummary through the settings text, which also tests that
    // text as a register source.
    const ToolRun tool = clocksummary({"--format=json", folder.write("edited.txt", session.settingsText())});
    ASSERT_EQ(tool.status, kExitOk) << tool.err;
    const JsonValue expected = parsedJson(tool.out);
    const JsonValue& rows = member(state, "rows");
    ASSERT_EQ(rows.items.size(), expected.items.size());
    // Rows are compared member by member, in order, on both number and text.
    for (std::size_t i = 0; i < rows.items.size(); ++i) {
        ASSERT_EQ(rows.items[i].fields.size(), expected.items[i].fields.size());
        for (std::size_t f = 0; f < rows.items[i].fields.size(); ++f) {
            EXPECT_EQ(rows.items[i].fields[f].first, expected.items[i].fields[f].first);
            EXPECT_EQ(rows.items[i].fields[f].second.number, expected.items[i].fields[f].second.number);
            EXPECT_EQ(rows.items[i].fields[f].second.text, expected.items[i].fields[f].second.text);
        }
    }
    EXPECT_EQ(member(state, "changes").items.size(), 1u);
    // One field value per field, as many as fields() has.
    EXPECT_EQ(member(state, "fieldValues").items.size(), session.fields().size());
}
