// Reading files whole or their first bytes, and what a failure reports.
#include "file_read.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "scratch_folder.h"

namespace {

// Bytes of every value, longer than one read chunk.
std::string mixedBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 + i / 256);
    return bytes;
}

TEST(FileRead, ReadsAWholeFileOrItsFirstBytesAndTheWholeSize) {
    const ScratchFolder folder;
    const std::string content = mixedBytes(10000);
    const std::string path = folder.write("image.nb0", content);
    const std::string empty = folder.write("empty", "");

    struct Case {
        const char* name;
        std::string path;
        std::size_t firstBytes;
        std::string bytes;
        std::uint64_t fileSize;
    };
    const Case cases[] = {
        {"whole file", path, FileReadOptions::kWholeFile, content, 10000},
        {"first bytes", path, 4096, content.substr(0, 4096), 10000},
        {"first bytes of a shorter file", path, 20000, content, 10000},
        {"no bytes", path, 0, "", 10000},
        {"empty file", empty, FileReadOptions::kWholeFile, "", 0},
        {"first bytes of an empty file", empty, 4096, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileReadOptions options;
        options.firstBytes = c.firstBytes;
        const FileReadResult read = readFile(c.path, options);
        ASSERT_TRUE(read.ok()) << read.reason();
        EXPECT_EQ(read.bytes, c.bytes);
        EXPECT_EQ(read.fileSize, c.fileSize);
    }
}

TEST(FileRead, AMissingFileOrAFolderSaysWhichStepFailedAndWhy) {
    const ScratchFolder folder;
    for (const std::size_t firstBytes : {FileReadOptions::kWholeFile, std::size_t{4096}}) {
        SCOPED_TRACE(firstBytes);
        FileReadOptions options;
        options.firstBytes = firstBytes;

        const FileReadResult missing = readFile(folder.path("missing.txt"), options);
        EXPECT_EQ(missing.failure, FileReadFailure::Open);
        EXPECT_EQ(missing.error, ENOENT);
        EXPECT_EQ(missing.reason(), "No such file or directory");
        EXPECT_FALSE(missing.isFolder);
        EXPECT_TRUE(missing.bytes.empty());

        const FileReadResult inMissingFolder = readFile(folder.path("none/missing.txt"), options);
        EXPECT_EQ(inMissingFolder.failure, FileReadFailure::Open);
        EXPECT_EQ(inMissingFolder.error, ENOENT);

        const FileReadResult notAFolder = readFile(folder.write("file", "x") + "/inside", options);
        EXPECT_EQ(notAFolder.failure, FileReadFailure::Open);
        EXPECT_EQ(notAFolder.reason(), "Not a directory");

        for (const std::string& path : {folder.root().string(), folder.path("")}) {
            const FileReadResult folderRead = readFile(path, options);
            EXPECT_EQ(folderRead.failure, FileReadFailure::Read);
            EXPECT_EQ(folderRead.error, EISDIR);
            EXPECT_EQ(folderRead.reason(), "Is a directory");
            EXPECT_TRUE(folderRead.isFolder);
            EXPECT_TRUE(folderRead.bytes.empty());
        }
    }
}

// The tools name a folder as such even when it cannot be opened at all.
TEST(FileRead, AFolderThatCannotBeOpenedIsStillAFolder) {
    if (geteuid() == 0) GTEST_SKIP() << "root opens any folder";
    const ScratchFolder folder;
    const std::string locked = folder.path("locked");
    ASSERT_EQ(mkdir(locked.c_str(), 0), 0);
    const FileReadResult read = readFile(locked);
    chmod(locked.c_str(), 0700);  // so that the scratch folder can be removed
    EXPECT_EQ(read.failure, FileReadFailure::Open);
    EXPECT_EQ(read.error, EACCES);
    EXPECT_TRUE(read.isFolder);
}

// A pipe has no end to seek to: its first bytes cannot be read with the
// file's size.
TEST(FileRead, APipeCannotBeMeasured) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], "abc", 3), 3);
    FileReadOptions options;
    options.firstBytes = 4096;
    const FileReadResult read = readFile("/dev/fd/" + std::to_string(ends[0]), options);
    close(ends[0]);
    close(ends[1]);
    EXPECT_EQ(read.failure, FileReadFailure::Measure);
    EXPECT_EQ(read.error, ESPIPE);
    EXPECT_TRUE(read.bytes.empty());
}

}  // namespace
