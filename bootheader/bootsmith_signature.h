#pragma once
// bootsmith and signed images. An image whose IVT points at a command
// sequence file (CSF, tag 0xD4) is signed for HAB: the boot ROM checks a
// signature over the IVT, the boot data and the DCD, so a patch that changes
// any of their bytes leaves an image a closed part refuses to boot. And the
// CSF, with its keys and signatures, is never a place a patch may clear.
#include <cstdint>
#include <optional>
#include <string>

#include "boot_header.h"
#include "bootsmith_run.h"

// Where the CSF lies in the image file: from its header up to the end of
// what the boot data says the boot ROM loads (the CSF comes last, its keys
// and signatures behind its commands), or over its header's length when the
// load ends before that.
struct CsfSpan {
    std::int64_t offset;
    std::int64_t size;
};

// The CSF the IVT at `ivtOffset` of `buffer` points at: a CSF header (tag
// 0xD4) at the csf word's file offset, read from `image` of `imageSize`
// bytes. None when csf is 0, lies outside the file, or holds no CSF header.
// Leaves the file's position anywhere; `readFailed` is set when the bytes at
// the csf word's offset could not be read.
std::optional<CsfSpan> findCsf(BinaryFile& image, std::uint64_t imageSize, const HeaderBuffer& buffer,
                               std::size_t ivtOffset, bool& readFailed);

// The refusal for a patch that changes the boot header or DCD of a signed
// image, and the warning printed when --force makes it anyway.
std::string signedImageRefused(const CsfSpan& csf);
std::string signatureBrokenByForce(const CsfSpan& csf);
