// The register image backend of gatewarden-sim: which files and ranges it
// maps, and that register writes land in the image file.
#include "boardio.h"
#include "scratch_folder.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// Physical base of the simulated block; the tests take a register's file offset as physical minus
// kCcm, so kCcm + 0x6C is image bytes 0x6C to 0x6F.
constexpr std::uint64_t kCcm = 0x020C4000;
// A path of this many bytes still reaches open and fails there; one byte more is refused by length
// before any open.
constexpr std::size_t kLongest = 4095;
// All bits set, so it cannot equal a real size such as 0, 4095 or 4096; the case's file is then
// never written.
constexpr std::size_t kNoFile = ~std::size_t{0};

// A path as the failure text shows it: the control bytes of the test's
// names (line end, escape) as \xNN.
std::string shownEscaped(const std::string& path) {
    // Only newline and ESC are rewritten, the two control bytes in the test's names; every other
    // byte is copied, so "new\nline" shows as "new\x0aline".
    std::string shown;
    for (char c : path) {
        if (c == '\n') {
            shown += "\\x0a";
        } else if (c == '\x1b') {
            shown += "\\x1b";
        } else {
            shown += c;
        }
    }
    return shown;
}

// Each test gets a fresh scratch folder holding a 4096-byte image and BOARDIO_SIM_FILE set to it;
// TearDown unsets the variable so no test leaks it to the next.
class SimBackend : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed seed gives the same image on every run, and random bytes make a read from the
        // wrong offset unlikely to match by chance.
        writeFile(image, randomBytes(4242, 4096));
        setenv("BOARDIO_SIM_FILE", image.c_str(), 1);
    }
    void TearDown() override { unsetenv("BOARDIO_SIM_FILE"); }

    ScratchFolder directory;
    // Declared after directory, so the folder exists when this initializer asks it for a path.
    const std::string image = directory.path("ccm.bin");
};

TEST_F(SimBackend, MapsTheImageSoThatRegisterOffsetsAreFileOffsets) {
    struct Case {
        std::uint64_t physical;
        std::uint32_t length;
    };
    // The whole block, a word inside it, and the last word (offsets 0xFFC to 0xFFF), which checks
    // that the top edge of the block is mapped.
    for (const Case& c : {Case{kCcm, 4096}, Case{kCcm + 0x6C, 4}, Case{kCcm + 0xFFC, 4}}) {
        SCOPED_TRACE(c.physical);
        // Read again for each case, because the previous case's write stays in the image.
        std::vector<std::uint8_t> expected = readFile(image);
        const std::size_t offset = c.physical - kCcm;

        // The pointer addresses the first byte of the requested range; volatile keeps the read and
        // the store as real accesses to the mapping.
        auto* word = static_cast<volatile std::uint32_t*>(boardioMap(c.physical, c.length, 0));
        ASSERT_NE(word, nullptr) << boardioLastFailure();
        EXPECT_EQ(*word, readLittleEndian32(expected, offset));
        *word = 0xA5C30F01u;
        // Release returns 0 on success and has to come before the file is read back, so that the
        // store is checked in the file.
        EXPECT_EQ(boardioRelease(const_cast<std::uint32_t*>(word), c.length), 0u);

        // The image is little-endian: the word lands as bytes 01 0F C3 A5 at the offset.
        writeLittleEndian32(expected, offset, 0xA5C30F01u);
        EXPECT_EQ(readFile(image), expected);
    }
}

TEST_F(SimBackend, RefusesWithAMessageThatNamesTheProblem) {
    struct Case {
        const char* imageName;  // nullptr: variable unset
        std::size_t imageSize;  // 4096: the test's image; kNoFile: none
        std::uint64_t physical;
        std::uint32_t length;
        std::uint32_t flag;
        std::string failure;  // "@" stands for the image path
    };
    const std::string notSet = "BOARDIO_SIM_FILE is not set; it names the 4096-byte CCM register image to use";
    const std::string wrongSize = " bytes; a CCM register image is exactly 4096 bytes";
    // Each case changes one thing from the valid setup: the variable unset or empty, a missing
    // file, a name with control bytes, a wrong size, a range past either edge or 4 GiB above the
    // block, and a nonzero flag; kCcm + 0xFFC with 8 bytes ends 4 bytes past the block.
    const Case cases[] = {
        {nullptr, 4096, kCcm, 4096, 0, notSet},
        {"", 4096, kCcm, 4096, 0, notSet},
        {"missing.bin", kNoFile, kCcm, 4096, 0, "cannot open @: No such file or directory"},
        {"new\nline\x1b[2J.bin", kNoFile, kCcm, 4096, 0, "cannot open @: No such file or directory"},
        {"empty.bin", 0, kCcm, 4096, 0, "@ is 0" + wrongSize},
        {"short.bin", 4095, kCcm, 4096, 0, "@ is 4095" + wrongSize},
        {"long.bin", 4097, kCcm, 4096, 0, "@ is 4097" + wrongSize},
        {"ccm.bin", 4096, kCcm - 4, 4, 0,
         "physical range 0x020C3FFC, 4 bytes, lies outside the simulated CCM block (0x020C4000, 4096 bytes)"},
        {"ccm.bin", 4096, kCcm + 0xFFC, 8, 0,
         "physical range 0x020C4FFC, 8 bytes, lies outside the simulated CCM block (0x020C4000, 4096 bytes)"},
        {"ccm.bin", 4096, kCcm, 4097, 0,
         "physical range 0x020C4000, 4097 bytes, lies outside the simulated CCM block (0x020C4000, 4096 bytes)"},
        {"ccm.bin", 4096, 0x1020C4000ull, 4, 0,
         "physical range 0x1020C4000, 4 bytes, lies outside the simulated CCM block (0x020C4000, 4096 bytes)"},
        {"ccm.bin", 4096, kCcm, 4096, 2, "boardio flag 0x2 is not supported (only 0)"},
    };
    // No refusal may touch the test's image; checked once after the loop.
    const std::vector<std::uint8_t> original = readFile(image);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure);
        std::string path;
        if (c.imageName == nullptr) {
            unsetenv("BOARDIO_SIM_FILE");
        } else {
            // An empty name stays empty instead of becoming the folder's path, so the variable
            // really is set to "".
            path = c.imageName[0] == '\0' ? "" : directory.path(c.imageName);
            // Only wrong sizes get a file of their own, filled with 0xEE; "ccm.bin" at 4096 is the
            // fixture's image, and kNoFile leaves the path absent.
            if (c.imageSize != 4096 && c.imageSize != kNoFile) {
                writeFile(path, std::vector<std::uint8_t>(c.imageSize, 0xEE));
            }
            setenv("BOARDIO_SIM_FILE", path.c_str(), 1);
        }
        std::string failure = c.failure;
        // The path goes in escaped, because that is how the failure text shows the newline and ESC
        // of the control-byte case.
        if (const std::size_t at = failure.find('@'); at != std::string::npos) {
            failure.replace(at, 1, shownEscaped(path));
        }

        EXPECT_EQ(boardioMap(c.physical, c.length, c.flag), nullptr);
        EXPECT_EQ(std::string(boardioLastFailure()), failure);
    }
    EXPECT_EQ(readFile(image), original);
}

// The longest path is named in full; a longer one cannot be opened and is
// refused without being quoted.
TEST_F(SimBackend, NamesALongPathInFullAndRefusesAnOverlongOne) {
    // "/" and 4094 x's make exactly kLongest (4095) bytes.
    const std::string longest = "/" + std::string(kLongest - 1, 'x');
    setenv("BOARDIO_SIM_FILE", longest.c_str(), 1);
    EXPECT_EQ(boardioMap(kCcm, 4096, 0), nullptr);
    // The expected text is the system message for ENAMETOOLONG, with the path quoted unshortened.
    EXPECT_EQ(std::string(boardioLastFailure()), "cannot open " + longest + ": File name too long");

    // 4096 bytes: the message gives the length instead of the path.
    const std::string overlong = longest + "x";
    setenv("BOARDIO_SIM_FILE", overlong.c_str(), 1);
    EXPECT_EQ(boardioMap(kCcm, 4096, 0), nullptr);
    EXPECT_EQ(std::string(boardioLastFailure()),
              "BOARDIO_SIM_FILE names a path of 4096 bytes; a path has at most 4095");
}

// Another process that cuts the image short while it is mapped makes the
// next register access fault: the run ends with one line and exit status 1.
TEST_F(SimBackend, AnImageCutShortWhileMappedEndsTheRunWithOneLine) {
    // EXPECT_EXIT matches stderr against a regular expression, so the parentheses are escaped; ^
    // and $ require the whole of stderr to be this one line.
    const std::string line =
        "gatewarden: cannot access the CCM registers \\(physical 0x020C4000, 4096 bytes\\): " + image +
        " was cut short while it was mapped; a CCM register image is exactly 4096 bytes\n";
    // Exit 3 marks a map or truncate that failed, so a broken setup cannot pass as 1; _exit(0) is
    // reached only if the store after the truncation did not end the run.
    EXPECT_EXIT(
        {
            auto* words = static_cast<volatile std::uint32_t*>(boardioMap(kCcm, 4096, 0));
            if (words == nullptr || truncate(image.c_str(), 0) != 0) _exit(3);
            words[0x6C / 4] = 0;
            _exit(0);
        },
        ::testing::ExitedWithCode(1), "^" + line + "$");
}

// The image is locked while it is mapped; a second map waits for the lock
// and, when it does not come within 10 seconds, maps nothing and says why.
TEST_F(SimBackend, ALockedImageIsRefusedAfterWaitingForIt) {
    // A separate descriptor with an exclusive flock stands in for another process holding the
    // image.
    const int holder = open(image.c_str(), O_RDWR);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    const std::vector<std::uint8_t> before = readFile(image);
    // This call waits the full 10 seconds before failing, so the test takes at least that long.
    EXPECT_EQ(boardioMap(kCcm, 4096, 0), nullptr);
    EXPECT_EQ(std::string(boardioLastFailure()),
              image + " is locked by another process (waited 10 seconds); the register image takes one run at a time");
    // Closing the holder's descriptor drops its lock, which lets the next map go ahead.
    close(holder);

    void* mapped = boardioMap(kCcm, 4096, 0);
    ASSERT_NE(mapped, nullptr) << boardioLastFailure();
    const int other = open(image.c_str(), O_RDWR);
    // LOCK_NB makes the attempt fail at once instead of waiting.
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), -1) << "the mapping holds the lock";
    EXPECT_EQ(boardioRelease(mapped, 4096), 0u);
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0) << "the release gives it back";
    close(other);
    // Neither the refused map nor the map and release with no store may change the image.
    EXPECT_EQ(readFile(image), before);
}

}  // namespace
