// clocksummary --plan: a table of questions over the sample register image
// (exact dividers, a selector, a closed gate, audio rates through PLL4, a
// clock that would move, a limit, shared dividers, rate 0, a rate out of
// reach), each exact plan's DCD taken through dcdcompile, bootsmith and
// clocksummary --base; bad questions; and the planner against a brute force
// over the fields on the path, over random register states.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "clock_planner.h"
#include "dcd_text.h"
#include "json_reader.h"
#include "source_file.h"
#include "summary_diff.h"
#include "summary_source.h"
#include "summary_test_support.h"

namespace {

const std::string kSample = std::string(SAMPLES_DIR) + "/ccm-sample.bin";
const std::string kAudio = std::string(SAMPLES_DIR) + "/audio-dcd.txt";

RunResult summarize(const std::vector<std::string>& args) {
    return runSummary(args, boardThatMustNotBeUsed(), "--wiring=silicon");
}

bool mentions(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// The plan's DCD text compiled and put into a fresh image, as a board
// engineer takes it to the board.
std::string imageOfDcd(const ScratchFolder& folder, const std::string& dcdText) {
    const DcdCompileResult compiled = compileDcdText(dcdText);
    EXPECT_TRUE(compiled.errors.empty()) << dcdText;
    return bootsmithImageOf(folder, compiled.bytes);
}

const JsonValue& member(const JsonValue& object, const std::string& name) {
    static const JsonValue none;
    for (const auto& field : object.fields) {
        if (field.first == name) return field.second;
    }
    return none;
}

// label -> rate of a summary's tsv.
std::map<std::string, std::string> ratesOf(const std::string& tsv) {
    std::map<std::string, std::string> rates;
    for (const std::string& row : splitLines(tsv)) {
        const std::vector<std::string> f = tsvFields(row);
        if (f.size() > 3) rates[f[1]] = f[3];
    }
    return rates;
}

struct Question {
    const char* what;
    std::vector<std::string> args;  // before the sample
    int status;
    std::vector<std::string> mentioned;  // in the tree form
    std::vector<std::string> absent = {};  // not in the tree form
    const std::string* source = &kSample;
};

// clang-format off
const Question kQuestions[] = {
    {"an exact divider",            {"--plan", "USDHC3_CLK=99MHz"},            0, {"CSCDR1 USDHC3_PODF [21:19] 1 -> 3", "Fields changed: 1\n"}},
    {"a selector change",           {"--plan", "USDHC3_CLK=176MHz"},           0, {"CSCMR1 USDHC3_CLK_SEL [18] 0 -> 1", "parent PLL2 PFD2 -> PLL2 PFD0"}},
    {"a closed gate opened",        {"--plan", "ECSPI2_CLK=10MHz"},            0, {"CCGR1 ECSPI2_CLK [3:2] 0 -> 3", "gate 0 off -> 3 on"}},
    {"UART at 40 MHz",              {"--plan", "UART_SERIAL_CLK=40MHz"},       0, {"CSCDR1 UART_CLK_PODF [5:0] 0 -> 1"}},
    {"audio without --allow-pll",   {"--plan", "SSI1_CLK=11.2896MHz"},         1, {"no setting of the fields on its path gives 11289600 Hz", "--allow-pll"}},
    {"audio with --allow-pll",      {"--plan", "SSI1_CLK=11.2896MHz", "--allow-pll"}, 0, {"PLL_AUDIO_NUM NUM", "SSI1_CLK    11289600    11289600  0 Hz (0 ppm)"}},
    {"48 kHz audio, --allow-pll",   {"--plan", "SSI2_CLK=12.288MHz", "--allow-pll"},  0, {"CSCMR1 SSI2_CLK_SEL [13:12] 0 -> 2"}},
    {"would move a running clock",  {"--plan", "ECSPI2_CLK=30MHz"},            1, {"30000000 Hz would move ECSPI1_CLK, a running clock (--allow-move ECSPI1_CLK lets it)"}},
    {"... allowed to move",         {"--plan", "ECSPI2_CLK=30MHz", "--allow-move", "ECSPI1_CLK"}, 0, {"ECSPI1_CLK         10000000     30000000  allowed"}},
    {"only answer breaks a limit",  {"--plan", "USDHC3_CLK=352MHz"},           1, {"352000000 Hz would break a limit: USDHC3_PODF at 352000000 Hz is outside its limit 200000000 Hz"}},
    {"shared divider, agreeing",    {"--plan", "ECSPI1_CLK=20MHz", "--plan", "ECSPI2_CLK=20MHz"}, 0, {"CSCDR2 ECSPI_CLK_PODF [24:19] 5 -> 2"}},
    {"shared divider, conflicting", {"--plan", "ECSPI1_CLK=20MHz", "--plan", "ECSPI2_CLK=30MHz"}, 1, {"ECSPI2_CLK: 30000000 Hz needs ECSPI_CLK_PODF set otherwise than ECSPI1_CLK at 20000000 Hz needs it"}},
    {"four targets",                {"--plan", "USDHC1_CLK=99MHz", "--plan", "USDHC2_CLK=176MHz", "--plan", "UART_SERIAL_CLK=80MHz", "--plan", "ECSPI3_CLK=10MHz"}, 0, {"Fields changed: 3"}},
    {"rate 0: the gate closes",     {"--plan", "USDHC3_CLK=0"},                0, {"CCGR6 USDHC3_CLK [7:6] 3 -> 0", "Fields changed: 1\n"}},
    {"a rate out of reach",         {"--plan", "USDHC3_CLK=1Hz"},              1, {"no setting of the fields on its path gives 1 Hz"}},
    {"the CLKO1 pad: CKO1 from AHB", {"--plan", "CLKO1=16.5MHz"},              0, {"CCOSR CKO1_SEL [3:0] 1 -> 11", "CCOSR CKO1_PODF [6:4] 0 -> 7", "Fields changed: 3\n"}},
    // A 0 Hz target whose gate another target needs open sinks neither that
    // one nor a third that shares nothing with them.
    {"0 Hz above a target, and UART", {"--plan", "USDHC3_CLK=0", "--plan", "APBHDMA_CLK=99MHz", "--plan", "UART_SERIAL_CLK=40MHz"}, 1,
     {" USDHC3_CLK                0           0  0 Hz\n", " UART_SERIAL_CLK    40000000    40000000  0 Hz (0 ppm)", "CCGR6 USDHC3_CLK [7:6] 3 -> 0",
      "APBHDMA_CLK: 99000000 Hz needs USDHC3_CLK set otherwise than USDHC3_CLK at 0 Hz needs it"}},
    {"0 Hz below a target",         {"--plan", "SSI3_CLK_PRED=10682999", "--plan", "SSI3_CLK_PODF=0"}, 1,
     {"SSI3_CLK_PRED    10682999    56842106", "SSI3_CLK_PODF: no gate on its path"}, {}, &kAudio},
    {"0 Hz without a gate",         {"--plan", "PERCLK=0"},                    1,
     {"+66000000 Hz\n", "PERCLK: no gate on its path: it cannot be stopped without stopping what feeds it, so it stays at 66000000 Hz"},
     {"nearest", "ppm", "--allow-pll"}},
    {"fewer moved clocks first",    {"--plan", "CLKO1=12MHz", "--allow-move", "*"}, 0, {"Fields changed: 4\n", "Clocks that move: 4\n"},
     {"PERIPH_CLK_SEL", "MMDC"}},
    {"no --allow-move for DDR",     {"--plan", "LDB_DI0_CLK=65MHz", "--allow-move", "LDB*"}, 1,
     {"68571428 Hz would move MMDC_CORE_ACLK_P1_CLK, a running clock of the DDR controller\n"}, {"--allow-move MMDC", "--allow-move PERIPH2"}},
    {"a PLL written whole",         {"--plan", "SSI2_CLK=12.288MHz", "--allow-pll"}, 0, {"Fields changed: 12\n", "PLL_AUDIO DIV_SELECT [6:0] ? -> 28",
     "PLL_AUDIO POWERDOWN [12] ? -> 0", "PLL_AUDIO BYPASS [16] ? -> 0"}, {"other bits ["}},
    {"a clock output stays bounded", {"--plan", "CKO2=1161562", "--allow-pll"}, 1, {"Fields changed: 3\n"}, {"SSI2_CLK", "PLL_AUDIO"}},
};
// clang-format on

}  // namespace

// Each question: its exit status and what the plan says; for each exact
// plan, its DCD through dcdcompile and bootsmith read back over the sample
// gives the reported rates, and --diff of the sample and that image shows
// only the clocks the plan lists as moving.
TEST(Planner, QuestionsOverTheSample) {
    for (const Question& q : kQuestions) {
        SCOPED_TRACE(q.what);
        std::vector<std::string> args = q.args;
        args.push_back(*q.source);
        const RunResult tree = summarize(args);
        EXPECT_EQ(tree.status, q.status) << tree.out << tree.err;
        for (const std::string& m : q.mentioned) EXPECT_TRUE(mentions(tree.out, m)) << m << "\n" << tree.out;
        for (const std::string& m : q.absent) EXPECT_FALSE(mentions(tree.out, m)) << m << "\n" << tree.out;

        args.push_back("--format=json");
        const RunResult json = summarize(args);
        ASSERT_EQ(json.status, q.status) << json.err;
        JsonValue plan;
        std::string problem;
        ASSERT_TRUE(parseJson(json.out, plan, problem)) << problem << "\n" << json.out;
        // No ppm of 0 Hz; every field listed changes.
        for (const JsonValue& t : member(plan, "targets").items) {
            const bool ppm = std::any_of(t.fields.begin(), t.fields.end(),
                                         [](const auto& f) { return f.first == "error_ppm"; });
            EXPECT_EQ(ppm, member(t, "requested").number != "0") << member(t, "label").text;
        }
        for (const JsonValue& f : member(plan, "fields").items) {
            const JsonValue& before = member(f, "before");
            const JsonValue& after = member(f, "after");
            EXPECT_FALSE(before.type == after.type && before.number == after.number && before.text == after.text)
                << member(f, "field").text;
        }
        if (q.status != 0) continue;

        args.back() = "--format=dcd";
        const RunResult dcd = summarize(args);
        ASSERT_EQ(dcd.status, 0) << dcd.err;
        const ScratchFolder folder;
        const std::string image = imageOfDcd(folder, dcd.out);
        const RunResult after = summarize({"--format=tsv", "--base", kSample, image});
        ASSERT_EQ(after.status, 0) << after.err;
        const std::map<std::string, std::string> rates = ratesOf(after.out);
        for (const JsonValue& t : member(plan, "targets").items) {
            const std::string label = member(t, "label").text;
            EXPECT_EQ(rates.at(label), member(t, "reached").number) << label;
            EXPECT_EQ(member(t, "reached").number, member(t, "requested").number);
        }
        std::set<std::string> moved;
        for (const JsonValue& m : member(plan, "moved").items) moved.insert(member(m, "label").text);
        const RunResult diff = summarize({"--diff", "--format=tsv", "--base", kSample, kSample, image});
        std::set<std::string> differing;
        for (const std::string& row : splitLines(diff.out)) {
            const std::vector<std::string> f = tsvFields(row);
            if (f.size() > 1 && f[0] != "id") differing.insert(f[1]);
        }
        EXPECT_EQ(differing, moved) << diff.out;
    }
}

// Bad questions: one line on standard error naming the problem, nothing on
// standard output, exit status 2.
TEST(Planner, BadQuestions) {
    struct Bad {
        std::vector<std::string> args;
        const char* message;
    };
    // clang-format off
    const Bad kBad[] = {
        {{"--plan", "USDHC9_CLK=1MHz"},   "--plan: unknown clock label \"USDHC9_CLK\" (nearest: USDHC1_CLK, USDHC2_CLK, USDHC3_CLK)"},
        {{"--plan", "USDHC3_CLK=fast"},   "--plan: USDHC3_CLK: the rate \"fast\" is not a rate"},
        {{"--plan", "USDHC3_CLK=-5MHz"},  "--plan: USDHC3_CLK: the rate \"-5MHz\" is negative"},
        {{"--plan", "USDHC3_CLK=5GHz"},   "the rate \"5GHz\" is not a rate"},
        {{"--plan", "USDHC3_CLK"},        "--plan: \"USDHC3_CLK\" is not LABEL=RATE"},
        {{"--plan", "PLL4=600MHz"},       "--plan: PLL4 is a fixed clock: no selector, divider or gate on its path (--allow-pll lets"},
        {{"--plan", "PLL1=600MHz", "--allow-pll"}, "--plan: PLL1 is a fixed clock: no selector, divider or gate on its path\n"},
        {{"--plan", "PLL3/6=40MHz"},      "--plan: PLL3/6 is a fixed clock"},
        {{"--plan", "UART_SERIAL_CLK=1MHz", "--plan", "uart_serial_clk=2MHz"}, "UART_SERIAL_CLK is asked for twice"},
        {{"--plan", "UART_SERIAL_CLK=1MHz", "--allow-move", "NOPE*"}, "--allow-move \"NOPE*\" matches no clock label"},
        {{"--allow-pll"},                 "--allow-pll applies to --plan only"},
        {{"--plan", "UART_SERIAL_CLK=1MHz", "--format=dot"}, "--plan shows the tree, tsv, json or dcd form, not dot"},
    };
    // clang-format on
    for (const Bad& b : kBad) {
        std::vector<std::string> args = b.args;
        args.push_back(kSample);
        const RunResult r = summarize(args);
        SCOPED_TRACE(b.message);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(mentions(r.err, b.message)) << r.err;
    }
}

namespace {

// The brute force: every value of every field on the target's path (each
// selector input followed), each setting checked whole: the target's rate,
// no running clock that feeds a gate that is on (other than the target and
// what is below it) changes, no new limit violation. The fewest fields
// changed among the exact settings, or -1 for none (0 for 0 Hz asked of a
// clock that is at 0 Hz already).
class BruteForce {
public:
    BruteForce(const RegisterSet& source, ClockId target, std::uint32_t rate)
        : start_(std::make_unique<RegisterSet>(source)), work_(std::make_unique<RegisterSet>(source)),
          summary_(*work_, Wiring::Silicon), target_(target), rate_(rate) {
        const ClockView& v = summary_.view();
        for (ClockId id = 0; id < kClockCount; ++id) before_.push_back(clockStateOf(v, id));
        for (const LimitFinding& f : checkLimits(v, summary_.sources(), limits_)) {
            if (f.running) violations_.insert({int(f.kind), f.clock});
        }
        held_.assign(kClockCount, false);
        for (ClockId g = 0; g < kClockCount; ++g) {
            if (v.kind(g) != ClockKind::Gate || v.gateState(g) == 0 || below(g)) continue;
            for (ClockId on = g; on < kClockCount; on = v.parent(on)) {
                if (!below(on)) held_[on] = true;
            }
        }
    }

    int fewestExact() {
        // A clock already at 0 Hz (what feeds it stopped) needs no field.
        if (rate_ == 0 && summary_.view().rate(target_) == 0) return 0;
        walk(target_);
        return fewest_;
    }
    // Every rate some setting of the path gives, whatever it moves.
    std::set<std::uint32_t> reachable() {
        collect_ = true;
        walk(target_);
        return rates_;
    }

private:
    bool below(ClockId id) const {
        for (ClockId on = id; on < kClockCount; on = summary_.view().parent(on)) {
            if (on == target_) return true;
        }
        return false;
    }

    struct Write {
        std::size_t row;
        ClockField field;
        std::uint32_t value;
    };

    std::size_t rowOfAddress(std::uintptr_t address) const {
        const auto base = reinterpret_cast<std::uintptr_t>(work_->ccm.words);
        for (std::size_t row = 0; row < ccm::kRegisterCount; ++row) {
            if (ccm::kRegisters[row].block == ccm::Block::Ccm && base + ccm::kRegisters[row].offset == address)
                return row;
        }
        return ccm::kRegisterCount;
    }

    void set(const Write& w, std::uint32_t value) {
        std::uint32_t& word = work_->word(w.row);
        word = (word & ~w.field.mask) | ((value << w.field.shift) & w.field.mask);
    }

    void walk(ClockId id) {
        const ClockView& v = summary_.view();
        if (id >= kClockCount) return leaf();
        ClockField field;
        if (!v.field(id, field)) return walk(v.parent(id));
        const Write w{rowOfAddress(field.address), field, 0};
        const std::uint32_t old = (start_->word(w.row) & field.mask) >> field.shift;
        std::vector<std::uint32_t> values;
        if (v.kind(id) == ClockKind::Gate) {
            values = rate_ == 0 ? std::vector<std::uint32_t>{0} : std::vector<std::uint32_t>{old != 0 ? old : 3};
        } else {
            for (std::uint32_t k = 0; k <= field.mask >> field.shift; ++k) {
                if (v.kind(id) != ClockKind::Selector || v.input(id, k) != wiring::kNoClock) values.push_back(k);
            }
        }
        for (std::uint32_t value : values) {
            set(w, value);
            changed_ += value != old ? 1 : 0;
            if (v.kind(id) == ClockKind::Gate && rate_ == 0) {
                leaf();
            } else {
                walk(v.kind(id) == ClockKind::Selector ? v.input(id, value) : v.parent(id));
            }
            changed_ -= value != old ? 1 : 0;
            set(w, old);
        }
    }

    void leaf() {
        const ClockView& v = summary_.view();
        if (collect_) {
            rates_.insert(v.rate(target_));
            return;
        }
        if (v.rate(target_) != rate_ || (fewest_ >= 0 && changed_ >= fewest_)) return;
        for (ClockId id = 0; id < kClockCount; ++id) {
            if (held_[id] && clockStateOf(v, id) != before_[id]) return;
        }
        for (const LimitFinding& f : checkLimits(v, summary_.sources(), limits_)) {
            if (f.running && violations_.count({int(f.kind), f.clock}) == 0) return;
        }
        fewest_ = changed_;
    }

    std::unique_ptr<RegisterSet> start_;
    std::unique_ptr<RegisterSet> work_;
    SummarySource summary_;
    LimitSet limits_;
    ClockId target_;
    std::uint32_t rate_;
    std::vector<ClockState> before_;
    std::set<std::pair<int, ClockId>> violations_;
    std::vector<bool> held_;
    int changed_ = 0;
    int fewest_ = -1;
    bool collect_ = false;
    std::set<std::uint32_t> rates_;
};

std::unique_ptr<RegisterSet> registersOf(const reference::Snapshot& snapshot) {
    auto registers = std::make_unique<RegisterSet>();
    loadZeroBase(*registers);
    EXPECT_TRUE(readSnapshot(snapshotBytes(snapshot), registers->ccm));
    return registers;
}

}  // namespace

// Over random register states and targets with short paths, each asked for
// a rate some setting of its path gives (and for 0): the planner is exact
// exactly when the brute force finds an exact setting that moves nothing it
// may not and breaks no new limit, and then changes no more fields than the
// brute force's fewest.
TEST(Planner, AgainstABruteForce) {
    const ClockId kTargets[] = {clk::USDHC1_CLK,  clk::USDHC3_CLK, clk::UART_SERIAL_CLK,
                                clk::ECSPI2_CLK, clk::SSI2_CLK,   clk::CAN1_SERIAL_CLK};
    std::mt19937 random(23);
    for (int round = 0; round < 24; ++round) {
        const auto source = registersOf(randomSnapshot(random));
        const ClockId target = kTargets[round % std::size(kTargets)];
        BruteForce all(*source, target, 1);  // any rate but 0: the gate stays open
        const std::set<std::uint32_t> reachable = all.reachable();
        std::vector<std::uint32_t> rates(reachable.begin(), reachable.end());
        std::vector<std::uint32_t> asked = {0};
        for (int i = 0; i < 3; ++i) asked.push_back(rates[random() % rates.size()]);
        for (std::uint32_t rate : asked) {
            SCOPED_TRACE("round " + std::to_string(round) + ": clock " + std::to_string(target) + " at " +
                         std::to_string(rate) + " Hz");
            BruteForce brute(*source, target, rate);
            const int fewest = brute.fewestExact();
            PlanQuestion question;
            question.targets.push_back({target, rate});
            const Plan plan = planClocks(*source, Wiring::Silicon, LimitSet(), question);
            ASSERT_EQ(plan.targets.size(), 1u);
            EXPECT_EQ(plan.exact(), fewest >= 0) << plan.targets[0].reached;
            if (plan.exact() && fewest >= 0) {
                std::size_t ccmFields = 0;
                for (const PlanFieldChange& f : plan.fields) ccmFields += f.field != "other bits" ? 1 : 0;
                EXPECT_EQ(ccmFields, static_cast<std::size_t>(fewest));
            }
            // The plan's DCD, compiled and applied over the random state as
            // clocksummary reads a binary DCD, gives the reported rate.
            std::string text;
            writeDcdDiff(*source, *plan.planned, "random", "plan", Wiring::Silicon,
                         [&text](const std::string& line) { text += line; });
            const DcdCompileResult compiled = compileDcdText(text);
            ASSERT_TRUE(compiled.errors.empty()) << text;
            auto applied = std::make_unique<RegisterSet>(*source);
            if (!compiled.bytes.empty()) {
                SourceFile file;
                SourceError error;
                const std::string bytes(compiled.bytes.begin(), compiled.bytes.end());
                ASSERT_TRUE(loadSourceFile(bytes, bytes.size(), *applied, file, error, GivenForm::BinaryDcd))
                    << error.problem;
            }
            const SummarySource after(*applied, Wiring::Silicon);
            EXPECT_EQ(after.view().rate(target), plan.targets[0].reached);
        }
    }
}

// A 0 Hz target beside another whose path shares no field with its own
// (the pairs below, over random register states): the plan of both is as
// good for each as the plan of each asked alone, and the nonzero target is
// exact exactly when the brute force finds it so alone.
TEST(Planner, ZeroHzTargetBesideAnother) {
    const std::pair<ClockId, ClockId> kPairs[] = {{clk::USDHC1_CLK, clk::UART_SERIAL_CLK},
                                                  {clk::ECSPI2_CLK, clk::SSI2_CLK},
                                                  {clk::CAN1_SERIAL_CLK, clk::USDHC3_CLK}};
    std::mt19937 random(41);
    for (int round = 0; round < 12; ++round) {
        const auto source = registersOf(randomSnapshot(random));
        const auto [stopped, target] = kPairs[round % std::size(kPairs)];
        BruteForce all(*source, target, 1);
        const std::set<std::uint32_t> reachable = all.reachable();
        std::vector<std::uint32_t> rates(reachable.begin(), reachable.end());
        const std::uint32_t rate = rates[random() % rates.size()];
        SCOPED_TRACE("round " + std::to_string(round) + ": clock " + std::to_string(target) + " at " +
                     std::to_string(rate) + " Hz beside clock " + std::to_string(stopped) + " at 0 Hz");
        const auto reached = [&](std::vector<PlanTarget> targets) {
            PlanQuestion question;
            question.targets = std::move(targets);
            const Plan plan = planClocks(*source, Wiring::Silicon, LimitSet(), question);
            std::vector<std::uint32_t> out;
            for (const PlanTargetResult& t : plan.targets) out.push_back(t.reached);
            return out;
        };
        const std::vector<std::uint32_t> both = reached({{stopped, 0}, {target, rate}});
        EXPECT_EQ(both[0], reached({{stopped, 0}})[0]);
        EXPECT_EQ(both[1], reached({{target, rate}})[0]);
        BruteForce brute(*source, target, rate);
        EXPECT_EQ(both[1] == rate, brute.fewestExact() >= 0);
    }
}

// The step clock (CCSR) is a field like any other for the planner, but a
// running ARM holds it: 24 MHz on the ARM's bus gate is only reachable
// through the step clock, and refused while another gate on the ARM runs.
TEST(Planner, UsesTheStepClockOnlyWhereTheArmMayMove) {
    const RunResult held = summarize({"--plan", "PL301_MX6QFAST1_CLK=24MHz", kSample});
    EXPECT_EQ(held.status, 1) << held.err;
    EXPECT_TRUE(mentions(held.out, "Fields changed: 0")) << held.out;
    EXPECT_TRUE(mentions(held.out, "a running clock")) << held.out;

    const RunResult moved =
        summarize({"--plan", "PL301_MX6QFAST1_CLK=24MHz", "--allow-move", "ARM", "--allow-move", "PL301*", kSample});
    EXPECT_EQ(moved.status, 0) << moved.err;
    EXPECT_TRUE(mentions(moved.out, "CCSR STEP [8] 1 -> 0")) << moved.out;
    EXPECT_TRUE(mentions(moved.out, "CCSR PLL1_SW [2] 0 -> 1")) << moved.out;
}
