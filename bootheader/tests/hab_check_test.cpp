// The CSF of the signed fixtures (bootimage/tests/signed/, made by its
// script with Debian's signing tool) decoded, and checked as the boot ROM
// checks it: the verdict and the event for each way a signature fails.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "boot_inspect.h"
#include "boot_inspect_json.h"
#include "boot_inspect_text.h"
#include "byte_order.h"
#include "hab_crypto.h"
#include "hab_event_log.h"
#include "hab_event_text.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes fixture(const std::string& name) {
    std::ifstream in(std::string(SIGNED_DIR) + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

SrkHash fuses(const std::string& name) {
    const Bytes bytes = fixture(name);
    SrkHash hash{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), hash.size()), hash.begin());
    return hash;
}

InspectResult inspect(const Bytes& image) { return inspectBootArea(image.data(), image.size(), image.size()); }

TEST(HabCheck, TheCsfOfASignedImxIsDecoded) {
    const Bytes image = fixture("imx-2048.imx");
    ASSERT_FALSE(image.empty());
    const InspectResult result = inspect(image);
    ASSERT_TRUE(result.csf);
    EXPECT_TRUE(result.problems.empty()) << result.problems.front().message;
    const CsfInfo& csf = *result.csf;
    EXPECT_EQ(csf.offset, 0xC00u);
    EXPECT_EQ(csf.length, 0x48);
    // Install SRK, install CSF key, authenticate the CSF, install the image
    // key, authenticate the image: the order the signing tool writes.
    const std::vector<CsfCommandKind> kinds = {CsfCommandKind::InstallKey, CsfCommandKind::InstallKey,
                                               CsfCommandKind::AuthenticateData, CsfCommandKind::InstallKey,
                                               CsfCommandKind::AuthenticateData};
    ASSERT_EQ(csf.commands.size(), kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(csf.commands[i].kind, kinds[i]) << i;
    EXPECT_EQ(csf.commands[0].field[0], kProtocolSrk);
    EXPECT_EQ(csf.commands[1].flags, kInstallKeyCsfFlag);
    ASSERT_EQ(csf.commands[4].blocks.size(), 1u);
    EXPECT_EQ(csf.commands[4].blocks[0].start, 0x177FF400u);
    EXPECT_EQ(csf.commands[4].blocks[0].bytes, 0xC00u);
    ASSERT_EQ(csf.srkKeys.size(), 4u);
    EXPECT_EQ(csf.srkKeys[0].modulusBytes * 8, 2048);
    EXPECT_TRUE(result.coverage.ivt && result.coverage.bootData && result.coverage.dcd && result.coverage.entry);

    const std::string text = formatInspectText(result, "imx-2048.imx");
    EXPECT_NE(text.find("CSF at file offset 0xC00"), std::string::npos) << text;
    EXPECT_NE(text.find("signed: IVT yes, boot data yes, DCD yes, entry yes"), std::string::npos) << text;
}

// A CSF whose structure is broken: each fault is a csf-structure problem,
// and the walk stays inside the bytes.
TEST(HabCheck, ABrokenCsfIsReportedNotWalkedPast) {
    const Bytes good = fixture("imx-2048.imx");
    ASSERT_FALSE(good.empty());
    struct Case {
        const char* what;
        std::size_t at;
        Bytes bytes;
        const char* message;
    };
    const Case cases[] = {
        {"length under the header", 0xC01, {0x00, 0x02}, "CSF: CSF length 0x0002 is under its own 4-byte header"},
        {"length past the file", 0xC01, {0xFF, 0xF0}, "CSF: CSF length 0xFFF0 runs past the bytes read"},
        {"a command past the length", 0xC05, {0x00, 0x60},
         "CSF: command at file offset 0xC04 with length 0x0060 runs past the CSF length"},
        {"an unknown tag", 0xC10, {0xAB}, "CSF: unknown CSF command tag 0xAB at file offset 0xC10"},
        {"a certificate outside the file", 0xC18, {0x00, 0x00, 0xF0, 0x00},
         "CSF: data of the command at file offset 0xC10 (file offset 0xFC00) is not inside the bytes read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes image = good;
        std::copy(c.bytes.begin(), c.bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(c.at));
        const InspectResult result = inspect(image);
        bool found = false;
        for (const Problem& problem : result.problems)
            found = found || (problem.kind == ProblemKind::CsfStructure && problem.message == c.message);
        EXPECT_TRUE(found) << (result.problems.empty() ? "no problems" : result.problems.front().message);
    }
}

struct VerifyCase {
    const char* what;
    const char* image;
    const char* fuses;
    std::size_t flip;  // a byte to change, 0: none
    bool authentic;
    HabEvent event;
    const char* check;
};

// Offsets in imx-2048.imx: the DCD at 0x2C, the CSF at 0xC00 (the
// authenticate-data command of the image at 0xC34), the CSF key's
// certificate at 0x1088 (855 bytes), the CSF's signature at 0x13E0.
const VerifyCase kVerifyCases[] = {
    {"imx, 2048-bit keys", "imx-2048.imx", "srk-fuse-2048.bin", 0, true, {}, ""},
    {"nb0, 4096-bit keys", "nb0-4096.nb0", "srk-fuse-4096.bin", 0, true, {}, ""},
    {"fuses of another PKI", "imx-2048.imx", "srk-fuse-4096.bin", 0, false, {0x33, 0x21, 0xC0, 0x00},
     "the SRK table does not match the fuses"},
    {"a key of the SRK table changed", "imx-2048.imx", "srk-fuse-2048.bin", 0xD00, false, {0x33, 0x21, 0xC0, 0x00},
     "the SRK table does not match the fuses"},
    {"the CSF key's certificate changed", "imx-2048.imx", "srk-fuse-2048.bin", 0x1088 + 0x200, false,
     {0x33, 0x18, 0xC0, 0x00}, "the certificate for key slot 1 is not signed by the key in slot 0"},
    {"a CSF command byte changed", "imx-2048.imx", "srk-fuse-2048.bin", 0xC3B, false, {0x33, 0x18, 0xC0, 0x00},
     "the CSF's signature does not verify"},
    {"one DCD byte changed", "imx-2048.imx", "srk-fuse-2048.bin", 0x3B, false, {0x33, 0x18, 0xC0, 0x00},
     "the signature over the blocks of the command does not verify"},
    {"one code byte changed", "nb0-4096.nb0", "srk-fuse-4096.bin", 0x1100, false, {0x33, 0x18, 0xC0, 0x00},
     "the signature over the blocks of the command does not verify"},
    {"signed over the code only", "imx-2048-code-only.imx", "srk-fuse-2048.bin", 0, false,
     {0x33, 0x0C, 0xA0, 0x00}, "the IVT lies in no signed block"},
};

TEST(HabCheck, VerdictAndEventForEachWayASignatureFails) {
    if (!habCryptoAvailable()) GTEST_SKIP() << "this build has no libcrypto";
    for (const VerifyCase& c : kVerifyCases) {
        SCOPED_TRACE(c.what);
        Bytes image = fixture(c.image);
        ASSERT_FALSE(image.empty());
        if (c.flip != 0) image[c.flip] ^= 0x01;
        const InspectResult result = inspect(image);
        const Verdict verdict = verifyImage(result, image.data(), image.size(), fuses(c.fuses));
        EXPECT_EQ(verdict.authentic, c.authentic);
        EXPECT_EQ(verdict.check, c.check);
        if (!c.authentic) {
            EXPECT_EQ(verdict.event.status, c.event.status);
            EXPECT_EQ(verdict.event.reason, c.event.reason);
            EXPECT_EQ(verdict.event.context, c.event.context);
            EXPECT_EQ(verdict.event.engine, c.event.engine);
        }
    }
}

TEST(HabCheck, CertificatesShowSubjectKeyAndValidity) {
    if (!habCryptoAvailable()) GTEST_SKIP() << "this build has no libcrypto";
    const Bytes image = fixture("nb0-4096.nb0");
    const InspectResult result = inspect(image);
    const std::vector<CertificateInfo> certificates = describeCertificates(result, image.data(), image.size());
    ASSERT_EQ(certificates.size(), 2u);
    EXPECT_EQ(certificates[0].subject, "CN = CSF1_1 4096, O = imx6 board tools test PKI");
    EXPECT_EQ(certificates[1].subject, "CN = IMG1_1 4096, O = imx6 board tools test PKI");
    for (const CertificateInfo& certificate : certificates) {
        EXPECT_TRUE(certificate.decoded);
        EXPECT_EQ(certificate.keyBits, 4096u);
        EXPECT_LT(certificate.notBefore, certificate.notAfter);
    }
}

// A board's event log as U-Boot's hab_status prints it, and the same
// records raw: each event decoded and, with the image, the failing command
// found in its CSF and explained.
TEST(HabEvents, EachEventIsDecodedAndExplainedAgainstTheImage) {
    const std::string log =
        "HAB Configuration: 0xf0, HAB State: 0x66\n\n"
        "--------- HAB Event 1 -----------------\n"
        "event data:\n"
        "\t0xdb 0x00 0x14 0x41 0x33 0x21 0xc0 0x00\n"
        "\t0xbe 0x00 0x0c 0x00 0x03 0x17 0x00 0x00\n"
        "\t0x00 0x00 0x00 0x48\n\n"
        "STS = HAB_FAILURE (0x33)\n"
        "--------- HAB Event 2 -----------------\n"
        "event data:\n"
        "\t0xdb 0x00 0x1c 0x41 0x33 0x18 0xc0 0x00\n"
        "\t0xca 0x00 0x14 0x00 0x02 0xc5 0x00 0x00\n"
        "\t0x00 0x00 0x0d 0x4c 0x17 0x7f 0xf4 0x00\n"
        "\t0x00 0x00 0x0c 0x00\n\n"
        "--------- HAB Event 3 -----------------\n"
        "event data:\n"
        "\t0xdb 0x00 0x10 0x41 0x33 0x0c 0xa0 0x00\n"
        "\t0x17 0x7f 0xf4 0x2c 0x00 0x00 0x00 0x24\n";
    const std::vector<HabEventRecord> records = readHabEvents(log);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].event.reason, 0x21);
    EXPECT_EQ(records[0].data.size(), 12u);
    EXPECT_TRUE(records[2].fault.empty()) << records[2].fault;

    std::string raw;
    for (const HabEventRecord& record : records) raw.append(record.bytes.begin(), record.bytes.end());
    const std::vector<HabEventRecord> fromRaw = readHabEvents(raw);
    ASSERT_EQ(fromRaw.size(), 3u);
    EXPECT_EQ(fromRaw[1].bytes, records[1].bytes);

    const Bytes image = fixture("imx-2048.imx");
    const InspectResult result = inspect(image);
    const std::string text = formatHabEvents(records, &result, image.data(), image.size());
    for (const char* line : {
             "HAB event 1: status 0x33 HAB_FAILURE, reason 0x21 HAB_INV_CERTIFICATE, context 0xC0 HAB_CTX_COMMAND, "
             "engine 0x00 HAB_ENG_ANY\n",
             "  failing command: install-key (tag 0xBE, 12 bytes), the CSF's command at file offset 0xC04\n",
             "  what went wrong: the SRK table does not match the fuses\n",
             "  failing command: authenticate-data (tag 0xCA, 20 bytes), the CSF's command at file offset 0xC34\n",
             "  what went wrong: the signature over the signed blocks does not verify: the image changed after it "
             "was signed\n",
             "  what went wrong: the DCD (0x177FF42C) lies in no signed block\n",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
}

// A record whose length disagrees with its bytes, or that is too short to
// hold an event, is reported, never read past.
TEST(HabEvents, BrokenRecordsAreReported) {
    const std::vector<HabEventRecord> shortOne = readHabEvents(std::string("\xDB\x00\x40\x41\x33\x18", 6));
    ASSERT_EQ(shortOne.size(), 1u);
    EXPECT_FALSE(shortOne[0].fault.empty());
    const std::vector<HabEventRecord> wrongLength = readHabEvents("event data:\n\t0xdb 0x00 0x20 0x41 0x33 0x18 0xc0 0x00\n");
    ASSERT_EQ(wrongLength.size(), 1u);
    EXPECT_EQ(wrongLength[0].fault, "record length 32 is not its 8 bytes");
    EXPECT_EQ(formatHabEvents({}, nullptr, nullptr, 0), "no HAB events found\n");
}

}  // namespace
