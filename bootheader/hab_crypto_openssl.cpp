// Certificates and the offline HAB check over OpenSSL's libcrypto.
#include <openssl/bn.h>
#include <openssl/cms.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/x509.h>

#include <ctime>
#include <map>
#include <memory>

#include "hab_crypto.h"
#include "hab_events.h"

namespace {

// Every CSF record begins with a 4-byte header that is skipped before its DER body. A record
// exactly this long has no body, so recordBody returns nothing for it.
constexpr std::size_t kRecordHeaderSize = 4;

// A single deleter for every libcrypto type held here. Overload resolution picks the matching free
// function from the pointer type, so Owned<T> works for each type listed.
struct Freer {
    void operator()(X509* p) const { X509_free(p); }
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(CMS_ContentInfo* p) const { CMS_ContentInfo_free(p); }
    void operator()(BIGNUM* p) const { BN_free(p); }
    void operator()(OSSL_PARAM_BLD* p) const { OSSL_PARAM_BLD_free(p); }
    void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
    // sk_X509_free frees only the stack and not the certificates in it. That matters because
    // cmsVerifies pushes a certificate that a Slot still owns.
    void operator()(STACK_OF(X509) * p) const { sk_X509_free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Freer>;

// The DER body of a certificate or signature record (after its 4-byte header).
std::optional<std::string> recordBody(const std::uint8_t* data, const CsfRecord& record) {
    // Returns nothing for a record that was not read or has no body. Otherwise the body is copied
    // into a string, so the result does not point into data.
    if (!record.read || record.length <= kRecordHeaderSize) return std::nullopt;
    const auto* body = data + record.offset + kRecordHeaderSize;
    return std::string(reinterpret_cast<const char*>(body), record.length - kRecordHeaderSize);
}

// Returns null when the record has no body, is not a certificate record, or its DER does not parse
// as X.509.
Owned<X509> parseCertificate(const std::uint8_t* data, const CsfRecord& record) {
    const std::optional<std::string> der = recordBody(data, record);
    if (!der || record.tag != kCertificateTag) return nullptr;
    const auto* bytes = reinterpret_cast<const unsigned char*>(der->data());
    return Owned<X509>(d2i_X509(nullptr, &bytes, static_cast<long>(der->size())));
}

// Returns "?" when the ASN.1 time cannot be converted. The 32-byte buffer holds the 23-character
// format for a four-digit year.
std::string timeText(const ASN1_TIME* time) {
    struct tm parts {};
    if (ASN1_TIME_to_tm(time, &parts) != 1) return "?";
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text;
}

// The one-line form with the escape-MSB flag cleared prints bytes above 0x7F as they are rather
// than escaped. The memory BIO's data is not NUL-terminated, so the explicit size is used, and the
// string is copied before the BIO is freed.
std::string subjectText(X509* certificate) {
    Owned<BIO> out(BIO_new(BIO_s_mem()));
    X509_NAME_print_ex(out.get(), X509_get_subject_name(certificate), 0, XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB);
    char* text = nullptr;
    const long size = BIO_get_mem_data(out.get(), &text);
    return std::string(text, static_cast<std::size_t>(size));
}

// The offset is filled in even when parsing fails. decoded stays false and problem says why, so
// the caller still sees which record could not be read.
CertificateInfo describe(const std::uint8_t* data, const CsfRecord& record) {
    CertificateInfo info;
    info.offset = static_cast<std::size_t>(record.offset);
    const Owned<X509> certificate = parseCertificate(data, record);
    if (!certificate) {
        info.problem = "not an X.509 certificate that can be read";
        return info;
    }
    info.decoded = true;
    info.subject = subjectText(certificate.get());
    EVP_PKEY* key = X509_get0_pubkey(certificate.get());
    // Any key type other than RSA is reported as "key". A missing key gives 0 bits.
    info.keyType = key != nullptr && EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA ? "RSA" : "key";
    info.keyBits = key != nullptr ? static_cast<unsigned>(EVP_PKEY_get_bits(key)) : 0;
    info.notBefore = timeText(X509_get0_notBefore(certificate.get()));
    info.notAfter = timeText(X509_get0_notAfter(certificate.get()));
    return info;
}

// The RSA public key of one SRK table entry.
Owned<EVP_PKEY> srkPublicKey(const std::uint8_t* data, const SrkKey& key) {
    Owned<BIGNUM> n(BN_bin2bn(data + key.modulusOffset, key.modulusBytes, nullptr));
    Owned<BIGNUM> e(BN_bin2bn(data + key.exponentOffset, key.exponentBytes, nullptr));
    Owned<OSSL_PARAM_BLD> build(OSSL_PARAM_BLD_new());
    if (!n || !e || !build || OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1 ||
        OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1)
        return nullptr;
    // The parameter array holds its own copies of n and e, so their BIGNUMs may be freed when this
    // function returns.
    Owned<OSSL_PARAM> params(OSSL_PARAM_BLD_to_param(build.get()));
    Owned<EVP_PKEY_CTX> context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* made = nullptr;
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &made, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
        return nullptr;
    return Owned<EVP_PKEY>(made);
}

// True only when hashing succeeds and yields 32 bytes. digest must have room for 32 bytes.
bool sha256(const std::uint8_t* bytes, std::size_t size, unsigned char* digest) {
    unsigned int length = 0;
    return EVP_Digest(bytes, size, digest, &length, EVP_sha256(), nullptr) == 1 && length == 32;
}

// The fuses hold SHA-256 over the SHA-256 of each key record, in order.
bool srkTableMatches(const std::uint8_t* data, const CsfInfo& csf, const SrkHash& fuses) {
    if (csf.srkKeys.empty()) return false;
    std::string hashes;
    for (const SrkKey& key : csf.srkKeys) {
        unsigned char digest[32];
        if (!sha256(data + key.offset, key.length, digest)) return false;
        hashes.append(reinterpret_cast<const char*>(digest), sizeof digest);
    }
    unsigned char table[32];
    return sha256(reinterpret_cast<const std::uint8_t*>(hashes.data()), hashes.size(), table) &&
           std::equal(fuses.begin(), fuses.end(), table);
}

// A detached CMS signature over `content` by `signer`.
bool cmsVerifies(const std::uint8_t* data, const CsfRecord& record, X509* signer, const std::string& content) {
    const std::optional<std::string> der = recordBody(data, record);
    if (!der || record.tag != kSignatureTag) return false;
    Owned<BIO> in(BIO_new_mem_buf(der->data(), static_cast<int>(der->size())));
    Owned<CMS_ContentInfo> cms(d2i_CMS_bio(in.get(), nullptr));
    Owned<BIO> signedData(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
    Owned<STACK_OF(X509)> signers(sk_X509_new_null());
    if (!cms || !signedData || !signers || sk_X509_push(signers.get(), signer) == 0) return false;
    const unsigned flags = CMS_BINARY | CMS_DETACHED | CMS_NO_SIGNER_CERT_VERIFY | CMS_NOINTERN;
    return CMS_verify(cms.get(), signers.get(), nullptr, signedData.get(), nullptr, flags) == 1;
}

// Walks the CSF commands in order, filling key slots as Install Key commands run and checking each
// Authenticate Data against them. The first failure stops the walk and stays in verdict_. It holds
// references to its arguments, so it must not outlive them; verifyImage uses it as a temporary.
class Checker {
public:
    // Dereferences result.csf, so the caller must make sure a CSF was decoded.
    Checker(const InspectResult& result, const std::uint8_t* data, std::size_t size, const SrkHash& fuses)
        : result_(result), csf_(*result.csf), data_(data), size_(size), fuses_(fuses) {}

    // partsSigned runs only when an SRK was installed and the CSF was authenticated. When either
    // is missing, the else-if reports the SRK first.
    Verdict run() {
        for (const CsfCommand& command : csf_.commands) {
            if (!step(command)) return verdict_;
        }
        if (!srkInstalled_ || !csfAuthenticated_ || !partsSigned()) {
            if (!srkInstalled_) fail(kCsfWithoutSrk, "the CSF installs no SRK table");
            else if (!csfAuthenticated_) fail(kCsfNotAuthenticated, "the CSF authenticates no signature over itself");
            return verdict_;
        }
        verdict_.authentic = true;
        return verdict_;
    }

private:
    // Commands other than Install Key and Authenticate Data neither fail nor change any state.
    bool step(const CsfCommand& command) {
        if (command.kind == CsfCommandKind::InstallKey) return installKey(command);
        if (command.kind == CsfCommandKind::AuthenticateData) return authenticate(command);
        return true;
    }

    // For a certificate, field[2] names the slot whose key verifies it and field[3] the slot it
    // fills. A later install into the same slot replaces what was there. X509_get_pubkey returns a
    // new reference, which the Slot then owns.
    bool installKey(const CsfCommand& command) {
        if (command.field[0] == kProtocolSrk) return installSrk(command);
        auto verifier = slots_.find(command.field[2]);
        if (verifier == slots_.end())
            return failAt(command, kNoKeyAtIndex,
                          "no key is installed in slot " + std::to_string(command.field[2]) + " to verify a certificate");
        Owned<X509> certificate = command.data ? parseCertificate(data_, *command.data) : nullptr;
        if (!certificate) return failAt(command, kBadCertificate, "a certificate cannot be read");
        if (X509_verify(certificate.get(), verifier->second.key.get()) != 1)
            return failAt(command, kCertificateSignature,
                          "the certificate for key slot " + std::to_string(command.field[3]) +
                              " is not signed by the key in slot " + std::to_string(command.field[2]));
        EVP_PKEY* key = X509_get_pubkey(certificate.get());
        slots_[command.field[3]] = Slot{Owned<EVP_PKEY>(key), std::move(certificate)};
        return true;
    }

    // The table hash is checked again on each SRK install. field[2] indexes the table and field[3]
    // picks the slot. The Slot gets no certificate, so no Authenticate Data can use an SRK slot
    // directly.
    bool installSrk(const CsfCommand& command) {
        if (!srkTableMatches(data_, csf_, fuses_))
            return failAt(command, kSrkMismatch, "the SRK table does not match the fuses");
        if (command.field[2] >= csf_.srkKeys.size())
            return failAt(command, kNoKeyAtIndex, "the SRK table has no key " + std::to_string(command.field[2]));
        Owned<EVP_PKEY> key = srkPublicKey(data_, csf_.srkKeys[command.field[2]]);
        if (!key) return failAt(command, kSrkMismatch, "SRK " + std::to_string(command.field[2]) + " cannot be read");
        slots_[command.field[3]] = Slot{std::move(key), nullptr};
        srkInstalled_ = true;
        return true;
    }

    // field[0] is both the slot that must hold a certificate and, when it equals kCsfKeyIndex, the
    // marker that the CSF itself is the signed content.
    bool authenticate(const CsfCommand& command) {
        const bool ofCsf = command.field[0] == kCsfKeyIndex;
        auto slot = slots_.find(command.field[0]);
        if (slot == slots_.end() || !slot->second.certificate)
            return failAt(command, kNoKeyAtIndex, "no certificate key is installed in slot " + std::to_string(command.field[0]));
        std::string content;
        if (ofCsf) {
            // Refuses a CSF that does not fit in the bytes given, before any of its bytes are
            // copied.
            if (csf_.offset + csf_.length > size_) return failAt(command, kCsfSignature, "the CSF runs past the file");
            content.assign(reinterpret_cast<const char*>(data_ + csf_.offset), csf_.length);
        } else if (!blockContent(command, content)) {
            return false;
        }
        if (!command.data || !cmsVerifies(data_, *command.data, slot->second.certificate.get(), content))
            return failAt(command, ofCsf ? kCsfSignature : kDataSignature,
                          ofCsf ? "the CSF's signature does not verify"
                                : "the signature over the blocks of the command does not verify");
        if (ofCsf) csfAuthenticated_ = true;
        return true;
    }

    // Concatenates the blocks in command order, each mapped from its address to a file offset
    // through the IVT's file offset and self word. A negative offset or a block that ends past
    // size_ fails the command.
    bool blockContent(const CsfCommand& command, std::string& content) {
        const AddressMap map{result_.ivt->offset, result_.ivt->words.self};
        for (const CsfBlock& block : command.blocks) {
            const std::int64_t at = map.fileOffset(block.start);
            if (at < 0 || static_cast<std::uint64_t>(at) + block.bytes > size_)
                return failAt(command, kDataSignature, "a signed block lies outside the image");
            content.append(reinterpret_cast<const char*>(data_ + at), block.bytes);
        }
        return true;
    }

    // The parts the ROM checks after the CSF, each in a signed block and in
    // what the ROM loads.
    bool partsSigned() {
        // The DCD must be covered only when one was decoded and the IVT's dcd word is nonzero.
        // Without a known load end, the check on the CSF's end is skipped.
        const SignedCoverage& covered = result_.coverage;
        if (!covered.ivt) return fail(kPartNotSigned, "the IVT lies in no signed block");
        if (!covered.bootData) return fail(kPartNotSigned, "the boot data lies in no signed block");
        if (result_.dcd && result_.ivt->words.dcd != 0 && !covered.dcd)
            return fail(kPartNotSigned, "the DCD lies in no signed block");
        if (!covered.entry) return fail(kPartNotSigned, "the entry point lies in no signed block");
        const std::optional<std::uint64_t> end = loadEndOffset(result_);
        if (end && static_cast<std::uint64_t>(result_.ivt->csfOffset) + csf_.length > *end)
            return fail(kPartNotSigned, "the CSF lies outside what the boot ROM loads");
        return true;
    }

    // Always returns false, so callers can return its result directly to stop the walk.
    bool fail(const HabFailure& failure, const std::string& check) {
        verdict_.authentic = false;
        verdict_.check = check;
        verdict_.event = failure.event;
        return false;
    }
    // Like fail, but also records which command failed, by its file offset.
    bool failAt(const CsfCommand& command, const HabFailure& failure, const std::string& check) {
        verdict_.hasCommand = true;
        verdict_.commandOffset = command.offset;
        return fail(failure, check);
    }

    // key verifies the certificates installed with it. certificate is the signer for CMS checks
    // and is null in SRK slots.
    struct Slot {
        Owned<EVP_PKEY> key;
        Owned<X509> certificate;
    };
    const InspectResult& result_;
    const CsfInfo& csf_;
    const std::uint8_t* data_;
    std::size_t size_;
    const SrkHash& fuses_;
    // Keyed by slot number; a slot is created or replaced by each Install Key that succeeds.
    std::map<std::uint8_t, Slot> slots_;
    bool srkInstalled_ = false;
    bool csfAuthenticated_ = false;
    Verdict verdict_;
};

}  // namespace

bool habCryptoAvailable() { return true; }

// Only X.509 Install Key commands whose record was read are listed, in command order. Certificates
// that fail to parse still appear, with their problem.
std::vector<CertificateInfo> describeCertificates(const InspectResult& result, const std::uint8_t* data,
                                                  std::size_t) {
    std::vector<CertificateInfo> certificates;
    if (!result.csf) return certificates;
    for (const CsfCommand& command : result.csf->commands) {
        if (command.kind == CsfCommandKind::InstallKey && command.field[0] == kProtocolX509 && command.data &&
            command.data->read)
            certificates.push_back(describe(data, *command.data));
    }
    return certificates;
}

// Without an IVT or a CSF, the verdict is not authentic, names no command and carries the event of
// the "no SRK" failure.
Verdict verifyImage(const InspectResult& result, const std::uint8_t* data, std::size_t size, const SrkHash& fuses) {
    if (!result.ivt || !result.csf) {
        Verdict none;
        none.check = "the image has no CSF";
        none.event = kCsfWithoutSrk.event;
        return none;
    }
    return Checker(result, data, size, fuses).run();
}
