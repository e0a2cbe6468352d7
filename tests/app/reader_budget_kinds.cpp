// The worst shapes of the chunk kinds that hold only lists of words and text
// offsets (and the extension packages, the functions and the byte code), and
// filler for the kinds the runner does not read. Each file is a
// bare chunk (offsets counting from its start) of about n words: offsets
// into the successive suffixes of one long text, entries that all name one
// record with a long name or value, lists of n words.
#include <cstring>
#include <string>

#include "runner/app/builtin_families.h"
#include "runner/extension/extension_load.h"
#include "runner/gamedata/game_file.h"
#include "runner/vm/byte_code_source.h"
#include "runner/vm/bytecode.h"
#include "runner/vm/function_registry.h"
#include "tests/app/reader_budget.h"

namespace reader_budget {
namespace {

// n offsets into the suffixes of one text of 4n bytes, a little further in
// each: the texts they name together are 8n * n bytes long.
void SuffixOffsets(Bytes& b, uint32_t table, uint32_t n) {
    const uint32_t text = b.Text(std::string(4 * size_t(n), 'x'));
    for (uint32_t i = 0; i < n; ++i) b.Set(table + 4 * i, text + i);
}

// ---- TAGS: version, tag count, tag offsets, record count, record offsets.
std::vector<uint8_t> TagsIntoOneText(uint32_t n) {
    Bytes b;
    b.U32(1);
    b.U32(n);
    const uint32_t table = b.Table(n);
    b.U32(0);
    SuffixOffsets(b, table, n);
    return b.Data();
}

// ---- SCPT: count, offsets; records of name and code index.
std::vector<uint8_t> ScriptsSharingOneRecord(uint32_t n) {
    Bytes b;
    b.U32(n);
    const uint32_t table = b.Table(n);
    const uint32_t record = b.U32(b.Size() + 8);
    b.U32(0);
    b.Text(std::string(4 * size_t(n), 's'));
    for (uint32_t i = 0; i < n; ++i) b.Set(table + 4 * i, record);
    return b.Data();
}

// ---- OPTN (layout 2): marker, layout, bits, colour, ..., count at 0x3C,
// (name, value) offsets from 0x40. Every entry sets the major version to one
// number written with 4n digits.
std::vector<uint8_t> OptionsSharingOneValue(uint32_t n) {
    Bytes b;
    b.U32(0xFFFFFFFFu);
    b.U32(2);
    b.Zeros(0x3C - 8);
    b.U32(n);
    const uint32_t list = b.Table(2 * n);
    const uint32_t name = b.Text("@@VersionMajor");
    const uint32_t value = b.Text(std::string(4 * size_t(n), '0') + "7");
    for (uint32_t i = 0; i < n; ++i) {
        b.Set(list + 8 * i, name);
        b.Set(list + 8 * i + 4, value);
    }
    return b.Data();
}

// ---- LANG: a word, language count, entry count, entry names, then per
// language its name, region and texts; one language, every offset into one
// text.
std::vector<uint8_t> LanguageIntoOneText(uint32_t n) {
    Bytes b;
    b.U32(0);
    b.U32(1);
    b.U32(n);
    const uint32_t table = b.Table(2 * n + 2);
    const uint32_t text = b.Text(std::string(4 * size_t(n), 'l'));
    for (uint32_t i = 0; i < 2 * n + 2; ++i) b.Set(table + 4 * i, text);
    return b.Data();
}

// ---- PATH: count, offsets; records of name, kind, closed, precision and
// points. Every entry names one straight path of n points with a long name.
std::vector<uint8_t> PathsSharingOneRecord(uint32_t n) {
    Bytes b;
    b.U32(n);
    const uint32_t table = b.Table(n);
    const uint32_t name = b.Text(std::string(4 * size_t(n), 'p'));
    const uint32_t record = b.U32(name);
    b.U32(0);
    b.U32(0);
    b.U32(4);
    b.U32(n);
    for (uint32_t k = 0; k < n; ++k) {
        const float point[3] = {float(k), float(k % 7), 100};
        for (float f : point) {
            uint32_t bits = 0;
            std::memcpy(&bits, &f, 4);
            b.U32(bits);
        }
    }
    for (uint32_t i = 0; i < n; ++i) b.Set(table + 4 * i, record);
    return b.Data();
}

// ---- GLOB and VNEN: count, n words.
std::vector<uint8_t> Words(uint32_t n) {
    Bytes b;
    b.U32(n);
    for (uint32_t i = 0; i < n; ++i) b.U32(i);
    return b.Data();
}

// ---- FEAT and STRG: count, offsets into the suffixes of one text.
std::vector<uint8_t> TextsIntoOneText(uint32_t n) {
    Bytes b;
    b.U32(n);
    const uint32_t table = b.Table(n);
    SuffixOffsets(b, table, n);
    return b.Data();
}

// ---- GEN8 (version 14): the name, folder and display name one long text,
// a room order of n rooms, then the kept words and the game speed.
std::vector<uint8_t> HeaderWithLongLists(uint32_t n) {
    Bytes b;
    b.Zeros(0x80);
    b.Set(0, 14u << 8);
    b.U32(n);
    for (uint32_t i = 0; i < n; ++i) b.U32(i);
    b.Zeros(40);
    const float speed = 60;
    uint32_t bits = 0;
    std::memcpy(&bits, &speed, 4);
    b.U32(bits);
    const uint32_t text = b.Text(std::string(4 * size_t(n), 'g'));
    for (uint32_t field : {0x08u, 0x28u, 0x64u}) b.Set(field, text);
    return b.Data();
}

// ---- FEDS: a word, count, offsets; records of type name and info text.
// Every entry names one record whose info is one long JSON text.
std::vector<uint8_t> EffectsSharingOneInfo(uint32_t n) {
    Bytes b;
    b.U32(1);
    b.U32(n);
    const uint32_t table = b.Table(n);
    const uint32_t name = b.Text("_filter_wide");
    const uint32_t info = b.Text("{\"name\":\"" + std::string(4 * size_t(n), 'e') + "\",\"type\":\"filter\"}");
    const uint32_t record = b.U32(name);
    b.U32(info);
    for (uint32_t i = 0; i < n; ++i) b.Set(table + 4 * i, record);
    return b.Data();
}

// ---- FUNC (older format): 12-byte entries {name, uses, first use} that all
// name one built-in, with no uses: every entry is looked up and walked.
std::vector<uint8_t> FunctionsNamingOneBuiltIn(uint32_t n) {
    Bytes b;
    const uint32_t table = b.Zeros(12 * n);
    const uint32_t text = b.Text("game_end");
    for (uint32_t i = 0; i < n; ++i) b.Set(table + 12 * i, text);
    return b.Data();
}

// The names of FUNC are looked up among the built-ins, which the start-up
// registers before the chunk walk.
void RegisterBuiltIns(const uint8_t*, uint32_t) {
    int32_t index = -1;
    if (!Function_FindByName("game_end", &index)) InitVNLFunctions();
}

// ---- CODE (older format): count, entry offsets; entries {name, length}
// with their bytes after, each one instruction word, all named by one text.
// The word is one the remap leaves as it is, so the same file reads again.
std::vector<uint8_t> CodeOfOneWordEntries(uint32_t n) {
    Bytes b;
    b.U32(n);
    const uint32_t table = b.Table(n);
    const uint32_t name = b.Text("code");
    for (uint32_t i = 0; i < n; ++i) {
        b.Set(table + 4 * i, b.U32(name));
        b.U32(4);
        b.U32(VM_MakeWord(0x1F, 0, 0, i & 0xFFFF));
    }
    return b.Data();
}

// The pre-scan keeps the CODE chunk for the walk's step, which remaps the
// words of its entries in place.
void KeepCode(const uint8_t* chunk, uint32_t size) {
    ByteCodeSource source;
    source.file = chunk;
    source.fileSize = size;
    source.textEnd = size;
    source.chunk = chunk;
    source.chunkSize = size;
    std::memcpy(&source.count, chunk, 4);
    source.version = 14;
    ByteCode_SetSource(&source);
}

// ---- EXTN: count, package offsets; every place names one package record
// whose name is one long text, with empty file and option lists.
std::vector<uint8_t> PackagesSharingOneRecord(uint32_t n) {
    Bytes b;
    b.U32(n);
    const uint32_t table = b.Table(n);
    const uint32_t name = b.Text(std::string(4 * size_t(n), 'x'));
    const uint32_t record = b.U32(name);
    b.U32(name);
    b.Zeros(8);
    const uint32_t lists = b.Size() + 8;
    b.U32(lists);
    b.U32(lists);
    b.U32(0);
    for (uint32_t i = 0; i < n; ++i) b.Set(table + 4 * i, record);
    return b.Data();
}

std::vector<uint8_t> Filler(uint32_t n) { return std::vector<uint8_t>(16 * size_t(n), 0xEE); }

Kind Worst(const char* tag, Maker maker) {
    Kind kind;
    kind.tag = tag;
    kind.crafted = std::move(maker);
    return kind;
}

}  // namespace

std::vector<Kind> MoreKinds() {
    std::vector<Kind> kinds = {
        Worst("GEN8", HeaderWithLongLists),
        Worst("TAGS", TagsIntoOneText),
        Worst("SCPT", ScriptsSharingOneRecord),
        Worst("LANG", LanguageIntoOneText),
        Worst("PATH", PathsSharingOneRecord),
        Worst("GLOB", Words),
        Worst("VNEN", Words),
        Worst("FEAT", TextsIntoOneText),
        Worst("STRG", TextsIntoOneText),
        Worst("FEDS", EffectsSharingOneInfo),
    };
    // Parsing one long number per entry costs time, not memory: the files
    // are large enough that a reader that parsed the shared value once per
    // entry would run for many minutes.
    kinds.push_back(Worst("OPTN", OptionsSharingOneValue));
    kinds.back().growthEntries = 1u << 16;
    // The string table is read by the pre-scan; the walk passes it over.
    for (Kind& kind : kinds) {
        if (std::strcmp(kind.tag, "STRG") == 0) kind.reader = GameFile_LoadSTRG;
    }
    kinds.push_back(Worst("FUNC", FunctionsNamingOneBuiltIn));
    kinds.back().prepare = RegisterBuiltIns;
    // The packages are read by the pre-scan too.
    kinds.push_back(Worst("EXTN", PackagesSharingOneRecord));
    kinds.back().reader = Extension_Load;
    // The walk's CODE step rewrites only what the pre-scan kept.
    kinds.push_back(Worst("CODE", CodeOfOneWordEntries));
    kinds.back().prepare = KeepCode;
    for (const char* tag : {"NINE", "VARI", "DAFL", "HELP", "RASP", "PSPS", "STAT"}) {
        kinds.push_back(Worst(tag, Filler));
        kinds.back().readsNothing = true;
    }
    return kinds;
}

}  // namespace reader_budget
