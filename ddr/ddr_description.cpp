#include "ddr_description.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "dcd_text_lines.h"
#include "number_text.h"
#include "register_names.h"

namespace ddr {
namespace {

struct Token {
    std::string text;
    std::string file;
    std::uint64_t line;
};

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The text's C tokens (comments gone, line markers followed), directives
// passed over: without --cpp a macro stays a word, and its value is refused.
std::vector<Token> tokenize(std::string_view text) {
    std::vector<Token> tokens;
    DcdTextLineReader reader(text);
    DcdTextLine line;
    while (reader.next(line)) {
        if (line.kind != DcdLineKind::Fields) continue;
        const std::string& s = line.text;
        for (std::size_t i = 0; i < s.size();) {
            if (std::isspace(static_cast<unsigned char>(s[i]))) {
                ++i;
            } else if (isWordChar(s[i])) {
                std::size_t j = i;
                while (j < s.size() && (isWordChar(s[j]) || s[j] == '.')) ++j;
                tokens.push_back({s.substr(i, j - i), line.file, line.line});
                i = j;
            } else {
                tokens.push_back({std::string(1, s[i]), line.file, line.line});
                ++i;
            }
        }
    }
    return tokens;
}

// The fields each U-Boot struct has, in its own order.
struct StructType {
    const char* name;
    std::vector<const char*> fields;
};
const StructType kStructTypes[] = {
    {"mx6_ddr3_cfg",
     {"mem_speed", "density", "width", "banks", "rowaddr", "coladdr", "pagesz", "trcd", "trcmin", "trasmin", "SRT"}},
    {"mx6_ddr_sysinfo",
     {"dsize", "cs_density", "ncs", "cs1_mirror", "bi_on", "rtt_nom", "rtt_wr", "ralat", "walat", "mif3_mode",
      "rst_to_cke", "sde_to_rst", "pd_fast_exit", "ddr_type", "refsel", "refr"}},
    {"mx6_mmdc_calibration",
     {"p0_mpwldectrl0", "p0_mpwldectrl1", "p1_mpwldectrl0", "p1_mpwldectrl1", "p0_mpdgctrl0", "p0_mpdgctrl1",
      "p1_mpdgctrl0", "p1_mpdgctrl1", "p0_mprddlctl", "p1_mprddlctl", "p0_mpwrdlctl", "p1_mpwrdlctl", "mpzqlp2ctl"}},
    {"mx6dq_iomux_ddr_regs",
     {"dram_sdqs5", "dram_dqm5",   "dram_dqm4",   "dram_sdqs4",  "dram_sdqs3",  "dram_dqm3",  "dram_sdqs2",
      "dram_dqm2",  "dram_cas",    "dram_ras",    "dram_reset",  "dram_sdclk_0", "dram_sdba2", "dram_sdcke0",
      "dram_sdclk_1", "dram_sdcke1", "dram_sdodt0", "dram_sdodt1", "dram_sdqs0", "dram_dqm0",  "dram_sdqs1",
      "dram_dqm1",  "dram_sdqs6",  "dram_dqm6",   "dram_sdqs7",  "dram_dqm7"}},
    {"mx6dq_iomux_grp_regs",
     {"grp_b7ds", "grp_addds", "grp_ddrmode_ctl", "grp_ddrpke", "grp_ddrmode", "grp_b0ds", "grp_b1ds", "grp_ctlds",
      "grp_b2ds", "grp_ddr_type", "grp_b3ds", "grp_b4ds", "grp_b5ds", "grp_b6ds"}},
};

const StructType* findType(std::string_view name) {
    for (const StructType& t : kStructTypes)
        if (name == t.name) return &t;
    return nullptr;
}

struct Instance {
    const StructType* type;
    std::string name;
    std::map<std::string, std::uint32_t> values;
};

std::string where(std::string_view file, const Token& t) {
    return (t.file.empty() ? std::string(file) : t.file) + ":" + std::to_string(t.line);
}

// A field's value: a number, maybe in parentheses, maybe with a U or L suffix.
bool parseValue(const std::vector<Token>& tokens, std::size_t& i, std::uint32_t& value) {
    std::size_t open = 0;
    while (i < tokens.size() && tokens[i].text == "(") ++open, ++i;
    if (i >= tokens.size()) return false;
    std::string text = tokens[i].text;
    while (!text.empty() && (text.back() == 'u' || text.back() == 'U' || text.back() == 'l' || text.back() == 'L') &&
           !(text.size() > 2 && (text[1] == 'x' || text[1] == 'X') && std::isxdigit(static_cast<unsigned char>(text.back()))))
        text.pop_back();
    const ParsedNumber parsed = parseNumber32(text);
    if (parsed.problem != NumberProblem::None) return false;
    value = parsed.value;
    ++i;
    for (; open > 0; --open, ++i)
        if (i >= tokens.size() || tokens[i].text != ")") return false;
    return true;
}

bool parseInitializers(const std::vector<Token>& tokens, std::string_view file, std::vector<Instance>& instances,
                       std::string& error) {
    for (std::size_t i = 0; i + 4 < tokens.size(); ++i) {
        if (tokens[i].text != "struct") continue;
        const StructType* type = findType(tokens[i + 1].text);
        if (type == nullptr) continue;
        std::size_t j = i + 3;
        if (tokens[j].text != "=" || tokens[j + 1].text != "{") continue;  // a declaration, not an initializer
        Instance instance{type, tokens[i + 2].text, {}};
        j += 2;
        while (j < tokens.size() && tokens[j].text != "}") {
            if (tokens[j].text == ",") {
                ++j;
                continue;
            }
            if (tokens[j].text != "." || j + 2 >= tokens.size() || tokens[j + 2].text != "=") {
                error = where(file, tokens[j]) + ": expected .field = value in struct " + type->name + " " +
                        instance.name + ", found '" + tokens[j].text + "'";
                return false;
            }
            const Token& field = tokens[j + 1];
            bool known = false;
            for (const char* f : type->fields) known = known || field.text == f;
            if (!known) {
                error = where(file, field) + ": unknown field ." + field.text + " in struct " + type->name;
                return false;
            }
            j += 3;
            std::uint32_t value = 0;
            const Token& at = j < tokens.size() ? tokens[j] : field;
            if (!parseValue(tokens, j, value)) {
                error = where(file, at) + ": ." + field.text + " = " + at.text +
                        " is not a number (a macro needs --cpp and its definition)";
                return false;
            }
            instance.values[field.text] = value;
        }
        instances.push_back(std::move(instance));
        i = j;
    }
    return true;
}

bool chosen(const std::vector<std::string>& use, const std::string& name) {
    for (const std::string& u : use)
        if (u == name) return true;
    return false;
}

// The one instance of `type` to take: the only one, or the one --use names.
const Instance* pick(const std::vector<Instance>& instances, const char* type, const std::vector<std::string>& use,
                     std::string_view file, std::string& error) {
    std::vector<const Instance*> all, named;
    for (const Instance& i : instances) {
        if (std::string_view(i.type->name) != type) continue;
        all.push_back(&i);
        if (chosen(use, i.name)) named.push_back(&i);
    }
    if (named.size() == 1) return named[0];
    if (all.size() == 1 && named.empty()) return all[0];
    if (all.empty()) return nullptr;
    std::string names;
    for (const Instance* i : all) names += (names.empty() ? "" : ", ") + i->name;
    error = std::string(file) + ": " + std::to_string(all.size()) + " struct " + type + " initializers (" + names +
            "): name the one to use with --use NAME,...";
    return nullptr;
}

std::uint32_t get(const Instance& i, const char* field) {
    const auto it = i.values.find(field);
    return it == i.values.end() ? 0 : it->second;
}

bool inRange(const Instance& i, const char* field, std::uint32_t lo, std::uint32_t hi, std::string_view file,
             std::string& error) {
    const std::uint32_t v = get(i, field);
    if (v >= lo && v <= hi) return true;
    error = std::string(file) + ": ." + field + " = " + std::to_string(v) + " in " + i.name + " is out of range (" +
            std::to_string(lo) + " to " + std::to_string(hi) + ")";
    return false;
}

bool oneOf(std::uint32_t v, std::initializer_list<std::uint32_t> set) {
    for (std::uint32_t s : set)
        if (v == s) return true;
    return false;
}

DescriptionResult readUboot(const std::vector<Token>& tokens, std::string_view file,
                            const std::vector<std::string>& use, bool needBoard) {
    DescriptionResult r;
    std::vector<Instance> instances;
    if (!parseInitializers(tokens, file, instances, r.error)) return r;
    DdrDescription& d = r.description;
    d.fromUboot = true;
    const Instance* part = pick(instances, "mx6_ddr3_cfg", use, file, r.error);
    if (!r.error.empty()) return r;
    if (part == nullptr) {
        r.error = std::string(file) + ": no struct mx6_ddr3_cfg initializer (the part's figures)";
        return r;
    }
    for (const char* f : {"mem_speed", "density", "width", "rowaddr", "coladdr", "pagesz", "trcd", "trcmin", "trasmin"}) {
        if (part->values.count(f) == 0) {
            r.error = std::string(file) + ": struct mx6_ddr3_cfg " + part->name + " has no ." + f;
            return r;
        }
    }
    const std::uint32_t speed = get(*part, "mem_speed");
    if (!oneOf(speed, {800, 1066, 1333, 1600, 1866, 2133})) {
        r.error = std::string(file) + ": .mem_speed = " + std::to_string(speed) +
                  " is out of range (800, 1066, 1333, 1600, 1866 or 2133)";
        return r;
    }
    if (!oneOf(get(*part, "density"), {1, 2, 4, 8})) {
        r.error = std::string(file) + ": .density = " + std::to_string(get(*part, "density")) +
                  " is out of range (1, 2, 4 or 8 Gb)";
        return r;
    }
    if (!inRange(*part, "rowaddr", 11, 16, file, r.error) || !inRange(*part, "coladdr", 8, 12, file, r.error) ||
        !inRange(*part, "pagesz", 1, 2, file, r.error) || !inRange(*part, "SRT", 0, 1, file, r.error) ||
        !inRange(*part, "trcd", 1, 10000, file, r.error) || !inRange(*part, "trcmin", 1, 20000, file, r.error) ||
        !inRange(*part, "trasmin", 1, 20000, file, r.error))
        return r;
    d.speed = speed;
    d.densityGb = get(*part, "density");
    d.width = get(*part, "width");
    d.banks = part->values.count("banks") ? get(*part, "banks") : 8;
    d.rows = get(*part, "rowaddr");
    d.columns = get(*part, "coladdr");
    d.pageKb = get(*part, "pagesz");
    d.tRcd = d.tRp = d.tAa = get(*part, "trcd");
    d.tRc = get(*part, "trcmin");
    d.tRas = get(*part, "trasmin");
    d.extendedTemperature = get(*part, "SRT") != 0;

    const Instance* sys = pick(instances, "mx6_ddr_sysinfo", use, file, r.error);
    if (!r.error.empty()) return r;
    if (sys != nullptr) {
        if (!inRange(*sys, "dsize", 0, 2, file, r.error) || !inRange(*sys, "ncs", 1, 2, file, r.error) ||
            !inRange(*sys, "cs_density", 1, 32, file, r.error) || !inRange(*sys, "rtt_nom", 0, 2, file, r.error) ||
            !inRange(*sys, "rtt_wr", 0, 2, file, r.error) || !inRange(*sys, "ralat", 0, 7, file, r.error) ||
            !inRange(*sys, "walat", 0, 3, file, r.error) || !inRange(*sys, "mif3_mode", 0, 3, file, r.error) ||
            !inRange(*sys, "rst_to_cke", 0, 63, file, r.error) || !inRange(*sys, "sde_to_rst", 0, 63, file, r.error) ||
            !inRange(*sys, "refsel", 0, 3, file, r.error) || !inRange(*sys, "refr", 0, 7, file, r.error) ||
            !inRange(*sys, "cs1_mirror", 0, 1, file, r.error) || !inRange(*sys, "bi_on", 0, 1, file, r.error) ||
            !inRange(*sys, "pd_fast_exit", 0, 1, file, r.error) || !inRange(*sys, "ddr_type", 0, 0, file, r.error))
            return r;
        d.hasBoard = true;
        d.dsize = get(*sys, "dsize");
        d.csDensityGb = get(*sys, "cs_density");
        d.chipSelects = get(*sys, "ncs");
        d.cs1Mirror = get(*sys, "cs1_mirror");
        d.bankInterleave = get(*sys, "bi_on");
        d.rttNom = get(*sys, "rtt_nom");
        d.rttWr = get(*sys, "rtt_wr");
        d.ralat = get(*sys, "ralat");
        d.walat = get(*sys, "walat");
        d.mif3Mode = get(*sys, "mif3_mode");
        d.rstToCke = get(*sys, "rst_to_cke");
        d.sdeToRst = get(*sys, "sde_to_rst");
        d.pdFastExit = get(*sys, "pd_fast_exit");
        d.refSel = get(*sys, "refsel");
        d.refr = get(*sys, "refr");
    } else if (needBoard) {
        r.error = std::string(file) + ": no struct mx6_ddr_sysinfo initializer (the board's figures)";
        return r;
    }
    const Instance* calib = pick(instances, "mx6_mmdc_calibration", use, file, r.error);
    if (!r.error.empty()) return r;
    if (calib != nullptr) {
        d.hasCalibration = true;
        for (const char* f : calib->type->fields) {
            if (std::string_view(f) == "mpzqlp2ctl") continue;  // LPDDR2 only
            const std::string name = std::string("MMDC_") + upper(std::string_view(f).substr(0, 2)) + "_" +
                                     upper(std::string_view(f).substr(3));
            std::uint32_t address = 0;
            regnames::ddrAddressOf(name, address);
            d.calibration.push_back({address, get(*calib, f)});
        }
    } else if (needBoard) {
        r.error = std::string(file) + ": no struct mx6_mmdc_calibration initializer (the board's calibration)";
        return r;
    }
    for (const char* type : {"mx6dq_iomux_ddr_regs", "mx6dq_iomux_grp_regs"}) {
        const Instance* pads = pick(instances, type, use, file, r.error);
        if (!r.error.empty()) return r;
        if (pads == nullptr) continue;
        const bool group = std::string_view(type) == "mx6dq_iomux_grp_regs";
        for (const auto& [field, value] : pads->values) {
            const std::string name = std::string(group ? "IOMUXC_SW_PAD_CTL_GRP_" : "IOMUXC_SW_PAD_CTL_PAD_DRAM_") +
                                     upper(std::string_view(field).substr(group ? 4 : 5));
            std::uint32_t address = 0;
            regnames::ddrAddressOf(name, address);
            d.pads[address] = value;
        }
    }
    r.ok = true;
    return r;
}

// Plain KEY VALUE [UNIT] text.
enum class Unit { None, Ns, Gb, Bits, Kb, Ohm, Clocks, Speed, Word };
struct Key {
    const char* key;
    Unit unit;
    bool part;  // a figure of the part (else of the board)
};
// clang-format off
const Key kKeys[] = {
    // key             unit           part
    {"speed",          Unit::Speed,   true},
    {"density",        Unit::Gb,      true},
    {"width",          Unit::Bits,    true},
    {"banks",          Unit::None,    true},
    {"rows",           Unit::None,    true},
    {"columns",        Unit::None,    true},
    {"page",           Unit::Kb,      true},
    {"tRCD",           Unit::Ns,      true},
    {"tRP",            Unit::Ns,      true},
    {"tAA",            Unit::Ns,      true},
    {"tRC",            Unit::Ns,      true},
    {"tRAS",           Unit::Ns,      true},
    {"temperature",    Unit::Word,    true},
    // JEDEC figures the part may set otherwise
    {"tRFC",           Unit::Ns,      true},
    {"tXS",            Unit::Ns,      true},
    {"tXP",            Unit::Ns,      true},
    {"tXPDLL",         Unit::Ns,      true},
    {"tFAW",           Unit::Ns,      true},
    {"tWR",            Unit::Ns,      true},
    {"tMRD",           Unit::Ns,      true},
    {"tRTP",           Unit::Ns,      true},
    {"tWTR",           Unit::Ns,      true},
    {"tRRD",           Unit::Ns,      true},
    {"tCKE",           Unit::Ns,      true},
    {"tXPR",           Unit::Ns,      true},
    {"tCKSRE",         Unit::Ns,      true},
    {"tCKSRX",         Unit::Ns,      true},
    {"tDLLK",          Unit::Clocks,  true},
    // the board
    {"bus_width",      Unit::Bits,    false},
    {"chip_selects",   Unit::None,    false},
    {"mirror",         Unit::None,    false},
    {"bank_interleave",Unit::None,    false},
    {"rtt_nom",        Unit::Ohm,     false},
    {"rtt_wr",         Unit::Ohm,     false},
    {"ralat",          Unit::None,    false},
    {"walat",          Unit::None,    false},
    {"mif3_mode",      Unit::None,    false},
    {"rst_to_cke",     Unit::None,    false},
    {"sde_to_rst",     Unit::None,    false},
    {"pd_fast_exit",   Unit::None,    false},
    {"ref_sel",        Unit::None,    false},
    {"refr",           Unit::None,    false},
    {"drive_strength", Unit::Ohm,     false},
};
// clang-format on

const char* unitText(Unit u) {
    switch (u) {
        case Unit::Ns: return "ns";
        case Unit::Gb: return "Gb";
        case Unit::Bits: return "bits";
        case Unit::Kb: return "KB";
        case Unit::Ohm: return "ohm";
        case Unit::Clocks: return "clocks";
        case Unit::Speed: return "MT/s";
        default: return "";
    }
}

const Key* findKey(std::string_view key) {
    for (const Key& k : kKeys)
        if (lower(key) == lower(k.key)) return &k;
    return nullptr;
}

std::vector<std::string> words(std::string_view line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        if (j > i) out.emplace_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

// Splits "13.75ns" into 13.75 and "ns"; false when no number leads.
bool numberWithUnit(const std::string& text, double& number, std::string& unit) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const ParsedNumber p = parseNumber32(text);
        if (p.problem != NumberProblem::None) return false;
        number = p.value;
        unit.clear();
        return true;
    }
    char* end = nullptr;
    number = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(number) || number < 0) return false;
    unit = end;
    return true;
}

bool unitFits(Unit u, const std::string& unit) {
    if (unit.empty()) return true;
    const std::string l = lower(unit);
    switch (u) {
        case Unit::Ns: return l == "ns";
        case Unit::Gb: return l == "gb" || l == "gbit";
        case Unit::Bits: return l == "bits" || l == "bit";
        case Unit::Kb: return l == "kb" || l == "k";
        case Unit::Ohm: return l == "ohm" || l == "ohms";
        case Unit::Clocks: return l == "clocks" || l == "nck" || l == "ck";
        case Unit::Speed: return l == "mt/s";
        default: return false;
    }
}

DescriptionResult readPlain(std::string_view text, std::string_view file, bool needBoard) {
    DescriptionResult r;
    DdrDescription& d = r.description;
    // Board defaults: what most 6Quad boards run (64-bit, one chip select).
    d.dsize = 2;
    d.ralat = 5;
    d.mif3Mode = 3;
    d.rstToCke = 0x23;
    d.sdeToRst = 0x10;
    d.refSel = 1;
    d.refr = 3;
    d.bankInterleave = 1;
    // The line each key or register was given on: a second is an error
    // naming both, never a silent choice of one.
    std::map<std::string, std::uint64_t> seen;
    std::uint64_t lineNumber = 0;
    std::uint32_t driveOhms = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const std::size_t hash = line.find('#');
        if (hash != std::string_view::npos) line = line.substr(0, hash);
        const std::vector<std::string> w = words(line);
        if (w.empty()) continue;
        const std::string at = std::string(file) + ":" + std::to_string(lineNumber) + ": ";
        std::uint32_t address = 0;
        const Key* key = findKey(w[0]);
        const std::string name = key != nullptr ? key->key : upper(w[0]);
        if ((key != nullptr || regnames::ddrAddressOf(w[0], address)) && seen.count(name) != 0) {
            r.error = at + w[0] + " given again (first on line " + std::to_string(seen[name]) + ")";
            return r;
        }
        seen[name] = lineNumber;
        if (key == nullptr && regnames::ddrAddressOf(w[0], address)) {
            // A calibration or pad register by its name, with its value.
            const ParsedNumber p = w.size() == 2 ? parseNumber32(w[1]) : ParsedNumber{};
            if (w.size() != 2 || p.problem != NumberProblem::None) {
                r.error = at + w[0] + " needs one value (hex 0x... or decimal, at most 32 bits)";
                return r;
            }
            if (address >= 0x021B0000) {
                d.hasCalibration = true;
                d.calibration.push_back({address, p.value});
            } else {
                d.pads[address] = p.value;
            }
            continue;
        }
        if (key == nullptr) {
            r.error = at + "unknown key '" + w[0] + "'";
            return r;
        }
        if (w.size() < 2 || w.size() > 3) {
            r.error = at + key->key + " needs one value" + (key->unit == Unit::Word ? "" : std::string(" (") + unitText(key->unit) + ")");
            return r;
        }
        if (key->unit == Unit::Word) {
            const std::string v = lower(w[1]);
            if (v != "normal" && v != "extended") {
                r.error = at + "temperature is normal or extended, not '" + w[1] + "'";
                return r;
            }
            d.extendedTemperature = v == "extended";
            continue;
        }
        double number = 0;
        std::string unit;
        if (!numberWithUnit(w[1], number, unit)) {
            r.error = at + key->key + ": '" + w[1] + "' is not a number";
            return r;
        }
        if (w.size() == 3) unit += w[2];
        if (!unitFits(key->unit, unit)) {
            r.error = at + key->key + " is in " + unitText(key->unit) + ", not '" + unit + "'";
            return r;
        }
        const std::string k = key->key;
        const auto whole = [&](std::uint32_t lo, std::uint32_t hi, std::uint32_t& out) {
            if (number != std::floor(number) || number < lo || number > hi) {
                r.error = at + k + " " + w[1] + " is out of range (" + std::to_string(lo) + " to " + std::to_string(hi) + ")";
                return false;
            }
            out = static_cast<std::uint32_t>(number);
            return true;
        };
        const auto tenPs = [&](std::uint32_t& out) {
            if (number <= 0 || number > 200) {
                r.error = at + k + " " + w[1] + " is out of range (above 0 to 200 ns)";
                return false;
            }
            out = static_cast<std::uint32_t>(std::lround(number * 100));
            return true;
        };
        const auto rtt = [&](std::uint32_t& out) {
            if (number == 0) out = 0;
            else if (number == 60) out = 1;
            else if (number == 120) out = 2;
            else {
                r.error = at + k + " " + w[1] + " is out of range (0, 60 or 120 ohm)";
                return false;
            }
            return true;
        };
        // A JEDEC figure: ns above 0 to 1000 (DDR3's longest, tXS of an
        // 8 Gb part, is 360), tDLLK in whole clocks; checked before any
        // arithmetic scales it.
        const auto jedecFigure = [&](double value, double& out) {
            if (key->unit == Unit::Clocks) {
                std::uint32_t clocks = 0;
                if (!whole(1, 4096, clocks)) return false;
                out = clocks;
                return true;
            }
            if (value <= 0 || value > 1000) {
                r.error = at + k + " " + w[1] + " is out of range (above 0 to 1000 ns)";
                return false;
            }
            out = value;
            return true;
        };
        bool ok = true;
        std::uint32_t bus = 0;
        if (k == "speed") {
            ok = whole(800, 2133, d.speed);
            if (ok && !oneOf(d.speed, {800, 1066, 1333, 1600, 1866, 2133})) {
                r.error = at + "speed " + w[1] + " is out of range (800, 1066, 1333, 1600, 1866 or 2133 MT/s)";
                ok = false;
            }
        } else if (k == "density") {
            ok = whole(1, 8, d.densityGb) && oneOf(d.densityGb, {1, 2, 4, 8});
            if (!ok) r.error = at + "density " + w[1] + " is out of range (1, 2, 4 or 8 Gb)";
        } else if (k == "width") {
            ok = whole(4, 16, d.width) && oneOf(d.width, {4, 8, 16});
            if (!ok) r.error = at + "width " + w[1] + " is out of range (4, 8 or 16 bits)";
        } else if (k == "banks") {
            ok = whole(4, 8, d.banks) && oneOf(d.banks, {4, 8});
            if (!ok) r.error = at + "banks " + w[1] + " is out of range (4 or 8)";
        } else if (k == "rows") ok = whole(11, 16, d.rows);
        else if (k == "columns") ok = whole(8, 12, d.columns);
        else if (k == "page") ok = whole(1, 2, d.pageKb);
        else if (k == "tRCD") ok = tenPs(d.tRcd);
        else if (k == "tRP") ok = tenPs(d.tRp);
        else if (k == "tAA") ok = tenPs(d.tAa);
        else if (k == "tRC") ok = tenPs(d.tRc);
        else if (k == "tRAS") ok = tenPs(d.tRas);
        else if (key->part) ok = jedecFigure(number, d.jedecOverrides[k]);
        else if (k == "bus_width") {
            ok = whole(16, 64, bus) && oneOf(bus, {16, 32, 64});
            if (!ok) r.error = at + "bus_width " + w[1] + " is out of range (16, 32 or 64 bits)";
            d.dsize = bus == 64 ? 2 : bus == 32 ? 1 : 0;
        } else if (k == "chip_selects") ok = whole(1, 2, d.chipSelects);
        else if (k == "mirror") ok = whole(0, 1, d.cs1Mirror);
        else if (k == "bank_interleave") ok = whole(0, 1, d.bankInterleave);
        else if (k == "rtt_nom") ok = rtt(d.rttNom);
        else if (k == "rtt_wr") ok = rtt(d.rttWr);
        else if (k == "ralat") ok = whole(0, 7, d.ralat);
        else if (k == "walat") ok = whole(0, 3, d.walat);
        else if (k == "mif3_mode") ok = whole(0, 3, d.mif3Mode);
        else if (k == "rst_to_cke") ok = whole(0, 63, d.rstToCke);
        else if (k == "sde_to_rst") ok = whole(0, 63, d.sdeToRst);
        else if (k == "pd_fast_exit") ok = whole(0, 1, d.pdFastExit);
        else if (k == "ref_sel") ok = whole(0, 1, d.refSel);  // 2 counts REF_CNT clocks, which no key sets
        else if (k == "refr") ok = whole(0, 7, d.refr);
        else if (k == "drive_strength") {
            ok = whole(34, 240, driveOhms) && oneOf(driveOhms, {240, 120, 80, 60, 48, 40, 34});
            if (!ok) r.error = at + "drive_strength " + w[1] + " is out of range (240, 120, 80, 60, 48, 40 or 34 ohm)";
        }
        if (!ok) return r;
        if (key->part == false) d.hasBoard = true;
    }
    for (const char* required : {"speed", "density", "width", "rows", "columns", "page", "tRCD", "tRP", "tAA", "tRC", "tRAS"}) {
        if (seen.count(required) == 0) {
            r.error = std::string(file) + ": the part's " + required + " is missing";
            return r;
        }
    }
    if (needBoard) {
        for (const char* required : {"bus_width", "chip_selects"}) {
            if (seen.count(required) == 0) {
                r.error = std::string(file) + ": the board's " + required + " is missing";
                return r;
            }
        }
    }
    // Refresh: 4 refreshes per 32 kHz period (7.8 us) unless the board
    // gives its own; 8 (3.9 us) at extended temperature. A setting slower
    // than DDR3 allows loses data when the chips are warm: refused.
    if (d.extendedTemperature && seen.count("ref_sel") == 0 && seen.count("refr") == 0) d.refr = 7;
    const double refreshUs = (d.refSel == 0 ? 1e6 / 64000 : 1e6 / 32000) / (d.refr + 1);
    if (refreshUs > (d.extendedTemperature ? 3.90625 : 7.8125) + 1e-9) {
        char text[160];
        std::snprintf(text, sizeof text, ": ref_sel %u and refr %u refresh every %.3f us, over the %s us DDR3 allows%s",
                      d.refSel, d.refr, refreshUs, d.extendedTemperature ? "3.9" : "7.8",
                      d.extendedTemperature ? " at extended temperature" : "");
        r.error = std::string(file) + text;
        return r;
    }
    // The part's geometry holds its density: 2^(rows + columns) x banks
    // locations of `width` bits. A description that contradicts itself would
    // plan a DCD that maps another size than the chips have.
    const std::uint64_t partMb = ((1ull << (d.rows + d.columns)) * d.banks * d.width) >> 20;
    if (partMb != std::uint64_t{d.densityGb} * 1024) {
        r.error = std::string(file) + ": rows " + std::to_string(d.rows) + ", columns " + std::to_string(d.columns) +
                  " and " + std::to_string(d.banks) + " banks of x" + std::to_string(d.width) + " make " +
                  std::to_string(partMb) + " Mb, the part's density is " + std::to_string(d.densityGb) + " Gb";
        return r;
    }
    // Size per chip select from the part's geometry and the bus.
    const std::uint32_t busBits = 16u << d.dsize;
    const std::uint64_t bits = (1ull << (d.rows + d.columns)) * d.banks * busBits;
    d.csDensityGb = static_cast<std::uint32_t>(bits >> 30);
    if (driveOhms != 0) {
        // Every DRAM pad and drive-strength group at that strength; the
        // groups that set the pads' kind for DDR3: DDR_SEL 3 (DDR3),
        // differential inputs for the strobes and the data, no keeper.
        // A register the text names keeps its own value.
        const std::uint32_t dse = 240 / driveOhms;
        for (const ddrregs::PadRegister& pad : ddrregs::kDdrPads) {
            const std::string_view name = pad.name;
            std::uint32_t value = dse << 3;
            if (name.find("DDR_TYPE") != std::string_view::npos) value = 0x000C0000;
            else if (name.find("DDRMODE") != std::string_view::npos) value = 0x00020000;
            else if (name.find("DDRPKE") != std::string_view::npos) value = 0;
            if (d.pads.count(pad.address) == 0) d.pads[pad.address] = value;
        }
    }
    r.ok = true;
    return r;
}

}  // namespace

DescriptionResult readDescription(std::string_view text, std::string_view file, const std::vector<std::string>& use,
                                  bool needBoard) {
    const std::vector<Token> tokens = tokenize(text);
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (tokens[i].text == "struct" && findType(tokens[i + 1].text) != nullptr)
            return readUboot(tokens, file, use, needBoard);
    }
    return readPlain(text, file, needBoard);
}

}  // namespace ddr
