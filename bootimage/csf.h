// The command sequence file (CSF) of an image signed for HAB, the boot ROM's
// signature check: a header (tag 0xD4, big-endian length, version), the
// commands inside that length, and the data the commands point at behind
// them (the SRK table, certificates, signatures). A pure decoder over the
// bytes read; every read is bounded by them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr std::uint8_t kCsfTag = 0xD4;

// Command tags of a CSF.
enum class CsfCommandKind { InstallKey, AuthenticateData, Set, Init, Unlock, CheckData, WriteData, Nop, Unknown };

// Install Key and Authenticate Data flags: bit 0 makes key_dat and
// aut_start absolute addresses, else they count from the CSF's start.
constexpr std::uint8_t kCsfAbsoluteFlag = 0x01;
constexpr std::uint8_t kInstallKeyCsfFlag = 0x02;  // installs the CSF key
constexpr std::uint8_t kInstallKeyHashFlag = 0x80; // a certificate hash follows

// Protocols (the pcl byte).
constexpr std::uint8_t kProtocolSrk = 0x03;
constexpr std::uint8_t kProtocolX509 = 0x09;
constexpr std::uint8_t kProtocolCms = 0xC5;

// Key store indices with a fixed use.
constexpr std::uint8_t kSrkIndex = 0;
constexpr std::uint8_t kCsfKeyIndex = 1;

// Data structures behind the commands.
constexpr std::uint8_t kCertificateTag = 0xD7;  // also the SRK table's
constexpr std::uint8_t kSignatureTag = 0xD8;
constexpr std::uint8_t kPublicKeyTag = 0xE1;     // one key of the SRK table
constexpr std::uint8_t kRsaAlgorithm = 0x21;     // PKCS#1 RSA
constexpr std::uint8_t kSrkCaFlag = 0x80;

// One signed block of an Authenticate Data command: an absolute address and
// a size in bytes.
struct CsfBlock {
    std::uint32_t start;
    std::uint32_t bytes;
};

// What a command's address points at: a record with a 4-byte header (tag,
// big-endian length, version).
struct CsfRecord {
    std::int64_t offset;  // file offset; may lie outside the bytes read
    bool read;            // the whole record lies inside the bytes read
    std::uint8_t tag;
    std::uint16_t length;  // header included
    std::uint8_t version;
};

// One public key of the SRK table: an RSA modulus and exponent.
struct SrkKey {
    std::size_t offset;  // file offset of the key's header
    std::uint16_t length;
    std::uint8_t algorithm;
    std::uint8_t flags;
    std::size_t modulusOffset;
    std::uint16_t modulusBytes;
    std::size_t exponentOffset;
    std::uint16_t exponentBytes;
};

struct CsfCommand {
    CsfCommandKind kind;
    std::size_t offset;  // file offset of the command header
    std::uint8_t tag;
    std::uint16_t length;
    std::uint8_t flags;  // the header's parameter byte
    // Install Key: protocol, hash algorithm, source and target key index.
    // Authenticate Data: key index, protocol, engine and its configuration.
    std::uint8_t field[4];
    std::uint32_t address;  // key_dat or aut_start
    std::vector<CsfBlock> blocks;      // Authenticate Data: the signed blocks
    std::vector<std::uint32_t> words;  // any other command: its big-endian words after the header
    std::optional<CsfRecord> data;     // Install Key, Authenticate Data: what the address points at
};

struct CsfInfo {
    std::size_t offset;  // file offset of the header
    std::uint8_t tag;
    std::uint16_t length;  // the commands with the header
    std::uint8_t version;
    std::vector<CsfCommand> commands;
    std::vector<SrkKey> srkKeys;  // of the table the SRK's Install Key points at
    // Where the CSF's structure is broken, in words: a command running past
    // the length, an unknown tag, a record outside the bytes read.
    std::vector<std::string> faults;
};

// File offset of an absolute address, through the IVT: ivtOffset + (address - self).
struct AddressMap {
    std::size_t ivtOffset;
    std::uint32_t self;
    std::int64_t fileOffset(std::uint32_t address) const {
        return static_cast<std::int64_t>(ivtOffset) + static_cast<std::int32_t>(address - self);
    }
};

// Decodes the CSF whose header lies at `offset` (tag 0xD4 there) in the
// first `size` bytes of the file.
CsfInfo decodeCsf(const std::uint8_t* data, std::size_t size, std::size_t offset, const AddressMap& map);

// The file offset a command's address points at (relative to the CSF's
// start unless the absolute flag is set).
std::int64_t csfDataOffset(const CsfInfo& csf, const CsfCommand& command, const AddressMap& map);

// The command kind of a tag.
CsfCommandKind csfCommandKindOf(std::uint8_t tag);

// "install-key", "authenticate-data", "set", "init", "unlock",
// "check-data", "write-data", "nop", "unknown".
const char* csfCommandKindName(CsfCommandKind kind);
// "SRK", "X.509", "CMS", or nullptr for another protocol byte.
const char* csfProtocolName(std::uint8_t protocol);
// "SHA-1", "SHA-256", "SHA-512", "any", or nullptr.
const char* csfHashName(std::uint8_t algorithm);
// "SRK", "CSF key", or nullptr for another index.
const char* csfKeyIndexName(std::uint8_t index);
// "CAAM", "DCP", "any", "software", ... or nullptr.
const char* csfEngineName(std::uint8_t engine);
