// What bootinspect needs cryptography for: the certificates of a CSF
// (subject, key, validity) and the offline check of a signed image in the
// boot ROM's order. Built over OpenSSL's libcrypto where the build has it;
// without it (the Windows and Windows CE builds) the CSF is still decoded,
// and these say they are not available.
#pragma once

#include <array>
#include <optional>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "boot_inspect.h"
#include "hab_events.h"

struct CertificateInfo {
    std::size_t offset = 0;  // file offset of the certificate record (tag 0xD7)
    bool decoded = false;
    std::string problem;  // when not decoded: why
    std::string subject;
    std::string keyType;  // "RSA", ...
    unsigned keyBits = 0;
    std::string notBefore, notAfter;  // "2026-12-15 01:10:12 UTC"
};

// True when this build has libcrypto: certificates are read and images
// verified.
bool habCryptoAvailable();

// Each certificate an Install Key command of the CSF points at, in command
// order. Empty without libcrypto.
std::vector<CertificateInfo> describeCertificates(const InspectResult& result, const std::uint8_t* data,
                                                  std::size_t size);

// The SRK table hash burnt into the fuses (SRK_HASH), as the signing tool's
// fuse file holds it: 32 bytes, the first fuse word in bytes 0-3, little-endian.
using SrkHash = std::array<std::uint8_t, 32>;

struct Verdict {
    bool authentic = false;
    std::string check;  // the first check that fails, in words
    HabEvent event{};   // the event the boot ROM logs for it
    std::size_t commandOffset = 0;  // file offset of the failing command, when one fails
    bool hasCommand = false;
};

// Checks what the boot ROM checks, in its order: the SRK table against the
// fuse hash, each certificate against the key that verifies it, the CSF's
// signature, each Authenticate Data signature over its blocks, and that the
// IVT, boot data, DCD and entry lie in signed blocks inside what the ROM
// loads. `data` holds the first `size` bytes of the file. Needs libcrypto.
Verdict verifyImage(const InspectResult& result, const std::uint8_t* data, std::size_t size, const SrkHash& fuses);

// What bootinspect reports about a signed image beside the decode: its
// certificates and, with --srk-hash, the verdict.
struct HabReport {
    std::vector<CertificateInfo> certificates;
    bool verificationAsked = false;
    bool verificationAvailable = false;
    Verdict verdict;
};
