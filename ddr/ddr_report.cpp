/*
 * Turns a decoded DDR setup into one of three reports: an indented text tree, tab-separated rows,
 * or JSON. formatReport picks the form, and each form runs in the same order: the two MMDC
 * channels, then the MDSCR writes in the order they were recorded, then the DDR pad writes.
 * Geometry, timings, refresh and command meanings come from the decode helpers. The tree shows
 * every channel with any register written, but gives geometry, timings and refresh only for a
 * channel holding MDCTL or MDCFG0. TSV and JSON list only those timed channels. The small helpers
 * at the top format the numbers and columns that all three forms share.
 */
#include "ddr_report.h"

#include <cstdio>

#include "json_text.h"
#include "printable_text.h"
#include "register_names.h"

namespace ddr {
namespace {

// Fixed-point text with `decimals` digits after the point, e.g. fixed(528.0, 3) gives "528.000"
// and fixed(528e6, 0) gives "528000000".
std::string fixed(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Always "0x" and eight uppercase hex digits, ten characters. commandText relies on that fixed
// width when it cuts the string.
std::string hex8(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// A one-bit field prints as "15", a wider one as "hi:lo", e.g. "31:24".
std::string bitsText(const TimingField& f) {
    return f.hi == f.lo ? std::to_string(f.hi) : std::to_string(f.hi) + ":" + std::to_string(f.lo);
}

// Left-justifies to a column. Text already as long as `width` or longer is kept whole, so that
// row's later columns shift right.
std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// 0 ohms is the code's way of saying the termination or drive is switched off.
std::string ohmsText(std::uint32_t ohms) { return ohms == 0 ? "off" : std::to_string(ohms) + " ohm"; }

// Names for the TSV and JSON command column. PrechargeAll and ForcedPrechargeAll both give
// "precharge-all", so those rows do not tell the two apart. The return after the switch covers
// values outside the enum.
const char* commandName(ScrCommand::Kind kind) {
    switch (kind) {
        case ScrCommand::None: return "none";
        case ScrCommand::PrechargeAll: return "precharge-all";
        case ScrCommand::AutoRefresh: return "auto-refresh";
        case ScrCommand::LoadModeRegister: return "load-mode-register";
        case ScrCommand::ZqCalibration: return "zq-calibration";
        case ScrCommand::ForcedPrechargeAll: return "precharge-all";
        case ScrCommand::Other: return "other";
    }
    return "other";
}

// One MDSCR write in words: "MR0 to CS0: cas_latency 8, ...", "ZQ calibration
// (long) to CS1", "CON_REQ set", "CON_REQ cleared".
std::string commandText(const ScrCommand& c) {
    // Built for every kind, though the None case (CON_REQ alone) does not use it.
    const std::string cs = " to CS" + std::to_string(c.cs);
    switch (c.kind) {
        case ScrCommand::None:
            return c.conReq ? "CON_REQ set" : "CON_REQ cleared";
        case ScrCommand::LoadModeRegister: {
            // substr(6) keeps the last four of hex8's eight digits, the operand's low 16 bits. For
            // example, operand 0x0A30 shows as "(0A30)".
            std::string text = "MR" + std::to_string(c.mr) + cs + " (" + hex8(c.operand).substr(6) + "):";
            for (const ModeField& f : decodeModeRegister(c.mr, c.operand)) text += " " + f.name + " " + f.value + ",";
            // Drops the comma after the last field. If decodeModeRegister gives no fields, this
            // drops the colon instead, leaving e.g. "MR3 to CS0 (0000)".
            text.pop_back();
            return text;
        }
        case ScrCommand::ZqCalibration:
            // Operand bit 10 (A10 of the ZQ command) chooses long calibration over short.
            return std::string("ZQ calibration (") + ((c.operand >> 10) & 1 ? "long" : "short") + ")" + cs;
        case ScrCommand::PrechargeAll:
        case ScrCommand::ForcedPrechargeAll:
            return "precharge-all" + cs;
        case ScrCommand::AutoRefresh:
            return "auto-refresh" + cs;
        case ScrCommand::Other:
            break;
    }
    // Other and any unknown kind end here.
    return "reserved command" + cs;
}

// A delay of `raw` 1/256 clocks (plus half clocks and whole clocks) in ns.
std::string delayText(double clocks, double clockHz) {
    // The ns figure is clocks over the clock rate. For example, 0.5 clocks at 528 MHz gives "0.500
    // clocks (0.947 ns)".
    return fixed(clocks, 3) + " clocks (" + fixed(clocks * 1e9 / clockHz, 3) + " ns)";
}

// One per-byte delay: the register it came from, a "byte N" label, and the delay in clocks.
struct Calibration {
    const char* reg;
    std::string byte;
    double clocks;
};

// The calibration registers as per-byte delays: write levelling (whole
// cycles, half cycle, 1/256 steps), DQS gating (half cycles, 1/256 steps),
// read and write delay lines (1/256 steps).
std::vector<Calibration> calibrations(const ChannelRegisters& r) {
    std::vector<Calibration> out;
    // Extracts bits hi:lo of v, e.g. bits(0x0140, 8, 8) is 1.
    const auto bits = [](std::uint32_t v, unsigned hi, unsigned lo) { return (v >> lo) & ((1u << (hi - lo + 1)) - 1u); };
    for (int i = 0; i < 2; ++i) {
        const char* reg = i == 0 ? "MPWLDECTRL0" : "MPWLDECTRL1";
        if (!r.has(reg)) continue;
        const std::uint32_t v = r.get(reg);
        for (int half = 0; half < 2; ++half) {
            // Each 32-bit register carries two bytes, the low half and the high half (lo 16). So
            // register 0 gives bytes 0 and 1, and register 1 gives bytes 2 and 3.
            const unsigned lo = half * 16;
            // Whole cycles in bits 10:9, a half cycle in bit 8, and 1/256 steps in bits 6:0. For
            // example, a half of 0x0140 is 0 + 0.5 + 64/256 = 0.75 clocks.
            const double clocks = bits(v, lo + 10, lo + 9) + bits(v, lo + 8, lo + 8) * 0.5 + bits(v, lo + 6, lo) / 256.0;
            out.push_back({reg, "byte " + std::to_string(i * 2 + half), clocks});
        }
    }
    for (int i = 0; i < 2; ++i) {
        const char* reg = i == 0 ? "MPDGCTRL0" : "MPDGCTRL1";
        if (!r.has(reg)) continue;
        const std::uint32_t v = r.get(reg);
        for (int half = 0; half < 2; ++half) {
            const unsigned lo = half * 16;
            // Half cycles in bits 11:8 and 1/256 steps in bits 6:0. For example, 0x0320 is 3 x 0.5
            // + 32/256 = 1.625 clocks.
            const double clocks = bits(v, lo + 11, lo + 8) * 0.5 + bits(v, lo + 6, lo) / 256.0;
            out.push_back({reg, "byte " + std::to_string(i * 2 + half), clocks});
        }
    }
    for (const char* reg : {"MPRDDLCTL", "MPWRDLCTL"}) {
        if (!r.has(reg)) continue;
        const std::uint32_t v = r.get(reg);
        // Four bytes at 8-bit strides, 7 bits each. A byte of 0x40 reads as 64/256 = 0.25 clocks.
        for (int b = 0; b < 4; ++b) out.push_back({reg, "byte " + std::to_string(b), bits(v, b * 8 + 6, b * 8) / 256.0});
    }
    return out;
}

// Comma-separated list. An empty vector gives an empty string.
std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

// REF_SEL 3 and the case of REF_SEL 2 with a REF_CNT of 0 have no interval to show. Every other
// case prints the interval decodeRefresh worked out.
std::string refreshText(const Refresh& ref) {
    if (ref.refSel == 3) return "REF_SEL 3 is reserved";
    if (ref.refSel == 2 && ref.refCnt == 0) return "no refresh period (REF_CNT 0)";
    return "a refresh every " + fixed(ref.intervalUs, 3) + " us";
}

// A channel counts as used if any of its registers was written, calibration alone included.
bool channelUsed(const ChannelRegisters& r) { return r.written.any(); }
// The timing and geometry registers: channel 1 of a 64-bit bus is run by
// channel 0's and often has calibration registers only.
bool channelTimed(const ChannelRegisters& r) { return r.has("MDCTL") || r.has("MDCFG0"); }

// tCK is the period at the reported clock, e.g. 528 MHz gives 1.894 ns.
std::string treeReport(const ReportInput& in) {
    std::string out = "DDR setup of " + printableText(in.source) + " at " + fixed(in.clockHz / 1e6, 3) + " MHz (" + in.clockFrom +
                      "), tCK " + fixed(1e9 / in.clockHz, 3) + " ns\n";
    for (int ch = 0; ch < 2; ++ch) {
        const ChannelRegisters& r = in.setup.channel[ch];
        if (!channelUsed(r)) continue;
        // The register-name prefix for the channel, printed with a trailing "*" to stand for all
        // its registers.
        const std::string prefix = channelRegisterName(ch, "");
        out += "\nChannel " + std::to_string(ch) + " (" + prefix + "*)\n";
        const Geometry g = decodeGeometry(r);
        // Geometry, timings, refresh and the reset list appear only for a timed channel. "Other
        // settings" and calibration follow for every used channel.
        if (channelTimed(r)) {
        out += "  Geometry\n";
        out += "    type             " + std::string(g.ddr3 ? "DDR3" : "LPDDR2") + "\n";
        out += "    bus width        " + std::to_string(g.busWidth) + " bits\n";
        out += "    chip selects     " + std::to_string(g.chipSelects) + "\n";
        out += "    rows x columns   " + std::to_string(g.rowBits) + " x " + std::to_string(g.columnBits) + " bits, " +
               std::to_string(g.banks) + " banks\n";
        out += "    burst length     " + std::to_string(g.burstLength) + "\n";
        out += "    size             " + std::to_string(g.csMiB) + " MiB per chip select, " + std::to_string(g.totalMiB) +
               " MiB in all\n";
        out += "    CS0_END          " + std::to_string(g.cs0End) + " (CS0 ends at " + std::to_string(g.cs0EndMiB) +
               " MiB from address 0)\n";
        out += "    address mirror   " + std::string(g.mirror ? "on" : "off") + ", bank interleave " +
               (g.bankInterleave ? "on" : "off") + "\n";
        out += "  Timings\n    " + padded("name", 14) + padded("register", 10) + padded("bits", 7) + padded("raw", 6) +
               padded("clocks", 8) + "ns\n";
        for (const TimingValue& t : decodeTimings(r, in.clockHz)) {
            out += "    " + padded(t.field->name, 14) + padded(t.field->reg, 10) + padded(bitsText(*t.field), 7) +
                   padded(std::to_string(t.raw), 6) + padded(std::to_string(t.clocks), 8) + fixed(t.ns, 2) + "\n";
        }
        const Refresh ref = decodeRefresh(r, in.clockHz);
        out += "  Refresh\n    REF_SEL " + std::to_string(ref.refSel) + ", REFR " + std::to_string(ref.refr) +
               ", REF_CNT " + std::to_string(ref.refCnt) + ": " + refreshText(ref) + "\n";
        const std::vector<std::string> reset = registersFromReset(r);
        // Registers the decode reads at their reset values, because the setup never wrote them.
        if (!reset.empty()) out += "  At their reset values (not written): " + joined(reset) + "\n";
        }
        out += "  Other settings\n";
        // Read before the has() test, but the line is printed only when the register was written.
        // It gives four per-byte ODT resistances and the enable field.
        const std::uint32_t odt = r.get("MPODTCTRL");
        if (r.has("MPODTCTRL")) out += "    MPODTCTRL    " + hex8(odt) + "  ODT " + ohmsText(odtResistanceOhms(rawOf(kOdt0Res, odt))) + " / " +
               ohmsText(odtResistanceOhms(rawOf(kOdt1Res, odt))) + " / " + ohmsText(odtResistanceOhms(rawOf(kOdt2Res, odt))) +
               " / " + ohmsText(odtResistanceOhms(rawOf(kOdt3Res, odt))) + " (bytes 0-3), enables " +
               std::to_string(rawOf(kOdtEnables, odt)) + "\n";
        const std::uint32_t zq = r.get("MPZQHWCTRL");
        // Indexed by the raw ZQ mode field, so that field must give 0 to 3.
        static const char* const kZqModes[4] = {"off", "on self-refresh exit", "periodic", "periodic and on self-refresh exit"};
        if (r.has("MPZQHWCTRL")) out += "    MPZQHWCTRL   " + hex8(zq) + "  ZQ " + kZqModes[rawOf(kZqMode, zq)] + "\n";
        const std::uint32_t apsr = r.get("MAPSR");
        // Power saving is on when the disable bit is 0. Its idle time is the timer field in units
        // of 64 clocks, e.g. 16 gives "16 x 64 clocks idle".
        if (r.has("MAPSR")) out += "    MAPSR        " + hex8(apsr) + "  automatic power saving " +
               (rawOf(kPowerSaveDisable, apsr) ? "off" : "on, after " + std::to_string(rawOf(kPowerSaveTimer, apsr)) + " x 64 clocks idle") + "\n";
        // These registers are shown as raw hex only, each if written.
        for (const char* reg : {"MDPDC", "MDOR", "MDRWD", "MPMUR0", "MPWLGCR", "MPRDDLHWCTL", "MPWRDLHWCTL", "MPZQLP2CTL"})
            if (r.has(reg)) out += "    " + padded(reg, 13) + hex8(r.get(reg)) + "\n";
        const std::vector<Calibration> cal = calibrations(r);
        // The per-bit DQ delay registers are listed only inside this block. A channel that has
        // them but none of the calibration registers above does not show them.
        if (!cal.empty()) {
            out += "  Calibration\n";
            for (const Calibration& c : cal)
                out += "    " + padded(c.reg, 13) + hex8(r.get(c.reg)) + "  " + c.byte + " " + delayText(c.clocks, in.clockHz) + "\n";
            for (const char* reg : {"MPRDDQBY0DL", "MPRDDQBY1DL", "MPRDDQBY2DL", "MPRDDQBY3DL", "MPWRDQBY0DL", "MPWRDQBY1DL",
                                    "MPWRDQBY2DL", "MPWRDQBY3DL"})
                if (r.has(reg)) out += "    " + padded(reg, 13) + hex8(r.get(reg)) + "\n";
        }
    }
    // Recorded order matters here: it is the order the commands reach the DDR devices.
    if (!in.setup.scr.empty()) {
        out += "\nMDSCR commands, in order\n";
        for (const ScrWrite& w : in.setup.scr)
            out += "  " + channelRegisterName(w.channel, "MDSCR") + " " + hex8(w.value) + "  " + commandText(decodeScr(w.value)) + "\n";
    }
    if (in.setup.padWritten.any()) {
        out += "\nDDR pads\n";
        for (std::size_t i = 0; i < ddrregs::kDdrPadCount; ++i) {
            if (!in.setup.padWritten[i]) continue;
            const std::uint32_t v = in.setup.pad[i];
            // DDR_SEL is shown only on the DDR_TYPE group pad, the one whose name contains
            // "DDR_TYPE".
            out += "  " + padded(ddrregs::kDdrPads[i].name, 42) + hex8(v) + "  drive " + ohmsText(padDriveOhms(v)) + ", ODT " +
                   ohmsText(padOdtOhms(v)) + ", input " + (rawOf(kPadDdrInput, v) ? "differential" : "CMOS") +
                   (std::string_view(ddrregs::kDdrPads[i].name).find("DDR_TYPE") != std::string_view::npos
                        ? ", DDR_SEL " + std::to_string(rawOf(kPadDdrSel, v))
                        : "") + "\n";
        }
    }
    return out;
}

// Eight columns. A field that does not apply to a row is left empty, so every row keeps seven
// tabs.
std::string tsvReport(const ReportInput& in) {
    std::string out = "channel\tsection\tname\tregister\tbits\traw\tclocks\tns\n";
    for (int ch = 0; ch < 2; ++ch) {
        const ChannelRegisters& r = in.setup.channel[ch];
        if (!channelTimed(r)) continue;
        const std::string c = std::to_string(ch);
        const Geometry g = decodeGeometry(r);
        const auto geo = [&](const char* name, std::uint64_t v) { out += c + "\tgeometry\t" + name + "\t\t\t" + std::to_string(v) + "\t\t\n"; };
        geo("row_bits", g.rowBits);
        geo("column_bits", g.columnBits);
        geo("banks", g.banks);
        geo("bus_width", g.busWidth);
        geo("chip_selects", g.chipSelects);
        geo("burst_length", g.burstLength);
        geo("size_mib", g.totalMiB);
        for (const TimingValue& t : decodeTimings(r, in.clockHz))
            out += c + "\ttiming\t" + t.field->name + "\t" + t.field->reg + "\t" + bitsText(*t.field) + "\t" +
                   std::to_string(t.raw) + "\t" + std::to_string(t.clocks) + "\t" + fixed(t.ns, 3) + "\n";
        const Refresh ref = decodeRefresh(r, in.clockHz);
        // REF_SEL (bits 15:14) and REFR (bits 13:11) are joined into one 5-bit raw value for bits
        // 15:11, e.g. REF_SEL 1 and REFR 3 give 11. The ns column holds the interval in ns, e.g.
        // 7.8 us gives 7800.000.
        out += c + "\trefresh\tinterval_us\tMDREF\t15:11\t" + std::to_string(ref.refSel << 3 | ref.refr) + "\t\t" +
               fixed(ref.intervalUs * 1000, 3) + "\n";
        // The register's own value is given in the raw column, in hex.
        for (const std::string& reg : registersFromReset(r))
            out += c + "\treset\t" + reg + "\t" + reg + "\t31:0\t" + hex8(r.get(reg.c_str())) + "\t\t\n";
    }
    // Command rows use commandName, so the two precharge kinds share one name here.
    for (const ScrWrite& w : in.setup.scr)
        out += std::to_string(w.channel) + "\tcommand\t" + commandName(decodeScr(w.value).kind) + "\tMDSCR\t31:0\t" +
               hex8(w.value) + "\t\t\n";
    // Pad rows leave the channel column empty.
    for (std::size_t i = 0; i < ddrregs::kDdrPadCount; ++i)
        if (in.setup.padWritten[i])
            out += "\tpad\t" + std::string(ddrregs::kDdrPads[i].name) + "\t\t\t" + hex8(in.setup.pad[i]) + "\t\t\n";
    return out;
}

std::string jsonReport(const ReportInput& in) {
    // The first channel written is the one the top-level object describes;
    // "channels" lists each.
    std::string out = "{\n  \"schema_version\": " + std::to_string(kSchemaVersion) + ",\n  \"source\": " +
                      jsonQuoted(in.source) + ",\n  \"clock_hz\": " + fixed(in.clockHz, 0) + ",\n  \"clock_from\": " +
                      jsonQuoted(in.clockFrom) + ",\n  \"channels\": [";
    bool firstChannel = true;
    for (int ch = 0; ch < 2; ++ch) {
        const ChannelRegisters& r = in.setup.channel[ch];
        // Only timed channels go into "channels". firstChannel is set only after one is written,
        // so the commas fall between entries, never before the first.
        if (!channelTimed(r)) continue;
        const Geometry g = decodeGeometry(r);
        out += std::string(firstChannel ? "" : ",") + "\n    {\"channel\": " + std::to_string(ch) + ",\n     \"geometry\": {" +
               "\"ddr_type\": " + (g.ddr3 ? "\"DDR3\"" : "\"LPDDR2\"") + ", \"row_bits\": " + std::to_string(g.rowBits) +
               ", \"column_bits\": " + std::to_string(g.columnBits) + ", \"banks\": " + std::to_string(g.banks) +
               ", \"bus_width\": " + std::to_string(g.busWidth) + ", \"chip_selects\": " + std::to_string(g.chipSelects) +
               ", \"burst_length\": " + std::to_string(g.burstLength) + ", \"size_mib\": " + std::to_string(g.totalMiB) +
               ", \"cs0_end\": " + std::to_string(g.cs0End) + ", \"address_mirror\": " + (g.mirror ? "true" : "false") +
               ", \"bank_interleave\": " + (g.bankInterleave ? "true" : "false") + "},\n     \"timings\": {";
        bool first = true;
        for (const TimingValue& t : decodeTimings(r, in.clockHz)) {
            out += std::string(first ? "" : ",") + "\n       " + jsonQuoted(t.field->name) + ": {\"clocks\": " +
                   std::to_string(t.clocks) + ", \"ns\": " + fixed(t.ns, 3) + ", \"register\": " +
                   jsonQuoted(channelRegisterName(ch, t.field->reg)) + ", \"bits\": " + jsonQuoted(bitsText(*t.field)) +
                   ", \"raw\": " + std::to_string(t.raw) + "}";
            first = false;
        }
        const Refresh ref = decodeRefresh(r, in.clockHz);
        out += "},\n     \"refresh\": {\"ref_sel\": " + std::to_string(ref.refSel) + ", \"refr\": " + std::to_string(ref.refr) +
               ", \"ref_cnt\": " + std::to_string(ref.refCnt) + ", \"interval_us\": " + fixed(ref.intervalUs, 4) +
               "},\n     \"from_reset\": [";
        const std::vector<std::string> reset = registersFromReset(r);
        // Register names left at their reset values, as a JSON array of strings.
        for (std::size_t i = 0; i < reset.size(); ++i) out += (i ? ", " : "") + jsonQuoted(reset[i]);
        out += "]}";
        firstChannel = false;
    }
    out += "\n  ],\n  \"commands\": [";
    bool first = true;
    for (const ScrWrite& w : in.setup.scr) {
        const ScrCommand c = decodeScr(w.value);
        // The value is a decimal JSON number, not hex text. "text" holds the same wording as the
        // tree report.
        out += std::string(first ? "" : ",") + "\n    {\"channel\": " + std::to_string(w.channel) + ", \"value\": " +
               std::to_string(w.value) + ", \"command\": " + jsonQuoted(commandName(c.kind)) + ", \"con_req\": " +
               (c.conReq ? "true" : "false") + ", \"cs\": " + std::to_string(c.cs) + ", \"text\": " +
               jsonQuoted(commandText(c)) + "}";
        first = false;
    }
    out += "\n  ],\n  \"pads\": [";
    first = true;
    for (std::size_t i = 0; i < ddrregs::kDdrPadCount; ++i) {
        if (!in.setup.padWritten[i]) continue;
        const std::uint32_t v = in.setup.pad[i];
        // Pad values and their drive and ODT resistances as numbers. A 0 ohm figure is the off
        // case that ohmsText prints as "off".
        out += std::string(first ? "" : ",") + "\n    {\"register\": " + jsonQuoted(ddrregs::kDdrPads[i].name) +
               ", \"value\": " + std::to_string(v) + ", \"drive_ohm\": " + std::to_string(padDriveOhms(v)) +
               ", \"odt_ohm\": " + std::to_string(padOdtOhms(v)) + "}";
        first = false;
    }
    out += "\n  ]";
    // The first channel's geometry and timings at the top, as most boards run
    // the two channels as one.
    const int main = channelTimed(in.setup.channel[0]) ? 0 : 1;
    const ChannelRegisters& r = in.setup.channel[main];
    const Geometry g = decodeGeometry(r);
    out += ",\n  \"geometry\": {\"row_bits\": " + std::to_string(g.rowBits) + ", \"column_bits\": " +
           std::to_string(g.columnBits) + ", \"banks\": " + std::to_string(g.banks) + ", \"bus_width\": " +
           std::to_string(g.busWidth) + ", \"chip_selects\": " + std::to_string(g.chipSelects) + ", \"burst_length\": " +
           std::to_string(g.burstLength) + ", \"size_mib\": " + std::to_string(g.totalMiB) + "},\n  \"timings\": {";
    first = true;
    for (const TimingValue& t : decodeTimings(r, in.clockHz)) {
        out += std::string(first ? "" : ",") + "\n    " + jsonQuoted(t.field->name) + ": {\"clocks\": " +
               std::to_string(t.clocks) + ", \"ns\": " + fixed(t.ns, 3) + ", \"register\": " +
               jsonQuoted(channelRegisterName(main, t.field->reg)) + ", \"bits\": " + jsonQuoted(bitsText(*t.field)) +
               ", \"raw\": " + std::to_string(t.raw) + "}";
        first = false;
    }
    out += "\n  }\n}\n";
    return out;
}

}  // namespace

// The empty string is returned only for a value outside the three forms.
std::string formatReport(const ReportInput& input, ReportForm form) {
    switch (form) {
        case ReportForm::Tree: return treeReport(input);
        case ReportForm::Tsv: return tsvReport(input);
        case ReportForm::Json: return jsonReport(input);
    }
    return {};
}

}  // namespace ddr
