/*
 * Turns decoded HAB event records into a readable report, one numbered block per record.
 * formatHabEvents drives the loop and writes the event text, any fault note, the data bytes, the
 * failing CSF command and a sentence from explain. matchCommand finds that command in the image's
 * CSF by comparing bytes. explain tries explainCommand for command contexts first, then maps an
 * invalid assertion's words to IVT parts through partAt, and otherwise falls back to "reason in
 * context". With a null image, no command is matched and no part is named.
 */
#include "hab_event_text.h"

#include <algorithm>

#include "boot_inspect_csf_text.h"
#include "boot_inspect_wording.h"
#include "byte_order.h"

using inspect_wording::hex;
using inspect_wording::hex8;

namespace {

std::string bytesLine(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    // Bytes are joined by single spaces with no leading space; substr(2) keeps only what follows
    // the first two characters of hex's text.
    for (std::uint8_t b : bytes) out += (out.empty() ? "" : " ") + hex(b, 2).substr(2);
    return out;
}

// The command of the image's CSF whose bytes the event's data begins with.
const CsfCommand* matchCommand(const HabEventRecord& record, const InspectResult* image, const std::uint8_t* data,
                               std::size_t size) {
    if (image == nullptr || !image->csf) return nullptr;
    for (const CsfCommand& command : image->csf->commands) {
        // Skips a command longer than the event data or one whose span runs past the file's bytes,
        // so that both ranges given to std::equal stay in bounds.
        if (command.length > record.data.size() || command.offset + command.length > size) continue;
        // The event data only has to begin with the command's bytes. The first command in CSF
        // order that matches wins.
        if (std::equal(data + command.offset, data + command.offset + command.length, record.data.begin()))
            return &command;
    }
    return nullptr;
}

// Which part the boot ROM checks lies at `address`, in the image's IVT.
std::string partAt(std::uint32_t address, const InspectResult* image) {
    // An empty string means no part; the caller tests it with empty().
    if (image == nullptr || !image->ivt) return "";
    const Ivt& ivt = image->ivt->words;
    if (address == ivt.self) return "the IVT";
    if (address == ivt.bootData) return "the boot data";
    // A dcd word of zero means there is no DCD, so address 0 is never named the DCD. Where two
    // words are equal, the earlier check names the part.
    if (ivt.dcd != 0 && address == ivt.dcd) return "the DCD";
    if (address == ivt.entry) return "the entry point";
    return "";
}

// The caller guarantees at least 4 data bytes, so reading d[0] is in bounds. An empty result tells
// explain to fall back to its general sentences. The invalid-index reason is checked before the
// command kind, so it wins for any command.
std::string explainCommand(const HabEventRecord& record) {
    const std::vector<std::uint8_t>& d = record.data;
    const CsfCommandKind kind = csfCommandKindOf(d[0]);
    const std::uint8_t reason = record.event.reason;
    if (reason == kReasonInvalidIndex) return "a command names a key slot that holds no key";
    // Install-key events need 8 bytes: d[4] is compared with the SRK protocol, and d[6] and d[7]
    // are the key slots named in the sentence.
    if (kind == CsfCommandKind::InstallKey && d.size() >= 8) {
        if (d[4] == kProtocolSrk) return "the SRK table does not match the fuses";
        return "the certificate for key slot " + std::to_string(d[7]) + " is not signed by the key in slot " +
               std::to_string(d[6]);
    }
    // Only an invalid-signature reason on authenticate-data gets a sentence; d[4] equal to
    // kCsfKeyIndex separates the CSF's own signature from the signature over the signed blocks.
    if (kind == CsfCommandKind::AuthenticateData && d.size() >= 8 && reason == kReasonInvalidSignature) {
        if (d[4] == kCsfKeyIndex) return "the CSF's signature does not verify: the CSF changed after it was signed";
        return "the signature over the signed blocks does not verify: the image changed after it was signed";
    }
    return "";
}

// Checks run in a fixed order: success, then a command-specific sentence, then an invalid
// assertion, then the generic reason and context names.
std::string explain(const HabEventRecord& record, const InspectResult* image) {
    const HabEvent& e = record.event;
    if (e.status == kHabSuccess) return "nothing went wrong: the event logs a success";
    if (e.context == kContextCommand && record.data.size() >= 4) {
        const std::string sentence = explainCommand(record);
        if (!sentence.empty()) return sentence;
    }
    if (e.reason == kReasonInvalidAssertion) {
        // The assertion's data names the region asked about: any of its
        // words, in either byte order, that is the address of a part.
        for (std::size_t at = 0; at + 4 <= record.data.size(); at += 4) {
            // Each full 4-byte word is tried big-endian first, then little-endian; bytes 10 00 04
            // 00 give 0x10000400, then 0x00040010. Trailing bytes short of a word are ignored.
            for (std::uint32_t address : {loadBe32(&record.data[at]), loadLe32(&record.data[at])}) {
                const std::string part = partAt(address, image);
                if (!part.empty()) return part + " (" + hex8(address) + ") lies in no signed block";
            }
        }
        // Reached when no image was given, or when no word names a part.
        return "a region the boot ROM checks lies in no signed block (see the data)";
    }
    // A null name means the code is unknown; its hex value is shown instead.
    const char* reason = habReasonName(e.reason);
    const char* context = habContextName(e.context);
    return std::string(reason != nullptr ? reason : hex(e.reason, 2)) + " in " +
           (context != nullptr ? context : hex(e.context, 2));
}

}  // namespace

std::string formatHabEvents(const std::vector<HabEventRecord>& records, const InspectResult* image,
                            const std::uint8_t* data, std::size_t size) {
    std::string out;
    // An empty list yields this single line, without the numbered blocks.
    if (records.empty()) return "no HAB events found\n";
    for (std::size_t i = 0; i < records.size(); ++i) {
        const HabEventRecord& record = records[i];
        out += "HAB event " + std::to_string(i + 1) + ": ";
        // With fewer than 8 raw bytes there is no event header to decode, so only the fault and
        // the raw bytes are shown. With more, the event is decoded and the fault becomes a note.
        if (!record.fault.empty() && record.bytes.size() < 8) {
            out += record.fault + ": " + bytesLine(record.bytes) + "\n";
            continue;
        }
        out += habEventText(record.event) + "\n";
        if (!record.fault.empty()) out += "  note: " + record.fault + "\n";
        if (!record.data.empty()) out += "  data: " + bytesLine(record.data) + "\n";
        if (record.event.context == kContextCommand && record.data.size() >= 4) {
            out += "  failing command: " + std::string(csfCommandKindName(csfCommandKindOf(record.data[0]))) +
                   " (tag " + hex(record.data[0], 2) + ", " + std::to_string(loadBe16(&record.data[1])) + " bytes)";
            // With an image given, a miss is reported as "not a command"; with no image, nothing
            // is added.
            if (const CsfCommand* command = matchCommand(record, image, data, size))
                out += ", the CSF's command at file offset " + hex(command->offset, 1);
            else if (image != nullptr)
                out += ", not a command of the image's CSF";
            out += "\n";
        }
        out += "  what went wrong: " + explain(record, image) + "\n";
    }
    return out;
}
