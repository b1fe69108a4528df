// Fuzz target: one bootsmith run over an in-memory image and DCD file, with
// failures of the file layer chosen by the input. After the run the image is
// held against an expectation computed here from the layout tables, without
// the layout library, and the target aborts on any break:
//   - nothing is written outside the boot area, and the image never grows;
//   - a refusal writes nothing at all;
//   - a signed image (csf at a CSF header) is only ever rewritten unchanged;
//   - a run that succeeds leaves exactly the expected bytes: a patch changes
//     only the cleared area, a create only the 1080-byte header and the
//     payload behind it;
//   - a run that fails part way leaves each byte either as it was or as the
//     successful run would have made it, and a new IVT only when the whole
//     payload it counts is in place.
//
// Input layout:
//   byte 0      fault switches (kFault... below)
//   byte 1      which write fails and how much of it gets through
//   byte 2      parameter of the size and path faults
//   bytes 3-4   image size, little-endian
//   bytes 5-6   DCD size, little-endian (cut to the bytes that follow)
//   then        the DCD bytes, then the image's first bytes; the rest of the
//               image up to its size is a fixed pattern
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bootsmith_run.h"
#include "memory_files.h"

namespace {

// ---- checks ----------------------------------------------------------------

void require(bool holds, const char* rule) {
    if (holds) return;
    std::fprintf(stderr, "bootsmith_fuzz: broken: %s\n", rule);
    std::abort();
}

// ---- the input -------------------------------------------------------------

constexpr std::uint8_t kFaultImageMeasure = 0x01;
constexpr std::uint8_t kFaultDcdMeasure = 0x02;
constexpr std::uint8_t kFaultWrite = 0x04;  // byte 1: bits 0-1 which write, 2-7 how much
constexpr std::uint8_t kFaultFlush = 0x08;  // byte 1: bits 0-1 which flush, or with bit 7 which sync
constexpr std::uint8_t kFaultImageClose = 0x10;
constexpr std::uint8_t kFaultDcdClose = 0x20;
constexpr std::uint8_t kFaultDcdShortRead = 0x40;  // the DCD file reports 1 + byte 2 bytes more than it has
constexpr std::uint8_t kFaultSpecial = 0x80;       // byte 2 bits 0-1 pick one of the modes below

enum class Special { HugeImage, ImageShrinks, SamePath, TooFewArguments };

constexpr std::size_t kInputHeaderSize = 7;

struct Scenario {
    std::uint8_t faults = 0;
    std::uint8_t writeFault = 0;
    std::uint8_t parameter = 0;
    Bytes image;
    Bytes dcd;

    bool has(std::uint8_t fault) const { return (faults & fault) != 0; }
    std::optional<Special> special() const {
        if (!has(kFaultSpecial)) return std::nullopt;
        return static_cast<Special>(parameter & 3);
    }
};

std::uint8_t patternByte(std::size_t offset) { return static_cast<std::uint8_t>(offset * 37 + 11); }

std::optional<Scenario> decodeInput(const std::uint8_t* data, std::size_t size) {
    if (size < kInputHeaderSize) return std::nullopt;
    Scenario s;
    s.faults = data[0];
    s.writeFault = data[1];
    s.parameter = data[2];
    const std::size_t imageSize = data[3] | (data[4] << 8);
    std::size_t dcdSize = data[5] | (data[6] << 8);
    data += kInputHeaderSize;
    size -= kInputHeaderSize;
    dcdSize = std::min(dcdSize, size);
    s.dcd.assign(data, data + dcdSize);
    data += dcdSize;
    size -= dcdSize;
    s.image.resize(imageSize);
    for (std::size_t i = 0; i < imageSize; ++i) s.image[i] = i < size ? data[i] : patternByte(i);
    return s;
}

constexpr std::size_t kShrunkImageSize = 4000;

// ---- the expectation, from the layout tables --------------------------------

constexpr std::size_t kBootArea = 0x1000;
constexpr std::size_t kCreatedHeaderEnd = 0x438;
constexpr std::int64_t kCreatedPayloadMax = 0x1000 - 0x438;
constexpr std::int64_t kWarningLimit = 1768;

std::uint32_t le32At(const Bytes& bytes, std::size_t offset) {
    return std::uint32_t{bytes[offset]} | std::uint32_t{bytes[offset + 1]} << 8 |
           std::uint32_t{bytes[offset + 2]} << 16 | std::uint32_t{bytes[offset + 3]} << 24;
}

void putBytes(Bytes& image, std::size_t offset, const Bytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
}

Bytes le32Bytes(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

// DCD header (tag, length n + 8, version) and write-data command header
// (tag, length n + 4, 32-bit writes), lengths big-endian.
Bytes blockHeader(std::size_t n) {
    return {0xD2, static_cast<std::uint8_t>((n + 8) >> 8), static_cast<std::uint8_t>(n + 8), 0x40,
            0xCC, static_cast<std::uint8_t>((n + 4) >> 8), static_cast<std::uint8_t>(n + 4), 0x04};
}

enum class Path { None, Patch, Create };

struct Expectation {
    Path path = Path::None;
    bool accepted = false;
    Bytes image;  // after a successful run; the image as it was when refused
    std::size_t payloadStart = 0;
};

std::int32_t signed32(std::uint32_t v) { return static_cast<std::int32_t>(v); }

// A signed image: the IVT's csf word maps to a CSF header (tag 0xD4) inside
// the file. Its boot area may only be "patched" with the bytes it holds; a
// csf inside the measured size that cannot be read refuses the run.
bool refusedForSignature(const Bytes& image, std::uint64_t imageSize, std::size_t ivtOffset, const Bytes& patched) {
    const std::uint32_t csf = le32At(image, ivtOffset + 0x18);
    if (csf == 0) return false;
    const std::int64_t at =
        static_cast<std::int64_t>(ivtOffset) + signed32(csf - le32At(image, ivtOffset + 0x14));
    if (at < 0 || static_cast<std::uint64_t>(at) + 4 > imageSize) return false;
    if (static_cast<std::size_t>(at) + 4 > image.size()) return true;
    return image[static_cast<std::size_t>(at)] == 0xD4 && patched != image;
}

Expectation expectPatch(const Bytes& image, std::uint64_t imageSize, std::size_t ivtOffset, const Bytes& dcd,
                        std::int64_t n) {
    Expectation e{Path::Patch, false, image, 0};
    const std::uint32_t entry = le32At(image, ivtOffset + 0x04);
    const std::uint32_t dcdAddress = le32At(image, ivtOffset + 0x0C);
    const std::uint32_t self = le32At(image, ivtOffset + 0x14);
    const std::int64_t room = signed32(entry - dcdAddress - 16u);
    const std::int64_t p = static_cast<std::int64_t>(ivtOffset) + signed32(dcdAddress - self);
    if (n > room || p < 0 || p + room + 8 > static_cast<std::int64_t>(kBootArea)) return e;
    // The cleared area must leave every byte of the IVT and of the boot data.
    const std::int64_t bootData =
        static_cast<std::int64_t>(ivtOffset) + signed32(le32At(image, ivtOffset + 0x10) - self);
    const auto clears = [&](std::int64_t from, std::int64_t size) { return from < p + room + 8 && p < from + size; };
    if (clears(static_cast<std::int64_t>(ivtOffset), 32) || clears(bootData, 12)) return e;
    const auto start = static_cast<std::size_t>(p);
    putBytes(e.image, start, Bytes(static_cast<std::size_t>(room) + 8, 0x00));
    putBytes(e.image, start, blockHeader(dcd.size()));
    putBytes(e.image, start + 8, dcd);
    if (refusedForSignature(image, imageSize, ivtOffset, e.image)) {
        e.image = image;
        return e;
    }
    e.accepted = true;
    e.payloadStart = start + 8;
    return e;
}

Expectation expectCreate(const Bytes& image, std::uint64_t imageSize, const Bytes& dcd, std::int64_t n) {
    Expectation e{Path::Create, false, image, kCreatedHeaderEnd};
    if (n > kCreatedPayloadMax || imageSize > 0xFFFFFFFFu) return e;
    putBytes(e.image, 0x1BE,
             {0x00, 0xFE, 0xFF, 0xFF, 0x12, 0xFE, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00});
    putBytes(e.image, 0x1CE, Bytes(48, 0x00));
    putBytes(e.image, 0x1FE, {0x55, 0xAA});
    putBytes(e.image, 0x200, Bytes(512, 0x00));
    putBytes(e.image, 0x400,
             {0xD1, 0x00, 0x20, 0x40, 0x00, 0x10, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x30, 0x04, 0x00, 0x10,
              0x20, 0x04, 0x00, 0x10, 0x00, 0x04, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    putBytes(e.image, 0x420, {0x00, 0x00, 0x00, 0x10});
    putBytes(e.image, 0x424, le32Bytes(static_cast<std::uint32_t>(imageSize)));
    putBytes(e.image, 0x428, Bytes(8, 0x00));
    putBytes(e.image, 0x430, blockHeader(dcd.size()));
    putBytes(e.image, kCreatedHeaderEnd, dcd);
    e.accepted = true;
    return e;
}

// What a run without faults does to `image` (reported as `imageSize` bytes)
// with `dcd` (reported as `n` bytes).
// An image whose boot area cannot be read in full is refused.
Expectation expect(const Bytes& image, std::uint64_t imageSize, const Bytes& dcd, std::int64_t n) {
    if (imageSize < kBootArea || image.size() < kBootArea) return Expectation{Path::None, false, image, 0};
    if (image[0] == 0xD1) return expectPatch(image, imageSize, 0x000, dcd, n);
    if (image[0x400] == 0xD1) return expectPatch(image, imageSize, 0x400, dcd, n);
    return expectCreate(image, imageSize, dcd, n);
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// ---- one run -----------------------------------------------------------------

// The image and DCD file of a scenario, with its faults set up.
void setUpFiles(const Scenario& s, MemoryFiles& files) {
    MemoryFileState& image = files.files["image.nb0"];
    image.content = s.image;
    image.failMeasure = s.has(kFaultImageMeasure);
    image.failClose = s.has(kFaultImageClose);
    if (s.has(kFaultWrite)) {
        image.failingWrite = 1 + (s.writeFault & 3);
        image.failingWriteShare = s.writeFault >> 2;
    }
    if (s.has(kFaultFlush)) {
        int& failing = (s.writeFault & 0x80) != 0 ? image.failingSync : image.failingFlush;
        failing = 1 + (s.writeFault & 3);
    }
    const std::optional<Special> special = s.special();
    if (special == Special::HugeImage) image.reportedSize = s.image.size() + 0xFFFFFF80u + (s.parameter >> 2) * 4u;
    if (special == Special::ImageShrinks && s.image.size() > kShrunkImageSize) {
        image.shrinkOnFirstRead = kShrunkImageSize;
    }
    if (special != Special::SamePath) {
        MemoryFileState& dcd = files.files["in.dcd"];
        dcd.content = s.dcd;
        dcd.failMeasure = s.has(kFaultDcdMeasure);
        dcd.failClose = s.has(kFaultDcdClose);
        if (s.has(kFaultDcdShortRead)) dcd.reportedSize = s.dcd.size() + 1u + s.parameter;
    }
}

// A dry run of the scenario opens nothing for update and writes nothing; it
// prints what the real run printed and ends with its status, unless a write,
// flush or sync of the real run failed, which a dry run never makes.
void checkDryRun(const Scenario& s, int argc, const std::string& dcdPath, int realStatus, const std::string& real) {
    MemoryFiles files;
    setUpFiles(s, files);
    const Bytes before = files.files["image.nb0"].content;
    const char* const argv[] = {"bootsmith", "--dry-run", "image.nb0", dcdPath.c_str(), nullptr};
    CapturedConsole console;
    const int status = runBootsmith(argc + 1, argv, files, console);
    const MemoryFileState& image = files.files["image.nb0"];
    require(files.openedForUpdate.empty(), "a dry run opens nothing for update");
    require(image.writes + image.flushes + image.syncs == 0, "a dry run writes nothing");
    if (!image.shrinkOnFirstRead) require(image.content == before, "a dry run leaves the image as it was");
    if (s.has(kFaultWrite) || s.has(kFaultFlush)) return;
    require(status == realStatus, "a dry run ends with the real run's status");
    require(console.text == real, "a dry run prints what the real run prints");
}

void runScenario(const Scenario& s) {
    MemoryFiles files;
    setUpFiles(s, files);
    MemoryFileState& image = files.files["image.nb0"];
    const std::optional<Special> special = s.special();
    const bool shrinks = image.shrinkOnFirstRead.has_value();
    const bool samePath = special == Special::SamePath;
    const std::string dcdPath = samePath ? "image.nb0" : "in.dcd";
    MemoryFileState* dcd = samePath ? &image : &files.files[dcdPath];
    const Bytes before = image.content;
    const std::uint64_t imageSize = image.reportedSize.value_or(before.size());
    const Bytes dcdBytes = samePath ? before : s.dcd;
    const auto n = static_cast<std::int64_t>(samePath ? imageSize : dcd->reportedSize.value_or(dcd->content.size()));

    const int argc = special == Special::TooFewArguments ? 2 : 3;
    const char* const argv[] = {"bootsmith", "image.nb0", dcdPath.c_str(), nullptr};
    CapturedConsole console;
    const int status = runBootsmith(argc, argv, files, console);
    checkDryRun(s, argc, dcdPath, status, console.text);

    const Bytes& after = image.content;
    require(status == 0 || status == 1, "exit status is 0 or 1");
    require(image.usesAfterClose == 0 && dcd->usesAfterClose == 0, "no read or write after close");
    require(after.size() == before.size() || (shrinks && after.size() == kShrunkImageSize), "the image never grows");
    if (image.writes > 0) {
        require(image.highestWrittenEnd <= kBootArea, "writes stay inside the boot area");
    }
    if (!samePath) require(dcd->writes == 0, "the DCD file is never written");
    require(std::count(files.openedForUpdate.begin(), files.openedForUpdate.end(), "in.dcd") == 0,
            "the DCD file is opened for reading only");
    if (status == 0) require(image.syncs == 1 && image.writesAfterSync == 0, "success only after the sync");

    const Expectation e = expect(before, imageSize, dcdBytes, n);
    const bool faultBeforeWrite = argc < 3 || image.failMeasure || (!samePath && dcd->failMeasure) || shrinks ||
                                  (!samePath && s.has(kFaultDcdShortRead));
    if (!e.accepted || faultBeforeWrite) {
        require(status == 1, "a refusal fails the run");
        require(image.writes == 0, "a refusal writes nothing");
        const Bytes unchanged(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(after.size()));
        require(after == unchanged, "a refusal leaves the image unchanged");
        require(endsWith(console.text, "\r\n"), "a refusal ends with its message");
        return;
    }

    const std::string warning = n > kWarningLimit ? "DCD larger than maximum of 1768bytes!!!\r\n" : "";
    const std::string decision =
        e.path == Path::Patch ? "IVT already exist: patch!" : "IVT does not exist: create new one!";
    if (status == 0) {
        require(after == e.image, "a successful run writes exactly the expected bytes");
        require(console.text == warning + decision, "a successful run prints only its decision");
        require(image.closes == 1 && dcd->closes == 1, "a successful run closes both files");
        return;
    }
    // A failure of the file layer part way through the writes.
    require(s.has(kFaultWrite) || s.has(kFaultFlush) || s.has(kFaultImageClose) || s.has(kFaultDcdClose),
            "a run without faults that the layout accepts succeeds");
    require(endsWith(console.text, "\r\n"), "a failure ends with its message");
    for (std::size_t i = 0; i < after.size(); ++i) {
        require(after[i] == before[i] || after[i] == e.image[i], "each byte is as it was or as the run would make it");
    }
    if (e.path == Path::Create && after[0x400] == 0xD1) {
        require(
            std::equal(dcdBytes.begin(), dcdBytes.end(), after.begin() + static_cast<std::ptrdiff_t>(e.payloadStart)),
            "a new IVT only with all the payload bytes its DCD lengths count");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<Scenario> scenario = decodeInput(data, size);
    if (scenario) runScenario(*scenario);
    return 0;
}
