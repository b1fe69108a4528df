// The register image backend of gatewarden-sim: which files and ranges it
// maps, and that register writes land in the image file.
#include "boardio.h"
#include "scratch_folder.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

constexpr std::uint64_t kCcm = 0x020C4000;
constexpr std::size_t kNoFile = ~std::size_t{0};

class SimBackend : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(image, randomBytes(4242, 4096));
        setenv("BOARDIO_SIM_FILE", image.c_str(), 1);
    }
    void TearDown() override { unsetenv("BOARDIO_SIM_FILE"); }

    ScratchFolder directory;
    const std::string image = directory.path("ccm.bin");
};

TEST_F(SimBackend, MapsTheImageSoThatRegisterOffsetsAreFileOffsets) {
    struct Case {
        std::uint64_t physical;
        std::uint32_t length;
    };
    for (const Case& c : {Case{kCcm, 4096}, Case{kCcm + 0x6C, 4}, Case{kCcm + 0xFFC, 4}}) {
        SCOPED_TRACE(c.physical);
        std::vector<std::uint8_t> expected = readFile(image);
        const std::size_t offset = c.physical - kCcm;

        auto* word = static_cast<volatile std::uint32_t*>(boardioMap(c.physical, c.length, 0));
        ASSERT_NE(word, nullptr) << boardioLastFailure();
        EXPECT_EQ(*word, readLittleEndian32(expected, offset));
        *word = 0xA5C30F01u;
        EXPECT_EQ(boardioRelease(const_cast<std::uint32_t*>(word), c.length), 0u);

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
    const Case cases[] = {
        {nullptr, 4096, kCcm, 4096, 0, notSet},
        {"", 4096, kCcm, 4096, 0, notSet},
        {"missing.bin", kNoFile, kCcm, 4096, 0, "cannot open @: No such file or directory"},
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
    const std::vector<std::uint8_t> original = readFile(image);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure);
        std::string path;
        if (c.imageName == nullptr) {
            unsetenv("BOARDIO_SIM_FILE");
        } else {
            path = c.imageName[0] == '\0' ? "" : directory.path(c.imageName);
            if (c.imageSize != 4096 && c.imageSize != kNoFile) {
                writeFile(path, std::vector<std::uint8_t>(c.imageSize, 0xEE));
            }
            setenv("BOARDIO_SIM_FILE", path.c_str(), 1);
        }
        std::string failure = c.failure;
        if (const std::size_t at = failure.find('@'); at != std::string::npos) {
            failure.replace(at, 1, path);
        }

        EXPECT_EQ(boardioMap(c.physical, c.length, c.flag), nullptr);
        EXPECT_EQ(std::string(boardioLastFailure()), failure);
    }
    EXPECT_EQ(readFile(image), original);
}

}  // namespace
