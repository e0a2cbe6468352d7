// Fuzz target for the UILR reader: the bytes are a game-data image whose
// UILR chunk is found by walking the container (else the whole input is
// taken as the chunk; offsets count from the start of the input either
// way). Layers that load are looked up by name, placed in a room of their
// own (sprite, sequence and text elements; there are no objects, so no
// instances), their depths shifted and visibility set, then taken down;
// the debugger's dump section walks the kept chunk.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "runner/core/gc.h"
#include "runner/core/room.h"
#include "runner/data/buffer.h"
#include "runner/gfx/text/text_draw.h"
#include "runner/gfx/texture_table.h"
#include "runner/room/layer.h"
#include "runner/room/room.h"
#include "runner/ui/flex_panel.h"
#include "runner/ui/ui_layer.h"
#include "runner/vm/code.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/console.h"
#include "tests/fuzz/fuzz_chunk_walk.h"

namespace {

DummyConsole g_quiet;

void Exercise() {
    using namespace vn::uilayer;
    for (size_t i = 0; i < UILayerList().size(); ++i) {
        UILayer* layer = UILayerList()[i];
        if (layer == nullptr) continue;
        if (UILayer_FindByName(layer->name.c_str()) == nullptr) __builtin_trap();
    }
    IBuffer dump(64, buffer_grow, 1);
    UILayer_WriteCreationCodeInfo(&dump, 0);
    CRoom room;
    Room_Current = &room;
    UILayer_PlaceAll();
    for (UILayer* layer : UILayerList()) {
        if (layer == nullptr) continue;
        if (layer->roomLayer != nullptr && UILayer_FindByRoomLayer(layer->roomLayer) == nullptr) __builtin_trap();
        layer->ShiftElementDepths(3);
        layer->SetVisible(false);
        (void)layer->GetMaxElementDepth();
    }
    UILayer_DestroyAll();
    room.ClearLayers();
    Room_Current = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_pOutputConsole = &g_quiet;
    g_pDebugConsole = &g_quiet;
    g_pStartupConsole = &g_quiet;
    static const bool once = [] {
        Fuzz_Quiet();
        LayerPools_Init();
        return true;
    }();
    (void)once;
    FlexPanel_Init();
    bool found = false;
    Fuzz_ChunkWalk(data, size, [&](const uint8_t* tag, const uint8_t* chunk, uint32_t chunkSize) {
        if (!Fuzz_IsTag(tag, "UILR")) return true;
        found = true;
        std::string error;
        if (UILayer_LoadChunk(data, size, chunk, chunkSize, &error)) Exercise();
        return false;
    });
    if (!found && size <= UINT32_MAX) {
        std::string error;
        if (UILayer_LoadChunk(data, size, data, uint32_t(size), &error)) Exercise();
    }
    UILayer_DestroyAll();
    UILayer_ForgetChunk();
    FlexPanel_Shutdown();
    // The nodes' measure-function array left the object container.
    GC_CollectAll();
    Code_FreeAll();
    // Node names join the variable names; as at the runner's end, they go
    // with the run, or every input would add its names for good.
    Code_Variable_Free();
    // Laying texts out made the built-in font and its texture page: they go
    // with the input, as at the runner's end.
    GR_Text_Shutdown();
    GR_Texture_FreeTable();
    return 0;
}
