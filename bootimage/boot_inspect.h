// Decodes and verifies the boot area of an image: IVT, boot data, DCD block,
// MBR partition entry and boot signature. A pure function over the bytes that
// were read (the first 4096 of the file, or fewer when the file is shorter)
// and the file's size; every value comes from the bytes, every read is
// bounded by the buffer, and the walk ends on any input.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "boot_header.h"
#include "csf.h"

// One rule per kind; a kind may be reported more than once (e.g. one per
// command). The message says what was found, with values and offsets.
enum class ProblemKind {
    NoIvt,                // no 0xD1 at offset 0 or 0x400
    IvtCutOff,            // the file ends inside the IVT
    IvtLength,            // IVT header length not 0x0020
    IvtVersion,           // IVT header version not 0x40-0x41
    SelfMismatch,         // self - start is not the IVT's file offset
    BootDataOutside,      // boot data not inside the boot area and the file
    DcdOutside,           // DCD block not inside the boot area and the file
    EntryOutside,         // entry not inside the image file
    DcdTag,               // DCD tag not 0xD2
    DcdVersion,           // DCD version not 0x40-0x41
    DcdTooLong,           // DCD length over 1768
    DcdLengthShort,       // DCD length under its own 4-byte header
    CommandLengths,       // command lengths do not add up to the DCD length or run past it
    CommandWidth,         // write-data or check-data width not 1, 2 or 4
    WriteDataPairs,       // write-data payload not a whole number of 8-byte pairs
    CheckDataLength,      // check-data length not 12 or 16
    NopLength,            // no-op length not 4
    UnlockLength,         // unlock payload not whole 32-bit words
    UnknownCommand,       // unknown command tag: the walk stops
    DcdReachesEntry,      // DCD block ends after entry
    BootDataLengthShort,  // boot data length smaller than the file
    PluginOutsideLoad,    // a plugin's entry not inside what its boot data loads
    CsfOutsideLoad,       // csf not inside what the boot data loads
    CsfStructure,         // the CSF's commands or the data they point at are broken
    NotSigned,            // IVT, boot data, DCD or entry in no signed block of a signed image
};

struct Problem {
    ProblemKind kind;
    std::string message;
};

// A file offset derived from an address through the IVT's self and offset:
// offset = ivtOffset + (address - self), the difference taken modulo 2^32 and
// read as signed 32 bits. Can be negative or far beyond the file.
using FileOffset = std::int64_t;

// What the IVT's csf word points at, for HAB (the boot ROM's signature
// check): a command sequence file appended when the image is signed.
enum class CsfContent {
    None,            // csf is 0: the image is not for HAB
    CsfHeader,       // a CSF header (tag 0xD4)
    Zeros,           // zero bytes: room kept for a CSF not yet written
    OtherBytes,      // something else
    AtFileEnd,       // at or past the file's end: the CSF is appended when signed
    BeforeFile,      // before the file's start
    NotRead,         // inside the file, past the bytes read
};

struct IvtInfo {
    std::size_t offset;  // 0 or 0x400 (0x1000 in a whole NOR dump), or the IVT after a plugin
    Ivt words;
    std::uint8_t tag;  // the header word's bytes: tag, big-endian length, version
    std::uint16_t length;
    std::uint8_t version;
    FileOffset entryOffset, dcdOffset, bootDataOffset, csfOffset;
    CsfContent csf;
};

struct BootDataInfo {
    std::size_t offset;
    BootData record;
};

struct AddressValuePair {
    std::uint32_t address;
    std::uint32_t value;
};

enum class CommandKind { WriteData, CheckData, Nop, Unlock, Unknown };

struct DcdCommand {
    CommandKind kind;
    std::size_t offset;  // file offset of the command header
    std::uint8_t tag;
    std::uint16_t length;  // as the header gives it, header included
    std::uint8_t parameter;
    // Write data: the address/value pairs. Only whole pairs that lie inside the
    // DCD block and the bytes read are decoded.
    std::vector<AddressValuePair> pairs;
    // Check data: address, mask and, when given, the poll count. Unlock: the
    // engine's values. Whole big-endian words inside the block and the bytes.
    std::vector<std::uint32_t> words;
};

// Write data and check data: parameter bits 0-2 are the width in bytes,
// bit 3 the mask flag, bit 4 the set flag; unlock: the parameter names the
// engine.
unsigned commandWidth(const DcdCommand& command);
bool commandMaskFlag(const DcdCommand& command);
bool commandSetFlag(const DcdCommand& command);

struct DcdInfo {
    std::size_t offset;
    DcdHeader header;
    std::vector<DcdCommand> commands;
};

// The image a plugin hands over to: its IVT (found after the plugin, at a
// 4-byte step, by a header of tag 0xD1 whose boot data's start lies at its
// self minus its device offset), boot data and DCD, when the file holds it.
struct ImageAfterPlugin {
    IvtInfo ivt;
    std::optional<BootDataInfo> bootData;
    std::optional<DcdInfo> dcd;
};

struct PartitionInfo {
    unsigned index;  // 1 to 4
    std::size_t offset;
    PartitionEntry entry;
};

// Where the file lies on the boot device, whose first 4096 bytes the boot ROM
// reads: an nb0 image is written at device offset 0; a .imx image (U-Boot's
// mkimage) at the IVT's place on its boot device (BootDevice), its IVT at the
// file's start.
enum class PlacementSource {
    FileStart,  // no sign of another place: the file starts the device
    ImxLayout,  // IVT at file offset 0 with self - start one of the devices' IVT offsets
    Given,      // said by the caller (bootinspect --device-offset)
};

// Where the boot ROM looks for the IVT on each kind of boot device. It reads
// the device's first 4 KiB, except from NOR and QSPI flash, which it reads in
// place: there the whole image is at hand.
struct BootDevice {
    std::uint32_t ivtOffset;
    bool readInPlace;
    const char* devices;
};
// clang-format off
constexpr BootDevice kBootDevices[] = {
    // IVT offset  read in place  devices
    {0x100,        false,         "OneNAND"},
    {0x400,        false,         "SD/MMC, eMMC, SATA, NAND, SPI/I2C EEPROM"},
    {0x1000,       true,          "parallel NOR, QSPI NOR"},
};
// clang-format on

// The device whose IVT lies at `offset`; nullptr for any other offset.
const BootDevice* bootDeviceAt(std::uint32_t offset);

struct Placement {
    std::uint32_t deviceOffset = 0;
    PlacementSource source = PlacementSource::FileStart;
};

// Which parts the boot ROM checks lie in a block that an Authenticate Data
// command (with an image key, not the CSF key) signs. The DCD counts only
// when there is one.
struct SignedCoverage {
    bool ivt = false;
    bool bootData = false;
    bool dcd = false;
    bool entry = false;
};

struct InspectResult {
    std::uint64_t fileSize;
    std::size_t bytesRead;
    Placement placement;
    std::optional<IvtInfo> ivt;
    std::optional<BootDataInfo> bootData;
    std::optional<DcdInfo> dcd;
    std::optional<ImageAfterPlugin> afterPlugin;  // a plugin image's second IVT, when in the bytes read
    std::optional<CsfInfo> csf;                   // the CSF csf points at, when in the bytes read
    SignedCoverage coverage;                      // with a CSF: what its signed blocks take in
    bool bootSignature;                     // 0x55 0xAA at 0x1FE
    std::vector<PartitionInfo> partitions;  // non-empty entries, when the signature is there
    std::vector<Problem> problems;
    std::vector<std::string> notes;
};

// data: the first bytes of the file (kInspectReadSize, or fewer; only size
// bytes are read); the boot area is the first 4096 of them, the rest is
// where a plugin's second IVT is looked for. fileSize: the whole file's size.
// deviceOffset: where the file is written on the device, at most 0x1000;
// when not given, the IVT offset of a boot device for a .imx layout
// (PlacementSource::ImxLayout), else 0.
// Every check holds the header against that place: self - start is the IVT's
// device offset, the boot area ends at device offset 0x1000 and the boot
// data's length counts from the device's start.
InspectResult inspectBootArea(const std::uint8_t* data, std::size_t size, std::uint64_t fileSize,
                              std::optional<std::uint32_t> deviceOffset = std::nullopt);

// The largest --device-offset: NOR and QSPI flash's IVT offset.
constexpr std::uint32_t kMaxDeviceOffset = kHeaderBufferSize;

// What bootinspect reads of a file: the boot area and what a plugin loads
// behind it, where the second IVT lies.
constexpr std::size_t kInspectReadSize = 0x10000;
// And of a signed image, what the boot data says the ROM loads, up to this
// much: the CSF always comes after the image.
constexpr std::size_t kInspectLoadLimit = 256u << 20;

// The file offset at which what the boot ROM loads ends (boot data start
// plus length, through the IVT), when the result has an IVT and boot data.
std::optional<std::uint64_t> loadEndOffset(const InspectResult& result);

// "csf-header", "zeros", "other-bytes", "at-file-end", "before-file",
// "not-read" (JSON); None has no name.
const char* csfContentName(CsfContent content);

// Names in the JSON output: "file-at-device-start", "imx-layout", "given".
const char* placementSourceName(PlacementSource source);

// Names used in the text and JSON output (boot_inspect_text.h,
// boot_inspect_json.h).
const char* commandKindName(CommandKind kind);
const char* problemKindName(ProblemKind kind);
// "write", "clear bits" or "set bits" for write data; the condition polled
// for check data ("all bits clear", "all bits set", "any bit clear",
// "any bit set").
const char* commandOperationName(const DcdCommand& command);
// The check-data word at `index` of DcdCommand::words: "address", "mask",
// "count".
const char* checkDataWordName(std::size_t index);
