// clocksummary --live over a fake boardio and the recording register seam:
// the live path maps the CCM and analog blocks, reads them, never writes
// them, and releases the very mappings it made.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "clock_ids.h"
#include "clock_tree.h"
#include "fake_register_io.h"
#include "summary_test_support.h"

namespace {

using reference::Snapshot;

// A fake boardio: maps the fake register seam's two blocks by their
// physical addresses and records its calls.
namespace fakeboard {

struct Call {
    std::uint64_t physical;  // map: the physical address; release: 0
    void* address;           // map: what it returned; release: what it was given
    std::uint32_t length;
    std::uint32_t flag;
};

bool refuseCcm = false;
bool refuseAnalog = false;
std::vector<Call> maps;
std::vector<Call> releases;
std::size_t accessesAtFirstRelease = 0;
constexpr const char* kFailure = "/sys/devices/soc0/soc_id reads \"i.MX6DL\", not an i.MX 6Quad";

void* blockAddress() { return const_cast<std::uint32_t*>(fakeccm::block()); }
void* analogAddress() { return const_cast<std::uint32_t*>(fakeccm::analogBlock()); }

void* map(std::uint64_t physical, std::uint32_t length, std::uint32_t flag) {
    void* address = nullptr;
    if (physical == 0x020C4000u && !refuseCcm) address = blockAddress();
    if (physical == 0x020C8000u && !refuseAnalog) address = analogAddress();
    maps.push_back({physical, address, length, flag});
    return address;
}

std::uint32_t release(void* address, std::uint32_t length) {
    if (releases.empty()) accessesAtFirstRelease = fakeccm::log().size();
    releases.push_back({0, address, length, 0});
    return 0;
}

const char* lastFailure() { return kFailure; }

void reset(bool refuseCcmMap, bool refuseAnalogMap = false) {
    refuseCcm = refuseCcmMap;
    refuseAnalog = refuseAnalogMap;
    maps.clear();
    releases.clear();
    accessesAtFirstRelease = 0;
}

}  // namespace fakeboard

const BoardAccess kFakeBoard{fakeboard::map, fakeboard::release, fakeboard::lastFailure};

// Analog registers that give the model's nominal rates where the hardware
// can (PLL1 792, PLL2 528, PLL3 480, PLL4 and PLL5 630 MHz; the PFDs 352,
// 594, 396, 720 and 540 MHz). PLL3 PFD2 and PFD3 come out at 480 MHz x 18 /
// 17 and / 19, not at the model's constants.
void loadAnalogBlock() {
    fakeccm::setAnalogWord(0x000, 0x00002042);  // PLL_ARM: ENABLE, DIV_SELECT 66
    fakeccm::setAnalogWord(0x010, 0x00002000);  // PLL_USB1: ENABLE, x 20
    fakeccm::setAnalogWord(0x030, 0x00002001);  // PLL_SYS: ENABLE, x 22
    fakeccm::setAnalogWord(0x070, 0x0010201A);  // PLL_AUDIO: ENABLE, DIV_SELECT 26, post divider 1
    fakeccm::setAnalogWord(0x080, 1);           // + 1/4: 24 MHz x 26.25
    fakeccm::setAnalogWord(0x090, 4);
    fakeccm::setAnalogWord(0x0A0, 0x0010201A);  // PLL_VIDEO: the same
    fakeccm::setAnalogWord(0x0B0, 1);
    fakeccm::setAnalogWord(0x0C0, 4);
    fakeccm::setAnalogWord(0x0F0, 0x1311100C);  // PFD_480: FRAC 12, 16, 17, 19
    fakeccm::setAnalogWord(0x100, 0x0018101B);  // PFD_528: FRAC 27, 16, 24
    fakeccm::setAnalogWord(0x170, 0x00000000);  // MISC2: no further division
}

const reference::SourceRates kAnalogBlockRates = {
    792000000, 528000000, 352000000, 594000000, 396000000, 480000000,
    720000000, 540000000, 508235294, 454736842, 630000000, 630000000,
};

// Resets the fake seam with random register contents; returns them.
Snapshot loadRandomBlock(std::mt19937& random) {
    fakeccm::reset();
    RegisterWindow::setBase(nullptr);  // the run itself must record the mapping
    const Snapshot snapshot = randomSnapshot(random);
    for (std::uint32_t i = 0; i < snapshot.size(); ++i) fakeccm::setWord(4 * i, snapshot[i]);
    loadAnalogBlock();
    fakeboard::reset(false);
    return snapshot;
}

TEST(SummaryLive, ReadsTheMappedBlocksWritesNoRegisterAndReleasesTheMappings) {
    const std::vector<std::vector<std::string>> formats = {
        {},
        {"--enabled-only"},
        {"--format=tsv"},
        {"--format=json"},
        {"--format=dot"},
        {"--format=dot", "--enabled-only"},
    };
    std::mt19937 random(11);
    for (const auto& options : formats) {
        const Snapshot snapshot = loadRandomBlock(random);
        std::vector<std::string> args = options;
        args.push_back("--live");
        const RunResult result = runSummary(args, kFakeBoard);
        const std::string name = options.empty() ? "tree" : options[0];
        ASSERT_EQ(result.status, 0) << name << ": " << result.err;
        EXPECT_EQ(result.err, "");

        ASSERT_EQ(fakeboard::maps.size(), 2u);
        EXPECT_EQ(fakeboard::maps[0].physical, 0x020C4000u);
        EXPECT_EQ(fakeboard::maps[1].physical, 0x020C8000u);
        for (const fakeboard::Call& call : fakeboard::maps) {
            EXPECT_EQ(call.length, 4096u);
            EXPECT_EQ(call.flag, 0u) << "read-only";
        }
        ASSERT_EQ(fakeboard::releases.size(), 2u);
        std::set<void*> released;
        for (const fakeboard::Call& call : fakeboard::releases) {
            released.insert(call.address);
            EXPECT_EQ(call.length, 4096u);
        }
        EXPECT_EQ(released, (std::set<void*>{fakeboard::blockAddress(), fakeboard::analogAddress()}));
        EXPECT_EQ(fakeboard::accessesAtFirstRelease, fakeccm::log().size()) << "register access after release";

        std::size_t ccmReads = 0;
        std::size_t analogReads = 0;
        for (const RegisterAccess& access : fakeccm::log()) {
            EXPECT_EQ(access.kind, RegisterAccess::Read) << name << ": write at offset " << access.offset;
            (access.analog ? analogReads : ccmReads) += access.kind == RegisterAccess::Read;
        }
        EXPECT_GT(ccmReads, 0u) << name;
        EXPECT_GT(analogReads, 0u) << name;
        for (std::uint32_t i = 0; i < snapshot.size(); ++i) ASSERT_EQ(fakeccm::word(4 * i), snapshot[i]);
        if (name == "--format=tsv") {
            EXPECT_EQ(splitLines(result.out), referenceTsv(snapshot, &kAnalogBlockRates));
        }
    }
}

TEST(SummaryLive, FailedMappingPrintsTheReasonAndTouchesNothing) {
    std::mt19937 random(12);
    struct Case {
        bool refuseCcm;
        bool refuseAnalog;
        std::string message;
        std::size_t releases;
    };
    const Case cases[] = {
        {true, false, "clocksummary: --live: cannot map the CCM registers (physical 0x020C4000, 4096 bytes): ", 0},
        {false, true, "clocksummary: --live: cannot map the analog registers (physical 0x020C8000, 4096 bytes): ", 1},
    };
    for (const Case& c : cases) {
        loadRandomBlock(random);
        fakeboard::reset(c.refuseCcm, c.refuseAnalog);
        const RunResult result = runSummary({"--live"}, kFakeBoard);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.message + fakeboard::kFailure + "\n");
        EXPECT_EQ(fakeboard::releases.size(), c.releases) << "the CCM mapping is released";
        EXPECT_TRUE(fakeccm::log().empty());
    }
}

TEST(SummaryLive, EachRowReflectsTheRegistersWhenItIsWritten) {
    // CBCDR changes while the summary is being printed, right after the row
    // of IPU2_DI0_PRE_CLK_SEL (100), before the gates: rows up to it show the
    // old AHB divider (/4), later rows the new one (/8). All gates run, so the
    // AHB and IPG gates show it.
    constexpr ClockId kLastRowBefore = clk::IPU2_DI0_PRE_CLK_SEL;
    constexpr std::uint32_t kCbcdr = 0x14;
    constexpr std::uint32_t kOldCbcdr = 0x00018D00;
    constexpr std::uint32_t kNewCbcdr = 0x00019D00;
    fakeccm::reset();
    loadAnalogBlock();
    fakeboard::reset(false);
    Snapshot before{};
    before[kCbcdr / 4] = kOldCbcdr;
    for (std::uint32_t ccgr = 0x68; ccgr <= 0x80; ccgr += 4) before[ccgr / 4] = 0xFFFFFFFF;
    for (std::uint32_t i = 0; i < before.size(); ++i) fakeccm::setWord(4 * i, before[i]);
    Snapshot after = before;
    after[kCbcdr / 4] = kNewCbcdr;

    std::string out;
    std::string err;
    const int status = runClockSummary(
        {"--wiring=model", "--format=tsv", "--live"}, kFakeBoard,
        [&](const std::string& line) {
            out += line;
            if (line.rfind(std::to_string(kLastRowBefore) + "\t", 0) == 0) fakeccm::setWord(kCbcdr, kNewCbcdr);
        },
        [&](const std::string& line) { err += line; });
    ASSERT_EQ(status, 0) << err;
    const std::vector<std::string> rows = splitLines(out);
    ASSERT_EQ(rows.size(), 1 + kClockCount);
    std::size_t changedRows = 0;
    for (ClockId id = 0; id < kClockCount; ++id) {
        const Snapshot& registers = id <= kLastRowBefore ? before : after;
        EXPECT_EQ(rows[id + 1], referenceTsvRow(id, registers, &kAnalogBlockRates));
        changedRows +=
            referenceTsvRow(id, before, &kAnalogBlockRates) != referenceTsvRow(id, after, &kAnalogBlockRates);
    }
    EXPECT_GT(changedRows, 10u) << "the change must show in later rows for this test to mean anything";
}

TEST(SummaryLive, ABuildWithoutABoardRefusesLiveAsUsageBeforeReadingAnything) {
    // Windows hosts: no boardio operations, a reason instead.
    const BoardAccess noBoard{nullptr, nullptr, nullptr, "--live is not available here"};
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--live"}, {"--format=tsv", "--live"}, {"--live", "--enabled-only"}}) {
        const RunResult result = runSummary(args, noBoard);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "clocksummary: --live is not available here\n");
    }
}

}  // namespace
