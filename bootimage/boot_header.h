#pragma once
// The i.MX 6 boot header in the boot area of an nb0 image: the image vector
// table (IVT), the boot data record and the device configuration data (DCD)
// block, plus the MBR partition entry and boot signature of a created header.
// Pure functions over byte buffers; reading and writing files is the
// caller's business.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// The boot area: file offsets 0x000-0xFFF. The image's code begins at 0x1000.
constexpr std::size_t kHeaderBufferSize = 0x1000;
using HeaderBuffer = std::array<std::uint8_t, kHeaderBufferSize>;

// File offsets of a created header. Everything before 0x1BE is the image's
// own; the DCD payload follows the header directly at 0x438.
constexpr std::size_t kBootCodeSize = 446;
constexpr std::size_t kPartitionEntryOffset = 0x1BE;
constexpr std::size_t kBootSignatureOffset = 0x1FE;
constexpr std::size_t kCreatedIvtOffset = 0x400;
constexpr std::size_t kCreatedBootDataOffset = 0x420;
constexpr std::size_t kCreatedDcdOffset = 0x430;
constexpr std::size_t kCreatedHeaderSize = 0x438;  // 1080 bytes
constexpr std::size_t kImageCodeOffset = 0x1000;

// A created header has file offset 0 loaded here; every address in it is
// this plus the file offset of what it points to.
constexpr std::uint32_t kLoadAddress = 0x10000000;

// Tags and fixed bytes of the records.
constexpr std::uint8_t kIvtTag = 0xD1;
constexpr std::uint32_t kIvtHeaderWord = 0x402000D1;  // D1 00 20 40: tag, length 32, version 0x40
constexpr std::uint8_t kDcdTag = 0xD2;
constexpr std::uint8_t kDcdVersion = 0x40;
constexpr std::uint8_t kWriteDataTag = 0xCC;
constexpr std::uint8_t kWriteDataParameter = 0x04;  // 32-bit writes
constexpr std::uint8_t kCheckDataTag = 0xCF;
constexpr std::uint8_t kNopTag = 0xC0;
constexpr std::uint8_t kUnlockTag = 0xB2;
// Write-data and check-data parameter: bits 0-2 the width in bytes, bit 3
// the mask flag, bit 4 the set flag.
constexpr std::uint8_t kParameterWidthMask = 0x07;
constexpr std::uint8_t kParameterMaskFlag = 0x08;
constexpr std::uint8_t kParameterSetFlag = 0x10;
constexpr std::uint8_t kBootSignature[2] = {0x55, 0xAA};

// Record sizes in bytes.
constexpr std::size_t kIvtSize = 32;
constexpr std::size_t kBootDataSize = 12;
constexpr std::size_t kPartitionEntrySize = 16;
constexpr std::size_t kDcdBlockHeaderSize = 8;  // DcdHeader + WriteDataCommand header
constexpr std::size_t kDcdPairSize = 8;         // one address/value pair of a DCD payload

// DCD payload sizes: above the first only a warning is given; the second is
// the most a created header can take before the payload reaches 0x1000.
constexpr std::uint32_t kDcdSizeWarningLimit = 1768;
constexpr std::uint32_t kCreatedDcdMaxSize = kImageCodeOffset - kCreatedHeaderSize;  // 3016

// Image vector table: eight little-endian words.
struct Ivt {
    std::uint32_t header;
    std::uint32_t entry;
    std::uint32_t reserved1;
    std::uint32_t dcd;
    std::uint32_t bootData;
    std::uint32_t self;
    std::uint32_t csf;
    std::uint32_t reserved2;
};

// Boot data: three little-endian words.
struct BootData {
    std::uint32_t start;
    std::uint32_t length;
    std::uint32_t plugin;
};

// The two 4-byte headers at the start of a DCD block; lengths big-endian.
struct DcdHeader {
    std::uint8_t tag;
    std::uint16_t length;
    std::uint8_t version;
};

struct WriteDataCommand {
    std::uint8_t tag;
    std::uint16_t length;
    std::uint8_t parameter;
};

// One MBR partition-table entry; the two sector numbers little-endian.
struct PartitionEntry {
    std::uint8_t bootIndicator;
    std::array<std::uint8_t, 3> firstSectorChs;
    std::uint8_t type;
    std::array<std::uint8_t, 3> lastSectorChs;
    std::uint32_t firstSectorLba;
    std::uint32_t sectorCount;
};

using BootCode = std::array<std::uint8_t, kBootCodeSize>;
using DcdBlockHeader = std::array<std::uint8_t, kDcdBlockHeaderSize>;
using CreatedHeader = std::array<std::uint8_t, kCreatedHeaderSize>;

// Offset of the IVT: 0 when byte 0 is the IVT tag, else 0x400 when byte
// 0x400 is, else none. The tag byte alone decides.
std::optional<std::size_t> findIvt(const HeaderBuffer& buffer);

// The IVT at `offset` (one that findIvt returned).
Ivt readIvt(const HeaderBuffer& buffer, std::size_t offset);

// Bytes for a DCD payload between the DCD block and the image's entry point:
// entry - dcd - 16, as a signed 32-bit value. Negative fits nothing.
std::int32_t dcdRoom(const Ivt& ivt);

// Buffer position of the DCD block, with the IVT's own address `self` as the
// anchor: ivtOffset + (dcd - self). Not limited to the buffer.
std::int64_t dcdOffset(std::size_t ivtOffset, const Ivt& ivt);

// Buffer position of any address in the image, anchored the same way:
// ivtOffset + (address - self). Not limited to the buffer.
std::int64_t addressOffset(std::size_t ivtOffset, const Ivt& ivt, std::uint32_t address);

// True when the area a patch clears (room + 8 bytes from dcdPosition) lies
// inside the header buffer.
bool dcdAreaInsideHeaderBuffer(std::int64_t dcdPosition, std::int32_t room);

// True when the `size` bytes from buffer position `start` share a byte with
// the area a patch clears (room + 8 bytes from dcdPosition). `start` may lie
// anywhere, outside the buffer too.
bool clearedAreaTakesIn(std::int64_t dcdPosition, std::int32_t room, std::int64_t start, std::size_t size);

// DcdHeader and WriteDataCommand header for a payload of `payloadSize` bytes.
DcdBlockHeader dcdBlockHeader(std::uint32_t payloadSize);

// The 1080-byte header for an image without IVT: the image's own first 446
// bytes, partition entry, boot signature, IVT, boot data (with `imageSize`)
// and the DCD block header for `payloadSize` payload bytes.
CreatedHeader buildHeader(const BootCode& bootCode, std::uint32_t imageSize, std::uint32_t payloadSize);
