// clocksummary-readcount SNAPSHOT: how many register reads a full summary
// of the snapshot makes in each format. The summary runs over the file as the
// program does, with the recording register seam in place of plain loads:
// the seam holds the same words and counts every access.
#include <cstdio>
#include <string>
#include <vector>

#include "fake_register_io.h"
#include "register_source.h"
#include "summary_run.h"

namespace {

void* mapNothing(std::uint64_t, std::uint32_t, std::uint32_t) { return nullptr; }
std::uint32_t releaseNothing(void*, std::uint32_t) { return 0; }
const char* noBoard() { return "a register file is summarized, not the board"; }

bool readFile(const char* path, std::string& bytes) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Usage: clocksummary-readcount REGISTER-FILE\n", stderr);
        return 2;
    }
    std::string bytes;
    CcmRegisterBlock block;
    if (!readFile(argv[1], bytes) || !readSnapshot(bytes, block)) {
        std::fprintf(stderr, "clocksummary-readcount: %s: not a 4096-byte register snapshot\n", argv[1]);
        return 1;
    }
    const BoardAccess board{mapNothing, releaseNothing, noBoard};
    const std::vector<std::vector<std::string>> formats = {
        {"--format=tree"}, {"--format=tree", "--enabled-only"}, {"--format=tsv"}, {"--format=json"},
        {"--format=dot"},  {"--format=dot", "--enabled-only"},
    };
    for (const auto& options : formats) {
        fakeccm::reset();
        for (std::uint32_t i = 0; i < kCcmWordCount; ++i) fakeccm::setWord(4 * i, block.words[i]);
        std::vector<std::string> args = options;
        args.push_back(argv[1]);
        runClockSummary(
            args, board, [](const std::string&) {}, [](const std::string& line) { std::fputs(line.c_str(), stderr); });
        std::size_t reads = 0;
        std::size_t writes = 0;
        for (const RegisterAccess& access : fakeccm::log()) {
            (access.kind == RegisterAccess::Read ? reads : writes) += 1;
        }
        std::string name;
        for (const std::string& option : options) name += (name.empty() ? "" : " ") + option;
        std::printf("%-30s %5zu register reads, %zu writes\n", name.c_str(), reads, writes);
    }
    return 0;
}
