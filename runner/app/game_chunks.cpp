// The chunk walk and the one table that maps every chunk tag to its reader.
// Readers of subsystems that are not built yet are registered as Pending (a
// reader that reads nothing), so the tag is known and a later task replaces
// the entry with the real reader.
#include <cstring>

#include "runner/app/game_file.h"
#include "runner/app/game_load.h"
#include "runner/app/game_scripts.h"
#include "runner/app/options.h"
#include "runner/app/tag_manager.h"
#include "runner/core/gc.h"
#include "runner/vm/script.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"

namespace {

bool Pending(const uint8_t* chunk, uint32_t size, GameDataFile& file) { return true; }

// Tags whose data the walk does not read: STRG, VARI and EXTN are read by the
// pre-scan; FUNC and CODE carry byte code and its fix-up lists, which this
// natively compiled build never runs; the rest carry nothing the runner uses.
bool Skipped(const uint8_t* chunk, uint32_t size, GameDataFile& file) { return true; }

bool NineSlice(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    g_pDebugConsole->Output("Nine-slice resource type not handled yet\n");
    return true;
}

struct ChunkEntry {
    uint32_t tag;
    ChunkLoader loader;
};

const ChunkEntry kChunkTable[] = {
    {ChunkTag("GEN8"), GameFile_ReadGEN8},
    {ChunkTag("GLOB"), GameFile_LoadGLOB},
    {ChunkTag("FUNC"), Skipped},
    {ChunkTag("BGND"), Pending},  // Background_LoadChunk
    {ChunkTag("SOND"), Pending},  // Sound_LoadChunk
    {ChunkTag("CODE"), Skipped},
    {ChunkTag("NINE"), NineSlice},
    {ChunkTag("TPAG"), GameFile_KeepTPAG},
    {ChunkTag("LANG"), Pending},  // Language_LoadChunk
    {ChunkTag("STRG"), Skipped},
    {ChunkTag("VARI"), Skipped},
    {ChunkTag("DAFL"), Skipped},
    {ChunkTag("EXTN"), Skipped},
    {ChunkTag("HELP"), Skipped},
    {ChunkTag("RASP"), Skipped},
    {ChunkTag("PSPS"), Skipped},
    {ChunkTag("STAT"), Skipped},
    {ChunkTag("PATH"), Pending},  // Path_LoadChunk
    {ChunkTag("EMBI"), Pending},  // EmbeddedImage_LoadChunk, then Particle_CreateShapeTextures
    {ChunkTag("PSEM"), Pending},  // ParticleEmitter_LoadChunk
    {ChunkTag("ROOM"), Pending},  // Room_LoadChunk
    {ChunkTag("VNEN"), GameFile_LoadVNEN},
    {ChunkTag("TGIN"), Pending},  // TextureGroup_LoadChunk
    {ChunkTag("TMLN"), Pending},  // Timeline_LoadChunk
    {ChunkTag("SEQN"), Pending},  // Sequence_LoadChunk
    {ChunkTag("OPTN"), Options_LoadChunk},
    {ChunkTag("AUDO"), Pending},  // Audio_LoadChunk
    {ChunkTag("AGRP"), Pending},  // AudioGroup_LoadChunk
    {ChunkTag("SHDR"), Pending},  // Shader_LoadChunk
    {ChunkTag("UILR"), Pending},  // UILayer_LoadChunk
    {ChunkTag("TXTR"), Pending},  // GameFile_LoadTXTR (needs texture creation)
    {ChunkTag("FEDS"), Pending},  // FilterEffect_LoadChunk
    {ChunkTag("TAGS"), Tags_LoadChunk},
    {ChunkTag("PSYS"), Pending},  // ParticleSystem_LoadChunk
    {ChunkTag("FEAT"), GameFile_LoadFEAT},
    {ChunkTag("OBJT"), Pending},  // Object_LoadChunk
    {ChunkTag("FONT"), Pending},  // Font_LoadChunk
    {ChunkTag("SCPT"), GameFile_LoadSCPT},
    {ChunkTag("SPRT"), Pending},  // Sprite_LoadChunk
    {ChunkTag("ACRV"), Pending},  // AnimCurve_LoadChunk
};

// Stand-ins for steps of later subsystems around the walk.
void ResetAssetTablesPending() {}    // sprites, backgrounds, paths, fonts, time lines, ...
void CreateGlobalObjectPending() {}  // the global object, its container, GC roots and GC_StartThread
void AfterWalkPending() {}           // fallback texture pages and the distance-field font shaders
void GenerationPending(int32_t generation) {}  // generation new objects start in

}  // namespace

ChunkLoader GameFile_FindChunkLoader(uint32_t tag) {
    for (const ChunkEntry& entry : kChunkTable) {
        if (entry.tag == tag) return entry.loader;
    }
    return nullptr;
}

bool GameFile_LoadChunks(const uint8_t* data, size_t size) {
    GameFile_ClearError();
    g_pStartupConsole->Output("initialise everything! %p, %u\n", static_cast<const void*>(data), uint32_t(size));
    ResetAssetTablesPending();
    Script_Init();
    Options_Reset();
    Code_LinkFirstPass(GameFile_Descriptor(), GC_GlobalObject() != nullptr);
    GenerationPending(4);
    CreateGlobalObjectPending();
    if (!data) {
        GenerationPending(0);
        return false;
    }

    GameDataFile file(data, size);
    bool result = GameData_CheckContainer(file);
    uint32_t firstUnknownTag = 0;
    uint32_t firstUnknownOffset = 0;
    bool unknown = false;
    ChunkWalk walk(file);
    GameDataChunk chunk;
    // A container that failed its check is not walked at all, and a malformed
    // chunk ends the walk, so a bad file never has more of it read.
    while (result && walk.Next(&chunk)) {
        if (chunk.size == 0) continue;
        char tag[5];
        ChunkTag_Text(chunk.tag, tag);
        g_pStartupConsole->Output("Process Chunk: %s   %u  (%4.2fMB)\n", tag, chunk.size,
                                  double(chunk.size) / (1024.0 * 1024.0));
        ChunkLoader loader = GameFile_FindChunkLoader(chunk.tag);
        if (!loader) {
            // The walk goes on, so that every unknown chunk is logged.
            g_pDebugConsole->Output("unknown Chunk %s:%d\n", tag, int32_t(chunk.tag));
            if (!unknown) {
                firstUnknownTag = chunk.tag;
                firstUnknownOffset = chunk.offset;
            }
            unknown = true;
            continue;
        }
        loader(chunk.data, chunk.size, file);
        if (file.Failed()) result = false;
    }
    if (!file.Failed() && unknown) {
        char tag[5];
        ChunkTag_Text(firstUnknownTag, tag);
        file.Fail("unknown chunk %s (tag word %u) at offset 0x%X", tag, firstUnknownTag, firstUnknownOffset);
    }
    if (file.Failed()) {
        result = false;
        GameFile_ReportError(file);
    }

    AfterWalkPending();
    Code_LinkResolve(GameFile_Descriptor());
    GenerationPending(0);
    return result;
}

bool LoadGameData() {
    g_pStartupConsole->Output("LoadGameData()\n");
    return GameFile_LoadChunks(GameFile_Data(), GameFile_Size());
}
