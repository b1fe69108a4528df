/*
 * Turns the tokens of a U-Boot SPL board file into a DDR description. Reader makes a single pass
 * that records each initializer of the five known structs, each `inst.field` assignment inside a
 * function, and each call to mx6_dram_cfg or a *_dram_iocfg function. readUbootDescription then
 * picks the setup call and the pad call, chooses one instance of each struct, and folds in the
 * run-time constants assigned on the way to the setup call plus any --use values. Last, UbootSteps
 * checks the ranges and fills the description's part, board, calibration and pad figures. The
 * --use NAME=VALUE values must be read before the scan, because initializer values may name them.
 */
#include "uboot_description.h"

#include <cctype>
#include <map>
#include <set>

#include "register_names.h"

namespace ddr {
namespace {

// A struct field as U-Boot declares it: its name and its C type's bits (a
// value that does not fit the type is refused, as C would truncate it).
struct FieldType {
    // The field's name, matched exactly and case-sensitively (as in "SRT").
    const char* name;
    // Width of the field's C type; valueFits allows 0 to 2^bits - 1, or a negative value in the
    // signed range.
    unsigned bits;
};
// A struct recognised by its name; calibration() walks its fields in this table's order, so that
// order sets the order of the calibration writes.
struct StructType {
    const char* name;
    std::vector<FieldType> fields;
};
// clang-format off
const StructType kStructTypes[] = {
    {"mx6_ddr3_cfg",
     {{"mem_speed", 16}, {"density", 8}, {"width", 8}, {"banks", 8}, {"rowaddr", 8}, {"coladdr", 8}, {"pagesz", 8},
      {"trcd", 16}, {"trcmin", 16}, {"trasmin", 16}, {"SRT", 8}}},
    {"mx6_ddr_sysinfo",
     {{"dsize", 8}, {"cs_density", 8}, {"ncs", 8}, {"cs1_mirror", 8}, {"bi_on", 8}, {"rtt_nom", 8}, {"rtt_wr", 8},
      {"ralat", 8}, {"walat", 8}, {"mif3_mode", 8}, {"rst_to_cke", 8}, {"sde_to_rst", 8}, {"pd_fast_exit", 8},
      {"ddr_type", 8}, {"refsel", 8}, {"refr", 8}}},
    {"mx6_mmdc_calibration",
     {{"p0_mpwldectrl0", 32}, {"p0_mpwldectrl1", 32}, {"p1_mpwldectrl0", 32}, {"p1_mpwldectrl1", 32},
      {"p0_mpdgctrl0", 32}, {"p0_mpdgctrl1", 32}, {"p1_mpdgctrl0", 32}, {"p1_mpdgctrl1", 32},
      {"p0_mprddlctl", 32}, {"p1_mprddlctl", 32}, {"p0_mpwrdlctl", 32}, {"p1_mpwrdlctl", 32}, {"mpzqlp2ctl", 32}}},
    {"mx6dq_iomux_ddr_regs",
     {{"dram_sdqs5", 32}, {"dram_dqm5", 32}, {"dram_dqm4", 32}, {"dram_sdqs4", 32}, {"dram_sdqs3", 32},
      {"dram_dqm3", 32}, {"dram_sdqs2", 32}, {"dram_dqm2", 32}, {"dram_cas", 32}, {"dram_ras", 32},
      {"dram_reset", 32}, {"dram_sdclk_0", 32}, {"dram_sdba2", 32}, {"dram_sdcke0", 32}, {"dram_sdclk_1", 32},
      {"dram_sdcke1", 32}, {"dram_sdodt0", 32}, {"dram_sdodt1", 32}, {"dram_sdqs0", 32}, {"dram_dqm0", 32},
      {"dram_sdqs1", 32}, {"dram_dqm1", 32}, {"dram_sdqs6", 32}, {"dram_dqm6", 32}, {"dram_sdqs7", 32},
      {"dram_dqm7", 32}}},
    {"mx6dq_iomux_grp_regs",
     {{"grp_b7ds", 32}, {"grp_addds", 32}, {"grp_ddrmode_ctl", 32}, {"grp_ddrpke", 32}, {"grp_ddrmode", 32},
      {"grp_b0ds", 32}, {"grp_b1ds", 32}, {"grp_ctlds", 32}, {"grp_b2ds", 32}, {"grp_ddr_type", 32},
      {"grp_b3ds", 32}, {"grp_b4ds", 32}, {"grp_b5ds", 32}, {"grp_b6ds", 32}}},
};
// clang-format on
constexpr const char* kPartType = "mx6_ddr3_cfg";
// Compared by text in pick(); the pad loop also compares kGroupType by pointer, which works only
// because it iterates these same constants.
constexpr const char* kBoardType = "mx6_ddr_sysinfo";
constexpr const char* kCalibrationType = "mx6_mmdc_calibration";
constexpr const char* kPadType = "mx6dq_iomux_ddr_regs";
constexpr const char* kGroupType = "mx6dq_iomux_grp_regs";

// Linear search over the five struct names; nullptr for any other type, which makes scan() skip
// that struct.
const StructType* findType(std::string_view name) {
    for (const StructType& t : kStructTypes)
        if (name == t.name) return &t;
    return nullptr;
}

// nullptr for a name the struct lacks; callers turn that into an "unknown field" error.
const FieldType* findField(const StructType& type, std::string_view name) {
    for (const FieldType& f : type.fields)
        if (name == f.name) return &f;
    return nullptr;
}

std::string upper(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char keeps std::toupper defined for bytes above 127.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// One initializer; values holds only the fields it sets, later overwritten by chosen assignments
// and --use, and an absent field reads as 0.
struct Instance {
    const StructType* type;
    std::string name;
    std::map<std::string, std::uint32_t> values;
};

// `inst.field = value;` in a function: a run-time assignment.
struct Assignment {
    // Taken from a single token such as `board_mem.trcd`, split at its first dot.
    std::string instance, field;
    // Index just past `=`: two tokens after the name for `=`, three for an operator followed by
    // `=`.
    std::size_t begin;  // the value's first token
    // Points into the token vector, so the tokens must outlive the Reader; used for the error
    // position.
    const CToken* at;
    bool compound;      // |=, +=, ...: not a plain constant
    // A copy of Reader::blocks at the assignment; onTheWayTo compares it with the call's copy.
    std::vector<std::size_t> blocks;  // the `{` of each block it is in, outermost first
};

// mx6_dram_cfg(&sysinfo, &calib, &mem) or mx6dq_dram_iocfg(width, &ddr, &grp):
// the instance names, empty where an argument is no `&name`.
struct Call {
    // The called name, e.g. mx6dq_dram_iocfg or mx6sdl_dram_iocfg.
    std::string function;
    // Token index of the function name; assignments and pad calls are ordered against it.
    std::size_t position;
    // One entry per top-level argument: mx6dq_dram_iocfg(64, &ddr, &grp) gives {"", "ddr", "grp"}.
    std::vector<std::string> names;
    std::vector<std::size_t> blocks;
};

// An assignment the board makes on the way to the call: before it, in its
// block or one around it (not in another branch of an if or a function).
bool onTheWayTo(const Assignment& a, const Call* call) {
    if (call == nullptr) return true;
    if (a.begin > call->position || a.blocks.size() > call->blocks.size()) return false;
    for (std::size_t i = 0; i < a.blocks.size(); ++i)
        if (a.blocks[i] != call->blocks[i]) return false;
    return true;
}

// Holds a reference to the tokens, so it must not outlive them; scan() fills the instance,
// assignment and call lists.
struct Reader {
    const std::vector<CToken>& t;
    std::string_view file;
    std::vector<Instance> instances;
    std::vector<Assignment> assignments;
    std::vector<Call> dramCalls, padCalls;  // mx6_dram_cfg; every chip's *_dram_iocfg
    // Filled by givenValues() before scan(), so initializer values can use these names too.
    std::map<std::string, std::int64_t> given;  // --use NAME=VALUE
    // Only changes the wording of unknownHint.
    bool preprocessed = false;
    // Holds the first failure only; fail() never overwrites it.
    std::string error;

    std::string where(const CToken& token) const {
        // A token carries its own file name where it has one; otherwise the reader's file is used,
        // giving "file:line".
        return (token.file.empty() ? std::string(file) : token.file) + ":" + std::to_string(token.line);
    }
    // Always returns false, so callers can write `return fail(...)`.
    bool fail(const CToken& token, const std::string& why) {
        if (error.empty()) error = where(token) + ": " + why;
        return false;
    }
    bool is(std::size_t i, std::string_view s) const { return i < t.size() && t[i].text == s; }

    // The first instance with that name wins if two share it.
    Instance* instanceNamed(const std::string& name) {
        for (Instance& i : instances)
            if (i.name == name) return &i;
        return nullptr;
    }

    // A name in a value: --use NAME=VALUE, then `inst.field` of an
    // initializer read before.
    std::optional<std::int64_t> lookup(const std::string& name) {
        // An exact --use name comes first, so a given `mem.trcd` overrides the initializer's
        // value.
        if (const auto it = given.find(name); it != given.end()) return it->second;
        const std::size_t dot = name.find('.');
        // A bare name that --use does not give stays unknown, e.g. an undefined macro.
        if (dot == std::string::npos) return std::nullopt;
        const Instance* inst = instanceNamed(name.substr(0, dot));
        // Only instances read earlier in the file are found, because lookup runs during the one
        // scan.
        if (inst == nullptr) return std::nullopt;
        const auto it = inst->values.find(name.substr(dot + 1));
        // An instance that leaves the field out yields 0, as C zero-fills omitted fields.
        return it == inst->values.end() ? std::optional<std::int64_t>(0) : std::optional<std::int64_t>(it->second);
    }

    ExpressionResult value(std::size_t begin) {
        // Evaluates from `begin` and leaves the end of the expression in the result's `end`, where
        // initializer() resumes.
        return evaluateExpression(t, begin, t.size(), [this](const std::string& n) { return lookup(n); });
    }

    // What an unknown name may be: a macro (without --cpp), or a value the
    // board sets at run time.
    std::string unknownHint(const ExpressionResult& v) const {
        if (v.unknownName.empty()) return "";
        // Without --cpp, the hint points at the missing preprocessor.
        if (!preprocessed) return " (a macro needs --cpp and its definition)";
        // With --cpp, a name still unknown may be computed by the board at run time.
        return " (no #define, -D or --include gives it; a value set at run time: --use " + v.unknownName + "=VALUE)";
    }

    // A value for a field of `field.bits`: 0 to its largest, or a negative
    // one of the signed range, which C stores as its two's complement (a
    // board's -1 for "set at run time"). Anything else would be cut: refused.
    bool valueFits(const CToken& at, const std::string& what, const FieldType& field, ExpressionResult& v) {
        if (!v.ok) return fail(at, what + ": " + v.problem + unknownHint(v));
        // The number of values the field holds, e.g. 256 for 8 bits.
        const std::int64_t span = std::int64_t{1} << field.bits;
        // Wraps into the unsigned range: -1 in 16 bits becomes 65535, and -128 in 8 bits becomes
        // 128; -129 stays negative and is refused below.
        if (v.value < 0 && v.value >= -span / 2) v.value += span;
        // Also refuses values past the top, e.g. 256 in an 8-bit field.
        if (v.value < 0 || v.value >= span)
            return fail(at, what + " = " + std::to_string(v.value) + " does not fit its " + std::to_string(field.bits) +
                                "-bit field (0 to " + std::to_string(span - 1) + ")");
        return true;
    }

    // `{ .field = value, ... }` of one initializer; i is at `{`.
    bool initializer(std::size_t& i, Instance& inst) {
        // Runs from just after `{` up to the matching `}`; a comma, including a trailing one, is
        // skipped.
        for (++i; i < t.size() && t[i].text != "}";) {
            if (t[i].text == ",") {
                ++i;
                continue;
            }
            // Only designated entries are read; a positional value or any other token ends the
            // read with an error.
            if (t[i].text != "." || !is(i + 2, "="))
                return fail(t[i], "expected .field = value in struct " + std::string(inst.type->name) + " " + inst.name +
                                      ", found '" + t[i].text + "'");
            const CToken& name = t[i + 1];
            const FieldType* field = findField(*inst.type, name.text);
            if (field == nullptr)
                return fail(name, "unknown field ." + name.text + " in struct " + inst.type->name);
            ExpressionResult v = value(i + 3);
            if (!valueFits(name, "." + name.text, *field, v)) return false;
            // Stored only after valueFits passes; a second entry for the same field replaces the
            // first.
            inst.values[name.text] = static_cast<std::uint32_t>(v.value);
            i = v.end;
        }
        // The tokens ran out before `}`.
        if (i >= t.size()) return fail(t.back(), "struct " + inst.name + " has no closing '}'");
        // Steps past `}` so scan() resumes at what follows, e.g. `;`.
        ++i;
        return true;
    }

    // `NAME(&a, &b, &c)`: the names of its arguments.
    std::vector<std::size_t> blocks;  // the open blocks while scanning

    // `i` starts at the function name and ends on the closing `)`, or at the end of the tokens if
    // there is none. Parentheses nested in an argument raise `depth`, so their commas do not split
    // arguments. At depth 0, the token after `&` becomes that argument's name.
    Call call(std::size_t& i) {
        Call c{t[i].text, i, {}, blocks};
        // Skips the name and its `(`.
        i += 2;
        std::string name;
        for (int depth = 0; i < t.size(); ++i) {
            const std::string& s = t[i].text;
            if (s == "(") ++depth;
            else if (s == ")" && depth-- == 0) break;
            else if (s == "," && depth == 0) c.names.push_back(name), name.clear();
            else if (s == "&" && i + 1 < t.size() && depth == 0) name = t[++i].text;
        }
        // The last argument is pushed here, so `f()` yields one empty name.
        c.names.push_back(name);
        return c;
    }

    // One pass over the file: initializers, assignments and calls; every
    // `}` matched, no field outside an initializer.
    bool scan() {
        for (std::size_t i = 0; i < t.size();) {
            // Taken before this token's own `{` or `}` changes the block stack.
            const int depth = static_cast<int>(blocks.size());
            const std::string& s = t[i].text;
            // `struct TYPE NAME = {` of a known type, at any depth; the initializer's braces are
            // consumed by initializer() and never enter `blocks`.
            if (s == "struct" && i + 3 < t.size() && findType(t[i + 1].text) != nullptr && t[i + 3].text == "=" &&
                is(i + 4, "{")) {
                instances.push_back({findType(t[i + 1].text), t[i + 2].text, {}});
                i += 4;
                if (!initializer(i, instances.back())) return false;
                continue;
            }
            if (s == "mx6_dram_cfg" && is(i + 1, "(")) {
                dramCalls.push_back(call(i));
                continue;
            }
            // Any name longer than "_dram_iocfg" that ends with it, so one rule covers every
            // chip's pad setup.
            if (s.size() > 11 && s.compare(s.size() - 11, 11, "_dram_iocfg") == 0 && is(i + 1, "(")) {
                padCalls.push_back(call(i));
                continue;
            }
            if (s == "{") blocks.push_back(i);
            if (s == "}") {
                // More `}` than `{` means an earlier `};` ended an initializer too soon.
                if (blocks.empty()) return fail(t[i], "a '}' that closes nothing (a stray '};'?)");
                blocks.pop_back();
            }
            // A `.field =` at file level can only come from an initializer that closed early,
            // since initializer() consumes its own entries.
            if (s == "." && depth == 0 && i + 2 < t.size() && t[i + 2].text == "=")
                return fail(t[i], "." + t[i + 1].text + " = ... outside any struct initializer (after a stray '};'?)");
            const std::size_t dot = s.find('.');
            // Only assignments inside a block (a function body) to an instance already read count;
            // file-level ones are ignored.
            if (dot != std::string::npos && depth > 0 && instanceNamed(s.substr(0, dot)) != nullptr) {
                const bool plain = is(i + 1, "=");
                // An operator token of at most two characters found in the list and followed by
                // `=` (for example `|` then `=`, or `<<` then `=`) counts as compound; its value
                // is refused later unless --use gives it.
                const bool compound = !plain && i + 2 < t.size() && t[i + 2].text == "=" && t[i + 1].text.size() <= 2 &&
                                      std::string("+-*/%&|^<<>>").find(t[i + 1].text) != std::string::npos;
                if (plain || compound)
                    assignments.push_back({s.substr(0, dot), s.substr(dot + 1), i + (plain ? 2 : 3), &t[i], compound, blocks});
            }
            // Every other token moves on by one.
            ++i;
        }
        return true;
    }
};

// Exact membership test: an entry such as "mem.trcd=5" never matches the bare name "mem".
bool chosen(const std::vector<std::string>& use, const std::string& name) {
    for (const std::string& u : use)
        if (u == name) return true;
    return false;
}

// The call the description means: the only one, or the one that names the
// most of what --use names (one alone; a tie tells nothing).
const Call* pickCall(const std::vector<Call>& calls, const std::vector<std::string>& use) {
    // A single call is taken whatever --use says.
    if (calls.size() == 1) return &calls[0];
    const Call* best = nullptr;
    std::size_t most = 0;
    bool tie = false;
    for (const Call& c : calls) {
        std::size_t named = 0;
        // Counts the call's `&` names that --use lists. With calls A(&s1, &c1, &m1) and B(&s2,
        // &c2, &m2), --use s2,m2 scores 0 and 2 and picks B; --use s1,m2 scores 1 each and gives
        // nullptr.
        for (const std::string& n : c.names) named += !n.empty() && chosen(use, n);
        // A higher count clears an earlier tie; with no --use names every count is 0 and `best`
        // stays nullptr.
        if (named > most) best = &c, most = named, tie = false;
        else if (named == most && named > 0) tie = true;
    }
    return tie ? nullptr : best;
}

// The pads the chosen setup goes with: the *_dram_iocfg call --use names,
// else the one nearest before it, where that is the 6Quad's (another
// chip's pads are none of the 6Quad's).
const Call* padCallFor(const std::vector<Call>& calls, const Call* dram, const std::vector<std::string>& use) {
    // The first call, in file order, with an argument named by --use wins, whatever the setup call
    // is.
    for (const Call& c : calls)
        for (const std::string& n : c.names)
            if (!n.empty() && chosen(use, n)) return &c;
    const Call* nearest = nullptr;
    if (dram != nullptr)
        for (const Call& c : calls)
            if (c.position < dram->position) nearest = &c;
    return nearest;
}

}  // namespace

// True when any `struct` token names one of the five types, even in a declaration without an
// initializer.
bool namesUbootStruct(const std::vector<CToken>& tokens) {
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i)
        if (tokens[i].text == "struct" && findType(tokens[i + 1].text) != nullptr) return true;
    return false;
}

namespace {

// The steps of reading the U-Boot form, each adding to the description.
struct UbootSteps {
    Reader& reader;
    std::string_view file;
    const std::vector<std::string>& use;
    bool needBoard;
    DescriptionResult r;

    // Unlike Reader::fail, this replaces any earlier message.
    bool failFile(const std::string& why) {
        r.error = std::string(file) + ": " + why;
        return false;
    }

    // Without the preprocessor an #if would be read as both its branches.
    bool directivesAllowed(const CTokens& text, bool preprocessed) {
        // A tokenizer problem is reported first, with its own line.
        if (!text.problem.empty()) return failFile(std::to_string(text.problemLine) + ": " + text.problem), false;
        if (preprocessed) return true;
        for (const CToken& d : text.directives) {
            // The directive's word ends at a space, tab or `(`, so "#if defined(X)" gives "#if";
            // #define and #include pass.
            const std::string word = d.text.substr(0, d.text.find_first_of(" \t("));
            if (word == "#if" || word == "#ifdef" || word == "#ifndef" || word == "#elif" || word == "#else" ||
                word == "#endif") {
                r.error = reader.where(d) + ": " + word + " needs --cpp (an #if is never read as both its branches)";
                return false;
            }
        }
        return true;
    }

    // --use NAME=VALUE: a name the board sets at run time; the rest name
    // initializers or calls.
    bool givenValues() {
        // Entries without `=` only name instances or calls, and are used by pick and pickCall.
        for (const std::string& u : use) {
            const std::size_t eq = u.find('=');
            if (eq == std::string::npos) continue;
            std::vector<CToken> tokens = cTokens(u.substr(eq + 1)).tokens;
            // Evaluated with no name lookup, so the value must be a constant; "=5" (an empty name)
            // is refused too.
            const ExpressionResult v = evaluateExpression(tokens, 0, tokens.size(), nullptr);
            if (!v.ok || eq == 0) return failFile("--use " + u + ": NAME=VALUE takes a constant (" + v.problem + ")");
            // A later --use of the same name replaces an earlier one; e.g. "mem.trcd=1375" stores
            // 1375 under "mem.trcd".
            reader.given[u.substr(0, eq)] = v.value;
        }
        return true;
    }

    // The one instance of `type`: named by the chosen call, by --use, or the only one.
    const Instance* pick(const char* type, const Call* call) {
        // `named` holds the instances of this type that --use or the chosen call names; `all`
        // holds every instance of this type.
        std::vector<const Instance*> all, named;
        for (const Instance& i : reader.instances) {
            if (std::string_view(i.type->name) != type) continue;
            all.push_back(&i);
            const bool inCall = call != nullptr && chosen(call->names, i.name);
            if (chosen(use, i.name) || inCall) named.push_back(&i);
        }
        // Exactly one named instance wins even when there are others.
        if (named.size() == 1) return named[0];
        // With none named, a sole instance is taken.
        if (all.size() == 1 && named.empty()) return all[0];
        // No instance gives nullptr without an error; the caller tells this apart from a failure
        // by checking r.error.
        if (all.empty()) return nullptr;
        std::string names;
        for (const Instance* i : all) names += (names.empty() ? "" : ", ") + i->name;
        // Several named, or several with none named, is ambiguous and is refused.
        failFile(std::to_string(all.size()) + " struct " + type + " initializers (" + names +
                 "): name the one to use with --use NAME,...");
        return nullptr;
    }

    // The board's plain-constant run-time assignments to a chosen instance:
    // one value is taken; several (a run-time choice) need --use.
    bool applyAssignments(Instance& inst, const Call* call) {
        // Distinct values per field, so the same constant assigned twice is not a conflict.
        std::map<std::string, std::set<std::uint64_t>> values;
        std::map<std::string, std::string> lines;
        for (const Assignment& a : reader.assignments) {
            if (a.instance != inst.name || !onTheWayTo(a, call)) continue;
            const FieldType* field = findField(*inst.type, a.field);
            if (field == nullptr) return reader.fail(*a.at, "unknown field ." + a.field + " in struct " + inst.type->name);
            const std::string name = inst.name + "." + a.field;
            // A field given by --use skips every check below, compound or not.
            if (reader.given.count(name)) continue;
            if (a.compound) return reader.fail(*a.at, name + " is changed at run time, not set to a constant: give it with --use " + name + "=VALUE");
            ExpressionResult v = reader.value(a.begin);
            if (!v.ok)
                return reader.fail(*a.at, name + " is set at run time to what is no constant (" + v.problem +
                                              "): give it with --use " + name + "=VALUE");
            if (!reader.valueFits(*a.at, name, *field, v)) return false;
            values[a.field].insert(static_cast<std::uint64_t>(v.value));
            lines[a.field] += (lines[a.field].empty() ? "" : ", ") + std::to_string(v.value) + " on line " +
                              std::to_string(a.at->line);
        }
        for (const auto& [field, set] : values) {
            // Two different constants on the way to the call, e.g. `mem.trcd = 1375;` followed by
            // an unbraced `if (rev) mem.trcd = 1250;`, gives {1250, 1375} and needs --use.
            if (set.size() > 1) {
                const std::string name = inst.name + "." + field;
                return failFile(name + " is set at run time to " + lines[field] + ": give the board's with --use " + name +
                                "=VALUE");
            }
            // A single run-time constant replaces the initializer's value.
            inst.values[field] = static_cast<std::uint32_t>(*set.begin());
        }
        // --use values of this instance's fields go in last and override everything else.
        for (const auto& [name, value] : reader.given) {
            const std::size_t dot = name.find('.');
            if (dot == std::string::npos || name.substr(0, dot) != inst.name) continue;
            const FieldType* field = findField(*inst.type, name.substr(dot + 1));
            if (field == nullptr) return failFile("--use " + name + ": struct " + inst.type->name + " has no such field");
            inst.values[field->name] = static_cast<std::uint32_t>(value);
        }
        return true;
    }

    // `call` names the instance; `dram`, the setup call the assignments lead to.
    const Instance* chosenInstance(const char* type, const Call* call, const Call* dram) {
        const Instance* inst = pick(type, call);
        if (inst == nullptr) return nullptr;
        // pick returns a const pointer; the instance is found again by name so assignments can
        // change it.
        Instance* own = reader.instanceNamed(inst->name);
        return applyAssignments(*own, dram) ? own : nullptr;
    }

    bool inRange(const Instance& i, const char* field, std::uint32_t lo, std::uint32_t hi) {
        const auto it = i.values.find(field);
        // An absent field is checked as 0.
        const std::uint32_t v = it == i.values.end() ? 0 : it->second;
        if (v >= lo && v <= hi) return true;
        return failFile("." + std::string(field) + " = " + std::to_string(v) + " in " + i.name + " is out of range (" +
                        std::to_string(lo) + " to " + std::to_string(hi) + ")");
    }
    bool oneOf(const Instance& i, const char* field, std::initializer_list<std::uint32_t> set, const char* text) {
        const auto it = i.values.find(field);
        const std::uint32_t v = it == i.values.end() ? 0 : it->second;
        for (std::uint32_t s : set)
            if (v == s) return true;
        return failFile("." + std::string(field) + " = " + std::to_string(v) + " is out of range (" + text + ")");
    }
    static std::uint32_t get(const Instance& i, const char* field) {
        const auto it = i.values.find(field);
        return it == i.values.end() ? 0 : it->second;
    }

    // mx6_ddr3_cfg: the fields U-Boot's DDR3 setup reads must be there;
    // width and banks it does not read: checked when given.
    bool part(const Instance& p) {
        // Every required field must be present; an absent SRT, width or banks is allowed.
        for (const char* f : {"mem_speed", "density", "rowaddr", "coladdr", "pagesz", "trcd", "trcmin", "trasmin"})
            if (p.values.count(f) == 0) return failFile("struct mx6_ddr3_cfg " + p.name + " has no ." + f);
        // The timing fields must be nonzero.
        if (!inRange(p, "mem_speed", 1, 65535) || !oneOf(p, "density", {1, 2, 4, 8}, "1, 2, 4 or 8 Gb") || !inRange(p, "rowaddr", 11, 16) ||
            !inRange(p, "coladdr", 8, 12) || !inRange(p, "pagesz", 1, 2) || !inRange(p, "SRT", 0, 1) ||
            !inRange(p, "trcd", 1, 65535) || !inRange(p, "trcmin", 1, 65535) || !inRange(p, "trasmin", 1, 65535))
            return false;
        // U-Boot never reads .width; boards give the chip's (4, 8, 16) or the
        // bus's (32, 64). The chip's is kept for --check's size per chip select.
        if (p.values.count("width") && !oneOf(p, "width", {4, 8, 16, 32, 64}, "4, 8, 16, 32 or 64 bits")) return false;
        if (p.values.count("banks") && !oneOf(p, "banks", {4, 8}, "4 or 8")) return false;
        DdrDescription& d = r.description;
        d.speed = get(p, "mem_speed");
        d.densityGb = get(p, "density");
        // Only a chip width (up to 16) is kept; a bus width of 32 or 64, or none at all, leaves 0.
        d.width = get(p, "width") <= 16 ? get(p, "width") : 0;
        // Defaults to 8 banks when the field is absent.
        d.banks = p.values.count("banks") ? get(p, "banks") : 8;
        d.rows = get(p, "rowaddr");
        d.columns = get(p, "coladdr");
        d.pageKb = get(p, "pagesz");
        // The struct's one trcd figure fills tRCD, tRP and tAA alike.
        d.tRcd = d.tRp = d.tAa = get(p, "trcd");
        // Stored as the board gives it; the test board's 48.75 ns tRC is trcmin 4875.
        d.tRc = get(p, "trcmin");
        d.tRas = get(p, "trasmin");
        d.extendedTemperature = get(p, "SRT") != 0;
        return true;
    }

    // mx6_ddr_sysinfo: U-Boot reads every field; an absent one is 0, as C
    // leaves it.
    bool board(const Instance& s) {
        // Any ddr_type other than 0 is refused before the range checks.
        if (get(s, "ddr_type") != 0) return failFile(".ddr_type = " + std::to_string(get(s, "ddr_type")) + " in " + s.name +
                                                     ": this tool sets up DDR3 (DDR_TYPE_DDR3, 0)");
        // An absent ncs or cs_density reads as 0 and fails its range, because both ranges start at
        // 1.
        if (!inRange(s, "dsize", 0, 2) || !inRange(s, "ncs", 1, 2) || !inRange(s, "cs_density", 1, 32) ||
            !inRange(s, "rtt_nom", 0, 2) || !inRange(s, "rtt_wr", 0, 2) || !inRange(s, "ralat", 0, 7) ||
            !inRange(s, "walat", 0, 3) || !inRange(s, "mif3_mode", 0, 3) || !inRange(s, "rst_to_cke", 0, 63) ||
            !inRange(s, "sde_to_rst", 0, 63) || !inRange(s, "refsel", 0, 3) || !inRange(s, "refr", 0, 7) ||
            !inRange(s, "cs1_mirror", 0, 1) || !inRange(s, "bi_on", 0, 1) || !inRange(s, "pd_fast_exit", 0, 1))
            return false;
        DdrDescription& d = r.description;
        // Set only after every range check has passed.
        d.hasBoard = true;
        d.dsize = get(s, "dsize");
        d.csDensityGb = get(s, "cs_density");
        d.chipSelects = get(s, "ncs");
        d.cs1Mirror = get(s, "cs1_mirror");
        d.bankInterleave = get(s, "bi_on");
        d.rttNom = get(s, "rtt_nom");
        d.rttWr = get(s, "rtt_wr");
        d.ralat = get(s, "ralat");
        d.walat = get(s, "walat");
        d.mif3Mode = get(s, "mif3_mode");
        d.rstToCke = get(s, "rst_to_cke");
        d.sdeToRst = get(s, "sde_to_rst");
        d.pdFastExit = get(s, "pd_fast_exit");
        d.refSel = get(s, "refsel");
        d.refr = get(s, "refr");
        return true;
    }

    void calibration(const Instance& c) {
        DdrDescription& d = r.description;
        d.hasCalibration = true;
        // Every field except mpzqlp2ctl is pushed, in table order, with 0 for any the board leaves
        // out.
        for (const FieldType& f : c.type->fields) {
            const std::string_view name = f.name;
            if (name == "mpzqlp2ctl") continue;  // LPDDR2 only
            std::uint32_t address = 0;
            // For example, "p0_mpdgctrl0" becomes "MMDC_P0_MPDGCTRL0"; `address` starts at 0 and
            // the lookup's result is not checked.
            regnames::ddrAddressOf("MMDC_" + upper(name.substr(0, 2)) + "_" + upper(name.substr(3)), address);
            d.calibration.push_back({address, get(c, f.name)});
        }
    }

    void pads(const Instance& p, bool group) {
        // Only the fields the instance sets, in field-name order; a repeated address keeps the
        // last value.
        for (const auto& [field, value] : p.values) {
            const std::string name = std::string(group ? "IOMUXC_SW_PAD_CTL_GRP_" : "IOMUXC_SW_PAD_CTL_PAD_DRAM_") +
                                     upper(std::string_view(field).substr(group ? 4 : 5));
            std::uint32_t address = 0;
            regnames::ddrAddressOf(name, address);
            r.description.pads[address] = value;
        }
    }
};

}  // namespace

DescriptionResult readUbootDescription(const CTokens& text, std::string_view file, const std::vector<std::string>& use,
                                       bool needBoard, bool preprocessed) {
    Reader reader{text.tokens, file, {}, {}, {}, {}, {}, preprocessed, {}, {}};
    UbootSteps steps{reader, file, use, needBoard, {}};
    DescriptionResult& r = steps.r;
    // Set even when reading fails.
    r.description.fromUboot = true;
    // --use values must be in `given` before scan() evaluates initializers.
    if (!steps.directivesAllowed(text, preprocessed) || !steps.givenValues()) return r;
    if (!reader.scan()) {
        r.error = reader.error;
        return r;
    }
    // Errors from Reader::fail (applyAssignments, valueFits) land in reader.error; this copies the
    // first of them into the result.
    const auto failed = [&] {
        if (r.error.empty()) r.error = reader.error;
        return !r.error.empty();
    };
    // May be nullptr (no call or a tie); then every assignment counts and only --use or uniqueness
    // picks instances.
    const Call* dram = pickCall(reader.dramCalls, use);
    const Call* pad = padCallFor(reader.padCalls, dram, use);
    // The part is named by the setup call, and its assignments are taken on the way to that call.
    const Instance* part = steps.chosenInstance(kPartType, dram, dram);
    if (failed()) return r;
    if (part == nullptr) {
        r.error = std::string(file) + ": no struct mx6_ddr3_cfg initializer (the part's figures)" +
                  (preprocessed ? "; after the preprocessor none is left: is it in an #if not taken (-D NAME)?" : "");
        return r;
    }
    if (!steps.part(*part)) return r;
    const Instance* board = steps.chosenInstance(kBoardType, dram, dram);
    if (failed()) return r;
    // The board struct is optional unless needBoard.
    if (board != nullptr && !steps.board(*board)) return r;
    if (board == nullptr && needBoard) {
        r.error = std::string(file) + ": no struct mx6_ddr_sysinfo initializer (the board's figures)";
        return r;
    }
    const Instance* calibration = steps.chosenInstance(kCalibrationType, dram, dram);
    if (failed()) return r;
    if (calibration != nullptr) steps.calibration(*calibration);
    if (calibration == nullptr && needBoard) {
        r.error = std::string(file) + ": no struct mx6_mmdc_calibration initializer (the board's calibration)";
        return r;
    }
    // A setup whose pads are another chip's (mx6sdl_dram_iocfg) writes none
    // of the 6Quad's.
    if (pad != nullptr && pad->function != "mx6dq_dram_iocfg") {
        r.ok = true;
        return r;
    }
    for (const char* type : {kPadType, kGroupType}) {
        // The instance is named by the pad call, while its assignments are taken on the way to the
        // setup call.
        const Instance* p = steps.chosenInstance(type, pad, dram);
        if (failed()) return r;
        if (p != nullptr) steps.pads(*p, type == kGroupType);
    }
    r.ok = true;
    return r;
}

}  // namespace ddr
