#include "source_file.h"

#include "dcd_text.h"

namespace {

// The IVT's first word as a boot image has it: tag 0xD1, length 0x0020
// (big-endian), version 0x40 or 0x41.
bool ivtHeaderAt(std::string_view bytes, std::size_t offset) {
    if (bytes.size() < offset + 4) return false;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[offset + i]); };
    return byte(0) == 0xD1 && byte(1) == 0x00 && byte(2) == 0x20 && (byte(3) == 0x40 || byte(3) == 0x41);
}

bool ivtTagAt(std::string_view bytes, std::size_t offset) {
    return bytes.size() > offset && static_cast<unsigned char>(bytes[offset]) == 0xD1;
}

// A file that is not text is a boot image when only its start was read (it
// is larger than 4096 bytes), when it is larger than a snapshot, when it is
// 4096 bytes long with an IVT header where bootinspect looks for one, or,
// shorter, when it starts with the IVT tag (no DCD address does).
bool readAsImage(std::string_view bytes, bool wholeFile) {
    if (!wholeFile || bytes.size() > kCcmLength) return true;
    if (bytes.size() == kCcmLength) return ivtHeaderAt(bytes, 0) || ivtHeaderAt(bytes, 0x400);
    return ivtTagAt(bytes, 0);
}

bool loadDcd(const DcdReading& reading, RegisterSet& registers, SourceFile& file, SourceError& error) {
    if (!reading.ok) {
        error = reading.error;
        return false;
    }
    file.notes.insert(file.notes.end(), reading.notes.begin(), reading.notes.end());
    file.dcd = applyDcdWrites(reading.writes, registers);
    return true;
}

std::string bytesText(std::size_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

}  // namespace

const char* sourceFormName(SourceForm form) {
    switch (form) {
        case SourceForm::Settings:
            return "settings text";
        case SourceForm::DcdText:
            return "DCD text";
        case SourceForm::Snapshot:
            return "register snapshot";
        case SourceForm::Image:
            return "boot image";
        case SourceForm::BinaryDcd:
            return "binary DCD";
    }
    return "register file";
}

bool formTakesBase(SourceForm form) { return form != SourceForm::Snapshot; }

bool isBootImageByItsStart(std::string_view firstBytes, std::uint64_t fileSize) {
    return fileSize > kCcmLength && settingsTextIsBinary(firstBytes);
}

bool loadSourceFile(std::string_view bytes, std::uint64_t fileSize, RegisterSet& registers, SourceFile& file,
                    SourceError& error, const DcdTextOptions& dcdText) {
    error = SourceError{};
    if (fileSize == 0) {
        error.problem =
            "empty file: neither register settings nor a 4096-byte register snapshot, nor a DCD or a boot image";
        return false;
    }
    const bool text = !settingsTextIsBinary(bytes);
    const bool wholeFile = bytes.size() == fileSize;

    if (text && wholeFile) {
        if (looksLikeDcdText(bytes)) {
            file.form = SourceForm::DcdText;
            return loadDcd(readDcdText(bytes, dcdText), registers, file, error);
        }
        file.form = SourceForm::Settings;
        if (parseSettings(bytes, registers, error)) return true;
        if (bytes.size() != kCcmLength) return false;
        error = SourceError{};  // text of exactly 4096 bytes that is no settings: a snapshot
    }

    if (readAsImage(bytes, wholeFile)) {
        file.form = SourceForm::Image;
        DcdReading reading = readImageDcd(bytes.substr(0, kCcmLength), fileSize);
        if (!reading.ok && fileSize > kCcmLength && !ivtTagAt(bytes, 0) && !ivtTagAt(bytes, 0x400))
            reading.error.problem +=
                " (a file that is not text and larger than a 4096-byte snapshot is read as a boot image)";
        return loadDcd(reading, registers, file, error);
    }
    if (bytes.size() == kCcmLength) {
        file.form = SourceForm::Snapshot;
        return readSnapshot(bytes, registers.ccm);
    }
    if (bytes.size() % kDcdPairSize == 0) {
        file.form = SourceForm::BinaryDcd;
        return loadDcd(readBinaryDcd(bytes), registers, file, error);
    }
    // Neither form: the settings parser says where the text ends.
    file.form = SourceForm::Settings;
    if (!parseSettings(bytes, registers, error)) {
        error.problem += "; not a register snapshot either (" + bytesText(bytes.size()) +
                         ", a snapshot has exactly 4096), nor a binary DCD (" + bytesText(bytes.size()) +
                         " is not a whole number of 8-byte address/value pairs)";
    }
    return false;
}
