// dcdcompile TEXT OUT: compiles a text DCD into the binary DCD file that
// bootsmith takes. dcdcompile --decompile DCD.bin: prints a binary DCD file
// as text. Exit status 0: done; 1: errors in the input, nothing written;
// 2: usage or I/O error.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "command_line.h"
#include "dcd_text.h"
#include "file_read.h"
#include "host_files.h"

namespace fs = std::filesystem;

namespace {

constexpr int kExitDone = 0;
constexpr int kExitInputErrors = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "usage: dcdcompile TEXT OUT         compile a text DCD into a binary DCD file\n"
    "       dcdcompile --decompile DCD  print a binary DCD file as text\n";

const char kHelp[] =
    "usage: dcdcompile TEXT OUT         compile a text DCD into a binary DCD file\n"
    "       dcdcompile --decompile DCD  print a binary DCD file as text\n"
    "Turns a DCD written as text, one \"DATA 4 ADDRESS VALUE\" line per register\n"
    "write, into the binary DCD file that bootsmith writes into an nb0 image's boot\n"
    "header (8-byte address/value pairs, big-endian), and such a file back into\n"
    "text. Every error of the text is reported as FILE:LINE; OUT is written only\n"
    "when there is none, through a temporary file renamed over it, so OUT is\n"
    "either untouched or whole (and on the storage when dcdcompile reports it).\n"
    "\n"
    "  --decompile DCD  print the binary DCD file DCD as text\n"
    "  -h, --help       show this text\n"
    "  --version        show the version\n"
    "\n"
    "Exit status: 0 done, 1 errors in the input (nothing written), 2 usage or I/O\n"
    "error.\n";

enum LongOption : int { kDecompileOption = kFirstLongOnlyOption, kHelpOption, kVersionOption };

const option kOptions[] = {
    {"decompile", no_argument, nullptr, kDecompileOption},
    {"help", no_argument, nullptr, kHelpOption},
    {"version", no_argument, nullptr, kVersionOption},
    {nullptr, 0, nullptr, 0},
};

std::string systemError() { return errno != 0 ? std::strerror(errno) : "unknown error"; }

bool readWholeFile(const std::string& path, std::string& contents) {
    FileReadResult read = readFile(path);
    if (read.ok()) {
        contents = std::move(read.bytes);
        return true;
    }
    if (read.isFolder) {
        std::fprintf(stderr, "dcdcompile: %s: is a directory\n", path.c_str());
    } else {
        const char* step = read.failure == FileReadFailure::Open ? "open" : "read";
        std::fprintf(stderr, "dcdcompile: cannot %s %s: %s\n", step, path.c_str(), read.reason().c_str());
    }
    return false;
}

// A name for a new file in the same folder as `target`, so that the rename
// into place never crosses file systems.
bool freshTemporaryPath(const fs::path& target, fs::path& temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = target;
        candidate.replace_filename(
            pathFromUtf8("." + utf8FromPath(target.filename()) + ".dcdcompile-" + std::to_string(attempt)));
        std::error_code ec;
        if (!fs::exists(candidate, ec) && !ec) {
            temporary = candidate;
            return true;
        }
    }
    return false;
}

// The bytes into a new file, on the storage before it is closed.
bool writeDurably(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    errno = 0;
    std::FILE* out = openFile(path, "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "dcdcompile: cannot create %s: %s\n", path.c_str(), systemError().c_str());
        return false;
    }
    errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() && syncFile(out);
    const int writeError = errno;
    const bool closed = std::fclose(out) == 0;
    if (written && closed) return true;
    if (!written) errno = writeError;
    std::fprintf(stderr, "dcdcompile: cannot write %s: %s\n", path.c_str(), systemError().c_str());
    return false;
}

// Writes `bytes` to a temporary file next to `path` and renames it into
// place, so that `path` is either untouched or complete; the file and then
// the rename are synced, so a reported success survives a power cut.
bool writeFileInPlace(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const fs::path target = pathFromUtf8(path);
    fs::path temporaryPath;
    if (!freshTemporaryPath(target, temporaryPath)) {
        std::fprintf(stderr, "dcdcompile: cannot find a free temporary name next to %s\n", path.c_str());
        return false;
    }
    const std::string temporary = utf8FromPath(temporaryPath);
    std::error_code ec;
    if (!writeDurably(temporary, bytes)) {
        fs::remove(temporaryPath, ec);
        return false;
    }
    std::string problem;
    if (!replaceFile(temporary, path, problem)) {
        std::fprintf(stderr, "dcdcompile: cannot rename %s to %s: %s\n", temporary.c_str(), path.c_str(),
                     problem.c_str());
        fs::remove(temporaryPath, ec);
        return false;
    }
    const fs::path parent = target.parent_path();
    const std::string folder = parent.empty() ? "." : utf8FromPath(parent);
    if (!syncFolder(folder, problem)) {
        std::fprintf(stderr, "dcdcompile: %s is written, but the folder %s could not be synced: %s\n", path.c_str(),
                     folder.c_str(), problem.c_str());
        return false;
    }
    return true;
}

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::exists(pathFromUtf8(b), ec) && fs::equivalent(pathFromUtf8(a), pathFromUtf8(b), ec);
}

void printMessages(const std::string& file, const std::vector<DcdTextMessage>& messages, const char* kind) {
    for (const DcdTextMessage& message : messages)
        std::fprintf(stderr, "%s\n", formatDcdTextMessage(file, message, kind).c_str());
}

int compile(const std::string& textPath, const std::string& outPath) {
    if (sameFile(textPath, outPath)) {
        std::fprintf(stderr, "dcdcompile: %s is the text file itself; give another output file\n", outPath.c_str());
        return kExitUsage;
    }
    std::string text;
    if (!readWholeFile(textPath, text)) return kExitUsage;
    const DcdCompileResult result = compileDcdText(text);
    printMessages(textPath, result.notes, "note");
    printMessages(textPath, result.errors, "");
    if (!result.errors.empty()) {
        std::fprintf(stderr, "dcdcompile: %zu error%s in %s; %s not written\n", result.errors.size(),
                     result.errors.size() == 1 ? "" : "s", textPath.c_str(), outPath.c_str());
        return kExitInputErrors;
    }
    printMessages(textPath, result.warnings, "warning");
    if (!writeFileInPlace(outPath, result.bytes)) return kExitUsage;
    std::printf("%s: %zu address/value pairs, %zu bytes\n", outPath.c_str(), result.bytes.size() / kDcdPairSize,
                result.bytes.size());
    return kExitDone;
}

int decompile(const std::string& dcdPath) {
    std::string contents;
    if (!readWholeFile(dcdPath, contents)) return kExitUsage;
    const DcdDecompileResult result =
        decompileDcd(reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size());
    for (const std::string& error : result.errors) std::fprintf(stderr, "%s: %s\n", dcdPath.c_str(), error.c_str());
    if (!result.errors.empty()) return kExitInputErrors;
    std::fwrite(result.text.data(), 1, result.text.size(), stdout);
    return std::fflush(stdout) == 0 ? kExitDone : kExitUsage;
}

int dcdcompile(int argc, char* argv[]) {
    bool decompiling = false;
    startOptionScan();
    for (int code; (code = getopt_long(argc, argv, ":h", kOptions, nullptr)) != -1;) {
        switch (code) {
            case kDecompileOption:
                decompiling = true;
                break;
            case 'h':
            case kHelpOption:
                std::fputs(kHelp, stdout);
                return kExitDone;
            case kVersionOption:
                std::fputs(versionText("dcdcompile").c_str(), stdout);
                return kExitDone;
            default:
                std::fprintf(stderr, "dcdcompile: %s (see dcdcompile --help)\n", refusedOption(code, argv).c_str());
                return kExitUsage;
        }
    }
    const std::vector<std::string> files(argv + optind, argv + argc);
    if (decompiling && files.size() == 1) return decompile(files[0]);
    if (!decompiling && files.size() == 2) return compile(files[0], files[1]);
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t* argv[]) { return runWithUtf8Arguments(argc, argv, dcdcompile); }
#else
int main(int argc, char* argv[]) { return dcdcompile(argc, argv); }
#endif
