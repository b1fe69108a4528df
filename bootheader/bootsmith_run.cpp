#include "bootsmith_run.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include "board_tools_version.h"
#include "boot_header.h"
#include "bootsmith_signature.h"
#include "printable_text.h"

namespace {

// Messages, byte for byte. The two IVT decisions have no line end: what is
// printed next continues on the same line.
const char kUsage[] = "Usage: bootsmith <nb0> <dcd>\r\n";
const char kImageTooSmall[] = "Image too small!\r\n";
const char kDcdSizeWarning[] = "DCD larger than maximum of 1768bytes!!!\r\n";
const char kPatchDecision[] = "IVT already exist: patch!";
const char kCreateDecision[] = "IVT does not exist: create new one!";

const char kHelp[] =
    "Usage: bootsmith <nb0> <dcd>\n"
    "       bootsmith [--dry-run] [--force] <nb0> <dcd>\n"
    "Writes the DCD file <dcd> (the raw address/value pairs of one write-data\n"
    "command) into the i.MX boot header of the nb0 image <nb0>, in place: it\n"
    "replaces the DCD block of an IVT found at offset 0 or 0x400, or creates a\n"
    "new header (partition entry, IVT, boot data, DCD block) when there is none.\n"
    "Only the image's first 4096 bytes are read and written; the image is on\n"
    "the storage when bootsmith reports success. The image (a file or a block\n"
    "device) is locked for the run: a second run on it waits up to 10 seconds.\n"
    "\n"
    "  --dry-run  as the first argument: the same checks, messages and exit\n"
    "             status, with both files opened read-only and nothing written\n"
    "  --force    as a leading argument: change the boot header of a signed\n"
    "             image (its IVT points at a CSF) all the same; the signature\n"
    "             is then broken and the image must be signed again. Without\n"
    "             it such a change is refused. A CSF is never overwritten.\n"
    "  --help     alone: show this text\n"
    "  --version  alone: show the version\n"
    "\n"
    "Exit status: 0 done, 1 refused or failed (the message says why).\n";

const char kVersion[] = "bootsmith " BOARD_TOOLS_VERSION "\n";

// A dry run reads what a real run reads and decides what it decides, but
// opens the image read-only and leaves out every write.
enum class Mode { Write, DryRun };

// Whether a signed image's boot header may be changed (--force).
enum class Signed { Refuse, Force };

// A path is shown with its control bytes escaped, so each message stays one
// line that cannot drive the terminal.
std::string couldNotOpen(const std::string& path) { return "Could not open[" + printableText(path) + "]\r\n"; }
std::string couldNotRead(const std::string& path) { return "Could not read[" + printableText(path) + "]\r\n"; }
std::string couldNotWrite(const std::string& path) { return "Could not write[" + printableText(path) + "]\r\n"; }
std::string couldNotClose(const std::string& path) { return "Could not close[" + printableText(path) + "]\r\n"; }
std::string couldNotLock(const std::string& path) { return "Could not lock[" + printableText(path) + "]\r\n"; }
std::string imageInUse(const std::string& path) {
    return "Could not lock[" + printableText(path) + "]: in use by another run for " +
           std::to_string(kImageLockWaitSeconds) + " seconds\r\n";
}

std::string couldNotAlloc(std::int64_t size) { return "Could not alloc " + std::to_string(size) + " bytes\r\n"; }

std::string dcdTooBigForRoom(std::int64_t size, std::int32_t room) {
    return "DCD from file to big (" + std::to_string(size) + ") to fit into current bootheader (" +
           std::to_string(room) + ").\r\n";
}

// An IVT's dcd word of 0 means the image has no DCD: an SPL or a plugin
// sets up the DDR itself. Its "DCD block" would sit 0 - self bytes away.
const char kNoDcdInIvt[] =
    "The IVT has no DCD (an SPL or plugin image sets up memory itself): nothing to patch.\r\n";

std::string dcdOutsideHeader(std::int64_t position, std::int32_t room) {
    return "DCD block at offset " + std::to_string(position) + " with room " + std::to_string(room) +
           " lies outside the boot header.\r\n";
}

std::string dcdAreaClears(std::int64_t position, std::int32_t room, const char* what, std::int64_t offset) {
    return "DCD block at offset " + std::to_string(position) + " with room " + std::to_string(room) +
           " would clear the " + what + " at offset " + std::to_string(offset) + ".\r\n";
}

std::string dcdTooBigForNewHeader(std::int64_t size) {
    return "DCD from file too big (" + std::to_string(size) + ") to fit into a new bootheader (" +
           std::to_string(kCreatedDcdMaxSize) + ").\r\n";
}

// The boot data length is a 32-bit word.
std::string imageTooLargeForNewHeader(std::int64_t size) {
    return "Image too large (" + std::to_string(size) + " bytes) for a new bootheader (maximum " +
           std::to_string(std::numeric_limits<std::uint32_t>::max()) + ").\r\n";
}

struct OpenFile {
    std::string path;
    std::unique_ptr<BinaryFile> file;
};

// Each step below prints its one failure line itself and reports success.

bool readFromStart(OpenFile& from, std::uint8_t* into, std::size_t count, MessageSink& console) {
    if (from.file->seekToStart() && from.file->read(into, count) == count) return true;
    console.print(couldNotRead(from.path));
    return false;
}

bool writeAtCurrent(OpenFile& to, const std::uint8_t* from, std::size_t count, MessageSink& console) {
    if (to.file->write(from, count) == count) return true;
    console.print(couldNotWrite(to.path));
    return false;
}

bool writeFromStart(OpenFile& to, const std::uint8_t* from, std::size_t count, MessageSink& console) {
    if (to.file->seekToStart()) return writeAtCurrent(to, from, count, console);
    console.print(couldNotWrite(to.path));
    return false;
}

bool closeInput(OpenFile& input, MessageSink& console) {
    if (input.file->close()) return true;
    console.print(couldNotClose(input.path));
    return false;
}

// Written bytes only count once they have left the stream buffer.
bool flushOutput(OpenFile& output, MessageSink& console) {
    if (output.file->flush()) return true;
    console.print(couldNotWrite(output.path));
    return false;
}

// Success is only reported once the bytes are on the storage: a card pulled
// right after "done" must hold the header. A failed sync is a failed write.
bool syncOutput(OpenFile& output, MessageSink& console) {
    if (output.file->sync()) return true;
    console.print(couldNotWrite(output.path));
    return false;
}

bool closeOutput(OpenFile& output, MessageSink& console) {
    return flushOutput(output, console) && syncOutput(output, console) && closeInput(output, console);
}

// The image's last step: a real run's writes go to the storage and the file
// is closed; a dry run has written nothing and closes the file it read.
bool finishImage(OpenFile& image, Mode mode, MessageSink& console) {
    return mode == Mode::DryRun ? closeInput(image, console) : closeOutput(image, console);
}

// An image is a regular file or a block device (an SD card).
bool isImageFile(OpenFile& image, MessageSink& console) {
    const FileType type = image.file->type();
    if (type == FileType::Regular || type == FileType::BlockDevice) return true;
    console.print(couldNotRead(image.path));
    return false;
}

// A DCD is a regular file: a device such as /dev/zero measures 0 bytes and
// would pass for an empty DCD, a FIFO never ends.
bool isDcdFile(OpenFile& dcd, MessageSink& console) {
    if (dcd.file->type() == FileType::Regular) return true;
    console.print(couldNotRead(dcd.path));
    return false;
}

// Waits for another run on the same image to end; refuses when it does not.
bool lockImage(OpenFile& image, MessageSink& console) {
    switch (image.file->lockExclusive(kImageLockWaitSeconds)) {
        case LockOutcome::Locked:
            return true;
        case LockOutcome::Busy:
            console.print(imageInUse(image.path));
            return false;
        case LockOutcome::Failed:
            break;
    }
    console.print(couldNotLock(image.path));
    return false;
}

std::optional<std::uint64_t> measure(OpenFile& file, MessageSink& console) {
    std::optional<std::uint64_t> size = file.file->measureSize();
    if (!size) console.print(couldNotRead(file.path));
    return size;
}

// A DCD is read whole before anything is decided: no DCD larger than the
// boot area fits anywhere, so one byte more than that is read at most.
constexpr std::size_t kDcdReadLimit = kHeaderBufferSize + 1;
using DcdBytes = std::array<std::uint8_t, kDcdReadLimit>;

// Reads the DCD from its start to its end, whatever its measured size says:
// a file of the kernel's (/proc/version) measures 0 bytes but has content,
// which is the DCD. A file that ends before its measured size changed under
// the run and is refused. Returns the DCD's size: the bytes read, or, for a
// file longer than the boot area, the larger of those and its measured size
// (only the messages use it then).
std::optional<std::int64_t> readDcd(OpenFile& dcd, std::uint64_t measuredSize, DcdBytes& bytes,
                                    MessageSink& console) {
    if (!dcd.file->seekToStart()) {
        console.print(couldNotRead(dcd.path));
        return std::nullopt;
    }
    // A read gives fewer bytes than asked only at the file's end (or on an
    // error, which ends the read there too).
    const std::size_t got = dcd.file->read(bytes.data(), bytes.size());
    if (got < bytes.size() && got < measuredSize) {
        console.print(couldNotRead(dcd.path));
        return std::nullopt;
    }
    // A file position always fits a signed 64-bit value.
    if (got == bytes.size()) return static_cast<std::int64_t>(std::max<std::uint64_t>(measuredSize, got));
    return static_cast<std::int64_t>(got);
}

// The area a patch clears runs from the DCD block up to 8 bytes before the
// entry address, whatever lies in between. An IVT whose DCD block lies below
// it, or before its boot data, would lose the IVT or the boot data, and the
// boot ROM would no longer find the image: such a patch is refused.
bool clearedAreaSparesIvtAndBootData(std::int64_t position, std::int32_t room, std::size_t ivtOffset,
                                     const Ivt& ivt, MessageSink& console) {
    const auto ivtStart = static_cast<std::int64_t>(ivtOffset);
    if (clearedAreaTakesIn(position, room, ivtStart, kIvtSize)) {
        console.print(dcdAreaClears(position, room, "IVT", ivtStart));
        return false;
    }
    const std::int64_t bootDataStart = addressOffset(ivtOffset, ivt, ivt.bootData);
    if (clearedAreaTakesIn(position, room, bootDataStart, kBootDataSize)) {
        console.print(dcdAreaClears(position, room, "boot data", bootDataStart));
        return false;
    }
    return true;
}

// Replaces the DCD block that the IVT at `ivtOffset` points to, inside the
// boot area, and writes the boot area back.
// A signed image (its IVT points at a CSF) keeps its CSF whatever happens,
// and its boot header unless --force: the patched buffer is held against the
// one read, so writing the same DCD again changes nothing and is allowed.
// Returns false, the refusal printed, when the patch may not be written.
bool patchSparesSignature(OpenFile& image, std::uint64_t imageSize, const HeaderBuffer& before,
                          const HeaderBuffer& after, std::size_t ivtOffset, Signed signedImages,
                          MessageSink& console) {
    bool readFailed = false;
    const std::optional<CsfSpan> csf = findCsf(*image.file, imageSize, before, ivtOffset, readFailed);
    if (readFailed) {
        console.print(couldNotRead(image.path));
        return false;
    }
    if (!csf || before == after) return true;
    const Ivt ivt = readIvt(before, ivtOffset);
    const std::int64_t position = dcdOffset(ivtOffset, ivt);
    const std::int32_t room = dcdRoom(ivt);
    if (clearedAreaTakesIn(position, room, csf->offset, static_cast<std::size_t>(csf->size))) {
        console.print(dcdAreaClears(position, room, "CSF", csf->offset));
        return false;
    }
    if (signedImages == Signed::Refuse) {
        console.print(signedImageRefused(*csf));
        return false;
    }
    console.print(signatureBrokenByForce(*csf));
    return true;
}

int patchHeader(OpenFile& image, std::uint64_t imageSize, OpenFile& dcd, const DcdBytes& dcdBytes,
                std::int64_t dcdSize, HeaderBuffer& buffer, std::size_t ivtOffset, Mode mode, Signed signedImages,
                MessageSink& console) {
    console.print(kPatchDecision);
    const Ivt ivt = readIvt(buffer, ivtOffset);
    if (ivt.dcd == 0) {
        console.print(kNoDcdInIvt);
        return kExitFailure;
    }
    const std::int32_t room = dcdRoom(ivt);
    if (dcdSize > room) {
        console.print(dcdTooBigForRoom(dcdSize, room));
        return kExitFailure;
    }
    const std::int64_t position = dcdOffset(ivtOffset, ivt);
    if (!dcdAreaInsideHeaderBuffer(position, room)) {
        console.print(dcdOutsideHeader(position, room));
        return kExitFailure;
    }
    if (!clearedAreaSparesIvtAndBootData(position, room, ivtOffset, ivt, console)) return kExitFailure;
    // Both checks bound everything below by the 4096-byte buffer.
    const auto start = static_cast<std::size_t>(position);
    const auto payloadSize = static_cast<std::size_t>(dcdSize);
    const HeaderBuffer before = buffer;
    std::fill_n(&buffer[start], static_cast<std::size_t>(room) + kDcdBlockHeaderSize, std::uint8_t{0});
    const DcdBlockHeader block = dcdBlockHeader(static_cast<std::uint32_t>(payloadSize));
    std::copy(block.begin(), block.end(), &buffer[start]);
    std::copy_n(dcdBytes.begin(), payloadSize, &buffer[start + kDcdBlockHeaderSize]);
    if (!patchSparesSignature(image, imageSize, before, buffer, ivtOffset, signedImages, console)) return kExitFailure;
    if (!closeInput(dcd, console)) return kExitFailure;

    if (mode == Mode::Write && !writeFromStart(image, buffer.data(), buffer.size(), console)) return kExitFailure;
    if (!finishImage(image, mode, console)) return kExitFailure;
    return kExitSuccess;
}

// Writes a new header at offset 0 and the DCD bytes straight behind it. All
// input is read and every limit checked before the first byte is written.
int createHeader(OpenFile& image, std::uint64_t imageSize, OpenFile& dcd, const DcdBytes& dcdBytes,
                 std::int64_t dcdSize, const HeaderBuffer& buffer, Mode mode, MessageSink& console) {
    console.print(kCreateDecision);
    if (imageSize > std::numeric_limits<std::uint32_t>::max()) {
        console.print(imageTooLargeForNewHeader(static_cast<std::int64_t>(imageSize)));
        return kExitFailure;
    }
    if (dcdSize > kCreatedDcdMaxSize) {
        console.print(dcdTooBigForNewHeader(dcdSize));
        return kExitFailure;
    }
    const auto payloadSize = static_cast<std::size_t>(dcdSize);
    std::unique_ptr<std::uint8_t[]> payload;
    if (payloadSize > 0) {
        payload.reset(new (std::nothrow) std::uint8_t[payloadSize]);
        if (!payload) {
            console.print(couldNotAlloc(dcdSize));
            return kExitFailure;
        }
        std::copy_n(dcdBytes.begin(), payloadSize, payload.get());
    }
    if (!closeInput(dcd, console)) return kExitFailure;

    BootCode bootCode{};
    std::copy_n(buffer.begin(), bootCode.size(), bootCode.begin());
    const CreatedHeader header =
        buildHeader(bootCode, static_cast<std::uint32_t>(imageSize), static_cast<std::uint32_t>(payloadSize));
    // The payload goes out first, behind the image's first 1080 bytes as they
    // were read, and leaves the stream before the header is written: a run
    // stopped in between leaves an image without IVT, never an IVT whose DCD
    // lengths count payload bytes that are not in the file.
    if (mode == Mode::Write) {
        if (payloadSize > 0) {
            HeaderBuffer withPayload = buffer;
            std::copy_n(payload.get(), payloadSize, &withPayload[kCreatedHeaderSize]);
            if (!writeFromStart(image, withPayload.data(), kCreatedHeaderSize + payloadSize, console))
                return kExitFailure;
            if (!flushOutput(image, console)) return kExitFailure;
        }
        if (!writeFromStart(image, header.data(), header.size(), console)) return kExitFailure;
    }
    if (!finishImage(image, mode, console)) return kExitFailure;
    return kExitSuccess;
}

bool isArgument(const char* argument, const char* expected) { return std::string(argument) == expected; }

// The image as the run's mode needs it. A dry run opens it read-only, and
// refuses it as a real run would when it could not be opened for writing.
std::unique_ptr<BinaryFile> openImage(const std::string& path, Mode mode, FileOpener& files) {
    if (mode == Mode::Write) return files.openForUpdate(path);
    if (!files.mayUpdate(path)) return nullptr;
    return files.openForReading(path);
}

}  // namespace

int runBootsmith(int argc, const char* const argv[], FileOpener& files, MessageSink& console) {
    if (argc == 2 && (isArgument(argv[1], "--help") || isArgument(argv[1], "-h"))) {
        console.print(kHelp);
        return kExitSuccess;
    }
    if (argc == 2 && isArgument(argv[1], "--version")) {
        console.print(kVersion);
        return kExitSuccess;
    }
    Mode mode = Mode::Write;
    Signed signedImages = Signed::Refuse;
    for (;;) {
        if (argc > 1 && mode == Mode::Write && isArgument(argv[1], "--dry-run")) {
            mode = Mode::DryRun;
        } else if (argc > 1 && signedImages == Signed::Refuse && isArgument(argv[1], "--force")) {
            signedImages = Signed::Force;
        } else {
            break;
        }
        --argc;
        ++argv;
    }
    if (argc < 3) {
        console.print(kUsage);
        return kExitFailure;
    }
    OpenFile image{argv[1], openImage(argv[1], mode, files)};
    if (!image.file) {
        console.print(couldNotOpen(image.path));
        return kExitFailure;
    }
    if (!isImageFile(image, console) || !lockImage(image, console)) return kExitFailure;
    const std::optional<std::uint64_t> imageSize = measure(image, console);
    if (!imageSize) return kExitFailure;
    if (*imageSize < kHeaderBufferSize) {
        console.print(kImageTooSmall);
        return kExitFailure;
    }

    // The DCD file is only read: a read-only file or checkout will do.
    OpenFile dcd{argv[2], files.openForReading(argv[2])};
    if (!dcd.file) {
        console.print(couldNotOpen(dcd.path));
        return kExitFailure;
    }
    if (!isDcdFile(dcd, console)) return kExitFailure;
    const std::optional<std::uint64_t> measuredDcdSize = measure(dcd, console);
    if (!measuredDcdSize) return kExitFailure;
    DcdBytes dcdBytes{};
    const std::optional<std::int64_t> readDcdSize = readDcd(dcd, *measuredDcdSize, dcdBytes, console);
    if (!readDcdSize) return kExitFailure;
    const std::int64_t dcdSize = *readDcdSize;
    if (dcdSize > kDcdSizeWarningLimit) console.print(kDcdSizeWarning);

    HeaderBuffer buffer{};
    if (!readFromStart(image, buffer.data(), buffer.size(), console)) return kExitFailure;

    const std::optional<std::size_t> ivtOffset = findIvt(buffer);
    if (ivtOffset)
        return patchHeader(image, *imageSize, dcd, dcdBytes, dcdSize, buffer, *ivtOffset, mode, signedImages, console);
    return createHeader(image, *imageSize, dcd, dcdBytes, dcdSize, buffer, mode, console);
}
