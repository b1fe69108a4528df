// dcdcompile TEXT OUT: compiles a text DCD into the binary DCD file that
// bootsmith takes. dcdcompile --decompile DCD.bin: prints a binary DCD file
// as text. Exit status 0: done; 1: errors in the input, nothing written;
// 2: usage or I/O error.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "dcd_text.h"
#include "file_read.h"
#include "printable_text.h"
#include "temporary_file.h"

namespace fs = std::filesystem;

namespace {

constexpr int kExitDone = 0;
constexpr int kExitInputErrors = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "usage: dcdcompile TEXT OUT         compile a text DCD into a binary DCD file\n"
    "       dcdcompile --decompile DCD  print a binary DCD file as text\n";

std::string systemError() { return errno != 0 ? std::strerror(errno) : "unknown error"; }

// What one kind of input file is, for the too-large message.
struct InputKind {
    const char* what;  // "a text DCD"
    std::size_t maxBytes;
    const char* why;  // "" or ", the size of the boot area"
};

constexpr InputKind kTextDcd{"a text DCD", kDcdTextMaxBytes, ""};
constexpr InputKind kDcdFile{"a DCD file", kDcdFileMaxBytes, ", the size of the boot area"};

bool readWholeFile(const std::string& path, const InputKind& kind, std::string& contents) {
    FileReadOptions options;
    options.sizeLimit = kind.maxBytes;
    FileReadResult read = readFile(path, options);
    if (read.ok()) {
        contents = std::move(read.bytes);
        return true;
    }
    const std::string shown = printableText(path);
    if (read.isFolder) {
        std::fprintf(stderr, "dcdcompile: %s: is a directory\n", shown.c_str());
    } else if (read.failure == FileReadFailure::Kind) {
        std::fprintf(stderr, "dcdcompile: %s: is %s, not a regular file\n", shown.c_str(), fileKindName(read.kind));
    } else if (read.failure == FileReadFailure::TooLarge) {
        std::fprintf(stderr, "dcdcompile: %s: too large: %s may have at most %zu bytes%s\n", shown.c_str(), kind.what,
                     kind.maxBytes, kind.why);
    } else {
        const char* step = read.failure == FileReadFailure::Open ? "open" : "read";
        std::fprintf(stderr, "dcdcompile: cannot %s %s: %s\n", step, shown.c_str(), read.reason().c_str());
    }
    return false;
}

// Writes `bytes` to a new temporary file next to `path` and renames it over
// `path`, so that `path` is either untouched or complete. The temporary
// file is removed on every way out before the rename.
bool writeFileInPlace(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    TemporaryFile temporary;
    std::string problem;
    if (!temporary.create(path, "dcdcompile", problem)) {
        std::fprintf(stderr, "dcdcompile: cannot create a temporary file next to %s: %s\n", printableText(path).c_str(),
                     problem.c_str());
        return false;
    }
    errno = 0;
    const bool written =
        std::fwrite(bytes.data(), 1, bytes.size(), temporary.stream()) == bytes.size() && temporary.close();
    if (!written) {
        std::fprintf(stderr, "dcdcompile: cannot write %s: %s\n", printableText(temporary.path()).c_str(),
                     systemError().c_str());
        return false;
    }
    const std::string shownTemporary = printableText(temporary.path());
    if (!temporary.renameOver(path, problem)) {
        std::fprintf(stderr, "dcdcompile: cannot rename %s to %s: %s\n", shownTemporary.c_str(),
                     printableText(path).c_str(), problem.c_str());
        return false;
    }
    return true;
}

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

void printLine(std::FILE* stream, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
}

void printMessages(const std::string& file, const std::vector<DcdTextMessage>& messages, const char* kind) {
    for (const DcdTextMessage& message : messages) printLine(stderr, formatDcdTextMessage(file, message, kind));
}

int compile(const std::string& textPath, const std::string& outPath) {
    if (sameFile(textPath, outPath)) {
        std::fprintf(stderr, "dcdcompile: %s is the text file itself; give another output file\n",
                     printableText(outPath).c_str());
        return kExitUsage;
    }
    std::string text;
    if (!readWholeFile(textPath, kTextDcd, text)) return kExitUsage;
    const DcdCompileResult result = compileDcdText(text);
    printMessages(textPath, result.notes, "note");
    printMessages(textPath, result.errors, "");
    if (!result.errors.empty()) {
        std::fprintf(stderr, "dcdcompile: %zu error%s in %s; %s not written\n", result.errors.size(),
                     result.errors.size() == 1 ? "" : "s", printableText(textPath).c_str(),
                     printableText(outPath).c_str());
        return kExitInputErrors;
    }
    printMessages(textPath, result.warnings, "warning");
    if (!writeFileInPlace(outPath, result.bytes)) return kExitUsage;
    std::printf("%s: %zu address/value pairs, %zu bytes\n", printableText(outPath).c_str(),
                result.bytes.size() / kDcdPairSize, result.bytes.size());
    return kExitDone;
}

int decompile(const std::string& dcdPath) {
    std::string contents;
    if (!readWholeFile(dcdPath, kDcdFile, contents)) return kExitUsage;
    const DcdDecompileResult result =
        decompileDcd(reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size());
    for (const std::string& error : result.errors) printLine(stderr, printableText(dcdPath) + ": " + error);
    if (!result.errors.empty()) return kExitInputErrors;
    std::fwrite(result.text.data(), 1, result.text.size(), stdout);
    return std::fflush(stdout) == 0 ? kExitDone : kExitUsage;
}

int runDcdcompile(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 2 && arguments[0] == "--decompile") return decompile(arguments[1]);
    if (arguments.size() == 2 && arguments[0].rfind("-", 0) != 0 && arguments[1].rfind("-", 0) != 0)
        return compile(arguments[0], arguments[1]);
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

}  // namespace

// What the standard library throws (std::bad_alloc, above all) ends the run
// with one line, never with an abort.
int main(int argc, char** argv) {
    try {
        return runDcdcompile(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("dcdcompile: out of memory\n", stderr);
    } catch (const std::exception& error) {
        std::fputs("dcdcompile: ", stderr);
        writePrintable(stderr, error.what());
        std::fputc('\n', stderr);
    }
    return kExitUsage;
}
