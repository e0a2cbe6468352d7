// The program's embedded image table: where it is, what it holds, and
// textures made from its images.
#include "runner/gfx/program_images.h"

#include <cstring>

#include "runner/gfx/texture_table.h"

namespace {

int32_t Word(const uint8_t* at) {
    int32_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The table set, its image count and the bytes it spans: its count, its
// pairs and its images.
struct TableState {
    const uint8_t* table = nullptr;
    int32_t count = 0;
    uint64_t bytes = 0;
};

TableState Measure(const uint8_t* table) {
    TableState state;
    if (table == nullptr) return state;
    state.table = table;
    state.count = Word(table);
    state.bytes = 4 + 8 * uint64_t(state.count);
    for (int32_t i = 0; i < state.count; ++i) state.bytes += uint32_t(Word(table + 4 + 8 * size_t(i)));
    return state;
}

// The program's table until start-up sets it again, so that the runner's
// parts have their images before and without a start-up (the table is
// constant data, there from the program's load).
TableState g_state = Measure(g_EmbeddedImageTable);

}  // namespace

void EmbeddedImage_SetTable(const uint8_t* table) { g_state = Measure(table); }

int32_t EmbeddedImage_TableCount() { return g_state.count; }

const uint8_t* EmbeddedImage_TableData(int32_t index, uint32_t* size) {
    *size = 0;
    if (index < 0 || index >= g_state.count) return nullptr;
    const uint8_t* pair = g_state.table + 4 + 8 * size_t(index);
    *size = uint32_t(Word(pair));
    return g_state.table + Word(pair + 4);
}

int32_t EmbeddedImage_LoadTexture(int32_t index) {
    uint32_t size = 0;
    const uint8_t* data = EmbeddedImage_TableData(index, &size);
    const int32_t id = GR_Texture_CreatePage(nullptr, 0, false);
    if (GR_Texture_FromImage(id, data, size) == nullptr) {
        GR_Texture_Unload(id);
        return -1;
    }
    return id;
}

bool EmbeddedImage_Contains(const void* pointer) {
    if (g_state.table == nullptr || pointer == nullptr) return false;
    const auto at = reinterpret_cast<uintptr_t>(pointer), start = reinterpret_cast<uintptr_t>(g_state.table);
    return at >= start && at - start < g_state.bytes;
}
