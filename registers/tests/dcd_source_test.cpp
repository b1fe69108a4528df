// DCDs as register sources: every command of DCD text and of a DCD block
// applied as the boot ROM runs it, and the one note for writes where the
// i.MX 6Quad has no register.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dcd_source.h"
#include "dcd_text.h"
#include "register_source.h"

namespace {

constexpr std::size_t kCbcdrWord = 0x14 / 4;
constexpr std::size_t kCcgr2Word = 0x70 / 4;

// SET_BIT and CLR_BIT read, change and write back the value the register
// has at that point; a check writes nothing and is said in a note; the same
// from text and from the block dcdcompile --block writes of it.
TEST(DcdSource, AppliesSetAndClearOverTheValueAndShowsChecks) {
    const std::string text =
        "DATA 4 0x020C4014 0x00018D00\n"
        "SET_BIT 4 0x020C4014 0x00000140\n"
        "CLR_BIT 4 0x020C4014 0x00010000\n"
        "CHECK_BITS_CLR 4 0x020C4048 0x00000001\n"
        "NOP\n"
        "CLR_BIT 4 0x020C4070 0x0000000F\n";  // over the reset base's CCGR2
    DcdTextOptions block;
    block.form = DcdOutputForm::Block;
    const DcdCompileResult compiled = compileDcdText(text, block);
    ASSERT_TRUE(compiled.errors.empty());
    const std::string bytes(compiled.bytes.begin(), compiled.bytes.end());

    for (const DcdReading& reading : {readDcdText(text), readBinaryDcd(bytes)}) {
        ASSERT_TRUE(reading.ok) << reading.error.problem;
        RegisterSet registers;
        loadResetBase(registers);
        const DcdEffect effect = applyDcdWrites(reading.writes, registers);
        EXPECT_EQ(registers.ccm.words[kCbcdrWord], 0x00008D40u);
        EXPECT_EQ(registers.ccm.words[kCcgr2Word], 0xFC3FFFF0u);
        EXPECT_EQ(effect.ccm, 4u);
        ASSERT_EQ(reading.notes.size(), 1u);
        EXPECT_NE(reading.notes[0].problem.find("CHECK_BITS_CLR: the boot ROM waits until all bits 0x00000001 are "
                                                "clear at 0x020C4048; a check writes nothing"),
                  std::string::npos)
            << reading.notes[0].problem;
        EXPECT_TRUE(effect.foreign.empty());
    }
}

// Writes where the 6Quad has no register: one note naming them; writes to
// its own registers, in any of its windows, none.
TEST(DcdSource, NotesWritesWhereThe6QuadHasNoRegister) {
    struct Case {
        const char* what;
        std::uint32_t address;
        bool foreign;
    };
    const Case cases[] = {
        {"CCGR6, a 6Quad register", 0x020C4080, false},
        {"CCGR7 of the 6SX and 6UL", 0x020C4084, true},
        {"past the CCM's registers", 0x020C4100, true},
        {"PMU_REG_CORE in the analog block", 0x020C8140, false},
        {"past the analog block's registers", 0x020C8400, true},
        {"an IOMUXC pad", 0x020E05A8, false},
        {"past the IOMUXC's registers", 0x020E2000, true},
        {"MMDC MDCTL", 0x021B0000, false},
        {"past the MMDC's registers", 0x021B2000, true},
        {"the i.MX 7's CCM", 0x30384000, true},
        {"DDR memory", 0x10000000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegisterSet registers;
        loadResetBase(registers);
        const DcdEffect effect = applyDcdWrites({{c.address, 1, 4, DcdOperation::Write}}, registers);
        EXPECT_EQ(effect.foreign.size(), c.foreign ? 1u : 0u);
        EXPECT_EQ(anotherChipNote(effect).empty(), !c.foreign);
    }
    RegisterSet registers;
    loadResetBase(registers);
    const DcdEffect mixed = applyDcdWrites({{0x020C4084, 0xFFFFFFFF, 4, DcdOperation::Write},
                                            {0x30380000, 1, 4, DcdOperation::Write},
                                            {0x020C4084, 0, 4, DcdOperation::Write},
                                            {0x020C4068, 0, 4, DcdOperation::Write}},
                                           registers);
    EXPECT_EQ(anotherChipNote(mixed),
              "this DCD may be for another chip: it writes 2 addresses where the i.MX 6Quad has no register: "
              "0x020C4084 (in the CCM, no 6Quad register), 0x30380000 (the i.MX 7's CCM); the tree shown is the "
              "6Quad's");
}

}  // namespace
