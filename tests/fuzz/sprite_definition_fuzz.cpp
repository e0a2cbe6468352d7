// Fuzz target for the run-time sprite definition reader: the input is JSON
// text parsed into a definition and read into an added group of two
// textures, as texturegroup_add does; every sprite made is then asked for
// what sprite_get_info reads of its frame sequence, and freed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "runner/core/gc.h"
#include "runner/core/log.h"
#include "runner/gfx/texture_group.h"
#include "runner/lib/json.h"
#include "runner/sequence/sequence_tables.h"
#include "runner/sequence/sprite_definition.h"
#include "runner/sprite/sprite.h"
#include "runner/sprite/sprite_sequence.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_error.h"
#include "tests/support/script_runtime.h"

namespace {

void DropLog(LogLevel, const char*, const char*, void*) {}
void DropPrint(const char*) {}

bool StartRuntime() {
    Log_SetSink(&DropLog, nullptr);
    Core_SetPrintHooks(DropPrint, DropPrint);
    if (ScriptRuntime_Start() == nullptr) return false;
    Sequence_InitTables();
    SpriteFrameSequence_InstallHooks();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = StartRuntime();
    if (!started || size > 1 << 16) return 0;
    g_VMErrorState.suppressed = true;
    const std::string text(reinterpret_cast<const char*>(data), size);

    RValue definition;
    if (JSON_ParseString(&definition, text.c_str())) {
        SpriteDefinition_InitKeys();
        int32_t index = -1;
        TextureGroup* group = TextureGroup_Alloc(&index);
        group->loadType = TEXGROUP_LOAD_ADDED;
        group->textures = {7, 9};
        SpriteDefinition_ReadGroup(group, &definition);
        for (int32_t sprite : group->sprites) {
            if (const CSprite* s = Sprite_Get(sprite)) {
                RValue messages, frameInfo;
                Sprite_GetSequenceInfo(*s, &messages, &frameInfo);
                RValue_Free(&messages);
                RValue_Free(&frameInfo);
            }
        }
    }
    RValue_Free(&definition);

    Sprite_Init();
    TextureGroup_FreeAll();
    // Every struct and sequence of the input is garbage now, the shared
    // prototypes too: they are made again for the next input.
    GC_CollectAll();
    Object_ForgetPrototypes();
    return 0;
}
