/*
 * Reads a DCD from one of three sources (dcdcompile text, a binary DCD, or the boot area of an
 * image as bootinspect sees it) into a DcdReading: a list of writes with address, value, width and
 * operation, plus notes, or an error made of the first problem and a count of the rest.
 * applyDcdWrites then plays those writes, in order, over a RegisterSet in place. It keeps byte
 * lanes and the analog block's set/clear/toggle aliases, and returns a DcdEffect that counts where
 * writes fell and lists unread CCM registers, partly known analog registers and addresses where
 * the 6Quad has no register. anotherChipNote turns that last list into text.
 */
#include "dcd_source.h"

#include <algorithm>
#include <cstdio>

#include "boot_inspect.h"
#include "byte_order.h"
#include "dcd_text.h"

namespace {

// bootinspect's problems that leave the DCD's writes unknown: the summary
// refuses the image with the first of them. The others concern the rest of
// the image, or the boot ROM's view of a DCD whose writes are still plain.
bool spoilsTheWrites(ProblemKind kind) {
    // Only the kinds listed here stop the reading; any other kind, including one added to
    // ProblemKind later, falls to the default and is not spoiling.
    switch (kind) {
        case ProblemKind::NoIvt:
        case ProblemKind::IvtCutOff:
        case ProblemKind::DcdOutside:
        case ProblemKind::DcdTag:
        case ProblemKind::DcdLengthShort:
        case ProblemKind::CommandLengths:
        case ProblemKind::CommandWidth:
        case ProblemKind::WriteDataPairs:
        case ProblemKind::UnknownCommand:
            return true;
        default:
            return false;
    }
}

// Problems that do not stop the summary but that a board engineer must hear
// of: the boot ROM would not take this DCD.
bool refusedByTheBootRom(ProblemKind kind) {
    // Only these two kinds become notes in readImageDcd; other kinds that do not spoil the writes
    // are dropped.
    return kind == ProblemKind::DcdTooLong || kind == ProblemKind::DcdVersion;
}

DcdOperation operationOf(const DcdCommand& command) {
    // Without the mask flag the command is a plain write; with it, the set flag picks SetBits and
    // its absence picks ClearBits.
    if (!commandMaskFlag(command)) return DcdOperation::Write;
    return commandSetFlag(command) ? DcdOperation::SetBits : DcdOperation::ClearBits;
}

// The note that dcdcompile gives as a warning for a DCD over the boot ROM's
// limit; binary DCD files get the same words.
void noteBootRomLimit(std::size_t payloadBytes, DcdReading& reading) {
    // A payload exactly at the limit gives no note; the message adds kDcdBlockHeaderSize to state
    // the block's whole size beside 1768.
    if (payloadBytes <= kDcdPayloadWarnBytes) return;
    reading.notes.push_back({0, std::to_string(payloadBytes) + " bytes of DCD is over " +
                                    std::to_string(kDcdPayloadWarnBytes) + " (" +
                                    std::to_string(payloadBytes + kDcdBlockHeaderSize) +
                                    " with the 8 block header bytes, over 1768): the boot ROM will not take it"});
}

// "the boot ROM waits until all bits 0x00000001 are set at 0x020C4048"
std::string checkText(bool set, bool any, std::uint32_t address, std::uint32_t mask) {
    return std::string("the boot ROM waits until ") + (any ? "any bit of " : "all bits ") + hex32(mask) +
           (any ? (set ? " is set" : " is clear") : (set ? " are set" : " are clear")) + " at " + hex32(address) +
           "; a check writes nothing, so the summary does not apply it";
}

// The text's commands as the boot ROM runs them: writes, set and clear
// applied over the value before; checks said, never applied; NOP nothing.
void readCommands(const std::vector<DcdTextCommand>& commands, DcdReading& reading) {
    // Commands are kept in their order, because set and clear act on whatever the writes before
    // them left.
    for (const DcdTextCommand& command : commands) {
        switch (command.form) {
            case DcdCommandForm::Write:
                // Text commands are always 32-bit, so each one gets width 4.
                reading.writes.push_back({command.address, command.value, 4, DcdOperation::Write});
                break;
            case DcdCommandForm::SetBits:
                reading.writes.push_back({command.address, command.value, 4, DcdOperation::SetBits});
                break;
            case DcdCommandForm::ClearBits:
                reading.writes.push_back({command.address, command.value, 4, DcdOperation::ClearBits});
                break;
            case DcdCommandForm::CheckBitsSet:
            case DcdCommandForm::CheckBitsClear:
                // A check keeps its line and file for the note and adds no write.
                reading.notes.push_back({static_cast<std::size_t>(command.line),
                                         std::string(dcdCommandKeyword(command.form)) + ": " +
                                             checkText(command.form == DcdCommandForm::CheckBitsSet, false,
                                                       command.address, command.value),
                                         command.file});
                break;
            case DcdCommandForm::Nop:
                break;
        }
    }
}

std::string countText(std::size_t count, const char* one, const char* many) {
    // countText(1, "more error", "more errors") gives "1 more error"; a count of 2 gives "2 more
    // errors".
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

DcdReading readDcdText(std::string_view text, const DcdTextOptions& options) {
    DcdReading reading;
    DcdTextOptions asBlock = options;
    // Only the form is overridden; every other option the caller gave is passed to the compiler as
    // it stands.
    asBlock.form = DcdOutputForm::Block;  // every command the text has, not only 32-bit writes
    const DcdCompileResult compiled = compileDcdText(text, asBlock);
    // The compiler's notes are kept even when errors follow.
    for (const DcdTextMessage& note : compiled.notes)
        reading.notes.push_back({static_cast<std::size_t>(note.line), note.text, note.file});
    // On errors readCommands never runs, so no writes are kept and ok is not set to true here.
    if (!compiled.errors.empty()) {
        const DcdTextMessage& first = compiled.errors.front();
        reading.error.line = static_cast<std::size_t>(first.line);
        reading.error.file = first.file;
        reading.error.problem = first.text;
        // With three errors the problem reads as the first one followed by " (2 more errors;
        // dcdcompile lists them all)".
        if (compiled.errors.size() > 1)
            reading.error.problem += " (" + countText(compiled.errors.size() - 1, "more error", "more errors") +
                                     "; dcdcompile lists them all)";
        return reading;
    }
    readCommands(compiled.commands, reading);
    // Writes alone fit the DCD file bootsmith takes, and are measured as it;
    // other commands as the whole block they need.
    const bool writesOnly = std::all_of(compiled.commands.begin(), compiled.commands.end(),
                                        [](const DcdTextCommand& c) { return c.form == DcdCommandForm::Write; });
    // std::all_of is true on an empty list, so a text with no commands counts as writes only,
    // measures 0 bytes and gets no note.
    if (writesOnly) {
        noteBootRomLimit(compiled.commands.size() * kDcdPairSize, reading);
    } else {
        // The compiler's warnings are used only for mixed command lists; for plain writes
        // noteBootRomLimit gives the size note instead.
        for (const DcdTextMessage& warning : compiled.warnings)
            reading.notes.push_back({static_cast<std::size_t>(warning.line), warning.text, warning.file});
    }
    reading.ok = true;
    return reading;
}

DcdReading readBinaryDcd(std::string_view bytes) {
    DcdReading reading;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const DcdDecompileResult decompiled = decompileDcd(data, bytes.size());
    // A binary error has no line or file: only the first problem's text, prefixed, and the count
    // of the rest.
    if (!decompiled.errors.empty()) {
        reading.error.problem = "binary DCD: " + decompiled.errors.front();
        if (decompiled.errors.size() > 1)
            reading.error.problem +=
                " (" + countText(decompiled.errors.size() - 1, "more problem", "more problems") + ")";
        return reading;
    }
    readCommands(decompiled.commands, reading);
    // A file of bare pairs is measured with noteBootRomLimit over its whole byte count; a full
    // block is checked against kDcdSizeWarningLimit with its own message.
    if (decompiled.form == DcdOutputForm::Pairs)
        noteBootRomLimit(bytes.size(), reading);
    else if (bytes.size() > kDcdSizeWarningLimit)
        reading.notes.push_back(
            {0, "a DCD block of " + std::to_string(bytes.size()) + " bytes is over 1768: the boot ROM will not take it"});
    reading.ok = true;
    return reading;
}

DcdReading readImageDcd(std::string_view bootArea, std::uint64_t fileSize) {
    DcdReading reading;
    const InspectResult inspected =
        inspectBootArea(reinterpret_cast<const std::uint8_t*>(bootArea.data()), bootArea.size(), fileSize);
    // The spoiling problems are counted first, so that the error can say how many follow the
    // first.
    const auto spoiling = std::count_if(inspected.problems.begin(), inspected.problems.end(),
                                        [](const Problem& p) { return spoilsTheWrites(p.kind); });
    for (const Problem& problem : inspected.problems) {
        // The first spoiling problem returns at once, and later problems are not looked at. Notes
        // from refused-by-ROM problems seen before it stay in the reading, but ok is not set.
        if (spoilsTheWrites(problem.kind)) {
            reading.error.problem = problem.message;
            if (spoiling > 1)
                reading.error.problem +=
                    " (" + countText(static_cast<std::size_t>(spoiling - 1), "more problem", "more problems") +
                    "; bootinspect lists them all)";
            return reading;
        }
        if (refusedByTheBootRom(problem.kind)) reading.notes.push_back({0, problem.message});
    }
    // A zero DCD word means the IVT names no DCD; this is only a note, and the reading still
    // succeeds with no writes.
    if (inspected.ivt && inspected.ivt->words.dcd == 0)
        reading.notes.push_back({0, "no DCD: the image sets up memory itself (an SPL, or a plugin): nothing to apply"});
    if (inspected.dcd) {
        for (const DcdCommand& command : inspected.dcd->commands) {
            // A check needs its address and mask words; a check-data with fewer words is passed
            // over without a note.
            if (command.kind == CommandKind::CheckData && command.words.size() >= 2) {
                char where[48];
                // The buffer holds the 30-character prefix and up to 16 hex digits of a 64-bit
                // offset, plus the terminator.
                std::snprintf(where, sizeof where, "check-data at file offset 0x%zX: ", command.offset);
                reading.notes.push_back({0, where + checkText(commandSetFlag(command), commandMaskFlag(command),
                                                              command.words[0], command.words[1])});
            }
            // Only write-data commands add writes; every other kind contributes at most the check
            // note above.
            if (command.kind != CommandKind::WriteData) continue;
            for (const AddressValuePair& pair : command.pairs)
                reading.writes.push_back({pair.address, pair.value, commandWidth(command), operationOf(command)});
        }
    }
    reading.ok = true;
    return reading;
}

namespace {

// What a write leaves in a 32-bit word: `written` is the value the boot ROM
// puts on the bus, already placed in the word's byte lanes `lanes`.
enum class Alias { Direct, Set, Clear, Toggle };

// current arrives already masked to lanes, and value is already shifted into them. With current
// 0x00003C00, value 0x00000F00 and lanes 0x0000FF00, ClearBits gives 0x00003000 and SetBits gives
// 0x00003F00.
std::uint32_t busValue(DcdOperation operation, std::uint32_t current, std::uint32_t value, std::uint32_t lanes) {
    switch (operation) {
        case DcdOperation::Write:
            return value;
        case DcdOperation::ClearBits:
            return current & ~value & lanes;
        case DcdOperation::SetBits:
            return (current | value) & lanes;
    }
    return value;
}

// Direct replaces only the lanes written. With current 0x12345678, lanes 0x0000FF00 and written
// 0x0000AB00 it gives 0x1234AB78. Set, Clear and Toggle act with the written bits, which busValue
// or the caller's lane mask keep inside the lanes.
std::uint32_t afterWrite(Alias alias, std::uint32_t current, std::uint32_t written, std::uint32_t lanes) {
    switch (alias) {
        case Alias::Direct:
            return (current & ~lanes) | written;
        case Alias::Set:
            return current | written;
        case Alias::Clear:
            return current & ~written;
        case Alias::Toggle:
            return current ^ written;
    }
    return current;
}

// The analog register a word offset belongs to, as itself or as one of its
// set/clear/toggle aliases; row kRegisterCount when it is neither.
std::size_t analogRowAt(std::uint32_t wordOffset, Alias& alias) {
    // Rows are scanned in table order and a direct match is tried before a row's aliases. Word
    // offset 0x008 therefore resolves to PLL_ARM's clear alias, while PLL_USB1 itself sits at
    // 0x010.
    for (std::size_t row = 0; row < ccm::kRegisterCount; ++row) {
        const ccm::Register& r = ccm::kRegisters[row];
        if (r.block != ccm::Block::Analog) continue;
        if (wordOffset == r.offset) {
            alias = Alias::Direct;
            return row;
        }
        if (r.aliases != ccm::Aliases::SetClearToggle) continue;
        // Index 0 is never read, since k starts at 1; it keeps kAliasAt[k] lined up with offset
        // +4*k.
        constexpr Alias kAliasAt[] = {Alias::Direct, Alias::Set, Alias::Clear, Alias::Toggle};
        for (std::uint32_t k = 1; k <= 3; ++k) {
            if (wordOffset == r.offset + 4 * k) {
                alias = kAliasAt[k];
                return row;
            }
        }
    }
    // An analog offset that is neither a table row nor one of its aliases gets no row.
    return ccm::kRegisterCount;
}

// A CCM register of the table whose fields no clock reads: the DCD's write
// is kept in the registers, and said by name.
void noteUnreadRegister(std::uint32_t wordOffset, DcdEffect& effect) {
    // A register the clock model reads makes the loop continue, so it matches no row and is never
    // listed. Each unread name is listed once, in the order of its first write.
    for (const ccm::Register& r : ccm::kRegisters) {
        if (r.block != ccm::Block::Ccm || r.offset != wordOffset || ccm::readByClockModel(r)) continue;
        if (std::find(effect.unread.begin(), effect.unread.end(), r.name) == effect.unread.end())
            effect.unread.push_back(r.name);
        return;
    }
}

// Where an address lies, for telling a DCD of another chip: the i.MX 6Quad's
// windows with the part of each that holds its registers, and the clock
// blocks of other i.MX parts. The first row that takes the address decides.
enum class Verdict { SixQuadRegister, NoSixQuadRegister, OtherChip };

struct AddressWindow {
    std::uint32_t first;
    std::uint32_t end;  // one past the last address
    Verdict verdict;
    const char* what;
};

// clang-format off
constexpr AddressWindow kAddressWindows[] = {
    // first       end          verdict                        what
    {0x020C4000, 0x020C4040, Verdict::SixQuadRegister,   "the CCM (CCR to CSCDR3)"},
    {0x020C4048, 0x020C404C, Verdict::SixQuadRegister,   "the CCM (CDHIPR)"},
    {0x020C4054, 0x020C4084, Verdict::SixQuadRegister,   "the CCM (CLPCR to CCGR6)"},
    {0x020C4088, 0x020C408C, Verdict::SixQuadRegister,   "the CCM (CMEOR)"},
    {0x020C4000, 0x020C8000, Verdict::NoSixQuadRegister, "the CCM"},            // 0x020C4084: CCGR7 of the 6SX and 6UL
    {0x020C8000, 0x020C8270, Verdict::SixQuadRegister,   "the analog block (PLLs, PFDs, PMU, temperature, USB)"},
    {0x020C8000, 0x020C9000, Verdict::NoSixQuadRegister, "the analog block"},
    {0x020E0000, 0x020E1000, Verdict::SixQuadRegister,   "the IOMUXC"},
    {0x020E0000, 0x020E4000, Verdict::NoSixQuadRegister, "the IOMUXC"},
    {0x021B0000, 0x021B1000, Verdict::SixQuadRegister,   "the MMDC (port 0)"},
    {0x021B0000, 0x021B4000, Verdict::NoSixQuadRegister, "the MMDC (port 0)"},
    {0x021B4000, 0x021B5000, Verdict::SixQuadRegister,   "the MMDC (port 1)"},
    {0x021B4000, 0x021B8000, Verdict::NoSixQuadRegister, "the MMDC (port 1)"},
    {0x30360000, 0x30370000, Verdict::OtherChip,         "the i.MX 7's analog block"},
    {0x30380000, 0x30390000, Verdict::OtherChip,         "the i.MX 7's CCM"},
};
// clang-format on

const AddressWindow* windowOf(std::uint32_t address) {
    // The first window that holds the address wins, so each narrow register row must come before
    // the broad row of the same block. For example, 0x020C4084 misses the four CCM register rows
    // and lands on the fifth, as NoSixQuadRegister.
    for (const AddressWindow& window : kAddressWindows)
        if (address >= window.first && address < window.end) return &window;
    return nullptr;
}

void noteForeignWrite(std::uint32_t address, DcdEffect& effect) {
    // The address is judged by its word, so a byte write at 0x020C4085 is judged as 0x020C4084.
    // The address itself is stored unrounded, once.
    const AddressWindow* window = windowOf(address & ~3u);
    if (window == nullptr || window->verdict == Verdict::SixQuadRegister) return;
    if (std::find(effect.foreign.begin(), effect.foreign.end(), address) == effect.foreign.end())
        effect.foreign.push_back(address);
}

}  // namespace

std::string anotherChipNote(const DcdEffect& effect) {
    // With no foreign addresses the note is an empty string.
    if (effect.foreign.empty()) return {};
    constexpr std::size_t kNamed = 8;
    std::string list;
    for (std::size_t i = 0; i < effect.foreign.size() && i < kNamed; ++i) {
        // applyDcdWrites records an address only after windowOf has found a window for it, with
        // the same rounding, so window is not null here.
        const AddressWindow* window = windowOf(effect.foreign[i] & ~3u);
        list += (i == 0 ? "" : ", ") + hex32(effect.foreign[i]) + " (" +
                (window->verdict == Verdict::OtherChip ? std::string(window->what)
                                                       : std::string("in ") + window->what + ", no 6Quad register") +
                ")";
    }
    // With eleven foreign addresses, eight are named and " and 3 more" follows.
    if (effect.foreign.size() > kNamed) list += " and " + std::to_string(effect.foreign.size() - kNamed) + " more";
    const std::size_t count = effect.foreign.size();
    return "this DCD may be for another chip: it writes " + std::to_string(count) +
           (count == 1 ? " address" : " addresses") + " where the i.MX 6Quad has no register: " + list +
           "; the tree shown is the 6Quad's";
}

DcdEffect applyDcdWrites(const std::vector<DcdWrite>& writes, RegisterSet& registers) {
    DcdEffect effect;
    for (const DcdWrite& write : writes) {
        noteForeignWrite(write.address, effect);
        // The unsigned subtraction wraps for an address below the base, so one comparison checks
        // both ends. For example, 0x020C3FFC - 0x020C4000 gives 0xFFFFFFFC, which is not below
        // kCcmLength.
        const bool inCcm = write.address - kCcmPhysicalBase < kCcmLength;
        const bool inAnalog = write.address - ccm::kAnalogPhysicalBase < ccm::kAnalogLength;
        // The foreign-address note above runs first, so a write outside both blocks is still
        // judged against the windows.
        if (!inCcm && !inAnalog) {
            ++effect.elsewhere;
            continue;
        }
        // A zero width or an address that is not a multiple of the width is counted and not
        // applied; a 2-byte write at an odd address is one such case.
        if (write.width == 0 || write.address % write.width != 0) {
            ++effect.misaligned;
            continue;
        }
        const std::uint32_t offset = write.address - (inCcm ? kCcmPhysicalBase : ccm::kAnalogPhysicalBase);
        const std::uint32_t wordOffset = offset & ~3u;
        // A 2-byte write to 0x020C4016 gives offset 0x16, word offset 0x14 (CBCDR), shift 16,
        // width mask 0xFFFF and lanes 0xFFFF0000, so the value lands in the upper half.
        const std::uint32_t shift = 8 * (offset & 3u);
        // A full-width write takes the all-ones mask directly, because shifting 1u by 32 would be
        // undefined.
        const std::uint32_t widthMask = write.width >= 4 ? 0xFFFFFFFFu : (1u << (8 * write.width)) - 1u;
        const std::uint32_t lanes = widthMask << shift;
        const std::uint32_t value = (write.value & widthMask) << shift;

        Alias alias = Alias::Direct;
        std::size_t row = ccm::kRegisterCount;
        std::uint32_t* word = nullptr;
        if (inCcm) {
            ++effect.ccm;
            word = &registers.ccm.words[wordOffset / 4];
            noteUnreadRegister(wordOffset, effect);
        } else {
            ++effect.analog;
            row = analogRowAt(wordOffset, alias);
            // An analog register in the table is kept through registers.word(row); any other
            // analog offset goes to the block's plain words.
            word = row < ccm::kRegisterCount ? &registers.word(row) : &registers.analog.words[wordOffset / 4];
        }
        // The current value is passed masked to the lanes, so set and clear results cannot reach
        // bits outside the write.
        const std::uint32_t written = busValue(write.operation, *word & lanes, value, lanes);
        *word = afterWrite(alias, *word, written, lanes);

        // Only analog registers of the table track whether they are known; CCM writes leave row at
        // kRegisterCount and stop here.
        if (row == ccm::kRegisterCount) continue;
        // Only a direct, full-width plain write makes the register known. A narrower or aliased
        // write before that lists its name once as unknown, and a later full write does not remove
        // the name.
        const bool whole = alias == Alias::Direct && write.operation == DcdOperation::Write && lanes == 0xFFFFFFFFu;
        if (whole) {
            registers.known.set(row);
        } else if (!registers.known[row]) {
            const std::string name = ccm::kRegisters[row].name;
            if (std::find(effect.unknown.begin(), effect.unknown.end(), name) == effect.unknown.end())
                effect.unknown.push_back(name);
        }
    }
    return effect;
}
