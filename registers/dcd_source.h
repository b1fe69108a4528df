#pragma once
// DCDs as register sources: the writes of a boot image's DCD block (as
// bootinspect decodes it), of a binary DCD file (as bootsmith takes it) or of
// DCD text (as dcdcompile reads it), applied in order to the CCM and analog
// register blocks over a base. Pure functions over bytes; the messages are
// those of bootinspect and dcdcompile.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dcd_text.h"
#include "register_source.h"

// What one address/value pair of a write-data command does.
enum class DcdOperation {
    Write,      // the value is written
    ClearBits,  // the bits set in the value are cleared
    SetBits,    // the bits set in the value are set
};

struct DcdWrite {
    std::uint32_t address;
    std::uint32_t value;
    unsigned width;  // bytes written at the address: 1, 2 or 4
    DcdOperation operation;
};

// The writes of a DCD, or why it has none to give.
struct DcdReading {
    bool ok = false;
    SourceError error;  // when not ok: the first problem, one line
    std::vector<DcdWrite> writes;
    std::vector<SourceError> notes;  // said on standard error, the summary is still shown
};

// DCD text: dcdcompile's language; its errors and notes, with their lines
// (and files, where the text's line markers name them).
DcdReading readDcdText(std::string_view text, const DcdTextOptions& options = {});
// A binary DCD file: 8-byte address/value pairs, both words big-endian.
DcdReading readBinaryDcd(std::string_view bytes);
// A boot image: the DCD block its IVT points to, the first 4096 bytes of the
// file given (fewer when it is shorter) with the file's size.
DcdReading readImageDcd(std::string_view bootArea, std::uint64_t fileSize);

// How the writes of a DCD landed.
struct DcdEffect {
    std::size_t ccm = 0;               // writes into the CCM block
    std::size_t analog = 0;            // writes into the analog block
    std::size_t elsewhere = 0;         // to other addresses (memory controller, pads): left out
    std::size_t misaligned = 0;        // an address not a multiple of the write's width: left out
    std::vector<std::string> unknown;  // analog registers changed in part while their value was not known
    std::vector<std::string> unread;   // CCM registers written that no clock reads (CCOSR, CCR, ...), by name
    // Addresses written where the i.MX 6Quad has no register: in its CCM,
    // analog, IOMUXC or MMDC window but past its registers, or in another
    // i.MX's clock blocks. Each address once, in the DCD's order.
    std::vector<std::uint32_t> foreign;
};

// The one note for a DCD with foreign writes, naming the addresses and where
// they lie: "this DCD may be for another chip: ..."; empty when there are
// none.
std::string anotherChipNote(const DcdEffect& effect);

// Applies the writes in order. A write into the analog block at +0x4, +0x8
// or +0xC of a register with set/clear/toggle aliases sets, clears or toggles
// the register's bits. An analog register of the table becomes known when a
// whole 32-bit value is written to it; a partial change of one that is not
// known leaves it unknown.
DcdEffect applyDcdWrites(const std::vector<DcdWrite>& writes, RegisterSet& registers);
