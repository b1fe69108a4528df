// gatewarden's run over the recording CCM fake and the recording boardio
// fake: what is mapped, which registers are read and written in which
// order, what is released, and what a failed mapping leaves behind.
#include "clock.h"
#include "clock_ids.h"
#include "clock_tree.h"
#include "fake_boardio.h"
#include "fake_register_io.h"
#include "gatewarden.h"
#include "register_window.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

namespace {

constexpr std::uint32_t kCcgr1 = 0x6C;
constexpr std::uint32_t kCcgr3 = 0x74;
constexpr std::uint32_t kCcgr6 = 0x80;

// The gate list as the hardware sees it: register offset and field shift of
// each gate, in the order the run must set them.
struct GateStep {
    ClockId id;
    const char* label;
    std::uint32_t offset;
    std::uint32_t shift;
    std::uint32_t state;
};

const GateStep kSteps[] = {
    // clang-format off
    {clk::GPU2D_CLK,        "GPU2D_CLK",        kCcgr1, 24, 0},
    {clk::GPU3D_CLK,        "GPU3D_CLK",        kCcgr1, 26, 0},
    {clk::IPU1_IPU_CLK,     "IPU1_IPU_CLK",     kCcgr3,  0, 3},
    {clk::IPU1_IPU_DI0_CLK, "IPU1_IPU_DI0_CLK", kCcgr3,  2, 3},
    {clk::IPU1_IPU_DI1_CLK, "IPU1_IPU_DI1_CLK", kCcgr3,  4, 0},
    {clk::IPU2_IPU_CLK,     "IPU2_IPU_CLK",     kCcgr3,  6, 0},
    {clk::IPU2_IPU_DI0_CLK, "IPU2_IPU_DI0_CLK", kCcgr3,  8, 0},
    {clk::IPU2_IPU_DI1_CLK, "IPU2_IPU_DI1_CLK", kCcgr3, 10, 0},
    {clk::LDB_DI0_CLK,      "LDB_DI0_CLK",      kCcgr3, 12, 3},
    {clk::LDB_DI1_CLK,      "LDB_DI1_CLK",      kCcgr3, 14, 0},
    {clk::OPENVG_CLK,       "OPENVG_CLK",       kCcgr3, 30, 0},
    {clk::VDOAXI_CLK,       "VDOAXI_CLK",       kCcgr6, 12, 0},
    {clk::VPU_CLK,          "VPU_CLK",          kCcgr6, 14, 0},
    // clang-format on
};

void fillBlockRandomly(std::uint32_t seed) {
    std::mt19937 random(seed);
    for (std::uint32_t offset = 0; offset < kCcmLength; offset += 4) {
        fakeccm::setWord(offset, static_cast<std::uint32_t>(random()));
    }
}

std::vector<std::uint32_t> blockWords() {
    std::vector<std::uint32_t> words;
    for (std::uint32_t offset = 0; offset < kCcmLength; offset += 4) {
        words.push_back(fakeccm::word(offset));
    }
    return words;
}

// The registers after a run, from the net effect of the whole list.
std::vector<std::uint32_t> expectedAfterRun(std::vector<std::uint32_t> words) {
    words[kCcgr1 / 4] &= ~0x0F000000u;
    words[kCcgr3 / 4] = (words[kCcgr3 / 4] & ~0xC000FFFFu) | 0x0000300Fu;
    words[kCcgr6 / 4] &= ~0x0000F000u;
    return words;
}

class GatewardenRun : public ::testing::Test {
protected:
    void SetUp() override {
        fakeccm::reset();
        fakeboardio::reset(const_cast<std::uint32_t*>(fakeccm::block()));
        // As at process start. A node built before the map would keep an
        // address computed from this null base, and the CCM fake aborts on
        // any access outside the mapped block.
        RegisterWindow::setBase(nullptr);
    }

    void* mappedBlock() const { return const_cast<std::uint32_t*>(fakeccm::block()); }
};

TEST_F(GatewardenRun, MapsOnceThenMakesThirteenReadWritePairsInListOrderThenReleases) {
    fillBlockRandomly(20240601);

    ASSERT_EQ(runGatewarden(), 0);

    const auto& maps = fakeboardio::maps();
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(maps[0].physical, 0x020C4000u);
    EXPECT_EQ(maps[0].length, 4096u);
    EXPECT_EQ(maps[0].flag, 0u);
    EXPECT_EQ(maps[0].registerAccessesBefore, 0u);

    const auto& log = fakeccm::log();
    ASSERT_EQ(log.size(), 2 * std::size(kSteps));
    fillBlockRandomly(20240601);  // replay the expected words from the same start
    for (std::size_t i = 0; i < std::size(kSteps); ++i) {
        const GateStep& step = kSteps[i];
        SCOPED_TRACE(step.label);
        const std::uint32_t before = fakeccm::word(step.offset);
        const std::uint32_t after = (before & ~(3u << step.shift)) | (step.state << step.shift);
        fakeccm::setWord(step.offset, after);
        const RegisterAccess& read = log[2 * i];
        const RegisterAccess& write = log[2 * i + 1];
        EXPECT_EQ(read.kind, RegisterAccess::Read);
        EXPECT_EQ(read.offset, step.offset);
        EXPECT_EQ(read.value, before);
        EXPECT_EQ(write.kind, RegisterAccess::Write);
        EXPECT_EQ(write.offset, step.offset);
        EXPECT_EQ(write.value, after);
    }

    const auto& releases = fakeboardio::releases();
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases[0].address, mappedBlock());
    EXPECT_EQ(releases[0].length, 4096u);
    EXPECT_EQ(releases[0].registerAccessesBefore, log.size());
}

TEST_F(GatewardenRun, LeavesTheListedGatesInTheirStates) {
    fillBlockRandomly(7);
    ASSERT_EQ(runGatewarden(), 0);

    ClockTree tree;
    for (const GateStep& step : kSteps) {
        SCOPED_TRACE(step.label);
        Clock* node = tree.find(step.id);
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(node->kind(), ClockKind::Gate);
        EXPECT_STREQ(node->label(), step.label);
        EXPECT_EQ(static_cast<GateClock*>(node)->gateState(), step.state);
        if (step.state == 0) {
            EXPECT_EQ(node->rate(), 0u);
        }
    }
}

TEST_F(GatewardenRun, ChangesOnlyTheThirteenFieldsAndASecondRunChangesNothing) {
    for (std::uint32_t seed : {1u, 2u, 3u, 0xC0FFEEu}) {
        SCOPED_TRACE(seed);
        fakeccm::reset();
        fakeboardio::reset(mappedBlock());
        fillBlockRandomly(seed);
        const std::vector<std::uint32_t> expected = expectedAfterRun(blockWords());

        ASSERT_EQ(runGatewarden(), 0);
        EXPECT_EQ(blockWords(), expected);

        // Every field now holds its state: each is still read and written.
        fakeccm::clearLog();
        ASSERT_EQ(runGatewarden(), 0);
        EXPECT_EQ(blockWords(), expected);
        const auto& log = fakeccm::log();
        ASSERT_EQ(log.size(), 2 * std::size(kSteps));
        for (std::size_t i = 0; i < log.size(); i += 2) {
            EXPECT_EQ(log[i].kind, RegisterAccess::Read);
            EXPECT_EQ(log[i + 1].kind, RegisterAccess::Write);
            EXPECT_EQ(log[i + 1].offset, log[i].offset);
            EXPECT_EQ(log[i + 1].value, log[i].value);
        }
    }
}

// Runs `action` with standard error (or `stream`) sent to a temporary file;
// returns what it wrote there.
template <typename Action>
std::string captureStandardError(Action action, int stream = STDERR_FILENO) {
    std::fflush(nullptr);
    std::FILE* capture = std::tmpfile();
    const int saved = dup(stream);
    dup2(fileno(capture), stream);
    action();
    std::fflush(nullptr);
    dup2(saved, stream);
    close(saved);
    std::string text;
    std::rewind(capture);
    for (int c; (c = std::fgetc(capture)) != EOF;) {
        text += static_cast<char>(c);
    }
    std::fclose(capture);
    return text;
}

TEST_F(GatewardenRun, FailedMapTouchesNothingReleasesNothingAndSaysWhyOnOneLine) {
    const std::string prefix = "gatewarden: cannot map the CCM registers (physical 0x020C4000, 4096 bytes): ";
    // A long text is never cut, and control bytes of a path in it are
    // escaped: the line stays one line.
    struct Case {
        std::string reason;
        std::string shown;
    };
    const std::string longPath = "/tmp/" + std::string(4000, 'x');
    const Case cases[] = {
        {"cannot open /dev/mem: Permission denied", "cannot open /dev/mem: Permission denied"},
        {"cannot open " + longPath + ": File name too long", "cannot open " + longPath + ": File name too long"},
        {"cannot open /tmp/a\nb\x1b[2J: No such file", "cannot open /tmp/a\\x0ab\\x1b[2J: No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.substr(0, 40));
        fakeccm::reset();
        fillBlockRandomly(99);
        const std::vector<std::uint32_t> before = blockWords();
        fakeboardio::reset(mappedBlock());
        fakeboardio::failWith(c.reason.c_str());
        RegisterWindow::setBase(nullptr);

        int exitCode = 0;
        const std::string errors = captureStandardError([&] { exitCode = runGatewarden(); });

        EXPECT_EQ(exitCode, kExitMapFailed);
        EXPECT_EQ(errors, prefix + c.shown + "\n");
        EXPECT_EQ(fakeboardio::maps().size(), 1u);
        EXPECT_TRUE(fakeboardio::releases().empty());
        EXPECT_TRUE(fakeccm::log().empty());
        EXPECT_EQ(blockWords(), before);
        EXPECT_EQ(RegisterWindow::base(), 0u);
    }
}

// A dry run maps read-only, reads each listed gate register once in list
// order, writes none, releases the block, and prints one row per step.
TEST_F(GatewardenRun, DryRunMapsReadOnlyReadsEachGateOnceAndWritesNothing) {
    fillBlockRandomly(31);
    const std::vector<std::uint32_t> before = blockWords();

    int exitCode = -1;
    const std::string out =
        captureStandardError([&] { exitCode = runGatewarden(GatewardenMode::DryRun); }, STDOUT_FILENO);

    EXPECT_EQ(exitCode, 0);
    const auto& maps = fakeboardio::maps();
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_TRUE(maps[0].readOnly);
    EXPECT_EQ(maps[0].physical, 0x020C4000u);
    EXPECT_EQ(maps[0].length, 4096u);
    const auto& log = fakeccm::log();
    ASSERT_EQ(log.size(), std::size(kSteps));
    std::size_t row = 0;
    for (std::size_t i = 0; i < std::size(kSteps); ++i) {
        SCOPED_TRACE(kSteps[i].label);
        EXPECT_EQ(log[i].kind, RegisterAccess::Read);
        EXPECT_EQ(log[i].offset, kSteps[i].offset);
        row = out.find(std::string(" ") + kSteps[i].label + " ", row);
        EXPECT_NE(row, std::string::npos) << out;
    }
    EXPECT_EQ(blockWords(), before);
    ASSERT_EQ(fakeboardio::releases().size(), 1u);
    EXPECT_EQ(fakeboardio::releases()[0].address, mappedBlock());
}

}  // namespace
