// Fuzz target: any binary DCD file through dcdcompile --decompile and back.
// A file that is a whole number of 8-byte pairs with every address aligned
// to 4 must come back as the same bytes. Other files have no text form, since
// the text holds 32-bit writes to aligned addresses only: those must be
// refused with a reason, and no text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "dcd_text.h"

namespace {

void require(bool holds, const char* rule) {
    if (holds) return;
    std::fprintf(stderr, "dcd_roundtrip_fuzz: broken: %s\n", rule);
    std::abort();
}

bool everyAddressAligned(const std::uint8_t* data, std::size_t size) {
    for (std::size_t pair = 0; pair + 8 <= size; pair += 8) {
        if ((data[pair + 3] & 3) != 0) return false;  // lowest byte of the big-endian address
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[size]);
    std::memcpy(exact.get(), data, size);
    const DcdDecompileResult text = decompileDcd(exact.get(), size);

    // A whole DCD block: decompiled where text can say every command, and
    // then compiled back as a block to the same bytes.
    if (isDcdBlock(exact.get(), size)) {
        require(text.errors.empty() == !text.text.empty(), "a block is decompiled, or refused with no text");
        if (!text.errors.empty()) return 0;
        DcdTextOptions options;
        options.form = DcdOutputForm::Block;
        const DcdCompileResult block = compileDcdText(text.text, options);
        require(block.errors.empty(), "a decompiled block compiles without errors");
        require(block.bytes.size() == size && std::memcmp(block.bytes.data(), exact.get(), size) == 0,
                "a block's round trip gives the same bytes");
        return 0;
    }
    if (size % kDcdPairSize != 0 || !everyAddressAligned(exact.get(), size)) {
        require(!text.errors.empty(), "a file without a text form is refused with a reason");
        require(text.text.empty(), "a refused file prints no text");
        return 0;
    }
    require(text.errors.empty(), "whole aligned pairs always decompile");
    const DcdCompileResult bytes = compileDcdText(text.text);
    require(bytes.errors.empty(), "decompiled text compiles without errors");
    require(bytes.bytes.size() == size && (size == 0 || std::memcmp(bytes.bytes.data(), exact.get(), size) == 0),
            "the round trip gives the same bytes");
    return 0;
}
