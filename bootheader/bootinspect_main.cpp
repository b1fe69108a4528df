// bootinspect [--json] IMAGE: decodes and verifies the boot header of an
// image. Exit status 0: no problem found; 1: problems found; 2: usage or I/O
// error.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "boot_inspect.h"
#include "boot_inspect_json.h"
#include "boot_inspect_text.h"
#include "byte_order.h"
#include "command_line.h"
#include "hab_crypto.h"
#include "hab_event_text.h"
#include "file_read.h"
#include "host_files.h"
#include "number_text.h"
#include "printable_text.h"

namespace {

// These are the exit statuses the help text lists. kExitNotAvailable shares 2 with usage and I/O
// errors, so the status alone does not tell them apart.
constexpr int kExitClean = 0;
constexpr int kExitProblems = 1;
constexpr int kExitUsage = 2;
// With --srk-hash on a build without libcrypto.
constexpr int kExitNotAvailable = 2;

// Printed to stderr when no image is given; kHelp repeats these two lines on stdout.
const char kUsage[] =
    "usage: bootinspect IMAGE [--json] [--device-offset N] [--srk-hash FUSES]\n"
    "       bootinspect --hab-events FILE [IMAGE] [--device-offset N]\n";

const char kHelp[] =
    "usage: bootinspect IMAGE [--json] [--device-offset N] [--srk-hash FUSES]\n"
    "       bootinspect --hab-events FILE [IMAGE] [--device-offset N]\n"
    "Decodes and verifies the i.MX boot header at the start of an nb0 image: the\n"
    "IVT (at file offset 0, else 0x400), the boot data, the DCD block and its\n"
    "commands, the partition entries and the boot signature, every value read\n"
    "from the image's first 4096 bytes with the file offset it maps to; then one\n"
    "line per problem the boot ROM would have with the header.\n"
    "An image whose IVT is at file offset 0 with self - start = 0x100, 0x400 or\n"
    "0x1000 is a .imx image, written to the device at that offset: it is checked in\n"
    "that place. A plugin image's second IVT, after the plugin, is decoded too.\n"
    "A signed image's CSF (where csf points, within what the boot data says the\n"
    "boot ROM loads, at most 256 MiB) is decoded: its commands, SRK table,\n"
    "certificates, and which signed blocks take in the IVT, boot data, DCD and\n"
    "entry.\n"
    "\n"
    "  --json      print the same as one JSON object\n"
    "  --device-offset N\n"
    "              the image is written to the device at offset N (hex with 0x,\n"
    "              or decimal; at most 0x1000), whatever its layout says. The\n"
    "              boot devices' IVT offsets: 0 for an nb0 image (IVT at file\n"
    "              offset 0x400), 0x100 OneNAND, 0x400 SD/MMC, eMMC, SATA, NAND\n"
    "              and SPI/I2C EEPROM, 0x1000 parallel NOR and QSPI NOR (read in\n"
    "              place: no 4 KiB boot area)\n"
    "  --srk-hash FUSES\n"
    "              check the image as the boot ROM does against the SRK hash in\n"
    "              the fuses: FUSES is the signing tool's fuse file (32 bytes) or\n"
    "              the eight 32-bit fuse words as fuse prog takes them\n"
    "              (0x...,0x...). Prints \"HAB check: authentic\" or the first\n"
    "              check that fails with the HAB event the ROM logs\n"
    "  --hab-events FILE\n"
    "              decode a board's HAB event log (U-Boot's hab_status output, or\n"
    "              the raw event records): each event's status, reason, context,\n"
    "              engine and data; with IMAGE, the failing command found in its\n"
    "              CSF, and what went wrong in a sentence\n"
    "  -h, --help  show this text\n"
    "  --version   show the version\n"
    "\n"
    "Exit status: 0 no problem found (and, with --srk-hash, authentic; with\n"
    "--hab-events, no failure or warning event), 1 problems found, not authentic\n"
    "or a failure event, 2 usage or I/O error (also standard output that cannot\n"
    "be written, a full disk), or --srk-hash in a build without libcrypto.\n";

// Codes for the options without a short form start at kFirstLongOnlyOption and follow in this
// order.
enum LongOption : int {
    kJsonOption = kFirstLongOnlyOption,
    kDeviceOffsetOption,
    kSrkHashOption,
    kHabEventsOption,
    kHelpOption,
    kVersionOption
};

// The all-null entry ends the table for getopt_long. Since every flag pointer is null, each match
// returns its LongOption code.
const option kOptions[] = {
    {"json", no_argument, nullptr, kJsonOption},
    {"device-offset", required_argument, nullptr, kDeviceOffsetOption},
    {"srk-hash", required_argument, nullptr, kSrkHashOption},
    {"hab-events", required_argument, nullptr, kHabEventsOption},
    {"help", no_argument, nullptr, kHelpOption},
    {"version", no_argument, nullptr, kVersionOption},
    {nullptr, 0, nullptr, 0},
};

struct Arguments {
    // Stays empty when only --hab-events is given; explainEvents tests it to decide whether to
    // inspect an image.
    std::string image;
    bool json = false;
    // When unset, inspectBootArea takes the placement from the image's own layout.
    std::optional<std::uint32_t> deviceOffset;
    std::optional<std::string> srkHash;  // as given: a fuse file or eight words
    std::optional<std::string> habEvents;  // the event log's path
};

// Each usage problem is one stderr line that points at --help.
void usageProblem(const std::string& problem) {
    std::fprintf(stderr, "bootinspect: %s (see bootinspect --help)\n", problem.c_str());
}

// Fills `arguments`, or returns the exit status to end with: after --help
// or --version, or on bad usage (reported).
std::optional<int> parseArguments(int argc, char* argv[], Arguments& arguments) {
    startOptionScan();
    // The leading ':' in the optstring stops getopt_long from printing its own errors. It returns
    // ':' for a missing argument, which the default case then reports through refusedOption.
    for (int code; (code = getopt_long(argc, argv, ":h", kOptions, nullptr)) != -1;) {
        switch (code) {
            case kJsonOption:
                arguments.json = true;
                break;
            case kDeviceOffsetOption: {
                const ParsedNumber offset = parseNumber32(optarg);
                // A number that fails to parse and one above kMaxDeviceOffset get the same
                // message; 0 is accepted.
                if (offset.problem != NumberProblem::None || offset.value > kMaxDeviceOffset) {
                    usageProblem("--device-offset \"" + printableText(optarg) +
                                 "\" is not a number from 0 to 0x1000 (the IVT lies at device offset 0x100, 0x400 "
                                 "or 0x1000)");
                    return kExitUsage;
                }
                arguments.deviceOffset = offset.value;
                break;
            }
            case kSrkHashOption:
                arguments.srkHash = optarg;
                break;
            case kHabEventsOption:
                arguments.habEvents = optarg;
                break;
            // -h and --help print the help and end with status 0 at once, and arguments after them
            // are not checked.
            case 'h':
            case kHelpOption:
                std::fputs(kHelp, stdout);
                return kExitClean;
            case kVersionOption:
                std::fputs(versionText("bootinspect").c_str(), stdout);
                return kExitClean;
            default:
                usageProblem(refusedOption(code, argv));
                return kExitUsage;
        }
    }
    // With --hab-events the image is optional; without that option, a missing image prints the
    // short usage and exits with 2.
    if (optind == argc && arguments.habEvents) return std::nullopt;  // the log alone
    if (optind == argc) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    // Exactly one operand is accepted as the image.
    if (argc - optind > 1) {
        usageProblem("more than one image given");
        return kExitUsage;
    }
    arguments.image = argv[optind];
    return std::nullopt;
}

// Reads the file's size and its first 64 KiB (all of it when shorter): the
// boot area, and what a plugin loads behind it.
// An image is a regular file or a block device (an SD card).
bool readBootArea(const std::string& path, std::string& bytes, std::uint64_t& fileSize) {
    FileReadOptions options;
    // The first read is bounded by kInspectReadSize; readLoad may read further later.
    options.firstBytes = kInspectReadSize;
    options.accepted = FileKinds::RegularFilesAndBlockDevices;
    FileReadResult read = readFile(path, options);
    const std::string shown = printableText(path);
    // A directory gets its own message, checked before the failure kind.
    if (read.isFolder) {
        std::fprintf(stderr, "bootinspect: %s: is a directory\n", shown.c_str());
        return false;
    }
    switch (read.failure) {
        case FileReadFailure::None:
            bytes = std::move(read.bytes);
            fileSize = read.fileSize;
            return true;
        case FileReadFailure::Open:
            std::fprintf(stderr, "bootinspect: cannot open %s: %s\n", shown.c_str(), read.reason().c_str());
            return false;
        case FileReadFailure::Kind:
            std::fprintf(stderr, "bootinspect: %s: is %s, not a regular file or a block device\n", shown.c_str(),
                         fileKindName(read.kind));
            return false;
        case FileReadFailure::Measure:
            std::fprintf(stderr, "bootinspect: cannot measure %s\n", shown.c_str());
            return false;
        case FileReadFailure::TooLarge:  // no size limit is set
        case FileReadFailure::Read:
            break;
    }
    // Read and TooLarge reach this shared "cannot read" line after the switch.
    std::fprintf(stderr, "bootinspect: cannot read %s: %s\n", shown.c_str(), read.reason().c_str());
    return false;
}

// The eight fuse words "0x...,0x..." (commas or spaces between them), each
// stored little-endian as the fuse file holds them.
std::optional<SrkHash> parseFuseWords(const std::string& text) {
    // `hash` starts zeroed and `count` tracks the words stored. Word n goes into bytes 4n to 4n+3,
    // so a first word 0x11223344 fills bytes 0 to 3 with 44 33 22 11.
    SrkHash hash{};
    std::size_t count = 0;
    std::string word;
    const auto take = [&]() {
        // An empty word comes from consecutive separators, as in ", ", and is skipped, not
        // counted.
        if (word.empty()) return true;
        const ParsedNumber value = parseNumber32(word);
        // A ninth word is refused before it could be stored past the 32 bytes.
        if (value.problem != NumberProblem::None || count == 8) return false;
        storeLe32(&hash[4 * count++], value.value);
        word.clear();
        return true;
    };
    for (char c : text) {
        if (c == ',' || c == ' ' || c == '\t') {
            if (!take()) return std::nullopt;
        } else {
            word += c;
        }
    }
    // The last word has no separator after it, so take() runs once more here. Fewer than eight
    // words fail.
    if (!take() || count != 8) return std::nullopt;
    return hash;
}

// --srk-hash: a fuse file of 32 bytes as the signing tool writes it, or the
// eight words. Reports and returns none when it is neither.
std::optional<SrkHash> readSrkHash(const std::string& given) {
    // Only a path to a regular file is read as a fuse file. Anything else, a missing path
    // included, is parsed as words and gets the word parser's message.
    if (fileKindAt(given) == FileKind::Regular) {
        FileReadOptions options;
        // Caps the read at 4096 bytes; only a file of exactly 32 bytes is taken as a fuse file.
        options.sizeLimit = 4096;
        const FileReadResult read = readFile(given, options);
        if (read.ok() && read.bytes.size() == 32) {
            SrkHash hash{};
            std::copy(read.bytes.begin(), read.bytes.end(), hash.begin());
            return hash;
        }
        usageProblem("--srk-hash file " + printableText(given) +
                     " is not a fuse file of 32 bytes (the SRK table hash as the signing tool writes it)");
        return std::nullopt;
    }
    if (std::optional<SrkHash> words = parseFuseWords(given)) return words;
    usageProblem("--srk-hash \"" + printableText(given) +
                 "\" is neither a fuse file nor eight 32-bit words (0x...,0x..., as fuse prog takes them)");
    return std::nullopt;
}

// A signed image's CSF comes after the image: when it lies past the first
// 64 KiB, what the boot data says the ROM loads is read (at most 256 MiB).
bool readLoad(const std::string& path, const InspectResult& first, std::string& bytes, std::uint64_t& fileSize) {
    // There is nothing more to read unless an IVT exists and its csf word points past the bytes
    // already read.
    if (!first.ivt || first.ivt->csf != CsfContent::NotRead) return true;
    const std::optional<std::uint64_t> loadEnd = loadEndOffset(first);
    // The target is the larger of the boot data's load end and csfOffset + 0x2000, then capped by
    // the file size and kInspectLoadLimit. For example, csfOffset 0x20000 with no load end wants
    // 0x22000 bytes.
    std::uint64_t want = std::max<std::uint64_t>(loadEnd.value_or(0),
                                                 static_cast<std::uint64_t>(first.ivt->csfOffset) + 0x2000);
    want = std::min<std::uint64_t>({want, fileSize, kInspectLoadLimit});
    // The cap can fall at or below the first read, in which case the bytes already read are kept.
    if (want <= bytes.size()) return true;
    FileReadOptions options;
    options.firstBytes = static_cast<std::size_t>(want);
    options.accepted = FileKinds::RegularFilesAndBlockDevices;
    // The file is read again from its start, and the result replaces both the first read's bytes
    // and its size.
    FileReadResult read = readFile(path, options);
    if (!read.ok()) {
        std::fprintf(stderr, "bootinspect: cannot read %s: %s\n", printableText(path).c_str(), read.reason().c_str());
        return false;
    }
    bytes = std::move(read.bytes);
    fileSize = read.fileSize;
    return true;
}

int exitStatus(const InspectResult& result, const HabReport& hab) {
    // A requested check that cannot run gives 2 even when problems exist, and a verdict that is
    // not authentic gives 1. Only when neither applies do the header problems decide.
    if (hab.verificationAsked && !hab.verificationAvailable) return kExitNotAvailable;
    if (hab.verificationAsked && !hab.verdict.authentic) return kExitProblems;
    return result.problems.empty() ? kExitClean : kExitProblems;
}

// --hab-events: the log read whole (at most 1 MiB), its events decoded and,
// with the image, held against its CSF.
int explainEvents(const Arguments& arguments) {
    FileReadOptions options;
    // The log is read whole, up to 1 MiB; a larger log is refused with its own wording.
    options.sizeLimit = 1u << 20;
    const FileReadResult log = readFile(*arguments.habEvents, options);
    if (!log.ok()) {
        std::fprintf(stderr, "bootinspect: cannot read the HAB event log %s: %s\n",
                     printableText(*arguments.habEvents).c_str(),
                     log.failure == FileReadFailure::TooLarge ? "larger than 1 MiB" : log.reason().c_str());
        return kExitUsage;
    }
    const std::vector<HabEventRecord> records = readHabEvents(log.bytes);
    std::string bytes;
    std::uint64_t fileSize = 0;
    std::optional<InspectResult> image;
    if (!arguments.image.empty()) {
        if (!readBootArea(arguments.image, bytes, fileSize)) return kExitUsage;
        // The lambda reads `bytes` when it is called, so the call after readLoad sees the longer
        // buffer.
        const auto inspectBytes = [&]() {
            return inspectBootArea(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), fileSize,
                                   arguments.deviceOffset);
        };
        image = inspectBytes();
        const std::size_t firstRead = bytes.size();
        if (!readLoad(arguments.image, *image, bytes, fileSize)) return kExitUsage;
        // The image is inspected again only when readLoad read more, so that a CSF past the first
        // read is decoded.
        if (bytes.size() != firstRead) image = inspectBytes();
    }
    // Without an image, formatHabEvents gets a null result and an empty byte span.
    const std::string out = formatHabEvents(records, image ? &*image : nullptr,
                                            reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    std::fwrite(out.data(), 1, out.size(), stdout);
    // A failed flush, such as on a full disk, ends with 2 even though the text was formed.
    if (std::fflush(stdout) != 0) return kExitUsage;
    // Any record with a fault text or a non-success status ends the run with 1; an empty log ends
    // with 0.
    for (const HabEventRecord& record : records)
        if (!record.fault.empty() || record.event.status != kHabSuccess) return kExitProblems;
    return kExitClean;
}

int inspect(int argc, char* argv[]) {
    Arguments arguments;
    // parseArguments returns a status only when the run should end right there.
    if (const std::optional<int> done = parseArguments(argc, argv, arguments)) return *done;
    // The event log takes over the run, and --json and --srk-hash are not used on that path.
    if (arguments.habEvents) return explainEvents(arguments);
    std::optional<SrkHash> fuses;
    // The fuses are parsed before the image is opened, so a bad --srk-hash ends with 2 without
    // reading the image.
    if (arguments.srkHash && !(fuses = readSrkHash(*arguments.srkHash))) return kExitUsage;
    std::string bytes;
    std::uint64_t fileSize = 0;
    if (!readBootArea(arguments.image, bytes, fileSize)) return kExitUsage;
    const auto inspectBytes = [&]() {
        return inspectBootArea(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), fileSize,
                               arguments.deviceOffset);
    };
    InspectResult result = inspectBytes();
    const std::size_t firstRead = bytes.size();
    if (!readLoad(arguments.image, result, bytes, fileSize)) return kExitUsage;
    if (bytes.size() != firstRead) result = inspectBytes();

    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    HabReport hab;
    // The certificates are described whether or not a verification was asked for.
    hab.certificates = describeCertificates(result, data, bytes.size());
    hab.verificationAsked = fuses.has_value();
    hab.verificationAvailable = habCryptoAvailable();
    // The verdict keeps its default without fuses or without libcrypto; exitStatus checks the two
    // flags first, so that default is not read then.
    if (fuses && hab.verificationAvailable) hab.verdict = verifyImage(result, data, bytes.size(), *fuses);
    // The image path is passed as given: the JSON form writes it as a JSON string and the text
    // form through printableText.
    const std::string out = arguments.json ? formatInspectJson(result, arguments.image, hab)
                                           : formatInspectText(result, arguments.image, hab);
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (std::fflush(stdout) != 0) return kExitUsage;
    return exitStatus(result, hab);
}

// What the C++ library throws (std::bad_alloc, above all) ends the run with
// one line, never with an abort.
int inspectReportingExceptions(int argc, char* argv[]) {
    // An exception ends the run with status 2, the same as a usage or I/O error.
    return runReportingExceptions("bootinspect", kExitUsage, inspect, argc, argv);
}

}  // namespace

#ifdef _WIN32
// On Windows the wide arguments are converted to UTF-8 before the same run.
int wmain(int argc, wchar_t* argv[]) { return runWithUtf8Arguments(argc, argv, inspectReportingExceptions); }
#else
int main(int argc, char* argv[]) { return inspectReportingExceptions(argc, argv); }
#endif
