/*
 * Decodes a command sequence file found in the bytes read. decodeCsf checks the CSF header's
 * length, then walks the commands header by header; it stops at the first command whose length
 * runs past the CSF, or at an unknown tag. Install-key and authenticate-data commands get their
 * four fields, their address and, for authenticate-data, their signed blocks decoded. The record
 * their address points at is located relative to the CSF, or through the address map when the
 * absolute flag is set. The first SRK install whose data was read also yields the table's keys,
 * and every problem becomes a fault message in the result.
 */
#include "csf.h"

#include "boot_inspect_wording.h"
#include "byte_order.h"

using inspect_wording::hex;

namespace {

constexpr std::size_t kHeaderSize = 4;
constexpr std::size_t kKeyCommandSize = 12;  // header, four bytes of fields, the address
constexpr std::size_t kBlockSize = 8;        // start and size of a signed block
constexpr std::size_t kSrkKeyFixedSize = 12; // header, 3 reserved bytes and flags, two lengths

struct CommandTag {
    std::uint8_t tag;
    CsfCommandKind kind;
    const char* name;
};
// clang-format off
constexpr CommandTag kCommandTags[] = {
    // tag   kind                               name
    {0xBE,   CsfCommandKind::InstallKey,        "install-key"},
    {0xCA,   CsfCommandKind::AuthenticateData,  "authenticate-data"},
    {0xB1,   CsfCommandKind::Set,               "set"},
    {0xB4,   CsfCommandKind::Init,              "init"},
    {0xB2,   CsfCommandKind::Unlock,            "unlock"},
    {0xCF,   CsfCommandKind::CheckData,         "check-data"},
    {0xCC,   CsfCommandKind::WriteData,         "write-data"},
    {0xC0,   CsfCommandKind::Nop,               "nop"},
};

struct Name {
    std::uint8_t value;
    const char* name;
};
constexpr Name kProtocols[] = {{0x03, "SRK"}, {0x09, "X.509"}, {0xC5, "CMS"}, {0xBB, "key blob"}, {0xA3, "AEAD"}};
constexpr Name kHashes[] = {{0x00, "any"}, {0x11, "SHA-1"}, {0x17, "SHA-256"}, {0x1B, "SHA-512"}};
constexpr Name kEngines[] = {
    {0x00, "any"},  {0x03, "SCC"},  {0x05, "RTIC"},  {0x06, "SAHARA"}, {0x0A, "CSU"}, {0x0C, "SRTC"},
    {0x1B, "DCP"},  {0x1D, "CAAM"}, {0x1E, "SNVS"},  {0x21, "OCOTP"},  {0x22, "DTCP"}, {0x36, "ROM"},
    {0x24, "HDCP"}, {0xFF, "software"},
};
// clang-format on

template <std::size_t N>
const char* nameOf(const Name (&names)[N], std::uint8_t value) {
    for (const Name& n : names)
        if (n.value == value) return n.name;
    return nullptr;
}

CsfCommandKind kindOf(std::uint8_t tag) {
    for (const CommandTag& t : kCommandTags)
        if (t.tag == tag) return t.kind;
    return CsfCommandKind::Unknown;
}

// A negative offset, such as a mapped address that falls before the file, never counts as held.
bool holds(std::size_t size, std::int64_t offset, std::uint64_t count) {
    return offset >= 0 && static_cast<std::uint64_t>(offset) + count <= size;
}

// Never returns nullopt. When not even the 4-byte header fits, tag and length stay 0 and read is
// false. read is true only when the record's own length is at least 4 and fits, so length 0x10 at
// offset 0xFF8 with size 0x1000 gives false.
std::optional<CsfRecord> readRecord(const std::uint8_t* data, std::size_t size, std::int64_t offset) {
    if (!holds(size, offset, kHeaderSize)) return CsfRecord{offset, false, 0, 0, 0};
    const std::uint8_t* bytes = data + offset;
    CsfRecord record{offset, false, bytes[0], loadBe16(bytes + 1), bytes[3]};
    record.read = record.length >= kHeaderSize && holds(size, offset, record.length);
    return record;
}

// The keys of an SRK table record: each a public key header (0xE1), three
// reserved bytes, flags, the modulus and exponent lengths, then both.
std::vector<SrkKey> readSrkKeys(const std::uint8_t* data, const CsfRecord& table, std::vector<std::string>& faults) {
    // The table must have been read, so end lies inside the bytes. Each key's own length steps the
    // walk, and the first bad key ends it, keeping the keys before it.
    std::vector<SrkKey> keys;
    const auto end = static_cast<std::size_t>(table.offset) + table.length;
    for (std::size_t at = static_cast<std::size_t>(table.offset) + kHeaderSize; at < end;) {
        // When fewer than 4 bytes remain, length 0 forces the fault below instead of reading past
        // the table.
        const std::uint16_t length = at + kHeaderSize <= end ? loadBe16(data + at + 1) : 0;
        if (data[at] != kPublicKeyTag || length < kSrkKeyFixedSize || at + length > end) {
            faults.push_back("SRK table key at file offset " + hex(at, 1) + " is not a public key record inside the table");
            break;
        }
        SrkKey key{at, length, data[at + 3], data[at + 7], at + kSrkKeyFixedSize, loadBe16(data + at + 8), 0,
                   loadBe16(data + at + 10)};
        key.exponentOffset = key.modulusOffset + key.modulusBytes;
        // For example, a 0x20C-byte key with a 0x200-byte modulus and a 4-byte exponent needs 12 +
        // 512 + 4 = 528 bytes, more than its 524, so the walk stops.
        if (kSrkKeyFixedSize + std::size_t{key.modulusBytes} + key.exponentBytes > length) {
            faults.push_back("SRK table key at file offset " + hex(at, 1) + ": modulus and exponent run past the key");
            break;
        }
        keys.push_back(key);
        at += length;
    }
    return keys;
}

void decodeKeyCommand(const std::uint8_t* bytes, CsfCommand& command) {
    // The caller has already checked that the command is at least 12 bytes long.
    for (std::size_t i = 0; i < 4; ++i) command.field[i] = bytes[kHeaderSize + i];
    command.address = loadBe32(bytes + 8);
}

void decodeCommand(const std::uint8_t* data, std::size_t size, const CsfInfo& csf, const AddressMap& map,
                   CsfCommand& command, std::vector<std::string>& faults) {
    const std::uint8_t* bytes = data + command.offset;
    const bool keyCommand =
        command.kind == CsfCommandKind::InstallKey || command.kind == CsfCommandKind::AuthenticateData;
    // Other commands, and key commands under 12 bytes, keep their payload as whole big-endian
    // words; a trailing partial word is dropped.
    if (!keyCommand || command.length < kKeyCommandSize) {
        for (std::size_t at = kHeaderSize; at + 4 <= command.length; at += 4) command.words.push_back(loadBe32(bytes + at));
        if (keyCommand) faults.push_back("command at file offset " + hex(command.offset, 1) + " is shorter than 12 bytes");
        return;
    }
    decodeKeyCommand(bytes, command);
    if (command.kind == CsfCommandKind::AuthenticateData) {
        // Signed blocks follow the 12 fixed bytes as 8-byte start/size pairs, so a 28-byte command
        // gives two blocks.
        for (std::size_t at = kKeyCommandSize; at + kBlockSize <= command.length; at += kBlockSize)
            command.blocks.push_back({loadBe32(bytes + at), loadBe32(bytes + at + 4)});
    }
    // The command is kept even when its data is not inside the bytes read; only a fault is added.
    command.data = readRecord(data, size, csfDataOffset(csf, command, map));
    if (!command.data->read)
        faults.push_back("data of the command at file offset " + hex(command.offset, 1) + " (file offset " +
                         hex(static_cast<std::uint64_t>(command.data->offset), 1) + ") is not inside the bytes read");
}

}  // namespace

std::int64_t csfDataOffset(const CsfInfo& csf, const CsfCommand& command, const AddressMap& map) {
    // Without the flag the address is relative to the CSF's start, so a CSF at 0x2000 with address
    // 0x40 gives 0x2040.
    if ((command.flags & kCsfAbsoluteFlag) != 0) return map.fileOffset(command.address);
    return static_cast<std::int64_t>(csf.offset) + command.address;
}

// The caller must ensure that the four header bytes at offset lie inside data, since they are read
// before any check.
CsfInfo decodeCsf(const std::uint8_t* data, std::size_t size, std::size_t offset, const AddressMap& map) {
    CsfInfo csf{offset, data[offset], loadBe16(data + offset + 1), data[offset + 3], {}, {}, {}};
    std::size_t end = offset + csf.length;
    if (csf.length < kHeaderSize) {
        csf.faults.push_back("CSF length " + hex(csf.length, 4) + " is under its own 4-byte header");
        return csf;
    }
    // A length past the bytes read is reported, but the walk still runs up to the bytes read, so
    // the commands that fit are decoded.
    if (end > size) {
        csf.faults.push_back("CSF length " + hex(csf.length, 4) + " runs past the bytes read");
        end = size;
    }
    for (std::size_t at = offset + kHeaderSize; at < end;) {
        if (at + kHeaderSize > end) {
            csf.faults.push_back("bytes left at file offset " + hex(at, 1) + " cannot hold a command header");
            break;
        }
        CsfCommand command{kindOf(data[at]), at, data[at], loadBe16(data + at + 1), data[at + 3], {}, 0, {}, {}, {}};
        // A length that is under 4 or past the end leaves the next header's place unknown, so the
        // walk ends here.
        if (command.length < kHeaderSize || at + command.length > end) {
            csf.faults.push_back("command at file offset " + hex(at, 1) + " with length " + hex(command.length, 4) +
                                 " runs past the CSF length");
            break;
        }
        // The unknown command is kept for the output, but the walk stops at it.
        if (command.kind == CsfCommandKind::Unknown) {
            csf.faults.push_back("unknown CSF command tag " + hex(command.tag, 2) + " at file offset " + hex(at, 1));
            csf.commands.push_back(command);
            break;
        }
        decodeCommand(data, size, csf, map, command, csf.faults);
        const bool installsSrk = command.kind == CsfCommandKind::InstallKey && command.field[0] == kProtocolSrk;
        // Only the first SRK install whose table was read fills srkKeys; any later one is decoded,
        // but its keys are not read.
        if (installsSrk && command.data && command.data->read && csf.srkKeys.empty())
            csf.srkKeys = readSrkKeys(data, *command.data, csf.faults);
        csf.commands.push_back(std::move(command));
        // The command has been moved, so its length is taken from the stored copy.
        at += csf.commands.back().length;
    }
    return csf;
}

const char* csfCommandKindName(CsfCommandKind kind) {
    // Reverse lookup in the tag table; Unknown, which has no entry, gives "unknown".
    for (const CommandTag& t : kCommandTags)
        if (t.kind == kind) return t.name;
    return "unknown";
}

// Each of these returns nullptr for a value missing from its table, so callers must handle unnamed
// values.
const char* csfProtocolName(std::uint8_t protocol) { return nameOf(kProtocols, protocol); }
const char* csfHashName(std::uint8_t algorithm) { return nameOf(kHashes, algorithm); }
const char* csfEngineName(std::uint8_t engine) { return nameOf(kEngines, engine); }

// Names only the two special key indices; any other index gives nullptr.
const char* csfKeyIndexName(std::uint8_t index) {
    if (index == kSrkIndex) return "SRK";
    if (index == kCsfKeyIndex) return "CSF key";
    return nullptr;
}

CsfCommandKind csfCommandKindOf(std::uint8_t tag) { return kindOf(tag); }
