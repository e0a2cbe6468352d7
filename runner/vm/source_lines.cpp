// Line tables of source texts, their cache by text, and the lookups from a
// byte-code offset to a source line.
#include "runner/vm/source_lines.h"

#include <cstdlib>
#include <cstring>

#include "runner/core/hash_map.h"
#include "runner/vm/vm_buffer.h"
#include "runner/vm/vm_call.h"

namespace {

// The byte length of the UTF-8 sequence a lead byte starts (1 for a byte
// that starts none, so that a walk always moves on).
int32_t SequenceLength(uint8_t lead) {
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

// Steps to the next code point, never past the terminator.
const char* NextCodePoint(const char* p) {
    const int32_t n = SequenceLength(uint8_t(*p));
    for (int32_t i = 0; i < n; ++i) {
        if (*p == '\0') break;
        ++p;
    }
    return p;
}

struct LineTableEntry {
    const char* key = nullptr;
    SourceLineTable* table = nullptr;
    int32_t hash = 0;
};
struct LineTableTraits : HashMapRules {
    using Key = const char*;
    using Entry = LineTableEntry;
    static int32_t Hash(Key key) {
        const int32_t hash = int32_t(HashMap_PointerHash(reinterpret_cast<uintptr_t>(key)) & 0x7FFFFFFFu);
        return hash != 0 ? hash : 1;
    }
    static Key KeyOf(const Entry& entry) { return entry.key; }
    static bool Equal(Key a, Key b) { return a == b; }
};

HashMap<LineTableTraits> g_lineTables;

const SourceLineTable* TableOf(const char* text) {
    if (LineTableEntry* found = g_lineTables.Find(text)) return found->table;
    auto* table = new SourceLineTable;
    SourceLineTable_Build(table, text);
    LineTableEntry entry;
    entry.key = text;
    entry.table = table;
    g_lineTables.Insert(entry);
    return table;
}

// A "#line " directive at p: the file name and the number it names.
bool ReadDirective(const char* p, char** fileName, int32_t* line) {
    if (std::strncmp(p, "#line ", 6) != 0) return false;
    p += 6;
    while (*p == ' ' || *p == '\t') ++p;
    const char* start = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') ++p;
    const size_t length = size_t(p - start);
    while (*p == ' ' || *p == '\t') ++p;
    // The number, held to a line count a text can have.
    int64_t number = 0;
    while (*p >= '0' && *p <= '9' && number < 100000000) number = number * 10 + (*p++ - '0');
    auto* name = static_cast<char*>(std::malloc(length + 1));
    if (!name) return false;
    std::memcpy(name, start, length);
    name[length] = '\0';
    *fileName = name;
    *line = int32_t(number);
    return true;
}

}  // namespace

void SourceLineTable_Build(SourceLineTable* table, const char* text) {
    if (!text) text = "";
    int32_t breaks = 0;
    for (const char* p = text; *p; p = NextCodePoint(p)) {
        if (*p == '\n') ++breaks;
    }
    table->count = breaks + 1;
    table->textBytes = int32_t(std::strlen(text));
    table->entries = static_cast<SourceLineEntry*>(std::calloc(size_t(breaks) + 2, sizeof(SourceLineEntry)));
    if (!table->entries) {
        table->count = 0;
        return;
    }
    table->entries[0] = {0, 1, nullptr, 0};
    int32_t counter = 1;
    int32_t n = 1;
    char* file = nullptr;
    int32_t index = 0;
    for (const char* p = text; *p; p = NextCodePoint(p), ++index) {
        if (*p != '\n') continue;
        // A directive begins the line after the break.
        if (p[1] != '\0') {
            char* named = nullptr;
            int32_t line = 0;
            if (ReadDirective(p + 1, &named, &line)) {
                file = named;
                counter = line - 1;
            }
        }
        table->entries[n++] = {index, counter + 1, file, int32_t(p + 1 - text)};
        ++counter;
    }
    table->entries[n] = {index, counter, nullptr, table->textBytes};
}

void SourceLineTable_Free(SourceLineTable* table) {
    if (!table->entries) return;
    // Lines after one directive share its name: free each name once.
    char* last = nullptr;
    for (int32_t i = 0; i <= table->count; ++i) {
        char* name = table->entries[i].fileName;
        if (name && name != last) std::free(name);
        if (name) last = name;
    }
    std::free(table->entries);
    table->entries = nullptr;
    table->count = 0;
}

const int32_t* DebugInfo_FindEntry(const VMBuffer* table, int32_t offset) {
    if (!table || !table->bytes || table->size < 4) return nullptr;
    // The side file's records hold 4-byte words; a table at an address that
    // is not a multiple of 4 cannot be read as words and counts as absent.
    if (reinterpret_cast<uintptr_t>(table->bytes) % alignof(int32_t) != 0) return nullptr;
    const auto* words = reinterpret_cast<const int32_t*>(table->bytes);
    // The count comes from the side file: a table it does not fit is absent.
    const int32_t n = words[0];
    if (n < 2 || int64_t(n) > int64_t(table->size / 4) - 1) return nullptr;
    const int32_t* pairs = words + 1;
    const int32_t count = n / 2;
    if (offset < pairs[0]) return nullptr;
    int32_t low = 0;
    int32_t high = count - 1;
    while (low < high) {
        const int32_t middle = low + (high - low + 1) / 2;
        if (pairs[2 * middle] <= offset) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return pairs + 2 * low;
}

int32_t DebugInfo_LineNumber(const int32_t* pair, const char* text, char** fileName) {
    if (fileName) *fileName = nullptr;
    if (!pair || !text) return -1;
    const SourceLineTable* table = TableOf(text);
    if (!table->entries || table->count <= 0) return -1;
    const int32_t index = pair[1];
    const SourceLineEntry* entries = table->entries;
    if (index < entries[0].index || index >= entries[table->count].index) return -1;
    int32_t low = 0;
    int32_t high = table->count - 1;
    while (low < high) {
        const int32_t middle = low + (high - low + 1) / 2;
        if (entries[middle].index <= index) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    if (fileName && entries[low].fileName) *fileName = String_Duplicate(entries[low].fileName);
    return entries[low].line;
}

const char* DebugInfo_LineText(const int32_t* pair, const char* text) {
    static char line[256];
    if (!pair) return "<unknown source line>";
    if (!text) text = "";
    const char* start = text;
    const SourceLineTable* table = TableOf(text);
    if (table->entries && table->count > 0) {
        // The line after the last break among the first min(p, n - 1) code
        // points of the n in the text; an empty text has the empty line.
        const SourceLineEntry* entries = table->entries;
        const int32_t n = entries[table->count].index;
        const int32_t walk = pair[1] < n - 1 ? pair[1] : n - 1;
        int32_t low = 0;
        int32_t high = table->count - 1;
        while (low < high) {
            const int32_t middle = low + (high - low + 1) / 2;
            if (entries[middle].index < walk) {
                low = middle;
            } else {
                high = middle - 1;
            }
        }
        start = text + entries[low].start;
    }
    size_t length = 0;
    for (const char* q = start; *q && *q != '\n';) {
        const char* next = NextCodePoint(q);
        const size_t size = size_t(next - q);
        if (length + size > 255) break;
        std::memcpy(line + length, q, size);
        length += size;
        q = next;
    }
    line[length] = '\0';
    return line;
}

void SourceLines_Forget() {
    g_lineTables.ForEach([](const LineTableEntry& entry) {
        SourceLineTable_Free(entry.table);
        delete entry.table;
    });
    g_lineTables.Clear();
}
