#pragma once
// The fuzz targets' own reading of how a DCD's writes land in the CCM block
// (physical 0x020C4000) and the analog block (0x020C8000), written apart from
// the summary's code: a write of `width` bytes at an address that is a
// multiple of it replaces, clears or sets those bytes of the word; in the
// analog block, the word 4, 8 or 12 bytes after a register with aliases sets,
// clears or toggles the bits of the value the boot ROM puts on the bus.
// Writes elsewhere, or at an address not a multiple of their width, do
// nothing. A whole 32-bit write to an analog register makes it known.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace dcdmodel {

enum class Operation { Write, Clear, Set };

// clang-format off
constexpr std::uint32_t kAliased[] = {0x000, 0x010, 0x030, 0x070, 0x0A0, 0x0F0, 0x100, 0x170};
constexpr std::uint32_t kPlain[]   = {0x080, 0x090, 0x0B0, 0x0C0};
// clang-format on

struct Blocks {
    std::vector<std::uint32_t> ccm = std::vector<std::uint32_t>(1024, 0);
    std::vector<std::uint32_t> analog = std::vector<std::uint32_t>(1024, 0);
    std::vector<std::uint32_t> knownAnalog;  // offsets of analog registers known
};

inline bool contains(const std::uint32_t* begin, const std::uint32_t* end, std::uint32_t offset) {
    return std::find(begin, end, offset) != end;
}

inline void write(Blocks& blocks, std::uint32_t address, std::uint32_t value, unsigned width, Operation operation) {
    const bool ccm = address >= 0x020C4000u && address < 0x020C5000u;
    const bool analog = address >= 0x020C8000u && address < 0x020C9000u;
    if ((!ccm && !analog) || width == 0 || address % width != 0) return;
    const std::uint32_t offset = address - (ccm ? 0x020C4000u : 0x020C8000u);
    const std::uint32_t word = offset / 4 * 4;
    const std::uint32_t low = width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1u;
    const std::uint32_t lanes = low << (8 * (offset % 4));
    const std::uint32_t bits = (value & low) << (8 * (offset % 4));

    std::uint32_t target = word;  // the register the write reaches
    unsigned alias = 0;           // 0 the register itself, 1 set, 2 clear, 3 toggle
    if (analog && !contains(std::begin(kAliased), std::end(kAliased), word) &&
        !contains(std::begin(kPlain), std::end(kPlain), word)) {
        for (std::uint32_t base : kAliased) {
            if (word > base && word - base <= 12) {
                target = base;
                alias = (word - base) / 4;
            }
        }
    }
    std::uint32_t& r = (ccm ? blocks.ccm : blocks.analog)[target / 4];
    std::uint32_t bus = bits;
    if (operation == Operation::Clear) bus = r & lanes & ~bits;
    if (operation == Operation::Set) bus = (r | bits) & lanes;
    switch (alias) {
        case 0:
            r = (r & ~lanes) | bus;
            break;
        case 1:
            r |= bus;
            break;
        case 2:
            r &= ~bus;
            break;
        default:
            r ^= bus;
            break;
    }
    const bool registerOfTheTable = contains(std::begin(kAliased), std::end(kAliased), target) ||
                                    contains(std::begin(kPlain), std::end(kPlain), target);
    if (analog && registerOfTheTable && alias == 0 && operation == Operation::Write && width == 4 &&
        !contains(blocks.knownAnalog.data(), blocks.knownAnalog.data() + blocks.knownAnalog.size(), target))
        blocks.knownAnalog.push_back(target);
}

}  // namespace dcdmodel
