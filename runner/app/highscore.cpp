// The high-score table, its file "hiscore.dat" and the flags the built-ins
// and shutdown read. The file is little-endian: "HISC", the total length,
// then ten entries of a name length, the name without terminator padded
// with 0xF0 bytes to a multiple of 4, and the score.
#include "runner/app/highscore.h"

#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/core/utf8.h"
#include "runner/data/save_paths.h"

namespace {

constexpr const char* kFileName = "hiscore.dat";
constexpr const char* kDefaultName = "<nobody>";
constexpr uint8_t kMagic[4] = {'H', 'I', 'S', 'C'};
constexpr uint8_t kPadding = 0xF0;

struct Entry {
    std::optional<std::string> name;
    int32_t score = 0;
};

// One table serves the whole process. The changed flag decides whether HighScore_Save writes, the
// loaded flag whether HighScore_LoadOnce reads, and lastPosition counts from 0.
struct Table {
    std::array<Entry, HIGHSCORE_ENTRIES> entries;
    bool changed = false;
    bool loaded = false;
    int32_t lastPosition = 0;
};

// The table is built on the first call with the default names in place, so a getter has ten valid
// entries even when no file was read.
Table& TheTable() {
    static Table table = [] {
        Table t;
        for (Entry& entry : t.entries) entry.name = kDefaultName;
        return t;
    }();
    return table;
}

uint32_t ReadU32(const uint8_t* p) {
    // Each byte is widened before its shift, so a top byte of 0x80 or more never shifts into the
    // sign of an int. The bytes E8 03 00 00 give 1000.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void AppendU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(value >> shift));
}

// Rounds up to a multiple of 4: 8 stays 8, 9 becomes 12 and 0 stays 0.
size_t PaddedLength(size_t length) { return (length + 3) & ~size_t(3); }

}  // namespace

void HighScore_Clear() {
    for (Entry& entry : TheTable().entries) {
        entry.name = kDefaultName;
        entry.score = 0;
    }
}

// The entries themselves stay, so without a HighScore_Clear before it, a missing file would leave
// the previous run's scores showing.
void HighScore_ForgetRun() {
    Table& table = TheTable();
    table.changed = false;
    table.loaded = false;
    table.lastPosition = 0;
}

void HighScore_Decode(const uint8_t* data, size_t size) {
    if (data == nullptr || size < 8 || std::memcmp(data, kMagic, 4) != 0) return;
    if (ReadU32(data + 4) > size) return;
    size_t at = 8;
    for (Entry& entry : TheTable().entries) {
        // The offset never passes size, so this subtraction cannot wrap; testing what is left also
        // avoids overflow in a sum with a length from the file.
        if (size - at < 4) return;
        const uint32_t length = ReadU32(data + at);
        if (length > HIGHSCORE_NAME_MAX) return;
        at += 4;
        if (size - at < length) return;
        if (length == 0) {
            entry.name.reset();
        } else {
            entry.name.emplace(reinterpret_cast<const char*>(data + at), length);
            // A name holding a NUL byte reads as its part before it, as the
            // terminated copy it is handed out as.
            entry.name->resize(std::strlen(entry.name->c_str()));
        }
        at += length;
        const size_t padding = PaddedLength(length) - length;
        if (size - at < padding + 4) return;
        at += padding;
        entry.score = int32_t(ReadU32(data + at));
        at += 4;
    }
}

std::vector<uint8_t> HighScore_Encode() {
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    // Holds the place of the total length, which is known only after the entries are appended.
    AppendU32(out, 0);
    for (const Entry& entry : TheTable().entries) {
        const size_t length = entry.name ? entry.name->size() : 0;
        AppendU32(out, uint32_t(length));
        if (length > 0) {
            out.insert(out.end(), entry.name->begin(), entry.name->end());
            // The name is already counted in out.size(), so only the padding is added: a 5-byte
            // name gets 3 bytes.
            out.resize(out.size() + PaddedLength(length) - length, kPadding);
        }
        AppendU32(out, uint32_t(entry.score));
    }
    // The total includes the 8 bytes of magic and length. A default table has ten entries of 4 + 8
    // + 4 bytes, so 168.
    const uint32_t total = uint32_t(out.size());
    for (int i = 0; i < 4; ++i) out[4 + i] = uint8_t(total >> (8 * i));
    return out;
}

void HighScore_Load() {
    uint32_t size = 0;
    if (uint8_t* data = LoadSave_ReadSaveFile(kFileName, &size)) {
        HighScore_Decode(data, size);
        MemoryManager_Free(data);
    }
    TheTable().changed = false;
}

void HighScore_LoadOnce() {
    if (TheTable().loaded) return;
    HighScore_Load();
    // Set whether or not a file was found, so a missing one is not looked for again in this run.
    TheTable().loaded = true;
}

void HighScore_MarkLoaded() { TheTable().loaded = true; }

void HighScore_Save() {
    Table& table = TheTable();
    if (!table.changed) return;
    const std::vector<uint8_t> bytes = HighScore_Encode();
    if (!LoadSave_WriteFile(kFileName, bytes.data(), uint32_t(bytes.size()))) {
        Log_Write(LogLevel::Warning, "scores", "the high-score table could not be written to \"%s\"", kFileName);
        return;
    }
    table.changed = false;
}

void HighScore_Add(const char* name, int32_t score) {
    Table& table = TheTable();
    int32_t position = 0;
    while (position < HIGHSCORE_ENTRIES && table.entries[position].score >= score) ++position;
    if (position == HIGHSCORE_ENTRIES) return;
    // Works from the bottom up, so each entry is moved on before the one above overwrites it.
    // Adding 30 to 50, 30, 10 gives index 2, and the 10 moves to index 3.
    for (int32_t i = HIGHSCORE_ENTRIES - 1; i > position; --i) table.entries[i] = std::move(table.entries[i - 1]);
    Entry& entry = table.entries[position];
    // A moved-from optional still holds a string, so without the reset a null name would leave an
    // entry that counts as named.
    entry.name.reset();
    if (name != nullptr) {
        // A longer name would be written whole but stop the next load at its
        // entry, losing the entries below it.
        entry.name.emplace(name, UTF8_WholePrefix(name, strnlen(name, HIGHSCORE_NAME_MAX)));
    }
    entry.score = score;
    table.lastPosition = position;
    table.changed = true;
}

// The pointer is into the entry's own string, so it must not be kept across an insertion, a clear
// or a load.
const char* HighScore_GetName(int32_t position) {
    if (position < 1 || position > HIGHSCORE_ENTRIES) return nullptr;
    const Entry& entry = TheTable().entries[position - 1];
    return entry.name ? entry.name->c_str() : nullptr;
}

int32_t HighScore_GetValue(int32_t position) {
    if (position < 1 || position > HIGHSCORE_ENTRIES) return 0;
    return TheTable().entries[position - 1].score;
}

bool HighScore_Changed() { return TheTable().changed; }

// Add 1 before passing this to HighScore_GetName or HighScore_GetValue. It is also 0 when nothing
// was inserted.
int32_t HighScore_LastPosition() { return TheTable().lastPosition; }
