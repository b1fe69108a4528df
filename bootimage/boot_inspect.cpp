/*
 * Checks a boot image's first bytes the way the i.MX boot ROM reads them, collecting problems and
 * notes into an InspectResult. inspectBootArea first inspects the file as if it began the device.
 * When that finds an IVT at offset 0 whose self - start is a listed boot device's IVT offset, it
 * inspects again at that device offset. inspectPlaced wraps the bytes in a BootArea that bounds
 * reads, then runs the decoders in a fixed order: each later step reads the ivt, bootData and dcd
 * that earlier steps stored in the result. Without a usable IVT the run ends after the partition
 * table.
 */
#include "boot_inspect.h"

#include <algorithm>

#include "boot_inspect_wording.h"
#include "byte_order.h"

using inspect_wording::bytesText;
using inspect_wording::hex;
using inspect_wording::hex8;
using inspect_wording::offsetText;

namespace {

// A DCD command tag and its kind; commandKindOf searches kCommandTags in order and any other tag
// is Unknown.
struct CommandTag {
    std::uint8_t tag;
    CommandKind kind;
};
constexpr CommandTag kCommandTags[] = {
    {kWriteDataTag, CommandKind::WriteData},
    {kCheckDataTag, CommandKind::CheckData},
    {kNopTag, CommandKind::Nop},
    {kUnlockTag, CommandKind::Unlock},
};

// IVT and DCD header versions the boot ROM accepts.
constexpr std::uint8_t kHeaderVersionFirst = 0x40;
// The range is inclusive and is used for IVT headers, DCD headers and the IVT search after a
// plugin.
constexpr std::uint8_t kHeaderVersionLast = 0x41;

// The DCD header and every command header are a tag, a big-endian 16-bit length and one more byte.
constexpr std::size_t kDcdHeaderSize = 4;
constexpr std::size_t kCommandHeaderSize = 4;
constexpr std::size_t kWordSize = 4;
constexpr std::size_t kCheckDataWords = 3;  // address, mask, optional poll count
// Four 16-byte entries from 0x1BE end at 0x1FE, where the boot signature starts.
constexpr std::size_t kPartitionCount = 4;

// Boot data's plugin word: 1 for a plugin, 0 for the image itself.
constexpr std::uint32_t kPluginFlag = 1;

bool isHeaderVersion(std::uint8_t version) { return version >= kHeaderVersionFirst && version <= kHeaderVersionLast; }

// The bytes that may be looked at: the first `limit` bytes of the file and,
// for a device the boot ROM reads 4 KiB of, never more than the boot area.
// Every read goes through holds() first.
class BootArea {
public:
    // `deviceOffset` (at most 0x1000): where the file is written on the
    // device. `bounded`: the boot area ends at device offset 0x1000, as on
    // every device but those read in place (NOR, QSPI).
    BootArea(const std::uint8_t* data, std::size_t size, std::uint64_t fileSize, std::uint32_t deviceOffset,
             bool bounded)
        : data_(data),
          fileSize_(fileSize),
          deviceOffset_(std::min(deviceOffset, kMaxDeviceOffset)),
          bounded_(bounded && deviceOffset_ < kHeaderBufferSize),
          limit_(static_cast<std::size_t>(std::min<std::uint64_t>(
              {size, bounded_ ? kHeaderBufferSize - deviceOffset_ : size, fileSize}))),
          size_(static_cast<std::size_t>(std::min<std::uint64_t>(size, fileSize))) {}

    // Negative offsets fail; a range ending exactly at limit_ is held. The constructor sets limit_
    // to the smallest of the bytes given, the file size and, when bounded, 0x1000 minus the device
    // offset. For example, 0x2000 bytes of a 0x3000-byte file at device offset 0x400 give 0xC00.
    bool holds(FileOffset offset, std::uint64_t count) const {
        return offset >= 0 && static_cast<std::uint64_t>(offset) + count <= limit_;
    }
    // No bounds check of its own: callers test holds() or know the range is covered.
    std::uint8_t byte(std::size_t offset) const { return data_[offset]; }
    // All bytes read, past the boot area too: where the CSF lies.
    const std::uint8_t* data() const { return data_; }
    // The bytes present, capped at the file size; this can be more than limit_.
    std::size_t size() const { return size_; }
    const std::uint8_t* at(std::size_t offset) const { return data_ + offset; }
    std::size_t limit() const { return limit_; }
    std::uint64_t fileSize() const { return fileSize_; }
    std::uint32_t deviceOffset() const { return deviceOffset_; }
    bool bounded() const { return bounded_; }
    // The file offset where the boot area ends: device offset 0x1000, or
    // nowhere for a device read in place.
    std::uint64_t areaEnd() const { return bounded_ ? kHeaderBufferSize - deviceOffset_ : UINT64_MAX; }

    // Where `count` bytes at `offset` leave the readable bytes; empty when
    // they do not.
    std::string outsideReason(FileOffset offset, std::uint64_t count) const {
        // A negative offset gets end 0 so no sum wraps. The reasons are tried in order and the
        // first that applies is returned. At device offset 0x400, 12 bytes at 0xBF8 end at 0xC04,
        // past areaEnd 0xC00.
        const std::uint64_t end = offset < 0 ? 0 : static_cast<std::uint64_t>(offset) + count;
        if (offset < 0) return "before the start of the file";
        if (end > areaEnd()) {
            // At device offset 0 the file and device offsets of the boot area's end are the same
            // 0x1000, so it is named once.
            if (deviceOffset_ == 0) return "past the end of the boot area at 0x1000";
            return "past the end of the boot area at file offset " + hex(areaEnd(), 1) + " (device offset 0x1000)";
        }
        if (end > fileSize_) return "past the end of the file (" + bytesText(fileSize_) + ")";
        if (end > limit_) return "past the end of the bytes read (" + bytesText(limit_) + ")";
        return {};
    }

    // A copy of the first 4096 readable bytes padded with zeros, for the
    // layout's readers.
    HeaderBuffer padded() const {
        HeaderBuffer buffer{};
        // Bytes past limit_ stay zero, so findIvt never sees an unread 0xD1.
        std::copy(data_, data_ + std::min(limit_, kHeaderBufferSize), buffer.begin());
        return buffer;
    }

private:
    const std::uint8_t* data_;
    std::uint64_t fileSize_;
    std::uint32_t deviceOffset_;
    bool bounded_;
    // limit_ bounds every checked read; size_ is what the CSF decoding may use past the boot area.
    std::size_t limit_;
    std::size_t size_;
};

void addProblem(InspectResult& result, ProblemKind kind, std::string message) {
    result.problems.push_back({kind, std::move(message)});
}

// The caller must have made sure 12 bytes are readable there.
BootData readBootData(const std::uint8_t* bytes) {
    return {loadLe32(bytes + 0), loadLe32(bytes + 4), loadLe32(bytes + 8)};
}

// The length is big-endian, unlike the IVT and boot data words.
DcdHeader readDcdHeader(const std::uint8_t* bytes) { return {bytes[0], loadBe16(bytes + 1), bytes[3]}; }

PartitionEntry readPartitionEntry(const std::uint8_t* bytes) {
    return {bytes[0],
            {bytes[1], bytes[2], bytes[3]},
            bytes[4],
            {bytes[5], bytes[6], bytes[7]},
            loadLe32(bytes + 8),
            loadLe32(bytes + 12)};
}

void decodePartitionTable(const BootArea& area, InspectResult& result) {
    // The MBR is the device's first sector: a file written further on has none.
    if (area.deviceOffset() != 0) return;
    // Reading 0x1FE-0x1FF decides; a file too short for them has no signature.
    result.bootSignature = area.holds(kBootSignatureOffset, 2) &&
                           area.byte(kBootSignatureOffset) == kBootSignature[0] &&
                           area.byte(kBootSignatureOffset + 1) == kBootSignature[1];
    // Without the signature no partition is recorded.
    if (!result.bootSignature) return;
    for (unsigned index = 0; index < kPartitionCount; ++index) {
        const std::size_t offset = kPartitionEntryOffset + index * kPartitionEntrySize;
        // holds(0x1FE, 2) passing means every byte below 0x200 is readable, and that takes in all
        // four entries at 0x1BE-0x1FD.
        const std::uint8_t* bytes = area.at(offset);
        // An all-zero entry is unused and skipped; recorded entries keep their 1-based slot
        // number.
        if (std::all_of(bytes, bytes + kPartitionEntrySize, [](std::uint8_t b) { return b == 0; })) continue;
        result.partitions.push_back({index + 1, offset, readPartitionEntry(bytes)});
    }
}

// The tag of a HAB command sequence file's header.
CsfContent csfContentAt(const BootArea& area, const IvtInfo& ivt) {
    // The checks run in order, so a csf of 0 is None whatever it maps to.
    if (ivt.words.csf == 0) return CsfContent::None;
    if (ivt.csfOffset < 0) return CsfContent::BeforeFile;
    if (static_cast<std::uint64_t>(ivt.csfOffset) >= area.fileSize()) return CsfContent::AtFileEnd;
    // Tested against size(), not limit(), so a CSF past the boot area is still classified when it
    // was read. A 0x8000-byte file of which 0x1000 bytes were read, with csfOffset 0x6000, gives
    // NotRead.
    if (static_cast<std::uint64_t>(ivt.csfOffset) + 4 > area.size()) return CsfContent::NotRead;
    const std::uint8_t* bytes = area.data() + ivt.csfOffset;
    // Only the first byte is compared with the CSF tag.
    if (bytes[0] == kCsfTag) return CsfContent::CsfHeader;
    if (std::all_of(bytes, bytes + 4, [](std::uint8_t b) { return b == 0; })) return CsfContent::Zeros;
    return CsfContent::OtherBytes;
}

// Declared ahead because decodeIvt uses it.
IvtInfo readIvtInfo(const BootArea& area, std::size_t offset, InspectResult& result);

// Finds and reads the IVT; false when there is none to go on with.
bool decodeIvt(const BootArea& area, InspectResult& result) {
    // The zero-padded copy lets findIvt look at 0x400 even in a shorter file.
    const HeaderBuffer buffer = area.padded();
    const std::optional<std::size_t> offset = findIvt(buffer);
    if (!offset) {
        addProblem(result, ProblemKind::NoIvt, "no IVT: no tag 0xD1 at file offset 0 or 0x400");
        return false;
    }
    // findIvt only saw the tag byte. A 0x410-byte file with 0xD1 at 0x400 gets past it but fails
    // here, since 0x400 + 32 is past 0x410.
    if (!area.holds(static_cast<FileOffset>(*offset), kIvtSize)) {
        addProblem(
            result, ProblemKind::IvtCutOff,
            "IVT at file offset " + hex(*offset, 1) + " is cut off: the file ends at " + hex(area.fileSize(), 1));
        return false;
    }
    // readIvtInfo adds the header's own problems to the result.
    result.ivt = readIvtInfo(area, *offset, result);
    return true;
}

// The IVT at `offset`, which the area holds, with the problems of its header.
IvtInfo readIvtInfo(const BootArea& area, std::size_t offset, InspectResult& result) {
    const std::uint8_t* bytes = area.at(offset);
    IvtInfo ivt{};
    ivt.offset = offset;
    ivt.words = {loadLe32(bytes), loadLe32(bytes + 4), loadLe32(bytes + 8), loadLe32(bytes + 12),
                 loadLe32(bytes + 16), loadLe32(bytes + 20), loadLe32(bytes + 24), loadLe32(bytes + 28)};
    // The header word is read again byte by byte: tag, big-endian length, version. 0x402000D1
    // gives length 0x0020 and version 0x40.
    ivt.tag = bytes[0];
    ivt.length = loadBe16(bytes + 1);
    ivt.version = bytes[3];
    // These offsets are self-anchored and can be negative or lie past the file; later steps check
    // them.
    ivt.entryOffset = addressOffset(offset, ivt.words, ivt.words.entry);
    ivt.dcdOffset = dcdOffset(offset, ivt.words);
    ivt.bootDataOffset = addressOffset(offset, ivt.words, ivt.words.bootData);
    ivt.csfOffset = addressOffset(offset, ivt.words, ivt.words.csf);
    // Needs csfOffset, so it must come after the line above.
    ivt.csf = csfContentAt(area, ivt);
    if (ivt.length != kIvtSize)
        addProblem(result, ProblemKind::IvtLength, "IVT length " + hex(ivt.length, 4) + " is not " + hex(kIvtSize, 4));
    if (!isHeaderVersion(ivt.version))
        addProblem(result, ProblemKind::IvtVersion, "IVT version " + hex(ivt.version, 2) + " is not 0x40 or 0x41");
    return ivt;
}

// A plugin is judged as the boot ROM runs it: it loads `length` bytes from
// the device's start to `start` and calls the plugin at `entry`; the plugin
// returns and the boot ROM loads the image the plugin names. So the length
// need not take in the file, only the plugin's entry.
void checkPluginLoad(const BootArea& area, const IvtInfo& ivt, const BootData& record, InspectResult& result) {
    // The 32-bit subtraction wraps, so an entry below start becomes a large value and fails the
    // length test. Start 0x10000000 and entry 0x10000400 give 0x400.
    const std::uint64_t entryFromStart = static_cast<std::uint32_t>(ivt.words.entry - record.start);
    result.notes.push_back("plugin " + std::to_string(record.plugin) + ": the boot ROM loads the first " +
                           bytesText(record.length) + " of the device, runs the plugin at entry " +
                           hex8(ivt.words.entry) + " and then boots the image the plugin names" +
                           (area.fileSize() + area.deviceOffset() > record.length
                                ? "; the rest of the file is loaded then"
                                : ""));
    // For a plugin only its entry has to fall inside what the boot ROM loads.
    if (entryFromStart >= record.length)
        addProblem(result, ProblemKind::PluginOutsideLoad,
                   "plugin entry " + hex8(ivt.words.entry) + " lies " + hex(entryFromStart, 1) +
                       " after start, outside the " + bytesText(record.length) +
                       " the boot ROM loads for the plugin (boot data length " + hex8(record.length) + ")");
}

void decodeBootData(const BootArea& area, InspectResult& result) {
    const IvtInfo& ivt = *result.ivt;
    // An empty reason means all 12 bytes are readable, so the cast below is non-negative.
    const std::string reason = area.outsideReason(ivt.bootDataOffset, kBootDataSize);
    if (!reason.empty()) {
        addProblem(result, ProblemKind::BootDataOutside,
                   "bootData " + hex8(ivt.words.bootData) + " maps to file offset " + offsetText(ivt.bootDataOffset) +
                       ": the 12-byte boot data lies " + reason);
        return;
    }
    const std::size_t offset = static_cast<std::size_t>(ivt.bootDataOffset);
    const BootData record = readBootData(area.at(offset));
    result.bootData = BootDataInfo{offset, record};

    // start is the address of device offset 0, so it must map there:
    // self - start equals the IVT's device offset (its file offset when the
    // file starts the device).
    const FileOffset startOffset = addressOffset(ivt.offset, ivt.words, record.start);
    const FileOffset device = area.deviceOffset();
    if (startOffset != -device) {
        std::string where = "file offset " + hex(ivt.offset, 1);
        if (device != 0)
            where = "device offset " + hex(ivt.offset + device, 1) + " (" + where + ", the file at device offset " +
                    hex(device, 1) + ")";
        // ivt.offset - startOffset equals self - start, the value the message shows.
        addProblem(result, ProblemKind::SelfMismatch,
                   "self " + hex8(ivt.words.self) + " - start " + hex8(record.start) + " = " +
                       offsetText(static_cast<FileOffset>(ivt.offset) - startOffset) + ", but the IVT is at " + where);
    }

    // The length and CSF checks for the image a plugin boots are done on the second IVT instead.
    if (record.plugin == kPluginFlag) {
        checkPluginLoad(area, ivt, record, result);
        return;
    }
    // The boot ROM loads `length` bytes from the device's start.
    const std::uint64_t loaded = area.fileSize() + area.deviceOffset();
    const std::string what = device == 0 ? "the file (" + bytesText(loaded) + ")"
                                         : "the device's start to the file's end (" + bytesText(loaded) + ")";
    const std::string length = "boot data length " + hex8(record.length) + " (" + bytesText(record.length) + ")";
    // A length that is too long only gives a note.
    if (record.length < loaded)
        addProblem(result, ProblemKind::BootDataLengthShort,
                   length + " is smaller than " + what + ": the boot ROM would not load all of it");
    else if (record.length > loaded)
        result.notes.push_back(length + " is larger than " + what);
}

// A signed image's CSF must lie inside what the boot ROM loads, or HAB finds
// no signature to check.
void checkCsfLoad(InspectResult& result) {
    const IvtInfo& ivt = *result.ivt;
    // Skipped without a CSF pointer, without decoded boot data, or for a plugin, whose length
    // covers only the plugin.
    if (ivt.csf == CsfContent::None || !result.bootData || result.bootData->record.plugin == kPluginFlag) return;
    const BootData& record = result.bootData->record;
    // Wraps like the plugin entry, so a csf below start counts as outside.
    const std::uint64_t fromStart = static_cast<std::uint32_t>(ivt.words.csf - record.start);
    if (fromStart < record.length) return;
    addProblem(result, ProblemKind::CsfOutsideLoad,
               "csf " + hex8(ivt.words.csf) + " lies " + hex(fromStart, 1) + " after start, outside the " +
                   bytesText(record.length) + " the boot ROM loads (boot data length " + hex8(record.length) +
                   "): HAB would find no signature there");
}

// Measured against the whole file, not the boot area or the bytes read.
bool entryInsideFile(const BootArea& area, const IvtInfo& ivt) {
    return ivt.entryOffset >= 0 && static_cast<std::uint64_t>(ivt.entryOffset) < area.fileSize();
}

void checkEntry(const BootArea& area, InspectResult& result) {
    const IvtInfo& ivt = *result.ivt;
    if (entryInsideFile(area, ivt)) return;
    addProblem(result, ProblemKind::EntryOutside,
               "entry " + hex8(ivt.words.entry) + " maps to file offset " + offsetText(ivt.entryOffset) +
                   ", outside the image file (" + bytesText(area.fileSize()) + ")");
}

// Low three bits: a parameter of 0x1C gives width 4 with both the mask and the set flag.
unsigned parameterWidth(std::uint8_t parameter) { return parameter & kParameterWidthMask; }

bool isAccessWidth(unsigned width) { return width == 1 || width == 2 || width == 4; }

CommandKind commandKindOf(std::uint8_t tag) {
    for (const CommandTag& known : kCommandTags)
        if (known.tag == tag) return known.kind;
    return CommandKind::Unknown;
}

std::string commandPlace(const DcdCommand& command) {
    return std::string(commandKindName(command.kind)) + " command at file offset " + hex(command.offset, 1);
}

// Reads the command's payload words from `begin` up to `end`, which is
// already limited to the DCD block and the readable bytes.
void decodeCommandBody(const BootArea& area, std::size_t begin, std::size_t end, DcdCommand& command) {
    if (command.kind == CommandKind::WriteData) {
        // Only whole 8-byte pairs are taken, big-endian. A trailing partial pair is dropped here
        // and reported by checkCommand.
        for (std::size_t at = begin; at + kDcdPairSize <= end; at += kDcdPairSize)
            command.pairs.push_back({loadBe32(area.at(at)), loadBe32(area.at(at + kWordSize))});
        return;
    }
    // Check-data keeps at most address, mask and count; nop and unlock take every whole word.
    const std::size_t maxWords = command.kind == CommandKind::CheckData ? kCheckDataWords : SIZE_MAX;
    for (std::size_t at = begin; at + kWordSize <= end && command.words.size() < maxWords; at += kWordSize)
        command.words.push_back(loadBe32(area.at(at)));
}

void checkCommand(const DcdCommand& command, InspectResult& result) {
    // walkCommands only calls this with a length of at least 4, so the subtraction cannot wrap.
    const std::size_t payload = command.length - kCommandHeaderSize;
    const bool hasWidth = command.kind == CommandKind::WriteData || command.kind == CommandKind::CheckData;
    if (hasWidth && !isAccessWidth(commandWidth(command)))
        addProblem(result, ProblemKind::CommandWidth,
                   commandPlace(command) + ": width " + std::to_string(commandWidth(command)) + " (parameter " +
                       hex(command.parameter, 2) + ") is not 1, 2 or 4");
    switch (command.kind) {
        case CommandKind::WriteData:
            // A pair is an address word and a value word whatever the width; the
            // width only says how many bytes the boot ROM writes at the address.
            if (payload % kDcdPairSize != 0)
                addProblem(result, ProblemKind::WriteDataPairs,
                           commandPlace(command) + ": payload of " + bytesText(payload) +
                               " is not a whole number of 8-byte address/value pairs");
            break;
        case CommandKind::CheckData:
            // 12 is header, address and mask; 16 adds the poll count.
            if (command.length != 12 && command.length != 16)
                addProblem(result, ProblemKind::CheckDataLength,
                           commandPlace(command) + ": length " + std::to_string(command.length) +
                               " is not 12 (address, mask) or 16 (address, mask, count)");
            break;
        case CommandKind::Nop:
            if (command.length != kCommandHeaderSize)
                addProblem(result, ProblemKind::NopLength,
                           commandPlace(command) + ": length " + std::to_string(command.length) + " is not 4");
            break;
        case CommandKind::Unlock:
            if (payload % kWordSize != 0)
                addProblem(result, ProblemKind::UnlockLength,
                           commandPlace(command) + ": payload of " + bytesText(payload) +
                               " is not a whole number of 32-bit words");
            break;
        case CommandKind::Unknown:
            break;
    }
}

// Walks the commands from the DCD header to the DCD length. Each step moves
// on by a command length of at least 4 or ends the walk, so it ends on any
// bytes.
void walkCommands(const BootArea& area, DcdInfo& dcd, InspectResult& result) {
    // blockEnd is where the DCD header says the block ends. readEnd also stops at the readable
    // bytes, so bodies are never read past them.
    const std::size_t blockEnd = dcd.offset + dcd.header.length;
    const std::size_t readEnd = std::min(blockEnd, area.limit());
    std::size_t at = dcd.offset + kDcdHeaderSize;
    while (at < blockEnd) {
        // Fewer than 4 bytes are left before blockEnd, so no header fits.
        if (at + kCommandHeaderSize > blockEnd) {
            addProblem(result, ProblemKind::CommandLengths,
                       "command lengths do not add up to the DCD length: " + bytesText(blockEnd - at) +
                           " left at file offset " + hex(at, 1) + ", too few for a command header");
            return;
        }
        // decodeDcd already reported the block as running outside the readable bytes.
        if (at + kCommandHeaderSize > readEnd) return;  // reported as a DCD block outside the readable bytes
        DcdCommand command{};
        command.kind = commandKindOf(area.byte(at));
        command.offset = at;
        command.tag = area.byte(at);
        command.length = loadBe16(area.at(at + 1));
        command.parameter = area.byte(at + 3);
        // An unknown tag is kept with its header so it shows in the result, but its length is not
        // followed.
        if (command.kind == CommandKind::Unknown) {
            addProblem(result, ProblemKind::UnknownCommand,
                       "unknown command tag " + hex(command.tag, 2) + " at file offset " + hex(at, 1) +
                           ": the walk stops there");
            dcd.commands.push_back(command);
            return;
        }
        // A length below 4 could not move the walk forward, so the walk stops here.
        if (command.length < kCommandHeaderSize) {
            addProblem(result, ProblemKind::CommandLengths,
                       commandPlace(command) + ": length " + std::to_string(command.length) +
                           " is shorter than its 4-byte header; the walk stops there");
            dcd.commands.push_back(command);
            return;
        }
        const std::size_t commandEnd = at + command.length;
        // The overrun is reported but the body is still read up to readEnd. The step to commandEnd
        // then passes blockEnd and ends the loop.
        if (commandEnd > blockEnd)
            addProblem(result, ProblemKind::CommandLengths,
                       commandPlace(command) + ": length " + std::to_string(command.length) +
                           " runs past the end of the DCD block at file offset " + hex(blockEnd, 1));
        decodeCommandBody(area, at + kCommandHeaderSize, std::min(commandEnd, readEnd), command);
        checkCommand(command, result);
        dcd.commands.push_back(std::move(command));
        // For example, a DCD at 0x430 with length 0x1C ends at 0x44C. A 0x14-byte command at 0x434
        // moves the walk to 0x448, and a 4-byte nop there ends it at 0x44C.
        at = commandEnd;
    }
}

// `afterPlugin`: the image a plugin boots, whose memory the plugin has set up.
void decodeDcd(const BootArea& area, InspectResult& result, bool afterPlugin = false) {
    const IvtInfo& ivt = *result.ivt;
    // A null DCD pointer only gives a note, and result.dcd stays empty.
    if (ivt.words.dcd == 0) {
        // The boot ROM takes a null DCD pointer: the image (an SPL, or the
        // plugin) sets up the DDR itself.
        const bool plugin = result.bootData && result.bootData->record.plugin == kPluginFlag;
        result.notes.push_back(afterPlugin ? "no DCD: the plugin has set up memory"
                               : plugin    ? "no DCD: the plugin sets up memory itself"
                                           : "no DCD: the image sets up memory itself (an SPL)");
        return;
    }
    // Only the 4-byte header must be readable to go on; the whole block is checked below.
    const std::string headerReason = area.outsideReason(ivt.dcdOffset, kDcdHeaderSize);
    if (!headerReason.empty()) {
        addProblem(result, ProblemKind::DcdOutside,
                   "dcd " + hex8(ivt.words.dcd) + " maps to file offset " + offsetText(ivt.dcdOffset) +
                       ": the DCD header lies " + headerReason);
        return;
    }
    DcdInfo dcd{};
    dcd.offset = static_cast<std::size_t>(ivt.dcdOffset);
    dcd.header = readDcdHeader(area.at(dcd.offset));
    const std::uint16_t length = dcd.header.length;

    if (dcd.header.tag != kDcdTag)
        addProblem(result, ProblemKind::DcdTag, "DCD tag " + hex(dcd.header.tag, 2) + " is not 0xD2");
    if (!isHeaderVersion(dcd.header.version))
        addProblem(result, ProblemKind::DcdVersion,
                   "DCD version " + hex(dcd.header.version, 2) + " is not 0x40 or 0x41");
    // Over the limit is a problem but the block is still walked.
    if (length > kDcdSizeWarningLimit)
        addProblem(
            result, ProblemKind::DcdTooLong,
            "DCD length " + hex(length, 4) + " (" + bytesText(length) + ") is over the boot ROM's limit of 1768 bytes");
    if (length < kDcdHeaderSize)
        addProblem(result, ProblemKind::DcdLengthShort,
                   "DCD length " + std::to_string(length) + " is shorter than its 4-byte header");

    // At least the header's 4 bytes, so the tests below cover the header when the stated length is
    // smaller.
    const std::size_t blockSize = std::max<std::size_t>(length, kDcdHeaderSize);
    const std::string blockReason = area.outsideReason(ivt.dcdOffset, blockSize);
    if (!blockReason.empty())
        addProblem(
            result, ProblemKind::DcdOutside,
            "DCD block at file offset " + hex(dcd.offset, 1) + " (" + bytesText(length) + ") runs " + blockReason);
    // Only judged when the entry lies in the file. A DCD at 0x430 with blockSize 0x400 ends at
    // 0x830, past an entry at 0x800.
    if (entryInsideFile(area, ivt) && ivt.dcdOffset + static_cast<FileOffset>(blockSize) > ivt.entryOffset)
        addProblem(result, ProblemKind::DcdReachesEntry,
                   "DCD block at file offsets " + hex(dcd.offset, 1) + "-" + hex(dcd.offset + blockSize - 1, 1) +
                       " reaches entry at file offset " + offsetText(ivt.entryOffset));

    // The block is stored even when it is not walked, because coverage checking reads its header
    // length.
    if (dcd.header.tag == kDcdTag && length >= kDcdHeaderSize) walkCommands(area, dcd, result);
    result.dcd = std::move(dcd);
}

}  // namespace

// Bits 0-2 give the width, bit 3 the mask flag and bit 4 the set flag.
unsigned commandWidth(const DcdCommand& command) { return parameterWidth(command.parameter); }
bool commandMaskFlag(const DcdCommand& command) { return (command.parameter & kParameterMaskFlag) != 0; }
bool commandSetFlag(const DcdCommand& command) { return (command.parameter & kParameterSetFlag) != 0; }

namespace {

// The IVT a plugin hands over to: after the first IVT, at a 4-byte step, an
// IVT header (tag 0xD1, length 0x0020, version 0x40 or 0x41) whose boot data
// lies in the bytes read and whose start lies its device offset below its
// self, as for any IVT the boot ROM reads.
std::optional<std::size_t> findIvtAfterPlugin(const BootArea& whole, std::size_t from) {
    // Steps by 4 from `from` while 32 bytes fit in the readable bytes. `whole` is unbounded, so
    // the search can go past 0x1000.
    for (std::size_t at = from; whole.holds(static_cast<FileOffset>(at), kIvtSize); at += 4) {
        const std::uint8_t* bytes = whole.at(at);
        if (bytes[0] != kIvtTag || loadBe16(bytes + 1) != kIvtSize || !isHeaderVersion(bytes[3])) continue;
        const std::uint32_t bootData = loadLe32(bytes + 16);
        const std::uint32_t self = loadLe32(bytes + 20);
        // The difference is read as a signed 32-bit value, as addressOffset does.
        const FileOffset bootDataOffset = static_cast<FileOffset>(at) + static_cast<std::int32_t>(bootData - self);
        if (!whole.holds(bootDataOffset, kBootDataSize)) continue;
        const std::uint32_t start = loadLe32(whole.at(static_cast<std::size_t>(bootDataOffset)));
        // Kept only when start maps to device offset 0, the test decodeBootData applies. A
        // candidate at 0x800 in a file at device offset 0x400 needs self - start = 0xC00.
        if (self - start == at + whole.deviceOffset()) return at;
    }
    return std::nullopt;
}

std::string prefixed(const std::string& text) { return "image after the plugin: " + text; }

// A plugin image's second IVT, its boot data and DCD, checked as the boot ROM
// checks any image's; their problems and notes said as the second image's.
void decodeImageAfterPlugin(const std::uint8_t* data, std::size_t size, std::uint64_t fileSize,
                            std::uint32_t deviceOffset, InspectResult& result) {
    // Only a plugin image hands over to a second IVT.
    if (!result.bootData || result.bootData->record.plugin != kPluginFlag) return;
    // Not bounded: the image a plugin boots can lie past the boot area.
    const BootArea whole(data, size, fileSize, deviceOffset, false);
    const std::optional<std::size_t> offset = findIvtAfterPlugin(whole, result.ivt->offset + kIvtSize);
    if (!offset) {
        result.notes.push_back("no IVT after the plugin in the first " + bytesText(whole.limit()) +
                               " of the file: the image it boots is not checked");
        return;
    }
    // A separate result keeps the second image's findings apart so they can be prefixed before
    // merging.
    InspectResult next{};
    next.fileSize = fileSize;
    // The same steps as inspectPlaced, without the partition table and CSF decoding. afterPlugin
    // changes the no-DCD note.
    next.ivt = readIvtInfo(whole, *offset, next);
    decodeBootData(whole, next);
    checkEntry(whole, next);
    decodeDcd(whole, next, true);
    checkCsfLoad(next);
    result.afterPlugin = ImageAfterPlugin{*next.ivt, next.bootData, next.dcd};
    for (const std::string& note : next.notes) result.notes.push_back(prefixed(note));
    for (const Problem& problem : next.problems) addProblem(result, problem.kind, prefixed(problem.message));
}

// True when `bytes` bytes from `address` lie inside one signed block.
bool signedBlockTakesIn(const CsfInfo& csf, std::uint32_t address, std::uint64_t bytes) {
    for (const CsfCommand& command : csf.commands) {
        // Only authenticate-data commands count, and those whose first field is kCsfKeyIndex are
        // passed over.
        if (command.kind != CsfCommandKind::AuthenticateData || command.field[0] == kCsfKeyIndex) continue;
        for (const CsfBlock& block : command.blocks) {
            // The whole range must fit in one block, computed in 64 bits so an end near 2^32
            // cannot wrap. A block at 0x10000000 of 0x2000 bytes takes in a 32-byte IVT at
            // 0x10000400; two adjacent blocks that each hold part of a range do not count.
            if (address >= block.start && std::uint64_t{address} + bytes <= std::uint64_t{block.start} + block.bytes)
                return true;
        }
    }
    return false;
}

// What the signed blocks take in, and a problem for each part the boot ROM
// checks that lies in none: HAB then fails the image.
void checkSignedCoverage(InspectResult& result) {
    const CsfInfo& csf = *result.csf;
    const Ivt& ivt = result.ivt->words;
    SignedCoverage& covered = result.coverage;
    covered.ivt = signedBlockTakesIn(csf, ivt.self, kIvtSize);
    covered.bootData = signedBlockTakesIn(csf, ivt.bootData, kBootDataSize);
    // The DCD counts only when there is one and it was decoded; its header length gives its size.
    covered.dcd = ivt.dcd != 0 && result.dcd && signedBlockTakesIn(csf, ivt.dcd, result.dcd->header.length);
    // The entry is tested as a single byte.
    covered.entry = signedBlockTakesIn(csf, ivt.entry, 1);
    const auto gap = [&](bool inside, const std::string& what, std::uint32_t address) {
        if (!inside)
            addProblem(result, ProblemKind::NotSigned,
                       "the " + what + " at " + hex8(address) +
                           " lies in no signed block of the CSF: HAB fails the image on a closed part");
    };
    gap(covered.ivt, "IVT", ivt.self);
    gap(covered.bootData, "boot data", ivt.bootData);
    // No DCD means no DCD gap.
    if (ivt.dcd != 0 && result.dcd) gap(covered.dcd, "DCD", ivt.dcd);
    gap(covered.entry, "entry", ivt.entry);
}

// The CSF of a signed image (a CSF header at csf), when it lies in the bytes
// read, with its structure's faults as problems and what it signs.
void decodeCsfOf(const BootArea& area, InspectResult& result) {
    const IvtInfo& ivt = *result.ivt;
    // CsfHeader means csfOffset is non-negative and its first 4 bytes were read.
    if (ivt.csf != CsfContent::CsfHeader) return;
    // Gets all bytes read, not only the boot area, with addresses anchored on the IVT's offset and
    // self.
    result.csf = decodeCsf(area.data(), area.size(), static_cast<std::size_t>(ivt.csfOffset),
                           AddressMap{ivt.offset, ivt.words.self});
    for (const std::string& fault : result.csf->faults) addProblem(result, ProblemKind::CsfStructure, "CSF: " + fault);
    // Coverage is judged even when the CSF had structural faults.
    checkSignedCoverage(result);
}

// An offset not in kBootDevices is treated as bounded.
bool readsInPlace(std::uint32_t deviceOffset) {
    const BootDevice* device = bootDeviceAt(deviceOffset);
    return device != nullptr && device->readInPlace;
}

InspectResult inspectPlaced(const std::uint8_t* data, std::size_t size, std::uint64_t fileSize, Placement placement) {
    InspectResult result{};
    result.fileSize = fileSize;
    result.bytesRead = size;
    result.placement = placement;
    const BootArea area(data, size, fileSize, placement.deviceOffset, !readsInPlace(placement.deviceOffset));
    // Offsets past the file's end then fail with the file-end reason rather than the boot area's.
    if (area.bounded() && fileSize < area.areaEnd()) {
        const std::string room = placement.deviceOffset == 0
                                     ? std::string("the 4096-byte boot area")
                                     : "the " + bytesText(area.areaEnd()) + " of the boot area after device offset " +
                                           hex(placement.deviceOffset, 1);
        result.notes.push_back("the file (" + bytesText(fileSize) + ") is shorter than " + room +
                               ": positions are checked against its end");
    }
    decodePartitionTable(area, result);
    // Without an IVT only the partition table and this problem are in the result.
    if (!decodeIvt(area, result)) return result;
    // The order matters: checkCsfLoad and decodeImageAfterPlugin need bootData, and decodeCsfOf
    // reads the decoded DCD.
    decodeBootData(area, result);
    checkEntry(area, result);
    decodeDcd(area, result);
    checkCsfLoad(result);
    decodeCsfOf(area, result);
    decodeImageAfterPlugin(data, size, fileSize, placement.deviceOffset, result);
    return result;
}

// The .imx layout: the IVT at file offset 0 and start a boot device's IVT
// offset below self; that offset, or nothing.
std::optional<std::uint32_t> imxDeviceOffset(const InspectResult& atStart) {
    // Only an IVT at file offset 0 whose boot data was read qualifies.
    if (!atStart.ivt || atStart.ivt->offset != 0 || !atStart.bootData) return std::nullopt;
    // The 32-bit difference wraps, so a start above self matches no device. self 0x10000400 and
    // start 0x10000000 give 0x400, used when a listed device has that IVT offset.
    const std::uint32_t offset = atStart.ivt->words.self - atStart.bootData->record.start;
    if (bootDeviceAt(offset) == nullptr) return std::nullopt;
    return offset;
}

}  // namespace

// The first device with that IVT offset, or null.
const BootDevice* bootDeviceAt(std::uint32_t offset) {
    for (const BootDevice& device : kBootDevices)
        if (device.ivtOffset == offset) return &device;
    return nullptr;
}

std::optional<std::uint64_t> loadEndOffset(const InspectResult& result) {
    if (!result.ivt || !result.bootData) return std::nullopt;
    // IVT offset plus (start - self) is the file offset of start. For example, IVT at 0, self
    // 0x10000400, start 0x10000000 and length 0x8000 give -0x400 and an end of 0x7C00.
    const FileOffset start = static_cast<FileOffset>(result.ivt->offset) +
                             static_cast<std::int32_t>(result.bootData->record.start - result.ivt->words.self);
    const FileOffset end = start + result.bootData->record.length;
    // An end at or before the file start has nothing to give.
    if (end <= 0) return std::nullopt;
    return static_cast<std::uint64_t>(end);
}

InspectResult inspectBootArea(const std::uint8_t* data, std::size_t size, std::uint64_t fileSize,
                              std::optional<std::uint32_t> deviceOffset) {
    // A given offset is used as it is, with no .imx detection.
    if (deviceOffset) return inspectPlaced(data, size, fileSize, {*deviceOffset, PlacementSource::Given});
    InspectResult atStart = inspectPlaced(data, size, fileSize, {});
    const std::optional<std::uint32_t> imx = imxDeviceOffset(atStart);
    if (!imx) return atStart;
    // The second run replaces the first result as a whole.
    return inspectPlaced(data, size, fileSize, {*imx, PlacementSource::ImxLayout});
}

const char* csfContentName(CsfContent content) {
    switch (content) {
        case CsfContent::None:
            return "";
        case CsfContent::CsfHeader:
            return "csf-header";
        case CsfContent::Zeros:
            return "zeros";
        case CsfContent::OtherBytes:
            return "other-bytes";
        case CsfContent::AtFileEnd:
            return "at-file-end";
        case CsfContent::BeforeFile:
            return "before-file";
        case CsfContent::NotRead:
            return "not-read";
    }
    // Reached only for a value outside the enum.
    return "";
}

const char* placementSourceName(PlacementSource source) {
    switch (source) {
        case PlacementSource::FileStart:
            return "file-at-device-start";
        case PlacementSource::ImxLayout:
            return "imx-layout";
        case PlacementSource::Given:
            return "given";
    }
    return "given";
}

const char* commandKindName(CommandKind kind) {
    switch (kind) {
        case CommandKind::WriteData:
            return "write-data";
        case CommandKind::CheckData:
            return "check-data";
        case CommandKind::Nop:
            return "no-op";
        case CommandKind::Unlock:
            return "unlock";
        case CommandKind::Unknown:
            return "unknown";
    }
    return "unknown";
}

const char* problemKindName(ProblemKind kind) {
    switch (kind) {
        case ProblemKind::NoIvt:
            return "no-ivt";
        case ProblemKind::IvtCutOff:
            return "ivt-cut-off";
        case ProblemKind::IvtLength:
            return "ivt-length";
        case ProblemKind::IvtVersion:
            return "ivt-version";
        case ProblemKind::SelfMismatch:
            return "self-mismatch";
        case ProblemKind::BootDataOutside:
            return "boot-data-outside";
        case ProblemKind::DcdOutside:
            return "dcd-outside";
        case ProblemKind::EntryOutside:
            return "entry-outside";
        case ProblemKind::DcdTag:
            return "dcd-tag";
        case ProblemKind::DcdVersion:
            return "dcd-version";
        case ProblemKind::DcdTooLong:
            return "dcd-too-long";
        case ProblemKind::DcdLengthShort:
            return "dcd-length-short";
        case ProblemKind::CommandLengths:
            return "command-lengths";
        case ProblemKind::CommandWidth:
            return "command-width";
        case ProblemKind::WriteDataPairs:
            return "write-data-pairs";
        case ProblemKind::CheckDataLength:
            return "check-data-length";
        case ProblemKind::NopLength:
            return "nop-length";
        case ProblemKind::UnlockLength:
            return "unlock-length";
        case ProblemKind::UnknownCommand:
            return "unknown-command";
        case ProblemKind::DcdReachesEntry:
            return "dcd-reaches-entry";
        case ProblemKind::BootDataLengthShort:
            return "boot-data-length-short";
        case ProblemKind::PluginOutsideLoad:
            return "plugin-outside-load";
        case ProblemKind::CsfOutsideLoad:
            return "csf-outside-load";
        case ProblemKind::CsfStructure:
            return "csf-structure";
        case ProblemKind::NotSigned:
            return "not-signed";
    }
    return "unknown";
}

// For write-data, no mask flag means a plain write, and with it the set flag picks set or clear.
// For check-data, the mask flag picks any over all. Parameter 0x1C gives "set bits" or "any bit
// set".
const char* commandOperationName(const DcdCommand& command) {
    const bool mask = commandMaskFlag(command);
    const bool set = commandSetFlag(command);
    if (command.kind == CommandKind::WriteData) return !mask ? "write" : set ? "set bits" : "clear bits";
    if (command.kind == CommandKind::CheckData) {
        if (!mask) return set ? "all bits set" : "all bits clear";
        return set ? "any bit set" : "any bit clear";
    }
    return "";
}

const char* checkDataWordName(std::size_t index) {
    static const char* const names[kCheckDataWords] = {"address", "mask", "count"};
    // Indexes past the three check-data words give an empty name.
    return index < kCheckDataWords ? names[index] : "";
}
