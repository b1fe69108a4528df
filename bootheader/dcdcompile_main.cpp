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
#include "preprocessor.h"
#include "uboot_tree.h"
#include "printable_text.h"
#include "temporary_file.h"
#include "text_encoding.h"

namespace fs = std::filesystem;

namespace {

// Three exit statuses only. 1 means the input itself was refused and OUT was not touched. 2 covers
// everything else that stops the run: bad options, files that cannot be read or written, a failed
// flush of standard output, and a missing or broken preprocessor.
constexpr int kExitDone = 0;
constexpr int kExitInputErrors = 1;
constexpr int kExitUsage = 2;

// Printed to standard error when the number of file arguments does not fit the mode. kHelp opens
// with the same lines, so a change to the options must be made in both strings.
const char kUsage[] =
    "usage: dcdcompile [--hex] [--block]\n"
    "                  [--cpp|--uboot DIR [-I DIR] [-D NAME[=VALUE]] [--include FILE]]\n"
    "                  TEXT OUT\n"
    "                                   compile a text DCD into a binary DCD file\n"
    "       dcdcompile --decompile DCD  print a binary DCD file as text\n";

const char kHelp[] =
    "usage: dcdcompile [--hex] [--block]\n"
    "                  [--cpp|--uboot DIR [-I DIR] [-D NAME[=VALUE]] [--include FILE]]\n"
    "                  TEXT OUT\n"
    "                                   compile a text DCD into a binary DCD file\n"
    "       dcdcompile --decompile DCD  print a binary DCD file as text\n"
    "Turns a DCD written as text, one \"DATA 4 ADDRESS VALUE\" line per register\n"
    "write, into the binary DCD file that bootsmith writes into an nb0 image's boot\n"
    "header (8-byte address/value pairs, big-endian), and such a file back into\n"
    "text. With --block, the text may also hold SET_BIT, CLR_BIT, CHECK_BITS_SET,\n"
    "CHECK_BITS_CLR (each \"KEYWORD 4 ADDRESS MASK\") and NOP lines, and the result\n"
    "is a whole DCD block (header 0xD2 and commands) as U-Boot's mkimage writes it. Every error of the text is reported as FILE:LINE; OUT is written only\n"
    "when there is none, through a temporary file renamed over it, so OUT is\n"
    "either untouched or whole (and on the storage when dcdcompile reports it).\n"
    "\n"
    "  --hex            read numbers without 0x as hex, as U-Boot's mkimage does\n"
    "                   (without it they are decimal, and a note counts them)\n"
    "  --cpp            run the C preprocessor over TEXT first (cpp -x c -nostdinc,\n"
    "                   as U-Boot's build does for a board's .cfg); messages name\n"
    "                   the original files and lines\n"
    "  --uboot DIR      --cpp as U-Boot's build runs it over a board's .cfg in the\n"
    "                   U-Boot source tree DIR, a fresh clone too: DIR's include/\n"
    "                   and arch/arm/include/, TEXT's folder, asm/arch as the\n"
    "                   i.MX 6Quad's (arch-mx6), -D __ASSEMBLY__, DIR's\n"
    "                   include/linux/kconfig.h read first, and where DIR has no\n"
    "                   include/config.h an empty configuration with\n"
    "                   -D CONFIG_MX6Q; -I, -D and --include add to these.\n"
    "                   Nothing is written into DIR\n"
    "  -I DIR           with --cpp: a folder to look for includes in; repeatable\n"
    "  -D NAME[=VALUE]  with --cpp: a macro to define; repeatable\n"
    "  --include FILE   with --cpp: a header read before TEXT (cpp -include), such\n"
    "                   as the board's generated configuration; repeatable\n"
    "  --block          write a whole DCD block (0xD2 header, commands) in place of\n"
    "                   the pairs bootsmith takes\n"
    "  --cpp-time-limit=SECONDS\n"
    "                   with --cpp: stop the preprocessor after this long\n"
    "                   (default 10)\n"
    "  --cpp-memory-limit=MIB\n"
    "                   with --cpp: the address space the preprocessor and the\n"
    "                   compiler it starts may use, in MiB (default 1024)\n"
    "  --decompile DCD  print the binary DCD file DCD (pairs or a block) as text\n"
    "  -h, --help       show this text\n"
    "  --version        show the version\n"
    "\n"
    "Exit status: 0 done, 1 errors in the input or the preprocessor's, or the\n"
    "preprocessor stopped at a limit (nothing written), 2 usage or I/O error\n"
    "(also standard output that cannot be written, a full disk), or no\n"
    "preprocessor for --cpp. Interrupted (Ctrl-C), dcdcompile stops the\n"
    "preprocessor and what it started before it ends.\n";

// These codes share one switch with the short option letters 'h', 'I' and 'D', so none of them may
// equal those characters; a clash would be a duplicate case label.
enum LongOption : int {
    kDecompileOption = kFirstLongOnlyOption,
    kHexOption,
    kCppOption,
    kCppTimeLimitOption,
    kCppMemoryLimitOption,
    kHelpOption,
    kVersionOption,
    kIncludeOption,
    kBlockOption,
    kUbootOption
};

// With a null flag pointer, getopt_long returns the last field as the option's code. The all-null
// entry ends the table, as getopt_long requires.
const option kOptions[] = {
    {"decompile", no_argument, nullptr, kDecompileOption},
    {"hex", no_argument, nullptr, kHexOption},
    {"cpp", no_argument, nullptr, kCppOption},
    {"cpp-time-limit", required_argument, nullptr, kCppTimeLimitOption},
    {"cpp-memory-limit", required_argument, nullptr, kCppMemoryLimitOption},
    {"help", no_argument, nullptr, kHelpOption},
    {"version", no_argument, nullptr, kVersionOption},
    {"include", required_argument, nullptr, kIncludeOption},
    {"block", no_argument, nullptr, kBlockOption},
    {"uboot", required_argument, nullptr, kUbootOption},
    {nullptr, 0, nullptr, 0},
};

// Reads errno when called, so it must run before any other call can change errno; writeFileInPlace
// restores the saved write error for this reason.
std::string systemError() { return errno != 0 ? std::strerror(errno) : "unknown error"; }

// What one kind of input file is, for the too-large message.
struct InputKind {
    const char* what;  // "a text DCD"
    std::size_t maxBytes;
    const char* why;  // "" or ", the size of the boot area"
};

// Each kind fills the too-large message, for example "too large: a DCD file may have at most N
// bytes, the size of the boot area"; the empty `why` of the text kind adds nothing.
constexpr InputKind kTextDcd{"a text DCD", kDcdTextMaxBytes, ""};
constexpr InputKind kDcdFile{"a DCD file", kDcdFileMaxBytes, ", the size of the boot area"};

// On success the bytes are moved into `contents`. On failure exactly one message is printed and
// `contents` is left as it was. The folder case is tested first, ahead of the failure kind.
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
        // Any failure other than folder, kind or size is reported as an open or a read failure,
        // with the reader's own reason.
        const char* step = read.failure == FileReadFailure::Open ? "open" : "read";
        std::fprintf(stderr, "dcdcompile: cannot %s %s: %s\n", step, shown.c_str(), read.reason().c_str());
    }
    return false;
}

// Writes `bytes` to a new temporary file next to `path` and renames it over
// `path`, so that `path` is either untouched or complete; the file and then
// the rename are synced, so a reported success survives a power cut. The
// temporary file is removed on every way out before the rename.
bool writeFileInPlace(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    TemporaryFile temporary;
    std::string problem;
    if (!temporary.create(path, "dcdcompile", problem)) {
        std::fprintf(stderr, "dcdcompile: cannot create a temporary file next to %s: %s\n", printableText(path).c_str(),
                     problem.c_str());
        return false;
    }
    const std::string shownTemporary = printableText(temporary.path());
    // The temporary file takes the mode and owner of the file it will replace, so the rename keeps
    // them. A failure here returns before any byte is written.
    if (!temporary.takeModeAndOwnerOf(path, problem)) {
        std::fprintf(stderr, "dcdcompile: cannot give %s the mode of %s: %s\n", shownTemporary.c_str(),
                     printableText(path).c_str(), problem.c_str());
        return false;
    }
    // Cleared so that a short write that sets no errno prints "unknown error" rather than a stale
    // code from an earlier call.
    errno = 0;
    const bool written =
        std::fwrite(bytes.data(), 1, bytes.size(), temporary.stream()) == bytes.size() && syncFile(temporary.stream());
    // Saved before close, because close may change errno. When only the close failed, the close's
    // errno is the one shown.
    const int writeError = errno;
    const bool closed = temporary.close();
    if (!written || !closed) {
        if (!written) errno = writeError;
        std::fprintf(stderr, "dcdcompile: cannot write %s: %s\n", shownTemporary.c_str(), systemError().c_str());
        return false;
    }
    if (!temporary.renameOver(path, problem)) {
        std::fprintf(stderr, "dcdcompile: cannot rename %s to %s: %s\n", shownTemporary.c_str(),
                     printableText(path).c_str(), problem.c_str());
        return false;
    }
    // A bare name such as "out.bin" has an empty parent, so "." is synced in its place.
    const fs::path parent = pathFromUtf8(path).parent_path();
    const std::string folder = parent.empty() ? "." : utf8FromPath(parent);
    // By now OUT is already replaced. A failed folder sync is still reported as failure (exit 2)
    // because the rename may not survive a power cut.
    if (!syncFolder(folder, problem)) {
        std::fprintf(stderr, "dcdcompile: %s is written, but the folder %s could not be synced: %s\n",
                     printableText(path).c_str(), printableText(folder).c_str(), problem.c_str());
        return false;
    }
    return true;
}

// Checks that `b` exists first, so a missing OUT never counts as the same file. The error_code
// forms do not throw; an error reads as false.
bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::exists(pathFromUtf8(b), ec) && fs::equivalent(pathFromUtf8(a), pathFromUtf8(b), ec);
}

// Writes by length, so the whole string goes out even if it holds a NUL byte, and adds the newline
// itself.
void printLine(std::FILE* stream, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
}

// An empty kind prints a plain error in formatDcdTextMessage's form; "note" and "warning" are
// placed after the location.
void printMessages(const std::string& file, const std::vector<DcdTextMessage>& messages, const char* kind) {
    for (const DcdTextMessage& message : messages) printLine(stderr, formatDcdTextMessage(file, message, kind));
}

// OUT that exists must be a regular file, or a link to one: the rename would
// put a file in the place of a device (an SD card's /dev/sdX, /dev/null) or a
// FIFO, and what is written there later would land in that file. A folder
// cannot be renamed over, and fails there with nothing replaced.
bool isReplaceableOutput(const std::string& path) {
    // Unknown, Regular and Folder pass. A folder then fails at the rename with nothing replaced;
    // every other kind is refused here, before TEXT is read.
    const FileKind kind = fileKindAt(path);
    if (kind == FileKind::Unknown || kind == FileKind::Regular || kind == FileKind::Folder) return true;
    std::fprintf(stderr, "dcdcompile: %s: is %s, not a regular file\n", printableText(path).c_str(),
                 fileKindName(kind));
    return false;
}

// What a compile is asked for besides the two files.
struct CompileOptions {
    DcdTextOptions text;
    bool cpp = false;
    bool uboot = false;                // --uboot DIR (which sets cpp): the tree is in `preprocessor`
    PreprocessorRequest preprocessor;  // includes and defines; the file is set by compile()
    PreprocessorLimits limits;
    bool limitsGiven = false;  // --cpp-time-limit or --cpp-memory-limit
};

// Replaces `text` by the C preprocessor's output for the file. Prints the
// first lines of the preprocessor's own messages (escaped), and one line of
// dcdcompile's when the run failed; returns the exit status to end with, or
// nothing when `text` is ready.
std::optional<int> preprocess(const std::string& textPath, const CompileOptions& options, std::string& text) {
    // The request is copied so the caller's options stay const; the file name is filled in per
    // call. The output cap and program name are set here and override anything parsed from the
    // options.
    PreprocessorRequest request = options.preprocessor;
    request.file = textPath;
    PreprocessorLimits limits = options.limits;
    limits.outputBytes = kPreprocessedTextMaxBytes;
    limits.program = "dcdcompile";
    const PreprocessorResult run = runPreprocessor(request, limits);
    // The preprocessor's messages are printed before its status is looked at, so a run that
    // succeeds still shows its warnings.
    for (const std::string& line : preprocessorMessageLines(run)) printLine(stderr, line);
    // Failed, OutputTooLarge, TimedOut and ReadFailed count as input errors (1). NotAvailable and
    // SystemError break out of the switch, and so would any status not listed, to the usage status
    // (2) below.
    switch (run.status) {
        case PreprocessorStatus::Done:
            text = run.output;
            return std::nullopt;
        case PreprocessorStatus::Failed:
            std::fprintf(stderr, "dcdcompile: the C preprocessor failed on %s (exit status %d)%s; nothing written\n",
                         printableText(textPath).c_str(), run.exitStatus, preprocessorMemoryNote(run, limits).c_str());
            return kExitInputErrors;
        case PreprocessorStatus::OutputTooLarge:
        case PreprocessorStatus::TimedOut:
        case PreprocessorStatus::ReadFailed:
            std::fprintf(stderr, "dcdcompile: %s: %s\n", printableText(textPath).c_str(), run.problem.c_str());
            return kExitInputErrors;
        case PreprocessorStatus::NotAvailable:
        case PreprocessorStatus::SystemError:
            break;
    }
    std::fprintf(stderr, "dcdcompile: --cpp: %s\n", run.problem.c_str());
    return kExitUsage;
}

// Steps in order: refuse OUT when it is TEXT or not replaceable, read and decode TEXT, optionally
// preprocess, compile, and report notes and errors. Only with no errors are the warnings printed,
// OUT written and the summary line shown.
int compile(const std::string& textPath, const std::string& outPath, const CompileOptions& options) {
    // Renaming over TEXT would destroy the input, so this is refused before anything is read.
    if (sameFile(textPath, outPath)) {
        std::fprintf(stderr, "dcdcompile: %s is the text file itself; give another output file\n",
                     printableText(outPath).c_str());
        return kExitUsage;
    }
    if (!isReplaceableOutput(outPath)) return kExitUsage;
    std::string bytes;
    if (!readWholeFile(textPath, kTextDcd, bytes)) return kExitUsage;
    // Text saved with a byte order mark (UTF-8, or UTF-16 as Notepad's
    // "Unicode") is the text it holds, with the same lines.
    std::string text;
    std::string problem;
    // A text that cannot be decoded is an input error (1), while a file that cannot be read is
    // exit 2.
    if (!decodeText(bytes, textEncodingOf(bytes), text, problem)) {
        std::fprintf(stderr, "dcdcompile: %s: %s; %s not written\n", printableText(textPath).c_str(), problem.c_str(),
                     printableText(outPath).c_str());
        return kExitInputErrors;
    }
    if (options.cpp) {
        // The preprocessor reads TEXT from disk through request.file, not the decoded string. On
        // success its output replaces `text`; any other result ends the run with the returned
        // status.
        if (const std::optional<int> done = preprocess(textPath, options, text)) return *done;
    }
    const DcdCompileResult result = compileDcdText(text, options.text);
    // Notes and errors are printed even when the run stops; warnings only appear when OUT will be
    // written.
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
    // A block reports its command count. The pairs form divides the byte count by the pair size:
    // with 8-byte pairs, 80 bytes give 10 pairs.
    if (options.text.form == DcdOutputForm::Block)
        std::printf("%s: a DCD block of %zu commands, %zu bytes\n", printableText(outPath).c_str(),
                    result.commands.size(), result.bytes.size());
    else
        std::printf("%s: %zu address/value pairs, %zu bytes\n", printableText(outPath).c_str(),
                    result.bytes.size() / kDcdPairSize, result.bytes.size());
    return kExitDone;
}

// Read failures exit 2. Bytes with no text form exit 1, with each reason prefixed by the file
// name, and nothing goes to standard output.
int decompile(const std::string& dcdPath) {
    std::string contents;
    if (!readWholeFile(dcdPath, kDcdFile, contents)) return kExitUsage;
    const DcdDecompileResult result =
        decompileDcd(reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size());
    for (const std::string& error : result.errors) printLine(stderr, printableText(dcdPath) + ": " + error);
    if (!result.errors.empty()) return kExitInputErrors;
    std::fwrite(result.text.data(), 1, result.text.size(), stdout);
    // The flush reveals a standard output that cannot take the text, such as a full disk, and
    // turns it into exit 2 as the help says.
    return std::fflush(stdout) == 0 ? kExitDone : kExitUsage;
}

int dcdcompile(int argc, char* argv[]) {
    bool decompiling = false;
    CompileOptions options;
    startOptionScan();
    // The leading ':' makes getopt_long return ':' for a missing argument instead of printing its
    // own message. The default branch then reports that, or an unknown option, through
    // refusedOption.
    for (int code; (code = getopt_long(argc, argv, ":hI:D:", kOptions, nullptr)) != -1;) {
        switch (code) {
            case kDecompileOption:
                decompiling = true;
                break;
            case kHexOption:
                options.text.bareNumbers = BareNumbers::Hex;
                break;
            case kCppOption:
                options.cpp = true;
                break;
            case kCppTimeLimitOption:
            // Both limits are parsed into options.limits. A bad value stops the run at once with
            // exit 2.
            case kCppMemoryLimitOption: {
                const std::string problem = code == kCppTimeLimitOption
                                                ? parsePreprocessorSeconds(optarg, options.limits)
                                                : parsePreprocessorMebibytes(optarg, options.limits);
                if (!problem.empty()) {
                    std::fprintf(stderr, "dcdcompile: %s (see dcdcompile --help)\n", problem.c_str());
                    return kExitUsage;
                }
                options.limitsGiven = true;
                break;
            }
            case 'I':
                options.preprocessor.includes.push_back(optarg);
                break;
            case 'D':
                options.preprocessor.defines.push_back(optarg);
                break;
            case kIncludeOption:
                options.preprocessor.forcedIncludes.push_back(optarg);
                break;
            case kBlockOption:
                options.text.form = DcdOutputForm::Block;
                break;
            case kUbootOption:  // --cpp over a .cfg of a U-Boot tree
                options.cpp = true;
                options.uboot = true;
                options.preprocessor.ubootTree = optarg;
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
    // What getopt_long leaves after the options are the file arguments; their count is checked
    // only at the end.
    const std::vector<std::string> files(argv + optind, argv + argc);
    const bool block = options.text.form == DcdOutputForm::Block;
    const bool compiling = options.text.bareNumbers == BareNumbers::Hex || options.cpp || block;
    if (decompiling && compiling) {
        std::fprintf(stderr, "dcdcompile: --%s applies to compiling text, not to --decompile (see dcdcompile --help)\n",
                     options.uboot ? "uboot" : options.cpp ? "cpp" : block ? "block" : "hex");
        return kExitUsage;
    }
    // The tree is checked before any file is looked at, so a bad DIR is a usage error (2).
    if (options.uboot) {
        const std::string problem = ubootTreeProblem(options.preprocessor.ubootTree);
        if (!problem.empty()) {
            std::fprintf(stderr, "dcdcompile: %s\n", problem.c_str());
            return kExitUsage;
        }
    }
    if (!options.cpp && options.limitsGiven) {
        std::fputs("dcdcompile: --cpp-time-limit and --cpp-memory-limit apply to --cpp only (see dcdcompile --help)\n",
                   stderr);
        return kExitUsage;
    }
    if (!options.cpp && !(options.preprocessor.includes.empty() && options.preprocessor.defines.empty())) {
        // When both -I and -D were given without --cpp, -I is the one named.
        std::fprintf(stderr, "dcdcompile: -%s applies to --cpp only (see dcdcompile --help)\n",
                     options.preprocessor.includes.empty() ? "D" : "I");
        return kExitUsage;
    }
    if (!options.cpp && !options.preprocessor.forcedIncludes.empty()) {
        std::fprintf(stderr, "dcdcompile: --include applies to --cpp only (see dcdcompile --help)\n");
        return kExitUsage;
    }
    // The mode and the file count together pick the action. Any other count, including none,
    // prints the short usage and exits 2.
    if (decompiling && files.size() == 1) return decompile(files[0]);
    if (!decompiling && files.size() == 2) return compile(files[0], files[1], options);
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

// What the C++ library throws (std::bad_alloc, above all) ends the run with
// one line, never with an abort.
int dcdcompileReportingExceptions(int argc, char* argv[]) {
    // An exception thrown anywhere in dcdcompile ends the run with one line and exit status 2
    // (kExitUsage).
    return runReportingExceptions("dcdcompile", kExitUsage, dcdcompile, argc, argv);
}

}  // namespace

#ifdef _WIN32
// On Windows the wide arguments are turned into UTF-8 first, so the rest of the program takes
// every path as UTF-8 text.
int wmain(int argc, wchar_t* argv[]) { return runWithUtf8Arguments(argc, argv, dcdcompileReportingExceptions); }
#else
int main(int argc, char* argv[]) { return dcdcompileReportingExceptions(argc, argv); }
#endif
