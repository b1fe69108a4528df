/*
 * Turns clocksummary's command-line words into a CommandLine and refuses options that do not go
 * together. parseCommandLine puts the program name in front of the words, builds a writable argv
 * over them and scans it with getopt_long. Each code goes first to takeFlag (options without a
 * value) and otherwise to takeValue (register sources and options with a value); the first problem
 * ends the scan. The words after "--", a plan's fallback source, --form, the preprocessor options
 * and the U-Boot tree are then checked, and checkCombinations comes last. The form given by --form
 * is shared state: each file-taking option records the form in force and clears formWaiting.
 */
#include "summary_command_line.h"

#include <algorithm>

#include "command_line.h"
#include "printable_text.h"
#include "summary_run.h"
#include "uboot_tree.h"

namespace summary_run {
namespace {

// The match is exact and case-sensitive. On an unknown word it returns false and leaves `format`
// as it was, so the caller can name the word together with the list of forms.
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

// Returns the first combination that does not go together as one line, or an empty string when
// every check passes. Only the first failing check is reported, so the order of the checks decides
// the message. For example, `--plan X=1 --diff A B --format=dot` passes the two-source check at
// the diff branch and is then refused for dot there, before the plan branch is reached.
std::string checkCombinations(const CommandLine& command) {
    const SummaryFormat format = command.options.format;
    // takeFlag pushes one live entry per --live, so giving --live twice counts 2 here.
    const std::size_t liveCount = static_cast<std::size_t>(
        std::count_if(command.sources.begin(), command.sources.end(), [](const SourceArgument& s) { return s.live; }));
    if (liveCount > 1) return "--live given twice";
    // Only a --plan target makes this a plan. --allow-move or --allow-pll given alone do not, and
    // they are refused further down.
    const bool planning = !command.plan.targets.empty();
    if (command.diff) {
        // --diff needs exactly two sources, and --live counts as one of them.
        if (command.sources.size() != 2)
            return "--diff needs two register sources (files, or --live for one of them), " +
                   std::to_string(command.sources.size()) + " given";
        if (format == SummaryFormat::Dot) return "--diff shows the tree, tsv, json or dcd form, not dot";
        if (command.options.enabledOnly) return "--enabled-only does not apply to --diff";
    } else {
        if (command.sources.empty()) return "no register source: give a register file or --live";
        // A --live together with a file gets this message before the more general one below.
        if (liveCount == 1 && command.sources.size() > 1) return "give either a register file or --live, not both";
        if (command.sources.size() > 1) return "more than one register file given";
        // DCD output without --diff is accepted only for a plan, because a plan is what supplies
        // the second register state.
        if (format == SummaryFormat::Dcd && !planning)
            return "--format=dcd writes the DCD between two sources: give --diff A B, or a plan: --plan LABEL=RATE";
    }
    if (!planning && !command.plan.allowMove.empty()) return "--allow-move applies to --plan only";
    if (!planning && command.plan.allowPll) return "--allow-pll applies to --plan only";
    if (planning) {
        // --plan and --diff could each pass their own branch above, so their combination is
        // refused here.
        if (command.diff) return "--plan applies to one register source, not to --diff";
        if (command.check) return "--plan and --check do not go together";
        if (format == SummaryFormat::Dot) return "--plan shows the tree, tsv, json or dcd form, not dot";
        if (!command.options.clockPatterns.empty()) return "--clock does not apply to --plan";
        if (command.options.enabledOnly) return "--enabled-only does not apply to --plan";
    }
    // The check branch is not inside the if/else above, so --check with --diff is caught here
    // instead.
    if (command.check && command.diff) return "--check applies to one register source, not to --diff";
    // --force is accepted only with --diff and DCD output together. For example, `--plan X=1
    // --format=dcd --force` is refused here.
    if (command.force && !(command.diff && format == SummaryFormat::Dcd))
        return "--force applies to --diff --format=dcd only";
    if (format == SummaryFormat::Dcd && !command.options.clockPatterns.empty())
        return "--clock does not apply to --format=dcd";
    // --update needs DCD output. Without --diff, DCD output already requires --plan (see above),
    // so --update in practice travels with one of the two.
    if (!command.updatePath.empty() && format != SummaryFormat::Dcd)
        return "--update applies to --format=dcd (with --diff or --plan)";
    // This check also covers the cases that the diff and plan branches did not already refuse.
    if (command.options.enabledOnly && format != SummaryFormat::Tree && format != SummaryFormat::Dot)
        return "--enabled-only applies to the tree and dot formats only";
    return "";
}

// Codes for the options that have only a long name. They count up from kFirstLongOnlyOption, and
// both kOptions and the two switch statements below use them.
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
    kIncludeOption,
    kPadClk1Option,  // --pad-clk1 / --pad-clk2: the rate fed in on the CLK1 / CLK2 pad
    kPadClk2Option,
    kCppTimeLimitOption,
    kCppMemoryLimitOption,
    kUpdateOption,
    kUbootOption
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
    {"include",      required_argument, nullptr, kIncludeOption},
    {"pad-clk1",     required_argument, nullptr, kPadClk1Option},
    {"pad-clk2",     required_argument, nullptr, kPadClk2Option},
    {"cpp-time-limit",   required_argument, nullptr, kCppTimeLimitOption},
    {"cpp-memory-limit", required_argument, nullptr, kCppMemoryLimitOption},
    {"update",       required_argument, nullptr, kUpdateOption},
    {"uboot",        required_argument, nullptr, kUbootOption},
    {nullptr,        0,                 nullptr, 0},
};
// clang-format on

// getopt_long's code for a word that is no option, with the leading '-' of
// the option string: the register sources come in the order given, --live
// among them, which --diff A B needs.
constexpr int kSourceWord = 1;

// An option that takes no value: true when `code` is one, and it is taken.
bool takeFlag(int code, CommandLine& command) {
    // Returns false for every code that is not a flag, including kSourceWord and the options that
    // take a value, so parseCommandLine hands those codes on to takeValue.
    switch (code) {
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
            // A --live source takes its place among the files in the order given, so `--diff
            // --live B` makes the board A. It records no form and leaves formWaiting as it is.
            command.sources.push_back({true, ""});
            break;
        case kDiffOption:
            command.diff = true;
            break;
        case kEnabledOnlyOption:
            command.options.enabledOnly = true;
            break;
        case kCheckOption:
            command.check = true;
            break;
        case kForceOption:
            command.force = true;
            break;
        case kAllowPllOption:
            command.plan.allowPll = true;
            break;
        case kHexOption:
            // Sets only how numbers without 0x are read in DCD text. The remaining cross-option
            // rules are checked in checkCombinations.
            command.dcdText.bareNumbers = BareNumbers::Hex;
            break;
        case kCppOption:
            command.cpp = true;
            break;
        default:
            return false;
    }
    return true;
}

// A register source, or an option with its value (getopt_long's optarg);
// anything else is refused. Returns the problem, empty when all is well.
// The rate of a clock fed in on the CLK1 or CLK2 pad, which a PLL's bypass
// selector can take; 0 Hz when not given. RATE as --plan takes it (Hz, kHz,
// MHz). Empty when all is well, else the problem.
std::string parsePadRate(int code, const char* text, wiring::PadRates& pads) {
    // Any code other than kPadClk1Option is named and stored as CLK2. takeValue calls this only
    // for the two pad options.
    const char* option = code == kPadClk1Option ? "--pad-clk1" : "--pad-clk2";
    // An empty optional from parseRateText means the text is not a rate. The message quotes the
    // text through printableText.
    const std::optional<std::uint32_t> hz = parseRateText(text);
    if (!hz)
        return std::string(option) + " needs a rate such as 24000000, 24 MHz or 24000 kHz, not \"" +
               printableText(text) + "\"";
    (code == kPadClk1Option ? pads.clk1Hz : pads.clk2Hz) = *hz;
    return "";
}

// Handles one code from getopt_long together with its optarg. An empty return lets the scan go on;
// a non-empty one is the problem that parseCommandLine returns immediately.
std::string takeValue(int code, CommandLine& command, char* const argv[]) {
    switch (code) {
        case kSourceWord:
            // The file records the form in force when it appears, so `--form=dcd a b` reads both a
            // and b as binary DCDs until the next --form. Because a file followed, the pending
            // form is now satisfied.
            command.sources.push_back({false, optarg, command.form});
            command.formWaiting = false;
            break;
        case kFormatOption:
            if (!parseFormat(optarg, command.options.format))
                return "unknown format \"" + printableText(optarg) + "\" (tree, tsv, json, dot or dcd)";
            break;
        case kBaseOption:
            // `--base=` gives an empty optarg, which is refused here rather than being treated as
            // a file name.
            if (*optarg == '\0') return "--base needs a value: reset, zero or a file";
            command.base = optarg;
            command.baseGiven = true;
            // The base, like a source, takes the form in force and counts as a file that followed
            // --form.
            command.baseForm = command.form;
            command.formWaiting = false;
            break;
        case kAnalogOption:
            if (*optarg == '\0') return "--analog needs a file";
            command.analogPath = optarg;
            command.analogForm = command.form;
            command.formWaiting = false;
            // The path and form are stored before this check, but a refused form still ends the
            // scan. For example, `--form=snapshot --analog=f` is refused.
            if (command.form != GivenForm::Auto && command.form != GivenForm::AnalogBlock &&
                command.form != GivenForm::Settings)
                return "--analog takes an analog block or settings text (--form=analog or --form=settings "
                       "before it)";
            break;
        case kGivenFormOption:
            if (!parseGivenForm(optarg, command.form))
                return "unknown form \"" + printableText(optarg) +
                       "\" (auto, settings, dcd-text, snapshot, image, dcd or analog)";
            // Only a form other than auto waits for a file to follow it. So a trailing --form=auto
            // is accepted, while a trailing --form=dcd is refused after the scan.
            command.formWaiting = command.form != GivenForm::Auto;
            break;
        case kLimitsOption:
            if (*optarg == '\0') return "--limits needs a file";
            command.limitsPath = optarg;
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
        // -I and -D are the short options declared as "I:D:" in the option string. Their values go
        // to the preprocessor options exactly as --include does.
        case 'I':
            return takePreprocessorOption(PreprocessorOption::IncludeFolder, optarg, command.cppOptions);
        case 'D':
            return takePreprocessorOption(PreprocessorOption::Define, optarg, command.cppOptions);
        case kCppTimeLimitOption:
            return takePreprocessorOption(PreprocessorOption::TimeLimit, optarg, command.cppOptions);
        case kCppMemoryLimitOption:
            return takePreprocessorOption(PreprocessorOption::MemoryLimit, optarg, command.cppOptions);
        case kUpdateOption:
            command.updatePath = optarg;
            break;
        case kUbootOption:  // --cpp over a .cfg of a U-Boot tree
            // --uboot turns on --cpp. The tree path is checked only after the scan, in
            // parseCommandLine.
            command.cpp = true;
            command.uboot = true;
            command.cppOptions.request.ubootTree = optarg;
            break;
        case kIncludeOption:  // --cpp: a header read before the file (cpp -include)
            return takePreprocessorOption(PreprocessorOption::ForcedInclude, optarg, command.cppOptions);
        case kWiringOption:
            if (!parseWiring(optarg, command.options.wiring))
                return "unknown wiring \"" + printableText(optarg) + "\" (silicon or model)";
            break;
        case kPadClk1Option:
        case kPadClk2Option:
            if (std::string problem = parsePadRate(code, optarg, command.options.pads); !problem.empty())
                return problem;
            // The pad rates go both to the summary options and to the plan. The copy is made after
            // each pad option, so the plan ends up with both of them.
            command.plan.pads = command.options.pads;
            break;
        default: {
            // Reached for getopt's '?' (an unknown option) and ':' (a missing value). For the
            // three options whose values form a fixed set, the choices are appended to the
            // message; optopt names the option that lacked its value.
            const std::string problem = refusedOption(code, argv);
            if (code == ':' && optopt == kFormatOption) return problem + ": tree, tsv, json, dot or dcd";
            if (code == ':' && optopt == kBaseOption) return problem + ": reset, zero or a file";
            if (code == ':' && optopt == kWiringOption) return problem + ": silicon or model";
            return problem;
        }
    }
    return "";
}

}  // namespace

// Parses `args` (without the program name) into `command`. Returns the first problem as one line,
// or an empty string when the words are usable. With --help, --version or --list-clocks, it skips
// the later checks.
std::string parseCommandLine(const std::vector<std::string>& args, CommandLine& command) {
    // getopt_long starts reading at index 1, so argv[0] must be a program name.
    std::vector<std::string> words{kProgram};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the buffers of `words`, so `words` must stay unchanged until the scan is
    // over.
    for (std::string& word : words) argv.push_back(word.data());
    // A null entry follows the last word, as it does in main's argv.
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    startOptionScan();
    for (int code; (code = getopt_long(argc, argv.data(), "-:hI:D:", kOptions, nullptr)) != -1;) {
        if (takeFlag(code, command)) continue;
        if (std::string problem = takeValue(code, command, argv.data()); !problem.empty()) return problem;
    }
    // After "--", the words left are register files.
    for (int i = optind; i < argc; ++i) command.sources.push_back({false, argv[i], command.form});
    if (optind < argc) command.formWaiting = false;
    // A plan into the board's DCD text with no other source starts from
    // that text itself, over the base.
    if (command.sources.empty() && !command.updatePath.empty() && !command.plan.targets.empty())
        command.sources.push_back({false, command.updatePath, GivenForm::DcdText});
    // --help or --version asked for together wins over this refusal.
    if (command.listClocks && !command.sources.empty() && !command.help && !command.version)
        return "--list-clocks takes no register source";
    // Help, version and the clock list need no source, so the checks below do not apply to them.
    if (command.help || command.version || command.listClocks) return "";
    if (command.formWaiting) return "--form applies to the files named after it, and none follows";
    // Preprocessor options such as -I, -D or --include are refused when --cpp was not given,
    // directly or through --uboot.
    if (!command.cpp)
        if (std::string problem = preprocessorOptionsWithoutCpp(command.cppOptions); !problem.empty()) return problem;
    if (command.uboot) {
        if (std::string problem = ubootTreeProblem(command.cppOptions.request.ubootTree); !problem.empty())
            return problem;
    }
    // The options parsed correctly; what remains is whether they go together.
    return checkCombinations(command);
}

}  // namespace summary_run

// The --help text.
constexpr const char kUsage[] =
    "Usage: clocksummary [OPTIONS] FILE\n"
    "       clocksummary [OPTIONS] --live\n"
    "       clocksummary [OPTIONS] --diff A B\n"
    "       clocksummary [OPTIONS] --plan LABEL=RATE... FILE|--live\n"
    "       clocksummary [OPTIONS] --format=dcd --update DCDTEXT --plan LABEL=RATE...\n"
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
    "  --uboot=DIR     --cpp as U-Boot's build runs it over a board's .cfg in the\n"
    "                  U-Boot source tree DIR, a fresh clone too: DIR's include/\n"
    "                  and arch/arm/include/, the .cfg's folder, asm/arch as the\n"
    "                  i.MX 6Quad's (arch-mx6), -D __ASSEMBLY__, DIR's\n"
    "                  include/linux/kconfig.h read first, and where DIR has no\n"
    "                  include/config.h an empty configuration with\n"
    "                  -D CONFIG_MX6Q; -I, -D and --include add to these.\n"
    "                  Nothing is written into DIR\n"
    "  -I DIR          with --cpp: a folder to look for includes in; repeatable\n"
    "  -D NAME[=VALUE] with --cpp: a macro to define; repeatable\n"
    "  --include FILE  with --cpp: a header read before each text source, as\n"
    "                  U-Boot's build reads the board's generated configuration\n"
    "                  (cpp -include FILE); repeatable\n"
    "  --cpp-time-limit=SECONDS  with --cpp: stop the preprocessor after this long\n"
    "                  (default 10)\n"
    "  --cpp-memory-limit=MIB  with --cpp: the address space the preprocessor and\n"
    "                  the compiler it starts may use, in MiB (default 1024)\n"
    "  --wiring=silicon (default) the clocks wired as the i.MX 6Quad wires them:\n"
    "                  its parents, selector inputs and dividers where they differ\n"
    "                  from the clock model's table, PFDs as outputs of their PLL,\n"
    "                  register dividers rounding up\n"
    "  --wiring=model   the clocks exactly as the clock model's table wires them\n"
    "  --pad-clk1=RATE  the rate fed in on the CLK1 pad (Hz, kHz or MHz), which a\n"
    "                  PLL bypassed with BYPASS_CLK_SRC 1 passes on; 0 Hz without\n"
    "  --pad-clk2=RATE  the same for the CLK2 pad (BYPASS_CLK_SRC 2)\n"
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
    "                  with the DCD's writes merged in: a write there (by address\n"
    "                  or name) to a changed register gets its new value, every\n"
    "                  other line stays as it is, a register it did not set is\n"
    "                  added next to its block's writes (the DDR clock before the\n"
    "                  MMDC setup) with a C comment; the merge is read back and\n"
    "                  refused when it does not give the plan. --plan with no\n"
    "                  FILE plans from DCDTEXT itself; --cpp merges into a U-Boot\n"
    "                  .cfg as written; decompile a binary DCD first (dcdcompile\n"
    "                  --decompile)\n"
    "  -h, --help      show this text\n"
    "  --version       show the version\n"
    "\n"
    "The PLL and PFD rates come from the analog registers where a source gives all\n"
    "the registers of one (24 MHz reference); otherwise they are the model's\n"
    "nominal constants.\n"
    "\n"
    "Exit status: 0 done, 1 the register source could not be read (also when the\n"
    "preprocessor reports errors or is stopped at a limit), 2 bad usage (also: no\n"
    "preprocessor for --cpp), standard output that cannot be written (a full\n"
    "disk) or no memory, in every form. Interrupted (Ctrl-C), it stops the\n"
    "preprocessor and what that started before it ends.\n"
    "With --diff: 0 nothing differs, 1 something differs, 2 trouble (a source\n"
    "that cannot be read, a lost output).\n"
    "With --check: 0 every running clock within its limits, 1 not, 2 trouble.\n"
    "With --plan: 0 every target met exactly, 1 a target approximated or held\n"
    "back (the plan says why), 2 trouble (also an unknown label, a bad rate, a\n"
    "fixed clock).\n";

// Returns a copy of the whole --help text.
std::string clockSummaryUsage() { return kUsage; }
