#include "ddr_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ddr3_speed_bins.h"
#include "ddr_registers.h"
#include "mmdc_fields.h"
#include "register_names.h"

namespace ddr {
namespace {

constexpr std::uint32_t kMaxDdrClockMhz = 528;  // the 6Quad's MMDC

// Writes to channel 0 or 1 by register name.
struct Writer {
    Plan& plan;
    void mmdc(int channel, const char* reg, std::uint32_t value, std::string comment = {}) {
        plan.writes.push_back(
            {ddrregs::kMmdcChannelBase[channel] + ddrregs::mmdcOffset(reg), value, std::move(comment)});
    }
    void pad(std::uint32_t address, std::uint32_t value) { plan.writes.push_back({address, value, {}}); }
};

// A raw field value that must fit: false, and the error, when it does not.
struct Fields {
    Plan& plan;
    bool ok = true;
    std::uint32_t put(const char* name, const char* reg, unsigned hi, unsigned lo, long raw) {
        const unsigned width = hi - lo + 1;
        const long largest = (1L << width) - 1;
        if (ok && (raw < 0 || raw > largest)) {
            char text[200];
            std::snprintf(text, sizeof text,
                          "%s does not fit %s bits %u:%u: the field has %u bits (0 to %ld), the value needed is %ld",
                          name, reg, hi, lo, width, largest, raw);
            plan.error = text;
            ok = false;
        }
        return ok ? static_cast<std::uint32_t>(raw) << lo : 0;
    }
};

long ceilDiv(long a, long b) { return (a + b - 1) / b; }

// Pads in U-Boot's order (mx6dq_dram_iocfg), each where the description
// gives it and the bus is wide enough.
void writePads(const DdrDescription& d, Writer& w) {
    const std::uint32_t busBits = 16u << d.dsize;
    struct PadStep {
        const char* name;
        std::uint32_t minimumBus;
    };
    static const PadStep kOrder[] = {
        {"IOMUXC_SW_PAD_CTL_GRP_DDR_TYPE", 0},     {"IOMUXC_SW_PAD_CTL_GRP_DDRPKE", 0},
        {"IOMUXC_SW_PAD_CTL_PAD_DRAM_SDCLK_0", 0}, {"IOMUXC_SW_PAD_CTL_PAD_DRAM_SDCLK_1", 0},
        {"IOMUXC_SW_PAD_CTL_PAD_DRAM_CAS", 0},     {"IOMUXC_SW_PAD_CTL_PAD_DRAM_RAS", 0},
        {"IOMUXC_SW_PAD_CTL_GRP_ADDDS", 0},        {"IOMUXC_SW_PAD_CTL_PAD_DRAM_RESET", 0},
        {"IOMUXC_SW_PAD_CTL_PAD_DRAM_SDCKE0", 0},  {"IOMUXC_SW_PAD_CTL_PAD_DRAM_SDCKE1", 0},
        {"IOMUXC_SW_PAD_CTL_PAD_DRAM_SDBA2", 0},   {"IOMUXC_SW_PAD_CTL_PAD_DRAM_SDODT0", 0},
        {"IOMUXC_SW_PAD_CTL_PAD_DRAM_SDODT1", 0},  {"IOMUXC_SW_PAD_CTL_GRP_CTLDS", 0},
        {"IOMUXC_SW_PAD_CTL_GRP_DDRMODE_CTL", 0},  {"IOMUXC_SW_PAD_CTL_PAD_DRAM_SDQS0", 0},
        {"IOMUXC_SW_PAD_CTL_PAD_DRAM_SDQS1", 0},   {"IOMUXC_SW_PAD_CTL_PAD_DRAM_SDQS2", 32},
        {"IOMUXC_SW_PAD_CTL_PAD_DRAM_SDQS3", 32},  {"IOMUXC_SW_PAD_CTL_PAD_DRAM_SDQS4", 64},
        {"IOMUXC_SW_PAD_CTL_PAD_DRAM_SDQS5", 64},  {"IOMUXC_SW_PAD_CTL_PAD_DRAM_SDQS6", 64},
        {"IOMUXC_SW_PAD_CTL_PAD_DRAM_SDQS7", 64},  {"IOMUXC_SW_PAD_CTL_GRP_DDRMODE", 0},
        {"IOMUXC_SW_PAD_CTL_GRP_B0DS", 0},         {"IOMUXC_SW_PAD_CTL_GRP_B1DS", 0},
        {"IOMUXC_SW_PAD_CTL_GRP_B2DS", 32},        {"IOMUXC_SW_PAD_CTL_GRP_B3DS", 32},
        {"IOMUXC_SW_PAD_CTL_GRP_B4DS", 64},        {"IOMUXC_SW_PAD_CTL_GRP_B5DS", 64},
        {"IOMUXC_SW_PAD_CTL_GRP_B6DS", 64},        {"IOMUXC_SW_PAD_CTL_GRP_B7DS", 64},
        {"IOMUXC_SW_PAD_CTL_PAD_DRAM_DQM0", 0},    {"IOMUXC_SW_PAD_CTL_PAD_DRAM_DQM1", 0},
        {"IOMUXC_SW_PAD_CTL_PAD_DRAM_DQM2", 32},   {"IOMUXC_SW_PAD_CTL_PAD_DRAM_DQM3", 32},
        {"IOMUXC_SW_PAD_CTL_PAD_DRAM_DQM4", 64},   {"IOMUXC_SW_PAD_CTL_PAD_DRAM_DQM5", 64},
        {"IOMUXC_SW_PAD_CTL_PAD_DRAM_DQM6", 64},   {"IOMUXC_SW_PAD_CTL_PAD_DRAM_DQM7", 64},
    };
    if (d.pads.empty()) return;
    for (const PadStep& step : kOrder) {
        if (busBits < step.minimumBus) continue;
        const std::uint32_t address = ddrregs::padAddress(step.name);
        const auto it = d.pads.find(address);
        // U-Boot writes each of these from its structs, 0 where a field is left out.
        w.pad(address, it == d.pads.end() ? 0 : it->second);
    }
}

// The planner's steps: the clock, the timings in clocks, the register
// values (each field checked against its width), then the writes in the
// order the boot ROM makes them.
struct Planner {
    const DdrDescription& d;
    Plan& plan;
    Writer w{plan};
    Fields fields{plan};
    bool uboot = d.fromUboot;
    std::uint32_t memSpeed = 0;
    long clkper = 0;  // ps: U-Boot's integer period, else the exact one
    // Timings, as the fields take them (clocks less the field's offset).
    long tcwl = 0, trfc = 0, txs = 0, txpr = 0, txp = 0, tcke = 0, tfaw = 0, trrd = 0, txpdll = 0, tcksre = 0,
         tcksrx = 0, taonpd = 0, taofpd = 0, twr = 0, tmrd = 0, trc = 0, tras = 0, tcl = 0, trp = 0, trcd = 0, twtr = 0,
         trtp = 0, tdllk = 0, todtlon = 0, taxpd = 0, tanpd = 0, cs0End = 0;
    static constexpr long todtIdleOff = 4;
    std::uint32_t mdcfg0 = 0, mdcfg1 = 0, mdcfg2 = 0, mdotc = 0, mdasp = 0, mdmisc = 0, mdor = 0, mdctl = 0, mdpdc = 0;
    long mr0Cl = 0, mr0Wr = 0;

    int channels() const { return d.dsize > 1 ? 2 : 1; }
    long clocks(long ps) const { return ceilDiv(ps, clkper); }  // ns rounded up to whole clocks
    long figure(const char* name, long ps) const {
        const auto it = d.jedecOverrides.find(name);
        return it == d.jedecOverrides.end() ? ps : std::lround(it->second * 1000);
    }
    // A figure with a floor in clocks (JEDEC's max(N clocks, t)): an
    // overriding figure replaces t, never the floor.
    long figureAtLeast(long floorClocks, const char* name, long ps) const {
        return std::max(floorClocks * clkper, figure(name, ps));
    }
    // The part's figures are in 10 ps; U-Boot divides by its period in 10 ps.
    long partClocks(std::uint32_t tenPs) const {
        return uboot ? ceilDiv(tenPs, clkper / 10) : clocks(static_cast<long>(tenPs) * 10);
    }

    bool chooseClock(double clockHz) {
        // Speed and clock: U-Boot's caps on the 6Quad, unless --clock gives the
        // clock (U-Boot's arithmetic then runs at that clock, in whole MHz).
        memSpeed = uboot ? std::min<std::uint32_t>(d.speed, 1066) : d.speed;
        const long clockMhz = clockHz == 0 ? std::min<long>(memSpeed / 2, kMaxDdrClockMhz) : std::lround(clockHz / 1e6);
        if (clockHz == 0 || uboot) clockHz = clockMhz * 1e6;
        plan.clockHz = clockHz;
        // A part runs at most at half its rate in MT/s: a DDR3-800 part at
        // 528 MHz would be driven past what it is rated for.
        if (clockHz > d.speed / 2.0 * 1e6 + 0.5) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "the part is DDR3-%u, rated for at most %.1f MHz; the DDR clock is %.3f MHz", d.speed,
                          d.speed / 2.0, clockHz / 1e6);
            plan.error = text;
            plan.badInput = true;
            return false;
        }
        if (uboot && memSpeed != 800 && memSpeed != 1066) {
            plan.error = "mem_speed " + std::to_string(d.speed) + ": the setup takes 800 or 1066 MT/s and above";
            return false;
        }
        // The clock period in ps: U-Boot's integer one, else the exact one.
        clkper = uboot ? 1000000 / clockMhz : std::lround(1e12 / clockHz);
        return true;
    }

    void timings() {
        // CWL: fixed at 6 on the 6Quad; else by the clock period (JEDEC).
        tcwl = uboot ? 4 : (clkper >= 2500 ? 3 : clkper >= 1875 ? 4 : clkper >= 1500 ? 5 : 6);
        const long trfcNs = d.densityGb == 1 ? 110 : d.densityGb == 2 ? 160 : d.densityGb == 4 ? 260 : 350;
        trfc = clocks(figure("tRFC", trfcNs * 1000)) - 1;
        txs = clocks(figureAtLeast(5, "tXS", (trfcNs + 10) * 1000)) - 1;
        txpr = uboot ? txs : clocks(figureAtLeast(5, "tXPR", (trfcNs + 10) * 1000L)) - 1;
        const bool slow = memSpeed == 800;
        if (!uboot) {
            // The part's speed bin and page size, as --check takes them.
            txp = clocks(figureAtLeast(3, "tXP", txpPs(d.speed))) - 1;
            tcke = clocks(figureAtLeast(3, "tCKE", tckePs(d.speed))) - 1;
            tfaw = clocks(figure("tFAW", tfawPs(d.speed, d.pageKb))) - 1;
            trrd = clocks(figureAtLeast(4, "tRRD", trrdPs(d.speed, d.pageKb))) - 1;
        } else if (d.pageKb == 1) {
            // U-Boot's: the 800 or the 1066 row, whatever the part's bin.
            txp = clocks(std::max(3 * clkper, 7500L)) - 1;
            tcke = clocks(std::max(3 * clkper, slow ? 7500L : 5625L)) - 1;
            tfaw = clocks(figure("tFAW", slow ? 40000 : 37500)) - 1;
            trrd = clocks(figureAtLeast(4, "tRRD", slow ? 10000L : 7500L)) - 1;
        } else {
            txp = clocks(std::max(3 * clkper, 7500L)) - 1;
            tcke = clocks(std::max(3 * clkper, slow ? 7500L : 5625L)) - 1;
            tfaw = clocks(figure("tFAW", 50000)) - 1;
            trrd = clocks(figureAtLeast(4, "tRRD", 10000L)) - 1;
        }
        txpdll = clocks(figureAtLeast(10, "tXPDLL", 24000L)) - 1;
        tcksre = clocks(figureAtLeast(5, "tCKSRE", 10000L));
        tcksrx = uboot ? tcksre : clocks(figureAtLeast(5, "tCKSRX", 10000L));
        taonpd = clocks(2000) - 1;
        taofpd = taonpd;
        twr = clocks(figure("tWR", 15000)) - 1;
        tmrd = clocks(figureAtLeast(12, "tMRD", 15000L)) - 1;
        trc = partClocks(d.tRc) - 1;
        tras = partClocks(d.tRas) - 1;
        tcl = partClocks(d.tAa) - 3;
        trp = partClocks(d.tRp) - 1;
        trcd = uboot ? trp : partClocks(d.tRcd) - 1;
        twtr = uboot ? std::max(4 * clkper, 7500L) / clkper - 1 : clocks(figureAtLeast(4, "tWTR", 7500L)) - 1;
        trtp = uboot ? twtr : clocks(figureAtLeast(4, "tRTP", 7500L)) - 1;
        tdllk =
            uboot ? 0x1FF : static_cast<long>(d.jedecOverrides.count("tDLLK") ? d.jedecOverrides.at("tDLLK") : 512) - 1;
        todtlon = taxpd = tanpd = tcwl;
        // U-Boot's CS0_END counts the chip select's size alone; the MMDC counts
        // from address 0, where the DDR starts at 256 MiB: the plain form adds it.
        // A chip select whose end passes the 4 GiB the 6Quad can address ends
        // at CS0_END's largest value, 127: the rest is not addressable (a note).
        const long csDensity = static_cast<long>(d.csDensityGb);  // long is 32 bits on Windows hosts
        cs0End = uboot ? 4L * csDensity - 1 : std::min(4L * csDensity + 8 - 1, 127L);
    }

    // Pads, calibration, read DQ delays, ODT and the measurement, then the
    // configuration request.
    void writeBeforeTimings() {
        const int channels = this->channels();
        // Pads first: the controller drives them from its first command on.
        writePads(d, w);
        // Calibration, read DQ delays, ODT and the measurement.
        // U-Boot writes channel 0's six, then channel 1's, each by offset.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> calibration = d.calibration;
        std::stable_sort(calibration.begin(), calibration.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [address, value] : calibration) {
            const bool channel1 = address >= ddrregs::kMmdcChannelBase[1];
            if (channel1 && d.dsize <= 1) continue;
            w.pad(address, value);
        }
        for (int ch = 0; ch < channels; ++ch) {
            w.mmdc(ch, "MPRDDQBY0DL", 0x33333333);
            w.mmdc(ch, "MPRDDQBY1DL", 0x33333333);
            if (ch == 1 || d.dsize > 0) {
                w.mmdc(ch, "MPRDDQBY2DL", 0x33333333);
                w.mmdc(ch, "MPRDDQBY3DL", 0x33333333);
            }
        }
        const std::uint32_t odt = d.rttNom == 0 ? 0 : d.rttNom == 2 ? 0x00011117 : 0x00022227;
        for (int ch = 0; ch < channels; ++ch) w.mmdc(ch, "MPODTCTRL", odt);
        for (int ch = 0; ch < channels; ++ch) w.mmdc(ch, "MPMUR0", 1u << 11, "force a delay-line measurement");
        w.mmdc(0, "MDSCR", 0x00008000, "CON_REQ: configuration request");
    }

    bool registerValues() {
        mdcfg0 = fields.put("tRFC", "MDCFG0", 31, 24, trfc) | fields.put("tXS", "MDCFG0", 23, 16, txs) |
                 fields.put("tXP", "MDCFG0", 15, 13, txp) | fields.put("tXPDLL", "MDCFG0", 12, 9, txpdll) |
                 fields.put("tFAW", "MDCFG0", 8, 4, tfaw) | fields.put("tCL", "MDCFG0", 3, 0, tcl);
        mdcfg1 = fields.put("tRCD", "MDCFG1", 31, 29, trcd) | fields.put("tRP", "MDCFG1", 28, 26, trp) |
                 fields.put("tRC", "MDCFG1", 25, 21, trc) | fields.put("tRAS", "MDCFG1", 20, 16, tras) | (1u << 15) |
                 fields.put("tWR", "MDCFG1", 11, 9, twr) | fields.put("tMRD", "MDCFG1", 8, 5, tmrd) |
                 fields.put("CWL", "MDCFG1", 2, 0, tcwl);
        mdcfg2 = fields.put("tDLLK", "MDCFG2", 24, 16, tdllk) | fields.put("tRTP", "MDCFG2", 8, 6, trtp) |
                 fields.put("tWTR", "MDCFG2", 5, 3, twtr) | fields.put("tRRD", "MDCFG2", 2, 0, trrd);
        mdotc = fields.put("tAOFPD", "MDOTC", 29, 27, taofpd) | fields.put("tAONPD", "MDOTC", 26, 24, taonpd) |
                fields.put("tANPD", "MDOTC", 23, 20, tanpd) | fields.put("tAXPD", "MDOTC", 19, 16, taxpd) |
                fields.put("tODTLon", "MDOTC", 14, 12, todtlon) |
                fields.put("tODT_idle_off", "MDOTC", 8, 4, todtIdleOff);
        mdasp = fields.put("CS0_END", "MDASP", 6, 0, cs0End);
        mdmisc = d.cs1Mirror << 19 | d.walat << 16 | d.bankInterleave << 12 | d.mif3Mode << 9 | d.ralat << 6;
        mdor = fields.put("tXPR", "MDOR", 23, 16, txpr) | d.sdeToRst << 8 | d.rstToCke;
        const long coladdr = d.columns == 8 ? 12 : d.columns == 12 ? 13 : d.columns;
        mdctl = static_cast<std::uint32_t>(d.rows - 11) << 24 | static_cast<std::uint32_t>(coladdr - 9) << 20 |
                1u << 19 | d.dsize << 16;
        mdpdc = fields.put("tCKE", "MDPDC", 18, 16, tcke) | 5u << 12 | 5u << 8 | 1u << 6 |
                fields.put("tCKSRX", "MDPDC", 5, 3, tcksrx) | fields.put("tCKSRE", "MDPDC", 2, 0, tcksre);
        // The mode registers from the same figures.
        mr0Cl = tcl - 1;  // MR0 A6:A4 for CL 5 to 11
        mr0Wr = twr - 3;  // MR0 A11:A9 for WR 5 to 8
        if (fields.ok && (mr0Cl < 1 || mr0Cl > 7)) {
            plan.error = "CAS latency " + std::to_string(tcl + 3) + " has no MR0 code here (CL 5 to 11)";
            fields.ok = false;
        }
        if (fields.ok && (mr0Wr < 1 || mr0Wr > 4)) {
            plan.error = "write recovery " + std::to_string(twr + 1) + " has no MR0 code here (WR 5 to 8)";
            fields.ok = false;
        }
        return fields.ok;
    }

    void writeSetup() {
        const int channels = this->channels();
        w.mmdc(0, "MDCFG0", mdcfg0);
        w.mmdc(0, "MDCFG1", mdcfg1);
        w.mmdc(0, "MDCFG2", mdcfg2);
        w.mmdc(0, "MDOTC", mdotc);
        w.mmdc(0, "MDASP", mdasp);
        w.mmdc(0, "MDMISC", mdmisc);
        w.mmdc(0, "MDOR", mdor);
        w.mmdc(0, "MDCTL", mdctl);
        for (int ch = 0; ch < channels; ++ch) w.mmdc(ch, "MPZQHWCTRL", 0xA1390001, "ZQ calibration, once");
        w.mmdc(0, "MDCTL", mdctl | 1u << 31 | (d.chipSelects == 2 ? 1u << 30 : 0), "chip selects on");
        const auto mr = [](std::uint32_t value, std::uint32_t ba, std::uint32_t cmd, std::uint32_t cs) {
            return value << 16 | 1u << 15 | cmd << 4 | cs << 3 | ba;
        };
        for (std::uint32_t cs = 0; cs < d.chipSelects; ++cs) {
            const std::string on = " to CS" + std::to_string(cs);
            w.mmdc(0, "MDSCR",
                   mr((d.rttWr & 3) << 9 | (d.extendedTemperature ? 1u : 0u) << 7 | ((tcwl - 3) & 3) << 3, 2, 3, cs),
                   "MR2" + on);
            w.mmdc(0, "MDSCR", mr(0, 3, 3, cs), "MR3" + on);
            w.mmdc(0, "MDSCR", mr((d.rttNom & 1 ? 1u : 0u) << 2 | (d.rttNom & 2 ? 1u : 0u) << 6, 1, 3, cs), "MR1" + on);
            w.mmdc(0, "MDSCR",
                   mr(static_cast<std::uint32_t>(mr0Cl) << 4 | 1u << 8 | static_cast<std::uint32_t>(mr0Wr) << 9 |
                          d.pdFastExit << 12,
                      0, 3, cs),
                   "MR0" + on);
            w.mmdc(0, "MDSCR", mr(1u << 10, 0, 4, cs), "ZQ calibration (long)" + on);
        }
        w.mmdc(0, "MDPDC", mdpdc);
        if (d.pdFastExit == 0) w.mmdc(0, "MDPDC", mdpdc | 1u << 7, "SLOW_PD");
        w.mmdc(0, "MAPSR", 0x00001006);
        for (int ch = 0; ch < channels; ++ch) w.mmdc(ch, "MPZQHWCTRL", 0xA1390003, "ZQ calibration, once and periodic");
        w.mmdc(0, "MDREF", d.refSel << 14 | d.refr << 11);
        w.mmdc(0, "MDSCR", 0x00000000, "CON_REQ cleared: configuration done");
    }
};

}  // namespace

Plan planDdr(const DdrDescription& d, double clockHz) {
    Plan plan;
    Planner planner{d, plan};
    if (!planner.chooseClock(clockHz)) return plan;
    planner.timings();
    if (!planner.registerValues()) return plan;
    planner.writeBeforeTimings();
    planner.writeSetup();
    plan.ok = true;
    return plan;
}

std::string planDcdText(const Plan& plan, const std::string& source) {
    char clock[64];
    std::snprintf(clock, sizeof clock, "%.0f MHz", plan.clockHz / 1e6);
    std::string out = "# DDR3 setup planned by ddrsummary from " + source + ", DDR clock " + clock +
                      "\n# pads, calibration, timings, mode registers, refresh: in the order the boot ROM runs them\n";
    for (const std::string& note : plan.notes) out += "# note: " + note + "\n";
    for (const PlannedWrite& write : plan.writes) {
        std::string name = regnames::registerNameAt(write.address);
        char line[160];
        std::snprintf(line, sizeof line, "DATA 4 0x%08X 0x%08X", write.address, write.value);
        out += line;
        out += "    # " + name;
        if (!write.comment.empty()) out += ": " + write.comment;
        out += "\n";
    }
    return out;
}

}  // namespace ddr
