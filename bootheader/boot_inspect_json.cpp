/*
 * Serialises an inspect result and its HAB report as indented JSON through JsonWriter, which
 * tracks open objects and arrays to place commas, newlines and indents. formatInspectJson opens
 * the root object and calls one helper per section; each helper opens and closes its own object or
 * array on the shared writer, and the writer relies on every begin being matched by its end. The
 * ivt, bootData and dcd keys are written as null when absent, while afterPlugin, csf and
 * verification are left out entirely when there is none or verification was not asked.
 */
#include "boot_inspect_json.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "json_text.h"

namespace {

// Writes indented JSON; a member with an empty key is an array element.
class JsonWriter {
public:
    // The default empty key writes a bare value, used for the root and for array elements.
    void beginObject(std::string_view key = {}) { open(key, '{'); }
    void endObject() { close('}'); }
    void beginArray(std::string_view key) { open(key, '['); }
    void endArray() { close(']'); }
    void number(std::string_view key, std::int64_t value) { member(key, std::to_string(value)); }
    void string(std::string_view key, std::string_view value) { member(key, jsonQuoted(value)); }
    void boolean(std::string_view key, bool value) { member(key, value ? "true" : "false"); }
    void null(std::string_view key) { member(key, "null"); }
    // The text is complete only once every opened object and array is closed; a final newline ends
    // it.
    std::string text() const { return out_ + "\n"; }

private:
    void member(std::string_view key, const std::string& value) {
        startItem(key);
        out_ += value;
    }
    // At the root nothing precedes the item; inside a container every item but the first gets a
    // comma, then each goes on a new line indented two spaces per open level, so the second root
    // member starts with ",\n  ".
    void startItem(std::string_view key) {
        if (!first_.empty()) {
            if (!first_.back()) out_ += ',';
            first_.back() = false;
            out_ += '\n';
            out_.append(2 * first_.size(), ' ');
        }
        // An empty key writes no name, which is how array elements and the root object are
        // written.
        if (!key.empty()) out_ += jsonQuoted(key) + ": ";
    }
    void open(std::string_view key, char bracket) {
        startItem(key);
        out_ += bracket;
        // The new level starts with no item written yet.
        first_.push_back(true);
    }
    void close(char bracket) {
        // A container with nothing in it closes right after its opener, as {} or []; otherwise the
        // closer goes on its own line at the parent's indent.
        const bool empty = first_.back();
        first_.pop_back();
        if (!empty) {
            out_ += '\n';
            out_.append(2 * first_.size(), ' ');
        }
        out_ += bracket;
    }

    // The JSON written so far; text() returns it with the final newline.
    std::string out_;
    // One entry per open container, true until its first item is written; the size is the indent
    // depth.
    std::vector<bool> first_;
};

void ivtJson(JsonWriter& json, const IvtInfo& ivt) {
    const Ivt& w = ivt.words;
    json.beginObject("ivt");
    // Offsets are converted to the writer's signed 64-bit number type.
    json.number("offset", static_cast<std::int64_t>(ivt.offset));
    json.number("header", w.header);
    json.number("tag", ivt.tag);
    json.number("length", ivt.length);
    json.number("version", ivt.version);
    json.number("entry", w.entry);
    json.number("entryOffset", ivt.entryOffset);
    json.number("reserved1", w.reserved1);
    json.number("dcd", w.dcd);
    json.number("dcdOffset", ivt.dcdOffset);
    json.number("bootData", w.bootData);
    json.number("bootDataOffset", ivt.bootDataOffset);
    json.number("self", w.self);
    json.number("csf", w.csf);
    json.number("reserved2", w.reserved2);
    // csfOffset and csfContent are written only when the IVT points at a CSF.
    if (ivt.csf != CsfContent::None) {
        json.number("csfOffset", ivt.csfOffset);
        json.string("csfContent", csfContentName(ivt.csf));
    }
    json.endObject();
}

void bootDataJson(JsonWriter& json, const BootDataInfo& bootData) {
    json.beginObject("bootData");
    json.number("offset", static_cast<std::int64_t>(bootData.offset));
    json.number("start", bootData.record.start);
    json.number("length", bootData.record.length);
    json.number("plugin", bootData.record.plugin);
    json.endObject();
}

void commandJson(JsonWriter& json, const DcdCommand& command) {
    json.beginObject();
    json.string("kind", commandKindName(command.kind));
    json.number("offset", static_cast<std::int64_t>(command.offset));
    json.number("tag", command.tag);
    json.number("length", command.length);
    json.number("parameter", command.parameter);
    // Width and operation only for write and check commands; the same value is keyed "operation"
    // for a write and "condition" for a check.
    if (command.kind == CommandKind::WriteData || command.kind == CommandKind::CheckData) {
        json.number("width", commandWidth(command));
        json.string(command.kind == CommandKind::WriteData ? "operation" : "condition", commandOperationName(command));
    }
    if (command.kind == CommandKind::WriteData) {
        json.beginArray("pairs");
        for (const AddressValuePair& pair : command.pairs) {
            json.beginObject();
            json.number("address", pair.address);
            json.number("value", pair.value);
            json.endObject();
        }
        json.endArray();
    }
    if (command.kind == CommandKind::CheckData) {
        // Each check word gets the name checkDataWordName gives its position.
        for (std::size_t i = 0; i < command.words.size(); ++i) json.number(checkDataWordName(i), command.words[i]);
    }
    if (command.kind == CommandKind::Unlock) {
        // For an unlock, parameter is written twice, as "parameter" above and as "engine" here.
        json.number("engine", command.parameter);
        json.beginArray("values");
        for (std::uint32_t value : command.words) json.number({}, value);
        json.endArray();
    }
    json.endObject();
}

void dcdJson(JsonWriter& json, const DcdInfo& dcd) {
    json.beginObject("dcd");
    json.number("offset", static_cast<std::int64_t>(dcd.offset));
    json.number("tag", dcd.header.tag);
    json.number("length", dcd.header.length);
    json.number("version", dcd.header.version);
    json.beginArray("commands");
    for (const DcdCommand& command : dcd.commands) commandJson(json, command);
    json.endArray();
    json.endObject();
}

void chsJson(JsonWriter& json, std::string_view key, const std::array<std::uint8_t, 3>& chs) {
    json.beginArray(key);
    // The three CHS bytes as an array of numbers.
    for (std::uint8_t b : chs) json.number({}, b);
    json.endArray();
}

void partitionJson(JsonWriter& json, const PartitionInfo& partition) {
    const PartitionEntry& e = partition.entry;
    json.beginObject();
    json.number("index", partition.index);
    json.number("offset", static_cast<std::int64_t>(partition.offset));
    json.number("bootIndicator", e.bootIndicator);
    chsJson(json, "firstChs", e.firstSectorChs);
    json.number("type", e.type);
    chsJson(json, "lastChs", e.lastSectorChs);
    json.number("firstLba", e.firstSectorLba);
    json.number("sectors", e.sectorCount);
    json.endObject();
}

void eventJson(JsonWriter& json, const HabEvent& event) {
    json.beginObject("event");
    json.number("status", event.status);
    json.number("reason", event.reason);
    json.number("context", event.context);
    json.number("engine", event.engine);
    json.endObject();
}

void csfCommandJson(JsonWriter& json, const CsfCommand& command) {
    json.beginObject();
    json.string("kind", csfCommandKindName(command.kind));
    json.number("offset", static_cast<std::int64_t>(command.offset));
    json.number("tag", command.tag);
    json.number("length", command.length);
    json.number("flags", command.flags);
    // The same four fields get different keys by kind: protocol, hash, source, target for an
    // install; key, protocol, engine, engineConfig for an authenticate.
    if (command.kind == CsfCommandKind::InstallKey || command.kind == CsfCommandKind::AuthenticateData) {
        const bool install = command.kind == CsfCommandKind::InstallKey;
        json.number(install ? "protocol" : "key", command.field[0]);
        json.number(install ? "hash" : "protocol", command.field[1]);
        json.number(install ? "source" : "engine", command.field[2]);
        json.number(install ? "target" : "engineConfig", command.field[3]);
        json.number("address", command.address);
        // dataOffset is null rather than missing, so both kinds always carry the key.
        if (command.data)
            json.number("dataOffset", command.data->offset);
        else
            json.null("dataOffset");
    }
    // The blocks and words arrays are always written, empty ([]) when the command has none.
    json.beginArray("blocks");
    for (const CsfBlock& block : command.blocks) {
        json.beginObject();
        json.number("start", block.start);
        json.number("bytes", block.bytes);
        json.endObject();
    }
    json.endArray();
    json.beginArray("words");
    for (std::uint32_t word : command.words) json.number({}, word);
    json.endArray();
    json.endObject();
}

void csfJson(JsonWriter& json, const InspectResult& result, const HabReport& hab) {
    // Called only when result.csf is set; formatInspectJson checks this before calling.
    const CsfInfo& csf = *result.csf;
    json.beginObject("csf");
    json.number("offset", static_cast<std::int64_t>(csf.offset));
    json.number("tag", csf.tag);
    json.number("length", csf.length);
    json.number("version", csf.version);
    json.beginArray("commands");
    for (const CsfCommand& command : csf.commands) csfCommandJson(json, command);
    json.endArray();
    json.beginArray("srkKeys");
    for (const SrkKey& key : csf.srkKeys) {
        json.beginObject();
        json.number("offset", static_cast<std::int64_t>(key.offset));
        json.number("algorithm", key.algorithm);
        // modulusBytes * 8 gives bits, so 256 bytes is 2048.
        json.number("bits", key.modulusBytes * 8);
        json.boolean("certificateAuthority", (key.flags & kSrkCaFlag) != 0);
        json.endObject();
    }
    json.endArray();
    json.beginArray("certificates");
    // The certificates come from the HAB report, not from the inspect result.
    for (const CertificateInfo& certificate : hab.certificates) {
        json.beginObject();
        json.number("offset", static_cast<std::int64_t>(certificate.offset));
        json.boolean("decoded", certificate.decoded);
        json.string("subject", certificate.subject);
        json.string("keyType", certificate.keyType);
        json.number("keyBits", certificate.keyBits);
        json.string("notBefore", certificate.notBefore);
        json.string("notAfter", certificate.notAfter);
        json.endObject();
    }
    json.endArray();
    json.beginObject("signed");
    json.boolean("ivt", result.coverage.ivt);
    json.boolean("bootData", result.coverage.bootData);
    json.boolean("dcd", result.coverage.dcd);
    json.boolean("entry", result.coverage.entry);
    json.endObject();
    json.endObject();
}

// "available" is always written; "authentic" only when verification ran, and check, event and
// commandOffset only when it failed.
void verificationJson(JsonWriter& json, const HabReport& hab) {
    json.beginObject("verification");
    json.boolean("available", hab.verificationAvailable);
    if (hab.verificationAvailable) {
        json.boolean("authentic", hab.verdict.authentic);
        if (!hab.verdict.authentic) {
            json.string("check", hab.verdict.check);
            eventJson(json, hab.verdict.event);
            if (hab.verdict.hasCommand)
                json.number("commandOffset", static_cast<std::int64_t>(hab.verdict.commandOffset));
        }
    }
    json.endObject();
}

}  // namespace

// Keys follow the order written here; schema_version comes first.
std::string formatInspectJson(const InspectResult& result, std::string_view fileName, const HabReport& hab) {
    JsonWriter json;
    json.beginObject();
    json.number("schema_version", kInspectJsonSchemaVersion);
    json.string("file", fileName);
    json.number("fileSize", static_cast<std::int64_t>(result.fileSize));
    json.number("bytesRead", static_cast<std::int64_t>(result.bytesRead));
    json.beginObject("placement");
    json.number("deviceOffset", static_cast<std::int64_t>(result.placement.deviceOffset));
    json.string("from", placementSourceName(result.placement.source));
    json.endObject();
    // A missing IVT is written as null, so the key is present in every output.
    if (result.ivt)
        ivtJson(json, *result.ivt);
    else
        json.null("ivt");
    if (result.bootData)
        bootDataJson(json, *result.bootData);
    else
        json.null("bootData");
    if (result.dcd)
        dcdJson(json, *result.dcd);
    else
        json.null("dcd");
    // afterPlugin appears only for an image that continues after a plugin; inside it the ivt is
    // always present, while bootData and dcd may be null.
    if (result.afterPlugin) {
        const ImageAfterPlugin& next = *result.afterPlugin;
        json.beginObject("afterPlugin");
        ivtJson(json, next.ivt);
        if (next.bootData)
            bootDataJson(json, *next.bootData);
        else
            json.null("bootData");
        if (next.dcd)
            dcdJson(json, *next.dcd);
        else
            json.null("dcd");
        json.endObject();
    }
    // With no CSF the csf key is left out, unlike ivt, bootData and dcd, which become null.
    if (result.csf) csfJson(json, result, hab);
    // The verification object exists only when verification was asked for.
    if (hab.verificationAsked) verificationJson(json, hab);
    json.boolean("bootSignature", result.bootSignature);
    json.beginArray("partitions");
    for (const PartitionInfo& partition : result.partitions) partitionJson(json, partition);
    json.endArray();
    json.beginArray("notes");
    // Notes are bare strings, written as array elements through the empty key.
    for (const std::string& note : result.notes) json.string({}, note);
    json.endArray();
    json.beginArray("problems");
    for (const Problem& problem : result.problems) {
        json.beginObject();
        json.string("rule", problemKindName(problem.kind));
        json.string("message", problem.message);
        json.endObject();
    }
    json.endArray();
    json.endObject();
    // Every object and array has been closed by now, so the text is complete JSON.
    return json.text();
}
