// The /dev/mem backend with its two files pointed at temporary files: a
// fake SoC identifier, and a sparse file standing in for physical memory.
#include "boardio_devmem.h"
#include "boardio_failure.h"
#include "scratch_folder.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace {

constexpr std::uint64_t kCcm = 0x020C4000;

class DevMemBackend : public ::testing::Test {
protected:
    void SetUp() override {
        // Physical memory up to the end of the CCM block, as a sparse file.
        const int fd = open(memory.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, kCcm + 0x1000), 0);
        close(fd);
    }

    devmem::Files files(const std::string& socIdContents) {
        writeTextFile(socId, socIdContents);
        return {socId.c_str(), memory.c_str()};
    }

    ScratchFolder directory;
    const std::string socId = directory.path("soc_id");
    const std::string memory = directory.path("mem");
};

TEST_F(DevMemBackend, MapsOnAnImx6QuadOnly) {
    struct Case {
        const char* contents;
        bool maps;
        const char* shown;  // as the failure text quotes it
    };
    const Case cases[] = {
        {"i.MX6Q\n", true, nullptr},
        {"i.MX6Q", true, nullptr},
        {"i.MX6QP\n", false, "i.MX6QP"},  // the Plus: another clock tree
        {"i.MX6DL\n", false, "i.MX6DL"},
        {"i.MX6SX\n", false, "i.MX6SX"},
        {"i.MX8MQ\n", false, "i.MX8MQ"},
        {"i.MX6Q\n\n", false, "i.MX6Q?"},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contents);
        devmem::Files paths = files(c.contents);
        if (c.maps) {
            void* address = devmem::mapPhysical(paths, kCcm, 4096, 0);
            ASSERT_NE(address, nullptr) << boardioLastFailure();
            EXPECT_EQ(devmem::releasePhysical(address, 4096), 0u);
            continue;
        }
        // With no memory file, a backend that opened it before checking the
        // SoC would report that instead.
        paths.memory = "/nonexistent/mem";
        EXPECT_EQ(devmem::mapPhysical(paths, kCcm, 4096, 0), nullptr);
        EXPECT_EQ(std::string(boardioLastFailure()),
                  socId + " reads \"" + c.shown + "\", not \"i.MX6Q\"; this tool maps the CCM of an i.MX 6Quad only");
    }
}

TEST_F(DevMemBackend, RefusesWhenTheSocIdentifierCannotBeRead) {
    const std::string missing = directory.path("no_soc_id");
    EXPECT_EQ(devmem::mapPhysical({missing.c_str(), memory.c_str()}, kCcm, 4096, 0), nullptr);
    EXPECT_EQ(std::string(boardioLastFailure()),
              "cannot read the SoC identifier " + missing +
                  ": No such file or directory; this tool maps the CCM of an i.MX 6Quad only");
}

TEST_F(DevMemBackend, WritesThroughTheMappingReachThePhysicalAddress) {
    struct Case {
        std::uint64_t physical;
        std::uint32_t length;
    };
    // The whole block, and a range that starts inside a page.
    for (const Case& c : {Case{kCcm, 4096}, Case{kCcm + 0x6C, 4}, Case{kCcm + 0x80, 8}}) {
        SCOPED_TRACE(c.physical);
        auto* word =
            static_cast<volatile std::uint32_t*>(devmem::mapPhysical(files("i.MX6Q\n"), c.physical, c.length, 0));
        ASSERT_NE(word, nullptr) << boardioLastFailure();
        *word = 0x11223344u;
        EXPECT_EQ(devmem::releasePhysical(const_cast<std::uint32_t*>(word), c.length), 0u);

        EXPECT_EQ(readLittleEndian32(readFileRange(memory, c.physical, 4), 0), 0x11223344u);
    }
}

TEST_F(DevMemBackend, ReportsWhatFailedWhenNothingCanBeMapped) {
    struct Case {
        const char* memoryPath;
        std::uint32_t flag;
        std::string failure;
    };
    const Case cases[] = {
        {"/nonexistent/mem", 0, "cannot open /nonexistent/mem: No such file or directory"},
        {"/dev/null", 0, "cannot map 4096 bytes at offset 0x20C4000 of /dev/null: No such device"},
        {nullptr, 1, "boardio flag 0x1 is not supported (only 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure);
        devmem::Files paths = files("i.MX6Q\n");
        if (c.memoryPath != nullptr) {
            paths.memory = c.memoryPath;
        }
        EXPECT_EQ(devmem::mapPhysical(paths, kCcm, 4096, c.flag), nullptr);
        EXPECT_EQ(std::string(boardioLastFailure()), c.failure);
    }
}

}  // namespace
