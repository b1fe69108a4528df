// clocksummary --live over a fake boardio and the recording register seam:
// the live path maps the CCM block, reads it, never writes it, and releases
// the very mapping it made.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "clock_ids.h"
#include "clock_tree.h"
#include "fake_register_io.h"
#include "summary_test_support.h"

namespace {

using reference::Snapshot;

// A fake boardio: maps the fake register seam's block and records its calls.
namespace fakeboard {

// Records of the last map and release, checked by the tests and cleared by reset before each case;
// `refuse` makes map return null.
bool refuse = false;
int mapCalls = 0;
std::uint64_t mappedPhysical = 0;
std::uint32_t mappedLength = 0;
// Starts at a value map never receives in these tests, so the check for flag 0 fails unless map
// was actually called with 0.
std::uint32_t mappedFlag = 0xFFFFFFFF;
int releaseCalls = 0;
void* releasedAddress = nullptr;
std::uint32_t releasedLength = 0;
// The register log's size at the moment of release; comparing it with the final size shows whether
// any register was accessed after release.
std::size_t accessesBeforeRelease = 0;
constexpr const char* kFailure = "/sys/devices/soc0/soc_id reads \"i.MX6DL\", not an i.MX 6Quad";

// The fake seam exposes its block as const, while BoardAccess::map returns a writable void*.
void* blockAddress() { return const_cast<std::uint32_t*>(fakeccm::block()); }

void* map(std::uint64_t physical, std::uint32_t length, std::uint32_t flag) {
    ++mapCalls;
    mappedPhysical = physical;
    mappedLength = length;
    mappedFlag = flag;
    return refuse ? nullptr : blockAddress();
}

std::uint32_t release(void* address, std::uint32_t length) {
    ++releaseCalls;
    releasedAddress = address;
    releasedLength = length;
    accessesBeforeRelease = fakeccm::log().size();
    return 0;
}

const char* lastFailure() { return kFailure; }

void reset(bool refuseToMap) {
    refuse = refuseToMap;
    mapCalls = releaseCalls = 0;
    mappedPhysical = mappedLength = 0;
    mappedFlag = 0xFFFFFFFF;
    releasedAddress = nullptr;
    releasedLength = 0;
    accessesBeforeRelease = 0;
}

}  // namespace fakeboard

// `unavailable` stays null, so --live is accepted with this board.
const BoardAccess kFakeBoard{fakeboard::map, fakeboard::release, fakeboard::lastFailure};

// Resets the fake seam with random register contents; returns them.
Snapshot loadRandomBlock(std::mt19937& random) {
    fakeccm::reset();
    // Cleared so that a base left from an earlier test cannot make the run pass; only the run's
    // own setBase may point at the block.
    RegisterWindow::setBase(nullptr);  // the run itself must record the mapping
    const Snapshot snapshot = randomSnapshot(random);
    // setWord takes a byte offset, so word i goes to offset 4 * i.
    for (std::uint32_t i = 0; i < snapshot.size(); ++i) fakeccm::setWord(4 * i, snapshot[i]);
    fakeboard::reset(false);
    return snapshot;
}

TEST(SummaryLive, ReadsTheMappedBlockWritesNoRegisterAndReleasesTheMapping) {
    // Each format once, and tree and dot also with --enabled-only, the only formats that accept
    // it.
    const std::vector<std::vector<std::string>> formats = {
        {},
        {"--enabled-only"},
        {"--format=tsv"},
        {"--format=json"},
        {"--format=dot"},
        {"--format=dot", "--enabled-only"},
    };
    // A fixed seed, so every run sees the same register contents.
    std::mt19937 random(11);
    for (const auto& options : formats) {
        const Snapshot snapshot = loadRandomBlock(random);
        std::vector<std::string> args = options;
        args.push_back("--live");
        const RunResult result = runSummary(args, kFakeBoard);
        // The first option names the case in failure messages; no options means the tree format.
        const std::string name = options.empty() ? "tree" : options[0];
        ASSERT_EQ(result.status, 0) << name << ": " << result.err;
        EXPECT_EQ(result.err, "");

        EXPECT_EQ(fakeboard::mapCalls, 1);
        EXPECT_EQ(fakeboard::mappedPhysical, 0x020C4000u);
        EXPECT_EQ(fakeboard::mappedLength, 4096u);
        EXPECT_EQ(fakeboard::mappedFlag, 0u);
        EXPECT_EQ(fakeboard::releaseCalls, 1);
        EXPECT_EQ(fakeboard::releasedAddress, fakeboard::blockAddress());
        EXPECT_EQ(fakeboard::releasedLength, 4096u);
        // Equal sizes mean that every recorded access came before the mapping was released.
        EXPECT_EQ(fakeboard::accessesBeforeRelease, fakeccm::log().size()) << "register access after release";

        std::size_t reads = 0;
        for (const RegisterAccess& access : fakeccm::log()) {
            EXPECT_EQ(access.kind, RegisterAccess::Read) << name << ": write at offset " << access.offset;
            reads += access.kind == RegisterAccess::Read;
        }
        EXPECT_GT(reads, 0u) << name;
        // Besides the log, the block's contents must come out unchanged, a second check that
        // nothing was written.
        for (std::uint32_t i = 0; i < snapshot.size(); ++i) ASSERT_EQ(fakeccm::word(4 * i), snapshot[i]);
        // Only tsv is checked row by row, against the reference model's rows for the same
        // snapshot.
        if (name == "--format=tsv") {
            EXPECT_EQ(splitLines(result.out), referenceTsv(snapshot));
        }
    }
}

TEST(SummaryLive, FailedMappingPrintsTheReasonAndTouchesNothing) {
    std::mt19937 random(12);
    loadRandomBlock(random);
    // loadRandomBlock reset the fake board to map; this makes map refuse instead.
    fakeboard::reset(true);
    const RunResult result = runSummary({"--live"}, kFakeBoard);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, std::string("clocksummary: --live: cannot map the CCM registers (physical 0x020C4000, "
                                      "4096 bytes): ") +
                              fakeboard::kFailure + "\n");
    EXPECT_EQ(fakeboard::mapCalls, 1);
    EXPECT_EQ(fakeboard::releaseCalls, 0);
    // With no mapping the tree is never built, so not one register is accessed.
    EXPECT_TRUE(fakeccm::log().empty());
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
    fakeboard::reset(false);
    Snapshot before{};
    before[kCbcdr / 4] = kOldCbcdr;
    // The seven words from 0x68 to 0x80 set to all ones, so every gate is on.
    for (std::uint32_t ccgr = 0x68; ccgr <= 0x80; ccgr += 4) before[ccgr / 4] = 0xFFFFFFFF;
    for (std::uint32_t i = 0; i < before.size(); ++i) fakeccm::setWord(4 * i, before[i]);
    Snapshot after = before;
    after[kCbcdr / 4] = kNewCbcdr;

    std::string out;
    std::string err;
    const int status = runClockSummary(
        {"--format=tsv", "--live"}, kFakeBoard,
        [&](const std::string& line) {
            out += line;
            // rfind with position 0 tests for a prefix: the row of IPU2_DI0_PRE_CLK_SEL starts
            // with its id and a tab. The register changes after that row reaches the sink and
            // before the next row is written.
            if (line.rfind(std::to_string(kLastRowBefore) + "\t", 0) == 0) fakeccm::setWord(kCbcdr, kNewCbcdr);
        },
        [&](const std::string& line) { err += line; });
    ASSERT_EQ(status, 0) << err;
    const std::vector<std::string> rows = splitLines(out);
    // A header line plus one row for each of the model's ClockIds.
    ASSERT_EQ(rows.size(), 1 + kClockCount);
    std::size_t changedRows = 0;
    for (ClockId id = 0; id < kClockCount; ++id) {
        // Row 0 is the header, so clock id's row is at id + 1.
        const Snapshot& registers = id <= kLastRowBefore ? before : after;
        EXPECT_EQ(rows[id + 1], referenceTsvRow(id, registers));
        changedRows += referenceTsvRow(id, before) != referenceTsvRow(id, after);
    }
    // Without rows that differ between the two register states, the check above would pass even if
    // every row were read at the start.
    EXPECT_GT(changedRows, 10u) << "the change must show in later rows for this test to mean anything";
}

TEST(SummaryLive, ABuildWithoutABoardRefusesLiveAsUsageBeforeReadingAnything) {
    // Windows hosts: no boardio operations, a reason instead.
    const BoardAccess noBoard{nullptr, nullptr, nullptr, "--live is not available here"};
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--live"}, {"--format=tsv", "--live"}, {"--live", "--enabled-only"}}) {
        // --live before or after other options is refused the same way.
        const RunResult result = runSummary(args, noBoard);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "clocksummary: --live is not available here\n");
    }
}

}  // namespace
