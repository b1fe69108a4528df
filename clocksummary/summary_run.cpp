#include "summary_run.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "clock_filter.h"
#include "command_line.h"
#include "dcd_update.h"
#include "file_read.h"
#include "number_text.h"
#include "plan_report.h"
#include "preprocessor.h"
#include "printable_text.h"
#include "rate_limits.h"
#include "register_io.h"
#include "register_source.h"
#include "source_file.h"
#include "summary_diff.h"
#include "summary_source.h"

namespace {

constexpr const char* kProgram = "clocksummary";
constexpr const char* kLiveName = "--live";

// A register source on the command line: a file, or the board (--live).
struct SourceArgument {
    bool live = false;
    std::string path;
    GivenForm form = GivenForm::Auto;  // --form given before it

    std::string name() const { return live ? kLiveName : path; }
};

struct CommandLine {
    SummaryOptions options;
    std::vector<SourceArgument> sources;  // in the order given
    bool diff = false;
    bool baseGiven = false;
    std::string base = "reset";  // reset, zero or a file
    std::string analogPath;      // the analog block for file sources; empty: none
    bool check = false;          // --check: the limits' violations, exit 1 when there is one
    bool force = false;          // --force: a DCD out whose plan breaks a limit is written all the same
    std::string limitsPath;      // --limits FILE
    PlanRequest plan;            // --plan, --allow-move, --allow-pll
    // --form applies to the files named after it: the sources, --base FILE
    // and --analog FILE. `formWaiting` is set while one waits for its file.
    GivenForm form = GivenForm::Auto;
    GivenForm baseForm = GivenForm::Auto;
    GivenForm analogForm = GivenForm::Auto;
    bool formWaiting = false;
    DcdTextOptions dcdText;            // --hex
    bool cpp = false;                  // --cpp: text sources through the C preprocessor
    PreprocessorRequest preprocessor;  // -I and -D for --cpp
    bool help = false;
    bool version = false;
    // --list-clocks, left out of --help: every clock label of the wiring
    // shown, one a line, for the shell's completion of --clock and --plan.
    bool listClocks = false;
    std::string updatePath;  // --update DCDTEXT: the DCD written merged into this board's DCD text
};

bool parseFormat(const std::string& name, SummaryFormat& format) {
    if (name == "tree")
        format = SummaryFormat::Tree;
    else if (name == "tsv")
        format = SummaryFormat::Tsv;
    else if (name == "json")
        format = SummaryFormat::Json;
    else if (name == "dot")
        format = SummaryFormat::Dot;
    else if (name == "dcd")
        format = SummaryFormat::Dcd;
    else
        return false;
    return true;
}

std::string checkCombinations(const CommandLine& command) {
    const SummaryFormat format = command.options.format;
    const std::size_t liveCount = static_cast<std::size_t>(
        std::count_if(command.sources.begin(), command.sources.end(), [](const SourceArgument& s) { return s.live; }));
    if (liveCount > 1) return "--live given twice";
    const bool planning = !command.plan.targets.empty();
    if (command.diff) {
        if (command.sources.size() != 2)
            return "--diff needs two register sources (files, or --live for one of them), " +
                   std::to_string(command.sources.size()) + " given";
        if (format == SummaryFormat::Dot) return "--diff shows the tree, tsv, json or dcd form, not dot";
        if (command.options.enabledOnly) return "--enabled-only does not apply to --diff";
    } else {
        if (command.sources.empty()) return "no register source: give a register file or --live";
        if (liveCount == 1 && command.sources.size() > 1) return "give either a register file or --live, not both";
        if (command.sources.size() > 1) return "more than one register file given";
        if (format == SummaryFormat::Dcd && !planning)
            return "--format=dcd writes the DCD between two sources: give --diff A B, or a plan: --plan LABEL=RATE";
    }
    if (!planning && !command.plan.allowMove.empty()) return "--allow-move applies to --plan only";
    if (!planning && command.plan.allowPll) return "--allow-pll applies to --plan only";
    if (planning) {
        if (command.diff) return "--plan applies to one register source, not to --diff";
        if (command.check) return "--plan and --check do not go together";
        if (format == SummaryFormat::Dot) return "--plan shows the tree, tsv, json or dcd form, not dot";
        if (!command.options.clockPatterns.empty()) return "--clock does not apply to --plan";
        if (command.options.enabledOnly) return "--enabled-only does not apply to --plan";
    }
    if (command.check && command.diff) return "--check applies to one register source, not to --diff";
    if (command.force && !(command.diff && format == SummaryFormat::Dcd))
        return "--force applies to --diff --format=dcd only";
    if (format == SummaryFormat::Dcd && !command.options.clockPatterns.empty())
        return "--clock does not apply to --format=dcd";
    if (command.options.enabledOnly && format != SummaryFormat::Tree && format != SummaryFormat::Dot)
        return "--enabled-only applies to the tree and dot formats only";
    if (!command.updatePath.empty() && format != SummaryFormat::Dcd)
        return "--update applies to --format=dcd (with --diff or --plan)";
    return "";
}

enum LongOption : int {
    kFormatOption = kFirstLongOnlyOption,
    kLiveOption,
    kEnabledOnlyOption,
    kDiffOption,
    kBaseOption,
    kAnalogOption,
    kClockOption,
    kCheckOption,
    kLimitsOption,
    kForceOption,
    kWiringOption,
    kHexOption,
    kCppOption,
    kHelpOption,
    kVersionOption,
    kGivenFormOption,
    kPlanOption,
    kAllowMoveOption,
    kAllowPllOption,
    kListClocksOption,
    kUpdateOption
};

// clang-format off
const option kOptions[] = {
    {"format",       required_argument, nullptr, kFormatOption},
    {"live",         no_argument,       nullptr, kLiveOption},
    {"enabled-only", no_argument,       nullptr, kEnabledOnlyOption},
    {"diff",         no_argument,       nullptr, kDiffOption},
    {"base",         required_argument, nullptr, kBaseOption},
    {"analog",       required_argument, nullptr, kAnalogOption},
    {"clock",        required_argument, nullptr, kClockOption},
    {"check",        no_argument,       nullptr, kCheckOption},
    {"limits",       required_argument, nullptr, kLimitsOption},
    {"force",        no_argument,       nullptr, kForceOption},
    {"wiring",       required_argument, nullptr, kWiringOption},
    {"hex",          no_argument,       nullptr, kHexOption},
    {"cpp",          no_argument,       nullptr, kCppOption},
    {"help",         no_argument,       nullptr, kHelpOption},
    {"version",      no_argument,       nullptr, kVersionOption},
    {"form",         required_argument, nullptr, kGivenFormOption},
    {"plan",         required_argument, nullptr, kPlanOption},
    {"allow-move",   required_argument, nullptr, kAllowMoveOption},
    {"allow-pll",    no_argument,       nullptr, kAllowPllOption},
    {"list-clocks",  no_argument,       nullptr, kListClocksOption},
    {"update",       required_argument, nullptr, kUpdateOption},
    {nullptr,        0,                 nullptr, 0},
};
// clang-format on

// getopt_long's code for a word that is no option, with the leading '-' of
// the option string: the register sources come in the order given, --live
// among them, which --diff A B needs.
constexpr int kSourceWord = 1;

// Fills `command`, or returns the problem (empty when all is well). Options
// may come before or after the register files; "--" ends them.
std::string parseCommandLine(const std::vector<std::string>& args, CommandLine& command) {
    std::vector<std::string> words{kProgram};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    startOptionScan();
    for (int code; (code = getopt_long(argc, argv.data(), "-:hI:D:", kOptions, nullptr)) != -1;) {
        switch (code) {
            case kSourceWord:
                command.sources.push_back({false, optarg, command.form});
                command.formWaiting = false;
                break;
            case 'h':
            case kHelpOption:
                command.help = true;
                break;
            case kVersionOption:
                command.version = true;
                break;
            case kListClocksOption:
                command.listClocks = true;
                break;
            case kLiveOption:
                command.sources.push_back({true, ""});
                break;
            case kDiffOption:
                command.diff = true;
                break;
            case kEnabledOnlyOption:
                command.options.enabledOnly = true;
                break;
            case kFormatOption:
                if (!parseFormat(optarg, command.options.format))
                    return "unknown format \"" + printableText(optarg) + "\" (tree, tsv, json, dot or dcd)";
                break;
            case kBaseOption:
                if (*optarg == '\0') return "--base needs a value: reset, zero or a file";
                command.base = optarg;
                command.baseGiven = true;
                command.baseForm = command.form;
                command.formWaiting = false;
                break;
            case kAnalogOption:
                if (*optarg == '\0') return "--analog needs a file";
                command.analogPath = optarg;
                command.analogForm = command.form;
                command.formWaiting = false;
                if (command.form != GivenForm::Auto && command.form != GivenForm::AnalogBlock &&
                    command.form != GivenForm::Settings)
                    return "--analog takes an analog block or settings text (--form=analog or --form=settings "
                           "before it)";
                break;
            case kGivenFormOption:
                if (!parseGivenForm(optarg, command.form))
                    return "unknown form \"" + printableText(optarg) +
                           "\" (auto, settings, dcd-text, snapshot, image, dcd or analog)";
                command.formWaiting = command.form != GivenForm::Auto;
                break;
            case kCheckOption:
                command.check = true;
                break;
            case kLimitsOption:
                if (*optarg == '\0') return "--limits needs a file";
                command.limitsPath = optarg;
                break;
            case kForceOption:
                command.force = true;
                break;
            case kClockOption:
                command.options.clockPatterns.push_back(optarg);
                break;
            case kPlanOption:
                command.plan.targets.push_back(optarg);
                break;
            case kAllowMoveOption:
                command.plan.allowMove.push_back(optarg);
                break;
            case kAllowPllOption:
                command.plan.allowPll = true;
                break;
            case kUpdateOption:
                command.updatePath = optarg;
                break;
            case kHexOption:
                command.dcdText.bareNumbers = BareNumbers::Hex;
                break;
            case kCppOption:
                command.cpp = true;
                break;
            case 'I':
                command.preprocessor.includes.push_back(optarg);
                break;
            case 'D':
                command.preprocessor.defines.push_back(optarg);
                break;
            case kWiringOption:
                if (!parseWiring(optarg, command.options.wiring))
                    return "unknown wiring \"" + printableText(optarg) + "\" (silicon or model)";
                break;
            default: {
                const std::string problem = refusedOption(code, argv.data());
                if (code == ':' && optopt == kFormatOption) return problem + ": tree, tsv, json, dot or dcd";
                if (code == ':' && optopt == kBaseOption) return problem + ": reset, zero or a file";
                if (code == ':' && optopt == kWiringOption) return problem + ": silicon or model";
                return problem;
            }
        }
    }
    // After "--", the words left are register files.
    for (int i = optind; i < argc; ++i) command.sources.push_back({false, argv[i], command.form});
    if (optind < argc) command.formWaiting = false;
    if (command.help || command.version || command.listClocks) return "";
    if (command.formWaiting) return "--form applies to the files named after it, and none follows";
    if (!command.cpp && !(command.preprocessor.includes.empty() && command.preprocessor.defines.empty()))
        return std::string("-") + (command.preprocessor.includes.empty() ? "D" : "I") + " applies to --cpp only";
    return checkCombinations(command);
}

// A run's messages: errors end it, notes do not.
class Messages {
public:
    explicit Messages(const LineSink& err) : err_(err) {}

    // The problem goes through the escaping too: it may name other files
    // (--base, --analog) or quote the file's words, and escaping is the same
    // whether done once or twice.
    void error(const std::string& where, const std::string& problem) const {
        err_(std::string(kProgram) + ": " + printableText(where) + ": " + printableText(problem) + "\n");
    }
    void error(const std::string& where, const SourceError& e) const { error(atLine(where, e), e.problem); }
    void note(const std::string& where, const SourceError& n) const { note(atLine(where, n), n.problem); }
    void note(const std::string& where, const std::string& text) const { error(where, "note: " + text); }
    // Lines another program printed, each with its control bytes escaped.
    void relay(const std::string& lines) const {
        std::size_t pos = 0;
        while (pos < lines.size()) {
            std::size_t end = lines.find('\n', pos);
            if (end == std::string::npos) end = lines.size();
            err_(printableText(std::string_view(lines).substr(pos, end - pos)) + "\n");
            pos = end + 1;
        }
    }

private:
    // FILE:LINE, or FILE alone for what is about the whole file (line 0);
    // FILE is the one a line marker named, where the text has one.
    static std::string atLine(const std::string& where, const SourceError& e) {
        const std::string& file = e.file.empty() ? where : e.file;
        return e.line != 0 ? file + ":" + std::to_string(e.line) : file;
    }

    const LineSink& err_;
};

std::string tooLargeProblem() {
    return "too large: a register file may have at most " + std::to_string(kRegisterFileMaxBytes) +
           " bytes (settings text; a snapshot has 4096; --form=image reads a larger boot image's boot area)";
}

std::string readProblem(const FileReadResult& read) {
    switch (read.failure) {
        case FileReadFailure::Open:
            return "cannot open: " + read.reason();
        case FileReadFailure::Kind:
            return std::string("is ") + fileKindName(read.kind) + ", not a regular file";
        case FileReadFailure::TooLarge:
            return tooLargeProblem();
        case FileReadFailure::Measure:
            return "cannot measure: " + read.reason();
        default:
            return "cannot read: " + read.reason();
    }
}

// A register file read whole: none that a board engineer writes comes near
// the limit, and /dev/zero or a huge file is refused before memory runs out.
FileReadResult readWholeRegisterFile(const std::string& path) {
    FileReadOptions options;
    options.sizeLimit = kRegisterFileMaxBytes;
    return readFile(path, options);
}

// The bytes that decide a file's form (source_file.h): the boot area of a
// boot image, else the whole file. A file over kRegisterFileMaxBytes is
// refused from its size before a byte of it is read, whatever its form; of
// a boot image within it only the boot area is read. A file given as an
// image (--form=image) is read by its boot area alone whatever its size: an
// nb0 of a whole OS is far over the limit. A pipe, which cannot be
// measured, is read whole. On failure returns false with the reason.
bool readSourceBytes(const std::string& path, std::string& bytes, std::uint64_t& fileSize, std::string& problem,
                     GivenForm given = GivenForm::Auto) {
    if (given != GivenForm::Auto && !givenFormReadsBootArea(given)) {
        FileReadResult read = readWholeRegisterFile(path);
        if (!read.ok()) {
            problem = readProblem(read);
            return false;
        }
        bytes = std::move(read.bytes);
        fileSize = read.fileSize;
        return true;
    }
    FileReadOptions start;
    start.firstBytes = kProbeBytes;
    start.sizeLimit = givenFormReadsBootArea(given) ? FileReadOptions::kNoSizeLimit : kRegisterFileMaxBytes;
    FileReadResult read = readFile(path, start);
    if (read.failure == FileReadFailure::Measure) read = readWholeRegisterFile(path);
    if (!read.ok()) {
        problem = readProblem(read);
        return false;
    }
    if (givenFormReadsBootArea(given) || isBootImageByItsStart(read.bytes, read.fileSize)) {
        read.bytes.resize(std::min<std::size_t>(read.bytes.size(), kCcmLength));
    } else if (read.bytes.size() != read.fileSize) {
        read = readWholeRegisterFile(path);
        if (!read.ok()) {
            problem = readProblem(read);
            return false;
        }
    }
    bytes = std::move(read.bytes);
    fileSize = read.fileSize;
    return true;
}

bool readWholeFile(const std::string& path, std::string& bytes, std::string& problem) {
    FileReadResult read = readWholeRegisterFile(path);
    if (!read.ok()) {
        problem = readProblem(read);
        return false;
    }
    bytes = std::move(read.bytes);
    return true;
}

// The analog block's 4096 bytes into `registers`, every analog register then
// known.
bool loadAnalogBytes(const std::string& name, std::string_view bytes, RegisterSet& registers,
                     const Messages& messages) {
    SourceError error;
    if (loadAnalogBlock(bytes, registers, error)) return true;
    messages.error(name, error);
    return false;
}

// What the registers under settings text and DCDs are, in words for the
// notes and the title.
std::string baseDescription(const CommandLine& command) {
    std::string text = command.base == "reset"  ? "the CCM's reset values"
                       : command.base == "zero" ? "all-zero CCM registers"
                                                : command.base;
    if (!command.analogPath.empty()) text += " with the analog block of " + command.analogPath;
    return text;
}

// The base under file sources: --base, then --analog over it.
bool loadBase(const CommandLine& command, RegisterSet& base, const Messages& messages) {
    if (command.base == "zero") {
        loadZeroBase(base);
    } else {
        loadResetBase(base);
    }
    if (command.base != "reset" && command.base != "zero") {
        std::string bytes;
        std::uint64_t fileSize = 0;
        std::string problem;
        if (!readSourceBytes(command.base, bytes, fileSize, problem, command.baseForm)) {
            messages.error(command.base, problem);
            return false;
        }
        SourceFile file;
        SourceError error;
        if (!loadSourceFile(bytes, fileSize, base, file, error, command.baseForm)) {
            messages.error(command.base, error);
            return false;
        }
        if (file.form != SourceForm::Settings && file.form != SourceForm::Snapshot) {
            messages.error(command.base, std::string("--base takes a register snapshot or settings text, not ") +
                                             sourceFormName(file.form));
            return false;
        }
    }
    if (!command.analogPath.empty()) {
        std::string bytes;
        std::string problem;
        if (!readWholeFile(command.analogPath, bytes, problem)) {
            messages.error(command.analogPath, problem);
            return false;
        }
        if (command.analogForm == GivenForm::Settings) {
            SourceFile file;
            SourceError error;
            if (!loadSourceFile(bytes, bytes.size(), base, file, error, GivenForm::Settings)) {
                messages.error(command.analogPath, error);
                return false;
            }
        } else if (!loadAnalogBytes(command.analogPath, bytes, base, messages)) {
            return false;
        }
    }
    return true;
}

bool isDcd(SourceForm form) {
    return form == SourceForm::DcdText || form == SourceForm::BinaryDcd || form == SourceForm::Image;
}

std::string countText(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The notes a DCD source gets: where its writes went.
void noteDcdEffect(const std::string& name, const SourceFile& file, const std::string& base, const Messages& messages) {
    const DcdEffect& e = file.dcd;
    const std::size_t total = e.ccm + e.analog + e.elsewhere + e.misaligned;
    messages.note(name, countText(total, "DCD write", "DCD writes") + ": " + std::to_string(e.ccm) +
                            " to the CCM and " + std::to_string(e.analog) + " to the analog block, applied over " +
                            base + "; " + std::to_string(e.elsewhere) +
                            " to other addresses (memory controller, pads) left out");
    if (e.misaligned != 0)
        messages.note(name, countText(e.misaligned, "write", "writes") +
                                " at an address that is not a multiple of its width left out");
    for (const std::string& reg : e.unread) {
        const ccm::Register& r = ccm::kRegisters[ccm::rowOf(reg)];
        const std::string written = "the DCD writes " + reg + " (" + hex32(kCcmPhysicalBase + r.offset) + ")";
        if (readInWiring(r, Wiring::Silicon))
            messages.note(name, written + ", the clock outputs' register: the chip's wiring shows it in CKO1, CKO2 "
                                          "and CLKO1, the model's wiring has no clock that reads it");
        else
            messages.note(name, written + ", which no clock of the tree reads: its value is kept, no rate shows it");
    }
    for (const std::string& reg : e.unknown)
        messages.note(name,
                      "the DCD changes part of " + reg +
                          ", whose earlier value no source gives: it stays unknown, and the rates from it nominal");
}

// One register source, loaded: its registers in memory (files) or the board's
// mappings (--live), and the summary built over them.
struct LoadedSource {
    std::string name;
    SourceForm form = SourceForm::Snapshot;
    std::unique_ptr<RegisterSet> registers;  // files, and --live for --format=dcd
    void* ccmMapping = nullptr;              // --live
    void* analogMapping = nullptr;
    std::unique_ptr<SummarySource> summary;
};

// Loads the bytes that decide (readSourceBytes) over the base in `registers`,
// with clocksummary's error or notes for the file.
bool loadSourceBytes(const std::string& name, std::string_view bytes, std::uint64_t fileSize,
                     const std::string& baseText, RegisterSet& registers, SourceForm& form, const Messages& messages,
                     GivenForm given = GivenForm::Auto, const DcdTextOptions& dcdText = {}) {
    SourceFile file;
    SourceError error;
    if (!loadSourceFile(bytes, fileSize, registers, file, error, given, dcdText)) {
        messages.error(name, error);
        return false;
    }
    form = file.form;
    for (const SourceError& note : file.notes) messages.note(name, note);
    if (isDcd(file.form)) noteDcdEffect(name, file, baseText, messages);
    return true;
}

// --cpp: the text of a source through the C preprocessor. Returns the
// exit status to end with, or nothing when `bytes` holds its output.
std::optional<int> preprocessSource(const std::string& path, const CommandLine& command, std::string& bytes,
                                    std::uint64_t& fileSize, const Messages& messages) {
    PreprocessorRequest request = command.preprocessor;
    request.file = path;
    const PreprocessorResult run = runPreprocessor(request, kPreprocessedTextMaxBytes);
    messages.relay(run.messages);
    switch (run.status) {
        case PreprocessorStatus::Done:
            bytes = run.output;
            fileSize = bytes.size();
            return std::nullopt;
        case PreprocessorStatus::Failed:
            messages.error(path, "the C preprocessor failed (exit status " + std::to_string(run.exitStatus) + ")");
            return kExitSourceError;
        case PreprocessorStatus::OutputTooLarge:
            messages.error(path, run.problem);
            return kExitSourceError;
        case PreprocessorStatus::NotAvailable:
        case PreprocessorStatus::SystemError:
            break;
    }
    messages.error("--cpp", run.problem);
    return kExitUsage;
}

// Loads a file source; on failure returns the exit status to end with.
std::optional<int> loadFileSource(const SourceArgument& argument, const RegisterSet& base, const std::string& baseText,
                                  const CommandLine& command, LoadedSource& source, const Messages& messages,
                                  int trouble) {
    std::string bytes;
    std::uint64_t fileSize = 0;
    std::string problem;
    if (!readSourceBytes(argument.path, bytes, fileSize, problem, argument.form)) {
        messages.error(argument.path, problem);
        return trouble;
    }
    // Text only: a boot image or binary DCD given beside a .cfg stays as it is.
    if (command.cpp && bytes.size() == fileSize && !settingsTextIsBinary(bytes)) {
        if (const std::optional<int> done = preprocessSource(argument.path, command, bytes, fileSize, messages)) {
            return *done == kExitUsage ? kExitUsage : trouble;
        }
    }
    source.registers = std::make_unique<RegisterSet>(base);
    if (!loadSourceBytes(argument.path, bytes, fileSize, baseText, *source.registers, source.form, messages,
                         argument.form, command.dcdText))
        return trouble;
    return std::nullopt;
}

void releaseLive(const BoardAccess& board, LoadedSource& source) {
    if (source.analogMapping != nullptr) board.release(source.analogMapping, ccm::kAnalogLength);
    if (source.ccmMapping != nullptr) board.release(source.ccmMapping, kCcmLength);
    source.analogMapping = source.ccmMapping = nullptr;
}

// The board's CCM and analog blocks through boardio's read-only mapping.
// The summary only reads them.
bool mapLive(const BoardAccess& board, LoadedSource& source, const Messages& messages) {
    source.ccmMapping = board.map(kCcmPhysicalBase, kCcmLength, 0);
    if (source.ccmMapping == nullptr) {
        messages.error(kLiveName, std::string("cannot map the CCM registers (physical 0x020C4000, 4096 bytes): ") +
                                      board.lastFailure());
        return false;
    }
    source.analogMapping = board.map(ccm::kAnalogPhysicalBase, ccm::kAnalogLength, 0);
    if (source.analogMapping == nullptr) {
        messages.error(kLiveName, std::string("cannot map the analog registers (physical 0x020C8000, 4096 bytes): ") +
                                      board.lastFailure());
        releaseLive(board, source);
        return false;
    }
    return true;
}

AnalogWindow liveAnalogWindow(const LoadedSource& source) {
    AnalogWindow window;
    window.base = reinterpret_cast<std::uintptr_t>(source.analogMapping);
    for (std::size_t row = 0; row < ccm::kRegisterCount; ++row)
        window.known[row] = ccm::kRegisters[row].block == ccm::Block::Analog;
    return window;
}

// The registers of the register table as the board has them now, for the
// DCD form.
std::unique_ptr<RegisterSet> readLiveRegisters(const LoadedSource& source) {
    auto registers = std::make_unique<RegisterSet>();
    loadZeroBase(*registers);
    for (std::size_t row = 0; row < ccm::kRegisterCount; ++row) {
        const ccm::Register& r = ccm::kRegisters[row];
        const void* block = r.block == ccm::Block::Ccm ? source.ccmMapping : source.analogMapping;
        registers->word(row) = readRegister(reinterpret_cast<std::uintptr_t>(block) + r.offset);
        registers->known.set(row);
    }
    return registers;
}

// What a summary of a DCD shows, said above the tree and the dot graph.
std::string dcdTitle(const CommandLine& command, const std::string& name) {
    const std::string registers = command.base == "reset"  ? "Registers after reset"
                                  : command.base == "zero" ? "Registers from zero"
                                                           : "Registers of " + command.base;
    return printableText(registers +
                         (command.analogPath.empty() ? "" : " with the analog block of " + command.analogPath) +
                         " and the DCD writes of " + name + "; what the boot ROM sets up by itself is not included");
}

// Every --clock pattern must match some label of the wiring shown. Labels
// are fixed: a view built anywhere has them, and building one reads no
// register.
bool patternsMatch(const CommandLine& command, const Messages& messages) {
    if (command.options.clockPatterns.empty()) return true;
    ClockTree tree;
    const ClockView view(tree, nullptr, command.options.wiring);
    for (const std::string& pattern : command.options.clockPatterns) {
        bool matched = false;
        for (ClockId id : view.ids()) matched = matched || labelMatches(pattern, view.label(id));
        if (!matched) {
            messages.error("--clock", "\"" + printableText(pattern) + "\" matches no clock label");
            return false;
        }
    }
    return true;
}

// The labels of the wiring shown, in ClockId order, one a line: what
// --clock patterns and --plan labels are matched against.
void listClockLabels(Wiring wiring, const LineSink& out) {
    ClockTree tree;
    const ClockView view(tree, nullptr, wiring);
    for (ClockId id : view.ids()) out(std::string(view.label(id)) + "\n");
}

class Run {
public:
    Run(const CommandLine& command, const BoardAccess& board, const LineSink& out, const LineSink& err)
        : command_(command),
          board_(board),
          out_(out),
          messages_(err),
          trouble_(command.diff || command.check || !command.plan.targets.empty() ? kExitTrouble
                                                                                  : kExitSourceError) {}
    ~Run() {
        for (LoadedSource& source : sources_) releaseLive(board_, source);
    }

    int run() {
        if (!patternsMatch(command_, messages_)) return kExitUsage;
        if (!loadLimits()) return kExitUsage;
        auto base = std::make_unique<RegisterSet>();
        if (!loadBase(command_, *base, messages_)) return trouble_;
        sources_.resize(command_.sources.size());
        bool baseUsed = false;
        for (std::size_t i = 0; i < sources_.size(); ++i) {
            const SourceArgument& argument = command_.sources[i];
            LoadedSource& source = sources_[i];
            source.name = argument.name();
            if (argument.live) continue;
            if (const std::optional<int> done =
                    loadFileSource(argument, *base, baseDescription(command_), command_, source, messages_, trouble_))
                return *done;
            baseUsed = baseUsed || formTakesBase(source.form);
        }
        if (command_.baseGiven && !baseUsed) {
            messages_.error("--base", "no source takes a base: a register snapshot and --live give every register");
            return kExitUsage;
        }
        for (LoadedSource& source : sources_) {
            if (!source.registers && !mapLive(board_, source, messages_)) return trouble_;
        }
        for (LoadedSource& source : sources_) build(source);
        for (const LoadedSource& source : sources_) {
            for (const std::string& note : source.summary->sources().notes()) messages_.note(source.name, note);
        }
        return command_.diff ? showDiff() : showSummary();
    }

private:
    void build(LoadedSource& source) {
        if (source.registers) {
            source.summary = std::make_unique<SummarySource>(*source.registers, command_.options.wiring);
            return;
        }
        source.summary =
            std::make_unique<SummarySource>(source.ccmMapping, liveAnalogWindow(source), command_.options.wiring);
        if (command_.options.format == SummaryFormat::Dcd || !command_.plan.targets.empty())
            source.registers = readLiveRegisters(source);
    }

    // --limits FILE over the rated table: every error of the file as
    // FILE:LINE, then bad usage.
    bool loadLimits() {
        if (command_.limitsPath.empty()) return true;
        std::string text;
        std::string problem;
        if (!readWholeFile(command_.limitsPath, text, problem)) {
            messages_.error(command_.limitsPath, problem);
            return false;
        }
        ClockTree tree;
        const ClockView labels(tree, nullptr, command_.options.wiring);
        std::vector<LimitsFileError> errors;
        readLimitsText(text, labels, limits_, errors);
        for (const LimitsFileError& e : errors)
            messages_.error(command_.limitsPath + ":" + std::to_string(e.line), e.problem);
        return errors.empty();
    }

    std::vector<LimitFinding> findingsOf(const LoadedSource& source) const {
        return checkLimits(source.summary->view(), source.summary->sources(), limits_);
    }

    // --check: each violation on standard output, what does not run as a note.
    int showCheck() {
        const LoadedSource& source = sources_.front();
        const std::vector<LimitFinding> findings = findingsOf(source);
        for (const LimitFinding& f : findings) {
            if (f.running)
                out_(f.message + "\n");
            else
                messages_.note(source.name, f.message + " (not running)");
        }
        return violationCount(findings) == 0 ? kExitOk : kExitLimitBroken;
    }

    // In the chip's wiring every form marks the clocks over their limits in
    // the tree and counts them in a note; the PLL findings are notes.
    void noteFindings(const LoadedSource& source, SummaryOptions& options) {
        if (options.wiring != Wiring::Silicon) return;
        std::vector<std::string> over;
        options.limitMarks.assign(source.summary->view().end(), 0);
        for (const LimitFinding& f : findingsOf(source)) {
            if (f.kind == FindingKind::OverLimit || f.kind == FindingKind::UnderLimit) {
                const RateLimit* limit = limits_.limitOf(f.clock);
                options.limitMarks[f.clock] = f.kind == FindingKind::OverLimit ? limit->maxHz : limit->minHz;
                over.push_back(source.summary->view().label(f.clock));
            } else {
                messages_.note(source.name, f.message);
            }
        }
        if (over.empty()) return;
        std::string list;
        for (const std::string& label : over) list += (list.empty() ? "" : ", ") + label;
        messages_.note(source.name, countText(over.size(), "clock is", "clocks are") +
                                        " outside their limits: " + list + " (clocksummary --check says why)");
    }

    // --plan: the plan over the one source, in the form asked for.
    int showPlan() {
        const LoadedSource& source = sources_.front();
        std::string problem;
        std::vector<std::string> notes;
        const int status = runPlan(*source.registers, source.name, command_.options.wiring, limits_, command_.plan,
                                   command_.options.format, out_, problem, notes);
        if (status == kPlanTrouble) messages_.error("--plan", problem);
        for (const std::string& note : notes) messages_.note(source.name, note);
        return status;
    }

    int showSummary() {
        if (!command_.plan.targets.empty()) return showPlan();
        if (command_.check) return showCheck();
        const LoadedSource& source = sources_.front();
        SummaryOptions options = command_.options;
        if (source.registers && isDcd(source.form)) options.title = dcdTitle(command_, source.name);
        noteFindings(source, options);
        writeSummary(source.summary->view(), options, out_);
        return kExitOk;
    }

    int showDiff() {
        const LoadedSource& a = sources_[0];
        const LoadedSource& b = sources_[1];
        bool differ = false;
        if (command_.options.format == SummaryFormat::Dcd) {
            // The plan is B: refused while it breaks a limit on the chip,
            // whichever wiring the summary shows, unless forced.
            const SummarySource chip(*b.registers, Wiring::Silicon);
            std::vector<std::string> violations;
            for (const LimitFinding& f : checkLimits(chip.view(), chip.sources(), limits_)) {
                if (f.running) violations.push_back(f.message);
            }
            // A DCD with no write changes nothing, whatever state the board
            // is in: made first, shown only when it may go out.
            std::string text;
            const bool writes = writeDcdDiff(*a.registers, *b.registers, a.name, b.name, command_.options.wiring,
                                             [&text](const std::string& line) { text += line; }, violations);
            if (writes && !violations.empty() && !command_.force) {
                for (const std::string& v : violations) messages_.error(b.name, v);
                messages_.error(b.name,
                                "the DCD is not written: " + countText(violations.size(), "limit is", "limits are") +
                                    " broken in it (--force writes it with a comment on each)");
                return trouble_;
            }
            for (const std::string& name : relockedPlls(*a.registers, *b.registers)) {
                messages_.note(b.name, name +
                                           " changes: a DCD cannot wait for the PLL to lock again, so the clocks "
                                           "on it may run unlocked for the first microseconds");
            }
            if (writes) {
                out_(text);
            } else {  // nothing is written: no violation to carry
                writeDcdDiff(*a.registers, *b.registers, a.name, b.name, command_.options.wiring, out_);
            }
            differ = writes;
            noteRegistersBDoesNotGive(a, b);
        } else {
            differ = writeDiff(a.summary->view(), b.summary->view(), command_.options, out_);
        }
        return differ ? 1 : 0;
    }

    // The DCD text cannot make a register unknown again: what A gives and B
    // does not stays as A has it.
    void noteRegistersBDoesNotGive(const LoadedSource& a, const LoadedSource& b) const {
        const std::vector<std::string> names = registersOnlyBeforeGives(*a.registers, *b.registers);
        if (names.empty()) return;
        std::string list;
        for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
        const bool one = names.size() == 1;
        messages_.note(b.name, "gives no value for " + list + ", which " + a.name + " gives: the DCD leaves " +
                                   (one ? "it as it is" : "them as they are") +
                                   ", so a board or image taken from A keeps A's " + (one ? "value" : "values") +
                                   " there");
    }

    const CommandLine& command_;
    const BoardAccess& board_;
    const LineSink& out_;
    Messages messages_;
    int trouble_;
    std::vector<LoadedSource> sources_;
    LimitSet limits_;
};

}  // namespace

bool loadRegisterFileBytes(const std::string& name, std::string_view bytes, std::uint64_t fileSize,
                           const std::string& baseText, RegisterSet& registers, const LineSink& err) {
    const Messages messages(err);
    // The page has no --form: a file that starts as a boot image is read by
    // its boot area whatever its size (as --form=image reads it), any other
    // file over the limit is refused from its size.
    if (bytes.size() >= kProbeBytes && isBootImageByItsStart(bytes.substr(0, kProbeBytes), fileSize)) {
        bytes = bytes.substr(0, kCcmLength);
    } else if (fileSize > kRegisterFileMaxBytes) {
        messages.error(name, tooLargeProblem());
        return false;
    }
    SourceForm form = SourceForm::Settings;
    return loadSourceBytes(name, bytes, fileSize, baseText, registers, form, messages);
}

bool loadAnalogBlockBytes(const std::string& name, std::string_view bytes, std::uint64_t fileSize,
                          RegisterSet& registers, const LineSink& err) {
    const Messages messages(err);
    if (fileSize > kRegisterFileMaxBytes) {
        messages.error(name, tooLargeProblem());
        return false;
    }
    return loadAnalogBytes(name, bytes, registers, messages);
}

std::string clockSummaryUsage() {
    return "Usage: clocksummary [OPTIONS] FILE\n"
           "       clocksummary [OPTIONS] --live\n"
           "       clocksummary [OPTIONS] --diff A B\n"
           "       clocksummary [OPTIONS] --plan LABEL=RATE... FILE|--live\n"
           "Shows the i.MX 6Quad clock tree: rate, current parent and gate state of every\n"
           "clock of the wiring shown, as the CCM registers set them; with --diff, the\n"
           "clocks that differ between two register sources.\n"
           "\n"
           "Register sources (the form of a FILE is found from its bytes):\n"
           "  settings text   one \"NAME VALUE\" or \"NAME=VALUE\" per line, NAME one of\n"
           "                  CACRR CBCDR CBCMR CSCMR1 CSCMR2 CSCDR1 CS1CDR CS2CDR CDCDR\n"
           "                  CHSCCDR CSCDR2 CSCDR3 CCGR0 ... CCGR6 CCR CCDR CSR CCSR CLPCR\n"
           "                  CISR CIMR CCOSR CGPR CMEOR (CCM) or PLL_ARM PLL_USB1\n"
           "                  PLL_SYS PLL_AUDIO PLL_AUDIO_NUM PLL_AUDIO_DENOM PLL_VIDEO\n"
           "                  PLL_VIDEO_NUM PLL_VIDEO_DENOM PFD_480 PFD_528 MISC2 (analog\n"
           "                  block), VALUE hex (0x...) or decimal, at most 32 bits; '#'\n"
           "                  starts a comment; registers not named keep the base's values.\n"
           "  DCD text        what dcdcompile reads (DATA 4 ADDRESS VALUE lines, blanks\n"
           "                  or commas between the fields, # // and /* */ comments)\n"
           "  boot image      an nb0 or .imx image: the DCD block its IVT points to\n"
           "  binary DCD      8-byte address/value pairs, both words big-endian\n"
           "  snapshot        the 4096 bytes of the CCM block, little-endian 32-bit words,\n"
           "                  offset 0 = physical 0x020C4000 (as dd if=/dev/mem bs=4096\n"
           "                  skip=8388 count=1 gives)\n"
           "  Which form: a text file is DCD text when its first word is a DCD keyword,\n"
           "  else settings text, whatever its size; a file of exactly 4096 bytes that is\n"
           "  not text is a snapshot, unless it holds an IVT; a larger one that is not\n"
           "  text is a boot image; a shorter one starting with the IVT tag 0xD1 is a\n"
           "  boot image, else a binary DCD when it is a whole number of 8-byte pairs;\n"
           "  any other file is refused.\n"
           "  A DCD's writes to the CCM (0x020C4000-0x020C4FFF) and the analog block\n"
           "  (0x020C8000-0x020C8FFF) are applied in order over the base; writes to\n"
           "  other addresses are left out (a note on standard error counts them).\n"
           "  --live          the board's own CCM and analog blocks, mapped read-only\n"
           "                  through /dev/mem (i.MX 6Quad only); no register is written.\n"
           "\n"
           "Options:\n"
           "  --base=reset    (default) under settings text and DCDs: the CCM's reset\n"
           "                  values; the PLL and PFD registers are not in it\n"
           "  --base=zero     under settings text and DCDs: every register 0\n"
           "  --base=FILE     under settings text and DCDs: a snapshot or settings file\n"
           "  --analog=FILE   the 4096 bytes of the analog block (physical 0x020C8000) for\n"
           "                  every file source; the PLL and PFD rates come from it\n"
           "  --form=FORM     read the files named after it (sources, --base, --analog) as\n"
           "                  FORM: settings, dcd-text, snapshot, image, dcd (binary DCD)\n"
           "                  or analog (an analog block over the base); auto (default):\n"
           "                  the form is found from the bytes\n"
           "  --diff A B      only the clocks whose rate, parent or gate state differ\n"
           "                  from source A to source B (--live may be one of them)\n"
           "  --clock=PATTERN only the clocks whose label matches (shell wildcards * ? [],\n"
           "                  any letter case) and the path up to their root; repeatable\n"
           "  --format=tree   (default) each clock indented under its current parent,\n"
           "                  roots first: label, id, kind, rate in Hz, gate state; a PLL\n"
           "                  or PFD whose registers are not known is marked nominal\n"
           "  --format=tsv    a header, then one row per clock, in clock id order:\n"
           "                  id, label, kind (code 1-5), rate, parent id or -, gate or -\n"
           "                  (with --diff: id, label, kind, then rate, parent and gate\n"
           "                  before and after)\n"
           "  --format=json   the tsv data as a JSON array of objects (null for -)\n"
           "  --format=dot    a Graphviz digraph: solid edges from current parents, dashed\n"
           "                  from a selector's other inputs, grey for gates that are off\n"
           "                  and clocks at rate 0 (render with: dot -Tsvg)\n"
           "  --format=dcd    with --diff: DCD text that takes a board from A's registers\n"
           "                  to B's (one DATA 4 line per register that differs)\n"
           "  --enabled-only  leave out clocks at rate 0 (tree and dot)\n"
           "  --hex           in DCD text, read numbers without 0x as hex, as U-Boot's\n"
           "                  mkimage does (without it they are decimal)\n"
           "  --cpp           run the C preprocessor (cpp -x c -nostdinc) over text\n"
           "                  sources first, as U-Boot's build does for a board's .cfg;\n"
           "                  messages name the original files and lines\n"
           "  -I DIR          with --cpp: a folder to look for includes in; repeatable\n"
           "  -D NAME[=VALUE] with --cpp: a macro to define; repeatable\n"
           "  --wiring=silicon (default) the clocks wired as the i.MX 6Quad wires them:\n"
           "                  its parents, selector inputs and dividers where they differ\n"
           "                  from the clock model's table, PFDs as outputs of their PLL,\n"
           "                  register dividers rounding up\n"
           "  --wiring=model   the clocks exactly as the clock model's table wires them\n"
           "  --check         only the rated limits and PLL ranges the registers break,\n"
           "                  one line each (exit status 1 when any running clock does)\n"
           "  --limits=FILE   \"LABEL MAX\" or \"LABEL min MIN\" lines (Hz, kHz or MHz)\n"
           "                  that replace or add rated limits\n"
           "  --force         with --diff --format=dcd: write a plan that breaks a limit,\n"
           "                  with a comment on each (without it the DCD is refused)\n"
           "  --plan=LABEL=RATE  a plan: register field values that give the clock this\n"
           "                  rate (Hz, kHz or MHz, decimals allowed: 11.2896MHz), moving\n"
           "                  no other running clock and breaking no limit; repeatable\n"
           "                  (tree, tsv, json, or dcd: the DCD text of the plan)\n"
           "  --allow-move=PATTERN  with --plan: clocks that may move; repeatable\n"
           "  --allow-pll     with --plan: PLL_AUDIO, PLL_VIDEO and the PFD fractions\n"
           "                  may change too\n"
           "  --update=DCDTEXT  with --format=dcd: print the board's DCD text DCDTEXT\n"
           "                  with the DCD's writes merged in: a write there to a changed\n"
           "                  register gets its new value, every other line stays as it\n"
           "                  is, a register it did not set is added after its last\n"
           "                  clock write; decompile a binary DCD first (dcdcompile\n"
           "                  --decompile)\n"
           "  -h, --help      show this text\n"
           "  --version       show the version\n"
           "\n"
           "The PLL and PFD rates come from the analog registers where a source gives all\n"
           "the registers of one (24 MHz reference); otherwise they are the model's\n"
           "nominal constants.\n"
           "\n"
           "Exit status: 0 done, 1 the register source could not be read (also when the\n"
           "preprocessor reports errors), 2 bad usage (also: no preprocessor for --cpp).\n"
           "With --diff: 0 nothing differs, 1 something differs, 2 trouble.\n"
           "With --check: 0 every running clock within its limits, 1 not, 2 trouble.\n"
           "With --plan: 0 every target met exactly, 1 a target approximated or held\n"
           "back (the plan says why), 2 trouble (also an unknown label, a bad rate, a\n"
           "fixed clock).\n";
}

// --update DCDTEXT: the run's DCD text, merged into the board's DCD text
// (dcd_update.h). The board's file is checked before the run, and nothing
// is printed when the run or the merge fails.
int runUpdate(const CommandLine& command, const BoardAccess& board, const LineSink& out, const LineSink& err) {
    const Messages messages(err);
    std::string boardText;
    std::string problem;
    if (readWholeFile(command.updatePath, boardText, problem))
        problem = dcdUpdateFileProblem(command.updatePath, boardText, command.dcdText.bareNumbers);
    if (!problem.empty()) {
        messages.error(command.updatePath, problem);
        return kExitUsage;
    }
    std::string diffText;
    Run run(command, board, [&diffText](const std::string& line) { diffText += line; }, err);
    const int status = run.run();
    if (diffText.empty()) return status;
    const DcdUpdate update = updateDcdText(boardText, dcdDiffWrites(diffText), command.dcdText.bareNumbers);
    if (!update.problem.empty()) {
        messages.error(command.updatePath, update.problem);
        return kExitUsage;
    }
    out(update.text);
    return status;
}

int runClockSummary(const std::vector<std::string>& args, const BoardAccess& board, const LineSink& out,
                    const LineSink& err) {
    CommandLine command;
    const std::string problem = parseCommandLine(args, command);
    if (!problem.empty()) {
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
    if (command.listClocks) {
        listClockLabels(command.options.wiring, out);
        return kExitOk;
    }
    const bool live = std::any_of(command.sources.begin(), command.sources.end(),
                                  [](const SourceArgument& source) { return source.live; });
    if (live && board.unavailable != nullptr) {
        err(std::string(kProgram) + ": " + board.unavailable + "\n");
        return kExitUsage;
    }
    if (!command.updatePath.empty()) return runUpdate(command, board, out, err);
    Run run(command, board, out, err);
    return run.run();
}
