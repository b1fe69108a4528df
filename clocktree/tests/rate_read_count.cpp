// Measurement aid: counts the register reads that a rate query of every
// node makes, over a 4096-byte CCM register image (little-endian words,
// offset 0 = physical 0x020C4000), once as the image stands and once with
// every gate on.
//   clocktree-readcount IMAGE
#include <cstdint>
#include <cstdio>

#include "clock_tree.h"
#include "fake_register_io.h"

namespace {

// These are the byte offsets of the first and last gate registers. main fills every word from 0x68
// through 0x80 inclusive, which is seven words.
constexpr std::uint32_t kFirstGateRegister = 0x68;
constexpr std::uint32_t kLastGateRegister = 0x80;

// A single extra byte read after the full buffer detects a file that is too long. Words are
// assembled little-endian whatever the host's byte order, so bytes 01 02 03 04 give 0x04030201.
bool loadImage(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "%s: cannot open\n", path);
        return false;
    }
    unsigned char bytes[kCcmLength];
    const std::size_t got = std::fread(bytes, 1, sizeof bytes, file);
    const bool longer = std::fgetc(file) != EOF;
    std::fclose(file);
    if (got != sizeof bytes || longer) {
        std::fprintf(stderr, "%s: not a 4096-byte register image\n", path);
        return false;
    }
    for (std::uint32_t offset = 0; offset < kCcmLength; offset += 4) {
        fakeccm::setWord(offset, std::uint32_t{bytes[offset]} | std::uint32_t{bytes[offset + 1]} << 8 |
                                     std::uint32_t{bytes[offset + 2]} << 16 | std::uint32_t{bytes[offset + 3]} << 24);
    }
    return true;
}

// The log is cleared before each node, so each count covers one rate query. Because the comparison
// is a strict >, the first node with the maximum is reported, and node 0 is reported if every
// count is 0.
void countReads(ClockTree& tree, const char* setting) {
    std::size_t total = 0;
    std::size_t longest = 0;
    ClockId longestId = 0;
    for (ClockId id = 0; id < kClockCount; ++id) {
        fakeccm::clearLog();
        tree.find(id)->rate();
        const std::size_t reads = fakeccm::log().size();
        total += reads;
        if (reads > longest) {
            longest = reads;
            longestId = id;
        }
    }
    std::printf("%-16s rate of all %u nodes: %zu register reads (longest walk: %zu reads, %s)\n", setting, kClockCount,
                total, longest, tree.find(longestId)->label());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: clocktree-readcount IMAGE\n");
        return 2;
    }
    // The fake is reset before the image is written, so that no earlier state mixes into it.
    fakeccm::reset();
    if (!loadImage(argv[1])) return 1;
    ClockTree tree;
    countReads(tree, "as in the image:");
    // The same tree is queried again. Only the gate registers' contents change between the two
    // passes.
    for (std::uint32_t offset = kFirstGateRegister; offset <= kLastGateRegister; offset += 4)
        fakeccm::setWord(offset, 0xFFFFFFFF);
    countReads(tree, "all gates on:");
    return 0;
}
