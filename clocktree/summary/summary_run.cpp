/*
 * Runs clocksummary: parseCommandLine fills a CommandLine from the arguments, and runClockSummary
 * then settles help, version and board availability before any register is read. For a file,
 * summarizeFile reads it whole, loads it into a local CcmRegisterBlock and points RegisterWindow
 * at its words. For --live, summarizeLive maps the board's CCM block through the BoardAccess
 * operations and points RegisterWindow at the mapping. In both cases the base must be set before
 * summarizeWindow builds the ClockTree, and the tree must be gone before the block or mapping
 * goes. A problem ends the run as one kProgram-prefixed line on `err` and exit status 1 (source)
 * or 2 (usage).
 */
#include "summary_run.h"

#include <cstring>

#include "command_line.h"
#include "file_read.h"
#include "printable_text.h"
#include "register_source.h"

namespace {

// Serves as argv[0] for getopt_long and as the prefix of every error line and of the version text.
constexpr const char* kProgram = "clocksummary";

// `live` and `path` name the register source, and exactly one of them may be set once parsing
// succeeds; `help` and `version` skip that check.
struct CommandLine {
    SummaryOptions options;
    bool live = false;
    std::string path;
    bool help = false;
    bool version = false;
};

// On an unknown name `format` is left as it was and the caller reports the word. "dcd" is refused
// here too, so SummaryFormat::Dcd never comes from this command line.
bool parseFormat(const std::string& name, SummaryFormat& format) {
    if (name == "tree")
        format = SummaryFormat::Tree;
    else if (name == "tsv")
        format = SummaryFormat::Tsv;
    else if (name == "json")
        format = SummaryFormat::Json;
    else if (name == "dot")
        format = SummaryFormat::Dot;
    else
        return false;
    return true;
}

// Codes for the options that have no short form; getopt_long returns them through the val member
// of the kOptions entries.
enum LongOption : int {
    kFormatOption = kFirstLongOnlyOption,
    kLiveOption,
    kEnabledOnlyOption,
    kHelpOption,
    kVersionOption
};

// The all-null entry ends the table for getopt_long. Only --format takes an argument, so only it
// can fail with a missing value.
const option kOptions[] = {
    {"format", required_argument, nullptr, kFormatOption},      {"live", no_argument, nullptr, kLiveOption},
    {"enabled-only", no_argument, nullptr, kEnabledOnlyOption}, {"help", no_argument, nullptr, kHelpOption},
    {"version", no_argument, nullptr, kVersionOption},          {nullptr, 0, nullptr, 0},
};

// Fills `command`, or returns the problem (empty when all is well). Options
// may come before or after the register file; "--" ends them.
std::string parseCommandLine(const std::vector<std::string>& args, CommandLine& command) {
    // getopt_long expects the program name in argv[0]. `words` owns the strings that `argv` points
    // into, so it must outlive the scan, and argv ends with a null like a real one.
    std::vector<std::string> words{kProgram};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    // getopt_long keeps its position in globals such as optind, which persist between runs in one
    // process, as when tests call runClockSummary many times; the scan is started afresh before
    // the loop.
    startOptionScan();
    // The leading ':' in ":h" makes getopt_long return ':' instead of '?' for a missing argument
    // and print nothing itself, so every message comes from here through `err`.
    for (int code; (code = getopt_long(argc, argv.data(), ":h", kOptions, nullptr)) != -1;) {
        switch (code) {
            case 'h':
            case kHelpOption:
                command.help = true;
                break;
            case kVersionOption:
                command.version = true;
                break;
            case kLiveOption:
                command.live = true;
                break;
            case kEnabledOnlyOption:
                command.options.enabledOnly = true;
                break;
            case kFormatOption:
                // A bad format value stops parsing at once; the options after it are not looked
                // at.
                if (!parseFormat(optarg, command.options.format))
                    return "unknown format \"" + printableText(optarg) + "\" (tree, tsv, json or dot)";
                break;
            // '?' for an unknown option, ':' for a missing argument; optopt then holds the
            // option's val. For example, "--format" with no value gives refusedOption's text plus
            // ": tree, tsv, json or dot".
            default: {
                const std::string problem = refusedOption(code, argv.data());
                if (code == ':' && optopt == kFormatOption) return problem + ": tree, tsv, json or dot";
                return problem;
            }
        }
    }
    // Help and version need no register source, so "--help" alone is no usage error.
    if (command.help || command.version) return "";
    // After the scan, optind indexes the first operand. For example, args {"a", "b"} give argc 3
    // and optind 1, two operands, so the run is refused.
    if (argc - optind > 1) return "more than one register file given";
    const bool havePath = optind < argc;
    if (havePath) command.path = argv[optind];
    if (command.live && havePath) return "give either a register file or --live, not both";
    if (!command.live && !havePath) return "no register source: give a register file or --live";
    const SummaryFormat format = command.options.format;
    // The tsv and json formats write a row for every ClockId, so the flag would have no effect
    // there and is refused instead.
    if (command.options.enabledOnly && format != SummaryFormat::Tree && format != SummaryFormat::Dot) {
        return "--enabled-only applies to the tree and dot formats only";
    }
    return "";
}

std::string sourceErrorLine(const std::string& path, const SourceError& error) {
    std::string where = printableText(path);
    // A line of 0 means the problem has no line in the file. With one, the output is for example
    // "clocksummary: regs.txt:7: <problem>".
    if (error.line != 0) where += ":" + std::to_string(error.line);
    return std::string(kProgram) + ": " + where + ": " + error.problem + "\n";
}

// Builds the tree over the window base as it is set now and prints it.
void summarizeWindow(const SummaryOptions& options, const LineSink& out) {
    // The tree, and every register read it makes, lasts only until this returns, which is what
    // lets summarizeLive release the mapping afterwards.
    ClockTree tree;
    writeSummary(tree, options, out);
}

// One line naming the file and why it could not be read.
std::string readFailureLine(const std::string& path, const FileReadResult& read) {
    std::string problem;
    switch (read.failure) {
        case FileReadFailure::Open:
            problem = "cannot open: " + read.reason();
            break;
        case FileReadFailure::Kind:
            problem = std::string("is ") + fileKindName(read.kind) + ", not a regular file";
            break;
        case FileReadFailure::TooLarge:
            problem = "too large: a register file may have at most " + std::to_string(kRegisterFileMaxBytes) +
                      " bytes (settings text; a snapshot has 4096)";
            break;
        // Any failure other than opening, the file's kind or its size.
        default:
            problem = "cannot read: " + read.reason();
            break;
    }
    return std::string(kProgram) + ": " + printableText(path) + ": " + problem + "\n";
}

int summarizeFile(const CommandLine& command, const LineSink& out, const LineSink& err) {
    FileReadOptions options;
    options.sizeLimit = kRegisterFileMaxBytes;
    // The size limit makes an oversized file fail here as TooLarge instead of being loaded.
    const FileReadResult read = readFile(command.path, options);
    if (!read.ok()) {
        err(readFailureLine(command.path, read));
        return kExitSourceError;
    }
    CcmRegisterBlock block;
    SourceError error;
    if (!loadRegisterFile(read.bytes, block, error)) {
        err(sourceErrorLine(command.path, error));
        return kExitSourceError;
    }
    // The window points into the local block, which lives until this function returns, so the
    // summary is written within that scope.
    RegisterWindow::setBase(block.words);
    summarizeWindow(command.options, out);
    return kExitOk;
}

// The board's CCM block through boardio. The clock model's read side only
// reads registers; nothing here writes one.
int summarizeLive(const CommandLine& command, const BoardAccess& board, const LineSink& out, const LineSink& err) {
    // The CCM block's physical address and 4096-byte length with flag 0; a null result means the
    // map failed, and lastFailure tells why.
    void* mapped = board.map(kCcmPhysicalBase, kCcmLength, 0);
    if (mapped == nullptr) {
        err(std::string(kProgram) +
            ": --live: cannot map the CCM registers (physical 0x020C4000, 4096 bytes): " + board.lastFailure() + "\n");
        // Nothing was mapped, so release is not called and nothing has gone to `out`.
        return kExitSourceError;
    }
    RegisterWindow::setBase(mapped);
    summarizeWindow(command.options, out);
    // The tree is gone; the mapping may go too. Its result changes nothing
    // in what was printed.
    board.release(mapped, kCcmLength);
    // The release result is ignored; the run counts as done once the summary is written.
    return kExitOk;
}

}  // namespace

std::string clockSummaryUsage() {
    return "Usage: clocksummary [--format=tree|tsv|json|dot] [--enabled-only] FILE\n"
           "       clocksummary [--format=tree|tsv|json|dot] [--enabled-only] --live\n"
           "Shows the i.MX 6Quad clock tree: rate, current parent and gate state of all\n"
           "196 clocks, as the CCM registers set them.\n"
           "\n"
           "Register sources:\n"
           "  FILE            a CCM register snapshot or a register settings file:\n"
           "                  - snapshot: the 4096 bytes of the CCM block, little-endian\n"
           "                    32-bit words, offset 0 = physical 0x020C4000 (as\n"
           "                    dd if=/dev/mem bs=4096 skip=8388 count=1 gives);\n"
           "                  - settings: one \"NAME VALUE\" or \"NAME=VALUE\" per line,\n"
           "                    NAME one of CACRR CBCDR CBCMR CSCMR1 CSCMR2 CSCDR1 CS1CDR\n"
           "                    CS2CDR CDCDR CHSCCDR CSCDR2 CSCDR3 CCGR0 ... CCGR6, VALUE hex\n"
           "                    (0x...) or decimal, at most 32 bits; '#' starts a comment;\n"
           "                    blank lines are allowed; registers not named read as 0.\n"
           "                  Which form: a file that is valid settings text is settings;\n"
           "                  a file of exactly 4096 bytes that is not valid settings text\n"
           "                  is a snapshot; any other file is refused.\n"
           "  --live          the board's own CCM block, mapped through /dev/mem (i.MX\n"
           "                  6Quad only); it is only read, no register is written.\n"
           "\n"
           "Options:\n"
           "  --format=tree   (default) each clock indented under its current parent,\n"
           "                  roots first: label, id, kind, rate in Hz, gate state\n"
           "  --format=tsv    a header, then one row per clock id 0..195:\n"
           "                  id, label, kind (code 1-5), rate, parent id or -, gate or -\n"
           "  --format=json   the tsv data as a JSON array of objects (null for -)\n"
           "  --format=dot    a Graphviz digraph: solid edges from current parents, dashed\n"
           "                  from a selector's other inputs, grey for gates that are off\n"
           "                  and clocks at rate 0 (render with: dot -Tsvg)\n"
           "  --enabled-only  leave out clocks at rate 0 (tree and dot)\n"
           "  -h, --help      show this text\n"
           "  --version       show the version\n"
           "\n"
           "Exit status: 0 done, 1 the register source could not be read, 2 bad usage.\n";
}

int runClockSummary(const std::vector<std::string>& args, const BoardAccess& board, const LineSink& out,
                    const LineSink& err) {
    CommandLine command;
    const std::string problem = parseCommandLine(args, command);
    if (!problem.empty()) {
        // Every usage problem ends with the pointer to --help and exit status 2.
        err(std::string(kProgram) + ": " + problem + " (see clocksummary --help)\n");
        return kExitUsage;
    }
    if (command.help) {
        out(clockSummaryUsage());
        return kExitOk;
    }
    if (command.version) {
        out(versionText(kProgram));
        return kExitOk;
    }
    // When `unavailable` is set the operations may be null, so --live is refused here, before
    // summarizeLive would call map.
    if (command.live && board.unavailable != nullptr) {
        err(std::string(kProgram) + ": " + board.unavailable + "\n");
        return kExitUsage;
    }
    return command.live ? summarizeLive(command, board, out, err) : summarizeFile(command, out, err);
}
