/*
 * Checks a decoded DDR controller setup against a DDR3 part's figures and the board, and returns
 * each mismatch as a line naming the register, the field and what is wrong. checkDdr builds one
 * Checker and runs the timing, geometry and refresh checks for each channel that has MDCFG0 or
 * MDCTL. It then checks the mode-register commands and the command sequence in the MDSCR writes,
 * once. Timings come from decodeTimings at the given clock and are compared with each minimum
 * rounded up to whole clocks. ddrNotes separately reports memory that reaches past the address
 * space.
 */
#include "ddr_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "ddr3_speed_bins.h"

namespace ddr {
namespace {

// Two decimals and the unit, so 1.5 becomes "1.50 ns".
std::string ns(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f ns", value);
    return text;
}

// A part's minimum: at least `clocks` clocks and `ps` picoseconds.
struct Minimum {
    // Either part may be 0: tCL carries only picoseconds, while tDLLK and CWL carry only clocks.
    long clocks;
    long ps;
    std::string what;  // where the figure comes from
};

struct Checker {
    const DdrSetup& setup;
    double clockHz;
    const DdrDescription& part;
    std::vector<std::string> findings;

    // This is the clock period in ps; clockHz must not be zero. At 528 MHz it is about 1893.9 ps,
    // so 13125 ps is 6.93 clocks and becomes 7. The 1e-6 keeps an exact multiple, such as 15000 ps
    // at 400 MHz (6.0 clocks), from rounding up to 7 through floating error.
    double tckPs() const { return 1e12 / clockHz; }
    // ps rounded up to whole clocks (a hair of tolerance for the decimal figures).
    long toClocks(long ps) const { return static_cast<long>(std::ceil(ps / tckPs() - 1e-6)); }
    // Overrides are in ns, so a tRFC entry of 300 gives 300000 ps in place of the JEDEC figure.
    // tDLLK reads its override as clocks instead.
    long psOr(const char* name, long jedecPs) const {
        const auto it = part.jedecOverrides.find(name);
        return it == part.jedecOverrides.end() ? jedecPs : std::lround(it->second * 1000);
    }

    std::optional<Minimum> minimumOf(std::string_view name) const {
        // Part timings such as tAa are multiplied by 10 to give ps, so a tAa of 1375 is 13.75 ns.
        // tRFC is 110, 160 or 260 ns for 1, 2 or 4 Gb, and 350 ns for any other density.
        const long tck = std::lround(tckPs());
        const long trfcNs = part.densityGb == 1 ? 110 : part.densityGb == 2 ? 160 : part.densityGb == 4 ? 260 : 350;
        if (name == "tCL") return Minimum{0, static_cast<long>(part.tAa) * 10, "the part's tAA"};
        if (name == "tRCD") return Minimum{0, static_cast<long>(part.tRcd) * 10, "the part's tRCD"};
        if (name == "tRP") return Minimum{0, static_cast<long>(part.tRp) * 10, "the part's tRP"};
        if (name == "tRC") return Minimum{0, static_cast<long>(part.tRc) * 10, "the part's tRC"};
        if (name == "tRAS") return Minimum{0, static_cast<long>(part.tRas) * 10, "the part's tRAS"};
        if (name == "tRFC") return Minimum{0, psOr("tRFC", trfcNs * 1000), "tRFC for " + std::to_string(part.densityGb) + " Gb"};
        // tXS and tXPR use the same tRFC + 10 ns figure, 270 ns at 4 Gb, but each takes its own
        // override.
        if (name == "tXS") return Minimum{5, psOr("tXS", (trfcNs + 10) * 1000), "max(5 clocks, tRFC + 10 ns)"};
        if (name == "tXPR") return Minimum{5, psOr("tXPR", (trfcNs + 10) * 1000), "max(5 clocks, tRFC + 10 ns)"};
        if (name == "tXP") return Minimum{3, psOr("tXP", txpPs(part.speed)), "max(3 clocks, tXP)"};
        if (name == "tXPDLL") return Minimum{10, psOr("tXPDLL", 24000), "max(10 clocks, 24 ns)"};
        if (name == "tCKE") return Minimum{3, psOr("tCKE", tckePs(part.speed)), "max(3 clocks, tCKE)"};
        if (name == "tCKSRE" || name == "tCKSRX") return Minimum{5, psOr(std::string(name).c_str(), 10000), "max(5 clocks, 10 ns)"};
        if (name == "tWR") return Minimum{0, psOr("tWR", 15000), "tWR 15 ns"};
        if (name == "tRTP" || name == "tWTR") return Minimum{4, psOr(std::string(name).c_str(), 7500), "max(4 clocks, 7.5 ns)"};
        if (name == "tMRD") return Minimum{12, psOr("tMRD", 15000), "tMOD max(12 clocks, 15 ns)"};
        if (name == "tDLLK") {
            const auto it = part.jedecOverrides.find("tDLLK");
            return Minimum{it == part.jedecOverrides.end() ? 512 : std::lround(it->second), 0, "tDLLK 512 clocks"};
        }
        if (name == "tRRD") {
            return Minimum{4, psOr("tRRD", trrdPs(part.speed, part.pageKb)), "max(4 clocks, tRRD for " + std::to_string(part.pageKb) + " KB pages)"};
        }
        if (name == "tFAW") {
            return Minimum{0, psOr("tFAW", tfawPs(part.speed, part.pageKb)), "tFAW for " + std::to_string(part.pageKb) + " KB pages"};
        }
        if (name == "tAONPD" || name == "tAOFPD") return Minimum{0, 2000, "2 ns"};
        if (name == "CWL") {
            // CWL is chosen from the rounded period: 2500 ps or more gives 5, 1875 gives 6, 1500
            // gives 7, and a shorter period gives 8. At 528 MHz, tck is 1894 ps, so CWL is 6.
            const long cwl = tck >= 2500 ? 5 : tck >= 1875 ? 6 : tck >= 1500 ? 7 : 8;
            return Minimum{cwl, 0, "CWL " + std::to_string(cwl) + " at this clock"};
        }
        return std::nullopt;
    }

    // Each line gives the register, the field, its bit range, and the value in clocks and ns,
    // followed by the problem.
    void add(int channel, const TimingValue& t, const std::string& problem) {
        findings.push_back(channelRegisterName(channel, t.field->reg) + " " + t.field->name + " (bits " +
                           std::to_string(t.field->hi) + ":" + std::to_string(t.field->lo) + "): " +
                           std::to_string(t.clocks) + " clocks (" + ns(t.ns) + ") " + problem);
    }

    void checkTimings(int channel) {
        const std::vector<TimingValue> timings = decodeTimings(setup.channel[channel], clockHz);
        for (const TimingValue& t : timings) {
            const std::optional<Minimum> m = minimumOf(t.field->name);
            if (!m) continue;
            const long fromNs = toClocks(m->ps);
            // The need is the larger of the clock floor and the ps figure in clocks. For example,
            // tRRD of 7500 ps at 528 MHz is 3.96, so 4 clocks, which equals its floor of 4; a
            // value of 3 is then reported against the ns figure.
            const long need = std::max(m->clocks, fromNs);
            if (static_cast<long>(t.clocks) >= need) continue;
            // Say the bound the value breaks: the figure in ns where it sets
            // the need, else the floor in clocks (12 clocks of tMOD at a
            // clock where its 15 ns are 8).
            if (m->ps > 0 && fromNs >= m->clocks)
                add(channel, t, "< " + ns(m->ps / 1000.0) + " = " + std::to_string(need) + " clocks (" + m->what + ")");
            else
                add(channel, t, "< " + std::to_string(need) + " clocks, the floor of " + m->what);
        }
        // The codes the reference manual leaves reserved.
        if (const TimingValue* cl = findTiming(timings, "tCL"); cl && cl->raw > 8)
            add(channel, *cl, "is a reserved code (tCL 3 to 11 clocks)");
    }

    void checkGeometry(int channel) {
        const Geometry g = decodeGeometry(setup.channel[channel]);
        // before records the number of findings so far, so the per-chip-select size check runs
        // only when none of this channel's field checks found anything.
        const std::size_t before = findings.size();
        const std::string mdctl = channelRegisterName(channel, "MDCTL");
        // A part with rows or columns 0 skips that comparison; banks are always compared.
        if (part.rows != 0 && g.rowBits != part.rows)
            findings.push_back(mdctl + " ROW: " + std::to_string(g.rowBits) + " row bits, the part has " + std::to_string(part.rows));
        if (part.columns != 0 && g.columnBits != part.columns)
            findings.push_back(mdctl + " COL: " + std::to_string(g.columnBits) + " column bits, the part has " +
                               std::to_string(part.columns));
        if (g.banks != part.banks)
            findings.push_back(channelRegisterName(channel, "MDMISC") + " DDR_4_BANK: " + std::to_string(g.banks) +
                               " banks, the part has " + std::to_string(part.banks));
        // The board's dsize gives the bus width as 16 << dsize, so 0 is 16 bits, 1 is 32 and 2 is
        // 64.
        if (part.hasBoard && g.busWidth != (16u << part.dsize))
            findings.push_back(mdctl + " DSIZ: a " + std::to_string(g.busWidth) + "-bit bus, the board has " +
                               std::to_string(16u << part.dsize));
        if (part.hasBoard && g.chipSelects != part.chipSelects)
            findings.push_back(mdctl + " SDE_0/SDE_1: " + std::to_string(g.chipSelects) + " chip selects on, the board has " +
                               std::to_string(part.chipSelects));
        // Chips of this density and width on this bus: the size per chip
        // select (said only when no field above already explains it).
        if (part.width != 0 && g.busWidth != 0 && findings.size() == before) {
            // Chips across the bus, times Gb, times 128 MiB per Gb. For example, a 64-bit bus of 4
            // Gb x16 chips is 4 × 4 × 128 = 2048 MiB per chip select. The integer division gives 0
            // chips when a chip is wider than the bus.
            const std::uint64_t chips = g.busWidth / part.width;
            const std::uint64_t partMiB = chips * part.densityGb * 128;
            if (g.csMiB != partMiB)
                findings.push_back(mdctl + ": " + std::to_string(g.csMiB) + " MiB per chip select from the geometry, " +
                                   std::to_string(chips) + " chips of " + std::to_string(part.densityGb) + " Gb x" +
                                   std::to_string(part.width) + " make " + std::to_string(partMiB) + " MiB");
        }
        // CS0_END: the last 32 MiB step of CS0, counted from address 0 (the
        // DDR starts at 256 MiB). It must reach CS0's end; with a second chip
        // select it must end there exactly, or CS1's addresses go astray.
        const std::uint64_t cs0EndsAt = cs0EndNeededMiB(g);
        const bool tooShort = g.cs0EndMiB < cs0EndsAt;
        const bool wrongForCs1 = g.chipSelects == 2 && g.cs0EndMiB != cs0EndsAt;
        // The finding names the CS0_END value the needed end implies, cs0EndsAt / 32 - 1, so a
        // needed end of 2304 MiB gives 71. The check is skipped when the geometry gives 0 MiB per
        // chip select.
        if (g.csMiB != 0 && (tooShort || wrongForCs1))
            findings.push_back(channelRegisterName(channel, "MDASP") + " CS0_END: " + std::to_string(g.cs0End) +
                               " ends CS0 at " + std::to_string(g.cs0EndMiB) + " MiB, its " + std::to_string(g.csMiB) +
                               " MiB end at " + std::to_string(cs0EndsAt) + " MiB (CS0_END " +
                               std::to_string(cs0EndsAt / 32 - 1) + ")");
    }

    void checkRefresh(int channel) {
        const Refresh r = decodeRefresh(setup.channel[channel], clockHz);
        const double limit = part.extendedTemperature ? 3.90625 : 7.8125;  // 64 or 32 ms over 8192 refreshes
        char text[200];
        // At most one refresh finding is made per channel, with the reserved code checked first.
        // The 1e-9 us margin lets an interval of exactly 7.8125 us pass.
        if (r.refSel == 3) {
            findings.push_back(channelRegisterName(channel, "MDREF") + " REF_SEL: 3 is a reserved code");
        } else if (r.refSel == 2 && r.refCnt == 0) {
            // REF_SEL 2 counts REF_CNT DDR clocks between refresh periods:
            // a count of 0 gives no period to refresh in.
            findings.push_back(channelRegisterName(channel, "MDREF") +
                               " REF_CNT: 0 with REF_SEL 2 (a refresh period of REF_CNT clocks): no refresh period");
        } else if (r.intervalUs > limit + 1e-9) {
            std::snprintf(text, sizeof text, " REF_SEL/REFR: a refresh every %.3f us, over %s us%s",
                          r.intervalUs, part.extendedTemperature ? "3.9" : "7.8",
                          part.extendedTemperature ? " (extended temperature)" : "");
            findings.push_back(channelRegisterName(channel, "MDREF") + text);
        }
    }

    // The mode registers and the controller agree.
    void checkModeRegisters() {
        // Every mode-register write, to either channel, is compared with channel 0's timings and
        // ODT setting. Each write is checked on its own, so a command repeated for both chip
        // selects reports once per write. A resistance of 0 prints as "off" on both sides.
        const ChannelRegisters& p0 = setup.channel[0];
        const std::vector<TimingValue> timings = decodeTimings(p0, clockHz);
        const TimingValue* cl = findTiming(timings, "tCL");
        const TimingValue* wr = findTiming(timings, "tWR");
        const TimingValue* cwl = findTiming(timings, "CWL");
        const std::uint32_t odt = odtResistanceOhms(rawOf(kOdt0Res, p0.get("MPODTCTRL")));
        for (const ScrWrite& w : setup.scr) {
            const ScrCommand c = decodeScr(w.value);
            if (c.kind != ScrCommand::LoadModeRegister) continue;
            const std::string on = channelRegisterName(w.channel, "MDSCR") + " MR" + std::to_string(c.mr) + " to CS" +
                                   std::to_string(c.cs);
            if (c.mr == 0 && mr0CasLatency(c.operand) != cl->clocks)
                findings.push_back(on + ": CAS latency " + std::to_string(mr0CasLatency(c.operand)) + ", MDCFG0 tCL is " +
                                   std::to_string(cl->clocks) + " clocks (" + ns(cl->ns) + ")");
            if (c.mr == 0 && mr0WriteRecovery(c.operand) != wr->clocks)
                findings.push_back(on + ": write recovery " + std::to_string(mr0WriteRecovery(c.operand)) +
                                   ", MDCFG1 tWR is " + std::to_string(wr->clocks) + " clocks (" + ns(wr->ns) + ")");
            if (c.mr == 2 && mr2Cwl(c.operand) != cwl->clocks)
                findings.push_back(on + ": CWL " + std::to_string(mr2Cwl(c.operand)) + ", MDCFG1 CWL is " +
                                   std::to_string(cwl->clocks) + " clocks (" + ns(cwl->ns) + ")");
            if (c.mr == 1 && mr1RttNomOhms(c.operand) != odt)
                findings.push_back(on + ": Rtt_Nom " + (mr1RttNomOhms(c.operand) ? std::to_string(mr1RttNomOhms(c.operand)) + " ohm" : "off") +
                                   ", MPODTCTRL ODT0_INT_RES is " + (odt ? std::to_string(odt) + " ohm" : "off"));
        }
    }

    // ZQ, CON_REQ and the order of the writes.
    void checkSequence() {
        // CON_REQ is looked for before firstCommand is set in the same pass, so a single write
        // that carries both the first command and CON_REQ still counts as set before it. A ZQ
        // command anywhere satisfies the ZQ check. An empty write list also reports CON_REQ as not
        // cleared.
        const ScrWrite* firstCommand = nullptr;
        bool zq = false, conReqBefore = false;
        for (const ScrWrite& w : setup.scr) {
            const ScrCommand c = decodeScr(w.value);
            if (c.kind == ScrCommand::ZqCalibration) zq = true;
            if (firstCommand == nullptr && c.conReq) conReqBefore = true;
            if (firstCommand == nullptr && c.kind != ScrCommand::None) firstCommand = &w;
        }
        const std::string mdscr = channelRegisterName(0, "MDSCR");
        if (!zq) findings.push_back(mdscr + " CMD: no ZQ calibration command");
        if (firstCommand != nullptr && !conReqBefore)
            findings.push_back(mdscr + " CON_REQ: not set before the first command");
        if (setup.scr.empty() || decodeScr(setup.scr.back().value).conReq)
            findings.push_back(mdscr + " CON_REQ: not cleared at the end");
        if (firstCommand == nullptr) return;
        // Each of these channel-0 registers must be written, and its last write must come before
        // the first command's position. A register written once before and again after that
        // command is reported.
        for (const char* reg : {"MDCFG0", "MDCFG1", "MDCFG2", "MDOTC", "MDMISC", "MDOR", "MDASP", "MDCTL"}) {
            const std::size_t row = ddrregs::mmdcRowOf(reg);
            const ChannelRegisters& p0 = setup.channel[0];
            if (!p0.written[row]) {
                findings.push_back(channelRegisterName(0, reg) + ": never written, the mode-register commands need it");
            } else if (p0.last[row] > firstCommand->position) {
                findings.push_back(channelRegisterName(0, reg) + ": written after the first mode-register or ZQ command");
            }
        }
    }
};

}  // namespace

std::vector<std::string> ddrNotes(const DdrSetup& setup) {
    std::vector<std::string> notes;
    // Channels without MDCTL, or whose geometry fits, are passed over, so channel 1 can give the
    // note when channel 0 does not.
    for (int channel = 0; channel < 2; ++channel) {
        const ChannelRegisters& registers = setup.channel[channel];
        if (!registers.has("MDCTL")) continue;
        const Geometry g = decodeGeometry(registers);
        const std::uint64_t past = unaddressableMiB(g);
        if (past == 0) continue;
        notes.push_back(channelRegisterName(channel, "MDCTL") + ": " + std::to_string(g.totalMiB) + " MiB on " +
                        std::to_string(g.chipSelects) + " chip select" + (g.chipSelects == 1 ? "" : "s") +
                        " from 256 MiB reach past the 3840 MiB the 6Quad maps: " + std::to_string(past) +
                        " MiB are not addressable");
        break;  // channel 1 of a 64-bit bus repeats channel 0's geometry
    }
    return notes;
}

// A channel with neither MDCFG0 nor MDCTL is skipped entirely. Channel 1's refresh is checked only
// when MDREF was written. The mode-register and sequence checks run whatever the channels hold.
std::vector<std::string> checkDdr(const DdrSetup& setup, double clockHz, const DdrDescription& part) {
    Checker checker{setup, clockHz, part, {}};
    for (int channel = 0; channel < 2; ++channel) {
        const ChannelRegisters& registers = setup.channel[channel];
        if (!registers.has("MDCFG0") && !registers.has("MDCTL")) continue;
        checker.checkTimings(channel);
        checker.checkGeometry(channel);
        if (channel == 0 || registers.has("MDREF")) checker.checkRefresh(channel);
    }
    checker.checkModeRegisters();
    checker.checkSequence();
    return checker.findings;
}

}  // namespace ddr
