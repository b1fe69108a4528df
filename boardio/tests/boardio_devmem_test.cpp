// The /dev/mem backend with its two files pointed at temporary files: a
// fake SoC identifier, and a sparse file standing in for physical memory.
// Both entries, the read-write map of gatewarden and the read-only map of
// readers, make the same checks and report the same failures.
#include "boardio_devmem.h"
#include "boardio.h"
#include "scratch_folder.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr std::uint64_t kCcm = 0x020C4000;

using MapFunction = void* (*)(const devmem::Files&, std::uint64_t, std::uint32_t, std::uint32_t);
struct MapEntry {
    const char* name;
    MapFunction map;
};
const MapEntry kMapEntries[] = {
    {"boardioMap", devmem::mapPhysical},
    {"boardioMapReadOnly", devmem::mapPhysicalReadOnly},
};

// The permissions column of /proc/self/maps ("rw-s", "r--s") for the
// mapping that holds `address`.
std::string mappingPermissions(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        unsigned long long start = 0;
        unsigned long long end = 0;
        char permissions[5] = {};
        if (std::sscanf(line.c_str(), "%llx-%llx %4s", &start, &end, permissions) == 3 && start <= at && at < end) {
            return permissions;
        }
    }
    return "(no mapping)";
}

// Whether the page holding `address` can be made writable. A shared mapping
// of a file opened for reading only never can (mprotect fails with EACCES),
// whatever the process's privileges: this tells how the file was opened.
bool pageCanBeMadeWritable(void* address) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    void* start = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(address) / page * page);
    if (mprotect(start, page, PROT_READ | PROT_WRITE) == 0) {
        return true;
    }
    EXPECT_EQ(errno, EACCES);
    return false;
}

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
        {"i.MX6Q\n\n", false, "i.MX6Q\\x0a"},
        {"i.MX6\x1b[2J\n", false, "i.MX6\\x1b[2J"},  // control bytes escaped: one line, no terminal escape
        {"i.MX6Q with a name far longer than any SoC identifier\n", false,
         "i.MX6Q with a name far longer than any SoC iden..."},
        {"", false, ""},
    };
    for (const MapEntry& entry : kMapEntries) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(entry.name) + ": " + c.contents);
            devmem::Files paths = files(c.contents);
            if (c.maps) {
                void* address = entry.map(paths, kCcm, 4096, 0);
                ASSERT_NE(address, nullptr) << boardioLastFailure();
                EXPECT_EQ(devmem::releasePhysical(address, 4096), 0u);
                continue;
            }
            // With no memory file, a backend that opened it before checking
            // the SoC would report that instead.
            paths.memory = "/nonexistent/mem";
            EXPECT_EQ(entry.map(paths, kCcm, 4096, 0), nullptr);
            EXPECT_EQ(
                std::string(boardioLastFailure()),
                socId + " reads \"" + c.shown + "\", not \"i.MX6Q\"; this tool maps the registers of an i.MX 6Quad only");
        }
    }
}

TEST_F(DevMemBackend, RefusesWhenTheSocIdentifierCannotBeRead) {
    const std::string missing = directory.path("no_soc_id");
    for (const MapEntry& entry : kMapEntries) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(entry.map({missing.c_str(), memory.c_str()}, kCcm, 4096, 0), nullptr);
        EXPECT_EQ(std::string(boardioLastFailure()),
                  "cannot read the SoC identifier " + missing +
                      ": No such file or directory; this tool maps the registers of an i.MX 6Quad only");
    }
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
    for (const MapEntry& entry : kMapEntries) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(entry.name) + ": " + c.failure);
            devmem::Files paths = files("i.MX6Q\n");
            if (c.memoryPath != nullptr) {
                paths.memory = c.memoryPath;
            }
            EXPECT_EQ(entry.map(paths, kCcm, 4096, c.flag), nullptr);
            EXPECT_EQ(std::string(boardioLastFailure()), c.failure);
        }
    }
}

TEST_F(DevMemBackend, TheReaderMapsAFileItMayOnlyReadAndCannotWriteThroughIt) {
    // CCGR1's word in the memory file, to read back through each mapping.
    std::vector<std::uint8_t> ccgr1(4);
    writeLittleEndian32(ccgr1, 0, 0xCAFE0001u);
    {
        std::fstream file(memory, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(static_cast<std::streamoff>(kCcm + 0x6C));
        file.write(reinterpret_cast<const char*>(ccgr1.data()), 4);
        ASSERT_TRUE(file.good());
    }
    struct Case {
        MapEntry entry;
        mode_t memoryMode;
        bool writable;
    };
    // The read-write case shows that the checks below tell the two apart.
    const Case cases[] = {
        {kMapEntries[0], 0600, true},
        {kMapEntries[1], 0400, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.name);
        ASSERT_EQ(chmod(memory.c_str(), c.memoryMode), 0);
        auto* block = static_cast<volatile std::uint32_t*>(c.entry.map(files("i.MX6Q\n"), kCcm, 4096, 0));
        ASSERT_NE(block, nullptr) << boardioLastFailure();
        void* address = const_cast<std::uint32_t*>(block);

        EXPECT_EQ(block[0x6C / 4], 0xCAFE0001u);
        EXPECT_EQ(mappingPermissions(address), c.writable ? "rw-s" : "r--s");
        EXPECT_EQ(pageCanBeMadeWritable(address), c.writable);

        EXPECT_EQ(devmem::releasePhysical(address, 4096), 0u);
        EXPECT_EQ(mappingPermissions(address), "(no mapping)");
    }
    EXPECT_EQ(readFileRange(memory, kCcm + 0x6C, 4), ccgr1);
}

}  // namespace
