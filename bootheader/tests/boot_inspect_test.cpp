// bootinspect's decoder and verifier over boot areas built here: a header as
// bootsmith creates it, then one broken image per verification rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "boot_header.h"
#include "boot_inspect.h"
#include "boot_inspect_json.h"
#include "boot_inspect_text.h"
#include "byte_order.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// 8192 bytes; createdImage passes this size to buildHeader, and the tests expect the boot data
// length to equal it.
constexpr std::size_t kImageSize = 0x2000;

// File offsets of the created layout's words.
constexpr std::size_t kIvtEntry = 0x404;
constexpr std::size_t kIvtDcd = 0x40C;
constexpr std::size_t kIvtBootData = 0x410;
// The boot data record is start, then length, at 0x424.
constexpr std::size_t kBootStart = 0x420;
constexpr std::size_t kBootLength = 0x424;
constexpr std::size_t kDcd = 0x430;
// The first DCD command follows the 4-byte DCD header.
constexpr std::size_t kCommand = 0x434;

// Sized up front and filled in place: a vector grown by inserting 8-byte
// arrays trips GCC 12's -Wstringop-overflow at -O3 (a false positive).
Bytes pairs(std::initializer_list<AddressValuePair> list) {
    Bytes bytes(list.size() * kDcdPairSize);
    std::size_t at = 0;
    for (const AddressValuePair& pair : list) {
        // DCD words are big-endian, unlike the IVT and boot data words, which the tests write with
        // putLe32.
        storeBe32(&bytes[at], pair.address);
        storeBe32(&bytes[at + 4], pair.value);
        at += kDcdPairSize;
    }
    return bytes;
}

// 24 bytes of pairs. With the 4-byte command header and the 4-byte DCD header, the block is 8 + 24
// = 32 bytes (0x0020), and the command is 0x1C bytes.
const Bytes kThreePairs = pairs({{0x020C4068, 0x00C0300F}, {0x021B0000, 0x84190000}, {0x021B001C, 0}});

// An image of `size` bytes whose header bootsmith created for `payload`.
Bytes createdImage(const Bytes& payload = kThreePairs, std::size_t size = kImageSize) {
    // Filled with 0xEE so that bytes the header leaves untouched are not zero.
    Bytes image(size, 0xEE);
    BootCode code{};
    // The boot code handed to buildHeader is the image's own first kBootCodeSize bytes, all 0xEE.
    std::copy(image.begin(), image.begin() + kBootCodeSize, code.begin());
    const CreatedHeader header =
        buildHeader(code, static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(payload.size()));
    std::copy(header.begin(), header.end(), image.begin());
    // The payload goes right after the created header and becomes the write-data command's pairs.
    std::copy(payload.begin(), payload.end(), image.begin() + kCreatedHeaderSize);
    return image;
}

// IVT and boot data words are little-endian; DCD and command lengths are big-endian 16-bit.
void putLe32(Bytes& image, std::size_t offset, std::uint32_t value) { storeLe32(&image[offset], value); }
void putBe16(Bytes& image, std::size_t offset, std::uint16_t value) { storeBe16(&image[offset], value); }

// A DCD command: tag, big-endian length, parameter, then big-endian words.
Bytes command(std::uint8_t tag, std::uint8_t parameter, std::initializer_list<std::uint32_t> words) {
    Bytes bytes = {tag, 0, 0, parameter};
    // The length counts the 4-byte header plus 4 bytes per word; two words give 12 (0x000C).
    putBe16(bytes, 1, static_cast<std::uint16_t>(4 + 4 * words.size()));
    for (std::uint32_t word : words) {
        bytes.resize(bytes.size() + 4);
        storeBe32(&bytes[bytes.size() - 4], word);
    }
    return bytes;
}

// Replaces the DCD block at 0x430 with these commands behind a DCD header.
void placeDcd(Bytes& image, std::initializer_list<Bytes> commands) {
    // Commands are written from 0x434, after the 4-byte DCD header. Bytes of the old block past
    // the new commands are left as they were.
    std::size_t at = kDcd + 4;
    for (const Bytes& c : commands) {
        std::copy(c.begin(), c.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
        at += c.size();
    }
    image[kDcd] = kDcdTag;
    // The length is known only after copying and covers header and commands; one two-word command
    // gives 4 + 12 = 16.
    putBe16(image, kDcd + 1, static_cast<std::uint16_t>(at - kDcd));
    image[kDcd + 3] = kDcdVersion;
}

InspectResult inspect(const Bytes& image) {
    // The decoder sees at most kHeaderBufferSize bytes but is told the whole file size, so checks
    // against the file's end use image.size().
    const std::size_t read = std::min<std::size_t>(image.size(), kHeaderBufferSize);
    return inspectBootArea(image.data(), read, image.size());
}

// A multiset keeps each repeat of a kind, so four NotSigned problems count as four. Comparing
// multisets also ignores the order of the problems.
std::multiset<ProblemKind> kinds(const InspectResult& result) {
    std::multiset<ProblemKind> set;
    for (const Problem& problem : result.problems) set.insert(problem.kind);
    return set;
}

std::string problemText(const InspectResult& result) {
    std::string text;
    for (const Problem& problem : result.problems) text += problem.message + "\n";
    return text;
}

// The created default image must decode every part and report no problem and no note.
TEST(InspectCreatedHeader, DecodesEveryPartAndVerifiesClean) {
    const InspectResult result = inspect(createdImage());
    EXPECT_TRUE(result.problems.empty()) << problemText(result);
    EXPECT_TRUE(result.notes.empty());

    ASSERT_TRUE(result.ivt);
    EXPECT_EQ(result.ivt->offset, 0x400u);
    // The bytes D1 00 20 40 read little-endian give this word: tag 0xD1, length 0x0020, version
    // 0x40.
    EXPECT_EQ(result.ivt->words.header, 0x402000D1u);
    EXPECT_EQ(result.ivt->length, 0x20);
    EXPECT_EQ(result.ivt->version, 0x40);
    // entry 0x10001000 minus the base 0x10000000 is file offset 0x1000.
    EXPECT_EQ(result.ivt->entryOffset, 0x1000);
    EXPECT_EQ(result.ivt->dcdOffset, 0x430);
    EXPECT_EQ(result.ivt->bootDataOffset, 0x420);

    ASSERT_TRUE(result.bootData);
    EXPECT_EQ(result.bootData->record.start, 0x10000000u);
    EXPECT_EQ(result.bootData->record.length, kImageSize);

    ASSERT_TRUE(result.dcd);
    EXPECT_EQ(result.dcd->header.length, 8 + 24);
    ASSERT_EQ(result.dcd->commands.size(), 1u);
    const DcdCommand& write = result.dcd->commands[0];
    EXPECT_EQ(write.kind, CommandKind::WriteData);
    EXPECT_EQ(write.offset, kCommand);
    EXPECT_EQ(commandWidth(write), 4u);
    EXPECT_STREQ(commandOperationName(write), "write");
    ASSERT_EQ(write.pairs.size(), 3u);
    EXPECT_EQ(write.pairs[1].address, 0x021B0000u);
    EXPECT_EQ(write.pairs[1].value, 0x84190000u);

    EXPECT_TRUE(result.bootSignature);
    ASSERT_EQ(result.partitions.size(), 1u);
    // The created header also carries one partition entry and the 55 AA signature, which the
    // decoder reports.
    EXPECT_EQ(result.partitions[0].entry.type, 0x12);
    EXPECT_EQ(result.partitions[0].entry.sectorCount, 65535u);
}

TEST(InspectCreatedHeader, DcdBlockOfExactly1768BytesIsClean) {
    // 1760 payload bytes make a block of 8 + 1760 = 1768 bytes, the largest accepted. 1768 payload
    // bytes make 1776 and give DcdTooLong alone.
    EXPECT_TRUE(inspect(createdImage(Bytes(1760, 0))).problems.empty());
    EXPECT_EQ(kinds(inspect(createdImage(Bytes(1768, 0)))), std::multiset<ProblemKind>{ProblemKind::DcdTooLong});
}

TEST(InspectHandMadeHeader, IvtAtZeroAndEntryBeyondTheBootAreaAreNormal) {
    Bytes image(0x3000, 0);
    // The IVT header: tag, a big-endian length of 0x0020 in bytes 1–2, and version 0x41 rather
    // than the created 0x40.
    image[0] = kIvtTag;
    image[2] = 0x20;
    image[3] = 0x41;
    const std::uint32_t base = 0x27800000;
    // Entry at file offset 0x2000 lies past the first 0x1000 bytes but inside this 0x3000-byte
    // file, and that is still accepted.
    putLe32(image, 0x04, base + 0x2000);  // entry
    putLe32(image, 0x0C, base + 0x100);   // dcd
    putLe32(image, 0x10, base + 0x20);    // bootData
    // self equal to start puts the IVT at file offset 0.
    putLe32(image, 0x14, base);           // self
    putLe32(image, 0x20, base);           // start
    putLe32(image, 0x24, 0x3000);         // length
    Bytes block = {kDcdTag, 0, 0, 0x41};
    const Bytes write = command(kWriteDataTag, 0x04, {0x020C4068, 1});
    block.insert(block.end(), write.begin(), write.end());
    // The DCD length is 4 + 12 = 16, written after the command is appended.
    putBe16(block, 1, static_cast<std::uint16_t>(block.size()));
    // Placed at 0x100, where the dcd word base + 0x100 points.
    std::copy(block.begin(), block.end(), image.begin() + 0x100);

    const InspectResult result = inspect(image);
    EXPECT_TRUE(result.problems.empty()) << problemText(result);
    ASSERT_TRUE(result.ivt);
    EXPECT_EQ(result.ivt->offset, 0u);
    EXPECT_EQ(result.ivt->entryOffset, 0x2000);
    ASSERT_TRUE(result.dcd);
    EXPECT_EQ(result.dcd->offset, 0x100u);
    // The file is all zeros outside the header, so there is no 55 AA.
    EXPECT_FALSE(result.bootSignature);
}

TEST(InspectCommands, DecodesEveryKnownCommandByTag) {
    Bytes image = createdImage();
    placeDcd(image, {command(0xCC, 0x1A, {0x020E0000, 0x0000FF00}),  // width 2, set bits
                     command(0xCC, 0x09, {0x020E0004, 0x01}),        // width 1, clear bits
                     command(0xCF, 0x0C, {0x021B0018, 0x1}),         // any bit clear
                     command(0xCF, 0x14, {0x021B0018, 0x1, 100}),    // all bits set, count
                     command(0xC0, 0x00, {}), command(0xB2, 0x03, {0x12345678, 0x9ABCDEF0})});
    const InspectResult result = inspect(image);
    EXPECT_TRUE(result.problems.empty()) << problemText(result);
    ASSERT_TRUE(result.dcd);
    const std::vector<DcdCommand>& c = result.dcd->commands;
    // Six commands of four kinds; the parameter byte alone picks width and operation for the 0xCC
    // and 0xCF tags.
    ASSERT_EQ(c.size(), 6u);
    EXPECT_EQ(commandWidth(c[0]), 2u);
    EXPECT_STREQ(commandOperationName(c[0]), "set bits");
    EXPECT_EQ(c[0].pairs[0].value, 0x0000FF00u);
    EXPECT_EQ(commandWidth(c[1]), 1u);
    EXPECT_STREQ(commandOperationName(c[1]), "clear bits");
    EXPECT_EQ(c[2].kind, CommandKind::CheckData);
    EXPECT_STREQ(commandOperationName(c[2]), "any bit clear");
    EXPECT_EQ(c[2].words, (std::vector<std::uint32_t>{0x021B0018, 0x1}));
    EXPECT_STREQ(commandOperationName(c[3]), "all bits set");
    EXPECT_EQ(c[3].words, (std::vector<std::uint32_t>{0x021B0018, 0x1, 100}));
    EXPECT_EQ(c[4].kind, CommandKind::Nop);
    EXPECT_EQ(c[5].kind, CommandKind::Unlock);
    EXPECT_EQ(c[5].parameter, 0x03);
    EXPECT_EQ(c[5].words, (std::vector<std::uint32_t>{0x12345678, 0x9ABCDEF0}));
}

// One broken image per rule: the mutation and the problems it must give,
// no more and no fewer.
struct BrokenImage {
    // Shown by SCOPED_TRACE when the case fails.
    const char* name;
    std::function<void(Bytes&)> breakIt;
    // Exactly these kinds, repeats included, compared through kinds().
    std::multiset<ProblemKind> expected;
};

const std::vector<BrokenImage>& brokenImages() {
    using P = ProblemKind;
    // Pointers map to file offsets by subtracting 0x10000000. For example, boot data at 0x10000FF8
    // is file offset 0xFF8, and its record cannot end by 0x1000. A start of 0x10000100 makes self
    // − start = 0x300, not the IVT's offset 0x400.
    static const std::vector<BrokenImage> cases = {
        {"NoIvt", [](Bytes& i) { i[0x400] = 0; }, {P::NoIvt}},
        {"IvtLength", [](Bytes& i) { putBe16(i, 0x401, 0x0028); }, {P::IvtLength}},
        {"IvtVersion", [](Bytes& i) { i[0x403] = 0x42; }, {P::IvtVersion}},
        {"StartNotMatchingSelf", [](Bytes& i) { putLe32(i, kBootStart, 0x10000100); }, {P::SelfMismatch}},
        {"BootDataPastBootArea", [](Bytes& i) { putLe32(i, kIvtBootData, 0x10000FF8); }, {P::BootDataOutside}},
        {"BootDataBeforeFile", [](Bytes& i) { putLe32(i, kIvtBootData, 0x0FFFFFF0); }, {P::BootDataOutside}},
        {"DcdHeaderPastBootArea", [](Bytes& i) { putLe32(i, kIvtDcd, 0x10000FFE); }, {P::DcdOutside}},
        {"DcdBlockRunsPastBootArea",
         [](Bytes& i) {
             // Entry moves to 0x1800 so that the relocated DCD does not reach it and only
             // DcdOutside fires.
             putLe32(i, kIvtEntry, 0x10001800);
             putLe32(i, kIvtDcd, 0x10000FF0);
             i[0xFF0] = kDcdTag;
             // A length of 0x20 ends the block at 0x1010, 16 bytes past the boot area.
             putBe16(i, 0xFF1, 0x0020);
             i[0xFF3] = kDcdVersion;
             // Three 4-byte NOPs fill 0xFF4–0xFFF, so the commands inside the boot area are valid.
             for (std::size_t nop = 0xFF4; nop < 0x1000; nop += 4) {
                 i[nop] = 0xC0;
                 putBe16(i, nop + 1, 4);
             }
         },
         {P::DcdOutside}},
        {"EntryAtEndOfFile", [](Bytes& i) { putLe32(i, kIvtEntry, 0x10000000 + kImageSize); }, {P::EntryOutside}},
        {"EntryBeforeFile", [](Bytes& i) { putLe32(i, kIvtEntry, 0x0FFFF000); }, {P::EntryOutside}},
        {"DcdTag", [](Bytes& i) { i[kDcd] = 0xD3; }, {P::DcdTag}},
        {"DcdVersion", [](Bytes& i) { i[kDcd + 3] = 0x39; }, {P::DcdVersion}},
        {"DcdLengthUnderHeader", [](Bytes& i) { putBe16(i, kDcd + 1, 3); }, {P::DcdLengthShort}},
        {"CommandsShortOfDcdLength", [](Bytes& i) { putBe16(i, kDcd + 1, 8 + 24 + 2); }, {P::CommandLengths}},
        {"CommandRunsPastDcd", [](Bytes& i) { putBe16(i, kCommand + 1, 4 + 24 + 8); }, {P::CommandLengths}},
        {"CommandShorterThanHeader", [](Bytes& i) { putBe16(i, kCommand + 1, 3); }, {P::CommandLengths}},
        {"WriteDataWidth", [](Bytes& i) { i[kCommand + 3] = 0x03; }, {P::CommandWidth}},
        {"WriteDataHalfPair",
         [](Bytes& i) {
             // DCD and command lengths both grow by 4, leaving 28 bytes of pairs, three and a half
             // pairs. Changing both keeps the lengths consistent, so only WriteDataPairs fires.
             putBe16(i, kDcd + 1, 8 + 28);
             putBe16(i, kCommand + 1, 4 + 28);
         },
         {P::WriteDataPairs}},
        {"CheckDataLength", [](Bytes& i) { placeDcd(i, {command(0xCF, 0x04, {0x021B0018})}); }, {P::CheckDataLength}},
        {"CheckDataWidth",
         [](Bytes& i) {
             // Parameter 0x07 gives a width the check-data command does not accept.
             placeDcd(i, {command(0xCF, 0x07, {0x021B0018, 1})});
         },
         {P::CommandWidth}},
        {"NopLength", [](Bytes& i) { placeDcd(i, {command(0xC0, 0, {0})}); }, {P::NopLength}},
        {"UnlockHalfWord",
         [](Bytes& i) {
             placeDcd(i, {command(0xB2, 0x03, {0x1, 0x2})});
             // A command length of 10 leaves the second word half inside the command.
             putBe16(i, kCommand + 1, 4 + 6);
             putBe16(i, kDcd + 1, 4 + 4 + 8);  // the two spare bytes: too few for a command
         },
         {P::UnlockLength, P::CommandLengths}},
        {"UnknownCommandStopsTheWalk",
         [](Bytes& i) {
             // The unknown tag 0xAB ends the walk, so the third command is never decoded; the next
             // test checks the two kept.
             placeDcd(i, {command(0xC0, 0, {}), command(0xAB, 0, {1}), command(0xC0, 0, {})});
         },
         {P::UnknownCommand}},
        {"DcdReachesEntry", [](Bytes& i) { putLe32(i, kIvtEntry, 0x10000448); }, {P::DcdReachesEntry}},
        {"EntryBeforeDcd", [](Bytes& i) { putLe32(i, kIvtEntry, 0x10000200); }, {P::DcdReachesEntry}},
        {"BootDataLengthShort", [](Bytes& i) { putLe32(i, kBootLength, kImageSize - 1); }, {P::BootDataLengthShort}},
    };
    return cases;
}

// Each case starts from a fresh created image, so no mutation leaks into the next case.
TEST(InspectBrokenImages, EachRuleFindsItsProblem) {
    for (const BrokenImage& broken : brokenImages()) {
        SCOPED_TRACE(broken.name);
        Bytes image = createdImage();
        broken.breakIt(image);
        const InspectResult result = inspect(image);
        EXPECT_EQ(kinds(result), broken.expected) << problemText(result);
    }
}

TEST(InspectBrokenImages, UnknownTagKeepsTheCommandsBeforeIt) {
    Bytes image = createdImage();
    placeDcd(image, {command(0xC0, 0, {}), command(0xAB, 0, {1}), command(0xC0, 0, {})});
    const InspectResult result = inspect(image);
    ASSERT_TRUE(result.dcd);
    ASSERT_EQ(result.dcd->commands.size(), 2u);
    EXPECT_EQ(result.dcd->commands[1].kind, CommandKind::Unknown);
    EXPECT_EQ(result.dcd->commands[1].tag, 0xAB);
}

TEST(InspectBrokenImages, BootDataLongerThanTheFileIsOnlyANote) {
    Bytes image = createdImage();
    // A length one byte over the file size loads past the end, which is reported as a note rather
    // than a problem.
    putLe32(image, kBootLength, kImageSize + 1);
    const InspectResult result = inspect(image);
    EXPECT_TRUE(result.problems.empty()) << problemText(result);
    ASSERT_EQ(result.notes.size(), 1u);
    EXPECT_NE(result.notes[0].find("larger than the file"), std::string::npos);
}

TEST(InspectShortFile, ChecksAgainstTheFileEnd) {
    // A created header in a 2 KiB file: entry (0x1000) lies beyond it.
    const InspectResult created = inspect(createdImage(kThreePairs, 0x800));
    EXPECT_EQ(kinds(created), std::multiset<ProblemKind>{ProblemKind::EntryOutside}) << problemText(created);
    ASSERT_EQ(created.notes.size(), 1u);
    EXPECT_NE(created.notes[0].find("shorter than the 4096-byte boot area"), std::string::npos);

    // The file ends inside the DCD block, and inside the IVT.
    Bytes cut = createdImage();
    // Cut at 0x440, the DCD block at 0x430 (32 bytes, ending at 0x450) runs past the file's end.
    cut.resize(0x440);
    // The length is set to match the shorter file, so BootDataLengthShort does not fire.
    putLe32(cut, kBootLength, 0x440);
    putLe32(cut, kIvtEntry, 0x1000043F);  // keeps entry inside the file
    // Entry at 0x43F lies inside the DCD's span, which gives DcdReachesEntry alongside DcdOutside.
    EXPECT_EQ(kinds(inspect(cut)), (std::multiset<ProblemKind>{ProblemKind::DcdOutside, ProblemKind::DcdReachesEntry}));
    // At 0x410 the file ends inside the IVT (0x400–0x420), and only IvtCutOff is reported.
    cut.resize(0x410);
    EXPECT_EQ(kinds(inspect(cut)), std::multiset<ProblemKind>{ProblemKind::IvtCutOff});
}

// A .imx image as written to the device at 0x400: a created header without
// the device's first KiB, so the IVT is at file offset 0 and self - start is
// 0x400; the boot data length still counts from the device's start.
Bytes imxImage() {
    const Bytes created = createdImage();
    // Dropping the first 0x400 bytes leaves 7168 bytes.
    return Bytes(created.begin() + 0x400, created.end());
}

// The same .imx as made for another boot device: start lies `deviceOffset`
// below self, and the length counts from the device's start.
Bytes imxImageFor(std::uint32_t deviceOffset) {
    Bytes image = imxImage();
    // start = 0x10000400 − deviceOffset, so self − start equals deviceOffset; 0x1000 gives start
    // 0x0FFFF400.
    putLe32(image, kBootStart - 0x400, 0x10000400 - deviceOffset);
    // 7168 + deviceOffset bytes, counted from the device's start.
    putLe32(image, kBootLength - 0x400, static_cast<std::uint32_t>(image.size()) + deviceOffset);
    return image;
}

struct PlacementCase {
    const char* what;
    Bytes image;
    // nullopt lets the decoder work out the placement; a value is used as given.
    std::optional<std::uint32_t> deviceOffset;
    Placement expected;
    std::multiset<ProblemKind> problems;
    const char* message;  // in the problems' text, or ""
};

TEST(InspectPlacement, ChecksTheHeaderWhereTheFileIsWritten) {
    Bytes shortLength = imxImage();
    // A length of 7168 leaves out the device's first KiB, while the device's start to the file's
    // end is 8192 bytes.
    putLe32(shortLength, kBootLength - 0x400, static_cast<std::uint32_t>(shortLength.size()));
    Bytes longDcd = imxImage();
    // 0x0BD8 (3032) bytes from the DCD at file offset 0x30 reach 0xC08, which is device offset
    // 0x1008, past 0x1000.
    putBe16(longDcd, kDcd - 0x400 + 1, 0x0BD8);  // the block ends at file offset 0xC08
    const PlacementCase cases[] = {
        {".imx: found by its layout", imxImage(), std::nullopt, {0x400, PlacementSource::ImxLayout}, {}, ""},
        {".imx said to start the device",
         imxImage(),
         0,
         {0, PlacementSource::Given},
         {ProblemKind::SelfMismatch},
         "self 0x10000400 - start 0x10000000 = 0x400, but the IVT is at file offset 0x0"},
        {"nb0: starts the device", createdImage(), std::nullopt, {0, PlacementSource::FileStart}, {}, ""},
        {"nb0 said to be written at 0x400",
         createdImage(),
         0x400,
         {0x400, PlacementSource::Given},
         {ProblemKind::SelfMismatch, ProblemKind::BootDataLengthShort},
         "self 0x10000400 - start 0x10000000 = 0x400, but the IVT is at device offset 0x800 (file offset 0x400, "
         "the file at device offset 0x400)"},
        {".imx whose boot data length leaves out the first KiB",
         shortLength,
         std::nullopt,
         {0x400, PlacementSource::ImxLayout},
         {ProblemKind::BootDataLengthShort},
         "boot data length 0x00001C00 (7168 bytes) is smaller than the device's start to the file's end (8192 "
         "bytes): the boot ROM would not load all of it"},
        {".imx for NOR or QSPI: self - start = 0x1000", imxImageFor(0x1000), std::nullopt,
         {0x1000, PlacementSource::ImxLayout}, {}, ""},
        {".imx for OneNAND: self - start = 0x100", imxImageFor(0x100), std::nullopt,
         {0x100, PlacementSource::ImxLayout}, {}, ""},
        {"--device-offset 0x1000 on a .imx made for SD", imxImage(), 0x1000, {0x1000, PlacementSource::Given},
         {ProblemKind::SelfMismatch, ProblemKind::BootDataLengthShort}, "but the IVT is at device offset 0x1000"},
        {"self - start no boot device's IVT offset", imxImageFor(0x800), std::nullopt,
         {0, PlacementSource::FileStart}, {ProblemKind::SelfMismatch}, "= 0x800, but the IVT is at file offset 0x0"},
        {".imx whose DCD runs past device offset 0x1000",
         longDcd,
         std::nullopt,
         {0x400, PlacementSource::ImxLayout},
         {ProblemKind::DcdOutside, ProblemKind::DcdTooLong, ProblemKind::DcdReachesEntry, ProblemKind::UnknownCommand},
         "runs past the end of the boot area at file offset 0xC00 (device offset 0x1000)"},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t read = std::min<std::size_t>(c.image.size(), kHeaderBufferSize);
        // Passes the case's device offset, or nullopt, through to the decoder.
        const InspectResult result = inspectBootArea(c.image.data(), read, c.image.size(), c.deviceOffset);
        EXPECT_EQ(result.placement.deviceOffset, c.expected.deviceOffset);
        EXPECT_EQ(result.placement.source, c.expected.source);
        EXPECT_EQ(kinds(result), c.problems) << problemText(result);
        EXPECT_NE(problemText(result).find(c.message), std::string::npos) << problemText(result);
    }

    // The text and JSON forms must both report the .imx layout that was found.
    const std::string text = formatInspectText(inspect(imxImage()), "u-boot.imx");
    EXPECT_NE(text.find("Image u-boot.imx: 7168 bytes\nlayout: a .imx image, written to the device at offset 0x400 "
                        "(the IVT's place on SD/MMC, eMMC, SATA, NAND, SPI/I2C EEPROM)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Boot signature: not in the file"), std::string::npos) << text;
    const std::string json = formatInspectJson(inspect(imxImage()), "u-boot.imx");
    EXPECT_NE(json.find("\"placement\": {\n    \"deviceOffset\": 1024,\n    \"from\": \"imx-layout\"\n  },"), std::string::npos)
        << json;
}

// An image that sets up its DDR itself (U-Boot's SPL) has a null DCD
// pointer, which the boot ROM takes.
TEST(InspectUBootImages, NullDcdIsANoteNotAProblem) {
    Bytes spl = imxImage();
    // The dcd word is file offset 0x0C in the .imx, which starts at the IVT.
    putLe32(spl, kIvtDcd - 0x400, 0);
    const InspectResult result = inspect(spl);
    EXPECT_TRUE(result.problems.empty()) << problemText(result);
    EXPECT_FALSE(result.dcd);
    EXPECT_EQ(result.notes, std::vector<std::string>{"no DCD: the image sets up memory itself (an SPL)"});
}

// A plugin image as mkimage lays one out for SD (file at device offset
// 0x400): the first IVT at 0 runs the plugin from 0x2C; the second IVT, at
// file offset 0x100, boots the rest. Neither has a DCD.
constexpr std::uint32_t kPluginSelf = 0x00907400;
constexpr std::uint32_t kImageSelf = 0x177F0100;
constexpr std::size_t kSecondIvt = 0x100;

// Filled with 0x5A; there is no DCD, no CSF and no 55 AA anywhere.
Bytes pluginImage(std::size_t size = 0x3000) {
    Bytes image(size, 0x5A);
    // Words: header, entry self + 0x2C, reserved, dcd 0, bootData self + 0x20, self, csf 0,
    // reserved.
    const std::uint32_t ivt1[8] = {kIvtHeaderWord, kPluginSelf + 0x2C, 0, 0, kPluginSelf + 0x20, kPluginSelf, 0, 0};
    for (std::size_t i = 0; i < 8; ++i) putLe32(image, 4 * i, ivt1[i]);
    // self − start = 0x400, so the file sits at device offset 0x400.
    putLe32(image, 0x20, kPluginSelf - 0x400);
    // The boot ROM loads 65536 bytes for the plugin.
    putLe32(image, 0x24, 0x10000);
    putLe32(image, 0x28, 1);
    const std::uint32_t ivt2[8] = {kIvtHeaderWord, kImageSelf + 0x800, 0, 0, kImageSelf + 0x20, kImageSelf, 0, 0};
    for (std::size_t i = 0; i < 8; ++i) putLe32(image, kSecondIvt + 4 * i, ivt2[i]);
    // self − start = 0x500, which is device offset 0x400 plus the second IVT's file offset 0x100.
    putLe32(image, kSecondIvt + 0x20, kImageSelf - 0x400 - kSecondIvt);
    // The length counts from the device's start: the file size plus 0x400.
    putLe32(image, kSecondIvt + 0x24, static_cast<std::uint32_t>(size + 0x400));
    putLe32(image, kSecondIvt + 0x28, 0);
    return image;
}

InspectResult inspectWhole(const Bytes& image) {
    // Reads up to kInspectReadSize rather than kHeaderBufferSize; the search for the IVT after the
    // plugin runs over these bytes.
    const std::size_t read = std::min<std::size_t>(image.size(), kInspectReadSize);
    return inspectBootArea(image.data(), read, image.size());
}

TEST(InspectUBootImages, PluginIsJudgedAsTheBootRomRunsItAndTheSecondIvtDecoded) {
    const InspectResult clean = inspectWhole(pluginImage());
    EXPECT_TRUE(clean.problems.empty()) << problemText(clean);
    EXPECT_EQ(clean.placement.deviceOffset, 0x400u);
    ASSERT_TRUE(clean.afterPlugin);
    EXPECT_EQ(clean.afterPlugin->ivt.offset, kSecondIvt);
    EXPECT_EQ(clean.afterPlugin->ivt.words.entry, kImageSelf + 0x800);
    ASSERT_TRUE(clean.afterPlugin->bootData);
    EXPECT_EQ(clean.afterPlugin->bootData->record.plugin, 0u);
    const std::string text = formatInspectText(clean, "plugin.imx");
    for (const char* line : {"  plugin        0x00000001   1: a plugin: the boot ROM runs it, and it names the image "
                             "to boot next\n",
                             "IVT after the plugin at file offset 0x100\n",
                             "note: plugin 1: the boot ROM loads the first 65536 bytes of the device, runs the plugin at "
                             "entry 0x0090742C and then boots the image the plugin names\n",
                             "note: no DCD: the plugin sets up memory itself\n",
                             "note: image after the plugin: no DCD: the plugin has set up memory\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_NE(formatInspectJson(clean, "plugin.imx").find("\"afterPlugin\": {\n    \"ivt\": {\n      \"offset\": 256,"),
              std::string::npos);

    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
        std::multiset<ProblemKind> problems;
        const char* message;
    };
    // A load length of 0x2C (44 bytes) stops short of the entry at 0x42C after start. Clearing the
    // second IVT's tag gives no problem, only the note checked below.
    const Case cases[] = {
        {"a plugin load that stops short of the entry", [](Bytes& i) { putLe32(i, 0x24, 0x2C); },
         {ProblemKind::PluginOutsideLoad},
         "plugin entry 0x0090742C lies 0x42C after start, outside the 44 bytes the boot ROM loads for the plugin"},
        {"the second image's length short of the file",
         [](Bytes& i) { putLe32(i, kSecondIvt + 0x24, 0x1000); },
         {ProblemKind::BootDataLengthShort},
         "image after the plugin: boot data length 0x00001000 (4096 bytes) is smaller than"},
        {"no second IVT in the bytes", [](Bytes& i) { i[kSecondIvt] = 0; }, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes image = pluginImage();
        c.change(image);
        const InspectResult result = inspectWhole(image);
        EXPECT_EQ(kinds(result), c.problems) << problemText(result);
        EXPECT_NE(problemText(result).find(c.message), std::string::npos) << problemText(result);
    }
    Bytes lost = pluginImage();
    lost[kSecondIvt] = 0;
    const InspectResult without = inspectWhole(lost);
    EXPECT_FALSE(without.afterPlugin);
    EXPECT_NE(std::find(without.notes.begin(), without.notes.end(),
                        "no IVT after the plugin in the first 12288 bytes of the file: the image it boots is not checked"),
              without.notes.end());
}

// The csf word is shown with what lies there; a CSF the boot data does not
// load is a problem, since HAB would not find it. The CSF header here has
// no commands: it signs nothing, so each part the ROM checks is unsigned.
TEST(InspectUBootImages, CsfPointerShowsWhatItPointsAt) {
    // The IVT's csf word, at IVT offset 0x18.
    constexpr std::size_t kIvtCsf = 0x418;
    struct Case {
        const char* what;
        std::uint32_t csf;
        std::uint32_t length;  // boot data length, 0: as created (the file)
        CsfContent content;
        std::multiset<ProblemKind> problems;
        const char* comment;
    };
    // csf 0x10002000 is file offset 0x2000, the file's end. A length of 0x4000 loads it, while the
    // created length of 0x2000 does not. The commandless CSF header gives four NotSigned, one for
    // each part the boot ROM checks.
    const Case cases[] = {
        {"none", 0, 0, CsfContent::None, {}, "none: no signature for HAB"},
        {"at the file's end, loaded", 0x10002000, 0x4000, CsfContent::AtFileEnd, {},
         "file offset 0x2000: at or past the file's end: the CSF is appended when the image is signed"},
        {"past what is loaded", 0x10002000, 0, CsfContent::AtFileEnd, {ProblemKind::CsfOutsideLoad}, ""},
        {"a CSF header in the file", 0x10000C00, 0, CsfContent::CsfHeader,
         {ProblemKind::NotSigned, ProblemKind::NotSigned, ProblemKind::NotSigned, ProblemKind::NotSigned},
         "file offset 0xC00: a CSF (tag 0xD4): the image is signed for HAB"},
        {"zero bytes in the file", 0x10000D00, 0, CsfContent::Zeros, {}, "zero bytes: room for a CSF, not signed yet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes image = createdImage();
        putLe32(image, kIvtCsf, c.csf);
        // A zero length keeps the created value, the file size.
        if (c.length != 0) putLe32(image, kBootLength, c.length);
        // A CSF header only: tag 0xD4, big-endian length 4, version 0x41. It is placed at 0xC00 in
        // every case, and zeros at 0xD00.
        const Bytes emptyCsf = {0xD4, 0x00, 0x04, 0x41};
        std::copy(emptyCsf.begin(), emptyCsf.end(), image.begin() + 0xC00);
        std::fill(image.begin() + 0xD00, image.begin() + 0xD10, 0);
        const InspectResult result = inspect(image);
        EXPECT_EQ(result.ivt->csf, c.content);
        EXPECT_EQ(kinds(result), c.problems) << problemText(result);
        EXPECT_NE(formatInspectText(result, "x").find(c.comment), std::string::npos) << formatInspectText(result, "x");
    }
}

// Every prefix of a header, and headers with random bytes in the places the
// decoder follows: the decoder stays inside the bytes (ASan checks the
// reads) and always ends.
TEST(InspectRobustness, AnyPrefixOrCorruptionEndsInsideTheBytes) {
    Bytes image = createdImage();
    placeDcd(image,
             {command(0xCC, 0x04, {0x020C4068, 1}), command(0xCF, 0x1C, {0x021B0018, 1, 5}), command(0xB2, 0x03, {1})});
    // Every length from 0 up to kHeaderBufferSize, with the file size equal to the bytes given.
    for (std::size_t size = 0; size <= kHeaderBufferSize; ++size) {
        Bytes prefix(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(size));
        inspectBootArea(prefix.data(), prefix.size(), prefix.size());
    }
    // A fixed seed makes the corrupted images the same on every run.
    std::mt19937 random(12345);
    for (int round = 0; round < 3000; ++round) {
        Bytes corrupt = image;
        const int changes = 1 + static_cast<int>(random() % 8);
        for (int c = 0; c < changes; ++c) {
            const std::size_t at = 0x400 + random() % 0x80;  // IVT, boot data, DCD header and commands
            corrupt[at] = static_cast<std::uint8_t>(random());
        }
        // Sizes run from 0x400 to kHeaderBufferSize inclusive, while the file size stays
        // kImageSize, so the bytes often end before the file does.
        const std::size_t size = 0x400 + random() % (kHeaderBufferSize - 0x400 + 1);
        Bytes tight(corrupt.begin(), corrupt.begin() + static_cast<std::ptrdiff_t>(size));
        const InspectResult result = inspectBootArea(tight.data(), tight.size(), kImageSize);
        if (result.dcd) {
            // Each command takes at least 4 bytes, so a block can hold at most length / 4 of them.
            EXPECT_LE(result.dcd->commands.size(), result.dcd->header.length / 4u);
        }
    }
}

TEST(InspectText, ShowsNamedAlignedFieldsAndEveryPair) {
    Bytes image = createdImage();
    // One byte short of the file gives the single problem at the end of the expected text.
    putLe32(image, kBootLength, kImageSize - 1);
    const std::string text = formatInspectText(inspect(image), "board.nb0");
    const std::string expected =
        "Image board.nb0: 8192 bytes\n"
        "\n"
        "IVT at file offset 0x400\n"
        "  header        0x402000D1   tag 0xD1, length 0x0020, version 0x40\n"
        "  entry         0x10001000   file offset 0x1000\n"
        "  reserved1     0x00000000\n"
        "  dcd           0x10000430   file offset 0x430\n"
        "  bootData      0x10000420   file offset 0x420\n"
        "  self          0x10000400\n"
        "  csf           0x00000000   none: no signature for HAB\n"
        "  reserved2     0x00000000\n"
        "\n"
        "Boot data at file offset 0x420\n"
        "  start         0x10000000\n"
        "  length        0x00001FFF   8191 bytes\n"
        "  plugin        0x00000000   0: the image itself, no plugin\n"
        "\n"
        "DCD block at file offset 0x430\n"
        "  tag           0xD2\n"
        "  length        0x0020       32 bytes\n"
        "  version       0x40\n"
        "  write-data command at file offset 0x434: length 0x001C, parameter 0x04: width 4, write, 3 pairs\n"
        "      address     value\n"
        "      0x020C4068  0x00C0300F  CCGR0\n"
        "      0x021B0000  0x84190000  MMDC_P0_MDCTL\n"
        "      0x021B001C  0x00000000  MMDC_P0_MDSCR\n"
        "\n"
        "Partition entry 1 at file offset 0x1BE\n"
        "  boot flag     0x00\n"
        "  first CHS     FE FF FF\n"
        "  type          0x12\n"
        "  last CHS      FE FF FF\n"
        "  first LBA     1\n"
        "  sectors       65535\n"
        "Boot signature 55 AA at file offset 0x1FE\n"
        "\n"
        "problem: boot data length 0x00001FFF (8191 bytes) is smaller than the file (8192 bytes): "
        "the boot ROM would not load all of it\n"
        "1 problem found\n";
    EXPECT_EQ(text, expected);
}

TEST(InspectJson, EscapesTheFileNameAndListsProblemsByRule) {
    Bytes image = createdImage();
    // Tag 0xD3 is refused, so the DCD's commands are not decoded and come out as an empty list.
    image[kDcd] = 0xD3;
    const std::string json = formatInspectJson(inspect(image), "a\"b\\c\n\x01\xC3\xA9\xFF.nb0");
    EXPECT_NE(json.find(R"("file": "a\"b\\c\n\u0001)"
                        "\xC3\xA9"
                        R"(\uFFFD.nb0")"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find(R"("rule": "dcd-tag")"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("commands": [])"), std::string::npos) << json;
}

}  // namespace
