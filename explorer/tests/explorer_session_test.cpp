/*
 * Tests ExplorerSession and the page's JSON against two independent references: the reference
 * model's evaluation of a CCM snapshot, and the clocksummary command run in process through
 * runClockSummary with no board access. Helpers turn the session's CCM rows into reference
 * snapshots, write the reference as TSV in the summary's layout, and find fields by clock. Most
 * tests open the sample register file, edit fields or whole words, and then compare summaries,
 * settings and DCD texts, diffs, plans and undo history with what clocksummary prints. Files are
 * written to a scratch folder so the tool reads the same bytes by path.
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
#include "explorer_search.h"
#include "explorer_session.h"
#include "explorer_view.h"
#include "json_reader.h"
#include "pll_rates.h"
#include "reference_model.h"
#include "saved_text.h"
#include "scratch_folder.h"
#include "summary_run.h"

using explorer::ExplorerSession;
using explorer::RegisterField;

namespace {

// SAMPLES_DIR is a macro supplied by the build, so the sample's path holds no fixed folder.
const std::string kSample = std::string(SAMPLES_DIR) + "/ccm-sample.bin";

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty string, because
// the iterator range is then empty.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// noBoard gives null for all three board hooks, so the tool reads only its arguments. Output lines
// are appended as the tool writes them, line ends included, which is why session lines are
// compared with "\n" appended.
ToolRun clocksummary(const std::vector<std::string>& args) {
    ToolRun run{};
    const BoardAccess noBoard{nullptr, nullptr, nullptr};
    run.status = runClockSummary(
        args, noBoard, [&](const std::string& line) { run.out += line; },
        [&](const std::string& line) { run.err += line; });
    return run;
}

// On failure the first line the session gave is reported. An ASSERT inside a helper returns from
// the helper only, not from the calling test.
void openOrFail(ExplorerSession& session, const std::string& name, const std::string& bytes) {
    std::vector<std::string> lines;
    ASSERT_TRUE(session.open(name, bytes, lines)) << (lines.empty() ? "" : lines.front());
}

std::size_t rowOf(const char* name) { return ccm::rowOf(name); }

bool isCcm(std::size_t row) { return ccm::kRegisters[row].block == ccm::Block::Ccm; }

// The CCM registers as the reference model's snapshot.
template <typename Value>
reference::Snapshot ccmWords(Value value) {
    reference::Snapshot words{};
    for (std::size_t row = 0; row < ccm::kRegisterCount; ++row) {
        if (isCcm(row)) words[ccm::kRegisters[row].offset / 4] = *value(row);
    }
    return words;
}

reference::Snapshot editedWords(const ExplorerSession& session) {
    return ccmWords([&](std::size_t row) { return session.registerValue(row); });
}

reference::Snapshot sourceWords(const ExplorerSession& session) {
    return ccmWords([&](std::size_t row) { return session.sourceRegisterValue(row); });
}

std::string summaryText(ExplorerSession& session, SummaryFormat format) {
    SummaryOptions options;
    options.format = format;
    std::string text;
    session.writeSummary(options, [&](const std::string& line) { text += line; });
    return text;
}

// Writes the same columns as the session's TSV summary: id, label, kind code, rate, parent or "-",
// and gate state for gates only. The edit test compares the two byte for byte.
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

// Returns the first field driving clock, or nullptr for a clock with no field, such as a source or
// fixed divider.
const RegisterField* fieldOf(const ExplorerSession& session, ClockId clock) {
    for (const RegisterField& field : session.fields()) {
        if (field.clock == clock) return &field;
    }
    return nullptr;
}

std::uint32_t offsetOf(const RegisterField& field) { return ccm::kRegisters[field.registerRow].offset; }

// Draws random fields until one belongs to a tree clock (clock < kClockCount), which skips the
// analog fields the reference snapshot does not hold.
const RegisterField& ccmFieldAt(const ExplorerSession& session, std::mt19937& random) {
    for (;;) {
        const RegisterField& field = session.fields()[random() % session.fields().size()];
        if (field.clock < kClockCount) return field;
    }
}

bool isFieldKind(reference::Kind kind) {
    return kind == reference::Kind::Divider || kind == reference::Kind::Selector || kind == reference::Kind::Gate;
}

// Uses EXPECT rather than ASSERT and returns an empty value on a parse failure, so later member
// lookups report the missing members too.
JsonValue parsedJson(const std::string& text) {
    JsonValue value;
    std::string problem;
    EXPECT_TRUE(parseJson(text, value, problem)) << problem;
    return value;
}

// Linear search for the first member with that name. A missing name records a failure and returns
// a shared empty value so the caller can continue.
const JsonValue& member(const JsonValue& object, const std::string& name) {
    for (const auto& field : object.fields) {
        if (field.first == name) return field.second;
    }
    static const JsonValue missing;
    ADD_FAILURE() << "no member " << name;
    return missing;
}

}  // namespace

// Each divider, selector and gate of the model has its field, where the
// independently transcribed reference table puts it.
TEST(ExplorerFields, AreTheFieldsOfEveryDividerSelectorAndGate) {
    ExplorerSession session;
    session.setWiring(Wiring::Model);  // the reference model follows the clock model's table
    std::size_t expected = 0;
    for (std::uint32_t id = 0; id < reference::kNodeCount; ++id) {
        const reference::Node& node = reference::node(id);
        const RegisterField* field = fieldOf(session, id);
        // A reference node that is not a divider, selector or gate must have no field in the
        // session.
        if (!isFieldKind(node.kind)) {
            EXPECT_EQ(field, nullptr) << node.label;
            continue;
        }
        ++expected;
        ASSERT_NE(field, nullptr) << node.label;
        EXPECT_EQ(offsetOf(*field), node.offset) << node.label;
        EXPECT_EQ(field->shift, node.shift) << node.label;
        EXPECT_EQ(field->width, node.width) << node.label;
        EXPECT_EQ(static_cast<std::uint32_t>(field->kind), static_cast<std::uint32_t>(node.kind)) << node.label;
        std::vector<std::pair<std::uint32_t, ClockId>> inputs;
        // Builds the expected inputs only for selectors, for codes below both 6 and 2^width. A
        // width of 1 tries codes 0 and 1, for example. Codes the reference leaves as kNone are
        // skipped, so the session must list exactly the wired codes in ascending order.
        for (std::uint32_t k = 0; node.kind == reference::Kind::Selector && k < 6 && k < (1u << node.width); ++k) {
            if (node.inputs[k] != reference::kNone) inputs.emplace_back(k, static_cast<ClockId>(node.inputs[k]));
        }
        EXPECT_EQ(field->inputs, inputs) << node.label;
    }
    // Fields whose clock id is kClockCount or above must sit in the analog block, and there must
    // be exactly as many as pll::kAnalogFields lists.
    std::size_t analog = 0;
    for (const RegisterField& field : session.fields()) {
        if (field.clock < kClockCount) continue;
        ++analog;
        EXPECT_EQ(ccm::kRegisters[field.registerRow].block, ccm::Block::Analog) << field.name;
    }
    EXPECT_EQ(analog, std::size(pll::kAnalogFields));
    // The session holds no fields beyond the tree's field kinds and the analog fields.
    EXPECT_EQ(session.fields().size(), expected + analog);
}

// Random field and word edits over random sources: the summary the session
// gives is the reference model's over the edited words, every edit changes
// exactly its field's bits, and the settings text holds the edited words,
// whatever the source's name holds (it goes into the first comment).
TEST(ExplorerEdits, ReachTheModelAndOnlyTheirField) {
    // A fixed seed makes every run draw the same snapshots and edits, so a failure can be
    // reproduced.
    std::mt19937 random(16);
    ExplorerSession session;
    session.setWiring(Wiring::Model);  // the reference model follows the clock model's table
    std::vector<std::string> notes;
    for (int round = 0; round < 20; ++round) {
        std::string snapshot(kCcmLength, '\0');
        for (char& byte : snapshot) byte = static_cast<char>(random());
        // Odd rounds use a name with a line break and a settings-like line inside it. Because the
        // name goes into the settings text's first comment, it must not become a register line
        // when reread.
        ASSERT_TRUE(session.open(round % 2 == 0 ? "random.bin" : "random\nCBCDR 0\n\xd0\xbe.bin", snapshot, notes));
        for (int edit = 0; edit < 10; ++edit) {
            const RegisterField& field = ccmFieldAt(session, random);
            // The value is masked to the field's width so that setField accepts it.
            const std::uint32_t value = random() & ((1u << field.width) - 1u);
            const reference::Snapshot before = editedWords(session);
            ASSERT_TRUE(session.setField(field.registerRow, field.shift, value));
            const reference::Snapshot after = editedWords(session);
            const std::uint32_t word = offsetOf(field) / 4;
            // XOR marks the bits that changed. Outside field.mask() none may change.
            EXPECT_EQ((after[word] ^ before[word]) & ~field.mask(), 0u);
            EXPECT_EQ(session.fieldValue(field), value);
            // Every other word of the snapshot must be exactly as before the edit.
            for (std::size_t i = 0; i < before.size(); ++i) {
                if (i != word) {
                    ASSERT_EQ(after[i], before[i]);
                }
            }
        }
        // Even rounds also replace one whole CCM word, drawing rows until a CCM one comes up.
        if (round % 2 == 0) {
            std::size_t row = random() % ccm::kRegisterCount;
            while (!isCcm(row)) row = random() % ccm::kRegisterCount;
            ASSERT_TRUE(session.setRegister(row, random()));
        }
        ASSERT_EQ(summaryText(session, SummaryFormat::Tsv), referenceTsv(editedWords(session)));

        // The settings text is reread over a zero base. A CCM row always has a value in the
        // session, while an analog row has one only when the reread marks it known, and values
        // must match.
        RegisterSet reread;
        loadZeroBase(reread);
        SourceError error;
        ASSERT_TRUE(parseSettings(session.settingsText(), reread, error)) << error.line << ": " << error.problem;
        for (std::size_t row = 0; row < ccm::kRegisterCount; ++row) {
            const std::optional<std::uint32_t> expected = session.registerValue(row);
            EXPECT_EQ(reread.known.test(row) || isCcm(row), expected.has_value()) << ccm::kRegisters[row].name;
            if (expected) {
                EXPECT_EQ(reread.word(row), *expected) << ccm::kRegisters[row].name;
            }
        }
    }
}

TEST(ExplorerEdits, RefusesWhatNoFieldHoldsAndChangesNothing) {
    ExplorerSession session;
    openOrFail(session, "ccm-sample.bin", readFile(kSample));
    // Each case is a register, a shift and a value that no field of that register accepts at that
    // position.
    struct Case {
        const char* what;
        const char* registerName;
        std::uint32_t shift;
        std::uint32_t value;
    };
    // clang-format off
    const Case cases[] = {
        {"AHB_PODF is 3 bits wide",                "CBCDR",    10, 8},
        {"PERIPH_CLK_SEL is 1 bit wide",           "CBCDR",    25, 2},
        {"a gate field is 2 bits wide",            "CCGR1",    24, 4},
        {"no field starts at CBCDR bit 1",         "CBCDR",     1, 0},
        {"CCGR0 bits 31:30 belong to no gate",     "CCGR0",    30, 1},
        {"PLL_SYS DIV_SELECT is 1 bit wide",       "PLL_SYS",   0, 2},
        {"no field starts at PLL_ARM bit 7",       "PLL_ARM",   7, 0},
    };
    // clang-format on
    const reference::Snapshot before = editedWords(session);
    for (const Case& c : cases) {
        EXPECT_FALSE(session.setField(rowOf(c.registerName), c.shift, c.value)) << c.what;
    }
    // kRegisterCount is one past the last row, so both calls name no register at all.
    EXPECT_FALSE(session.setRegister(ccm::kRegisterCount, 1));
    EXPECT_FALSE(session.setField(ccm::kRegisterCount, 0, 0));
    // None of the refused calls may touch any word or leave a change behind.
    EXPECT_EQ(editedWords(session), before);
    EXPECT_TRUE(session.changes().empty());
}

// What differs from the source: each register field by field, bits of no
// field as a mask, and the clocks that moved with their source values.
TEST(ExplorerChanges, ListRegistersFieldByFieldAndTheClocksThatMoved) {
    ExplorerSession session;
    session.setWiring(Wiring::Model);  // the reference model follows the clock model's table
    openOrFail(session, "ccm-sample.bin", readFile(kSample));
    const RegisterField& ahb = *fieldOf(session, clk::AHB);
    const RegisterField& periph = *fieldOf(session, clk::PERIPH_CLK_SEL);
    const std::optional<std::uint32_t> ahbBefore = session.fieldValue(ahb);
    const std::optional<std::uint32_t> periphBefore = session.fieldValue(periph);
    // Adding 2 modulo 8 keeps the value within AHB's 3 bits and always differs from the old one.
    ASSERT_TRUE(session.setField(ahb.registerRow, ahb.shift, (*ahbBefore + 2) % 8));
    ASSERT_TRUE(session.setField(periph.registerRow, periph.shift, *periphBefore ^ 1u));
    const std::size_t ccgr0Row = rowOf("CCGR0");
    // Bits 31:30 of CCGR0 belong to no gate, so this change must show in otherBits and not as a
    // field change.
    ASSERT_TRUE(session.setRegister(ccgr0Row, *session.registerValue(ccgr0Row) ^ 0xC0000000u));

    const auto changes = session.changes();
    // The expected changes are CBCDR, holding both field edits, first and then CCGR0 with only its
    // unowned bits.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].registerRow, ccm::rowOf("CBCDR"));
    ASSERT_EQ(changes[0].fields.size(), 2u);
    EXPECT_EQ(session.fields()[changes[0].fields[0].field].clock, clk::AHB);
    EXPECT_EQ(changes[0].fields[0].before, ahbBefore);
    EXPECT_EQ(changes[0].fields[0].after, (*ahbBefore + 2) % 8);
    EXPECT_EQ(session.fields()[changes[0].fields[1].field].clock, clk::PERIPH_CLK_SEL);
    EXPECT_EQ(changes[0].otherBits, 0u);
    EXPECT_EQ(changes[1].registerRow, ccgr0Row);
    EXPECT_TRUE(changes[1].fields.empty());
    EXPECT_EQ(changes[1].otherBits, 0xC0000000u);

    const reference::Snapshot was = sourceWords(session);
    const reference::Snapshot now = editedWords(session);
    std::vector<ClockId> expected;
    // The clocks expected to have moved are those whose rate, parent or (for a gate) gate state
    // differs between the source and edited snapshots in the reference model.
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
        // The reference's kNone parent corresponds to kClockCount in the session's change.
        EXPECT_EQ(change.parent, parent == reference::kNone ? kClockCount : static_cast<ClockId>(parent));
    }
    EXPECT_EQ(moved, expected);
    EXPECT_NE(std::find(moved.begin(), moved.end(), clk::AHB), moved.end());

    // After revert the edited words equal the source's, and neither list of changes holds
    // anything.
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
    // Each file is one clocksummary refuses as a source: an unknown register, a value over 32
    // bits, one register given twice in different case, a DCD write with no value, register files
    // of the wrong size, UTF-16 cut inside a surrogate, and NUL bytes in text.
    const Case cases[] = {
        {"unknown.txt", "CBCDR 0x18D00\nCBCMX 0\n"},
        {"over.txt", "# what-if\nCBCMR 0x300000000\n"},
        {"twice.txt", "CCGR1 1\nccgr1 2\n"},
        {"broken-dcd.txt", "DATA 4 0x020C4014 0x00018D00\nDATA 4 0x020C4018\n"},
        {"empty.bin", ""},
        {"short.bin", std::string(100, '\x01')},
        {"long.bin", std::string(5000, '\0')},
        // 40 bytes, five DCD pairs by its length: refused as the UTF-16 it is.
        {"half-surrogate.cfg",
         savedText("DATA 4 0x020C4014 1", SavedAs::Utf16LeWithMark).substr(0, 38) + std::string("\x00\xD8", 2)},
        // A NUL byte makes a file no text, in a comment too: the page refuses
        // it at its line as every reader does.
        {"nul-dcd.txt", std::string("DATA 4 0x020C4068 0xFFFFFFFF\n# gate \0 on\n", 41)},
        {"nul-marked.txt", std::string("\xEF\xBB\xBF" "CBCDR 0x00018D40 # \0\n", 24)},
    };
    ScratchFolder folder;
    ExplorerSession session;
    openOrFail(session, "ccm-sample.bin", readFile(kSample));
    const RegisterField& ahb = *fieldOf(session, clk::AHB);
    ASSERT_TRUE(session.setField(ahb.registerRow, ahb.shift, (*session.fieldValue(ahb) + 1) % 8));
    const reference::Snapshot edited = editedWords(session);
    const reference::Snapshot source = sourceWords(session);
    for (const Case& c : cases) {
        // The bytes are written to the scratch folder so the tool reads exactly what the session
        // is given, under the same path.
        const std::string path = folder.write(c.name, c.bytes);
        const ToolRun tool = clocksummary({path});
        ASSERT_EQ(tool.status, kExitSourceError) << c.name;
        std::vector<std::string> lines;
        // Opening under the full path makes the session's error line name the file as the tool
        // does.
        EXPECT_FALSE(session.open(path, c.bytes, lines)) << c.name;
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_EQ(lines.front() + "\n", tool.err) << c.name;
        // A refused open keeps the earlier edits, the source and its name.
        EXPECT_EQ(editedWords(session), edited) << c.name;
        EXPECT_EQ(sourceWords(session), source) << c.name;
        EXPECT_EQ(session.sourceName(), "ccm-sample.bin");
    }
}

// A DCD opens over the CCM's reset values with clocksummary's notes, and
// the rows are clocksummary's for the same file.
TEST(ExplorerOpen, DcdGivesClocksummarysNotesAndRows) {
    const std::string path = std::string(SAMPLES_DIR) + "/sample-dcd.txt";
    const ToolRun tool = clocksummary({"--format=json", path});
    ASSERT_EQ(tool.status, kExitOk) << tool.err;
    ExplorerSession session;
    std::vector<std::string> lines;
    ASSERT_TRUE(session.open(path, readFile(path), lines));
    std::string said;
    // The notes come back without line ends, so each gets one before being compared with the
    // tool's stderr.
    for (const std::string& line : lines) said += line + "\n";
    EXPECT_EQ(said, tool.err);
    EXPECT_EQ(summaryText(session, SummaryFormat::Json), tool.out);
}

// Text saved by a Windows editor (a byte order mark in UTF-8 or UTF-16)
// opens as the text it holds: the same notes and rows as the text itself,
// and a long one is never taken for a boot image by its first bytes.
TEST(ExplorerOpen, TextSavedWithAByteOrderMarkOpensAsItsText) {
    std::string longSettings = "CBCDR 0x00018D00\r\n";
    while (longSettings.size() < 3000) longSettings += "# a comment to make the file longer than 4096 bytes\r\n";
    const std::string texts[] = {readFile(std::string(SAMPLES_DIR) + "/sample-dcd.txt"), longSettings};
    for (const std::string& text : texts) {
        ExplorerSession plain;
        std::vector<std::string> plainLines;
        ASSERT_TRUE(plain.open("board.txt", text, plainLines));
        for (const SavedForm& form : kSavedForms) {
            SCOPED_TRACE(form.what);
            const std::string bytes = savedText(text, form.as);
            // No saved form of the text, UTF-16 ones included, may look like a boot image from its
            // first bytes.
            EXPECT_FALSE(ExplorerSession::bootAreaIsEnough(bytes, bytes.size()));
            ExplorerSession session;
            std::vector<std::string> lines;
            ASSERT_TRUE(session.open("board.txt", bytes, lines)) << (lines.empty() ? "" : lines.front());
            // Each saved form must give the same notes and summary as the plain text opened in its
            // own session.
            EXPECT_EQ(lines, plainLines);
            EXPECT_EQ(summaryText(session, SummaryFormat::Tsv), summaryText(plain, SummaryFormat::Tsv));
        }
    }
}

// Text saved with a mark is text even with a control byte in a comment: it
// opens as the DCD text it is, never as a binary DCD of its bytes.
TEST(ExplorerOpen, MarkedTextWithAControlByteOpensAsItsText) {
    ExplorerSession plain;
    std::vector<std::string> plainLines;
    ASSERT_TRUE(plain.open("board.cfg", "DATA 4 0x020C4014 0x00018900\n", plainLines));
    for (const SavedForm& form : kSavedForms) {
        // The SavedAs::Utf8 form is skipped. The other forms are the marked ones this test is
        // about.
        if (form.as == SavedAs::Utf8) continue;
        SCOPED_TRACE(form.what);
        ExplorerSession session;
        std::vector<std::string> lines;
        // The escape byte sits inside a comment after a valid DATA line.
        ASSERT_TRUE(session.open("board.cfg", savedText("DATA 4 0x020C4014 0x00018900 # \x1bxxxx", form.as), lines))
            << (lines.empty() ? "" : lines.front());
        EXPECT_EQ(lines, plainLines);
        EXPECT_EQ(summaryText(session, SummaryFormat::Tsv), summaryText(plain, SummaryFormat::Tsv));
    }
}

// An analog block gives the PLL and PFD rates, as --analog does; one of the
// wrong size gives clocksummary's line and changes nothing.
TEST(ExplorerOpen, AnalogBlockMeasuresTheSources) {
    ScratchFolder folder;
    std::string analog(kCcmLength, '\0');
    // Writes value little-endian at the register's offset: byte i is value >> (8 * i), so
    // 0x1018101B goes out as 1B 10 18 10.
    const auto put = [&analog](const char* name, std::uint32_t value) {
        const std::uint32_t offset = ccm::kRegisters[rowOf(name)].offset;
        for (int i = 0; i < 4; ++i) analog[offset + i] = static_cast<char>(value >> (8 * i));
    };
    put("PLL_ARM", pll::kEnable | 66);  // 792 MHz
    put("PLL_SYS", pll::kEnable | 1);
    put("PLL_USB1", pll::kEnable);
    put("PFD_528", 0x1018101B);
    const std::string analogPath = folder.write("analog.bin", analog);
    // clocksummary reads the same block with --analog and then the sample, giving the expected
    // JSON summary.
    const ToolRun tool = clocksummary({"--format=json", "--analog", analogPath, kSample});
    ASSERT_EQ(tool.status, kExitOk) << tool.err;

    ExplorerSession session;
    openOrFail(session, kSample, readFile(kSample));
    // Before a block is opened, PLL1 is still at its nominal rate.
    EXPECT_TRUE(session.isNominal(clk::PLL1));
    std::vector<std::string> lines;
    ASSERT_TRUE(session.openAnalog(analogPath, analog, lines));
    // The whole block is known: every source is measured (PLL4 and PLL5,
    // whose registers are 0 here, at 0 Hz).
    for (ClockId id = 0; id < kClockCount; ++id) EXPECT_FALSE(session.isNominal(id)) << id;
    EXPECT_EQ(summaryText(session, SummaryFormat::Json), tool.out);
    EXPECT_EQ(session.sourceName(), kSample);

    // Refused with clocksummary's line, the analog block kept: a short file,
    // and a file too large for a register file, refused from its size alone
    // (the page reads none of it).
    const std::string shortPath = folder.write("short-analog.bin", std::string(16, '\0'));
    // The oversized file is one byte over kRegisterFileMaxBytes. Its bytes are passed empty with
    // the true size, so the refusal can come only from the size.
    const std::string hugePath = folder.write("huge-analog.bin", std::string(kRegisterFileMaxBytes + 1, '\0'));
    const struct {
        std::string path;
        std::string bytes;
        std::uint64_t fileSize;
    } refusedCases[] = {{shortPath, std::string(16, '\0'), 16}, {hugePath, "", kRegisterFileMaxBytes + 1}};
    for (const auto& c : refusedCases) {
        const ToolRun refused = clocksummary({"--analog", c.path, kSample});
        ASSERT_EQ(refused.status, kExitSourceError) << c.path;
        // This openAnalog overload takes the file size apart from the bytes, the way the page
        // learns a size without reading the file.
        ASSERT_FALSE(session.openAnalog(c.path, c.bytes, c.fileSize, lines)) << c.path;
        ASSERT_EQ(lines.size(), 1u) << c.path;
        EXPECT_EQ(lines.front() + "\n", refused.err);
        // After each refusal the summary must still be the one with the first block.
        EXPECT_EQ(summaryText(session, SummaryFormat::Json), tool.out) << c.path;
    }
}

// Opening an analog block keeps the page's edits: the registers edited keep
// their edited values over the source read again on the new block (an
// edited analog register keeps its edit over the block's value too), and
// the rest follows the block.
TEST(ExplorerOpen, AnAnalogBlockKeepsTheEdits) {
    ExplorerSession session;
    openOrFail(session, kSample, readFile(kSample));
    const RegisterField& ahb = *fieldOf(session, clk::AHB);
    const std::uint32_t ahbEdited = (*session.fieldValue(ahb) + 1) % 8;
    ASSERT_TRUE(session.setField(ahb.registerRow, ahb.shift, ahbEdited));
    // A whole-word edit of an analog register, made before any block is open.
    ASSERT_TRUE(session.setRegister(rowOf("PLL_SYS"), pll::kEnable));
    const std::uint32_t cbcdr = *session.registerValue(rowOf("CBCDR"));
    // Two changed registers: CBCDR from the field edit and PLL_SYS from the word edit.
    ASSERT_EQ(session.changes().size(), 2u);

    std::string analog(kCcmLength, '\0');
    const auto put = [&analog](const char* name, std::uint32_t value) {
        const std::uint32_t offset = ccm::kRegisters[rowOf(name)].offset;
        for (int i = 0; i < 4; ++i) analog[offset + i] = static_cast<char>(value >> (8 * i));
    };
    put("PLL_ARM", pll::kEnable | 50);
    // The block gives PLL_SYS a value other than the edit, to show which one wins.
    put("PLL_SYS", pll::kEnable | 1);
    std::vector<std::string> lines;
    ASSERT_TRUE(session.openAnalog("analog.bin", analog, lines));

    // CBCDR keeps its edited word, so AHB keeps its edited value too.
    EXPECT_EQ(session.registerValue(rowOf("CBCDR")), cbcdr);
    EXPECT_EQ(session.fieldValue(ahb), ahbEdited);
    EXPECT_EQ(session.registerValue(rowOf("PLL_SYS")), pll::kEnable) << "the edit, not the block's value";
    // The block's value becomes the source value under the edit, so PLL_SYS stays a change.
    EXPECT_EQ(session.sourceRegisterValue(rowOf("PLL_SYS")), pll::kEnable | 1);
    EXPECT_EQ(session.registerValue(rowOf("PLL_ARM")), pll::kEnable | 50) << "from the block";
    // The same two registers differ from the source as before the block was opened.
    EXPECT_EQ(session.changes().size(), 2u);
}

// The DCD text of the edits, read over the source as clocksummary --base
// SOURCE reads it, gives the edited registers and the page's rows; an
// analog register the source did not know is written whole.
TEST(ExplorerDcd, TakesTheSourceToTheEditedRegisters) {
    std::mt19937 random(14);
    ScratchFolder folder;
    for (int round = 0; round < 10; ++round) {
        ExplorerSession session;
        openOrFail(session, "ccm-sample.bin", readFile(kSample));
        for (int edit = 0; edit < 6; ++edit) {
            const RegisterField& field = session.fields()[random() % session.fields().size()];
            // A 32-bit field gets the mask ~0u because 1u << 32 is undefined. Any narrower field
            // uses (1 << width) - 1.
            const std::uint32_t value = random() & (field.width >= 32 ? ~0u : (1u << field.width) - 1u);
            ASSERT_TRUE(session.setField(field.registerRow, field.shift, value));
        }
        const std::string dcd = folder.write("edits-dcd.txt", session.dcdText());
        // --base reads the edit DCD over the sample, which must reproduce the session's summary.
        const ToolRun tool = clocksummary({"--format=tsv", "--base", kSample, dcd});
        ASSERT_EQ(tool.status, kExitOk) << tool.err << session.dcdText();
        EXPECT_EQ(summaryText(session, SummaryFormat::Tsv), tool.out) << session.dcdText();
        // The diff between the sample and the settings text must exit 0 exactly when the session
        // has no changes and 1 otherwise. --force keeps edits outside the limits from being
        // refused.
        const ToolRun diff =
            clocksummary({"--diff", "--format=dcd", "--force", kSample, folder.write("s.txt", session.settingsText())});
        EXPECT_EQ(diff.status, session.changes().empty() ? 0 : 1) << diff.err;
    }
}

// The page's documents are strict JSON, and the rows in the state are
// clocksummary's --format=json output for the same registers.
TEST(ExplorerView, StateRowsAreClocksummarysJson) {
    for (const Wiring wiring : {Wiring::Silicon, Wiring::Model}) {
        SCOPED_TRACE(wiringName(wiring));
        ExplorerSession session;
        session.setWiring(wiring);
        openOrFail(session, "ccm-sample.bin", readFile(kSample));
        const JsonValue structure = parsedJson(explorer::structureJson(session));
        EXPECT_EQ(member(structure, "fields").items.size(), session.fields().size());
        EXPECT_EQ(member(structure, "registers").items.size(), ccm::kRegisterCount);
        // Six kind names, indexed by kind code, with Gate last at index 5.
        ASSERT_EQ(member(structure, "kinds").items.size(), 6u);
        EXPECT_EQ(member(structure, "kinds").items[5].text, kindName(ClockKind::Gate));

        const RegisterField& periph = *fieldOf(session, clk::PERIPH_CLK_SEL);
        ASSERT_TRUE(session.setField(periph.registerRow, periph.shift, *session.fieldValue(periph) ^ 1u));
        const JsonValue state = parsedJson(explorer::stateJson(session));
        // The count of clocks at their nominal rate after opening the sample and flipping
        // PERIPH_CLK_SEL.
        EXPECT_EQ(member(state, "nominal").items.size(), 12u);

        ScratchFolder folder;
        // The tool reads the session's settings text with the same wiring, so its rows must match
        // the state's.
        const ToolRun tool = clocksummary({"--format=json", std::string("--wiring=") + wiringName(wiring),
                                           folder.write("edited.txt", session.settingsText())});
        ASSERT_EQ(tool.status, kExitOk) << tool.err;
        const JsonValue expected = parsedJson(tool.out);
        const JsonValue& rows = member(state, "rows");
        ASSERT_EQ(rows.items.size(), expected.items.size());
        // Compares each row member by name, number and text rather than comparing whole texts.
        for (std::size_t i = 0; i < rows.items.size(); ++i) {
            ASSERT_EQ(rows.items[i].fields.size(), expected.items[i].fields.size());
            for (std::size_t f = 0; f < rows.items[i].fields.size(); ++f) {
                EXPECT_EQ(rows.items[i].fields[f].first, expected.items[i].fields[f].first);
                EXPECT_EQ(rows.items[i].fields[f].second.number, expected.items[i].fields[f].second.number);
                EXPECT_EQ(rows.items[i].fields[f].second.text, expected.items[i].fields[f].second.text);
            }
        }
        // Only CBCDR, the register holding PERIPH_CLK_SEL, differs from the source.
        EXPECT_EQ(member(state, "changes").items.size(), 1u);
        EXPECT_EQ(member(state, "fieldValues").items.size(), session.fields().size());
        EXPECT_EQ(member(structure, "wiring").text, wiringName(wiring));
    }
}

// An edit of one PLL field with no analog block opened keeps the PLL running
// at the rate shown: its other registers start from running values, and the
// session says so.
TEST(ExplorerLimits, APllFieldEditWithoutAnAnalogBlockKeepsThePllRunning) {
    struct Case {
        const char* registerName;
        std::uint32_t shift;
        std::uint32_t value;
        ClockId source;
        std::uint32_t rate;  // in the chip's wiring, after the edit
    };
    // clang-format off
    const Case cases[] = {
        {"PLL_ARM",    0, 60,  clk::PLL1,  720000000},  // DIV_SELECT 60: 24 MHz × 60 / 2
        {"PLL_AUDIO",  0, 40,  clk::PLL4,  486000000},  // (40 + 1/2) × 24 MHz, post divider ÷2
        {"PFD_528",   16, 32,  clk::PLL2_PFD2, 297000000},  // 528 MHz × 18 / 32
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.registerName);
        ExplorerSession session;
        // The session is fresh with no file opened, so the PLL's other registers are unknown when
        // the field is set.
        ASSERT_TRUE(session.setField(rowOf(c.registerName), c.shift, c.value));
        const JsonValue state = parsedJson(explorer::stateJson(session));
        const JsonValue& rows = member(state, "rows");
        // Rows are indexed by clock id, and a rate is read back as its number text.
        EXPECT_EQ(member(rows.items[c.source], "rate").number, std::to_string(c.rate));
        EXPECT_FALSE(session.editNotes().empty());
        EXPECT_NE(session.editNotes().front().find("keeps the PLL running"), std::string::npos);
        // No finding may call the PLL stopped, since the edit filled its other registers with
        // running values.
        for (const LimitFinding& f : session.limitFindings()) {
            EXPECT_NE(f.kind, FindingKind::PllStopped) << f.message;
        }
    }
}

// AHB ÷1 breaks the bus limits: the state's findings say so, and the DCD
// text carries them as comments.
TEST(ExplorerLimits, AnOverclockingEditIsAFindingAndADcdComment) {
    ExplorerSession session;
    openOrFail(session, "ccm-sample.bin", readFile(kSample));
    EXPECT_EQ(violationCount(session.limitFindings()), 0u);
    const RegisterField& ahb = *fieldOf(session, clk::AHB);
    // AHB_PODF 0 divides by 1, which pushes AHB and the clocks below it over their limits.
    ASSERT_TRUE(session.setField(ahb.registerRow, ahb.shift, 0));
    const std::vector<LimitFinding> findings = session.limitFindings();
    ASSERT_GT(violationCount(findings), 0u);
    // rfind with position 0 tests for a prefix: the first finding must be IPG's.
    EXPECT_EQ(findings.front().message.rfind("IPG: ", 0), 0u) << findings.front().message;
    const JsonValue state = parsedJson(explorer::stateJson(session));
    EXPECT_EQ(member(state, "findings").items.size(), findings.size());
    // The DCD text carries the limit breach as a comment noting it was written with --force.
    EXPECT_NE(session.dcdText().find("# outside its limits, written with --force: AHB: 528000000 Hz"),
              std::string::npos)
        << session.dcdText();
}

// Undo and redo walk back and forth over field edits, a word edit, a file
// opened and a revert, each step giving the registers and the source it
// had; a new edit drops what could be redone.
TEST(ExplorerUndo, StepsBackAndForthOverEditsOpensAndRevert) {
    ExplorerSession session;
    EXPECT_FALSE(session.undo());
    EXPECT_FALSE(session.redo());
    std::vector<std::pair<std::string, std::string>> seen;  // source name, settings text after each step
    std::vector<std::string> said;                          // what the undo button says after each step
    // Records the source name, settings text and undo label after each step, so later undos can be
    // checked against them.
    const auto note = [&] {
        seen.emplace_back(session.sourceName(), session.settingsText());
        said.push_back(session.undoText());
    };
    note();
    openOrFail(session, "ccm-sample.bin", readFile(kSample));
    note();
    const RegisterField& ahb = *fieldOf(session, clk::AHB);
    ASSERT_TRUE(session.setField(ahb.registerRow, ahb.shift, (*session.fieldValue(ahb) + 1) & 7u));
    note();
    // Setting AHB to its current value succeeds but adds no undo step.
    ASSERT_TRUE(session.setField(ahb.registerRow, ahb.shift, *session.fieldValue(ahb)));  // the same value: no step
    ASSERT_TRUE(session.setRegister(rowOf("CCGR0"), 0));
    note();
    session.revert();
    note();
    // A second revert, with nothing left to revert, adds no step.
    session.revert();  // nothing to revert: no step
    openOrFail(session, "what-if.txt", "CBCDR 0x00018D00\n");
    note();
    session.setWiring(Wiring::Model);
    note();
    // Choosing the wiring already shown adds no step.
    session.setWiring(Wiring::Model);  // the wiring shown: no step
    EXPECT_EQ(said, (std::vector<std::string>{"", "open ccm-sample.bin", "edit AHB", "edit CCGR0", "revert edits",
                                              "open what-if.txt", "wiring model"}));

    // The post-decrement starts back at seen.size() - 2 and ends at 0, one undo per recorded step.
    // Seven records give back = 5 down to 0.
    for (std::size_t back = seen.size() - 1; back-- > 0;) {
        // Before each undo, redo is empty at the top of the history and otherwise names the step
        // above, which the previous undo put back.
        EXPECT_EQ(session.redoText(), back + 1 == seen.size() - 1 ? "" : said[back + 2]) << back;
        ASSERT_TRUE(session.undo());
        EXPECT_EQ(session.redoText(), said[back + 1]) << back;
        EXPECT_EQ(session.sourceName(), seen[back].first) << back;
        EXPECT_EQ(session.settingsText(), seen[back].second) << back;
        // The wiring switch was the last step, so the first undo already returns the silicon
        // wiring and it stays so.
        EXPECT_EQ(session.wiring(), Wiring::Silicon) << "the wiring switch is the last step undone first";
    }
    EXPECT_FALSE(session.undo());
    // Redo replays the steps in order, each giving the settings text recorded after it.
    for (std::size_t forth = 1; forth < seen.size(); ++forth) {
        ASSERT_TRUE(session.redo());
        EXPECT_EQ(session.settingsText(), seen[forth].second) << forth;
    }
    EXPECT_FALSE(session.redo());

    ASSERT_TRUE(session.undo());
    // A new edit after an undo drops every step that could have been redone.
    ASSERT_TRUE(session.setRegister(rowOf("CCGR1"), 0));
    EXPECT_FALSE(session.canRedo()) << "a new edit drops the steps that could be redone";
}

// Undo of a PLL field edited with no analog block makes its registers
// unknown again, and the summary follows.
TEST(ExplorerUndo, APllFieldEditIsUndoneWithTheRegistersItMadeKnown) {
    ExplorerSession session;
    openOrFail(session, "ccm-sample.bin", readFile(kSample));
    const std::string before = summaryText(session, SummaryFormat::Tsv);
    const std::size_t pllArm = rowOf("PLL_ARM");
    // A whole PLL_ARM word set with no analog block open makes that register known.
    ASSERT_TRUE(session.setRegister(pllArm, 0x00002050));
    EXPECT_NE(summaryText(session, SummaryFormat::Tsv), before);
    ASSERT_TRUE(session.undo());
    // Undoing makes the register unknown again and clears the note about starting from running
    // values.
    EXPECT_FALSE(session.registerValue(pllArm).has_value());
    EXPECT_TRUE(session.editNotes().empty());
    EXPECT_EQ(summaryText(session, SummaryFormat::Tsv), before);
    EXPECT_TRUE(session.changes().empty());
}

// The baseline's differences are clocksummary --diff BASELINE EDITED's,
// with edits on top of the source and in either wiring.
TEST(ExplorerBaseline, DiffIsClocksummarysDiff) {
    ScratchFolder folder;
    const std::string baselinePath = std::string(SAMPLES_DIR) + "/sample-dcd.txt";
    for (const Wiring wiring : {Wiring::Silicon, Wiring::Model}) {
        SCOPED_TRACE(wiringName(wiring));
        ExplorerSession session;
        session.setWiring(wiring);
        openOrFail(session, "ccm-sample.bin", readFile(kSample));
        std::vector<std::string> lines;
        // The baseline is refused because its value needs more than 32 bits. 18 is that text's
        // length, and no baseline is held after the refusal.
        EXPECT_FALSE(session.openBaseline("bad.txt", "CBCDR 0x300000000\n", 18, lines));
        EXPECT_FALSE(session.hasBaseline());
        const std::string baselineBytes = readFile(baselinePath);
        ASSERT_TRUE(session.openBaseline("sample-dcd.txt", baselineBytes, baselineBytes.size(), lines));
        const RegisterField& usdhc3 = *fieldOf(session, clk::USDHC3_PODF);
        // Runs twice: over the source as opened, then after the USDHC3 edit at the end of the
        // first pass. Each time the tool must exit 1 (differences found) and print the session's
        // diff.
        for (int edited = 0; edited < 2; ++edited) {
            const ToolRun tool = clocksummary({"--diff", "--format=json", std::string("--wiring=") + wiringName(wiring),
                                               baselinePath, folder.write("edited.txt", session.settingsText())});
            ASSERT_EQ(tool.status, 1) << tool.err;
            EXPECT_EQ(session.baselineDiffJson(), tool.out);
            // The state's baseline object has exactly its two members, name and diff.
            EXPECT_EQ(member(parsedJson(explorer::stateJson(session)), "baseline").fields.size(), 2u);
            // XOR with 3 flips the two low bits of USDHC3_PODF, so the edited value always
            // differs.
            ASSERT_TRUE(session.setField(usdhc3.registerRow, usdhc3.shift, *session.fieldValue(usdhc3) ^ 3u));
        }
        // With the baseline closed, the diff is an empty array.
        session.closeBaseline();
        EXPECT_EQ(session.baselineDiffJson(), "[]");
    }
}

// With an analog block the baseline is read over it too, as clocksummary
// --analog FILE --diff reads both sources; undoing the block reads it again
// without.
TEST(ExplorerBaseline, FollowsTheAnalogBlockAndItsUndo) {
    ScratchFolder folder;
    // A 4096-byte block with only PLL_ARM set, at 80 by the existing note.
    std::string analog(4096, '\0');
    const std::uint32_t offset = ccm::kRegisters[rowOf("PLL_ARM")].offset;
    const std::uint32_t pllArm = pll::kEnable | 80;  // 960 MHz
    for (int i = 0; i < 4; ++i) analog[offset + i] = static_cast<char>(pllArm >> (8 * i));
    const std::string analogPath = folder.write("analog.bin", analog);
    const std::string baselinePath = std::string(SAMPLES_DIR) + "/audio-dcd.txt";
    const std::string baselineBytes = readFile(baselinePath);

    ExplorerSession session;
    openOrFail(session, "ccm-sample.bin", readFile(kSample));
    std::vector<std::string> lines;
    ASSERT_TRUE(session.openBaseline("audio-dcd.txt", baselineBytes, baselineBytes.size(), lines));
    // The diff before any block is kept so the undo can be checked against it.
    const std::string without = session.baselineDiffJson();
    ASSERT_TRUE(session.openAnalog("analog.bin", analog, lines));
    // The tool reads both the baseline and the sample over the same analog block.
    const ToolRun tool = clocksummary({"--diff", "--format=json", "--analog", analogPath, baselinePath, kSample});
    ASSERT_EQ(tool.status, 1) << tool.err;
    EXPECT_EQ(session.baselineDiffJson(), tool.out);
    EXPECT_NE(session.baselineDiffJson(), without);
    // Undoing the block's open must give back exactly the diff without it.
    ASSERT_TRUE(session.undo());
    EXPECT_EQ(session.baselineDiffJson(), without);
}

// The search box over the sample's clocks: each query's clocks are those
// whose rate or label the query names, held against the rows themselves.
TEST(ExplorerSearch, FindsByRateOrLabel) {
    ExplorerSession session;
    openOrFail(session, "ccm-sample.bin", readFile(kSample));
    const ClockView& view = session.view();
    // Keeps the view's ids, in view order, whose rate and label pass keep. Each case's expected
    // list is built from the rows themselves rather than written out.
    const auto where = [&](auto keep) {
        std::vector<ClockId> ids;
        for (ClockId id : view.ids()) {
            if (keep(view.rate(id), std::string(view.label(id)))) ids.push_back(id);
        }
        return ids;
    };
    const auto labelHas = [](const std::string& label, const std::string& piece) {
        return label.find(piece) != std::string::npos;
    };
    // Both ends of the range are included, as in the search's ranges.
    const auto between = [&](std::uint32_t low, std::uint32_t high) {
        return where([=](std::uint32_t hz, const std::string&) { return hz >= low && hz <= high; });
    };
    // The accepted forms are appended to each "not understood" problem.
    const std::string forms = "(a rate is 90MHz, >100MHz, 100-200MHz or 198MHz\u00B11%)";
    struct Case {
        const char* query;
        std::vector<ClockId> clocks;
        bool byRate;
        std::string problem;
        const char* what;
    };
    // Each case gives the query, the expected clocks, whether it was read as a rate, and the
    // problem text, which is empty when the query is accepted.
    const Case kCases[] = {
        {"132 MHz", where([](std::uint32_t hz, const std::string&) { return hz == 132000000; }), true, "",
         "MHz with a blank"},
        {"132000000", where([](std::uint32_t hz, const std::string&) { return hz == 132000000; }), true, "",
         "a bare number is Hz"},
        {">100MHz", where([](std::uint32_t hz, const std::string&) { return hz > 100000000; }), true, "",
         "greater than"},
        {"<= 0.0001 kHz", where([](std::uint32_t hz, const std::string&) { return hz == 0; }), true, "",
         "a fraction finer than the unit"},
        {">=11.2896mhz", where([](std::uint32_t hz, const std::string&) { return hz >= 11289600; }), true, "",
         "decimals and any letter case"},
        {"2", where([&](std::uint32_t hz, const std::string& l) { return hz == 2 || labelHas(l, "2"); }), true, "",
         "a bare small number finds labels too"},
        {"uart", where([&](std::uint32_t, const std::string& l) { return labelHas(l, "UART"); }), false, "",
         "a piece of a label"},
        {"pll?", where([&](std::uint32_t, const std::string& l) { return l.size() == 4 && labelHas(l, "PLL"); }),
         false, "", "a wildcard pattern matches whole labels"},
        {"2 sel", {}, false, "unknown unit \"sel\" (Hz, kHz, MHz or GHz)", "a number and a word that is no unit"},
        {"100-200MHz", between(100000000, 200000000), true, "",
         "a range, both ends included, the unit after the upper end"},
        {"100 - 200 MHz", between(100000000, 200000000), true, "", "a range with blanks"},
        {"24MHz-0.5GHz", between(24000000, 500000000), true, "", "a range with a unit on each end"},
        {"198MHz\u00B11%", between(196020000, 199980000), true, "", "a tolerance"},
        {"198MHz+-1%", between(196020000, 199980000), true, "", "a tolerance typed in ASCII"},
        {"132,000 kHz", between(132000000, 132000000), true, "", "thousands separators"},
        {"~198MHz", {}, false, "not understood: \"~\" " + forms, "a sign that is no comparison"},
        {"198MHz+-1", {}, false, "not understood: \"\u00B1\" " + forms, "a tolerance without its percent sign"},
        {"99,00 kHz", {}, false, "not understood: \",00 kHz\" " + forms, "a comma that separates no thousands"},
        {">fast", {}, false, "a rate needs a number, e.g. >100 MHz", "a comparison with no number"},
        {"<3 THz", {}, false, "unknown unit \"thz\" (Hz, kHz, MHz or GHz)", "a unit that is none"},
        {">99999999999999999999", {}, false, "too many digits for a rate", "more than 64 bits"},
        {">99999999999 GHz", {}, true, "", "larger than every rate"},
        {"", {}, false, "", "nothing"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const explorer::SearchResult result = explorer::searchClocks(view, c.query);
        EXPECT_EQ(result.clocks, c.clocks);
        EXPECT_EQ(result.byRate, c.byRate);
        EXPECT_EQ(result.problem, c.problem);
    }
    // Confirms that the sample has a clock at 132 MHz, so the 132 MHz cases test more than an
    // empty match.
    EXPECT_FALSE(where([](std::uint32_t hz, const std::string&) { return hz == 132000000; }).empty());
}

// The explorer's plan (explorer_plan) is clocksummary's: for the same
// registers and question, the same JSON, byte for byte; over edited
// registers, the same as clocksummary over their settings text but for the
// source's name; and a question clocksummary refuses gives its line.
TEST(ExplorerPlan, SameAsClocksummary) {
    const std::string bytes = readFile(kSample);
    struct Ask {
        std::vector<std::string> targets;
        std::vector<std::string> allowMove;
        bool allowPll;
    };
    const Ask kAsks[] = {
        {{"USDHC3_CLK=99MHz"}, {}, false},
        {{"SSI1_CLK=11.2896MHz"}, {}, true},
        {{"ECSPI2_CLK=30MHz"}, {}, false},
        {{"ECSPI2_CLK=30MHz"}, {"ECSPI1_CLK"}, false},
        {{"ECSPI1_CLK=20MHz", "ECSPI2_CLK=30MHz", "UART_SERIAL_CLK=40MHz"}, {}, false},
    };
    ExplorerSession session;
    openOrFail(session, kSample, bytes);
    // Joins the words one per line, the form the page's text boxes send.
    const auto lines = [](const std::vector<std::string>& words) {
        std::string text;
        for (const std::string& w : words) text += w + "\n";
        return text;
    };
    for (const Ask& ask : kAsks) {
        SCOPED_TRACE(ask.targets.front());
        std::vector<std::string> args{"--format=json"};
        // Each target and each allowed move becomes its own --plan or --allow-move argument pair.
        for (const std::string& t : ask.targets) args.insert(args.end(), {"--plan", t});
        for (const std::string& m : ask.allowMove) args.insert(args.end(), {"--allow-move", m});
        if (ask.allowPll) args.push_back("--allow-pll");
        args.push_back(kSample);
        const ToolRun tool = clocksummary(args);
        // Status 2 means the tool refused the question. Any other status must give the same JSON,
        // byte for byte.
        ASSERT_NE(tool.status, 2) << tool.err;
        EXPECT_EQ(explorer::planAnswerJson(session, lines(ask.targets), lines(ask.allowMove), ask.allowPll), tool.out);
    }

    // Edited registers: UART_CLK_PODF ÷2, then a plan for the UART at 80 MHz.
    std::size_t field = session.fields().size();
    // Finds the index of UART_CLK_PODF's field, leaving fields().size() if there is none.
    for (std::size_t i = 0; i < session.fields().size(); ++i) {
        if (session.fields()[i].clock == clk::UART_CLK_PODF) field = i;
    }
    ASSERT_LT(field, session.fields().size());
    ASSERT_TRUE(session.setField(session.fields()[field].registerRow, session.fields()[field].shift, 1));
    const ScratchFolder folder;
    const std::string edited = folder.write("edited.txt", session.settingsText());
    const ToolRun tool = clocksummary({"--format=json", "--plan", "UART_SERIAL_CLK=80MHz", edited});
    ASSERT_EQ(tool.status, 0) << tool.err;
    std::string fromTool = tool.out;
    std::string fromPage = explorer::planAnswerJson(session, "UART_SERIAL_CLK=80MHz\n", "", false);
    // Erases from the "source" key to the end of its line, since the tool reads the settings text
    // under another name. The rest must match byte for byte.
    const auto withoutSource = [](std::string json) {
        const std::size_t start = json.find("\"source\"");
        return json.erase(start, json.find('\n', start) - start);
    };
    EXPECT_EQ(withoutSource(fromPage), withoutSource(fromTool));
    // The plan takes UART_CLK_PODF from the edited 1 back to 0.
    EXPECT_NE(fromPage.find("\"field\": \"UART_CLK_PODF\", \"shift\": 0, \"width\": 6, \"before\": 1, \"after\": 0"),
              std::string::npos)
        << fromPage;

    const ToolRun refused = clocksummary({"--plan", "USDHC9_CLK=1MHz", kSample});
    // An unknown clock makes the tool exit 2. The page's answer is then one "error" member holding
    // the tool's stderr line.
    ASSERT_EQ(refused.status, 2);
    JsonValue answer;
    std::string problem;
    ASSERT_TRUE(parseJson(explorer::planAnswerJson(session, "USDHC9_CLK=1MHz", "", false), answer, problem)) << problem;
    ASSERT_EQ(answer.fields.size(), 1u);
    EXPECT_EQ(answer.fields[0].first, "error");
    EXPECT_EQ(answer.fields[0].second.text + "\n", refused.err);
}

// Applying a plan (explorer_apply_plan) gives the page the planner's own
// registers: the plan applied is clocksummary's JSON, the edited registers
// equal clocksummary --base SOURCE over the plan's DCD, it is one undo step,
// and a refused question or a plan that changes nothing adds no step.
TEST(ExplorerPlan, ApplyIsClocksummaryPlanInOneStep) {
    struct Ask {
        const char* target;
        bool allowPll;
        int status;
        const char* what;
    };
    // Status 1 marks a plan that only comes near the target. It is still applied, and the page
    // must print the same JSON.
    const Ask kAsks[] = {
        {"USDHC3_CLK=99MHz", false, 0, "a divider on the path"},
        {"SSI1_CLK=11.2896MHz", true, 0, "PLL_AUDIO's NUM/DENOM"},
        {"UART_SERIAL_CLK=7MHz", false, 1, "only approximated: the nearest is applied"},
    };
    const ScratchFolder folder;
    for (const Ask& ask : kAsks) {
        SCOPED_TRACE(ask.what);
        ExplorerSession session;
        openOrFail(session, kSample, readFile(kSample));
        const std::string sampleTsv = summaryText(session, SummaryFormat::Tsv);
        std::vector<std::string> args{"--plan", ask.target};
        if (ask.allowPll) args.push_back("--allow-pll");
        args.push_back(kSample);
        // The same plan arguments are run twice: once for JSON output and once as a DCD.
        std::vector<std::string> json = args;
        json.insert(json.begin(), "--format=json");
        const ToolRun tool = clocksummary(json);
        ASSERT_EQ(tool.status, ask.status) << tool.err;
        std::vector<std::string> dcd = args;
        dcd.insert(dcd.begin(), "--format=dcd");
        const ToolRun planDcd = clocksummary(dcd);
        ASSERT_EQ(planDcd.status, ask.status) << planDcd.err;

        const std::string applied = explorer::applyPlanAnswerJson(session, std::string(ask.target) + "\n", "",
                                                                  ask.allowPll);
        EXPECT_EQ(applied, tool.out);
        // The applied plan is a single undo step labelled "plan" and the target.
        EXPECT_EQ(session.undoText(), std::string("plan ") + ask.target);

        // "Export into a DCD text…" is clocksummary --format=dcd --update over the same board DCD.
        const std::string board = std::string(SAMPLES_DIR) + "/sample-dcd.txt";
        std::vector<std::string> update = dcd;
        // --update and the board file go in after --format=dcd, giving the tool's merged text to
        // compare with the page's export.
        update.insert(update.begin() + 1, {"--update", board});
        const ToolRun merged = clocksummary(update);
        ASSERT_EQ(merged.status, ask.status) << merged.err;
        JsonValue mergedAnswer;
        std::string mergedProblem;
        ASSERT_TRUE(parseJson(explorer::updateDcdAnswerJson(session, "sample-dcd.txt", readFile(board)), mergedAnswer,
                              mergedProblem))
            << mergedProblem;
        ASSERT_FALSE(mergedAnswer.fields.empty());
        EXPECT_EQ(mergedAnswer.fields[0].first, "text");
        EXPECT_EQ(mergedAnswer.fields[0].second.text, merged.out);
        // The plan's DCD read over the sample must give the session's summary after applying, and
        // that must differ from the sample's.
        const ToolRun planned =
            clocksummary({"--format=tsv", "--base", kSample, folder.write("plan-dcd.txt", planDcd.out)});
        ASSERT_EQ(planned.status, kExitOk) << planned.err;
        EXPECT_EQ(summaryText(session, SummaryFormat::Tsv), planned.out);
        EXPECT_NE(planned.out, sampleTsv);

        // The same question again changes nothing: no second step.
        explorer::applyPlanAnswerJson(session, std::string(ask.target) + "\n", "", ask.allowPll);
        ASSERT_TRUE(session.undo());
        EXPECT_TRUE(session.changes().empty());
        EXPECT_EQ(summaryText(session, SummaryFormat::Tsv), sampleTsv);
        ASSERT_TRUE(session.redo());
        EXPECT_EQ(summaryText(session, SummaryFormat::Tsv), planned.out);
    }

    ExplorerSession session;
    openOrFail(session, kSample, readFile(kSample));
    // A rate that is no number makes the tool exit 2. Applying it on the page must change nothing.
    const ToolRun refused = clocksummary({"--plan", "USDHC3_CLK=fast", kSample});
    ASSERT_EQ(refused.status, 2);
    JsonValue answer;
    std::string problem;
    ASSERT_TRUE(parseJson(explorer::applyPlanAnswerJson(session, "USDHC3_CLK=fast", "", false), answer, problem))
        << problem;
    ASSERT_EQ(answer.fields.size(), 1u);
    EXPECT_EQ(answer.fields[0].second.text + "\n", refused.err);
    EXPECT_TRUE(session.changes().empty());
    // With no step added, the next undo takes back the open itself, leaving a source other than
    // the sample.
    ASSERT_TRUE(session.undo());  // the open is the last step
    EXPECT_NE(session.sourceName(), kSample);
}
