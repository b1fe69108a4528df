#pragma once
// A register file as clocksummary takes it: which form it has, decided from
// its bytes, and the registers it leaves over a base. The forms:
//   settings text    NAME VALUE lines (register_source.h)
//   DCD text         dcdcompile's DATA lines
//   snapshot         the 4096 bytes of the CCM block
//   boot image       an nb0 or .imx image with an IVT and a DCD block
//   binary DCD       8-byte big-endian address/value pairs, as bootsmith takes
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dcd_source.h"
#include "dcd_text.h"
#include "file_read.h"
#include "register_source.h"

enum class SourceForm { Settings, DcdText, Snapshot, Image, BinaryDcd, AnalogBlock };

// "settings text", "DCD text", "register snapshot", "boot image", "binary DCD",
// "analog block".
const char* sourceFormName(SourceForm form);

// The reading a file is given (--form=...): Auto tells it from the bytes,
// any other takes the file as that form and nothing else. AnalogBlock reads
// the 4096 bytes of the analog block (physical 0x020C8000 on).
enum class GivenForm { Auto, Settings, DcdText, Snapshot, Image, BinaryDcd, AnalogBlock };

// The --form names: "auto", "settings", "dcd-text", "snapshot", "image",
// "dcd", "analog". False for any other name.
bool parseGivenForm(std::string_view name, GivenForm& form);

// True when the form reads only the boot area of a file larger than it, as
// a boot image does; every other given form reads the whole file.
bool givenFormReadsBootArea(GivenForm form);

// The bytes of the file that decide: a file of more than 4096 bytes whose
// first 4097 bytes are not all text is a boot image, and only its first 4096
// bytes (the boot area) are read. Any other file is read whole.
constexpr std::size_t kProbeBytes = 4097;
bool isBootImageByItsStart(std::string_view firstBytes, std::uint64_t fileSize);

// The one decision, for every reader of a register file, of what is text:
// a file that starts with a byte order mark (text_encoding.h) is text, read
// as the text it holds or refused with the decoder's problem, and never a
// binary form; only one that holds a NUL character after the mark (a
// snapshot or boot area whose first bytes happen to be a mark) is not.
// Without a mark, text is what holds no control byte but tab and line ends.
// True when `bytes`, a whole file, is text by that decision.
bool isTextFile(std::string_view bytes);

// True when the C preprocessor reads `bytes`, a whole file, as the text it
// is: text by isTextFile in UTF-8, plain or with its mark (which the
// preprocessor passes over); UTF-16 it cannot read.
bool preprocessorReadsText(std::string_view bytes);

// Why a register file could not be read, as every reader of one says it:
// "cannot open: ...", "is a directory, not a regular file", the size limit
// (registerFileTooLargeProblem), "cannot read: ...".
std::string registerFileReadProblem(const FileReadResult& read);
std::string registerFileTooLargeProblem();

// What reading the file found besides the registers.
struct SourceFile {
    SourceForm form = SourceForm::Settings;
    std::vector<SourceError> notes;  // for standard error; the summary is still shown
    DcdEffect dcd;                   // DCD forms: where the writes went
    // The writes as the file gives them, in order: a DCD's, and settings
    // text's named registers as whole writes in line order. Empty for a
    // snapshot. The DDR tool reads its MMDC and pad registers from here.
    std::vector<DcdWrite> writes;
};

// Decides the form and loads the file over `registers`, which holds the base
// on entry: settings text sets the registers it names, a DCD applies its
// writes, a snapshot replaces the CCM block (the analog registers stay as the
// base has them). `bytes` is the whole file, or the boot area of a boot
// image (isBootImageByItsStart); `fileSize` the file's size; `dcdText` how
// DCD text is read. Returns false with the problem, `registers` then
// unspecified.
// With a given form other than Auto the file is read as that form only,
// and refused with that form's problem when it is none.
bool loadSourceFile(std::string_view bytes, std::uint64_t fileSize, RegisterSet& registers, SourceFile& file,
                    SourceError& error, GivenForm given = GivenForm::Auto, const DcdTextOptions& dcdText = {});

// True when the file's form takes a base: settings text and the DCDs.
bool formTakesBase(SourceForm form);

// The analog block's 4096 bytes (physical 0x020C8000 on) into `registers`,
// every analog register then known; false with the problem for any other
// size.
bool loadAnalogBlock(std::string_view bytes, RegisterSet& registers, SourceError& error);
