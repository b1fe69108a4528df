// dcdcompile TEXT OUT: compiles a text DCD into the binary DCD file that
// bootsmith takes. dcdcompile --decompile DCD.bin: prints a binary DCD file
// as text. Exit status 0: done; 1: errors in the input, nothing written;
// 2: usage or I/O error.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "dcd_text.h"
#include "file_read.h"

namespace fs = std::filesystem;

namespace {

constexpr int kExitDone = 0;
constexpr int kExitInputErrors = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "usage: dcdcompile TEXT OUT         compile a text DCD into a binary DCD file\n"
    "       dcdcompile --decompile DCD  print a binary DCD file as text\n";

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
        candidate.replace_filename("." + target.filename().string() + ".dcdcompile-" + std::to_string(attempt));
        std::error_code ec;
        if (!fs::exists(candidate, ec) && !ec) {
            temporary = candidate;
            return true;
        }
    }
    return false;
}

// Writes `bytes` to a temporary file next to `path` and renames it into
// place, so that `path` is either untouched or complete.
bool writeFileInPlace(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    fs::path temporary;
    if (!freshTemporaryPath(fs::path(path), temporary)) {
        std::fprintf(stderr, "dcdcompile: cannot find a free temporary name next to %s\n", path.c_str());
        return false;
    }
    errno = 0;
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
        std::fprintf(stderr, "dcdcompile: cannot create %s: %s\n", temporary.string().c_str(), systemError().c_str());
        return false;
    }
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    std::error_code ec;
    if (!out) {
        std::fprintf(stderr, "dcdcompile: cannot write %s: %s\n", temporary.string().c_str(), systemError().c_str());
        fs::remove(temporary, ec);
        return false;
    }
    fs::rename(temporary, path, ec);
    if (ec) {
        std::fprintf(stderr, "dcdcompile: cannot rename %s to %s: %s\n", temporary.string().c_str(), path.c_str(),
                     ec.message().c_str());
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::exists(b, ec) && fs::equivalent(a, b, ec);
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

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 2 && arguments[0] == "--decompile") return decompile(arguments[1]);
    if (arguments.size() == 2 && arguments[0].rfind("-", 0) != 0 && arguments[1].rfind("-", 0) != 0)
        return compile(arguments[0], arguments[1]);
    std::fputs(kUsage, stderr);
    return kExitUsage;
}
