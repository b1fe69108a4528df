/*
 * Builds and reads the boot header's records in byte buffers. The reading side finds the IVT by
 * its tag byte and loads its eight words. It then turns any address into a buffer position by
 * anchoring it on the IVT's own address, self, and the area tests work on those positions.
 * buildHeader, the writing side, puts the image's own first 446 bytes, a fixed partition entry and
 * boot signature, a fixed IVT and boot data around each other, and ends with the DCD block header
 * at 0x438.
 */
#include "boot_header.h"

#include <algorithm>

#include "byte_order.h"

namespace {

// The IVT's words in the order they lie in the file.
constexpr std::uint32_t Ivt::*kIvtWords[] = {
    &Ivt::header, &Ivt::entry, &Ivt::reserved1, &Ivt::dcd, &Ivt::bootData, &Ivt::self, &Ivt::csf, &Ivt::reserved2,
};

// Each pointer is kLoadAddress plus a file offset of the created layout, so self is 0x10000400 and
// entry 0x10001000.
constexpr Ivt kCreatedIvt = {
    /* header    */ kIvtHeaderWord,
    /* entry     */ kLoadAddress + kImageCodeOffset,
    /* reserved1 */ 0,
    /* dcd       */ kLoadAddress + kCreatedDcdOffset,
    /* bootData  */ kLoadAddress + kCreatedBootDataOffset,
    /* self      */ kLoadAddress + kCreatedIvtOffset,
    /* csf       */ 0,
    /* reserved2 */ 0,
};

// Not active, type 0x12, CHS fields at their maximum (LBA addressing),
// starting at sector 1 and 65535 sectors long.
constexpr PartitionEntry kCreatedPartitionEntry = {
    /* bootIndicator  */ 0x00,
    /* firstSectorChs */ {0xFE, 0xFF, 0xFF},
    /* type           */ 0x12,
    /* lastSectorChs  */ {0xFE, 0xFF, 0xFF},
    /* firstSectorLba */ 1,
    /* sectorCount    */ 0x0000FFFF,
};

// Address differences are taken modulo 2^32 and read as signed.
std::int32_t toSigned32(std::uint32_t value) {
    // Values up to 0x7FFFFFFF keep their value and larger ones drop by 2^32: an address 16 below
    // self gives 0xFFFFFFF0, then -16.
    return value <= 0x7FFFFFFFu ? static_cast<std::int32_t>(value)
                                : static_cast<std::int32_t>(static_cast<std::int64_t>(value) - 0x100000000);
}

void storeIvt(std::uint8_t* bytes, const Ivt& ivt) {
    // Uses the same word table as readIvt, so writing and reading agree on the order.
    for (std::size_t word = 0; word < 8; ++word) storeLe32(bytes + 4 * word, ivt.*kIvtWords[word]);
}

void storeBootData(std::uint8_t* bytes, const BootData& bootData) {
    storeLe32(bytes + 0, bootData.start);
    storeLe32(bytes + 4, bootData.length);
    storeLe32(bytes + 8, bootData.plugin);
}

void storePartitionEntry(std::uint8_t* bytes, const PartitionEntry& entry) {
    bytes[0] = entry.bootIndicator;
    std::copy(entry.firstSectorChs.begin(), entry.firstSectorChs.end(), bytes + 1);
    bytes[4] = entry.type;
    std::copy(entry.lastSectorChs.begin(), entry.lastSectorChs.end(), bytes + 5);
    storeLe32(bytes + 8, entry.firstSectorLba);
    storeLe32(bytes + 12, entry.sectorCount);
}

}  // namespace

std::optional<std::size_t> findIvt(const HeaderBuffer& buffer) {
    // Offset 0 is tried first and wins when both places hold 0xD1.
    for (std::size_t offset : {std::size_t{0x000}, std::size_t{0x400}}) {
        if (buffer[offset] == kIvtTag) return offset;
    }
    return std::nullopt;
}

Ivt readIvt(const HeaderBuffer& buffer, std::size_t offset) {
    Ivt ivt{};
    for (std::size_t word = 0; word < 8; ++word) ivt.*kIvtWords[word] = loadLe32(&buffer[offset + 4 * word]);
    return ivt;
}

// The unsigned subtraction wraps, so an entry less than 16 bytes above dcd comes out negative;
// entry 0x10000800 and dcd 0x10000400 give 1008.
std::int32_t dcdRoom(const Ivt& ivt) { return toSigned32(ivt.entry - ivt.dcd - 16u); }

std::int64_t dcdOffset(std::size_t ivtOffset, const Ivt& ivt) {
    // IVT at 0x400, self 0x10000400 and dcd 0x10000430 give 0x430.
    return static_cast<std::int64_t>(ivtOffset) + toSigned32(ivt.dcd - ivt.self);
}

std::int64_t addressOffset(std::size_t ivtOffset, const Ivt& ivt, std::uint32_t address) {
    return static_cast<std::int64_t>(ivtOffset) + toSigned32(address - ivt.self);
}

bool dcdAreaInsideHeaderBuffer(std::int64_t dcdPosition, std::int32_t room) {
    // A room below -8 makes the cleared size negative and fails; dcdPosition 0xF00 with room 0x100
    // ends at 0x1008 and fails too.
    const std::int64_t clearedSize = std::int64_t{room} + std::int64_t{kDcdBlockHeaderSize};
    return dcdPosition >= 0 && clearedSize >= 0 &&
           dcdPosition + clearedSize <= static_cast<std::int64_t>(kHeaderBufferSize);
}

bool clearedAreaTakesIn(std::int64_t dcdPosition, std::int32_t room, std::int64_t start, std::size_t size) {
    const std::int64_t clearedEnd = dcdPosition + std::int64_t{room} + std::int64_t{kDcdBlockHeaderSize};
    // Half-open overlap test: dcdPosition 0x430 with room 8 clears 0x430-0x43F, which 8 bytes from
    // 0x43C overlap.
    return start < clearedEnd && dcdPosition < start + static_cast<std::int64_t>(size);
}

DcdBlockHeader dcdBlockHeader(std::uint32_t payloadSize) {
    // The DCD length counts both headers and the write-data length only its own: a 16-byte payload
    // gives D2 00 18 40 CC 00 14 04. The casts cut sums above 0xFFFF to 16 bits.
    const DcdHeader dcd = {kDcdTag, static_cast<std::uint16_t>(payloadSize + 8), kDcdVersion};
    const WriteDataCommand write = {kWriteDataTag, static_cast<std::uint16_t>(payloadSize + 4), kWriteDataParameter};
    DcdBlockHeader bytes{};
    bytes[0] = dcd.tag;
    storeBe16(&bytes[1], dcd.length);
    bytes[3] = dcd.version;
    bytes[4] = write.tag;
    storeBe16(&bytes[5], write.length);
    bytes[7] = write.parameter;
    return bytes;
}

CreatedHeader buildHeader(const BootCode& bootCode, std::uint32_t imageSize, std::uint32_t payloadSize) {
    CreatedHeader header{};  // zero wherever the layout puts nothing
    std::copy(bootCode.begin(), bootCode.end(), header.begin());
    // Only the first of the four entries is written; the rest stay zero.
    storePartitionEntry(&header[kPartitionEntryOffset], kCreatedPartitionEntry);
    std::copy(std::begin(kBootSignature), std::end(kBootSignature), &header[kBootSignatureOffset]);
    storeIvt(&header[kCreatedIvtOffset], kCreatedIvt);
    // start is the address of file offset 0, so self - start is the IVT's file offset 0x400.
    storeBootData(&header[kCreatedBootDataOffset], BootData{kLoadAddress, imageSize, 0});
    const DcdBlockHeader block = dcdBlockHeader(payloadSize);
    std::copy(block.begin(), block.end(), &header[kCreatedDcdOffset]);
    return header;
}
