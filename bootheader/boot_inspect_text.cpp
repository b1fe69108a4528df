/*
 * Renders an inspection result as a plain-text report. The report opens with the file's name and
 * size and where it sits on the device, then gives one block per decoded record: the IVT, the boot
 * data, the DCD and its commands, a plugin's second image, the CSF and the partition entries.
 * After those come the boot signature, the notes, the problems with their count, and the HAB
 * verdict last. Each helper here returns finished lines, and fieldLine puts names and values in
 * 12-character fields so they line up. formatInspectText only reads the result, and which optional
 * records are present decides which blocks appear.
 */
#include "boot_inspect_text.h"

#include "printable_text.h"
#include "register_names.h"

#include <array>
#include <cstdio>

#include "boot_inspect_csf_text.h"
#include "boot_inspect_wording.h"

using inspect_wording::bytesText;
using inspect_wording::hex;
using inspect_wording::hex8;
using inspect_wording::offsetText;

namespace {

// Pads with spaces up to `width`. Longer text comes back whole, so a wide value pushes its comment
// right instead of being cut.
std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// "  name          value        comment", the names and values in columns.
std::string fieldLine(std::string_view name, const std::string& value, const std::string& comment = {}) {
    std::string line = "  " + padded(std::string(name), 12) + "  ";
    // With a comment the value is padded to 12 and one space goes before the comment. Without one
    // the value ends the line unpadded, so no trailing spaces are left.
    line += comment.empty() ? value : padded(value, 12) + " " + comment;
    return line + "\n";
}

std::string fileOffsetComment(FileOffset offset) { return "file offset " + offsetText(offset); }

std::string chsText(const std::array<std::uint8_t, 3>& chs) {
    // Three bytes as "%02X %02X %02X" take 8 characters plus the terminator, well inside 16.
    char text[16];
    std::snprintf(text, sizeof text, "%02X %02X %02X", chs[0], chs[1], chs[2]);
    return text;
}

// What the csf word points at, for HAB.
std::string csfComment(const IvtInfo& ivt) {
    // `where` is built for every case, but the None case returns without it.
    const std::string where = fileOffsetComment(ivt.csfOffset) + ": ";
    switch (ivt.csf) {
        case CsfContent::None:
            return "none: no signature for HAB";
        case CsfContent::CsfHeader:
            return where + "a CSF (tag 0xD4): the image is signed for HAB";
        case CsfContent::Zeros:
            return where + "zero bytes: room for a CSF, not signed yet";
        case CsfContent::OtherBytes:
            return where + "no CSF there (no tag 0xD4)";
        case CsfContent::AtFileEnd:
            return where + "at or past the file's end: the CSF is appended when the image is signed";
        case CsfContent::BeforeFile:
            return where + "before the file's start";
        case CsfContent::NotRead:
            return where + "past the bytes read";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

// The boot data's plugin word.
std::string pluginComment(std::uint32_t plugin) {
    if (plugin == 0) return "0: the image itself, no plugin";
    if (plugin == 1) return "1: a plugin: the boot ROM runs it, and it names the image to boot next";
    // Any other value still shows in the hex column; the comment names the two values it expected.
    return "neither 0 (an image) nor 1 (a plugin)";
}

// `heading` lets the plugin's second IVT reuse this layout. The header word is shown raw and then
// as its decoded tag, length and version.
std::string ivtText(const IvtInfo& ivt, const std::string& heading = "IVT") {
    const Ivt& w = ivt.words;
    std::string out = heading + " at file offset " + hex(ivt.offset, 1) + "\n";
    out += fieldLine("header", hex8(w.header),
                     "tag " + hex(ivt.tag, 2) + ", length " + hex(ivt.length, 4) + ", version " + hex(ivt.version, 2));
    out += fieldLine("entry", hex8(w.entry), fileOffsetComment(ivt.entryOffset));
    out += fieldLine("reserved1", hex8(w.reserved1));
    // A dcd word of 0 maps to no place in the file, so "none" replaces the offset comment.
    out += fieldLine("dcd", hex8(w.dcd), w.dcd == 0 ? "none" : fileOffsetComment(ivt.dcdOffset));
    out += fieldLine("bootData", hex8(w.bootData), fileOffsetComment(ivt.bootDataOffset));
    out += fieldLine("self", hex8(w.self));
    out += fieldLine("csf", hex8(w.csf), csfComment(ivt));
    out += fieldLine("reserved2", hex8(w.reserved2));
    return out;
}

std::string bootDataText(const BootDataInfo& bootData) {
    std::string out = "Boot data at file offset " + hex(bootData.offset, 1) + "\n";
    out += fieldLine("start", hex8(bootData.record.start));
    out += fieldLine("length", hex8(bootData.record.length), bytesText(bootData.record.length));
    out += fieldLine("plugin", hex8(bootData.record.plugin), pluginComment(bootData.record.plugin));
    return out;
}

std::string commandHeading(const DcdCommand& command) {
    std::string out =
        "  " + std::string(commandKindName(command.kind)) + " command at file offset " + hex(command.offset, 1) + ": ";
    // An Unknown command ended the DCD walk, so its heading carries only the tag and returns
    // before any length is shown.
    if (command.kind == CommandKind::Unknown) return out + "tag " + hex(command.tag, 2) + ", walk stopped\n";
    out += "length " + hex(command.length, 4);
    switch (command.kind) {
        case CommandKind::WriteData:
            out += ", parameter " + hex(command.parameter, 2) + ": width " + std::to_string(commandWidth(command)) +
                   ", " + commandOperationName(command) + ", " + std::to_string(command.pairs.size()) +
                   (command.pairs.size() == 1 ? " pair" : " pairs");
            break;
        case CommandKind::CheckData:
            out += ", parameter " + hex(command.parameter, 2) + ": width " + std::to_string(commandWidth(command)) +
                   ", until " + commandOperationName(command);
            break;
        case CommandKind::Unlock:
            out += ", engine " + hex(command.parameter, 2);
            break;
        case CommandKind::Nop:
        // Unknown has already returned above; it is listed so that the switch names every kind.
        case CommandKind::Unknown:
            break;
    }
    return out + "\n";
}

std::string commandText(const DcdCommand& command) {
    std::string out = commandHeading(command);
    // The column titles print only when there is at least one pair, so an empty write-data command
    // shows its heading alone.
    if (command.kind == CommandKind::WriteData && !command.pairs.empty()) {
        out += "      address     value\n";
        for (const AddressValuePair& pair : command.pairs) {
            // The register's name where the tables know it (CCM, analog, MMDC, DDR pads).
            const std::string name = regnames::registerNameAt(pair.address);
            out += "      " + hex8(pair.address) + "  " + hex8(pair.value) + (name.empty() ? "" : "  " + name) + "\n";
        }
    }
    if (command.kind == CommandKind::CheckData) {
        // Each check-data word is named by its position through checkDataWordName and indented two
        // spaces deeper than the command's fields.
        for (std::size_t i = 0; i < command.words.size(); ++i)
            out += "  " + fieldLine(checkDataWordName(i), hex8(command.words[i]));
    }
    // Unlock values have no per-position names, so each is labelled "value".
    if (command.kind == CommandKind::Unlock)
        for (std::uint32_t value : command.words) out += "  " + fieldLine("value", hex8(value));
    return out;
}

std::string dcdText(const DcdInfo& dcd) {
    std::string out = "DCD block at file offset " + hex(dcd.offset, 1) + "\n";
    out += fieldLine("tag", hex(dcd.header.tag, 2));
    out += fieldLine("length", hex(dcd.header.length, 4), bytesText(dcd.header.length));
    out += fieldLine("version", hex(dcd.header.version, 2));
    for (const DcdCommand& command : dcd.commands) out += commandText(command);
    return out;
}

std::string partitionText(const PartitionInfo& partition) {
    const PartitionEntry& e = partition.entry;
    std::string out =
        "Partition entry " + std::to_string(partition.index) + " at file offset " + hex(partition.offset, 1) + "\n";
    // 0x80 is the active flag of a partition entry; any other value, 0 included, gets no comment.
    out += fieldLine("boot flag", hex(e.bootIndicator, 2), e.bootIndicator == 0x80 ? "active" : "");
    out += fieldLine("first CHS", chsText(e.firstSectorChs));
    out += fieldLine("type", hex(e.type, 2));
    out += fieldLine("last CHS", chsText(e.lastSectorChs));
    // The LBA and the sector count are decimal, unlike the hex fields above.
    out += fieldLine("first LBA", std::to_string(e.firstSectorLba));
    out += fieldLine("sectors", std::to_string(e.sectorCount));
    return out;
}

// " (the IVT's place on ...)" for a boot device's IVT offset.
std::string devicesText(std::uint32_t offset) {
    // An offset that matches no boot device gives an empty string, so the layout line ends right
    // after the offset.
    const BootDevice* device = bootDeviceAt(offset);
    return device == nullptr ? "" : std::string(" (the IVT's place on ") + device->devices + ")";
}

// The line that says where the file goes; none for a file that starts the
// device, as an nb0 image does.
std::string layoutText(const Placement& placement) {
    switch (placement.source) {
        // A file that starts the device gets no layout line; only the blank line formatInspectText
        // adds remains.
        case PlacementSource::FileStart:
            return "";
        case PlacementSource::ImxLayout:
            return "layout: a .imx image, written to the device at offset " + hex(placement.deviceOffset, 1) +
                   devicesText(placement.deviceOffset) + "\n";
        case PlacementSource::Given:
            return "layout: written to the device at offset " + hex(placement.deviceOffset, 1) +
                   " (--device-offset)" + devicesText(placement.deviceOffset) + "\n";
    }
    return "";
}

}  // namespace

std::string formatInspectText(const InspectResult& result, std::string_view fileName, const HabReport& hab) {
    std::string out = "Image " + printableText(fileName) + ": " + bytesText(result.fileSize) + "\n";
    // layoutText ends its own line, and this newline then leaves one blank line before the
    // records.
    out += layoutText(result.placement) + "\n";
    // Without an IVT the report says so and points at the problems, and the blocks below still
    // print for any record that is present.
    if (result.ivt)
        out += ivtText(*result.ivt) + "\n";
    else
        out += "IVT: none (see the problems below)\n\n";
    if (result.bootData) out += bootDataText(*result.bootData) + "\n";
    if (result.dcd) out += dcdText(*result.dcd) + "\n";
    // A plugin image's second IVT follows the first image's records, with its own boot data and
    // DCD when present.
    if (result.afterPlugin) {
        const ImageAfterPlugin& next = *result.afterPlugin;
        out += ivtText(next.ivt, "IVT after the plugin") + "\n";
        if (next.bootData) out += bootDataText(*next.bootData) + "\n";
        if (next.dcd) out += dcdText(*next.dcd) + "\n";
    }
    // The CSF block takes the certificates from the HAB report, not from the inspection result.
    if (result.csf) out += formatCsfText(result, hab.certificates) + "\n";
    for (const PartitionInfo& partition : result.partitions) out += partitionText(partition);
    // At any device offset other than 0 the file starts past the device's first sector, so the
    // 0x1FE signature cannot be in it. Only at offset 0 is bootSignature consulted.
    if (result.placement.deviceOffset != 0)
        out += "Boot signature: not in the file (the device's first sector lies before it)\n";
    else
        out += result.bootSignature ? "Boot signature 55 AA at file offset 0x1FE\n" : "Boot signature: none\n";
    out += "\n";
    for (const std::string& note : result.notes) out += "note: " + note + "\n";
    for (const Problem& problem : result.problems) out += "problem: " + problem.message + "\n";
    // A count of 0 prints "no problems found", 1 prints "1 problem found" and 3 prints "3 problems
    // found".
    const std::size_t count = result.problems.size();
    out += count == 0 ? std::string("no problems found\n")
                      : std::to_string(count) + (count == 1 ? " problem found\n" : " problems found\n");
    // The HAB verdict comes last, after the problem count.
    return out + verdictText(hab);
}
