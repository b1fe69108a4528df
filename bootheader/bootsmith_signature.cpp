/*
 * Finds the command sequence file that an IVT points at and builds the two messages about patching
 * a signed image. findCsf reads the IVT from the header buffer, turns its csf word into a file
 * offset, reads four bytes there from the image and checks the tag. The span it returns is
 * stretched up to where the boot data says the boot ROM's load ends, so the keys and signatures
 * behind the CSF commands count as part of it. The two message functions only put the span's
 * offset into fixed text.
 */
#include "bootsmith_signature.h"

#include <algorithm>
#include <array>

#include "byte_order.h"

namespace {

constexpr std::uint8_t kCsfTag = 0xD4;
constexpr std::size_t kCsfHeaderSize = 4;  // tag, big-endian length, version

// File offset at which the boot ROM's load ends: the boot data's start plus
// its length, anchored through the IVT. None when the boot data does not lie
// in the boot area.
std::optional<std::int64_t> loadEnd(const HeaderBuffer& buffer, std::size_t ivtOffset, const Ivt& ivt) {
    // The boot data's start and length words must both lie inside the buffer before they are read;
    // otherwise no load end is known.
    const std::int64_t bootData = addressOffset(ivtOffset, ivt, ivt.bootData);
    if (bootData < 0 || bootData + static_cast<std::int64_t>(kBootDataSize) > static_cast<std::int64_t>(buffer.size()))
        return std::nullopt;
    const std::uint32_t start = loadLe32(&buffer[static_cast<std::size_t>(bootData)]);
    const std::uint32_t length = loadLe32(&buffer[static_cast<std::size_t>(bootData) + 4]);
    return addressOffset(ivtOffset, ivt, start) + static_cast<std::int64_t>(length);
}

}  // namespace

std::optional<CsfSpan> findCsf(BinaryFile& image, std::uint64_t imageSize, const HeaderBuffer& buffer,
                               std::size_t ivtOffset, bool& readFailed) {
    readFailed = false;
    const Ivt ivt = readIvt(buffer, ivtOffset);
    // A csf word of 0 means the image has no CSF.
    if (ivt.csf == 0) return std::nullopt;
    const std::int64_t offset = addressOffset(ivtOffset, ivt, ivt.csf);
    // The whole 4-byte header must fit in the file: for imageSize 0x1000, an offset of 0xFFE gives
    // none.
    if (offset < 0 || static_cast<std::uint64_t>(offset) + kCsfHeaderSize > imageSize) return std::nullopt;
    std::array<std::uint8_t, kCsfHeaderSize> header{};
    // A failed seek or a short read sets readFailed, which tells an I/O failure apart from an
    // image that holds no CSF.
    if (!image.seekTo(static_cast<std::uint64_t>(offset)) || image.read(header.data(), header.size()) != header.size()) {
        readFailed = true;
        return std::nullopt;
    }
    if (header[0] != kCsfTag) return std::nullopt;
    // The header's length never counts for less than the header itself, so a length of 0 gives a
    // size of 4.
    std::int64_t size = std::max<std::int64_t>(loadBe16(&header[1]), kCsfHeaderSize);
    // For a CSF at 0x2000, a header length of 0x10 and a load ending at 0x4000, the size becomes
    // 0x2000; a load that ends before the CSF gives a smaller or negative difference, and the
    // header length stands.
    if (const std::optional<std::int64_t> end = loadEnd(buffer, ivtOffset, ivt)) size = std::max(size, *end - offset);
    return CsfSpan{offset, size};
}

std::string signedImageRefused(const CsfSpan& csf) {
    return "Image is signed (CSF at offset " + std::to_string(csf.offset) +
           "): changing its boot header or DCD breaks the signature, and a board with HAB closed will not boot "
           "it; nothing written. Use --force to change it anyway, then sign the image again.\r\n";
}

std::string signatureBrokenByForce(const CsfSpan& csf) {
    return "Image is signed (CSF at offset " + std::to_string(csf.offset) +
           "): changed with --force, the signature is now broken: sign the image again.\r\n";
}
