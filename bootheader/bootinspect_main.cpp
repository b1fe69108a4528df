// bootinspect IMAGE [--json]: decodes and verifies the boot header of an
// image. Exit status 0: no problem found; 1: problems found; 2: usage or I/O
// error.
#include <cstdio>
#include <string>
#include <utility>

#include "boot_inspect.h"
#include "boot_inspect_json.h"
#include "boot_inspect_text.h"
#include "file_read.h"

namespace {

constexpr int kExitClean = 0;
constexpr int kExitProblems = 1;
constexpr int kExitUsage = 2;

const char kUsage[] = "usage: bootinspect IMAGE [--json]\n";

struct Arguments {
    std::string image;
    bool json = false;
};

bool parseArguments(int argc, char** argv, Arguments& arguments) {
    bool haveImage = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--json") {
            arguments.json = true;
        } else if (argument.size() > 1 && argument[0] == '-') {
            std::fprintf(stderr, "bootinspect: unknown option %s\n", argument.c_str());
            return false;
        } else if (haveImage) {
            std::fprintf(stderr, "bootinspect: more than one image given\n");
            return false;
        } else {
            arguments.image = argument;
            haveImage = true;
        }
    }
    return haveImage;
}

// Reads the file's size and its first 4096 bytes (all of it when shorter).
bool readBootArea(const std::string& path, std::string& bytes, std::uint64_t& fileSize) {
    FileReadOptions options;
    options.firstBytes = kHeaderBufferSize;
    FileReadResult read = readFile(path, options);
    if (read.isFolder) {
        std::fprintf(stderr, "bootinspect: %s: is a directory\n", path.c_str());
        return false;
    }
    switch (read.failure) {
        case FileReadFailure::None:
            bytes = std::move(read.bytes);
            fileSize = read.fileSize;
            return true;
        case FileReadFailure::Open:
            std::fprintf(stderr, "bootinspect: cannot open %s: %s\n", path.c_str(), read.reason().c_str());
            return false;
        case FileReadFailure::Measure:
            std::fprintf(stderr, "bootinspect: cannot measure %s\n", path.c_str());
            return false;
        case FileReadFailure::Read:
            break;
    }
    std::fprintf(stderr, "bootinspect: cannot read %s: %s\n", path.c_str(), read.reason().c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    if (!parseArguments(argc, argv, arguments)) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    std::string bytes;
    std::uint64_t fileSize = 0;
    if (!readBootArea(arguments.image, bytes, fileSize)) return kExitUsage;

    const InspectResult result =
        inspectBootArea(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), fileSize);
    const std::string out =
        arguments.json ? formatInspectJson(result, arguments.image) : formatInspectText(result, arguments.image);
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (std::fflush(stdout) != 0) return kExitUsage;
    return result.problems.empty() ? kExitClean : kExitProblems;
}
