/*
 * Turns ddrsummary's arguments into a Command, checks that the options fit the chosen mode, then
 * runs one of three paths: --plan (read a description, plan its writes, print DCD text or a
 * report), --check (read a --part description, load the source's writes, print findings) or a
 * plain decode (load the writes and print a report). Writes come either from a file (boot image,
 * DCD, text, optionally through the C preprocessor) or from the board's mapped register blocks.
 * The DDR clock is the MMDC_CH0_AXI rate modeled from the same source unless --clock replaces it.
 * Every failure travels back as an exit status, and text bound for standard error goes through
 * Messages.
 */
#include "ddr_run.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "board_file_cpp.h"
#include "board_tools_version.h"
#include "ccm_registers.h"
#include "command_line.h"
#include "ddr_check.h"
#include "ddr_description.h"
#include "ddr_plan.h"
#include "ddr_registers.h"
#include "ddr_report.h"
#include "ddr_setup.h"
#include "file_read.h"
#include "preprocessor_options.h"
#include "printable_text.h"
#include "register_io.h"
#include "register_window.h"
#include "source_file.h"
#include "summary_source.h"
#include "text_encoding.h"
#include "uboot_tree.h"

namespace ddr {
namespace {

// Serves as argv[0] for getopt_long, as the prefix of every error line and as the program name
// handed to the preprocessor's limits and the version text.
constexpr const char* kProgram = "ddrsummary";
// The name that stands in for a file in messages and in the report's source when the registers
// come from the board.
constexpr const char* kLiveName = "--live";

// Filled only by parseCommand, then read whole by the mode checks and the run paths; nothing
// changes it afterwards except the copy made in readDescriptionText.
struct Command {
    bool help = false, version = false, live = false, check = false, cpp = false;
    bool uboot = false;  // --uboot DIR (which sets cpp): the tree is in `cppOptions.request`
    // An empty plan selects decode or check mode; a non-empty one selects plan mode in
    // parseCommand and runDdrSummary.
    std::string source, part, plan;
    std::vector<std::string> use;
    std::string format = "tree";
    // Needed because format defaults to "tree" and form to Auto, so the checks can tell an option
    // given with its default value from one not given at all.
    bool formatGiven = false, formGiven = false;
    // Zero means no --clock: runDdrSummary overrides the loaded clock only when this is non-zero,
    // and parseClock never accepts zero.
    double clockHz = 0;
    GivenForm form = GivenForm::Auto;
    DcdTextOptions dcdText;
    PreprocessorOptions cppOptions;  // -I, -D, --include, --cpp-time-limit, --cpp-memory-limit
};

// Long-only codes start at kFirstLongOnlyOption so that none of them equals a short option
// character that getopt_long returns ('h', 'I', 'D').
enum LongOption : int {
    kHelp = kFirstLongOnlyOption,
    kVersion,
    kLive,
    kCheck,
    kPart,
    kPlan,
    kUse,
    kFormat,
    kClock,
    kHex,
    kCpp,
    kForm,
    kUboot,
    kInclude,
    kCppTimeLimit,
    kCppMemoryLimit,
};

// "528MHz", "528M", "400000000": the DDR clock in Hz.
bool parseClock(const std::string& text, double& hz) {
    // strtod leaves end at the first byte it did not use, so the unit is whatever follows the
    // number.
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    // Rejects text with no leading number, infinities or NaN from strtod, and zero or negative
    // rates.
    if (end == text.c_str() || !std::isfinite(number) || number <= 0) return false;
    std::string unit = end;
    // Lowering the unit lets "528MHz", "528MHZ" and "528mhz" all be accepted.
    for (char& c : unit) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (unit.empty() || unit == "hz") hz = number;
    else if (unit == "k" || unit == "khz") hz = number * 1e3;
    else if (unit == "m" || unit == "mhz") hz = number * 1e6;
    else return false;
    // For example "528MHz" gives 528 and "mhz", so hz is 528e6, which lies in the range and
    // passes; "500k" gives 5e5, below 1 MHz, so it fails. The bounds match the message
    // parseCommand prints.
    return hz >= 1e6 && hz <= 1e9;
}

// Splits on commas and drops empty pieces, so "a,,b," gives {"a", "b"} and "" gives no names; the
// loop runs while start may equal the size so a trailing comma is reached and then dropped.
std::vector<std::string> splitNames(const std::string& text) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string name = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!name.empty()) names.push_back(name);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return names;
}

// Anything that is not one of the five preprocessor options gives nullopt, which parseCommand's
// default branch passes to refusedOption, including getopt's ':' and '?' codes.
std::optional<PreprocessorOption> preprocessorOptionOf(int code) {
    switch (code) {
        case 'I': return PreprocessorOption::IncludeFolder;
        case 'D': return PreprocessorOption::Define;
        case kInclude: return PreprocessorOption::ForcedInclude;
        case kCppTimeLimit: return PreprocessorOption::TimeLimit;
        case kCppMemoryLimit: return PreprocessorOption::MemoryLimit;
        default: return std::nullopt;
    }
}

// --plan reads a description: options that read a SOURCE do nothing there.
std::optional<std::string> planModeProblem(const Command& command) {
    // The checks run in order and only the first problem found is reported.
    if (!command.source.empty() || command.live) return "--plan takes no SOURCE";
    if (command.check) return "--plan and --check do not go together";
    if (command.dcdText.bareNumbers == BareNumbers::Hex) return "--hex applies to a DCD text SOURCE, not to --plan";
    if (command.formGiven) return "--form applies to a SOURCE, not to --plan";
    // dcd output exists only for a plan; decodeModeProblem refuses it.
    if (command.format != "tree" && command.format != "tsv" && command.format != "json" && command.format != "dcd")
        return "--format " + command.format + ": tree, tsv, json or dcd";
    return std::nullopt;
}

// Decoding or checking a SOURCE, or --live.
std::optional<std::string> decodeModeProblem(const Command& command) {
    // Both sides are true when neither a SOURCE nor --live is given, and both are false when both
    // are given, so either case is refused.
    if (command.source.empty() == !command.live) return "give one SOURCE, or --live";
    if (command.format != "tree" && command.format != "tsv" && command.format != "json")
        return "--format " + command.format + ": tree, tsv or json";
    if (command.check && command.part.empty()) return "--check needs --part DESCRIPTION";
    if (!command.check && !command.part.empty()) return "--part goes with --check";
    // formatGiven rather than format is tested, so the default "tree" does not trip this in check
    // mode.
    if (command.check && command.formatGiven) return "--format applies to a decode or --plan; --check prints one line per finding";
    if (!command.check && !command.use.empty()) return "--use applies to a description (--plan or --part)";
    // --live reads the board: no file to read in a form, as hex or through cpp.
    if (command.live && command.dcdText.bareNumbers == BareNumbers::Hex) return "--hex applies to a SOURCE, not to --live";
    if (command.live && command.formGiven) return "--form applies to a SOURCE, not to --live";
    // With --check, --cpp is allowed beside --live because it still applies to the --part
    // description.
    if (command.live && command.cpp && !command.check) return "--cpp applies to a SOURCE or description, not to --live";
    return std::nullopt;
}

// Returns the first problem as text, or nullopt with command filled in; the mode check at the end
// needs every option and the operand seen first.
std::optional<std::string> parseCommand(const std::vector<std::string>& args, Command& command) {
    // getopt_long wants a writable, null-terminated char* array whose first entry is the program;
    // words owns the storage and stays unchanged, so the pointers in argv stay valid.
    std::vector<std::string> words = {kProgram};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // The all-null last entry marks the end of the table for getopt_long.
    static const option kOptions[] = {
        {"help", no_argument, nullptr, kHelp},       {"version", no_argument, nullptr, kVersion},
        {"live", no_argument, nullptr, kLive},       {"check", no_argument, nullptr, kCheck},
        {"part", required_argument, nullptr, kPart}, {"plan", required_argument, nullptr, kPlan},
        {"use", required_argument, nullptr, kUse},   {"format", required_argument, nullptr, kFormat},
        {"clock", required_argument, nullptr, kClock}, {"hex", no_argument, nullptr, kHex},
        {"cpp", no_argument, nullptr, kCpp},         {"form", required_argument, nullptr, kForm},
        {"uboot", required_argument, nullptr, kUboot},
        {"include", required_argument, nullptr, kInclude},
        {"cpp-time-limit", required_argument, nullptr, kCppTimeLimit},
        {"cpp-memory-limit", required_argument, nullptr, kCppMemoryLimit},
        {nullptr, 0, nullptr, 0},
    };
    startOptionScan();
    const int argc = static_cast<int>(words.size());
    int code = 0;
    // The leading ':' makes getopt_long return ':' for a missing argument rather than print its
    // own message, so every complaint comes through this function's return.
    while ((code = getopt_long(argc, argv.data(), ":hI:D:", kOptions, nullptr)) != -1) {
        switch (code) {
            case 'h': case kHelp: command.help = true; break;
            case kVersion: command.version = true; break;
            case kLive: command.live = true; break;
            case kCheck: command.check = true; break;
            case kPart: command.part = optarg; break;
            case kPlan: command.plan = optarg; break;
            // Each --use replaces the earlier list instead of adding to it.
            case kUse: command.use = splitNames(optarg); break;
            case kFormat: command.format = optarg, command.formatGiven = true; break;
            case kClock:
                // The first bad value ends the scan at once; later options are not looked at.
                if (!parseClock(optarg, command.clockHz))
                    return "--clock " + std::string(optarg) + ": not a DDR clock (1 MHz to 1 GHz, as 528MHz, 528M or 528000000)";
                break;
            case kHex: command.dcdText.bareNumbers = BareNumbers::Hex; break;
            case kCpp: command.cpp = true; break;
            case kUboot:  // --cpp over a .cfg of a U-Boot tree
                // --uboot implies --cpp, so the checks that require --cpp for -I, -D and the
                // limits accept them beside it.
                command.cpp = command.uboot = true;
                command.cppOptions.request.ubootTree = optarg;
                break;
            case kForm:
                if (!parseGivenForm(optarg, command.form)) return "--form " + std::string(optarg) + ": unknown form";
                command.formGiven = true;
                break;
            default: {
                const std::optional<PreprocessorOption> cpp = preprocessorOptionOf(code);
                if (!cpp) return refusedOption(code, argv.data());
                // An empty string from takePreprocessorOption means the option was taken.
                if (std::string problem = takePreprocessorOption(*cpp, optarg, command.cppOptions); !problem.empty())
                    return problem;
            }
        }
    }
    // Help and version skip the operand and mode checks, so they succeed beside any other options
    // that parsed.
    if (command.help || command.version) return std::nullopt;
    // getopt_long moved the operands behind the options.
    const std::vector<std::string> rest(argv.begin() + optind, argv.end() - 1);
    if (rest.size() > 1) return "one SOURCE only, found " + std::to_string(rest.size());
    if (!rest.empty()) command.source = rest[0];
    if (command.uboot) {
        if (std::string problem = ubootTreeProblem(command.cppOptions.request.ubootTree); !problem.empty())
            return problem;
    }
    // Preprocessor options given without --cpp or --uboot are refused here.
    if (!command.cpp)
        if (std::string problem = preprocessorOptionsWithoutCpp(command.cppOptions); !problem.empty()) return problem;
    return command.plan.empty() ? decodeModeProblem(command) : planModeProblem(command);
}

// The run's messages on standard error. A file name or a problem may carry
// the file's own bytes, so both are escaped (control bytes as \xNN) before
// they reach the terminal; line() takes lines already made printable.
struct Messages {
    const Sink& err;
    void error(const std::string& where, const std::string& text) const {
        // Written as "ddrsummary: WHERE: TEXT" on one line.
        err(std::string(kProgram) + ": " + printableText(where) + ": " + printableText(text) + "\n");
    }
    void error(const std::string& text) const { err(std::string(kProgram) + ": " + printableText(text) + "\n"); }
    void line(const std::string& text) const { err(text + "\n"); }
};

// A text file, through the C preprocessor with --cpp. Returns the exit
// status to end with on failure.
std::optional<int> readText(const std::string& path, const Command& command, bool preprocess, std::string& text,
                            const Messages& messages, int trouble, const std::string& shownAs = {}) {
    // Preprocessed text replaces reading the file: the output of the preprocessor run becomes
    // text.
    if (preprocess) {
        PreprocessorRequest request = command.cppOptions.request;
        request.file = path;
        // The one bounded run every tool shares: its time and memory limits
        // (--cpp-time-limit, --cpp-memory-limit), its message cap, nothing
        // left running when it ends.
        PreprocessorLimits limits = command.cppOptions.limits;
        // The run's output is capped at kPreprocessedTextMaxBytes whatever limits the options set.
        limits.outputBytes = kPreprocessedTextMaxBytes;
        limits.program = kProgram;
        const PreprocessorResult run = runPreprocessor(request, limits);
        // The preprocessor's own lines are passed on before its status is judged, so they appear
        // on success as well.
        for (const std::string& line : preprocessorMessageLines(run)) messages.line(line);
        if (run.status == PreprocessorStatus::Done) {
            text = run.output;
            return std::nullopt;
        }
        // A preprocessor that could not be run is a usage problem, answered with kDdrUsage rather
        // than the caller's trouble code.
        if (preprocessorDidNotRun(run.status)) {
            messages.error("--cpp", run.problem);
            return kDdrUsage;
        }
        // shownAs lets a caller that preprocesses a temporary copy name the user's file in the
        // message instead.
        messages.error(shownAs.empty() ? path : shownAs, preprocessorProblem(run, limits));
        return trouble;
    }
    FileReadOptions options;
    // Without --cpp the file is read whole, up to kRegisterFileMaxBytes; text is set only when the
    // read succeeds.
    options.sizeLimit = kRegisterFileMaxBytes;
    FileReadResult read = readFile(path, options);
    if (!read.ok()) {
        messages.error(path, registerFileReadProblem(read));
        return trouble;
    }
    text = std::move(read.bytes);
    return std::nullopt;
}

// A part or board description (--part, --plan): text in any encoding the
// register sources take (a byte order mark, UTF-16 with one). With --cpp the
// U-Boot form, which is C, goes through the C preprocessor, decoded like any
// other text; plain KEY VALUE text never does (its # comments are no C).
std::optional<int> readDescriptionText(const std::string& path, const Command& command, std::string& text,
                                       bool& preprocessed, const Messages& messages) {
    std::string bytes, decoded, problem;
    // The bytes are read plainly first; whether they go through cpp is decided only after
    // decoding, from their form.
    if (const auto status = readText(path, command, false, bytes, messages, kDdrTrouble)) return status;
    // The encoding is taken from the bytes themselves, so UTF-16 with a byte order mark ends up as
    // the same decoded text as UTF-8.
    if (!decodeText(bytes, textEncodingOf(bytes), decoded, problem)) {
        messages.error(path, problem);
        return kDdrTrouble;
    }
    // Callers pass this flag on to readDescription, so it must be true only when the preprocessor
    // really ran.
    preprocessed = command.cpp && isUbootForm(decoded);
    if (!preprocessed) {
        text = std::move(decoded);
        return std::nullopt;
    }
    // Checked before anything is written to disk, so text the preprocessor cannot take fails
    // without a temporary folder.
    if (!preprocessorReadsText(decoded)) {
        messages.error(path, "--cpp: the C preprocessor cannot read this text (a NUL byte or a line past its limit)");
        return kDdrTrouble;
    }
    // The preprocessor reads a file: the board file's source and the empty
    // stand-ins for U-Boot's headers go into a folder of this process's own.
    TemporaryFolder folder;
    std::string file;
    const BoardFileSource source = boardFileSource(decoded, path, command.cppOptions.request.includes);
    if (!folder.create(problem) || !writeBoardFileSource(source, folder.path(), file, problem)) {
        messages.error("--cpp", problem);
        return kDdrTrouble;
    }
    // A copy, so the caller's Command keeps its tree and include list for the source read that
    // follows.
    Command withFolders = command;
    // A board's C file is read over the stand-ins, never over the U-Boot
    // tree's own headers (--uboot), which need the compiler's own.
    withFolders.cppOptions.request.ubootTree.clear();
    std::vector<std::string>& includes = withFolders.cppOptions.request.includes;
    // For a bare name such as "board.c" the parent path is empty and "." is used instead, so the
    // file's own headers are still found.
    const std::string own = std::filesystem::u8path(path).parent_path().u8string();
    includes.push_back(own.empty() ? "." : own);  // the file's own folder, for its "header.h"
    includes.push_back((std::filesystem::u8path(folder.path()) / "headers").u8string());
    // The written file is preprocessed, while messages name path, the file the user gave.
    return readText(file, withFolders, true, text, messages, kDdrTrouble, path);
}

// The loaded source: its writes in order, and the DDR clock.
struct Loaded {
    std::vector<DcdWrite> writes;
    double clockHz = 0;
    std::string clockFrom;
};

// The rate comes from the clock model over the registers as the source left them, wired as on the
// silicon.
double mmdcClockOf(RegisterSet& registers) {
    SummarySource summary(registers, Wiring::Silicon);
    return summary.view().rate(clk::MMDC_CH0_AXI);
}

std::optional<int> loadFile(const Command& command, Loaded& loaded, const Messages& messages, int trouble) {
    FileReadOptions options;
    options.firstBytes = kProbeBytes;
    // Only the first kProbeBytes are read at first, enough to tell a boot image by its start.
    FileReadResult read = readFile(command.source, options);
    // When that read fails with Measure, the whole file is read without firstBytes instead.
    if (read.failure == FileReadFailure::Measure) read = readFile(command.source);
    if (!read.ok()) {
        messages.error(command.source, registerFileReadProblem(read));
        return trouble;
    }
    std::string bytes;
    std::uint64_t fileSize = read.fileSize;
    // A boot image, given by --form or seen at its start, is decoded from the probe bytes alone,
    // cut to kCcmLength, while fileSize keeps the file's full size.
    if (command.form == GivenForm::Image || isBootImageByItsStart(read.bytes, read.fileSize)) {
        bytes = read.bytes.substr(0, std::min<std::size_t>(read.bytes.size(), kCcmLength));
    } else {
        // The probe held only part of the file, so the whole file is read again under the text
        // size limit.
        if (read.bytes.size() != read.fileSize) {
            if (const auto status = readText(command.source, command, false, bytes, messages, trouble)) return status;
        } else {
            bytes = std::move(read.bytes);
        }
        // --cpp takes text it can read; a binary DCD or UTF-16 text given
        // beside it is read as it is, as clocksummary reads it.
        if (command.cpp && preprocessorReadsText(bytes)) {
            if (const auto status = readText(command.source, command, true, bytes, messages, trouble)) return status;
            fileSize = bytes.size();
        }
    }
    auto registers = std::make_unique<RegisterSet>();
    // The register set starts at the reset values, so the source's CCM and analog writes land over
    // them and mmdcClockOf sees a complete clock tree.
    loadResetBase(*registers);
    SourceFile file;
    SourceError error;
    if (!loadSourceFile(bytes, fileSize, *registers, file, error, command.form, command.dcdText)) {
        // The place names the file the error was found in when it gives one, else the source, with
        // ":LINE" added when a line is known, as in "board.cfg:12".
        const std::string where = (error.file.empty() ? command.source : error.file) +
                                  (error.line > 0 ? ":" + std::to_string(error.line) : "");
        messages.error(where, error.problem);
        return trouble;
    }
    loaded.writes = file.writes;
    loaded.clockHz = mmdcClockOf(*registers);
    loaded.clockFrom = "MMDC_CH0_AXI from the source's CCM and analog writes over the reset values";
    return std::nullopt;
}

// The board's MMDC, DDR pads, CCM and analog blocks, read through boardio's
// read-only mapping: each known register as a write of its present value.
std::optional<int> loadLive(const DdrBoardAccess& board, Loaded& loaded, const Messages& messages, int trouble) {
    // A board access without a map function cannot read anything, which is answered as usage, not
    // as the caller's trouble code.
    if (board.map == nullptr) {
        messages.error(kLiveName, board.unavailable != nullptr ? board.unavailable : "no board access");
        return kDdrUsage;
    }
    struct Block {
        const char* what;
        std::uint32_t physical, length;
        void* mapping = nullptr;
    };
    // The order is used below by index: 0 and 1 the MMDC channels, 2 the pads, 3 the CCM, 4 the
    // analog block.
    Block blocks[] = {{"MMDC channel 0", ddrregs::kMmdcChannelBase[0], ddrregs::kMmdcChannelLength},
                      {"MMDC channel 1", ddrregs::kMmdcChannelBase[1], ddrregs::kMmdcChannelLength},
                      {"IOMUXC (the DDR pads)", ddrregs::kIomuxcPhysicalBase, ddrregs::kIomuxcLength},
                      {"CCM", kCcmPhysicalBase, kCcmLength},
                      {"analog block (the PLLs)", ccm::kAnalogPhysicalBase, ccm::kAnalogLength}};
    // Releases only the blocks mapped so far, so it serves both after a partial failure and at the
    // end.
    const auto releaseAll = [&] {
        for (Block& b : blocks)
            if (b.mapping != nullptr) board.release(b.mapping, b.length);
    };
    for (Block& b : blocks) {
        b.mapping = board.map(b.physical, b.length, 0);
        if (b.mapping == nullptr) {
            // snprintf cuts the text to fit the 120 bytes.
            char where[120];
            std::snprintf(where, sizeof where, "cannot map the %s (physical 0x%08X, %u bytes): ", b.what, b.physical,
                          b.length);
            messages.error(kLiveName, where + std::string(board.lastFailure()));
            releaseAll();
            return trouble;
        }
    }
    // Every read goes through the register seam, as the clock model's do.
    const auto word = [](void* base, std::uint32_t offset) {
        return readRegister(reinterpret_cast<std::uintptr_t>(base) + offset);
    };
    // Each MMDC register of both channels becomes a 4-byte write of its present value at its
    // physical address, so collectDdrSetup reads the board exactly as it reads a source.
    for (int ch = 0; ch < 2; ++ch)
        for (const ddrregs::MmdcRegister& r : ddrregs::kMmdcRegisters)
            loaded.writes.push_back({ddrregs::kMmdcChannelBase[ch] + r.offset, word(blocks[ch].mapping, r.offset), 4,
                                     DcdOperation::Write});
    // Pad addresses are physical; subtracting the IOMUXC base gives the offset into its mapping.
    for (const ddrregs::PadRegister& pad : ddrregs::kDdrPads)
        loaded.writes.push_back({pad.address, word(blocks[2].mapping, pad.address - ddrregs::kIomuxcPhysicalBase), 4,
                                 DcdOperation::Write});
    // The analog window covers the mapped analog block and marks as known only the rows of the CCM
    // register table that belong to it.
    AnalogWindow analog;
    analog.base = reinterpret_cast<std::uintptr_t>(blocks[4].mapping);
    for (std::size_t row = 0; row < ccm::kRegisterCount; ++row)
        analog.known[row] = ccm::kRegisters[row].block == ccm::Block::Analog;
    {
        SummarySource summary(blocks[3].mapping, analog, Wiring::Silicon);
        loaded.clockHz = summary.view().rate(clk::MMDC_CH0_AXI);
    }
    loaded.clockFrom = "MMDC_CH0_AXI on the board";
    releaseAll();
    return std::nullopt;
}

// Returns false for dcd or any unknown word; callers ignore that, since the mode checks have
// already limited the format and form keeps its Tree start.
bool formOf(const std::string& format, ReportForm& form) {
    if (format == "tree") form = ReportForm::Tree;
    else if (format == "tsv") form = ReportForm::Tsv;
    else if (format == "json") form = ReportForm::Json;
    else return false;
    return true;
}

int runPlan(const Command& command, const Sink& out, const Messages& messages) {
    std::string text;
    bool preprocessed = false;
    // The description is read like --part, through cpp only when --cpp is given and the text is in
    // U-Boot form.
    if (const auto status = readDescriptionText(command.plan, command, text, preprocessed, messages)) return *status;
    const DescriptionResult description = readDescription(text, command.plan, command.use, true, preprocessed);
    if (!description.ok) {
        messages.error(description.error);
        return kDdrTrouble;
    }
    Plan plan = planDdr(description.description, command.clockHz);
    if (!plan.ok) {
        messages.error(command.plan, plan.error);
        // Bad input in the description and a value too large for its field end with different
        // statuses, as the usage text lists.
        return plan.badInput ? kDdrTrouble : kDdrOverflow;
    }
    std::vector<DcdWrite> planned;
    // Each planned value becomes a 4-byte write, so the planned setup goes through the same
    // collectDdrSetup as a decoded source.
    for (const PlannedWrite& w : plan.writes) planned.push_back({w.address, w.value, 4, DcdOperation::Write});
    const DdrSetup plannedSetup = collectDdrSetup(planned);
    // A U-Boot description is planned value for value as U-Boot writes it;
    // what its own part's check finds there (a board that sets no refresh,
    // rows that do not make the density) is said, once per finding.
    if (description.description.fromUboot) plan.notes = checkDdr(plannedSetup, plan.clockHz, description.description);
    for (const std::string& note : ddrNotes(plannedSetup)) plan.notes.push_back(note);
    // Notes go to standard error with the description's name, before any output, and do not change
    // the exit status.
    for (const std::string& note : plan.notes) messages.error(command.plan, "note: " + note);
    // DCD text output bypasses formatReport.
    if (command.format == "dcd") {
        out(planDcdText(plan, command.plan));
        return kDdrOk;
    }
    ReportForm form = ReportForm::Tree;
    formOf(command.format, form);
    out(formatReport({collectDdrSetup(planned), plan.clockHz, "the plan's clock", command.plan}, form));
    return kDdrOk;
}

}  // namespace

int runDdrSummary(const std::vector<std::string>& args, const DdrBoardAccess& board, const Sink& out, const Sink& err) {
    const Messages messages{err};
    Command command;
    if (const std::optional<std::string> problem = parseCommand(args, command)) {
        messages.error(*problem);
        messages.line("Try 'ddrsummary --help'.");
        return kDdrUsage;
    }
    if (command.help) {
        out(ddrSummaryUsage());
        return kDdrOk;
    }
    if (command.version) {
        out(versionText(kProgram));
        return kDdrOk;
    }
    if (!command.plan.empty()) return runPlan(command, out, messages);

    // A source that cannot be read ends a decode with kDdrSourceError but a check with
    // kDdrTrouble, matching the two exit tables in the usage text.
    const int trouble = command.check ? kDdrTrouble : kDdrSourceError;
    DescriptionResult part;
    // The part is read before the source or the board, so a bad --part stops the run before
    // anything is loaded or mapped.
    if (command.check) {
        std::string text;
        bool preprocessed = false;
        if (const auto status = readDescriptionText(command.part, command, text, preprocessed, messages)) return *status;
        part = readDescription(text, command.part, command.use, false, preprocessed);
        if (!part.ok) {
            messages.error(part.error);
            return kDdrTrouble;
        }
    }
    Loaded loaded;
    if (const auto status = command.live ? loadLive(board, loaded, messages, trouble)
                                         : loadFile(command, loaded, messages, trouble))
        return *status;
    // --clock replaces the source's clock, whether or not the source has one.
    if (command.clockHz != 0) {
        loaded.clockHz = command.clockHz;
        loaded.clockFrom = "--clock";
    }
    const std::string name = command.live ? kLiveName : command.source;
    const DdrSetup setup = collectDdrSetup(loaded.writes);
    // A source that writes no MMDC register has nothing to report, which is treated like an
    // unreadable source.
    if (setup.mmdcWrites == 0) {
        messages.error(name, "no MMDC register is written: nothing to show of the DDR setup");
        return trouble;
    }
    // Without --clock the clock model can leave MMDC_CH0_AXI at zero; a --clock value is at least
    // 1 MHz, so it always passes here.
    if (loaded.clockHz <= 0) {
        messages.error(name, "the DDR clock (MMDC_CH0_AXI) is off in this source: give it with --clock RATE");
        return trouble;
    }
    if (command.check) {
        // Findings and notes go to standard output, one line each prefixed with the source's name;
        // only findings decide the exit status.
        const std::vector<std::string> findings = checkDdr(setup, loaded.clockHz, part.description);
        for (const std::string& f : findings) out(name + ": " + f + "\n");
        for (const std::string& note : ddrNotes(setup)) out(name + ": note: " + note + "\n");
        return findings.empty() ? kDdrOk : kDdrFinding;
    }
    ReportForm form = ReportForm::Tree;
    formOf(command.format, form);
    out(formatReport({setup, loaded.clockHz, loaded.clockFrom, name}, form));
    return kDdrOk;
}

// The text only describes the options; parseCommand and the mode checks decide what is accepted.
std::string ddrSummaryUsage() {
    return "usage: ddrsummary [OPTIONS] SOURCE\n"
           "       ddrsummary [OPTIONS] --live\n"
           "       ddrsummary --check --part DESCRIPTION [OPTIONS] SOURCE\n"
           "       ddrsummary --plan DESCRIPTION [--format=dcd] [--use NAME,...] [--cpp ...]\n"
           "Decode, check and plan the i.MX 6Quad's DDR3 setup: the MMDC and DDR pad writes of a\n"
           "boot image, binary DCD, DCD text or register settings text, or of the board.\n"
           "\n"
           "  --format=FORM   tree (default), tsv or json; with --plan also dcd (DCD text)\n"
           "  --clock RATE    the DDR clock (528MHz, 400M, 396000000) instead of the source's\n"
           "                  MMDC_CH0_AXI (528 MHz at reset)\n"
           "  --check         check the setup against --part: timings, ranges, consistency, order;\n"
           "                  one line per finding\n"
           "  --part FILE     the DDR3 part (and board): U-Boot SPL DDR structs or KEY VALUE text\n"
           "  --plan FILE     write the DDR setup for a part and board (same two forms)\n"
           "  --use NAME,...  the struct initializers or mx6_dram_cfg call to take where a file holds\n"
           "                  several; NAME=VALUE gives a value the board sets at run time\n"
           "  --form=FORM     read SOURCE as auto, settings, dcd-text, image or dcd\n"
           "  --hex           in DCD text, read numbers without 0x as hex, as U-Boot's mkimage\n"
           "  --cpp           run the C preprocessor (cpp -x c -nostdinc) over text files\n"
           "  --uboot DIR     --cpp as U-Boot's build runs it over a board's .cfg in the U-Boot\n"
           "                  source tree DIR, a fresh clone too: DIR's include/ and\n"
           "                  arch/arm/include/, the file's folder, asm/arch as the i.MX 6Quad's\n"
           "                  (arch-mx6), -D __ASSEMBLY__, DIR's include/linux/kconfig.h read\n"
           "                  first, and where DIR has no include/config.h an empty\n"
           "                  configuration with -D CONFIG_MX6Q; -I and -D add to these.\n"
           "                  Nothing is written into DIR\n"
           "  -I DIR          with --cpp: a folder to look for includes in; repeatable\n"
           "  -D NAME[=VALUE] with --cpp: a macro to define; repeatable\n"
           "  --include FILE  with --cpp: a header read before the file (cpp -include FILE); repeatable\n"
           "  --cpp-time-limit=SECONDS  with --cpp: stop the preprocessor after this long (default 10)\n"
           "  --cpp-memory-limit=MIB    with --cpp: the address space the preprocessor may use (default 1024)\n"
           "  --live          read the board's registers (Linux on an i.MX 6Quad)\n"
           "  -h, --help      show this help\n"
           "  --version       show the version\n"
           "\n"
           "Exit status: decode 0, 1 when the source cannot be read or has no MMDC write, 2 bad usage;\n"
           "--check 0 all hold, 1 a finding, 2 trouble; --plan 0, 1 a value over its field, 2 bad input.\n"
           "In every form 2 also when standard output cannot be written (a full disk) or memory runs out.\n";
}

}  // namespace ddr
