#!/usr/bin/python3
"""Every JSON output of bootinspect and clocksummary, over a spread of inputs
(each register file form, both wirings, --clock, broken limits, --diff with
and without differences, --plan exact, approximated and held back; boot images with and without an IVT, with each DCD
command kind, the .imx layout, a partition table), validated against its
schema with Debian's python3-jsonschema; and the same documents with a
required field removed, or another schema_version, refused.

  validate_outputs.py --schemas DIR --samples DIR BOOTSMITH BOOTINSPECT DCDCOMPILE CLOCKSUMMARY [DDRSUMMARY]

With DDRSUMMARY, its decode of the sample board DCD and of a planned DCD too.
"""
import argparse
import copy
import json
import os
import random
import struct
import subprocess
import sys
import tempfile

try:
    import jsonschema
except ImportError:
    sys.exit("validate_outputs: python3-jsonschema is not installed (scripts/test.sh installs it)")


def run(args, statuses=(0, 1)):
    done = subprocess.run(args, capture_output=True, text=True)
    if done.returncode not in statuses:
        sys.exit(f"validate_outputs: {' '.join(args)} exited {done.returncode}: {done.stderr}")
    return json.loads(done.stdout)


def image_with_dcd(dcd_commands, total=8192, at=0x400, imx=False):
    """A boot image: IVT at `at`, boot data after it, a DCD block of the given
    commands (each already tagged), entry past the boot area."""
    image = bytearray(total)
    start = 0x10000000
    self_address = start + (0 if imx else at)
    ivt_offset = 0 if imx else at
    dcd_offset = ivt_offset + 0x30
    dcd = b"".join(dcd_commands)
    header = struct.pack(">BHB", 0xD2, 4 + len(dcd), 0x40)
    ivt = struct.pack("<8I", 0x402000D1, start + 0x1000, 0, self_address + 0x30, self_address + 0x20,
                      self_address, 0, 0)
    image[ivt_offset:ivt_offset + 32] = ivt
    image[ivt_offset + 0x20:ivt_offset + 0x2C] = struct.pack("<3I", start, total, 0)
    image[dcd_offset:dcd_offset + 4 + len(dcd)] = header + dcd
    return bytes(image)


def plugin_image(total=0x3000):
    """A plugin image for SD: the first IVT runs the plugin (no DCD, a csf
    pointer at the file's end), the second IVT at 0x100 boots the rest."""
    image = bytearray(total)
    first, second = 0x00907400, 0x177F0100
    image[0:32] = struct.pack("<8I", 0x402000D1, first + 0x2C, 0, 0, first + 0x20, first, first - 0x400 + total, 0)
    image[0x20:0x2C] = struct.pack("<3I", first - 0x400, 0x10000, 1)
    image[0x100:0x120] = struct.pack("<8I", 0x402000D1, second + 0x800, 0, 0, second + 0x20, second, 0, 0)
    image[0x120:0x12C] = struct.pack("<3I", second - 0x500, total + 0x400, 0)
    return bytes(image)


def command(tag, parameter, words):
    return struct.pack(">BHB", tag, 4 + 4 * len(words), parameter) + b"".join(struct.pack(">I", w) for w in words)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--schemas", required=True)
    parser.add_argument("--samples", required=True)
    parser.add_argument("programs", nargs="+")
    options = parser.parse_args()
    if len(options.programs) not in (4, 5):
        sys.exit("validate_outputs: give BOOTSMITH BOOTINSPECT DCDCOMPILE CLOCKSUMMARY [DDRSUMMARY]")
    bootsmith, bootinspect, dcdcompile, clocksummary = options.programs[:4]
    ddrsummary = options.programs[4] if len(options.programs) == 5 else None

    schemas = {}
    for name in ("bootinspect", "clocksummary", "clocksummary-diff", "clocksummary-plan", "ddrsummary"):
        with open(os.path.join(options.schemas, name + ".schema.json")) as f:
            schema = json.load(f)
        jsonschema.Draft202012Validator.check_schema(schema)
        schemas[name] = jsonschema.Draft202012Validator(schema)

    documents = []  # (schema name, what, document)
    with tempfile.TemporaryDirectory() as work:
        def path(name, data=None):
            p = os.path.join(work, name)
            if data is not None:
                with open(p, "wb") as f:
                    f.write(data)
            return p

        sample = os.path.join(options.samples, "ccm-sample.bin")
        dcd_text = os.path.join(options.samples, "sample-dcd.txt")
        settings = path("what-if.txt", b"CBCDR 0x00018D00\nCCGR1 0x0030FC00\nPLL_SYS 0x2000\n")
        noise = random.Random(27)
        broken = path("random.bin", bytes(noise.getrandbits(8) for _ in range(4096)))

        # clocksummary --format=json: each form, both wirings, a selection, limits broken.
        for what, args in [
            ("snapshot", [sample]),
            ("snapshot, model wiring", ["--wiring=model", sample]),
            ("settings text", [settings]),
            ("DCD text", [dcd_text]),
            ("binary DCD", [os.path.join(options.samples, "sample.dcd")]),
            ("--clock", ["--clock=ARM", "--clock=*PFD*", sample]),
            ("random registers (broken limits)", [broken]),
        ]:
            documents.append(("clocksummary", what, run([clocksummary, "--format=json"] + args)))

        # --diff --format=json: differences, none, and across wirings.
        for what, args in [
            ("--diff", [sample, settings]),
            ("--diff, model wiring", ["--wiring=model", sample, broken]),
            ("--diff, nothing differs", [sample, sample]),
        ]:
            documents.append(("clocksummary-diff", what, run([clocksummary, "--diff", "--format=json"] + args)))

        # --plan --format=json: exact, approximated, with the PLLs, held back
        # by a running clock, a clock output.
        for what, args in [
            ("--plan, exact", ["--plan", "USDHC3_CLK=99MHz", sample]),
            ("--plan, two targets, one approximated", ["--plan", "UART_SERIAL_CLK=7MHz", "--plan", "USDHC3_CLK=99MHz",
                                                       sample]),
            ("--plan --allow-pll", ["--plan", "SSI1_CLK=11.2896MHz", "--allow-pll", sample]),
            ("--plan, would move a running clock", ["--plan", "ECSPI2_CLK=30MHz", sample]),
            ("--plan, a clock output", ["--plan", "CLKO1=16.5MHz", settings]),
            ("--plan, 0 Hz", ["--plan", "USDHC3_CLK=0", "--plan", "APBHDMA_CLK=99MHz", sample]),
        ]:
            documents.append(("clocksummary-plan", what, run([clocksummary, "--format=json"] + args)))

        # bootinspect --json: a header bootsmith creates, each DCD command
        # kind, the .imx layout, no IVT, a broken DCD, a given device offset.
        created = path("created.nb0", bytes(65536))
        subprocess.run([bootsmith, created, os.path.join(options.samples, "sample.dcd")], capture_output=True,
                       check=True)
        every_kind = [
            command(0xCC, 0x04, [0x020C4014, 0x00018D00, 0x020C406C, 0x0030FC00]),
            command(0xCC, 0x1C, [0x020C4014, 0x00000100]),      # set bits
            command(0xCF, 0x04, [0x020C4048, 0x00000001]),      # check-data: address, mask
            command(0xCF, 0x1C, [0x020C4048, 0x00000001, 16]),  # with a count
            command(0xC0, 0x00, []),                            # no-op
            command(0xB2, 0x1E, [0x00000001, 0x00000002]),      # unlock
            command(0xEE, 0x00, []),                            # unknown: the walk stops
        ]
        for what, name, data, extra in [
            ("created by bootsmith", "created.nb0", None, []),
            ("every DCD command kind", "kinds.nb0", image_with_dcd(every_kind), []),
            (".imx layout", "u-boot.imx", image_with_dcd(every_kind[:1], imx=True), []),
            ("no IVT", "blank.nb0", bytes(8192), []),
            ("DCD with a bad width", "width.nb0", image_with_dcd([command(0xCC, 0x03, [0x020C4014, 1])]), []),
            ("--device-offset", "offset.nb0", image_with_dcd(every_kind[:1]), ["--device-offset", "0x400"]),
            ("short file", "short.nb0", b"\xD1\x00\x20\x40", []),
            ("plugin with its second IVT", "plugin.imx", plugin_image(), []),
        ]:
            file = path(name, data) if data is not None else path(name)
            documents.append(("bootinspect", what, run([bootinspect, file, "--json"] + extra)))
        # Signed images: the CSF decoded, and the verdict with --srk-hash
        # (authentic, and the SRK table against another PKI's fuses).
        signed = os.path.join(options.samples, os.pardir, "bootimage", "tests", "signed")
        for what, name, extra in [
            ("signed .imx", "imx-2048.imx", []),
            ("signed .imx, authentic", "imx-2048.imx", ["--srk-hash", os.path.join(signed, "srk-fuse-2048.bin")]),
            ("signed nb0, other fuses", "nb0-4096.nb0", ["--srk-hash", os.path.join(signed, "srk-fuse-2048.bin")]),
        ]:
            documents.append(("bootinspect", what, run([bootinspect, os.path.join(signed, name), "--json"] + extra)))

        if ddrsummary:
            board = os.path.join(options.samples, "ddr-board-dcd.txt")
            part = os.path.join(options.samples, "ddr-part.txt")
            documents.append(("ddrsummary", "board DCD", run([ddrsummary, board, "--format=json"])))
            documents.append(("ddrsummary", "board DCD at 400 MHz",
                              run([ddrsummary, board, "--format=json", "--clock", "400MHz"])))
            documents.append(("ddrsummary", "plan", run([ddrsummary, "--plan", part, "--format=json"])))

    failures = 0
    for schema, what, document in documents:
        errors = list(schemas[schema].iter_errors(document))
        for error in errors[:3]:
            print(f"FAIL {schema} ({what}): {error.message} at {list(error.absolute_path)}")
        failures += bool(errors)

    # The same documents broken: a required field gone, another version.
    def objects_of(document):
        return document if isinstance(document, list) else [document]

    refused = 0
    for schema, what, document in documents:
        objects = objects_of(document)
        if not objects:
            continue
        for field in schemas[schema].schema.get("required") or schemas[schema].schema["items"]["required"]:
            spoiled = copy.deepcopy(document)
            del objects_of(spoiled)[0][field]
            if schemas[schema].is_valid(spoiled):
                print(f"FAIL {schema} ({what}): still valid without \"{field}\"")
                failures += 1
            refused += 1
        spoiled = copy.deepcopy(document)
        objects_of(spoiled)[-1]["schema_version"] = 2
        if schemas[schema].is_valid(spoiled):
            print(f"FAIL {schema} ({what}): still valid with schema_version 2")
            failures += 1
        refused += 1

    print(f"{len(documents)} outputs validated against their schemas; {refused} spoiled copies tried")
    print(f"{len(documents) + refused - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
