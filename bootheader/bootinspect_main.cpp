// bootinspect [--json] IMAGE: decodes and verifies the boot header of an
// image. Exit status 0: no problem found; 1: problems found; 2: usage or I/O
// error.
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "boot_inspect.h"
#include "boot_inspect_json.h"
#include "boot_inspect_text.h"
#include "command_line.h"
#include "file_read.h"
#include "host_files.h"
#include "number_text.h"
#include "printable_text.h"

namespace {

constexpr int kExitClean = 0;
constexpr int kExitProblems = 1;
constexpr int kExitUsage = 2;

const char kUsage[] = "usage: bootinspect IMAGE [--json] [--device-offset N]\n";

const char kHelp[] =
    "usage: bootinspect IMAGE [--json] [--device-offset N]\n"
    "Decodes and verifies the i.MX boot header at the start of an nb0 image: the\n"
    "IVT (at file offset 0, else 0x400), the boot data, the DCD block and its\n"
    "commands, the partition entries and the boot signature, every value read\n"
    "from the image's first 4096 bytes with the file offset it maps to; then one\n"
    "line per problem the boot ROM would have with the header.\n"
    "An image whose IVT is at file offset 0 with self - start = 0x100, 0x400 or\n"
    "0x1000 is a .imx image, written to the device at that offset: it is checked in\n"
    "that place. A plugin image's second IVT, after the plugin, is decoded too.\n"
    "\n"
    "  --json      print the same as one JSON object\n"
    "  --device-offset N\n"
    "              the image is written to the device at offset N (hex with 0x,\n"
    "              or decimal; at most 0x1000), whatever its layout says. The\n"
    "              boot devices' IVT offsets: 0 for an nb0 image (IVT at file\n"
    "              offset 0x400), 0x100 OneNAND, 0x400 SD/MMC, eMMC, SATA, NAND\n"
    "              and SPI/I2C EEPROM, 0x1000 parallel NOR and QSPI NOR (read in\n"
    "              place: no 4 KiB boot area)\n"
    "  -h, --help  show this text\n"
    "  --version   show the version\n"
    "\n"
    "Exit status: 0 no problem found, 1 problems found, 2 usage or I/O error\n"
    "(also standard output that cannot be written, a full disk).\n";

enum LongOption : int { kJsonOption = kFirstLongOnlyOption, kDeviceOffsetOption, kHelpOption, kVersionOption };

const option kOptions[] = {
    {"json", no_argument, nullptr, kJsonOption},
    {"device-offset", required_argument, nullptr, kDeviceOffsetOption},
    {"help", no_argument, nullptr, kHelpOption},
    {"version", no_argument, nullptr, kVersionOption},
    {nullptr, 0, nullptr, 0},
};

struct Arguments {
    std::string image;
    bool json = false;
    std::optional<std::uint32_t> deviceOffset;
};

void usageProblem(const std::string& problem) {
    std::fprintf(stderr, "bootinspect: %s (see bootinspect --help)\n", problem.c_str());
}

// Fills `arguments`, or returns the exit status to end with: after --help
// or --version, or on bad usage (reported).
std::optional<int> parseArguments(int argc, char* argv[], Arguments& arguments) {
    startOptionScan();
    for (int code; (code = getopt_long(argc, argv, ":h", kOptions, nullptr)) != -1;) {
        switch (code) {
            case kJsonOption:
                arguments.json = true;
                break;
            case kDeviceOffsetOption: {
                const ParsedNumber offset = parseNumber32(optarg);
                if (offset.problem != NumberProblem::None || offset.value > kMaxDeviceOffset) {
                    usageProblem("--device-offset \"" + printableText(optarg) +
                                 "\" is not a number from 0 to 0x1000 (the IVT lies at device offset 0x100, 0x400 "
                                 "or 0x1000)");
                    return kExitUsage;
                }
                arguments.deviceOffset = offset.value;
                break;
            }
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
    if (optind == argc) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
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
    options.firstBytes = kInspectReadSize;
    options.accepted = FileKinds::RegularFilesAndBlockDevices;
    FileReadResult read = readFile(path, options);
    const std::string shown = printableText(path);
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
    std::fprintf(stderr, "bootinspect: cannot read %s: %s\n", shown.c_str(), read.reason().c_str());
    return false;
}

int inspect(int argc, char* argv[]) {
    Arguments arguments;
    if (const std::optional<int> done = parseArguments(argc, argv, arguments)) return *done;
    std::string bytes;
    std::uint64_t fileSize = 0;
    if (!readBootArea(arguments.image, bytes, fileSize)) return kExitUsage;

    const InspectResult result =
        inspectBootArea(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), fileSize,
                        arguments.deviceOffset);
    const std::string out =
        arguments.json ? formatInspectJson(result, arguments.image) : formatInspectText(result, arguments.image);
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (std::fflush(stdout) != 0) return kExitUsage;
    return result.problems.empty() ? kExitClean : kExitProblems;
}

// What the C++ library throws (std::bad_alloc, above all) ends the run with
// one line, never with an abort.
int inspectReportingExceptions(int argc, char* argv[]) {
    return runReportingExceptions("bootinspect", kExitUsage, inspect, argc, argv);
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t* argv[]) { return runWithUtf8Arguments(argc, argv, inspectReportingExceptions); }
#else
int main(int argc, char* argv[]) { return inspectReportingExceptions(argc, argv); }
#endif
