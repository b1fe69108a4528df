#include "source_file.h"

#include <algorithm>
#include <optional>

#include "ccm_registers.h"
#include "dcd_text.h"
#include "text_encoding.h"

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
    file.writes = reading.writes;
    return true;
}

// Settings text, its named registers kept in line order as whole writes.
bool loadSettings(std::string_view bytes, RegisterSet& registers, SourceFile& file, SourceError& error) {
    std::vector<SettingsWrite> named;
    if (!parseSettings(bytes, registers, error, &named)) return false;
    for (const SettingsWrite& write : named) file.writes.push_back({write.address, write.value, 4, DcdOperation::Write});
    return true;
}

std::string bytesText(std::size_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

// The chip's peripheral register blocks, AIPS-1 and AIPS-2: every register a
// board's DCD writes (CCM, analog block, IOMUXC, MMDC, EIM) lies in them.
constexpr std::uint32_t kPeripheralsBegin = 0x02000000;
constexpr std::uint32_t kPeripheralsEnd = 0x02200000;

std::uint32_t bigEndianWordAt(std::string_view bytes, std::size_t offset) {
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < 4; ++i) word = word << 8 | static_cast<unsigned char>(bytes[offset + i]);
    return word;
}

// True when `bytes` also reads as a whole binary DCD: every pair's address
// aligned to 4 and inside a peripheral register block. A real snapshot
// fails at once: most of the CCM block's words are 0.
bool isWholeChipDcd(std::string_view bytes) {
    if (bytes.empty() || bytes.size() % kDcdPairSize != 0) return false;
    for (std::size_t offset = 0; offset < bytes.size(); offset += kDcdPairSize) {
        const std::uint32_t address = bigEndianWordAt(bytes, offset);
        if (address % 4 != 0 || address < kPeripheralsBegin || address >= kPeripheralsEnd) return false;
    }
    return true;
}


// A NUL character after the mark: no text has one, while every register
// block and boot area holds 0 words, so a snapshot or boot area that happens
// to start with the bytes of a mark still reads as what it is.
bool holdsNulCharacter(std::string_view bytes, TextEncoding encoding) {
    if (encoding == TextEncoding::Utf8WithMark) return bytes.find('\0', 3) != std::string_view::npos;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        if (bytes[i] == '\0' && bytes[i + 1] == '\0') return true;
    }
    return false;
}

bool hasByteOrderMark(TextEncoding encoding) {
    return encoding == TextEncoding::Utf8WithMark || encoding == TextEncoding::Utf16Le ||
           encoding == TextEncoding::Utf16Be;
}

// Text saved with a byte order mark as the UTF-8 text it holds, in `decoded`
// (which `bytes` then views), and `marked` set. Such a file is text and
// nothing else: when it does not decode it is refused with the decoder's
// problem, as dcdcompile refuses it. UTF-16 without a mark is refused too.
// Bytes that start like a mark but hold a NUL character (a snapshot whose
// first word is 0x????FEFF) stay as they are.
bool decodeMarkedText(std::string_view& bytes, std::string& decoded, bool& marked, SourceError& error) {
    const TextEncoding encoding = textEncodingOf(bytes);
    marked = false;
    if (encoding == TextEncoding::Utf16WithoutMark) {
        error.problem = kUtf16WithoutMarkProblem;
        return false;
    }
    if (!hasByteOrderMark(encoding) || holdsNulCharacter(bytes, encoding)) return true;
    if (!decodeText(bytes, encoding, decoded, error.problem)) return false;
    bytes = decoded;
    marked = true;
    return true;
}

bool decodeMarkedText(std::string_view& bytes, std::string& decoded, SourceError& error) {
    bool marked = false;
    return decodeMarkedText(bytes, decoded, marked, error);
}

// Text given as text (--form=settings, --form=dcd-text) holds no NUL byte,
// as every reader of text decides: decodeText refuses one at its line in
// the text (after a mark, in UTF-16 too), where `bytes` still holds it.
bool holdsNoNulByte(std::string_view bytes, SourceError& error) {
    if (bytes.find('\0') == std::string_view::npos) return true;
    std::string text;
    return decodeText(bytes, textEncodingOf(bytes), text, error.problem);
}

// The file as the form it was given, and as nothing else.
bool loadGivenForm(std::string_view bytes, std::uint64_t fileSize, GivenForm given, RegisterSet& registers,
                   SourceFile& file, SourceError& error, const DcdTextOptions& dcdText) {
    std::string decoded;
    switch (given) {
        case GivenForm::Settings:
            file.form = SourceForm::Settings;
            return decodeMarkedText(bytes, decoded, error) && holdsNoNulByte(bytes, error) &&
                   loadSettings(bytes, registers, file, error);
        case GivenForm::DcdText:
            file.form = SourceForm::DcdText;
            return decodeMarkedText(bytes, decoded, error) && holdsNoNulByte(bytes, error) &&
                   loadDcd(readDcdText(bytes, dcdText), registers, file, error);
        case GivenForm::Snapshot:
            file.form = SourceForm::Snapshot;
            if (readSnapshot(bytes, registers.ccm)) return true;
            error.problem = "a register snapshot has exactly 4096 bytes, this file has " + bytesText(bytes.size());
            return false;
        case GivenForm::Image:
            file.form = SourceForm::Image;
            return loadDcd(readImageDcd(bytes.substr(0, kCcmLength), fileSize), registers, file, error);
        case GivenForm::BinaryDcd:
            file.form = SourceForm::BinaryDcd;
            return loadDcd(readBinaryDcd(bytes), registers, file, error);
        case GivenForm::AnalogBlock:
            file.form = SourceForm::AnalogBlock;
            return loadAnalogBlock(bytes, registers, error);
        case GivenForm::Auto:
            break;
    }
    return false;
}

// A file that is not text, as the binary form its size and start show: a
// boot image, a register snapshot or a binary DCD; a file of none of these
// sizes is refused with where the settings parser finds it is not text.
bool loadBinaryForm(std::string_view bytes, bool wholeFile, std::uint64_t fileSize, RegisterSet& registers,
                    SourceFile& file, SourceError& error) {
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
        if (isWholeChipDcd(bytes))
            file.notes.push_back({0,
                                  "read as a register snapshot (4096 bytes); it is also a whole binary DCD of 512 "
                                  "pairs, every address a register of the chip: --form=dcd reads it as one"});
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

// A file that would be text but for its NUL bytes (a DCD text or settings
// text with a NUL in a comment, say) is not text, and none of the binary
// forms either: it is refused with the text readers' one problem, at the
// first NUL byte, rather than with what the binary reading made of it. A
// file of NUL bytes and blanks alone (a cut snapshot of zeros) holds no
// text to speak of and keeps the binary reading's problem.
// (UTF-16 is left to what the binary reading said: its bytes hold 0s beside
// every ASCII character.)
void refuseTextWithNulBytes(std::string_view bytes, SourceError& error) {
    const TextEncoding encoding = textEncodingOf(bytes);
    if (encoding != TextEncoding::Plain && encoding != TextEncoding::Utf8WithMark) return;
    if (encoding == TextEncoding::Utf8WithMark) bytes.remove_prefix(3);  // EF BB BF
    const std::optional<NulByte> nul = firstNulByte(bytes);
    if (!nul) return;
    std::string withoutNul(bytes);
    std::replace(withoutNul.begin(), withoutNul.end(), '\0', ' ');
    if (settingsTextIsBinary(withoutNul) || withoutNul.find_first_not_of(" \t\r\n") == std::string::npos) return;
    error = SourceError{};
    error.problem = nulByteProblem(*nul);
}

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
        case SourceForm::AnalogBlock:
            return "analog block";
    }
    return "register file";
}

bool parseGivenForm(std::string_view name, GivenForm& form) {
    constexpr struct {
        const char* name;
        GivenForm form;
    } kNames[] = {
        {"auto", GivenForm::Auto},         {"settings", GivenForm::Settings},   {"dcd-text", GivenForm::DcdText},
        {"snapshot", GivenForm::Snapshot}, {"image", GivenForm::Image},         {"dcd", GivenForm::BinaryDcd},
        {"analog", GivenForm::AnalogBlock},
    };
    for (const auto& entry : kNames) {
        if (name == entry.name) {
            form = entry.form;
            return true;
        }
    }
    return false;
}

bool givenFormReadsBootArea(GivenForm form) { return form == GivenForm::Image; }

bool formTakesBase(SourceForm form) { return form != SourceForm::Snapshot; }

bool loadAnalogBlock(std::string_view bytes, RegisterSet& registers, SourceError& error) {
    if (!readSnapshot(bytes, registers.analog)) {
        error.problem = "an analog block snapshot has exactly 4096 bytes (physical 0x020C8000 on), this file has " +
                        std::to_string(bytes.size());
        return false;
    }
    for (std::size_t row = 0; row < ccm::kRegisterCount; ++row) {
        if (ccm::kRegisters[row].block == ccm::Block::Analog) registers.known.set(row);
    }
    return true;
}

// True when the start of a file is text saved with a byte order mark, or
// UTF-16 without one. An image may start with the bytes of a mark (FE FF FF
// EA is the ARM instruction "b ."), but its boot area holds 0 words, which no
// text has.
bool startsAsMarkedText(std::string_view firstBytes) {
    const TextEncoding encoding = textEncodingOf(firstBytes);
    if (encoding == TextEncoding::Utf16WithoutMark) return true;
    return hasByteOrderMark(encoding) && !holdsNulCharacter(firstBytes, encoding);
}

std::string registerFileTooLargeProblem() {
    return "too large: a register file may have at most " + std::to_string(kRegisterFileMaxBytes) +
           " bytes (settings text; a snapshot has 4096; --form=image reads a larger boot image's boot area)";
}

std::string registerFileReadProblem(const FileReadResult& read) {
    switch (read.failure) {
        case FileReadFailure::Open:
            return "cannot open: " + read.reason();
        case FileReadFailure::Kind:
            return std::string("is ") + fileKindName(read.kind) + ", not a regular file";
        case FileReadFailure::TooLarge:
            return registerFileTooLargeProblem();
        case FileReadFailure::Measure:
            return "cannot measure: " + read.reason();
        default:
            return "cannot read: " + read.reason();
    }
}

bool preprocessorReadsText(std::string_view bytes) {
    const TextEncoding encoding = textEncodingOf(bytes);
    return (encoding == TextEncoding::Plain || encoding == TextEncoding::Utf8WithMark) && isTextFile(bytes);
}

bool isTextFile(std::string_view bytes) {
    const TextEncoding encoding = textEncodingOf(bytes);
    if (encoding == TextEncoding::Plain) return !settingsTextIsBinary(bytes);
    return encoding == TextEncoding::Utf16WithoutMark || !holdsNulCharacter(bytes, encoding);
}

bool isBootImageByItsStart(std::string_view firstBytes, std::uint64_t fileSize) {
    return fileSize > kCcmLength && !startsAsMarkedText(firstBytes) && settingsTextIsBinary(firstBytes);
}

bool loadSourceFile(std::string_view bytes, std::uint64_t fileSize, RegisterSet& registers, SourceFile& file,
                    SourceError& error, GivenForm given, const DcdTextOptions& dcdText) {
    error = SourceError{};
    if (fileSize == 0) {
        error.problem =
            "empty file: neither register settings nor a 4096-byte register snapshot, nor a DCD or a boot image";
        return false;
    }
    if (given != GivenForm::Auto) return loadGivenForm(bytes, fileSize, given, registers, file, error, dcdText);
    const bool wholeFile = bytes.size() == fileSize;
    std::string decoded;
    bool marked = false;
    if (wholeFile) {
        if (!decodeMarkedText(bytes, decoded, marked, error)) return false;
        fileSize = bytes.size();
    }
    // Text saved with a mark is text even with a control byte in it (in a
    // comment, say): the text readers say what they make of it.
    const bool text = marked || !settingsTextIsBinary(bytes);

    if (text && wholeFile) {
        if (looksLikeDcdText(bytes)) {
            file.form = SourceForm::DcdText;
            return loadDcd(readDcdText(bytes, dcdText), registers, file, error);
        }
        // Text is settings text whatever its size: a snapshot of the CCM
        // block always holds 0 bytes (most of its words are 0).
        file.form = SourceForm::Settings;
        return loadSettings(bytes, registers, file, error);
    }

    if (loadBinaryForm(bytes, wholeFile, fileSize, registers, file, error)) return true;
    refuseTextWithNulBytes(bytes, error);
    return false;
}
