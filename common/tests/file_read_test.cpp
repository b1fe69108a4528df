// Reading files whole or their first bytes, and what a failure reports.
#include "file_read.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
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

FileReadOptions optionsFor(std::size_t firstBytes, FileKinds accepted, std::uint64_t sizeLimit) {
    FileReadOptions options;
    options.firstBytes = firstBytes;
    options.accepted = accepted;
    options.sizeLimit = sizeLimit;
    return options;
}

// A device or a FIFO may never end (/dev/zero) or measure as empty, a socket
// cannot be opened: refused as what it is, before a byte is read, in both
// read modes.
TEST(FileRead, RefusesWhatIsNotARegularFileBeforeReadingIt) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], "abc", 3), 3);
    struct Case {
        std::string path;
        FileKind kind;
        const char* name;
    };
    // A socket cannot even be opened: it is refused by its kind, not as a
    // file that failed to open.
    const ScratchFolder folder;
    ASSERT_TRUE(makeUnixSocket(folder.path("sock")));
    const Case cases[] = {
        {"/dev/zero", FileKind::CharacterDevice, "a character device"},
        {"/dev/null", FileKind::CharacterDevice, "a character device"},
        {"/dev/fd/" + std::to_string(ends[0]), FileKind::Fifo, "a FIFO"},
        {folder.path("sock"), FileKind::Socket, "a socket"},
    };
    for (const Case& c : cases) {
        for (const std::size_t firstBytes : {FileReadOptions::kWholeFile, std::size_t{4096}}) {
            for (const FileKinds accepted : {FileKinds::RegularFiles, FileKinds::RegularFilesAndBlockDevices}) {
                SCOPED_TRACE(c.path + " " + std::to_string(firstBytes));
                const FileReadResult read = readFile(c.path, optionsFor(firstBytes, accepted, 1 << 20));
                EXPECT_EQ(read.failure, FileReadFailure::Kind);
                EXPECT_EQ(read.kind, c.kind);
                EXPECT_STREQ(fileKindName(read.kind), c.name);
                EXPECT_TRUE(read.bytes.empty());
            }
        }
    }
    char left[4] = {};
    EXPECT_EQ(read(ends[0], left, sizeof left), 3) << "nothing was read from the pipe";
    close(ends[0]);
    close(ends[1]);
}

// Opening a FIFO for reading waits for a writer, forever if none comes.
TEST(FileRead, AFifoWithoutAWriterIsRefusedAtOnce) {
    const ScratchFolder folder;
    const std::string fifo = folder.path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::future<FileReadResult> read = std::async(std::launch::async, [&] { return readFile(fifo); });
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Let the blocked open go on, so that the test ends.
        const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        read.wait();
        if (writer >= 0) close(writer);
        FAIL() << "opening a FIFO without a writer blocked";
    }
    const FileReadResult result = read.get();
    EXPECT_EQ(result.failure, FileReadFailure::Kind);
    EXPECT_EQ(result.kind, FileKind::Fifo);
}

// An image may be a block device (an SD card); nothing else reads one.
TEST(FileRead, ABlockDeviceIsReadOnlyWhenTheReaderTakesOne) {
    std::string device;
    for (int i = 0; i < 8 && device.empty(); ++i) {
        const std::string loop = "/dev/loop" + std::to_string(i);
        struct stat status {};
        if (stat(loop.c_str(), &status) == 0 && S_ISBLK(status.st_mode) && access(loop.c_str(), R_OK) == 0)
            device = loop;
    }
    if (device.empty()) GTEST_SKIP() << "no readable block device";
    const FileReadResult image =
        readFile(device, optionsFor(4096, FileKinds::RegularFilesAndBlockDevices, FileReadOptions::kNoSizeLimit));
    EXPECT_TRUE(image.ok()) << image.reason();
    EXPECT_EQ(image.kind, FileKind::BlockDevice);
    const FileReadResult text =
        readFile(device, optionsFor(FileReadOptions::kWholeFile, FileKinds::RegularFiles, 1 << 20));
    EXPECT_EQ(text.failure, FileReadFailure::Kind);
    EXPECT_EQ(text.kind, FileKind::BlockDevice);
}

// The limit is checked on the size before anything is read, so a huge file
// costs no memory; a file exactly at the limit is fine.
TEST(FileRead, AFileOverTheSizeLimitIsRefusedBeforeItIsRead) {
    const ScratchFolder folder;
    const std::string huge = folder.write("huge", "");
    ASSERT_EQ(truncate(huge.c_str(), 64 << 20), 0);
    const std::string atLimit = folder.write("at-limit", mixedBytes(1000));
    const std::string overLimit = folder.write("over-limit", mixedBytes(1001));
    struct Case {
        std::string path;
        std::size_t firstBytes;
        FileReadFailure failure;
        std::uint64_t fileSize;
    };
    const Case cases[] = {
        {huge, FileReadOptions::kWholeFile, FileReadFailure::TooLarge, 64 << 20},
        {huge, 4096, FileReadFailure::TooLarge, 64 << 20},
        {overLimit, FileReadOptions::kWholeFile, FileReadFailure::TooLarge, 1001},
        {atLimit, FileReadOptions::kWholeFile, FileReadFailure::None, 1000},
        {atLimit, 4096, FileReadFailure::None, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.firstBytes));
        const FileReadResult read = readFile(c.path, optionsFor(c.firstBytes, FileKinds::RegularFiles, 1000));
        EXPECT_EQ(read.failure, c.failure);
        EXPECT_EQ(read.fileSize, c.fileSize);
        EXPECT_EQ(read.bytes.size(), c.failure == FileReadFailure::None ? c.fileSize : 0);
    }
}

// A file may hold more than its size says, or grow while it is read (the
// kernel's /proc files measure 0 bytes): reading stops one byte past the
// limit.
TEST(FileRead, AFileThatReadsPastItsSizeStopsAtTheLimit) {
    const FileReadResult read =
        readFile("/proc/self/status", optionsFor(FileReadOptions::kWholeFile, FileKinds::RegularFiles, 16));
    EXPECT_EQ(read.failure, FileReadFailure::TooLarge);
    EXPECT_EQ(read.fileSize, 17u);
    EXPECT_TRUE(read.bytes.empty());
    const FileReadResult whole = readFile("/proc/self/status");
    ASSERT_TRUE(whole.ok());
    EXPECT_GT(whole.bytes.size(), 16u);
}

// A size that is wrong either way does not decide how much is read: the
// kernel's /proc files measure 0 bytes and hold text, its /sys files measure
// 4096 and hold a line. Whole or by its first bytes, the file is read to its
// end, and the size is what was there.
TEST(FileRead, AFileIsReadToItsEndWhateverItsSizeSays) {
    for (const char* path : {"/proc/version", "/sys/devices/system/cpu/online"}) {
        SCOPED_TRACE(path);
        std::ifstream in(path, std::ios::binary);
        if (!in) continue;  // no such file on this host
        const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_GT(content.size(), 2u);
        ASSERT_LT(content.size(), 4096u);
        for (const std::size_t firstBytes : {FileReadOptions::kWholeFile, std::size_t{4097}, std::size_t{2}}) {
            SCOPED_TRACE(firstBytes);
            FileReadOptions options;
            options.firstBytes = firstBytes;
            const FileReadResult read = readFile(path, options);
            ASSERT_TRUE(read.ok()) << read.reason();
            EXPECT_EQ(read.bytes, content.substr(0, firstBytes));
            // Only a measure that says there is more than the first bytes
            // read is taken as it stands: an image is not read to its end.
            if (firstBytes > content.size()) {
                EXPECT_EQ(read.fileSize, content.size());
            } else {
                EXPECT_GE(read.fileSize, content.size());
            }
        }
    }
}

}  // namespace
