// Fuzz target for the effect descriptions reader (FEDS): the input is a
// game-data container whose FEDS chunk goes to its reader as the chunk walk
// does. Every info entered is then read whole: its names, its parameters and
// their value blocks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runner/gfx/effects_manager.h"
#include "runner/room/effect_info.h"
#include "tests/fuzz/fuzz_chunk_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Quiet();
    // A block of exactly the input's size, so that a stray read is seen.
    std::vector<uint8_t> file(data, data + size);
    const uint8_t* f = file.data();
    Fuzz_ChunkWalk(f, size, [f, size](const uint8_t* tag, const uint8_t* chunk, uint32_t chunkSize) {
        std::string error;
        if (Fuzz_IsTag(tag, "FEDS")) return EffectsManager_LoadFEDS(f, size, chunk, chunkSize, &error);
        return true;
    });
    volatile size_t sink = 0;
    const EffectInfoMap& map = EffectsManager_Get().infoMap;
    for (int32_t i = 0; i < map.capacity; ++i) {
        const EffectInfoEntry& entry = map.entries[i];
        if (entry.hash == 0 || entry.info == nullptr) continue;
        const EffectInfo* info = EffectsManager_LookupInfo(entry.name);
        sink = sink + info->name.size() + info->target.size() + size_t(info->kind);
        for (const EffectParameterInfo& p : info->parameters) {
            sink = sink + p.name.size() + p.defaults.floats.size() + p.defaults.texts.size() + p.min.ints.size() +
                   p.max.bools.size() + size_t(info->FindParameter(p.name.c_str()) != nullptr);
        }
    }
    EffectsManager_FreeInfo();
    return 0;
}
