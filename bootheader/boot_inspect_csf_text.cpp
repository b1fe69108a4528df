/*
 * Renders the CSF of an inspect result as indented text. formatCsfText writes the header, one
 * block per command through commandText, the SRK keys, the certificates passed in apart from the
 * result, and a closing "signed:" line from the coverage; a code with a known name shows the name,
 * any other shows in hex through named. habEventText and verdictText render the verification
 * result on their own, and verdictText returns an empty string unless verification was asked for.
 */
#include "boot_inspect_csf_text.h"

#include "boot_inspect_wording.h"
#include "printable_text.h"

using inspect_wording::bytesText;
using inspect_wording::hex;
using inspect_wording::hex8;
using inspect_wording::offsetText;

namespace {

// The name when one is known, otherwise the code as two hex digits.
std::string named(const char* name, std::uint8_t value) {
    return name != nullptr ? std::string(name) : hex(value, 2);
}

std::string keySlot(std::uint8_t index) {
    const char* name = csfKeyIndexName(index);
    // The slot number is decimal; a slot with a name adds it in parentheses, as in "key slot 0
    // (NAME)".
    return "key slot " + std::to_string(index) + (name != nullptr ? std::string(" (") + name + ")" : "");
}

std::string recordText(const CsfRecord& record, const char* what) {
    std::string out = std::string(what) + " at file offset " + offsetText(record.offset);
    // The length is shown only for a record that was actually read.
    if (record.read) out += " (" + bytesText(record.length) + ")";
    return out;
}

std::string installKeyText(const CsfCommand& command) {
    const std::uint8_t protocol = command.field[0];
    std::string out;
    // With the SRK protocol, field[2] is the SRK index and field[1] the table's hash; otherwise
    // field[2] is the verifying slot, and field[1] is shown only when the hash flag is set.
    if (protocol == kProtocolSrk) {
        out = "SRK " + std::to_string(command.field[2]) + " of the SRK table into " + keySlot(command.field[3]);
        out += ", table hashed with " + named(csfHashName(command.field[1]), command.field[1]);
    } else {
        out = named(csfProtocolName(protocol), protocol) + " certificate into " + keySlot(command.field[3]) +
              ", verified with " + keySlot(command.field[2]);
        if ((command.flags & kInstallKeyHashFlag) != 0)
            out += ", certificate hash " + named(csfHashName(command.field[1]), command.field[1]);
    }
    // The data record is called "table" for the SRK protocol and "certificate" for any other.
    if (command.data) out += "; " + recordText(*command.data, protocol == kProtocolSrk ? "table" : "certificate");
    return out;
}

std::string authenticateText(const CsfCommand& command) {
    // The CSF key slot means the command authenticates the CSF itself, and then no block count is
    // given.
    const bool csfKey = command.field[0] == kCsfKeyIndex;
    std::string out = std::string(csfKey ? "the CSF" : "data") + " with " + keySlot(command.field[0]) + ", " +
                      named(csfProtocolName(command.field[1]), command.field[1]) + " signature, engine " +
                      named(csfEngineName(command.field[2]), command.field[2]);
    if (command.data) out += "; " + recordText(*command.data, "signature");
    // Singular only for exactly one: "; 1 block", "; 3 blocks".
    if (!csfKey) out += "; " + std::to_string(command.blocks.size()) + (command.blocks.size() == 1 ? " block" : " blocks");
    return out;
}

std::string commandText(const CsfCommand& command) {
    std::string out = "  " + std::string(csfCommandKindName(command.kind)) + " command at file offset " +
                      hex(command.offset, 1) + ": ";
    // An unknown command ends the walk, so only its tag is shown and no length or flags.
    if (command.kind == CsfCommandKind::Unknown) return out + "tag " + hex(command.tag, 2) + ", walk stopped\n";
    out += "length " + hex(command.length, 4) + ", flags " + hex(command.flags, 2);
    // The fields are decoded only from commands of 12 or more bytes; a shorter one shows length
    // and flags alone.
    if (command.kind == CsfCommandKind::InstallKey && command.length >= 12) out += ": " + installKeyText(command);
    if (command.kind == CsfCommandKind::AuthenticateData && command.length >= 12) out += ": " + authenticateText(command);
    out += "\n";
    if (!command.blocks.empty()) {
        // The column heading appears only when there are blocks to list under it.
        out += "      start       bytes\n";
        for (const CsfBlock& block : command.blocks)
            out += "      " + hex8(block.start) + "  " + hex8(block.bytes) + "\n";
    }
    for (std::uint32_t word : command.words) out += "      " + hex8(word) + "\n";
    return out;
}

std::string srkText(const CsfInfo& csf) {
    std::string out;
    for (std::size_t i = 0; i < csf.srkKeys.size(); ++i) {
        const SrkKey& key = csf.srkKeys[i];
        out += "  SRK " + std::to_string(i) + " at file offset " + hex(key.offset, 1) + ": " +
               (key.algorithm == kRsaAlgorithm ? "RSA " : "algorithm " + hex(key.algorithm, 2) + " ") +
               std::to_string(key.modulusBytes * 8u) + " bits" +
               ((key.flags & kSrkCaFlag) != 0 ? ", certificate authority" : "") + "\n";
    }
    return out;
}

std::string certificateText(const CertificateInfo& certificate) {
    std::string out = "  certificate at file offset " + hex(certificate.offset, 1) + ": ";
    // A certificate that could not be decoded shows its problem text in place of the details.
    if (!certificate.decoded) return out + certificate.problem + "\n";
    return out + "subject \"" + printableText(certificate.subject) + "\", " + certificate.keyType + " " +
           std::to_string(certificate.keyBits) + " bits, valid from " + certificate.notBefore + " to " +
           certificate.notAfter + "\n";
}

std::string yesNo(bool value) { return value ? "yes" : "no"; }

}  // namespace

std::string formatCsfText(const InspectResult& result, const std::vector<CertificateInfo>& certificates) {
    // No CSF gives an empty string, so the caller can append the result unconditionally.
    if (!result.csf) return "";
    const CsfInfo& csf = *result.csf;
    std::string out = "CSF at file offset " + hex(csf.offset, 1) + "\n";
    out += "  tag           " + hex(csf.tag, 2) + "\n";
    out += "  length        " + hex(csf.length, 4) + "       " + bytesText(csf.length) + "\n";
    out += "  version       " + hex(csf.version, 2) + "\n";
    for (const CsfCommand& command : csf.commands) out += commandText(command);
    out += srkText(csf);
    for (const CertificateInfo& certificate : certificates) out += certificateText(certificate);
    const SignedCoverage& covered = result.coverage;
    // With no DCD the DCD field reads "none" instead of yes or no.
    out += "  signed: IVT " + yesNo(covered.ivt) + ", boot data " + yesNo(covered.bootData) + ", DCD " +
           (result.dcd ? yesNo(covered.dcd) : std::string("none")) + ", entry " + yesNo(covered.entry) + "\n";
    return out;
}

std::string habEventText(const HabEvent& event) {
    const auto part = [](const char* what, std::uint8_t value, const char* name) {
        // The name is added only when the code has one.
        return std::string(what) + " " + hex(value, 2) + (name != nullptr ? std::string(" ") + name : std::string());
    };
    return part("status", event.status, habStatusName(event.status)) + ", " +
           part("reason", event.reason, habReasonName(event.reason)) + ", " +
           part("context", event.context, habContextName(event.context)) + ", " +
           part("engine", event.engine, habEngineName(event.engine));
}

std::string verdictText(const HabReport& report) {
    if (!report.verificationAsked) return "";
    // Verification was asked for but the build cannot do it: the text says the CSF is decoded and
    // not verified.
    if (!report.verificationAvailable)
        return "HAB check: not available in this build (no libcrypto): the CSF is decoded, not verified\n";
    const Verdict& verdict = report.verdict;
    if (verdict.authentic) return "HAB check: authentic\n";
    std::string out = "HAB check: not authentic: " + verdict.check + "\n";
    out += "  event: " + habEventText(verdict.event);
    // The command offset is added only when the failed check points at a command.
    if (verdict.hasCommand) out += "; the command at file offset " + hex(verdict.commandOffset, 1);
    return out + "\n";
}
