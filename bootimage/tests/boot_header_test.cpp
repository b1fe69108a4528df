// Boot header layout: byte layouts against the hardware tables, the IVT
// search, and the patch positions and limits.
#include "boot_header.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies count bytes starting at from. from + count must not exceed N, since nothing checks it.
template <std::size_t N>
Bytes slice(const std::array<std::uint8_t, N>& bytes, std::size_t from, std::size_t count) {
    return Bytes(bytes.begin() + from, bytes.begin() + from + count);
}

// Overwrites in place. The caller keeps offset plus the list's size within the buffer.
void put(HeaderBuffer& buffer, std::size_t offset, std::initializer_list<std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), buffer.begin() + offset);
}

// An IVT with the given entry, dcd and self addresses, little-endian.
void putIvt(HeaderBuffer& buffer, std::size_t offset, std::uint32_t entry, std::uint32_t dcd, std::uint32_t self) {
    // Returns byte i of v, lowest first, so each word is stored little-endian.
    auto le = [](std::uint32_t v, int i) { return static_cast<std::uint8_t>(v >> (8 * i)); };
    // The header is tag 0xD1, big-endian length 0x0020 = 32, and version 0x40. The reserved1,
    // bootData, csf and reserved2 words keep the buffer's prior bytes, which are zero in these
    // tests.
    put(buffer, offset, {0xD1, 0x00, 0x20, 0x40});
    put(buffer, offset + 0x04, {le(entry, 0), le(entry, 1), le(entry, 2), le(entry, 3)});
    put(buffer, offset + 0x0C, {le(dcd, 0), le(dcd, 1), le(dcd, 2), le(dcd, 3)});
    put(buffer, offset + 0x14, {le(self, 0), le(self, 1), le(self, 2), le(self, 3)});
}

TEST(DcdBlockHeader, LengthsAreBigEndianAndCountTheHeaders) {
    struct Case {
        std::uint32_t payloadSize;
        DcdBlockHeader bytes;
    };
    // Both lengths count the payload plus headers. A payload of 1768 gives 0x06F0 = 1776 (payload
    // + 8) in the first header and 0x06EC = 1772 (payload + 4) in the second, tagged 0xCC.
    const Case cases[] = {
        {0, {0xD2, 0x00, 0x08, 0x40, 0xCC, 0x00, 0x04, 0x04}},
        {1768, {0xD2, 0x06, 0xF0, 0x40, 0xCC, 0x06, 0xEC, 0x04}},
        {3008, {0xD2, 0x0B, 0xC8, 0x40, 0xCC, 0x0B, 0xC4, 0x04}},
    };
    for (const Case& c : cases) EXPECT_EQ(dcdBlockHeader(c.payloadSize), c.bytes) << "n = " << c.payloadSize;
}

TEST(BuildHeader, LaysOutEveryByteOfTheCreatedHeader) {
    BootCode bootCode{};
    // 0xA0 + 7·i, truncated to a byte, gives neighbouring bytes different values, so a copy
    // shifted by one position fails the comparison.
    for (std::size_t i = 0; i < bootCode.size(); ++i) bootCode[i] = static_cast<std::uint8_t>(0xA0 + i * 7);

    // The image size 0x00123456 reappears little-endian in the boot data at 0x424. The value 100
    // is the DCD payload: the headers at 0x430 read 0x6C = 108 and 0x68 = 104.
    const CreatedHeader header = buildHeader(bootCode, 0x00123456, 100);

    // This is the MBR layout: 446 boot-code bytes, then a first entry at 0x1BE whose bytes 8–11
    // and 12–15 read little-endian as 1 and 0xFFFF. After it come three empty entries and the
    // 0x55AA signature at 0x1FE.
    EXPECT_EQ(slice(header, 0x000, 446), Bytes(bootCode.begin(), bootCode.end()));
    EXPECT_EQ(slice(header, 0x1BE, 16),
              (Bytes{0x00, 0xFE, 0xFF, 0xFF, 0x12, 0xFE, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}));
    EXPECT_EQ(slice(header, 0x1CE, 48), Bytes(48, 0x00));
    EXPECT_EQ(slice(header, 0x1FE, 2), (Bytes{0x55, 0xAA}));
    EXPECT_EQ(slice(header, 0x200, 512), Bytes(512, 0x00));
    // With self 0x10000400 at file 0x400, file offset 0 maps to 0x10000000, the boot data's start.
    // The dcd, bootData and entry addresses therefore fall at files 0x430, 0x420 and 0x1000.
    EXPECT_EQ(slice(header, 0x400, 32), (Bytes{
                                            0xD1, 0x00, 0x20, 0x40,  // header: tag, length 32, version
                                            0x00, 0x10, 0x00, 0x10,  // entry    0x10001000
                                            0x00, 0x00, 0x00, 0x00,  // reserved1
                                            0x30, 0x04, 0x00, 0x10,  // dcd      0x10000430
                                            0x20, 0x04, 0x00, 0x10,  // bootData 0x10000420
                                            0x00, 0x04, 0x00, 0x10,  // self     0x10000400
                                            0x00, 0x00, 0x00, 0x00,  // csf
                                            0x00, 0x00, 0x00, 0x00,  // reserved2
                                        }));
    EXPECT_EQ(slice(header, 0x420, 12), (Bytes{
                                            0x00, 0x00, 0x00, 0x10,  // start  0x10000000
                                            0x56, 0x34, 0x12, 0x00,  // length: the image size
                                            0x00, 0x00, 0x00, 0x00,  // plugin
                                        }));
    EXPECT_EQ(slice(header, 0x42C, 4), Bytes(4, 0x00));
    EXPECT_EQ(slice(header, 0x430, 8), (Bytes{0xD2, 0x00, 0x6C, 0x40, 0xCC, 0x00, 0x68, 0x04}));
}

TEST(FindIvt, TriesOffsetZeroFirstAndLooksAtTheTagByteOnly) {
    struct Case {
        const char* name;
        std::vector<std::size_t> tagAt;
        std::optional<std::size_t> found;
    };
    // Only offsets 0 and 0x400 are tried, with 0 first, and only the 0xD1 byte is checked. A tag
    // one byte off either offset, or one at 0xFFF, is not found.
    const Case cases[] = {
        {"tag at 0, no IVT behind it", {0x000}, 0x000},
        {"tag at 0x400 only", {0x400}, 0x400},
        {"tag at both", {0x000, 0x400}, 0x000},
        {"tag elsewhere only", {0x001, 0x3FF, 0x401, 0xFFF}, std::nullopt},
        {"no tag", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        HeaderBuffer buffer{};
        for (std::size_t at : c.tagAt) buffer[at] = 0xD1;
        EXPECT_EQ(findIvt(buffer), c.found) << c.name;
    }
}

TEST(ReadIvt, ReadsEightLittleEndianWordsAtTheOffset) {
    HeaderBuffer buffer{};
    // Bytes 0x10..0x2F make every word distinct. The first word reads 0x13121110, which shows both
    // little-endian order and the field order.
    for (std::size_t i = 0; i < 32; ++i) buffer[0x400 + i] = static_cast<std::uint8_t>(0x10 + i);
    const Ivt ivt = readIvt(buffer, 0x400);
    EXPECT_EQ(ivt.header, 0x13121110u);
    EXPECT_EQ(ivt.entry, 0x17161514u);
    EXPECT_EQ(ivt.reserved1, 0x1B1A1918u);
    EXPECT_EQ(ivt.dcd, 0x1F1E1D1Cu);
    EXPECT_EQ(ivt.bootData, 0x23222120u);
    EXPECT_EQ(ivt.self, 0x27262524u);
    EXPECT_EQ(ivt.csf, 0x2B2A2928u);
    EXPECT_EQ(ivt.reserved2, 0x2F2E2D2Cu);
}

TEST(PatchRules, PositionAndRoomFollowTheIvtAddresses) {
    struct Case {
        const char* name;
        std::size_t ivtOffset;
        std::uint32_t entry, dcd, self;
        std::int64_t position;
        std::int32_t room;
    };
    // Position is ivtOffset + (dcd − self), and room is entry − dcd − 16, both in signed 32-bit
    // arithmetic. For example, 0x10001000 − 0x10000430 − 16 = 3008. In the last case, 0x80000000 −
    // 0 wraps to −0x80000000.
    const Case cases[] = {
        {"created, IVT at 0x400", 0x400, 0x10001000, 0x10000430, 0x10000400, 0x430, 3008},
        {"created values at 0", 0x000, 0x10001000, 0x10000430, 0x10000400, 0x030, 3008},
        {"entry is dcd + 8", 0x400, 0x10000438, 0x10000430, 0x10000400, 0x430, -8},
        {"no DCD (dcd 0)", 0x400, 0x10001000, 0x00000000, 0x10000400, -0x10000000, 0x10000FF0},
        {"dcd below self", 0x000, 0x10001000, 0x100003F0, 0x10000400, -0x10, 3072},
        {"entry below dcd", 0x000, 0x00001000, 0x80000000, 0x00000000, -0x80000000LL, -2147479568},
    };
    for (const Case& c : cases) {
        HeaderBuffer buffer{};
        putIvt(buffer, c.ivtOffset, c.entry, c.dcd, c.self);
        const Ivt ivt = readIvt(buffer, c.ivtOffset);
        EXPECT_EQ(dcdOffset(c.ivtOffset, ivt), c.position) << c.name;
        EXPECT_EQ(dcdRoom(ivt), c.room) << c.name;
    }
}

TEST(PatchRules, ClearedAreaMustLieInsideTheBuffer) {
    struct Case {
        std::int64_t position;
        std::int32_t room;
        bool inside;
    };
    // The cleared span is room + 8 bytes from position and must lie within 0..0x1000. For example,
    // 0x430 + 3008 + 8 = 0xFF8 passes, while 0 + 4089 + 8 is one byte over. Position −1 and room
    // −9 also fail.
    const Case cases[] = {
        {0x430, 3008, true},  // created header: cleared 0x430-0xFF7
        {0x030, 3008, true},  // IVT at 0: cleared 0x30-0xBF7
        {0, 4088, true},      // ends exactly at 0x1000
        {0, 4089, false},
        {4088, 0, true},
        {4089, 0, false},
        {-1, 0, false},
        {0x430, 4080, false},  // entry far above dcd
        {-0x10000000, 0x10000FF0, false},
        {0, -9, false},  // negative area
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dcdAreaInsideHeaderBuffer(c.position, c.room), c.inside) << c.position << ", " << c.room;
    }
}

}  // namespace
