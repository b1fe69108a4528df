#!/usr/bin/python3
"""gatewarden.exe for Windows CE, run on an emulated Cortex-A9 (unicorn).

A small PE loader does what the CE loader does for this program: it maps the
image at a base other than its preferred one and applies the base
relocations (32-bit words and Thumb-2 MOVW/MOVT pairs, each checked to point
into the image before it is moved), binds the two imports of boardio.dll to
stubs, gives the thread a stack that grows one guard page at a time, and
calls the entry point with a return address at which the run stops.

  ordinal 621  returns an emulated CCM block holding a register snapshot
               (or 0, for a failed mapping)
  ordinal 622  records the address and length it is given

Checks, each a PASS or FAIL line:
  - the headers: PE32, machine ARMNT (0x01C4), subsystem 2, a relocation
    table, and no import but boardio.dll's ordinals 621 and 622 (no names);
  - on the sample snapshot, on all-zero and all-one blocks and on random
    ones: exit code 0; 621 once with physical 0x020C4000 (64-bit), length
    4096, flag 0; 622 once with the address 621 returned and 4096; the block
    accessed only as thirteen 32-bit read-then-write pairs (CCGR1 twice,
    CCGR3 nine times, CCGR6 twice) and left with exactly the thirteen gate
    fields changed as the gate list says, no other word; no write outside
    the stack, the image's writable sections and the block, no read outside
    the stack, the image, the block and the stubs;
    r4-r11 and sp as the caller left them; a second run changes nothing;
  - with 621 returning 0: a non-zero exit code (1), 622 not called, no
    access to any register;
  - the division helpers __rt_udiv and __rt_sdiv, called by the addresses
    in the link map, against Python's arithmetic over a table of edge values.

Usage: pe_run.py GATEWARDEN_EXE LINK_MAP SAMPLE_SNAPSHOT [RANDOM_RUNS]
"""
import random
import re
import struct
import sys

import pefile
from unicorn import (UC_ARCH_ARM, UC_HOOK_CODE, UC_HOOK_MEM_READ, UC_HOOK_MEM_UNMAPPED, UC_HOOK_MEM_WRITE,
                     UC_MEM_WRITE, UC_MODE_THUMB, Uc, UcError)
from unicorn.arm_const import (UC_CPU_ARM_CORTEX_A9, UC_ARM_REG_LR, UC_ARM_REG_PC, UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2,
                               UC_ARM_REG_R3, UC_ARM_REG_R4, UC_ARM_REG_R11, UC_ARM_REG_SP)

PAGE = 0x1000
CCM_PHYSICAL = 0x020C4000
CCM_LENGTH = 0x1000
LOAD_BASE = 0x12340000            # not the preferred base: every relocation must be applied
STUBS = 0x7F000000                # one `bx lr` per import
EXIT = 0x7F001000                 # the entry's return address: the run stops here
BLOCK = 0x30000000                # where the emulated boardio.dll maps the CCM
STACK_TOP = 0x20100000
STACK_RESERVE = 0x100000          # 1 MiB reserved, committed one page at a time from the top
# The entry is called with most of the first stack page in use, so a frame of
# more than one page (main's holds the clock tree) reaches past the guard
# page: without the stack probe its first store would fault.
ENTRY_SP = STACK_TOP - 0xF00
MACHINE_ARMNT = 0x01C4
SUBSYSTEM_WINDOWS_GUI = 2
REL_ABSOLUTE, REL_HIGHLOW, REL_THUMB_MOV32 = 0, 3, 7
IMAGE_SCN_MEM_WRITE = 0x80000000

CCGR1, CCGR3, CCGR6 = 0x6C, 0x74, 0x80
# The block accesses of a run, in order: one read and one write of the gate's
# register for each of the thirteen gates of the list.
GATE_REGISTERS = [CCGR1] * 2 + [CCGR3] * 9 + [CCGR6] * 2
EXPECTED_ACCESSES = [access for offset in GATE_REGISTERS for access in (("read", offset), ("write", offset))]


def register_after(offset, old):
    """The word a run leaves at CCM byte OFFSET that held OLD."""
    if offset == CCGR1:
        return old & 0xF0FFFFFF                       # GPU2D, GPU3D off
    if offset == CCGR3:
        return (old & 0x3FFF0000) | 0x0000300F        # IPU1, IPU1 DI0, LDB DI0 on; other IPU, LDB, OpenVG off
    if offset == CCGR6:
        return old & 0xFFFF0FFF                       # VDOA, VPU off
    return old


def words(block):
    return struct.unpack("<1024I", block)


class Failure(Exception):
    pass


def thumb_imm16(first, second):
    """The 16-bit immediate of a Thumb-2 MOVW/MOVT (encoding T3): imm4:i:imm3:imm8."""
    return (first & 0xF) << 12 | (first >> 10 & 1) << 11 | (second >> 12 & 7) << 8 | (second & 0xFF)


def with_thumb_imm16(first, second, value):
    first = (first & 0xFBF0) | (value >> 12 & 0xF) | (value >> 11 & 1) << 10
    second = (second & 0x8F00) | (value >> 8 & 7) << 12 | (value & 0xFF)
    return first, second


class Image:
    """The program as the loader maps it at LOAD_BASE."""

    def __init__(self, path):
        self.pe = pefile.PE(path)
        opt = self.pe.OPTIONAL_HEADER
        self.preferred = opt.ImageBase
        self.size = (opt.SizeOfImage + PAGE - 1) & ~(PAGE - 1)
        self.delta = LOAD_BASE - self.preferred
        memory = bytearray(self.size)
        memory[:opt.SizeOfHeaders] = self.pe.__data__[:opt.SizeOfHeaders]
        # The sections the program may write to (.data, .bss); code and
        # constants are read-only on the board.
        self.writable = []
        for section in self.pe.sections:
            data = section.get_data()[:section.Misc_VirtualSize]
            memory[section.VirtualAddress:section.VirtualAddress + len(data)] = data
            if section.Characteristics & IMAGE_SCN_MEM_WRITE:
                start = LOAD_BASE + section.VirtualAddress
                self.writable.append((start, start + section.Misc_VirtualSize))
        self.memory = memory
        self.relocations = {REL_HIGHLOW: 0, REL_THUMB_MOV32: 0}
        self.relocate()
        self.imports = self.bind_imports()
        self.entry = LOAD_BASE + opt.AddressOfEntryPoint

    def inside_preferred(self, address):
        return self.preferred <= address < self.preferred + self.size

    def relocate(self):
        for block in getattr(self.pe, "DIRECTORY_ENTRY_BASERELOC", []):
            for entry in block.entries:
                rva = entry.rva
                if entry.type == REL_ABSOLUTE:
                    continue
                if entry.type == REL_HIGHLOW:
                    (value,) = struct.unpack_from("<I", self.memory, rva)
                    if not self.inside_preferred(value):
                        raise Failure(f"32-bit relocation at RVA 0x{rva:X}: 0x{value:08X} is not inside the image")
                    struct.pack_into("<I", self.memory, rva, (value + self.delta) & 0xFFFFFFFF)
                elif entry.type == REL_THUMB_MOV32:
                    movw1, movw2, movt1, movt2 = struct.unpack_from("<4H", self.memory, rva)
                    if movw1 & 0xFBF0 != 0xF240 or movt1 & 0xFBF0 != 0xF2C0:
                        raise Failure(f"MOV32T relocation at RVA 0x{rva:X}: no MOVW/MOVT pair there")
                    value = thumb_imm16(movt1, movt2) << 16 | thumb_imm16(movw1, movw2)
                    if not self.inside_preferred(value):
                        raise Failure(f"MOVW/MOVT at RVA 0x{rva:X}: 0x{value:08X} is not inside the image")
                    value = (value + self.delta) & 0xFFFFFFFF
                    movw1, movw2 = with_thumb_imm16(movw1, movw2, value & 0xFFFF)
                    movt1, movt2 = with_thumb_imm16(movt1, movt2, value >> 16)
                    struct.pack_into("<4H", self.memory, rva, movw1, movw2, movt1, movt2)
                    if thumb_imm16(movt1, movt2) << 16 | thumb_imm16(movw1, movw2) != value:
                        raise Failure(f"MOVW/MOVT at RVA 0x{rva:X}: re-encoding lost the address")
                else:
                    raise Failure(f"relocation type {entry.type} at RVA 0x{rva:X}: not one the CE loader applies")
                self.relocations[entry.type] += 1

    def bind_imports(self):
        """Points each import address table slot at a stub; returns {stub address: ordinal}."""
        stubs = {}
        for dll in getattr(self.pe, "DIRECTORY_ENTRY_IMPORT", []):
            for imported in dll.imports:
                stub = STUBS + 4 * len(stubs)
                stubs[stub] = imported.ordinal
                struct.pack_into("<I", self.memory, imported.address - self.preferred, stub | 1)  # Thumb
        return stubs


def header_problems(pe):
    problems = []
    if pe.OPTIONAL_HEADER.Magic != 0x10B:
        problems.append(f"optional header magic 0x{pe.OPTIONAL_HEADER.Magic:X}, not PE32")
    if pe.FILE_HEADER.Machine != MACHINE_ARMNT:
        problems.append(f"machine 0x{pe.FILE_HEADER.Machine:04X}, not 0x{MACHINE_ARMNT:04X}")
    if pe.OPTIONAL_HEADER.Subsystem != SUBSYSTEM_WINDOWS_GUI:
        problems.append(f"subsystem {pe.OPTIONAL_HEADER.Subsystem}, not {SUBSYSTEM_WINDOWS_GUI}")
    if not getattr(pe, "DIRECTORY_ENTRY_BASERELOC", None):
        problems.append("no base relocations: the image could load at its preferred base only")
    imports = [(dll.dll.decode(), imported.ordinal, imported.name)
               for dll in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []) for imported in dll.imports]
    if imports != [("boardio.dll", 621, None), ("boardio.dll", 622, None)]:
        problems.append(f"imports {imports}, not boardio.dll's ordinals 621 and 622 alone")
    for directory in ("DIRECTORY_ENTRY_EXPORT", "DIRECTORY_ENTRY_TLS", "DIRECTORY_ENTRY_DELAY_IMPORT"):
        if hasattr(pe, directory):
            problems.append(f"{directory[16:].lower()} directory present")
    return problems


class Machine:
    """One emulated process: the image, the stubs, a growing stack, the block."""

    def __init__(self, image, block):
        self.image = image
        self.uc = Uc(UC_ARCH_ARM, UC_MODE_THUMB)
        # The i.MX 6Quad's core: no SDIV/UDIV, which would fault here as on the board.
        self.uc.ctl_set_cpu_model(UC_CPU_ARM_CORTEX_A9)
        self.uc.mem_map(LOAD_BASE, image.size)
        self.uc.mem_write(LOAD_BASE, bytes(image.memory))
        self.uc.mem_map(STUBS, 2 * PAGE)
        for stub in image.imports:
            self.uc.mem_write(stub, b"\x70\x47")      # bx lr
        self.uc.mem_write(EXIT, b"\x70\x47")
        self.stack_low = STACK_TOP - PAGE             # committed from here up; the page below is the guard page
        self.uc.mem_map(self.stack_low, PAGE)
        self.block = bytearray(block) if block is not None else None
        self.uc.mem_map(BLOCK, CCM_LENGTH)
        if block is not None:
            self.uc.mem_write(BLOCK, bytes(block))
        self.maps = []
        self.releases = []
        self.block_accesses = []
        self.strays = []
        self.uc.hook_add(UC_HOOK_CODE, self.on_stub, begin=STUBS, end=STUBS + PAGE - 1)
        self.uc.hook_add(UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, self.on_access)
        self.uc.hook_add(UC_HOOK_MEM_UNMAPPED, self.on_unmapped)

    def on_stub(self, uc, address, size, data):
        ordinal = self.image.imports.get(address)
        r = [uc.reg_read(reg) for reg in (UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2, UC_ARM_REG_R3)]
        if ordinal == 621:
            self.maps.append(tuple(r))
            uc.reg_write(UC_ARM_REG_R0, BLOCK if self.block is not None else 0)
        elif ordinal == 622:
            self.releases.append((r[0], r[1]))
            uc.reg_write(UC_ARM_REG_R0, 0)

    def on_access(self, uc, access, address, size, value, data):
        write = access == UC_MEM_WRITE
        if BLOCK <= address < BLOCK + CCM_LENGTH:
            if self.block is None:
                self.strays.append(f"{'write' if write else 'read'} of 0x{address:08X}: no block was mapped")
            elif size != 4 or address % 4:
                self.strays.append(f"{size}-byte access at CCM+0x{address - BLOCK:03X}, not one aligned word")
            self.block_accesses.append(("write" if write else "read", address - BLOCK))
            return
        in_image = LOAD_BASE <= address < LOAD_BASE + self.image.size
        in_writable = any(start <= address and address + size <= end for start, end in self.image.writable)
        in_stack = STACK_TOP - STACK_RESERVE <= address < STACK_TOP
        in_stubs = STUBS <= address < STUBS + 2 * PAGE
        if not (in_stack or in_writable or (not write and (in_image or in_stubs))):
            self.strays.append(f"{'write' if write else 'read'} of {size} bytes at 0x{address:08X}")

    def on_unmapped(self, uc, access, address, size, value, data):
        # The guard page: touching it commits it, and the page below becomes
        # the guard page. Anything further down is a stack overflow.
        guard = self.stack_low - PAGE
        if guard <= address < self.stack_low and guard >= STACK_TOP - STACK_RESERVE:
            uc.mem_map(guard, PAGE)
            self.stack_low = guard
            return True
        self.strays.append(f"access to unmapped 0x{address:08X} (stack committed down to 0x{self.stack_low:08X})")
        return False

    def call(self, address, arguments=()):
        """Calls the Thumb function at ADDRESS with r0-r3 = ARGUMENTS and sp
        ENTRY_SP; returns (r0, r1); checks that r4-r11 and sp come back
        unchanged."""
        regs = [UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2, UC_ARM_REG_R3]
        for i, reg in enumerate(regs):
            self.uc.reg_write(reg, arguments[i] if i < len(arguments) else 0xDEAD0000 + i)
        callee_saved = list(range(UC_ARM_REG_R4, UC_ARM_REG_R11 + 1))
        for i, reg in enumerate(callee_saved):
            self.uc.reg_write(reg, 0xC0DE0040 + 4 * i)
        self.uc.reg_write(UC_ARM_REG_SP, ENTRY_SP)
        self.uc.reg_write(UC_ARM_REG_LR, EXIT | 1)
        try:
            self.uc.emu_start(address | 1, EXIT, timeout=20_000_000, count=2_000_000)
        except UcError as error:
            pc = self.uc.reg_read(UC_ARM_REG_PC)
            raise Failure(f"emulation stopped at 0x{pc:08X}: {error}; {'; '.join(self.strays[:3])}")
        if self.uc.reg_read(UC_ARM_REG_PC) != EXIT:
            raise Failure(f"did not return (pc 0x{self.uc.reg_read(UC_ARM_REG_PC):08X})")
        changed = [f"r{4 + i}" for i, reg in enumerate(callee_saved) if self.uc.reg_read(reg) != 0xC0DE0040 + 4 * i]
        if changed or self.uc.reg_read(UC_ARM_REG_SP) != ENTRY_SP:
            raise Failure(f"callee-saved registers not restored: {changed or 'sp'}")
        return self.uc.reg_read(UC_ARM_REG_R0), self.uc.reg_read(UC_ARM_REG_R1)

    def block_now(self):
        return bytes(self.uc.mem_read(BLOCK, CCM_LENGTH))


def run_gatewarden(image, snapshot):
    """One process from entry to exit over SNAPSHOT (None: 621 fails)."""
    machine = Machine(image, snapshot)
    exit_code, _ = machine.call(image.entry)
    return machine, exit_code - (1 << 32) if exit_code >= 1 << 31 else exit_code


def check_gate_run(image, snapshot):
    machine, exit_code = run_gatewarden(image, snapshot)
    problems = list(machine.strays)
    if exit_code != 0:
        problems.append(f"exit code {exit_code}")
    if machine.maps != [(CCM_PHYSICAL, 0, CCM_LENGTH, 0)]:
        problems.append(f"621 calls (r0, r1, r2, r3): {[tuple(hex(v) for v in m) for m in machine.maps]}")
    if machine.releases != [(BLOCK, CCM_LENGTH)]:
        problems.append(f"622 calls: {[tuple(hex(v) for v in r) for r in machine.releases]}")
    if machine.block_accesses != EXPECTED_ACCESSES:
        problems.append(f"block accesses {[(k, hex(o)) for k, o in machine.block_accesses]}")
    after = machine.block_now()
    for index, (old, new) in enumerate(zip(words(snapshot), words(after))):
        expected = register_after(4 * index, old)
        if new != expected:
            problems.append(f"CCM+0x{4 * index:03X}: 0x{old:08X} before, 0x{new:08X} after, 0x{expected:08X} expected")
    if machine.stack_low > STACK_TOP - 3 * PAGE:
        problems.append("the stack never grew past its guard page: the frame's stack probe went unchecked")
    return problems, after


def check_map_failure(image):
    machine, exit_code = run_gatewarden(image, None)
    problems = list(machine.strays)
    if exit_code != 1:
        problems.append(f"exit code {exit_code}, not 1 (the other forms' code for a failed mapping)")
    if machine.maps != [(CCM_PHYSICAL, 0, CCM_LENGTH, 0)]:
        problems.append(f"621 calls: {machine.maps}")
    if machine.releases:
        problems.append(f"622 called: {machine.releases}")
    if machine.block_accesses:
        problems.append(f"registers touched: {machine.block_accesses}")
    return problems


EDGES = [0, 1, 2, 3, 7, 10, 0xFF, 0xFFFF, 0x10000, 24000000, 528000000, 0x7FFFFFFF, 0x80000000, 0x80000001,
         0xC0000000, 0xFFFFFFFE, 0xFFFFFFFF, 0x12345678]


def signed(value):
    return value - (1 << 32) if value >= 1 << 31 else value


def expected_division(dividend, divisor, is_signed):
    if not is_signed:
        return dividend // divisor, dividend % divisor
    a, b = signed(dividend), signed(divisor)
    quotient = abs(a) // abs(b) * (1 if (a < 0) == (b < 0) else -1)   # rounded toward zero
    return quotient & 0xFFFFFFFF, (a - quotient * b) & 0xFFFFFFFF     # INT32_MIN / -1 wraps


def helper_addresses(image, link_map):
    addresses = {}
    with open(link_map, encoding="utf-8") as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 3 and fields[1] in ("__rt_udiv", "__rt_sdiv") and re.fullmatch(r"[0-9a-fA-F]{8,16}", fields[2]):
                addresses[fields[1]] = int(fields[2], 16) - image.preferred + LOAD_BASE
    return addresses


def check_division(image, address, is_signed):
    machine = Machine(image, bytes(CCM_LENGTH))
    problems = []
    for dividend in EDGES:
        for divisor in EDGES:
            if divisor == 0:
                continue                     # the caller traps before the call
            got = machine.call(address, (divisor, dividend))
            want = expected_division(dividend, divisor, is_signed)
            if got != want:
                problems.append(f"0x{dividend:08X} / 0x{divisor:08X}: (0x{got[0]:08X}, 0x{got[1]:08X}), "
                                f"expected (0x{want[0]:08X}, 0x{want[1]:08X})")
    return problems + machine.strays


def main():
    exe, link_map, sample_path = sys.argv[1:4]
    random_runs = int(sys.argv[4]) if len(sys.argv) > 4 else 20
    results = []

    def report(name, problems):
        results.append(not problems)
        print(f"{'PASS' if not problems else 'FAIL'}: {name}")
        for problem in problems[:20]:
            print(f"  {problem}")

    def guarded(name, check):
        try:
            report(name, check())
        except Failure as failure:
            report(name, [str(failure)])

    pe = pefile.PE(exe)
    report("headers: PE32, machine 0x01C4, subsystem 2, relocations, imports boardio.dll 621 and 622 by ordinal only",
           header_problems(pe))
    try:
        image = Image(exe)
    except Failure as failure:
        report("load at a base other than the preferred one", [str(failure)])
        return 1
    moves = image.relocations
    report(f"relocated from 0x{image.preferred:08X} to 0x{LOAD_BASE:08X}: {moves[REL_HIGHLOW]} words, "
           f"{moves[REL_THUMB_MOV32]} MOVW/MOVT pairs, each pointing into the image",
           [] if moves[REL_THUMB_MOV32] > 0 else ["no MOVW/MOVT pair relocated: the check proves nothing"])

    with open(sample_path, "rb") as f:
        sample = f.read()
    snapshots = [("the sample snapshot", sample), ("all zero", bytes(CCM_LENGTH)), ("all one", b"\xff" * CCM_LENGTH)]
    generator = random.Random(2013)
    snapshots += [(f"random snapshot {n + 1}", generator.randbytes(CCM_LENGTH)) for n in range(random_runs)]
    for name, snapshot in snapshots:
        def gate_run(snapshot=snapshot):
            problems, after = check_gate_run(image, snapshot)
            if not problems:
                # A second run over what the first left changes nothing.
                again, after_again = check_gate_run(image, after)
                problems = [f"second run: {p}" for p in again]
                if after_again != after:
                    problems.append("a second run changed the block")
            return problems
        guarded(f"run over {name}: thirteen gate fields as the gate list says, nothing else", gate_run)
    guarded("621 returns 0: exit code 1, 622 not called, no register touched", lambda: check_map_failure(image))

    helpers = helper_addresses(image, link_map)
    for name, is_signed in (("__rt_udiv", False), ("__rt_sdiv", True)):
        if name not in helpers:
            print(f"note: {name} is not in the image (nothing divides that way)")
            continue
        guarded(f"{name} on the emulated core over the edge values", lambda: check_division(image, helpers[name], is_signed))

    print(f"emulated CE runs: {sum(results)} passed, {len(results) - sum(results)} failed; "
          f"{len(pe.__data__)} bytes, .text {next(s.Misc_VirtualSize for s in pe.sections if s.Name.startswith(b'.text'))} bytes")
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
