// A build without libcrypto: the CSF is decoded, nothing is verified.
#include "hab_crypto.h"

bool habCryptoAvailable() { return false; }

std::vector<CertificateInfo> describeCertificates(const InspectResult&, const std::uint8_t*, std::size_t) {
    return {};
}

Verdict verifyImage(const InspectResult&, const std::uint8_t*, std::size_t, const SrkHash&) { return {}; }
