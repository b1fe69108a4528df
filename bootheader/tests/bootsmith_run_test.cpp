// bootsmith's handling of read, write, flush and close failures, through an
// in-memory file seam that can make each of them fail. (The end-to-end test
// covers the messages and byte results on real files.)
#include "bootsmith_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "boot_header.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct FakeFileState {
    Bytes content;
    std::optional<std::uint64_t> reportedSize;  // larger than content: reads come up short
    bool failMeasure = false;
    bool failWrite = false;
    bool failFlush = false;
    bool failSync = false;
    bool failClose = false;
    bool readOnly = false;
    int syncCalls = 0;
    int writesAfterSync = 0;
    int writeCalls = 0;
    std::vector<Bytes> contentAfterWrite;  // the file after each write call
    bool closed = false;
};

class FakeFile final : public BinaryFile {
public:
    FakeFile(FakeFileState& state, bool openedReadOnly) : state_(state), openedReadOnly_(openedReadOnly) {}

    std::optional<std::uint64_t> measureSize() override {
        if (state_.failMeasure) return std::nullopt;
        return state_.reportedSize.value_or(state_.content.size());
    }
    bool seekToStart() override {
        position_ = 0;
        return true;
    }
    std::size_t read(std::uint8_t* into, std::size_t count) override {
        const std::size_t available =
            std::min(count, state_.content.size() - std::min(position_, state_.content.size()));
        std::copy_n(state_.content.begin() + static_cast<std::ptrdiff_t>(position_), available, into);
        position_ += available;
        return available;
    }
    std::size_t write(const std::uint8_t* from, std::size_t count) override {
        ++state_.writeCalls;
        if (state_.syncCalls > 0) ++state_.writesAfterSync;
        if (openedReadOnly_) return 0;
        if (state_.failWrite) count /= 2;  // a disk that fills up half way
        if (state_.content.size() < position_ + count) state_.content.resize(position_ + count);
        std::copy_n(from, count, state_.content.begin() + static_cast<std::ptrdiff_t>(position_));
        position_ += count;
        state_.contentAfterWrite.push_back(state_.content);
        return count;
    }
    bool flush() override { return !state_.failFlush; }
    bool sync() override {
        ++state_.syncCalls;
        return !state_.failSync;
    }
    bool close() override {
        state_.closed = true;
        return !state_.failClose;
    }

private:
    FakeFileState& state_;
    bool openedReadOnly_;
    std::size_t position_ = 0;
};

class FakeFiles final : public FileOpener {
public:
    std::map<std::string, FakeFileState> files;

    std::vector<std::string> openedForUpdate;

    std::unique_ptr<BinaryFile> openForUpdate(const std::string& path) override {
        auto found = files.find(path);
        if (found == files.end() || found->second.readOnly) return nullptr;
        openedForUpdate.push_back(path);
        return std::make_unique<FakeFile>(found->second, false);
    }
    std::unique_ptr<BinaryFile> openForReading(const std::string& path) override {
        auto found = files.find(path);
        if (found == files.end()) return nullptr;
        return std::make_unique<FakeFile>(found->second, true);
    }
    bool mayUpdate(const std::string& path) override {
        auto found = files.find(path);
        return found != files.end() && !found->second.readOnly;
    }
};

class CapturedOutput final : public MessageSink {
public:
    std::string text;
    void print(const std::string& message) override { text += message; }
};

Bytes imageWithoutIvt() {
    Bytes image(0x2000);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(0x20 + i % 64);
    return image;
}

Bytes imageWithCreatedHeader() {
    Bytes image = imageWithoutIvt();
    BootCode bootCode{};
    std::copy_n(image.begin(), bootCode.size(), bootCode.begin());
    const CreatedHeader header = buildHeader(bootCode, static_cast<std::uint32_t>(image.size()), 0);
    std::copy(header.begin(), header.end(), image.begin());
    return image;
}

struct Case {
    const char* name;
    Bytes image;
    std::function<void(FakeFileState& image, FakeFileState& dcd)> fault;
    std::string output;
    int exitStatus;
    bool imageWritten;
    bool faultInWriting = false;  // a dry run, which writes nothing, cannot meet it
};

struct Outcome {
    int exitStatus;
    std::string output;
    FakeFiles files;
    Bytes imageBefore;  // as the run found it, after the fault was set up
};

Outcome run(const Case& c, bool dryRun) {
    Outcome outcome{-1, "", {}, {}};
    FakeFileState& image = outcome.files.files["img.nb0"];
    FakeFileState& dcd = outcome.files.files["in.dcd"];
    image.content = c.image;
    dcd.content = Bytes(32, 0x5A);
    c.fault(image, dcd);
    outcome.imageBefore = image.content;
    CapturedOutput console;
    const char* const argv[] = {"bootsmith", "img.nb0", "in.dcd"};
    const char* const dryArgv[] = {"bootsmith", "--dry-run", "img.nb0", "in.dcd"};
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
    auto none = [](FakeFileState&, FakeFileState&) {};
    // Reads that come up short leave the image untouched on both paths: the
    // create path reads the DCD before it writes the header.
    const Case cases[] = {
        {"patch through the fake", withIvt, none, patch, 0, true},
        {"create through the fake", withoutIvt, none, create, 0, true},
        {"read-only DCD on patch", withIvt, [](FakeFileState&, FakeFileState& d) { d.readOnly = true; }, patch, 0,
         true},
        {"read-only DCD on create", withoutIvt, [](FakeFileState&, FakeFileState& d) { d.readOnly = true; }, create, 0,
         true},
        {"read-only image", withIvt, [](FakeFileState& i, FakeFileState&) { i.readOnly = true; },
         "Could not open[img.nb0]\r\n", 1, false},
        {"image size unknown", withIvt, [](FakeFileState& i, FakeFileState&) { i.failMeasure = true; },
         "Could not read[img.nb0]\r\n", 1, false},
        {"image boot area read short", withIvt,
         [](FakeFileState& i, FakeFileState&) {
             i.content.resize(3000);
             i.reportedSize = 0x2000;
         },
         "Could not read[img.nb0]\r\n", 1, false},
        {"DCD size unknown", withIvt, [](FakeFileState&, FakeFileState& d) { d.failMeasure = true; },
         "Could not read[in.dcd]\r\n", 1, false},
        {"DCD read short on patch", withIvt, [](FakeFileState&, FakeFileState& d) { d.reportedSize = 64; },
         patch + "Could not read[in.dcd]\r\n", 1, false},
        {"DCD read short on create", withoutIvt, [](FakeFileState&, FakeFileState& d) { d.reportedSize = 64; },
         create + "Could not read[in.dcd]\r\n", 1, false},
        {"DCD close fails on patch", withIvt, [](FakeFileState&, FakeFileState& d) { d.failClose = true; },
         patch + "Could not close[in.dcd]\r\n", 1, false},
        {"DCD close fails on create", withoutIvt, [](FakeFileState&, FakeFileState& d) { d.failClose = true; },
         create + "Could not close[in.dcd]\r\n", 1, false},
        {"image write fails on patch", withIvt, [](FakeFileState& i, FakeFileState&) { i.failWrite = true; },
         patch + "Could not write[img.nb0]\r\n", 1, true, true},
        {"image write fails on create", withoutIvt, [](FakeFileState& i, FakeFileState&) { i.failWrite = true; },
         create + "Could not write[img.nb0]\r\n", 1, true, true},
        {"image flush fails", withIvt, [](FakeFileState& i, FakeFileState&) { i.failFlush = true; },
         patch + "Could not write[img.nb0]\r\n", 1, true, true},
        {"image sync fails on patch", withIvt, [](FakeFileState& i, FakeFileState&) { i.failSync = true; },
         patch + "Could not write[img.nb0]\r\n", 1, true, true},
        {"image sync fails on create", withoutIvt, [](FakeFileState& i, FakeFileState&) { i.failSync = true; },
         create + "Could not write[img.nb0]\r\n", 1, true, true},
        {"image close fails", withoutIvt, [](FakeFileState& i, FakeFileState&) { i.failClose = true; },
         create + "Could not close[img.nb0]\r\n", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome real = run(c, false);
        const FakeFileState& image = real.files.files["img.nb0"];
        const FakeFileState& dcd = real.files.files["in.dcd"];

        EXPECT_EQ(real.exitStatus, c.exitStatus);
        EXPECT_EQ(real.output, c.output);
        EXPECT_EQ(image.writeCalls > 0, c.imageWritten);
        if (!c.imageWritten) {
            EXPECT_EQ(image.content, real.imageBefore);
        }
        if (c.exitStatus == 0) {
            EXPECT_TRUE(image.closed && dcd.closed);
            EXPECT_EQ(image.syncCalls, 1) << "success only once the image is on the storage";
            EXPECT_EQ(image.writesAfterSync, 0);
        }
        EXPECT_EQ(std::count(real.files.openedForUpdate.begin(), real.files.openedForUpdate.end(), "in.dcd"), 0)
            << "the DCD file is only read";

        Outcome dry = run(c, true);
        const FakeFileState& dryImage = dry.files.files["img.nb0"];
        EXPECT_EQ(dry.exitStatus, c.faultInWriting ? 0 : c.exitStatus);
        EXPECT_EQ(dry.output, c.faultInWriting ? (c.image == withIvt ? patch : create) : c.output);
        EXPECT_TRUE(dry.files.openedForUpdate.empty());
        EXPECT_EQ(dryImage.writeCalls + dryImage.syncCalls, 0);
        EXPECT_EQ(dryImage.content, dry.imageBefore);
    }
}

// A run stopped between two writes must never leave an IVT whose DCD
// lengths count payload bytes that are not in the file yet.
TEST(BootsmithRun, CreatePutsThePayloadInPlaceBeforeTheIvt) {
    FakeFiles files;
    FakeFileState& image = files.files["img.nb0"];
    FakeFileState& dcd = files.files["in.dcd"];
    image.content = imageWithoutIvt();
    dcd.content = Bytes(32, 0x5A);
    CapturedOutput console;
    const char* const argv[] = {"bootsmith", "img.nb0", "in.dcd"};

    ASSERT_EQ(runBootsmith(3, argv, files, console), 0);
    ASSERT_FALSE(image.contentAfterWrite.empty());
    EXPECT_EQ(image.contentAfterWrite.back()[kCreatedIvtOffset], kIvtTag);
    for (std::size_t write = 0; write < image.contentAfterWrite.size(); ++write) {
        const Bytes& content = image.contentAfterWrite[write];
        if (content[kCreatedIvtOffset] != kIvtTag) continue;
        EXPECT_TRUE(std::equal(dcd.content.begin(), dcd.content.end(), content.begin() + kCreatedHeaderSize))
            << "after write " << write + 1 << " the IVT is there but not the payload";
    }
}

}  // namespace
