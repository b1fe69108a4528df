// bootsmith on signed images (an IVT whose csf word points at a CSF header,
// tag 0xD4): a change to the boot header is refused unless --force, the
// same DCD again is no change, a CSF is never cleared, and a dry run says
// what the real run would.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "boot_header.h"
#include "bootsmith_run.h"
#include "memory_files.h"

namespace {

constexpr std::size_t kImageSize = 0x2000;
constexpr std::size_t kIvtCsfWord = kCreatedIvtOffset + 0x18;

void putLe32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A header as bootsmith creates it (empty DCD, IVT at 0x400) whose csf word
// points at file offset `csfOffset`, holding `csfBytes` there.
Bytes imageWithCsf(std::size_t csfOffset, const Bytes& csfBytes) {
    Bytes image(kImageSize, 0x00);
    BootCode bootCode{};
    const CreatedHeader header = buildHeader(bootCode, static_cast<std::uint32_t>(kImageSize), 0);
    std::copy(header.begin(), header.end(), image.begin());
    putLe32(image, kIvtCsfWord, kLoadAddress + static_cast<std::uint32_t>(csfOffset));
    if (csfOffset + csfBytes.size() <= image.size())
        std::copy(csfBytes.begin(), csfBytes.end(), image.begin() + static_cast<std::ptrdiff_t>(csfOffset));
    return image;
}

const Bytes kCsfHeader = {0xD4, 0x00, 0x50, 0x43};

struct Case {
    const char* what;
    Bytes image;
    std::vector<std::string> options;  // leading options
    Bytes dcd;
    int exitStatus;
    std::string output;  // after "IVT already exist: patch!"
    bool changed;
};

const std::string kRefused =
    "Image is signed (CSF at offset 6144): changing its boot header or DCD breaks the signature, and a board with "
    "HAB closed will not boot it; nothing written. Use --force to change it anyway, then sign the image again.\r\n";
const std::string kBroken =
    "Image is signed (CSF at offset 6144): changed with --force, the signature is now broken: sign the image "
    "again.\r\n";

std::vector<Case> cases() {
    const Bytes signedImage = imageWithCsf(0x1800, kCsfHeader);
    const Bytes newDcd(16, 0x5A);
    return {
        {"signed, new DCD: refused", signedImage, {}, newDcd, 1, kRefused, false},
        {"signed, new DCD, --force", signedImage, {"--force"}, newDcd, 0, kBroken, true},
        {"signed, the same (empty) DCD again: no change", signedImage, {}, {}, 0, "", false},
        {"CSF inside the cleared area: refused even with --force", imageWithCsf(0x800, kCsfHeader),
         {"--force"}, newDcd, 1, "DCD block at offset 1072 with room 3008 would clear the CSF at offset 2048.\r\n",
         false},
        {"csf points at zeros: not signed", imageWithCsf(0x1800, Bytes(4, 0x00)), {}, newDcd, 0, "", true},
        {"csf points past the file's end: not signed", imageWithCsf(0x4000, kCsfHeader), {}, newDcd, 0, "", true},
        {"csf points at the last 3 bytes: not signed", imageWithCsf(kImageSize - 3, {}), {}, newDcd, 0, "", true},
    };
}

struct RunOutcome {
    int exitStatus;
    std::string output;
    Bytes imageAfter;
    int writes;
};

RunOutcome run(const Case& c, bool dryRun) {
    MemoryFiles files;
    files.files["img.nb0"].content = c.image;
    files.files["in.dcd"].content = c.dcd;
    std::vector<std::string> args = {"bootsmith"};
    if (dryRun) args.push_back("--dry-run");
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("img.nb0");
    args.push_back("in.dcd");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    CapturedConsole console;
    const int status = runBootsmith(static_cast<int>(argv.size()), argv.data(), files, console);
    return {status, console.text, files.files["img.nb0"].content, files.files["img.nb0"].writes};
}

TEST(BootsmithSignature, SignedImagesAreRefusedUnlessForcedAndACsfIsNeverCleared) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        const RunOutcome real = run(c, false);
        EXPECT_EQ(real.exitStatus, c.exitStatus);
        EXPECT_EQ(real.output, "IVT already exist: patch!" + c.output);
        EXPECT_EQ(real.imageAfter != c.image, c.changed);
        if (c.exitStatus != 0) {
            EXPECT_EQ(real.writes, 0);
        }
        // The CSF's bytes survive every run.
        EXPECT_TRUE(std::equal(c.image.begin() + 0x1000, c.image.end(), real.imageAfter.begin() + 0x1000));

        const RunOutcome dry = run(c, true);
        EXPECT_EQ(dry.exitStatus, real.exitStatus);
        EXPECT_EQ(dry.output, real.output);
        EXPECT_EQ(dry.imageAfter, c.image);
    }
}

// --force and --dry-run are leading options in either order; after the
// files they are ignored, as every other further argument.
TEST(BootsmithSignature, ForceAndDryRunInEitherOrder) {
    const Bytes signedImage = imageWithCsf(0x1800, kCsfHeader);
    for (const std::vector<const char*>& argv : std::vector<std::vector<const char*>>{
             {"bootsmith", "--force", "--dry-run", "img.nb0", "in.dcd"},
             {"bootsmith", "--dry-run", "--force", "img.nb0", "in.dcd"}}) {
        MemoryFiles files;
        files.files["img.nb0"].content = signedImage;
        files.files["in.dcd"].content = Bytes(8, 0x11);
        CapturedConsole console;
        EXPECT_EQ(runBootsmith(5, argv.data(), files, console), 0);
        EXPECT_EQ(console.text, "IVT already exist: patch!" + kBroken);
        EXPECT_EQ(files.files["img.nb0"].content, signedImage);
    }
    MemoryFiles files;
    files.files["img.nb0"].content = signedImage;
    files.files["in.dcd"].content = Bytes(8, 0x11);
    CapturedConsole console;
    const char* const trailing[] = {"bootsmith", "img.nb0", "in.dcd", "--force"};
    EXPECT_EQ(runBootsmith(4, trailing, files, console), 1);
    EXPECT_EQ(console.text, "IVT already exist: patch!" + kRefused);
}

}  // namespace
