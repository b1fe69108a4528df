// clocksummary-plantime SNAPSHOT QUESTIONS: the processor time each plan
// takes in the process (reading the question, the search, the check of the
// plan), without process start-up or output; processor time, so that other
// work on the machine does not count. QUESTIONS has one question a line: LABEL=RATE
// words, and --allow-pll for one that may change PLL_AUDIO, PLL_VIDEO and
// the PFDs. Each question is planned five times; the fastest counts. Prints
// one line per question, then per number of targets the median and the
// slowest. A measurement aid for scripts/measure/plan.sh, not a test.
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "plan_report.h"
#include "register_source.h"
#include "summary_source.h"

namespace {

constexpr int kRepeats = 5;

bool readBytes(const char* path, std::string& bytes) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    bytes = text.str();
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("Usage: clocksummary-plantime SNAPSHOT QUESTIONS\n", stderr);
        return 2;
    }
    std::string bytes;
    auto registers = std::make_unique<RegisterSet>();
    loadZeroBase(*registers);
    if (!readBytes(argv[1], bytes) || !readSnapshot(bytes, registers->ccm)) {
        std::fprintf(stderr, "clocksummary-plantime: %s: not a 4096-byte register snapshot\n", argv[1]);
        return 2;
    }
    std::ifstream questions(argv[2]);
    if (!questions) {
        std::fprintf(stderr, "clocksummary-plantime: %s: cannot open\n", argv[2]);
        return 2;
    }
    const LimitSet limits;
    std::map<std::size_t, std::vector<double>> byCount;
    for (std::string line; std::getline(questions, line);) {
        if (line.empty() || line[0] == '#') continue;
        PlanRequest request;
        std::istringstream words(line);
        for (std::string word; words >> word;) {
            if (word == "--allow-pll")
                request.allowPll = true;
            else
                request.targets.push_back(word);
        }
        double fastest = 1e300;
        bool exact = false;
        for (int r = 0; r < kRepeats; ++r) {
            const std::clock_t start = std::clock();
            auto copy = std::make_unique<RegisterSet>(*registers);
            const SummarySource summary(*copy, Wiring::Silicon);
            PlanQuestion question;
            const std::string problem = readPlanQuestion(request, summary.view(), question);
            if (!problem.empty()) {
                std::fprintf(stderr, "clocksummary-plantime: %s: %s\n", line.c_str(), problem.c_str());
                return 2;
            }
            const Plan plan = planClocks(*registers, Wiring::Silicon, limits, question);
            const std::clock_t stop = std::clock();
            exact = plan.exact();
            fastest = std::min(fastest, double(stop - start) * 1000.0 / CLOCKS_PER_SEC);
        }
        byCount[request.targets.size()].push_back(fastest);
        std::printf("  %8.3f ms  %-5s  %s\n", fastest, exact ? "exact" : "near", line.c_str());
    }
    for (auto& [count, times] : byCount) {
        std::sort(times.begin(), times.end());
        const double median = times.size() % 2 == 1 ? times[times.size() / 2]
                                                    : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
        std::printf("%zu target%s: %zu questions, median %.3f ms, slowest %.3f ms\n", count, count == 1 ? "" : "s",
                    times.size(), median, times.back());
    }
    return 0;
}
