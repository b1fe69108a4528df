// Runs the bootsmith program on files in a scratch folder and checks its
// standard output byte for byte, its exit status and the image afterwards.
//
// BOOTSMITH_EXE selects another build of the program (default: the one built
// here); BOOTSMITH_LAUNCHER, when set, is put in front of it (e.g. "wine64").
// The program runs inside the scratch folder and gets relative paths.
#include <gtest/gtest.h>

#include "scratch_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const std::string kUsage = "Usage: bootsmith <nb0> <dcd>\r\n";
const std::string kSmall = "Image too small!\r\n";
const std::string kWarn = "DCD larger than maximum of 1768bytes!!!\r\n";
const std::string kPatch = "IVT already exist: patch!";
const std::string kCreate = "IVT does not exist: create new one!";

std::string tooBigForRoom(long long size, long long room) {
    return "DCD from file to big (" + std::to_string(size) + ") to fit into current bootheader (" +
           std::to_string(room) + ").\r\n";
}

const std::string kNoDcd =
    "The IVT has no DCD (an SPL or plugin image sets up memory itself): nothing to patch.\r\n";

std::string outsideHeader(long long position, long long room) {
    return "DCD block at offset " + std::to_string(position) + " with room " + std::to_string(room) +
           " lies outside the boot header.\r\n";
}

std::string wouldClear(long long position, long long room, const std::string& what, long long offset) {
    return "DCD block at offset " + std::to_string(position) + " with room " + std::to_string(room) +
           " would clear the " + what + " at offset " + std::to_string(offset) + ".\r\n";
}

std::string signedRefused(long long csfOffset) {
    return "Image is signed (CSF at offset " + std::to_string(csfOffset) +
           "): changing its boot header or DCD breaks the signature, and a board with HAB closed will not boot it; "
           "nothing written. Use --force to change it anyway, then sign the image again.\r\n";
}

std::string signedForced(long long csfOffset) {
    return "Image is signed (CSF at offset " + std::to_string(csfOffset) +
           "): changed with --force, the signature is now broken: sign the image again.\r\n";
}

// ---- running the program -------------------------------------------------

struct RunResult {
    int exitStatus;
    std::string output;
};

std::vector<std::string> commandPrefix() {
    std::vector<std::string> prefix;
    if (const char* launcher = std::getenv("BOOTSMITH_LAUNCHER")) {
        std::istringstream words(launcher);
        for (std::string word; words >> word;) prefix.push_back(word);
    }
    const char* exe = std::getenv("BOOTSMITH_EXE");
    prefix.push_back(fs::absolute(exe != nullptr && *exe != '\0' ? exe : BOOTSMITH_BUILT_EXE).string());
    return prefix;
}

// Starts the program in `workDir` with `args` and collects its standard
// output; standard error passes through. Exit status -1: killed by a signal.
RunResult runBootsmith(const fs::path& workDir, const std::vector<std::string>& args) {
    std::vector<std::string> command = commandPrefix();
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);

    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {-2, "pipe failed"};
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        // A program that hangs (on a FIFO, say) is ended, and the test fails.
        alarm(60);
        if (chdir(workDir.c_str()) == 0) execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    RunResult result{-2, ""};
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(pipeEnds[0], chunk, sizeof chunk);
        if (got > 0)
            result.output.append(chunk, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    close(pipeEnds[0]);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child) {
        result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return result;
}

// ---- files ---------------------------------------------------------------

void writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

Bytes readFile(const fs::path& path, std::uint64_t from = 0, std::size_t count = SIZE_MAX) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    Bytes bytes;
    char chunk[65536];
    while (in && bytes.size() < count) {
        in.read(chunk, static_cast<std::streamsize>(std::min(sizeof chunk, count - bytes.size())));
        bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    }
    return bytes;
}

// A sparse file of `size` bytes with `head` at its start and `tail` at its end.
void writeSparseFile(const fs::path& path, const Bytes& head, std::uint64_t size, const Bytes& tail = {}) {
    writeFile(path, head);
    fs::resize_file(path, size);
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(size - tail.size()));
    file.write(reinterpret_cast<const char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
    ASSERT_TRUE(file.good()) << path;
}

// ---- images and their expected results, from the layout tables ------------

// Image content with no 0xD1 anywhere, so no IVT.
Bytes plainImage(std::size_t size) {
    Bytes image(size);
    for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<std::uint8_t>(0x20 + i % 0x40);
    return image;
}

Bytes dcdOf(std::size_t size) {
    Bytes dcd(size);
    for (std::size_t i = 0; i < size; ++i) dcd[i] = static_cast<std::uint8_t>(0x80 + i * 13);
    return dcd;
}

void put(Bytes& image, std::size_t offset, const Bytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
}

Bytes le32(std::uint64_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

Bytes be16(std::size_t v) { return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}; }

Bytes dcdBlock(const Bytes& payload) {
    Bytes block = {0xD2};
    for (std::uint8_t b : be16(payload.size() + 8)) block.push_back(b);
    block.insert(block.end(), {0x40, 0xCC});
    for (std::uint8_t b : be16(payload.size() + 4)) block.push_back(b);
    block.push_back(0x04);
    block.insert(block.end(), payload.begin(), payload.end());
    return block;
}

// The image after a create: 0x1BE-0x437 replaced, the payload at 0x438.
Bytes expectCreated(Bytes image, const Bytes& dcd, std::uint64_t imageSize) {
    put(image, 0x1BE, {0x00, 0xFE, 0xFF, 0xFF, 0x12, 0xFE, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00});
    put(image, 0x1CE, Bytes(48, 0x00));
    put(image, 0x1FE, {0x55, 0xAA});
    put(image, 0x200, Bytes(512, 0x00));
    put(image, 0x400, {0xD1, 0x00, 0x20, 0x40, 0x00, 0x10, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x30, 0x04, 0x00, 0x10,
                       0x20, 0x04, 0x00, 0x10, 0x00, 0x04, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    put(image, 0x420, {0x00, 0x00, 0x00, 0x10});
    put(image, 0x424, le32(imageSize));
    put(image, 0x428, Bytes(8, 0x00));
    put(image, 0x430, dcdBlock(dcd));
    return image;
}

Bytes expectCreated(const Bytes& image, const Bytes& dcd) { return expectCreated(image, dcd, image.size()); }

// The image after a patch: `cleared` bytes from p zeroed, then the block.
Bytes expectPatched(Bytes image, std::size_t p, std::size_t cleared, const Bytes& dcd) {
    put(image, p, Bytes(cleared, 0x00));
    put(image, p, dcdBlock(dcd));
    return image;
}

// An IVT header with the given entry, dcd and self words.
Bytes withIvt(Bytes image, std::size_t offset, std::uint32_t entry, std::uint32_t dcd, std::uint32_t self) {
    put(image, offset, {0xD1, 0x00, 0x20, 0x40});
    put(image, offset + 0x04, le32(entry));
    put(image, offset + 0x0C, le32(dcd));
    put(image, offset + 0x14, le32(self));
    return image;
}

// The same with the bootData word too.
Bytes withIvt(const Bytes& image, std::size_t offset, std::uint32_t entry, std::uint32_t dcd, std::uint32_t self,
              std::uint32_t bootData) {
    Bytes with = withIvt(image, offset, entry, dcd, self);
    put(with, offset + 0x10, le32(bootData));
    return with;
}

// ---- the cases -------------------------------------------------------------

struct Case {
    std::string name;
    std::vector<std::string> args;
    std::optional<Bytes> image;  // written as image.nb0
    std::optional<Bytes> dcd;    // written as in.dcd
    std::string output;
    int exitStatus;
    std::optional<Bytes> expectedImage;  // none: the image stays as it was
};

// Test names carry the case; keep gtest from dumping the object's bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const std::vector<std::string> kBothFiles = {"image.nb0", "in.dcd"};

std::vector<Case> cases() {
    const Bytes plain = plainImage(0x2000);
    const Bytes created = expectCreated(plain, dcdOf(16));
    // The layout bootsmith creates, at offset 0: boot data at 0x20, just before
    // the DCD block; the cleared area takes in the partition table and 55 AA.
    const Bytes ivtAtZero = withIvt(plain, 0x000, 0x10001000, 0x10000430, 0x10000400, 0x10000420);
    // IVT at 0 with a room of 64, and the created header at 0x400 as well.
    const Bytes ivtAtBoth = withIvt(created, 0x000, 0x10000480, 0x10000430, 0x10000400);
    const Bytes noDcd = withIvt(created, 0x400, 0x10001000, 0x00000000, 0x10000400);
    // A DCD pointer past the boot area, above the entry address: the room
    // (entry - dcd - 16) is negative, and the size check refuses first.
    const Bytes dcdPastBootArea = withIvt(created, 0x400, 0x10001000, 0x10002400, 0x10000400);
    const Bytes dcdBelowSelf = withIvt(plain, 0x000, 0x10001000, 0x100003F0, 0x10000400);
    const Bytes entryFarAbove = withIvt(created, 0x400, 0x10001430, 0x10000430, 0x10000400);
    const Bytes roomMinus8 = withIvt(created, 0x400, 0x10000438, 0x10000430, 0x10000400);
    // A DCD block below its IVT (at 0x100, entry at 0x1000): the area cleared
    // up to entry - 8 takes in the IVT at 0x400 and the boot signature.
    const Bytes dcdBelowIvt = withIvt(created, 0x400, 0x10001000, 0x10000100, 0x10000400);
    // Boot data after the DCD block (0x800), which is cleared up to 0xFF7.
    const Bytes bootDataAfterDcd = withIvt(created, 0x400, 0x10001000, 0x10000430, 0x10000400, 0x10000800);
    // IVT at 0, DCD block at 0x30 with a room of 64 (cleared 0x30-0x77), the
    // boot data right behind the cleared area, or one byte into it.
    Bytes signedImage = created;
    put(signedImage, 0x418, le32(0x10001800));
    put(signedImage, 0x1800, {0xD4, 0x00, 0x40, 0x43});
    const Bytes signedSameDcd = expectPatched(signedImage, 0x430, 3016, dcdOf(16));
    Bytes csfInRoom = signedImage;
    put(csfInRoom, 0x418, le32(0x10000800));
    put(csfInRoom, 0x800, {0xD4, 0x00, 0x40, 0x43});
    const Bytes bootDataBehind = withIvt(plain, 0x000, 0x10000480, 0x10000430, 0x10000400, 0x10000478);
    const Bytes bootDataOneByteIn = withIvt(plain, 0x000, 0x10000480, 0x10000430, 0x10000400, 0x10000477);

    return {
        // Arguments and opening.
        {"NoArguments", {}, plain, dcdOf(16), kUsage, 1, {}},
        {"OnlyImagePath", {"image.nb0"}, plain, dcdOf(16), kUsage, 1, {}},
        {"MissingImage", {"missing.nb0", "in.dcd"}, {}, dcdOf(16), "Could not open[missing.nb0]\r\n", 1, {}},
        {"ImageIsDirectory", {"folder", "in.dcd"}, {}, dcdOf(16), "Could not open[folder]\r\n", 1, {}},
        {"MissingDcd", {"image.nb0", "missing.dcd"}, plain, {}, "Could not open[missing.dcd]\r\n", 1, {}},
        {"DcdIsDirectory", {"image.nb0", "folder"}, plain, {}, "Could not open[folder]\r\n", 1, {}},
        // Image size: the DCD file is not even opened for a small image.
        {"Image4095Bytes", {"image.nb0", "missing.dcd"}, plainImage(4095), {}, kSmall, 1, {}},
        {"Image4096Bytes", kBothFiles, plainImage(4096), dcdOf(16), kCreate, 0,
         expectCreated(plainImage(4096), dcdOf(16))},
        // Create.
        {"CreateDcd1768", kBothFiles, plain, dcdOf(1768), kCreate, 0, expectCreated(plain, dcdOf(1768))},
        {"CreateDcd1769Warns", kBothFiles, plain, dcdOf(1769), kWarn + kCreate, 0, expectCreated(plain, dcdOf(1769))},
        {"CreateDcd3016EndsAtImageCode", kBothFiles, plain, dcdOf(3016), kWarn + kCreate, 0,
         expectCreated(plain, dcdOf(3016))},
        {"CreateDcd3017Refused",
         kBothFiles,
         plain,
         dcdOf(3017),
         kWarn + kCreate + "DCD from file too big (3017) to fit into a new bootheader (3016).\r\n",
         1,
         {}},
        {"CreateEmptyDcd", kBothFiles, plain, Bytes{}, kCreate, 0, expectCreated(plain, Bytes{})},
        // Patch of a created header (IVT at 0x400): p 0x430, room 3008.
        {"PatchDcd3008", kBothFiles, created, dcdOf(3008), kWarn + kPatch, 0,
         expectPatched(created, 0x430, 3016, dcdOf(3008))},
        {"PatchDcd3009Refused", kBothFiles, created, dcdOf(3009), kWarn + kPatch + tooBigForRoom(3009, 3008), 1, {}},
        {"PatchShorterDcd", kBothFiles, created, dcdOf(24), kPatch, 0, expectPatched(created, 0x430, 3016, dcdOf(24))},
        {"PatchEmptyDcd", kBothFiles, created, Bytes{}, kPatch, 0, expectPatched(created, 0x430, 3016, Bytes{})},
        // Patch at an IVT at offset 0: p 0x30, cleared 0x30-0xBF7.
        {"PatchIvtAtZero", kBothFiles, ivtAtZero, dcdOf(40), kPatch, 0,
         expectPatched(ivtAtZero, 0x030, 3016, dcdOf(40))},
        {"IvtAtBothPlacesUsesZero", kBothFiles, ivtAtBoth, dcdOf(64), kPatch, 0,
         expectPatched(ivtAtBoth, 0x030, 72, dcdOf(64))},
        // Patch rules that reach outside the boot area, and a negative room.
        {"PatchNoDcdRefused", kBothFiles, noDcd, dcdOf(16), kPatch + kNoDcd, 1, {}},
        {"PatchEmptyDcdIntoNoDcdRefused", kBothFiles, noDcd, Bytes{}, kPatch + kNoDcd, 1, {}},
        {"PatchDcdPastBootAreaRefusedBySize", kBothFiles, dcdPastBootArea, dcdOf(128),
         kPatch + tooBigForRoom(128, -5136), 1, {}},
        {"PatchDcdBelowSelfRefused", kBothFiles, dcdBelowSelf, dcdOf(16), kPatch + outsideHeader(-16, 3072), 1, {}},
        {"PatchRoomPastBootAreaRefused",
         kBothFiles,
         entryFarAbove,
         dcdOf(16),
         kPatch + outsideHeader(0x430, 4080),
         1,
         {}},
        {"PatchRoomMinus8RefusesEmptyDcd", kBothFiles, roomMinus8, Bytes{}, kPatch + tooBigForRoom(0, -8), 1, {}},
        // A cleared area that would take in the IVT or the boot data.
        {"PatchClearingTheIvtRefused", kBothFiles, dcdBelowIvt, dcdOf(16),
         kPatch + wouldClear(0x100, 3824, "IVT", 0x400), 1, {}},
        {"PatchClearingTheBootDataRefused", kBothFiles, bootDataAfterDcd, dcdOf(16),
         kPatch + wouldClear(0x430, 3008, "boot data", 0x800), 1, {}},
        {"PatchEndingRightBeforeTheBootData", kBothFiles, bootDataBehind, dcdOf(16), kPatch, 0,
         expectPatched(bootDataBehind, 0x030, 72, dcdOf(16))},
        {"PatchClearingTheBootDataFirstByteRefused", kBothFiles, bootDataOneByteIn, dcdOf(16),
         kPatch + wouldClear(0x30, 64, "boot data", 0x77), 1, {}},
        // A signed image: csf (0x10001800) at a CSF header, read from the file
        // behind the boot area. Refused unless --force; the same DCD again is
        // no change; a CSF in the cleared area is refused even with --force.
        {"SignedImageRefused", kBothFiles, signedImage, dcdOf(16), kPatch + signedRefused(0x1800), 1, {}},
        {"SignedImageForced", {"--force", "image.nb0", "in.dcd"}, signedImage, dcdOf(16),
         kPatch + signedForced(0x1800), 0, expectPatched(signedImage, 0x430, 3016, dcdOf(16))},
        {"SignedImageSameDcdAgain", kBothFiles, signedSameDcd, dcdOf(16), kPatch, 0, signedSameDcd},
        {"SignedImageCsfInClearedAreaRefused", {"--force", "image.nb0", "in.dcd"}, csfInRoom, dcdOf(16),
         kPatch + wouldClear(0x430, 3008, "CSF", 0x800), 1, {}},
    };
}

class BootsmithProgram : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directory(workDir_ / "folder"); }

    ScratchFolder scratch_;
    const fs::path workDir_ = scratch_.root();
};

class BootsmithCase : public BootsmithProgram, public ::testing::WithParamInterface<Case> {};

TEST_P(BootsmithCase, PrintsAndWritesExactly) {
    const Case& c = GetParam();
    const fs::path image = workDir_ / "image.nb0";
    if (c.image) writeFile(image, *c.image);
    if (c.dcd) writeFile(workDir_ / "in.dcd", *c.dcd);

    const RunResult result = runBootsmith(workDir_, c.args);

    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.exitStatus, c.exitStatus);
    if (c.image) {
        EXPECT_EQ(readFile(image), c.expectedImage.value_or(*c.image));
    }
}

// A dry run first: the same output and exit status as the real run that
// follows, and the image untouched.
TEST_P(BootsmithCase, DryRunPrintsWhatTheRealRunThenPrints) {
    const Case& c = GetParam();
    const fs::path image = workDir_ / "image.nb0";
    if (c.image) writeFile(image, *c.image);
    if (c.dcd) writeFile(workDir_ / "in.dcd", *c.dcd);
    std::vector<std::string> dryArgs = {"--dry-run"};
    dryArgs.insert(dryArgs.end(), c.args.begin(), c.args.end());

    const RunResult dryRun = runBootsmith(workDir_, dryArgs);
    if (c.image) {
        EXPECT_EQ(readFile(image), *c.image);
    }
    const RunResult realRun = runBootsmith(workDir_, c.args);

    EXPECT_EQ(dryRun.output, realRun.output);
    EXPECT_EQ(dryRun.exitStatus, realRun.exitStatus);
    EXPECT_EQ(realRun.output, c.output);
}

INSTANTIATE_TEST_SUITE_P(Runs, BootsmithCase, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// Images of 4 GiB and more, as sparse files. The boot data length is a
// 32-bit word, so create refuses from 4 GiB on; a patch works at any size.
// Only the boot area and the file's end are compared.
TEST_F(BootsmithProgram, LargeSparseImages) {
    const Bytes head = plainImage(0x2000);
    const Bytes created = expectCreated(head, dcdOf(16), 0);
    const Bytes dcd = dcdOf(100);
    const std::uint64_t kGiB = 1ull << 30;
    struct Large {
        const char* name;
        const Bytes& head;
        std::uint64_t size;
        std::string output;
        int exitStatus;
        Bytes expectedHead;
    };
    const Large cases[] = {
        {"create just below 4 GiB", head, 4 * kGiB - 1, kCreate, 0, expectCreated(head, dcd, 4 * kGiB - 1)},
        {"create at 4 GiB", head, 4 * kGiB,
         kCreate + "Image too large (4294967296 bytes) for a new bootheader (maximum 4294967295).\r\n", 1, head},
        {"create above 4 GiB", head, 5 * kGiB,
         kCreate + "Image too large (5368709120 bytes) for a new bootheader (maximum 4294967295).\r\n", 1, head},
        {"patch above 4 GiB", created, 5 * kGiB, kPatch, 0, expectPatched(created, 0x430, 3016, dcd)},
    };
    const Bytes tail = {'T', 'A', 'I', 'L'};
    const fs::path image = workDir_ / "image.nb0";
    writeFile(workDir_ / "in.dcd", dcd);
    for (const Large& c : cases) {
        SCOPED_TRACE(c.name);
        writeSparseFile(image, c.head, c.size, tail);

        const RunResult result = runBootsmith(workDir_, kBothFiles);

        EXPECT_EQ(result.output, c.output);
        EXPECT_EQ(result.exitStatus, c.exitStatus);
        EXPECT_EQ(fs::file_size(image), c.size);
        EXPECT_EQ(readFile(image, 0, c.head.size()), c.expectedHead);
        EXPECT_EQ(readFile(image, c.size - tail.size(), tail.size()), tail);
    }
}

// A DCD file whose size does not fit 32 bits is reported with its true size.
TEST_F(BootsmithProgram, HugeDcdSizeIsPrintedInFull) {
    const Bytes created = expectCreated(plainImage(0x2000), dcdOf(16));
    writeFile(workDir_ / "image.nb0", created);
    writeSparseFile(workDir_ / "in.dcd", {}, 5ull << 30);

    const RunResult result = runBootsmith(workDir_, kBothFiles);

    EXPECT_EQ(result.output, kWarn + kPatch + tooBigForRoom(5368709120LL, 3008));
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(readFile(workDir_ / "image.nb0"), created);
}

// Each run takes the image as it finds it: a header created earlier is
// patched in a file cut down to its boot area (which does not grow), a file
// cut below the boot area is refused untouched, and a new file put in its
// place gets a header of its own.
TEST_F(BootsmithProgram, ImageShrunkOrReplacedBetweenRuns) {
    const fs::path image = workDir_ / "image.nb0";
    const Bytes dcd = dcdOf(16);
    writeFile(workDir_ / "in.dcd", dcd);
    writeFile(image, plainImage(0x2000));
    ASSERT_EQ(runBootsmith(workDir_, kBothFiles).output, kCreate);
    const Bytes created = readFile(image);

    fs::resize_file(image, 0x1000);
    const Bytes cut(created.begin(), created.begin() + 0x1000);
    RunResult result = runBootsmith(workDir_, kBothFiles);
    EXPECT_EQ(result.output, kPatch);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(readFile(image), expectPatched(cut, 0x430, 3016, dcd));

    fs::resize_file(image, 4000);
    const Bytes tooSmall = readFile(image);
    result = runBootsmith(workDir_, kBothFiles);
    EXPECT_EQ(result.output, kSmall);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(readFile(image), tooSmall);

    const Bytes replacement = plainImage(0x3000);
    writeFile(workDir_ / "new.nb0", replacement);
    fs::rename(workDir_ / "new.nb0", image);
    result = runBootsmith(workDir_, kBothFiles);
    EXPECT_EQ(result.output, kCreate);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(readFile(image), expectCreated(replacement, dcd));
}

// The image given as its own DCD file, by the same path, another spelling of
// it, a symbolic or a hard link: the DCD bytes would be the image's own, read
// back while they are rewritten. The DCD is then the whole image, at least
// 4096 bytes, more than any room of a found IVT (at most 4088) and more than
// a new header takes (3016), so the run refuses and writes nothing.
TEST_F(BootsmithProgram, DcdFileIsTheImageItself) {
    const Bytes plain = plainImage(0x2000);
    const Bytes created = expectCreated(plain, dcdOf(16));
    const std::string refuseCreate =
        kWarn + kCreate + "DCD from file too big (8192) to fit into a new bootheader (3016).\r\n";
    const std::string refusePatch = kWarn + kPatch + tooBigForRoom(8192, 3008);
    struct SameFile {
        const char* name;
        std::string dcdPath;
        const Bytes& image;
        std::string output;
    };
    const SameFile cases[] = {
        {"same path, create", "image.nb0", plain, refuseCreate},
        {"same path, patch", "image.nb0", created, refusePatch},
        {"another spelling", "./folder/../image.nb0", created, refusePatch},
        {"symbolic link", "symlink.dcd", plain, refuseCreate},
        {"hard link", "hardlink.dcd", created, refusePatch},
    };
    const fs::path image = workDir_ / "image.nb0";
    for (const SameFile& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(image, c.image);
        fs::remove(workDir_ / "symlink.dcd");
        fs::remove(workDir_ / "hardlink.dcd");
        fs::create_symlink("image.nb0", workDir_ / "symlink.dcd");
        fs::create_hard_link(image, workDir_ / "hardlink.dcd");

        const RunResult result = runBootsmith(workDir_, {"image.nb0", c.dcdPath});

        EXPECT_EQ(result.output, c.output);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(readFile(image), c.image);
    }
}

// Paths with spaces and with Latin, Cyrillic and CJK characters (UTF-8 here)
// reach the file system, and reach the messages byte for byte. The Windows
// form takes its arguments as UTF-16 and prints paths as UTF-8, so it gives
// the same bytes.
TEST_F(BootsmithProgram, PathsWithSpacesAndNonAsciiCharacters) {
    struct Names {
        std::string image;
        std::string dcd;
        std::string missing;
    };
    const Names cases[] = {
        {"boot image \xC3\xBC.nb0", "DCD f\xC3\xBCr Platine.dcd", "no such file.dcd"},  // "ü", "für"
        // "образ платы.nb0", "настройка.dcd", "нет файла.dcd"
        {"\xD0\xBE\xD0\xB1\xD1\x80\xD0\xB0\xD0\xB7 \xD0\xBF\xD0\xBB\xD0\xB0\xD1\x82\xD1\x8B.nb0",
         "\xD0\xBD\xD0\xB0\xD1\x81\xD1\x82\xD1\x80\xD0\xBE\xD0\xB9\xD0\xBA\xD0\xB0.dcd",
         "\xD0\xBD\xD0\xB5\xD1\x82 \xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB\xD0\xB0.dcd"},
        // "起動イメージ.nb0", "設定 データ.dcd", "無い.dcd"
        {"\xE8\xB5\xB7\xE5\x8B\x95\xE3\x82\xA4\xE3\x83\xA1\xE3\x83\xBC\xE3\x82\xB8.nb0",
         "\xE8\xA8\xAD\xE5\xAE\x9A \xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF.dcd", "\xE7\x84\xA1\xE3\x81\x84.dcd"},
    };
    const Bytes plain = plainImage(0x2000);
    for (const Names& names : cases) {
        SCOPED_TRACE(names.image);
        writeFile(workDir_ / names.image, plain);
        writeFile(workDir_ / names.dcd, dcdOf(40));

        RunResult result = runBootsmith(workDir_, {names.image, names.dcd});
        EXPECT_EQ(result.output, kCreate);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(readFile(workDir_ / names.image), expectCreated(plain, dcdOf(40)));

        result = runBootsmith(workDir_, {names.image, names.missing});
        EXPECT_EQ(result.output, "Could not open[" + names.missing + "]\r\n");
        EXPECT_EQ(result.exitStatus, 1);
        result = runBootsmith(workDir_, {names.missing, names.dcd});
        EXPECT_EQ(result.output, "Could not open[" + names.missing + "]\r\n");
    }
}

// A mount a test makes for itself at `at`, unmounted again when the object
// goes; failure() says why mounting failed.
class TestMount {
public:
    ~TestMount() {
        if (mounted_) umount(at_.c_str());
    }
    TestMount(const TestMount&) = delete;
    TestMount& operator=(const TestMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& failure() const { return failure_; }

protected:
    explicit TestMount(const fs::path& at) : at_(at) {}

    fs::path at_;
    bool mounted_ = false;
    std::string failure_;
};

// A folder of its own mounted read-only (a bind mount onto itself, so root
// cannot write there either).
class ReadOnlyFolder : public TestMount {
public:
    explicit ReadOnlyFolder(const fs::path& at) : TestMount(at) {
        mounted_ = mount(at.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0;
        if (mounted_ && mount(nullptr, at.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            failure_ = std::strerror(errno);
            umount(at.c_str());
            mounted_ = false;
        } else if (!mounted_) {
            failure_ = std::strerror(errno);
        }
    }
};

// The DCD file is only read: one that cannot be written (no write permission
// and, for root, a read-only file system) works on both paths, in a dry run
// as in a real run. An image there cannot be opened for writing, and both
// refuse it alike.
TEST_F(BootsmithProgram, ReadOnlyDcdWorksOnBothPathsInDryAndRealRuns) {
    const fs::path folder = workDir_ / "read-only";
    fs::create_directory(folder);
    const Bytes dcd = dcdOf(48);
    const Bytes plain = plainImage(0x2000);
    writeFile(folder / "in.dcd", dcd);
    writeFile(folder / "image.nb0", plain);
    fs::permissions(folder / "in.dcd", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(folder / "image.nb0", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    std::optional<ReadOnlyFolder> readOnly;
    if (geteuid() == 0) {
        readOnly.emplace(folder);
        if (!readOnly->mounted()) GTEST_SKIP() << "root, and cannot mount a read-only folder: " << readOnly->failure();
    }
    const Bytes created = expectCreated(plain, dcd);
    struct Step {
        const char* name;
        std::vector<std::string> args;
        std::string output;
        int exitStatus;
        Bytes imageBefore;
        Bytes imageAfter;
    };
    const Step steps[] = {
        {"create", {"image.nb0", "read-only/in.dcd"}, kCreate, 0, plain, created},
        {"patch", {"image.nb0", "read-only/in.dcd"}, kPatch, 0, created, expectPatched(created, 0x430, 3016, dcd)},
        {"read-only image",
         {"read-only/image.nb0", "read-only/in.dcd"},
         "Could not open[read-only/image.nb0]\r\n",
         1,
         plain,
         plain},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const fs::path image = workDir_ / step.args[0];
        if (step.args[0] == "image.nb0") writeFile(image, step.imageBefore);
        std::vector<std::string> dryArgs = {"--dry-run"};
        dryArgs.insert(dryArgs.end(), step.args.begin(), step.args.end());

        const RunResult dryRun = runBootsmith(workDir_, dryArgs);
        EXPECT_EQ(dryRun.output, step.output);
        EXPECT_EQ(dryRun.exitStatus, step.exitStatus);
        EXPECT_EQ(readFile(image), step.imageBefore);

        const RunResult realRun = runBootsmith(workDir_, step.args);
        EXPECT_EQ(realRun.output, step.output);
        EXPECT_EQ(realRun.exitStatus, step.exitStatus);
        EXPECT_EQ(readFile(image), step.imageAfter);
    }
    EXPECT_EQ(readFile(folder / "in.dcd"), dcd);
}

// The program runs on this host, not under a launcher such as wine: a test
// on Linux devices, FIFOs or flock locks of the test process.
bool runsNatively() {
    const char* launcher = std::getenv("BOOTSMITH_LAUNCHER");
    return launcher == nullptr || *launcher == '\0';
}

// A DCD must be a regular file: a character device measures 0 bytes and once
// passed for an empty DCD that wiped the old one, a FIFO without a writer
// never ends, a socket cannot be opened (refused by its kind, not as a file
// that failed to open). An image may not be one either. Refused before anything is
// read or written, at once.
TEST_F(BootsmithProgram, DevicesAndFifosAreRefusedAndTheOldDcdStays) {
    if (!runsNatively()) GTEST_SKIP() << "Linux devices and FIFOs";
    const Bytes created = expectCreated(plainImage(0x2000), dcdOf(16));
    writeFile(workDir_ / "in.dcd", dcdOf(16));
    ASSERT_EQ(mkfifo((workDir_ / "fifo").c_str(), 0600), 0);
    ASSERT_TRUE(makeUnixSocket((workDir_ / "sock").string()));
    struct Refusal {
        std::vector<std::string> args;
        std::string output;
    };
    const Refusal cases[] = {
        {{"image.nb0", "/dev/zero"}, "Could not read[/dev/zero]\r\n"},
        {{"image.nb0", "/dev/null"}, "Could not read[/dev/null]\r\n"},
        {{"image.nb0", "/dev/urandom"}, "Could not read[/dev/urandom]\r\n"},
        {{"image.nb0", "/dev/full"}, "Could not read[/dev/full]\r\n"},
        {{"image.nb0", "fifo"}, "Could not read[fifo]\r\n"},
        {{"/dev/zero", "in.dcd"}, "Could not read[/dev/zero]\r\n"},
        {{"fifo", "in.dcd"}, "Could not read[fifo]\r\n"},
        {{"image.nb0", "sock"}, "Could not read[sock]\r\n"},
        {{"sock", "in.dcd"}, "Could not read[sock]\r\n"},
        {{"--dry-run", "sock", "in.dcd"}, "Could not read[sock]\r\n"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args.back());
        writeFile(workDir_ / "image.nb0", created);
        const RunResult result = runBootsmith(workDir_, c.args);
        EXPECT_EQ(result.output, c.output);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(readFile(workDir_ / "image.nb0"), created);
    }
}

// A file whose size says 0 but that has content (/proc/version, as the
// kernel's files all do) is read to its end: its bytes are the DCD, on both
// paths, where they were once taken for an empty DCD that wiped the old one.
TEST_F(BootsmithProgram, DcdWhoseSizeSaysZeroIsReadToItsEnd) {
    if (!runsNatively()) GTEST_SKIP() << "Linux /proc";
    const Bytes version = readFile("/proc/version");
    ASSERT_FALSE(version.empty());
    ASSERT_EQ(fs::file_size("/proc/version"), 0u);
    const Bytes plain = plainImage(0x2000);
    const Bytes created = expectCreated(plain, dcdOf(16));
    const struct {
        const char* name;
        Bytes before;
        std::string output;
        Bytes after;
    } cases[] = {
        {"patch", created, kPatch, expectPatched(created, 0x430, 3016, version)},
        {"create", plain, kCreate, expectCreated(plain, version)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(workDir_ / "image.nb0", c.before);
        const RunResult result = runBootsmith(workDir_, {"image.nb0", "/proc/version"});
        EXPECT_EQ(result.output, c.output);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(readFile(workDir_ / "image.nb0"), c.after);
    }
}

// Control bytes of a path are escaped in the message: one line that cannot
// drive the terminal.
TEST_F(BootsmithProgram, ControlBytesOfAPathAreShownEscaped) {
    writeFile(workDir_ / "image.nb0", plainImage(0x2000));
    const RunResult result = runBootsmith(workDir_, {"image.nb0", "new\nline\x1b[2J.dcd"});
    EXPECT_EQ(result.output, "Could not open[new\\x0aline\\x1b[2J.dcd]\r\n");
    EXPECT_EQ(result.exitStatus, 1);
}

// The test holds the image's lock as another run would, from inside its run.
class HeldLock {
public:
    explicit HeldLock(const fs::path& file) : fd_(open(file.c_str(), O_RDWR | O_CLOEXEC)) {
        locked_ = fd_ >= 0 && flock(fd_, LOCK_EX) == 0;
    }
    ~HeldLock() { release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    bool locked() const { return locked_; }
    void release() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    bool locked_ = false;
};

// Two runs on one image never mix: a run waits for the lock of another that
// is inside its run, and does its work once it ends.
TEST_F(BootsmithProgram, ASecondRunWaitsForTheImageLock) {
    if (!runsNatively()) GTEST_SKIP() << "flock of the test process";
    const Bytes plain = plainImage(0x2000);
    writeFile(workDir_ / "image.nb0", plain);
    writeFile(workDir_ / "in.dcd", dcdOf(16));
    HeldLock lock(workDir_ / "image.nb0");
    ASSERT_TRUE(lock.locked());

    RunResult result{};
    std::thread second([&] { result = runBootsmith(workDir_, kBothFiles); });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(readFile(workDir_ / "image.nb0"), plain) << "the run did not wait for the lock";
    lock.release();
    second.join();

    EXPECT_EQ(result.output, kCreate);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(readFile(workDir_ / "image.nb0"), expectCreated(plain, dcdOf(16)));
}

// A lock held past the 10 seconds a run waits: refused, nothing written.
TEST_F(BootsmithProgram, ARunGivesUpOnAnImageLockedTooLong) {
    if (!runsNatively()) GTEST_SKIP() << "flock of the test process";
    const Bytes created = expectCreated(plainImage(0x2000), dcdOf(16));
    writeFile(workDir_ / "image.nb0", created);
    writeFile(workDir_ / "in.dcd", dcdOf(40));
    const HeldLock lock(workDir_ / "image.nb0");
    ASSERT_TRUE(lock.locked());

    const RunResult result = runBootsmith(workDir_, kBothFiles);

    EXPECT_EQ(result.output, "Could not lock[image.nb0]: in use by another run for 10 seconds\r\n");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(readFile(workDir_ / "image.nb0"), created);
}

// A block device, as an SD card in a reader is: the header is written
// straight onto it. Needs root and a free loop device.
TEST_F(BootsmithProgram, WritesTheHeaderOntoABlockDevice) {
    if (!runsNatively()) GTEST_SKIP() << "Linux loop devices";
    const Bytes plain = plainImage(0x100000);
    const fs::path backing = workDir_ / "card.img";
    writeFile(backing, plain);
    const std::string attach = "losetup --find --show " + backing.string() + " 2>/dev/null";
    std::FILE* pipe = popen(attach.c_str(), "r");
    char device[64] = {};
    const bool attached = pipe != nullptr && std::fgets(device, sizeof device, pipe) != nullptr;
    if (pipe != nullptr) pclose(pipe);
    if (!attached) GTEST_SKIP() << "cannot attach a loop device here";
    const std::string loop(device, std::strcspn(device, "\n"));
    writeFile(workDir_ / "in.dcd", dcdOf(16));

    const RunResult result = runBootsmith(workDir_, {loop, "in.dcd"});
    const int detached = std::system(("losetup -d " + loop).c_str());

    EXPECT_EQ(result.output, kCreate);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(detached, 0);
    EXPECT_EQ(readFile(backing), expectCreated(plain, dcdOf(16)));
}

// A small tmpfs of its own.
class SmallTmpfs : public TestMount {
public:
    SmallTmpfs(const fs::path& at, const char* size) : TestMount(at) {
        fs::create_directory(at);
        const std::string options = std::string("size=") + size;
        mounted_ = mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!mounted_) failure_ = std::strerror(errno);
    }
};

// Writes to `path` until the file system is full.
void fillUp(const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    const std::vector<char> chunk(4096, 'F');
    while (out.write(chunk.data(), static_cast<std::streamsize>(chunk.size())) && out.flush()) {
    }
}

// A full file system. A create in a sparse image needs a new block for the
// boot area: the write fails, is reported, and the image stays all holes,
// with no IVT. A patch rewrites a block the image already has and succeeds.
// Needs the right to mount a tmpfs (root); the write failure itself is also
// covered through the file seam in bootsmith_run_test.
TEST_F(BootsmithProgram, FullDisk) {
    SmallTmpfs disk(workDir_ / "disk", "64k");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.failure();
    writeSparseFile(workDir_ / "disk" / "sparse.nb0", {}, 0x2000);
    const Bytes created = expectCreated(plainImage(0x2000), dcdOf(16));
    writeFile(workDir_ / "disk" / "created.nb0", created);
    fillUp(workDir_ / "disk" / "filler");
    writeFile(workDir_ / "in.dcd", dcdOf(24));

    RunResult result = runBootsmith(workDir_, {"disk/sparse.nb0", "in.dcd"});
    EXPECT_EQ(result.output, kCreate + "Could not write[disk/sparse.nb0]\r\n");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(readFile(workDir_ / "disk" / "sparse.nb0"), Bytes(0x2000, 0x00));

    result = runBootsmith(workDir_, {"disk/created.nb0", "in.dcd"});
    EXPECT_EQ(result.output, kPatch);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(readFile(workDir_ / "disk" / "created.nb0"), expectPatched(created, 0x430, 3016, dcdOf(24)));
}

}  // namespace
