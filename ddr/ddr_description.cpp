#include "ddr_description.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "c_expression.h"
#include "number_text.h"
#include "register_names.h"
#include "uboot_description.h"

namespace ddr {
namespace {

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

// The plain form's grammar: `KEY VALUE [UNIT]` per line, `#` comments, and
// calibration or pad registers by name with their values. One row per key:
// its unit, what its value may be, and where it goes.
enum class Unit { None, Ns, Gb, Bits, Kb, Ohm, Clocks, Speed, Word };
enum class Kind {
    Whole,        // a whole number from lo to hi (or one of `choices`) into `member`
    TenPs,        // ns above 0 to 200, into `member` in 10 ps
    Jedec,        // a JEDEC figure the part sets otherwise: ns above 0 to 1000 (clocks: whole, 1 to 4096)
    Temperature,  // normal or extended
    BusWidth,     // 16, 32 or 64 bits, into dsize
    Rtt,          // 0, 60 or 120 ohm, into U-Boot's code
    Drive,        // every DRAM pad's drive strength
};
struct Key {
    const char* key;
    Unit unit;
    Kind kind;
    bool part;  // a figure of the part (else of the board)
    std::uint32_t lo, hi;
    std::vector<std::uint32_t> choices;  // empty: any whole number from lo to hi
    std::uint32_t DdrDescription::*member;
};
using D = DdrDescription;
// clang-format off
const Key kKeys[] = {
    // key              unit          kind               part   lo   hi    choices                          member
    {"speed",           Unit::Speed,  Kind::Whole,       true,  800, 2133, {800, 1066, 1333, 1600, 1866, 2133}, &D::speed},
    {"density",         Unit::Gb,     Kind::Whole,       true,  1,   8,    {1, 2, 4, 8},                    &D::densityGb},
    {"width",           Unit::Bits,   Kind::Whole,       true,  4,   16,   {4, 8, 16},                      &D::width},
    {"banks",           Unit::None,   Kind::Whole,       true,  4,   8,    {4, 8},                          &D::banks},
    {"rows",            Unit::None,   Kind::Whole,       true,  11,  16,   {},                              &D::rows},
    {"columns",         Unit::None,   Kind::Whole,       true,  8,   12,   {},                              &D::columns},
    {"page",            Unit::Kb,     Kind::Whole,       true,  1,   2,    {},                              &D::pageKb},
    {"tRCD",            Unit::Ns,     Kind::TenPs,       true,  0,   0,    {},                              &D::tRcd},
    {"tRP",             Unit::Ns,     Kind::TenPs,       true,  0,   0,    {},                              &D::tRp},
    {"tAA",             Unit::Ns,     Kind::TenPs,       true,  0,   0,    {},                              &D::tAa},
    {"tRC",             Unit::Ns,     Kind::TenPs,       true,  0,   0,    {},                              &D::tRc},
    {"tRAS",            Unit::Ns,     Kind::TenPs,       true,  0,   0,    {},                              &D::tRas},
    {"temperature",     Unit::Word,   Kind::Temperature, true,  0,   0,    {},                              nullptr},
    // JEDEC figures the part may set otherwise
    {"tRFC",            Unit::Ns,     Kind::Jedec,       true,  0,   0,    {},                              nullptr},
    {"tXS",             Unit::Ns,     Kind::Jedec,       true,  0,   0,    {},                              nullptr},
    {"tXP",             Unit::Ns,     Kind::Jedec,       true,  0,   0,    {},                              nullptr},
    {"tXPDLL",          Unit::Ns,     Kind::Jedec,       true,  0,   0,    {},                              nullptr},
    {"tFAW",            Unit::Ns,     Kind::Jedec,       true,  0,   0,    {},                              nullptr},
    {"tWR",             Unit::Ns,     Kind::Jedec,       true,  0,   0,    {},                              nullptr},
    {"tMRD",            Unit::Ns,     Kind::Jedec,       true,  0,   0,    {},                              nullptr},
    {"tRTP",            Unit::Ns,     Kind::Jedec,       true,  0,   0,    {},                              nullptr},
    {"tWTR",            Unit::Ns,     Kind::Jedec,       true,  0,   0,    {},                              nullptr},
    {"tRRD",            Unit::Ns,     Kind::Jedec,       true,  0,   0,    {},                              nullptr},
    {"tCKE",            Unit::Ns,     Kind::Jedec,       true,  0,   0,    {},                              nullptr},
    {"tXPR",            Unit::Ns,     Kind::Jedec,       true,  0,   0,    {},                              nullptr},
    {"tCKSRE",          Unit::Ns,     Kind::Jedec,       true,  0,   0,    {},                              nullptr},
    {"tCKSRX",          Unit::Ns,     Kind::Jedec,       true,  0,   0,    {},                              nullptr},
    {"tDLLK",           Unit::Clocks, Kind::Jedec,       true,  1,   4096, {},                              nullptr},
    // the board
    {"bus_width",       Unit::Bits,   Kind::BusWidth,    false, 16,  64,   {16, 32, 64},                    nullptr},
    {"chip_selects",    Unit::None,   Kind::Whole,       false, 1,   2,    {},                              &D::chipSelects},
    {"mirror",          Unit::None,   Kind::Whole,       false, 0,   1,    {},                              &D::cs1Mirror},
    {"bank_interleave", Unit::None,   Kind::Whole,       false, 0,   1,    {},                              &D::bankInterleave},
    {"rtt_nom",         Unit::Ohm,    Kind::Rtt,         false, 0,   120,  {0, 60, 120},                    &D::rttNom},
    {"rtt_wr",          Unit::Ohm,    Kind::Rtt,         false, 0,   120,  {0, 60, 120},                    &D::rttWr},
    {"ralat",           Unit::None,   Kind::Whole,       false, 0,   7,    {},                              &D::ralat},
    {"walat",           Unit::None,   Kind::Whole,       false, 0,   3,    {},                              &D::walat},
    {"mif3_mode",       Unit::None,   Kind::Whole,       false, 0,   3,    {},                              &D::mif3Mode},
    {"rst_to_cke",      Unit::None,   Kind::Whole,       false, 0,   63,   {},                              &D::rstToCke},
    {"sde_to_rst",      Unit::None,   Kind::Whole,       false, 0,   63,   {},                              &D::sdeToRst},
    {"pd_fast_exit",    Unit::None,   Kind::Whole,       false, 0,   1,    {},                              &D::pdFastExit},
    // 2 counts REF_CNT clocks, which no key sets
    {"ref_sel",         Unit::None,   Kind::Whole,       false, 0,   1,    {},                              &D::refSel},
    {"refr",            Unit::None,   Kind::Whole,       false, 0,   7,    {},                              &D::refr},
    {"drive_strength",  Unit::Ohm,    Kind::Drive,       false, 34,  240,  {240, 120, 80, 60, 48, 40, 34},  nullptr},
};
// clang-format on
const char* const kRequiredPart[] = {"speed", "density", "width", "rows", "columns", "page",
                                     "tRCD",  "tRP",     "tAA",   "tRC",  "tRAS"};
const char* const kRequiredBoard[] = {"bus_width", "chip_selects"};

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

std::string choicesText(const Key& k) {
    std::string out;
    for (std::size_t i = 0; i < k.choices.size(); ++i)
        out += (i == 0 ? "" : i + 1 == k.choices.size() ? " or " : ", ") + std::to_string(k.choices[i]);
    return out;
}

// The plain reader's steps: a line at a time into the description, then the
// whole checked and completed.
struct PlainReader {
    std::string_view file;
    DescriptionResult r;
    // The line each key or register was given on: a second is an error
    // naming both, never a silent choice of one.
    std::map<std::string, std::uint64_t> seen;
    std::uint32_t driveOhms = 0;

    DdrDescription& d() { return r.description; }
    bool fail(const std::string& at, const std::string& why) {
        r.error = at + why;
        return false;
    }

    // Board defaults: what most 6Quad boards run (64-bit, one chip select).
    void boardDefaults() {
        d().dsize = 2;
        d().ralat = 5;
        d().mif3Mode = 3;
        d().rstToCke = 0x23;
        d().sdeToRst = 0x10;
        d().refSel = 1;
        d().refr = 3;
        d().bankInterleave = 1;
    }

    // An #if in KEY VALUE text: a `#` line starts a comment there, so both
    // branches would be read; the preprocessor reads C only.
    bool conditional(const std::string& at, std::string_view line) {
        const std::vector<std::string> w = words(line);
        if (w.empty()) return true;
        for (const char* d : {"#if", "#ifdef", "#ifndef", "#elif", "#else", "#endif"})
            if (w[0] == d)
                return fail(at, w[0] + " in KEY VALUE text, where # starts a comment: both branches would be read "
                                       "(--cpp preprocesses C, U-Boot's struct initializers)");
        return true;
    }

    bool once(const std::string& at, const std::string& name, const std::string& word, std::uint64_t line) {
        if (seen.count(name) != 0)
            return fail(at, word + " given again (first on line " + std::to_string(seen[name]) + ")");
        seen[name] = line;
        return true;
    }

    // A calibration or pad register by its name, with its value.
    bool registerLine(const std::string& at, const std::vector<std::string>& w, std::uint32_t address) {
        const ParsedNumber p = w.size() == 2 ? parseNumber32(w[1]) : ParsedNumber{};
        if (w.size() != 2 || p.problem != NumberProblem::None)
            return fail(at, w[0] + " needs one value (hex 0x... or decimal, at most 32 bits)");
        if (address >= 0x021B0000) {
            d().hasCalibration = true;
            d().calibration.push_back({address, p.value});
        } else {
            d().pads[address] = p.value;
        }
        return true;
    }

    bool whole(const std::string& at, const Key& k, const std::string& word, double number, std::uint32_t& out) {
        bool ok = number == std::floor(number) && number >= k.lo && number <= k.hi;
        if (ok && !k.choices.empty()) {
            ok = false;
            for (std::uint32_t c : k.choices) ok = ok || number == c;
        }
        if (!ok) {
            const std::string range = k.choices.empty() ? std::to_string(k.lo) + " to " + std::to_string(k.hi)
                                                        : choicesText(k) + (k.unit == Unit::None ? "" : std::string(" ") + unitText(k.unit));
            return fail(at, k.key + std::string(" ") + word + " is out of range (" + range + ")");
        }
        out = static_cast<std::uint32_t>(number);
        return true;
    }

    // One key's value, by its row's kind.
    bool keyValue(const std::string& at, const Key& k, const std::string& word, double number) {
        switch (k.kind) {
            case Kind::Whole: return whole(at, k, word, number, d().*k.member);
            case Kind::TenPs:
                if (number <= 0 || number > 200) return fail(at, k.key + std::string(" ") + word + " is out of range (above 0 to 200 ns)");
                d().*k.member = static_cast<std::uint32_t>(std::lround(number * 100));
                return true;
            case Kind::Jedec: {
                // Checked before any arithmetic scales it (DDR3's longest, tXS
                // of an 8 Gb part, is 360 ns).
                if (k.unit == Unit::Clocks) {
                    std::uint32_t clocks = 0;
                    if (!whole(at, k, word, number, clocks)) return false;
                    d().jedecOverrides[k.key] = clocks;
                    return true;
                }
                if (number <= 0 || number > 1000) return fail(at, k.key + std::string(" ") + word + " is out of range (above 0 to 1000 ns)");
                d().jedecOverrides[k.key] = number;
                return true;
            }
            case Kind::BusWidth: {
                std::uint32_t bus = 0;
                if (!whole(at, k, word, number, bus)) return false;
                d().dsize = bus == 64 ? 2 : bus == 32 ? 1 : 0;
                return true;
            }
            case Kind::Rtt: {
                std::uint32_t ohms = 0;
                if (!whole(at, k, word, number, ohms)) return false;
                d().*k.member = ohms == 0 ? 0 : ohms == 60 ? 1 : 2;
                return true;
            }
            case Kind::Drive: return whole(at, k, word, number, driveOhms);
            case Kind::Temperature: break;
        }
        return true;
    }

    bool keyLine(const std::string& at, const Key& k, const std::vector<std::string>& w) {
        if (w.size() < 2 || w.size() > 3)
            return fail(at, k.key + std::string(" needs one value") +
                                (k.unit == Unit::Word ? "" : std::string(" (") + unitText(k.unit) + ")"));
        if (k.kind == Kind::Temperature) {
            const std::string v = lower(w[1]);
            if (v != "normal" && v != "extended") return fail(at, "temperature is normal or extended, not '" + w[1] + "'");
            d().extendedTemperature = v == "extended";
            return true;
        }
        double number = 0;
        std::string unit;
        if (!numberWithUnit(w[1], number, unit)) return fail(at, k.key + std::string(": '") + w[1] + "' is not a number");
        if (w.size() == 3) unit += w[2];
        if (!unitFits(k.unit, unit)) return fail(at, k.key + std::string(" is in ") + unitText(k.unit) + ", not '" + unit + "'");
        if (!keyValue(at, k, w[1], number)) return false;
        if (!k.part) d().hasBoard = true;
        return true;
    }

    bool line(std::string_view text, std::uint64_t number) {
        const std::string at = std::string(file) + ":" + std::to_string(number) + ": ";
        if (!conditional(at, text)) return false;
        const std::size_t hash = text.find('#');
        const std::vector<std::string> w = words(hash == std::string_view::npos ? text : text.substr(0, hash));
        if (w.empty()) return true;
        const Key* key = findKey(w[0]);
        std::uint32_t address = 0;
        const bool isRegister = key == nullptr && regnames::ddrAddressOf(w[0], address);
        if (key == nullptr && !isRegister) return fail(at, "unknown key '" + w[0] + "'");
        if (!once(at, key != nullptr ? key->key : upper(w[0]), w[0], number)) return false;
        return isRegister ? registerLine(at, w, address) : keyLine(at, *key, w);
    }

    bool required(bool needBoard) {
        for (const char* k : kRequiredPart)
            if (seen.count(k) == 0) return fail(std::string(file) + ": ", std::string("the part's ") + k + " is missing");
        if (needBoard)
            for (const char* k : kRequiredBoard)
                if (seen.count(k) == 0) return fail(std::string(file) + ": ", std::string("the board's ") + k + " is missing");
        return true;
    }

    // Refresh: 4 refreshes per 32 kHz period (7.8 us) unless the board gives
    // its own; 8 (3.9 us) at extended temperature. A setting slower than
    // DDR3 allows loses data when the chips are warm: refused.
    bool refresh() {
        if (d().extendedTemperature && seen.count("ref_sel") == 0 && seen.count("refr") == 0) d().refr = 7;
        const double refreshUs = (d().refSel == 0 ? 1e6 / 64000 : 1e6 / 32000) / (d().refr + 1);
        if (refreshUs <= (d().extendedTemperature ? 3.90625 : 7.8125) + 1e-9) return true;
        char text[160];
        std::snprintf(text, sizeof text, "ref_sel %u and refr %u refresh every %.3f us, over the %s us DDR3 allows%s",
                      d().refSel, d().refr, refreshUs, d().extendedTemperature ? "3.9" : "7.8",
                      d().extendedTemperature ? " at extended temperature" : "");
        return fail(std::string(file) + ": ", text);
    }

    // The part's geometry holds its density: 2^(rows + columns) x banks
    // locations of `width` bits. A description that contradicts itself
    // would plan a DCD that maps another size than the chips have.
    bool geometry() {
        const DdrDescription& p = d();
        const std::uint64_t partMb = ((1ull << (p.rows + p.columns)) * p.banks * p.width) >> 20;
        if (partMb != std::uint64_t{p.densityGb} * 1024)
            return fail(std::string(file) + ": ", "rows " + std::to_string(p.rows) + ", columns " + std::to_string(p.columns) +
                                                      " and " + std::to_string(p.banks) + " banks of x" + std::to_string(p.width) +
                                                      " make " + std::to_string(partMb) + " Mb, the part's density is " +
                                                      std::to_string(p.densityGb) + " Gb");
        // Size per chip select from the part's geometry and the bus.
        const std::uint64_t bits = (1ull << (p.rows + p.columns)) * p.banks * (16u << p.dsize);
        d().csDensityGb = static_cast<std::uint32_t>(bits >> 30);
        return true;
    }

    // Every DRAM pad and drive-strength group at the drive strength; the
    // groups that set the pads' kind for DDR3: DDR_SEL 3 (DDR3),
    // differential inputs for the strobes and the data, no keeper. A
    // register the text names keeps its own value.
    void drive() {
        if (driveOhms == 0) return;
        const std::uint32_t dse = 240 / driveOhms;
        for (const ddrregs::PadRegister& pad : ddrregs::kDdrPads) {
            const std::string_view name = pad.name;
            std::uint32_t value = dse << 3;
            if (name.find("DDR_TYPE") != std::string_view::npos) value = 0x000C0000;
            else if (name.find("DDRMODE") != std::string_view::npos) value = 0x00020000;
            else if (name.find("DDRPKE") != std::string_view::npos) value = 0;
            if (d().pads.count(pad.address) == 0) d().pads[pad.address] = value;
        }
    }
};

DescriptionResult readPlain(std::string_view text, std::string_view file, bool needBoard) {
    PlainReader reader{file, {}, {}, 0};
    reader.boardDefaults();
    for (std::uint64_t number = 1; !text.empty(); ++number) {
        const std::size_t end = text.find('\n');
        if (!reader.line(text.substr(0, end), number)) return reader.r;
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    if (!reader.required(needBoard) || !reader.refresh() || !reader.geometry()) return reader.r;
    reader.drive();
    reader.r.ok = true;
    return reader.r;
}

}  // namespace

bool isUbootForm(std::string_view text) { return namesUbootStruct(cTokens(text).tokens); }

DescriptionResult readDescription(std::string_view text, std::string_view file, const std::vector<std::string>& use,
                                  bool needBoard, bool preprocessed) {
    // Preprocessed text was C from the start (isUbootForm told it so), even
    // where an #if the preprocessor did not take left none of its structs.
    const CTokens tokens = cTokens(text);
    if (preprocessed || namesUbootStruct(tokens.tokens))
        return readUbootDescription(tokens, file, use, needBoard, preprocessed);
    return readPlain(text, file, needBoard);
}

}  // namespace ddr
