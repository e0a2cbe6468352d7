// The shader table read from SHDR and the current-shader selection.
#include "runner/gfx/shader_table.h"

#include <cstring>
#include <memory>

#include "runner/core/load_budget.h"
#include "runner/core/log.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/data_view.h"
#include "runner/gfx/shader.h"

namespace {

// Turns the shader chunk of a game file into a table of entries and lets callers find and select
// them by slot. Shader_LoadChunk reads each entry with bounds and budget checks into a local table
// and publishes it only when the whole chunk has passed; Shader_PrepareAll must then run to build
// the programs. Selecting marks an entry as pending and applies it if it differs from the applied
// one. Entries point into the file's bytes instead of copying the records, so the file buffer has
// to outlive their use, and a slot may be null.
std::vector<std::unique_ptr<ShaderEntry>> g_shaders;

// Bit 31 of the type word: the entry carries a version after its
// attribute names.
constexpr uint32_t kVersionBit = 0x80000000u;
// The seventh and eighth data records are the vertex and pixel stages.
constexpr int kVertexRecord = 6;
constexpr int kPixelRecord = 7;

// The fixed part of an entry, before its attribute names.
constexpr uint64_t kEntryBytes = 44;

// One entry at a file offset; false with the error recorded. Its record, name
// and attribute names are charged to the budget, so entries that share one
// record cannot make the table cost more than the file.
bool ReadEntry(DataView& view, uint32_t at, int32_t index, ShaderEntry* e, LoadBudget* budget) {
    uint32_t nameOffset = 0, typeWord = 0, count = 0;
    const char* name = nullptr;
    if (!view.U32(at, &nameOffset, "shader name") || !view.Text(nameOffset, &name, "shader name") ||
        !view.U32(uint64_t(at) + 4, &typeWord, "shader type")) {
        return false;
    }
    // Records the message and yields false, so a refused charge can simply return it.
    const auto overlap = [&] { return view.Fail("shader %d: its record overlaps the records before it", index); };
    if (!budget->Take(kEntryBytes) || !budget->TakeText(name)) return overlap();
    e->index = index;
    e->name = name ? name : "";
    // The top bit is a flag, not part of the type: 0x80000001 is type 1 with a version following.
    e->type = int32_t(typeWord & ~kVersionBit);
    for (int i = 0; i < 8; ++i) {
        uint32_t offset = 0;
        if (!view.U32(uint64_t(at) + 8 + 4 * uint64_t(i), &offset, "shader record offset")) return false;
        // Offset 0 means the record is absent. For the others just the start is checked here, as
        // the entry gives no length for them.
        if (offset == 0) continue;
        if (offset >= view.Size()) return view.Fail("shader %d: record %d at %u lies past the file", index, i, offset);
        e->data[i] = view.File() + offset;
    }
    if (!view.U32(uint64_t(at) + 40, &count, "shader attribute count")) return false;
    // Checked before reserve, so a corrupt count cannot ask for a huge allocation. It also covers
    // the offset reads in the loop below, whose results are therefore not tested.
    if (!view.Fits(uint64_t(at) + kEntryBytes, count, 4, "shader attribute names")) return false;
    if (!budget->TakeItems(count, 4)) return overlap();
    e->attributes.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0;
        const char* attribute = nullptr;
        view.U32(uint64_t(at) + kEntryBytes + 4 * uint64_t(i), &offset, "shader attribute name");
        if (!view.Text(offset, &attribute, "shader attribute name")) return false;
        if (!budget->TakeText(attribute)) return overlap();
        e->attributes.emplace_back(attribute ? attribute : "");
    }
    // The version follows the last attribute offset. For an entry at 1000 with 3 attributes that
    // is 1000 + 44 + 12 = 1056, and the four pairs of block offset and size start at 1060, 1068,
    // 1076 and 1084.
    const uint64_t after = uint64_t(at) + kEntryBytes + 4 * uint64_t(count);
    if (typeWord & kVersionBit) {
        if (!view.S32(after, &e->version, "shader version")) return false;
        if (e->version >= 1) {
            for (int b = 0; b < 4; ++b) {
                uint32_t offset = 0, bytes = 0;
                if (!view.U32(after + 4 + 8 * uint64_t(b), &offset, "shader block") ||
                    !view.U32(after + 8 + 8 * uint64_t(b), &bytes, "shader block size")) {
                    return false;
                }
                if (offset == 0) continue;
                // The size limit is there because blockSizes holds signed 32-bit values, which a
                // larger count would turn negative.
                if (!view.Contains(offset, bytes) || bytes > INT32_MAX) {
                    return view.Fail("shader %d: block %d of %u bytes at %u leaves the file", index, b, bytes, offset);
                }
                e->blocks[b] = view.File() + offset;
                e->blockSizes[b] = int32_t(bytes);
            }
        }
    }
    // A stage record runs at most to the end of the file; its own tables are
    // checked against that when the program is built.
    if (const uint8_t* v = e->data[kVertexRecord]) {
        e->vertexRecord = v;
        e->vertexRecordSize = view.Size() - size_t(view.OffsetOf(v));
    }
    if (const uint8_t* p = e->data[kPixelRecord]) {
        e->pixelRecord = p;
        e->pixelRecordSize = view.Size() - size_t(view.OffsetOf(p));
    }
    // A lone stage record is the text of a failed compile, which the entry
    // keeps a copy of when it is prepared.
    if ((e->vertexRecord != nullptr) != (e->pixelRecord != nullptr)) {
        const uint8_t* text = e->vertexRecord != nullptr ? e->vertexRecord : e->pixelRecord;
        const size_t size = e->vertexRecord != nullptr ? e->vertexRecordSize : e->pixelRecordSize;
        // The text is charged up to its terminator, or to the end of the file when there is none.
        const void* end = std::memchr(text, 0, size);
        if (!budget->Take(end != nullptr ? uint64_t(static_cast<const uint8_t*>(end) - text) : size)) return overlap();
    }
    return true;
}

}  // namespace

bool Shader_LoadChunk(const uint8_t* file, size_t fileSize, const uint8_t* chunk, uint32_t size, std::string* error) {
    // The old table goes before anything is read, so a failure at any later point leaves it empty.
    Shader_FreeAll();
    DataView view(file, fileSize, "SHDR", error);
    const uint64_t base = view.OffsetOf(chunk);
    uint32_t count = 0;
    if (size < 4) return view.Fail("chunk of %u bytes has no shader count", size);
    view.U32(base, &count, "shader count");
    // Dividing the space that is left avoids an overflow in count * 4, and the test above keeps
    // size - 4 from wrapping. A chunk of 20 bytes holds at most 4 offsets.
    if (uint64_t(count) > (size - 4) / 4) return view.Fail("%u shader offsets do not fit the chunk", count);
    std::vector<std::unique_ptr<ShaderEntry>> table(count);
    // One budget of twice the file size is shared by the whole table, so many entries reusing the
    // same bytes run out of it together.
    LoadBudget budget(2 * uint64_t(view.Size()));
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0;
        view.U32(base + 4 + 4 * uint64_t(i), &at, "shader offset");
        // The slot stays null but keeps its place, so later shaders retain the index the file
        // gives them.
        if (at == 0) continue;
        auto entry = std::make_unique<ShaderEntry>();
        if (!ReadEntry(view, at, int32_t(i), entry.get(), &budget)) return false;
        table[i] = std::move(entry);
    }
    g_shaders = std::move(table);
    return true;
}

void Shader_PrepareAll() {
    for (auto& entry : g_shaders) {
        if (!entry) continue;
        // A failed entry is not removed. It can still be selected, and Shader_Apply then raises
        // its error text.
        if (!Shader_Prepare(entry.get()) && entry->errorText.empty()) {
            Core_OutputPrintf("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                              entry->name.c_str());
            entry->errorText = "Invalid shader";
        }
    }
}

void Shader_FreeAll() {
    // Nothing may keep pointing at an entry that goes.
    if (Shader_Current() != nullptr || Shader_Applied() != nullptr) {
        Shader_SetPending(nullptr);
        Shader_Apply();
    }
    g_shaders.clear();
    Shader_FreeAllObjects();
}

int32_t Shader_Count() { return int32_t(g_shaders.size()); }

// Null covers an index out of range and an empty slot alike; Shader_Count includes the empty ones.
ShaderEntry* Shader_Get(int32_t index) {
    return index >= 0 && size_t(index) < g_shaders.size() ? g_shaders[size_t(index)].get() : nullptr;
}

bool Shader_Exists(int32_t index) { return Shader_Get(index) != nullptr; }

int32_t Shader_FindByName(const char* name) {
    if (!name) return -1;
    for (size_t i = 0; i < g_shaders.size(); ++i) {
        if (g_shaders[i] && g_shaders[i]->name == name) return int32_t(i);
    }
    return -1;
}

const char* Shader_GetName(int32_t index) {
    const char* name = Shader_NameOf(index);
    return name ? name : "<undefined>";
}

// The text belongs to the entry and is gone after Shader_FreeAll or a new load.
const char* Shader_NameOf(int32_t index) {
    const ShaderEntry* e = Shader_Get(index);
    return e ? e->name.c_str() : nullptr;
}

void Shader_ListIndices(std::vector<int32_t>* list) {
    // Appends without clearing the list first, in ascending order.
    for (size_t i = 0; i < g_shaders.size(); ++i) {
        if (g_shaders[i]) list->push_back(int32_t(i));
    }
}

void Shader_Select(int32_t index) {
    if (index == -1) {
        if (Shader_Current() != nullptr) Shader_SetPending(nullptr);
    } else if (index < 0 || size_t(index) >= g_shaders.size()) {
        Core_RaiseError("Illegal shader handle");
        return;
    } else if (ShaderEntry* e = g_shaders[size_t(index)].get(); e && e != Shader_Current()) {
        Shader_SetPending(e);
    }
    // Reached for an empty slot or the current shader too, so a change left pending elsewhere
    // still takes effect here.
    Shader_ApplyIfDirty();
}

void Shader_ResetCurrent() {
    // Flushes even when no shader is selected, in which case the lines below would not do it.
    GR_FlushVerts();
    if (Shader_Current() != nullptr) Shader_SetPending(nullptr);
    Shader_ApplyIfDirty();
}

int32_t Shader_CurrentIndex() {
    const ShaderEntry* e = Shader_Current();
    // Comparing the pointer with the slot guards against reporting the index of an entry that is
    // not the one the table holds there.
    return e && Shader_Get(e->index) == e ? e->index : -1;
}

void Shader_ApplyIfDirty() {
    // Skipping an unchanged selection avoids breaking the batch, since Shader_Apply flushes.
    if (Shader_IsDirty()) Shader_Apply();
}
