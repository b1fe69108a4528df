// bootsmith's handling of read, write, flush, sync and close failures and of
// files it may only read, through an in-memory file seam that can make each
// of them happen; and a dry run of each case, which must foresee the real
// run. (The end-to-end test covers the messages and byte results on real
// files.)
#include "bootsmith_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "boot_header.h"
#include "memory_files.h"

namespace {

// An 8192-byte image filled with the repeating bytes 0x20 to 0x5F (for example, index 70 gives
// 0x20 + 6 = 0x26); the cases below expect bootsmith to take the create path on it.
Bytes imageWithoutIvt() {
    Bytes image(0x2000);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(0x20 + i % 64);
    return image;
}

// Builds a header from the image's own first bootCode.size() bytes and its 0x2000 length, then
// lays it over the start, so bootsmith finds an existing IVT and takes the patch path.
Bytes imageWithCreatedHeader() {
    Bytes image = imageWithoutIvt();
    BootCode bootCode{};
    std::copy_n(image.begin(), bootCode.size(), bootCode.begin());
    const CreatedHeader header = buildHeader(bootCode, static_cast<std::uint32_t>(image.size()), 0);
    std::copy(header.begin(), header.end(), image.begin());
    return image;
}

// The first write gets half its bytes through, as on a disk that fills up.
void fillsUpHalfWay(MemoryFileState& file) {
    file.failingWrite = 1;
    file.failingWriteShare = 32;
}

// One scenario: the starting image, a hook that breaks the in-memory files before the run, and the
// console text, exit status and image-write flag expected from the real run.
struct Case {
    const char* name;
    Bytes image;
    // The hook gets the image state first and the DCD state second; every lambda below keeps that
    // order.
    std::function<void(MemoryFileState& image, MemoryFileState& dcd)> fault;
    std::string output;
    int exitStatus;
    bool imageWritten;
    bool faultInWriting = false;  // a dry run, which writes nothing, cannot meet it
};

struct Outcome {
    int exitStatus;
    std::string output;
    MemoryFiles files;
    Bytes imageBefore;  // as the run found it, after the fault was set up
};

// Each call builds a fresh MemoryFiles, so the real run and the dry run of a case share no content
// or counters.
Outcome run(const Case& c, bool dryRun) {
    Outcome outcome{-1, "", {}, {}};
    MemoryFileState& image = outcome.files.files["img.nb0"];
    MemoryFileState& dcd = outcome.files.files["in.dcd"];
    image.content = c.image;
    dcd.content = Bytes(32, 0x5A);
    // The fault is applied after the contents are set, so a hook can reshape them, as the
    // short-read case does. imageBefore is taken after that, so "untouched" means unchanged from
    // what the run actually saw.
    c.fault(image, dcd);
    outcome.imageBefore = image.content;
    CapturedConsole console;
    const char* const argv[] = {"bootsmith", "img.nb0", "in.dcd"};
    const char* const dryArgv[] = {"bootsmith", "--dry-run", "img.nb0", "in.dcd"};
    // The argc values 3 and 4 match the lengths of argv and dryArgv; --dry-run goes before the two
    // file names.
    outcome.exitStatus =
        dryRun ? runBootsmith(4, dryArgv, outcome.files, console) : runBootsmith(3, argv, outcome.files, console);
    outcome.output = console.text;
    return outcome;
}

TEST(BootsmithRun, EveryFailureIsReportedAndADryRunForeseesIt) {
    const Bytes withIvt = imageWithCreatedHeader();
    const Bytes withoutIvt = imageWithoutIvt();
    const std::string patch = "IVT already exist: patch!";
    const std::string create = "IVT does not exist: create new one!";
    // The hook for cases that break nothing, used for the two baseline runs.
    auto none = [](MemoryFileState&, MemoryFileState&) {};
    // Reads that come up short leave the image untouched on both paths: the
    // DCD is read whole before the IVT decision, and a DCD that ends before
    // its measured size is refused.
    const Case cases[] = {
        {"patch through the fake", withIvt, none, patch, 0, true},
        {"create through the fake", withoutIvt, none, create, 0, true},
        {"read-only DCD on patch", withIvt, [](MemoryFileState&, MemoryFileState& d) { d.readOnly = true; }, patch, 0,
         true},
        {"read-only DCD on create", withoutIvt, [](MemoryFileState&, MemoryFileState& d) { d.readOnly = true; }, create,
         0, true},
        {"read-only image", withIvt, [](MemoryFileState& i, MemoryFileState&) { i.readOnly = true; },
         "Could not open[img.nb0]\r\n", 1, false},
        {"image size unknown", withIvt, [](MemoryFileState& i, MemoryFileState&) { i.failMeasure = true; },
         "Could not read[img.nb0]\r\n", 1, false},
        {"image boot area read short", withIvt,
         [](MemoryFileState& i, MemoryFileState&) {
             // The image holds only 3000 bytes while claiming 0x2000 (8192), so reading the boot
             // area runs out of data before the measured size.
             i.content.resize(3000);
             i.reportedSize = 0x2000;
         },
         "Could not read[img.nb0]\r\n", 1, false},
        {"DCD size unknown", withIvt, [](MemoryFileState&, MemoryFileState& d) { d.failMeasure = true; },
         "Could not read[in.dcd]\r\n", 1, false},
        {"DCD read short on patch", withIvt, [](MemoryFileState&, MemoryFileState& d) { d.reportedSize = 64; },
         "Could not read[in.dcd]\r\n", 1, false},
        {"DCD read short on create", withoutIvt, [](MemoryFileState&, MemoryFileState& d) { d.reportedSize = 64; },
         "Could not read[in.dcd]\r\n", 1, false},
        {"DCD close fails on patch", withIvt, [](MemoryFileState&, MemoryFileState& d) { d.failClose = true; },
         patch + "Could not close[in.dcd]\r\n", 1, false},
        {"DCD close fails on create", withoutIvt, [](MemoryFileState&, MemoryFileState& d) { d.failClose = true; },
         create + "Could not close[in.dcd]\r\n", 1, false},
        {"image write fails on patch", withIvt, [](MemoryFileState& i, MemoryFileState&) { fillsUpHalfWay(i); },
         patch + "Could not write[img.nb0]\r\n", 1, true, true},
        {"image write fails on create", withoutIvt, [](MemoryFileState& i, MemoryFileState&) { fillsUpHalfWay(i); },
         create + "Could not write[img.nb0]\r\n", 1, true, true},
        {"image flush fails", withIvt, [](MemoryFileState& i, MemoryFileState&) { i.failingFlush = 1; },
         patch + "Could not write[img.nb0]\r\n", 1, true, true},
        {"image sync fails on patch", withIvt, [](MemoryFileState& i, MemoryFileState&) { i.failingSync = 1; },
         patch + "Could not write[img.nb0]\r\n", 1, true, true},
        {"image sync fails on create", withoutIvt, [](MemoryFileState& i, MemoryFileState&) { i.failingSync = 1; },
         create + "Could not write[img.nb0]\r\n", 1, true, true},
        {"image close fails", withoutIvt, [](MemoryFileState& i, MemoryFileState&) { i.failClose = true; },
         create + "Could not close[img.nb0]\r\n", 1, true},
    };
    // Each case runs for real first, then as a dry run against its own fresh set of files.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome real = run(c, false);
        const MemoryFileState& image = real.files.files["img.nb0"];
        const MemoryFileState& dcd = real.files.files["in.dcd"];

        EXPECT_EQ(real.exitStatus, c.exitStatus);
        EXPECT_EQ(real.output, c.output);
        // In the write-failure cases a write was attempted and counted, so imageWritten is true
        // even though the run fails.
        EXPECT_EQ(image.writes > 0, c.imageWritten);
        // Neither file handle may be used after it was closed, on any path, failing or not.
        EXPECT_EQ(image.usesAfterClose + dcd.usesAfterClose, 0);
        // When no write is expected, the image bytes must match what the run started with, byte
        // for byte.
        if (!c.imageWritten) {
            EXPECT_EQ(image.content, real.imageBefore);
        }
        // Success needs one close of each file, one sync of the image, and no write after that
        // sync, so every byte reaches storage before the run reports success.
        if (c.exitStatus == 0) {
            EXPECT_TRUE(image.closes == 1 && dcd.closes == 1);
            EXPECT_EQ(image.syncs, 1) << "success only once the image is on the storage";
            EXPECT_EQ(image.writesAfterSync, 0);
        }
        // Counts how often the DCD name appears among files opened for update; it must be zero in
        // every case.
        EXPECT_EQ(std::count(real.files.openedForUpdate.begin(), real.files.openedForUpdate.end(), "in.dcd"), 0)
            << "the DCD file is only read";

        Outcome dry = run(c, true);
        const MemoryFileState& dryImage = dry.files.files["img.nb0"];
        // A fault that only a write can trigger never fires in a dry run, so that run succeeds.
        // Every other fault must give the dry run the same status and text as the real one.
        EXPECT_EQ(dry.exitStatus, c.faultInWriting ? 0 : c.exitStatus);
        // The expected dry-run text is just the IVT decision, chosen by which of the two images
        // the case started from.
        EXPECT_EQ(dry.output, c.faultInWriting ? (c.image == withIvt ? patch : create) : c.output);
        // A dry run opens nothing for update, never writes, flushes or syncs the image, and leaves
        // its bytes as they were.
        EXPECT_TRUE(dry.files.openedForUpdate.empty());
        EXPECT_EQ(dryImage.writes + dryImage.flushes + dryImage.syncs, 0);
        EXPECT_EQ(dryImage.content, dry.imageBefore);
    }
}

// The DCD must be a regular file and the image a regular file or a block
// device; the image is locked before anything is read, and a run that does
// not get the lock reads and writes nothing.
TEST(BootsmithRun, RefusesFilesOfTheWrongTypeAndAnImageItCannotLock) {
    // Only the patched image is used here; the block-device case therefore succeeds with the patch
    // message.
    const Bytes withIvt = imageWithCreatedHeader();
    const std::string patch = "IVT already exist: patch!";
    const Case cases[] = {
        {"DCD is a device", withIvt, [](MemoryFileState&, MemoryFileState& d) { d.type = FileType::Other; },
         "Could not read[in.dcd]\r\n", 1, false},
        {"DCD is a block device", withIvt, [](MemoryFileState&, MemoryFileState& d) { d.type = FileType::BlockDevice; },
         "Could not read[in.dcd]\r\n", 1, false},
        {"image is a device", withIvt, [](MemoryFileState& i, MemoryFileState&) { i.type = FileType::Other; },
         "Could not read[img.nb0]\r\n", 1, false},
        {"image is a block device", withIvt,
         [](MemoryFileState& i, MemoryFileState&) { i.type = FileType::BlockDevice; }, patch, 0, true},
        {"image in use", withIvt, [](MemoryFileState& i, MemoryFileState&) { i.lock = LockOutcome::Busy; },
         "Could not lock[img.nb0]: in use by another run for 10 seconds\r\n", 1, false},
        {"image cannot be locked", withIvt, [](MemoryFileState& i, MemoryFileState&) { i.lock = LockOutcome::Failed; },
         "Could not lock[img.nb0]\r\n", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The files are set up directly rather than through run(), because these cases have no
        // dry-run counterpart.
        MemoryFiles files;
        MemoryFileState& image = files.files["img.nb0"];
        MemoryFileState& dcd = files.files["in.dcd"];
        image.content = c.image;
        dcd.content = Bytes(32, 0x5A);
        c.fault(image, dcd);
        CapturedConsole console;
        const char* const argv[] = {"bootsmith", "img.nb0", "in.dcd"};

        EXPECT_EQ(runBootsmith(3, argv, files, console), c.exitStatus);
        EXPECT_EQ(console.text, c.output);
        EXPECT_EQ(image.writes > 0, c.imageWritten);
        // rfind at position 0 works as a prefix test. Both lock failures must stop the run before
        // any read of the image.
        if (c.output.rfind("Could not lock", 0) == 0) {
            EXPECT_EQ(image.reads, 0);
        }
        // Every image except one of type Other must have asked for the lock with a 10-second wait.
        // The Other case is left out of this check.
        if (image.type != FileType::Other) {
            EXPECT_EQ(image.lockWaitSeconds, 10) << "locked, waiting 10 s";
        }
        // The DCD is read exactly once on success and not at all on any failure here, including
        // the image's type and lock failures.
        EXPECT_EQ(dcd.reads, c.exitStatus == 0 ? 1 : 0);
    }
}

// A run stopped between two writes must never leave an IVT whose DCD
// lengths count payload bytes that are not in the file yet.
TEST(BootsmithRun, CreatePutsThePayloadInPlaceBeforeTheIvt) {
    MemoryFiles files;
    MemoryFileState& image = files.files["img.nb0"];
    MemoryFileState& dcd = files.files["in.dcd"];
    image.content = imageWithoutIvt();
    // With this flag the fake keeps a copy of the whole image after each write, so the order of
    // writes can be checked afterward.
    image.recordEachWrite = true;
    dcd.content = Bytes(32, 0x5A);
    CapturedConsole console;
    const char* const argv[] = {"bootsmith", "img.nb0", "in.dcd"};

    ASSERT_EQ(runBootsmith(3, argv, files, console), 0);
    ASSERT_FALSE(image.contentAfterWrite.empty());
    // The last snapshot must hold the IVT tag, which proves the create path wrote an IVT at all.
    EXPECT_EQ(image.contentAfterWrite.back()[kCreatedIvtOffset], kIvtTag);
    // Snapshots without the tag come from before the IVT was written and are skipped. Any snapshot
    // that has the tag must already hold the DCD bytes from kCreatedHeaderSize onward.
    for (std::size_t write = 0; write < image.contentAfterWrite.size(); ++write) {
        const Bytes& content = image.contentAfterWrite[write];
        if (content[kCreatedIvtOffset] != kIvtTag) continue;
        EXPECT_TRUE(std::equal(dcd.content.begin(), dcd.content.end(), content.begin() + kCreatedHeaderSize))
            << "after write " << write + 1 << " the IVT is there but not the payload";
    }
}

}  // namespace
