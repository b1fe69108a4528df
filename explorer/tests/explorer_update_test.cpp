// "Export into a DCD text…": the page's merge of a plan into the board's own
// DCD text equals clocksummary --format=dcd --update's over the same plan
// and the same file, on the board texts the merge has to get right; a file
// the page cannot read without the C preprocessor is refused with the
// command line that merges it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "explorer_session.h"
#include "explorer_view.h"
#include "json_reader.h"
#include "scratch_folder.h"
#include "summary_run.h"

using explorer::ExplorerSession;

namespace {

// The session and clocksummary both read this sample, so the page and the tool merge from the same
// register source.
const std::string kSample = std::string(SAMPLES_DIR) + "/ccm-sample.bin";

// The file is read in binary, so its bytes come back unchanged; a path that cannot be opened gives
// an empty string rather than an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// Runs clocksummary in process with a BoardAccess of three null functions, so no board is ever
// reached. Each output line is appended as written to out or err, so out is the full text the tool
// would print.
ToolRun clocksummary(const std::vector<std::string>& args) {
    ToolRun run{};
    const BoardAccess noBoard{nullptr, nullptr, nullptr};
    run.status = runClockSummary(
        args, noBoard, [&](const std::string& line) { run.out += line; },
        [&](const std::string& line) { run.err += line; });
    return run;
}

// The page's answer: its text, or its error.
std::string pageMerge(const ExplorerSession& session, const std::string& name, const std::string& bytes,
                      std::string& error) {
    // The answer is a JSON object whose first field is either "error" with its message or the
    // merged text. An empty object returns an empty string and leaves error untouched.
    JsonValue answer;
    std::string problem;
    EXPECT_TRUE(parseJson(explorer::updateDcdAnswerJson(session, name, bytes), answer, problem)) << problem;
    if (answer.fields.empty()) return {};
    if (answer.fields[0].first == "error") {
        error = answer.fields[0].second.text;
        return {};
    }
    return answer.fields[0].second.text;
}

struct BoardText {
    const char* what;
    const char* name;
    std::string bytes;
};

// My own board-like texts, each with what the merge must get right.
const BoardText kBoards[] = {
    {"a comment that runs onto the next line", "comment.txt",
     "DATA 4 0x020C4068 0x00C0300F /* CCGR0: the gates\n   the boot needs */\nDATA 4 0x021B0000 0x84190000\n"},
    {"registers by name", "names.txt", "DATA 4 CCGR0 0x00C0300F\nDATA 4 CSCDR1 0x00490B00 // uSDHC\n"},
    {"SET_BIT, CLR_BIT, checks, NOP", "bits.txt",
     "DATA 4 0x020C4024 0x00490B00\nSET_BIT 4 0x020C4024 0x00000001\nCLR_BIT 4 0x020C4068 0x3\n"
     "CHECK_BITS_SET 4 0x020C4068 0x0\nNOP\n"},
    {"a UTF-8 byte order mark and CRLF", "marked.txt", "\xEF\xBB\xBF// board\r\nDATA 4 0x020C4024 0x00490B00\r\n"},
    {"a U-Boot file with #include lines only", "board.cfg",
     "/* board.cfg */\n#include \"regs.h\"\nIMAGE_VERSION 2\nBOOT_FROM sd\nDATA 4, 0x020C4024, 0x00490B00\n"
     "DATA 4, 0x021B0000, 0x84190000\n"},
};

TEST(ExplorerUpdate, ThePagesMergeIsClocksummarysOnTheSameBoardTexts) {
    const ScratchFolder folder;
    folder.write("regs.h", "#define MX6_CCM_CSCDR1 0x020C4024\n");
    // The preprocessor is probed once; without it the board.cfg case, which needs --cpp, is
    // skipped rather than failed.
    const bool cpp = std::system("cpp --version >/dev/null 2>&1") == 0;
    for (const char* target : {"USDHC3_CLK=99MHz", "USDHC2_CLK=49.5MHz"}) {
        ExplorerSession session;
        std::vector<std::string> lines;
        ASSERT_TRUE(session.open(kSample, readFile(kSample), lines));
        // The plan is applied to the session before any merge, and the same target goes to the
        // tool as --plan, so both sides merge one plan.
        explorer::applyPlanAnswerJson(session, std::string(target) + "\n", "", false);
        for (const BoardText& board : kBoards) {
            SCOPED_TRACE(std::string(target) + ", " + board.what);
            const bool directives = std::string(board.name) == "board.cfg";
            if (directives && !cpp) continue;
            const std::string path = folder.write(board.name, board.bytes);
            std::vector<std::string> args = {"--format=dcd", "--update", path, "--plan", target, kSample};
            // --cpp and -I go in front so the tool can find regs.h in the scratch folder. The page
            // gets the same bytes but no folder, so it must match the tool without the header.
            if (directives) args.insert(args.begin(), {"--cpp", "-I", folder.root().string()});
            const ToolRun tool = clocksummary(args);
            // With status 2 there is no merged text to compare, so the case stops and shows the
            // tool's error.
            ASSERT_NE(tool.status, 2) << tool.err;
            std::string error;
            // The page's text must equal the tool's byte for byte, comments, BOM and CRLF
            // included.
            EXPECT_EQ(pageMerge(session, board.name, board.bytes, error), tool.out) << error;
            // This keeps the comparison from passing trivially: if neither side changed a
            // register, both outputs would equal the input.
            EXPECT_NE(tool.out, board.bytes) << "the plan changes a register";
        }
    }
}

// What the page cannot do it says, with the command line that does it.
TEST(ExplorerUpdate, AFileThatNeedsThePreprocessorNamesTheCommandLine) {
    ExplorerSession session;
    std::vector<std::string> lines;
    ASSERT_TRUE(session.open(kSample, readFile(kSample), lines));
    explorer::applyPlanAnswerJson(session, "USDHC3_CLK=99MHz\n", "", false);
    // Each case is given to the page as a file named board.cfg. The whole error text is compared,
    // so any change in wording fails.
    const struct {
        const char* what;
        const char* bytes;
        const char* error;
    } cases[] = {
        {"a conditional", "#include <config.h>\n#ifdef CONFIG_SD\nDATA 4 0x020C4024 0x00490B00\n#endif\n",
         "clocksummary: board.cfg: line 2: #ifdef needs the C preprocessor, which the page cannot run: merge it with "
         "clocksummary --cpp [-I DIR] [-D NAME] --format=dcd --update board.cfg --plan LABEL=RATE"},
        {"a register macro from an include", "#include \"regs.h\"\nDATA 4, MX6_CCM_CSCDR1, 0x00490B00\n",
         "clocksummary: board.cfg: line 2: address: 'MX6_CCM_CSCDR1' is not a number (hex with 0x, or decimal); the "
         "page reads the file without its #include files (it cannot run the C preprocessor): merge it with "
         "clocksummary --cpp [-I DIR] --format=dcd --update board.cfg --plan LABEL=RATE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        // A refused file yields no text at all, only the error.
        EXPECT_EQ(pageMerge(session, "board.cfg", c.bytes, error), "");
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
