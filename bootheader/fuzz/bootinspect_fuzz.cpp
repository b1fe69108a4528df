// Fuzz target: the bootinspect decoder over any bytes. The bytes are handed
// over in a heap block of exactly their size, so AddressSanitizer sees any
// read past them; libFuzzer's timeout catches a walk that does not end.
// Every problem the decoder should report is worked out here a second time,
// from the boot ROM's rules and without the decoder's code, and the target
// aborts when the two lists of rules differ or a decoded pair is not the one
// in the bytes.
//
// Input layout:
//   bytes 0-3   how much longer the file is than the bytes given,
//               little-endian (the rest of the file is not read)
//   then        the file's first bytes (at most 4096 are passed)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "boot_inspect.h"
#include "boot_inspect_json.h"
#include "boot_inspect_text.h"

namespace {

void require(bool holds, const char* rule) {
    if (holds) return;
    std::fprintf(stderr, "bootinspect_fuzz: broken: %s\n", rule);
    std::abort();
}

// ---- the rules, worked out again ---------------------------------------------

struct Bytes {
    const std::uint8_t* data;
    std::int64_t readable;  // bytes that may be looked at: min(given, 4096, file size)

    bool holds(std::int64_t offset, std::int64_t count) const { return offset >= 0 && offset + count <= readable; }
    std::uint32_t le32(std::int64_t at) const {
        const std::uint8_t* p = data + at;
        return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
    }
    std::uint32_t be32(std::int64_t at) const {
        const std::uint8_t* p = data + at;
        return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | std::uint32_t{p[3]};
    }
    std::uint32_t be16(std::int64_t at) const { return std::uint32_t{data[at]} << 8 | data[at + 1]; }
};

struct ExpectedCommand {
    std::int64_t offset;
    std::uint8_t tag;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;  // write data only
};

struct Expected {
    std::set<ProblemKind> problems;
    bool walked = false;  // the command list is known
    std::vector<ExpectedCommand> commands;
};

bool headerVersion(std::uint8_t v) { return v == 0x40 || v == 0x41; }

// The DCD commands from offset dcd + 4 to the DCD length.
void walk(const Bytes& b, std::int64_t dcd, std::int64_t length, Expected& e) {
    e.walked = true;
    const std::int64_t end = dcd + length;
    const std::int64_t readEnd = std::min(end, b.readable);
    for (std::int64_t at = dcd + 4; at < end;) {
        if (at + 4 > end) {
            e.problems.insert(ProblemKind::CommandLengths);
            return;
        }
        if (at + 4 > readEnd) return;  // the block runs past the readable bytes
        const std::uint8_t tag = b.data[at];
        const std::uint32_t len = b.be16(at + 1);
        const std::uint8_t parameter = b.data[at + 3];
        e.commands.push_back({at, tag, {}});
        if (tag != 0xCC && tag != 0xCF && tag != 0xC0 && tag != 0xB2) {
            e.problems.insert(ProblemKind::UnknownCommand);
            return;
        }
        if (len < 4) {
            e.problems.insert(ProblemKind::CommandLengths);
            return;
        }
        if (at + len > end) e.problems.insert(ProblemKind::CommandLengths);
        const unsigned width = parameter & 7u;
        const bool widthOk = width == 1 || width == 2 || width == 4;
        if (tag == 0xCC) {
            if (!widthOk) e.problems.insert(ProblemKind::CommandWidth);
            if ((len - 4) % 8 != 0) e.problems.insert(ProblemKind::WriteDataPairs);
            const std::int64_t bodyEnd = std::min(at + len, readEnd);
            for (std::int64_t p = at + 4; p + 8 <= bodyEnd; p += 8)
                e.commands.back().pairs.push_back({b.be32(p), b.be32(p + 4)});
        } else if (tag == 0xCF) {
            if (!widthOk) e.problems.insert(ProblemKind::CommandWidth);
            if (len != 12 && len != 16) e.problems.insert(ProblemKind::CheckDataLength);
        } else if (tag == 0xC0) {
            if (len != 4) e.problems.insert(ProblemKind::NopLength);
        } else if ((len - 4) % 4 != 0) {
            e.problems.insert(ProblemKind::UnlockLength);
        }
        at += len;
    }
}

// deviceOffset: where the file is written on the device (0, or 0x400 for a
// .imx layout); `b` holds only the bytes before device offset 0x1000.
Expected expectedProblems(const Bytes& b, std::uint64_t fileSize, std::int64_t deviceOffset) {
    Expected e;
    std::int64_t ivt = -1;
    if (b.holds(0, 1) && b.data[0] == 0xD1)
        ivt = 0;
    else if (b.holds(0x400, 1) && b.data[0x400] == 0xD1)
        ivt = 0x400;
    if (ivt < 0) {
        e.problems.insert(ProblemKind::NoIvt);
        return e;
    }
    if (!b.holds(ivt, 32)) {
        e.problems.insert(ProblemKind::IvtCutOff);
        return e;
    }
    if (b.be16(ivt + 1) != 0x20) e.problems.insert(ProblemKind::IvtLength);
    if (!headerVersion(b.data[ivt + 3])) e.problems.insert(ProblemKind::IvtVersion);
    const std::uint32_t entry = b.le32(ivt + 4), dcd = b.le32(ivt + 12), bootData = b.le32(ivt + 16),
                        self = b.le32(ivt + 20);
    // File offset of an address: the IVT's offset plus the signed 32-bit
    // distance from self.
    const auto map = [&](std::uint32_t address) {
        return ivt + static_cast<std::int64_t>(static_cast<std::int32_t>(address - self));
    };

    const std::int64_t bootDataAt = map(bootData);
    if (!b.holds(bootDataAt, 12)) {
        e.problems.insert(ProblemKind::BootDataOutside);
    } else {
        if (map(b.le32(bootDataAt)) != -deviceOffset) e.problems.insert(ProblemKind::SelfMismatch);
        // A plugin's boot data need only reach the plugin (its own rule,
        // held by the unit tests); an image's must cover the file.
        const bool plugin = b.le32(bootDataAt + 8) == 1;
        if (!plugin && b.le32(bootDataAt + 4) < fileSize + static_cast<std::uint64_t>(deviceOffset))
            e.problems.insert(ProblemKind::BootDataLengthShort);
    }
    const std::int64_t entryAt = map(entry);
    const bool entryInside = entryAt >= 0 && static_cast<std::uint64_t>(entryAt) < fileSize;
    if (!entryInside) e.problems.insert(ProblemKind::EntryOutside);

    // No DCD: the image sets up memory itself (an SPL), which is no problem.
    if (dcd == 0) return e;
    const std::int64_t dcdAt = map(dcd);
    if (!b.holds(dcdAt, 4)) {
        e.problems.insert(ProblemKind::DcdOutside);
        return e;
    }
    const std::uint8_t tag = b.data[dcdAt];
    const std::int64_t length = b.be16(dcdAt + 1);
    if (tag != 0xD2) e.problems.insert(ProblemKind::DcdTag);
    if (!headerVersion(b.data[dcdAt + 3])) e.problems.insert(ProblemKind::DcdVersion);
    if (length > 1768) e.problems.insert(ProblemKind::DcdTooLong);
    if (length < 4) e.problems.insert(ProblemKind::DcdLengthShort);
    const std::int64_t blockSize = std::max<std::int64_t>(length, 4);
    if (!b.holds(dcdAt, blockSize)) e.problems.insert(ProblemKind::DcdOutside);
    if (entryInside && dcdAt + blockSize > entryAt) e.problems.insert(ProblemKind::DcdReachesEntry);
    if (tag == 0xD2 && length >= 4) walk(b, dcdAt, length, e);
    return e;
}

// ---- checks against the decoder ---------------------------------------------------

void checkCommands(const InspectResult& result, const Expected& e) {
    if (!e.walked) return;
    require(result.dcd.has_value(), "a walked DCD block is in the result");
    const std::vector<DcdCommand>& commands = result.dcd->commands;
    require(commands.size() == e.commands.size(), "every command of the block is decoded, and no other");
    for (std::size_t i = 0; i < commands.size(); ++i) {
        require(static_cast<std::int64_t>(commands[i].offset) == e.commands[i].offset, "commands at their offsets");
        require(commands[i].tag == e.commands[i].tag, "command tags as in the bytes");
        const auto& pairs = e.commands[i].pairs;
        require(commands[i].pairs.size() == pairs.size(), "every whole pair of a write-data command is decoded");
        for (std::size_t p = 0; p < pairs.size(); ++p) {
            require(commands[i].pairs[p].address == pairs[p].first && commands[i].pairs[p].value == pairs[p].second,
                    "decoded pairs are the big-endian words in the bytes");
        }
    }
}

void checkMessages(const InspectResult& result) {
    for (const Problem& problem : result.problems) {
        require(!problem.message.empty() && problem.message.find('\n') == std::string::npos,
                "each problem is one line");
    }
    for (const std::string& note : result.notes) require(note.find('\n') == std::string::npos, "each note is one line");
}

void checkFormats(const InspectResult& result) {
    const std::string text = formatInspectText(result, "image.nb0");
    const std::string verdict = result.problems.empty() ? "no problems found\n"
                                : result.problems.size() == 1
                                    ? "1 problem found\n"
                                    : std::to_string(result.problems.size()) + " problems found\n";
    require(text.size() >= verdict.size() && text.compare(text.size() - verdict.size(), verdict.size(), verdict) == 0,
            "the text ends with the problem count");
    const std::string json = formatInspectJson(result, "image.nb0");
    require(json.size() > 2 && json.front() == '{' && json.compare(json.size() - 2, 2, "}\n") == 0,
            "the JSON is one object");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::uint64_t extra = std::uint64_t{data[0]} | std::uint64_t{data[1]} << 8 | std::uint64_t{data[2]} << 16 |
                                std::uint64_t{data[3]} << 24;
    const std::size_t given = std::min<std::size_t>(size - 4, kHeaderBufferSize);
    const std::uint64_t fileSize = given + extra;
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[given]);
    std::memcpy(exact.get(), data + 4, given);

    const InspectResult result = inspectBootArea(exact.get(), given, fileSize);

    const Bytes bytes{exact.get(), static_cast<std::int64_t>(std::min<std::uint64_t>(given, fileSize))};
    // An image with the IVT at file offset 0: its boot data's start lies
    // where the device has its IVT below self, and the file goes there.
    std::int64_t deviceOffset = 0;
    if (bytes.holds(0, 32) && bytes.data[0] == 0xD1) {
        const std::uint32_t self = bytes.le32(20);
        const std::int64_t bootDataAt = static_cast<std::int32_t>(bytes.le32(16) - self);
        // The places a boot device has its IVT: OneNAND 0x100, SD and the
        // like 0x400, NOR and QSPI 0x1000.
        if (bytes.holds(bootDataAt, 12)) {
            const std::uint32_t place = self - bytes.le32(bootDataAt);
            if (place == 0x100 || place == 0x400 || place == 0x1000) deviceOffset = place;
        }
    }
    require(result.placement.deviceOffset == deviceOffset, "an image at file offset 0 is placed where self - start says");
    // The boot area is the device's first 4 KiB; NOR and QSPI (the IVT at
    // device offset 0x1000) are read in place, so all that was read counts.
    const std::int64_t area = deviceOffset == 0x1000 ? bytes.readable : 0x1000 - deviceOffset;
    const Bytes placed{bytes.data, std::min<std::int64_t>(bytes.readable, area)};
    const Expected e = expectedProblems(placed, fileSize, deviceOffset);
    // The CSF rules (where it lies, its commands, what its blocks sign), the
    // plugin rules and the image after a plugin are held by their unit
    // tests; this model reads the first IVT, its boot data and its DCD only.
    std::set<ProblemKind> reported;
    for (const Problem& problem : result.problems) {
        const bool afterPlugin = problem.message.rfind("image after the plugin: ", 0) == 0;
        const bool csfRule = problem.kind == ProblemKind::CsfOutsideLoad ||
                             problem.kind == ProblemKind::CsfStructure || problem.kind == ProblemKind::NotSigned;
        if (!afterPlugin && !csfRule && problem.kind != ProblemKind::PluginOutsideLoad)
            reported.insert(problem.kind);
    }
    if (reported != e.problems) {
        for (ProblemKind kind : e.problems) std::fprintf(stderr, "expected: %s\n", problemKindName(kind));
        for (ProblemKind kind : reported) std::fprintf(stderr, "reported: %s\n", problemKindName(kind));
    }
    require(reported == e.problems, "every problem is reported, and no other");
    checkCommands(result, e);
    checkMessages(result);
    checkFormats(result);
    return 0;
}
