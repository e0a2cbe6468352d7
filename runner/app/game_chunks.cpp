// The chunk walk and the one table that maps every chunk tag to its reader.
// Readers of subsystems that are not built yet are registered as Pending (a
// reader that reads nothing), so the tag is known and a later task replaces
// the entry with the real reader.
#include <algorithm>
#include <cstring>
#include <string>

#include "runner/app/audio_startup.h"
#include "runner/app/game_load.h"
#include "runner/app/ui_startup.h"
#include "runner/asset/asset_lookup.h"
#include "runner/asset/tag_manager.h"
#include "runner/core/gc.h"
#include "runner/core/global_object.h"
#include "runner/core/hook_listing.h"
#include "runner/core/gc_thread.h"
#include "runner/core/object_kinds.h"
#include "runner/gamedata/game_code.h"
#include "runner/gamedata/game_file.h"
#include "runner/gamedata/game_scripts.h"
#include "runner/gamedata/language_manager.h"
#include "runner/gamedata/options.h"
#include "runner/gfx/draw_colour.h"
#include "runner/gfx/embedded_images.h"
#include "runner/gfx/text/font_sdf.h"
#include "runner/gfx/text/font_table.h"
#include "runner/gfx/text_state.h"
#include "runner/gfx/shader_table.h"
#include "runner/gfx/texture_group.h"
#include "runner/gfx/texture_table.h"
#include "runner/object/event_lists.h"
#include "runner/object/object_chunk.h"
#include "runner/object/timeline.h"
#include "runner/object/object_type.h"
#include "runner/object/instance_binding.h"
#include "runner/particle/particle_asset.h"
#include "runner/particle/particle_draw.h"
#include "runner/physics/path_asset.h"
#include "runner/room/effect_info.h"
#include "runner/room/room.h"
#include "runner/sequence/anim_curve.h"
#include "runner/sequence/sequence_chunk.h"
#include "runner/sequence/sequence_manager.h"
#include "runner/sequence/sequence_tables.h"
#include "runner/sprite/background.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/script.h"
#include "runner/vm/script_object.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"

namespace {

bool Pending(const uint8_t* chunk, uint32_t size, GameDataFile& file) { return true; }

// Tags whose data the walk does not read: STRG, VARI and EXTN are read by the
// pre-scan; the rest carry nothing the runner uses.
bool Skipped(const uint8_t* chunk, uint32_t size, GameDataFile& file) { return true; }

bool NineSlice(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    g_pDebugConsole->Output("Nine-slice resource type not handled yet\n");
    return true;
}

// The asset view of the script list: names without the compiled prefix,
// found by plain or compiled name.
const char* ScriptName(int32_t index) {
    return Script_GetByIndex(index) != nullptr ? Script_NameOf(ASSET_SCRIPT_ID_BASE + index) : nullptr;
}
int32_t ScriptIndex(const char* name) {
    const int32_t id = Script_FindByName(name);
    return id >= ASSET_SCRIPT_ID_BASE ? id - ASSET_SCRIPT_ID_BASE : -1;
}

// The scripts, then their asset table.
bool ScriptsChunk(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    if (!GameFile_LoadSCPT(chunk, size, file)) return false;
    static const AssetTable kScripts{Script_Count, ScriptName, ScriptIndex};
    Asset_SetTable(ASSET_SCRIPT, &kScripts);
    return true;
}

// The asset lookup's view of a room slot: null for an empty one.
const char* RoomNameOf(int32_t index) {
    return Room_Exists(index) ? Room_GetName(index) : nullptr;
}

// The room assets, with the last instance and tile ids of the header.
bool RoomChunk(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    std::string error;
    if (!Room_LoadChunk(chunk, size, file.Data(), file.Size(), file.version, &error)) {
        return file.Fail("%s", error.c_str());
    }
    Instance_SetLastId(int32_t(GameFile_Header().lastInstanceId));
    Room_SetLastTileId(int32_t(GameFile_Header().lastTileId));
    return true;
}

// The texture page entries (kept for the texture reader too), the texture
// pages, the embedded images and the sprites: readers of the drawing and
// sprite areas, which check every offset against the file themselves.
bool TexturePagesChunk(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    GameFile_KeepTPAG(chunk, size, file);
    std::string error;
    if (!TexturePage_LoadChunk(file.Data(), file.Size(), chunk, size, &error)) return file.Fail("%s", error.c_str());
    return true;
}

// The asset lookup's view of an object slot: null for a gap, whose table
// name is "<undefined>".
const char* ObjectNameOf(int32_t index) {
    return Object_Exists(index) ? Object_GetName(index) : nullptr;
}

// The asset lookup's view of a time-line slot: null for an empty one.
const char* TimelineNameOf(int32_t index) {
    return Timeline_Exists(index) ? Timeline_GetName(index) : nullptr;
}

// The object types, with the feature mask that decides the collision pairs.

bool ObjectsChunk(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    Object_SetFeatureMask(GameFile_Header().featureMask);
    ObjectChunkSource source;
    source.file = file.Data();
    source.fileSize = file.Size();
    source.chunk = chunk;
    source.chunkSize = size;
    source.version = file.version;
    std::string error;
    if (!Object_LoadChunk(source, &error)) return file.Fail("%s", error.c_str());
    static const AssetTable kObjects{Object_Count, ObjectNameOf, Object_FindByName};
    Asset_SetTable(ASSET_OBJECT, &kObjects);
    return true;
}

bool TimelinesChunk(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    TimelineChunkSource source;
    source.file = file.Data();
    source.fileSize = file.Size();
    source.chunk = chunk;
    source.chunkSize = size;
    std::string error;
    if (!Timeline_LoadChunk(source, &error)) return file.Fail("%s", error.c_str());
    return true;
}

bool TexturesChunk(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    std::string error;
    if (!Texture_LoadTXTR(file.Data(), file.Size(), chunk, size, &error)) return file.Fail("%s", error.c_str());
    return true;
}

bool EmbeddedImagesChunk(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    std::string error;
    if (!EmbeddedImage_LoadChunk(file.Data(), file.Size(), chunk, size, &error) && !error.empty()) {
        return file.Fail("%s", error.c_str());
    }
    // The game's own pictures of the particle shapes, when it has any.
    Particles_FindShapeImages();
    return true;
}

bool EffectsChunk(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    std::string error;
    if (!EffectsManager_LoadFEDS(file.Data(), file.Size(), chunk, size, &error)) return file.Fail("%s", error.c_str());
    return true;
}

bool SpritesChunk(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    std::string error;
    if (!Sprite_Load(file.Data(), file.Size(), chunk, size, &error)) return file.Fail("%s", error.c_str());
    static const AssetTable kSprites{Sprite_Count, Sprite_NameOf, Sprite_Find};
    Asset_SetTable(ASSET_SPRITE, &kSprites);
    return true;
}

// The options chunk, then what the drawing state takes from it: the draw
// colour and whether primitives keep their half-pixel offset.
bool OptionsChunk(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    if (!Options_LoadChunk(chunk, size, file)) return false;
    const GameOptions& o = g_GameOptions;
    const float drawOffset = o.primitiveOffsetsKept ? 1.0f : 0.0f;
    Draw_SetOffset(drawOffset, drawOffset);
    Draw_SetDefaultColourWord(o.defaultDrawColour);
    Draw_SetColourWord(o.defaultDrawColour);
    Sprite_SetInclusiveBBox(o.collisionEdgeRule);
    return true;
}

// The fonts; their layout follows the format version.
bool FontsChunk(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    std::string error;
    if (!Font_Load(file.Data(), file.Size(), chunk, size, file.version, &error)) return file.Fail("%s", error.c_str());
    return true;
}

// The tile sets.
bool TilesetsChunk(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    std::string error;
    if (!Background_Load(file.Data(), file.Size(), chunk, size, &error)) return file.Fail("%s", error.c_str());
    return true;
}

// The shaders, each built into a program on the device (graphics start
// before the chunk walk).
bool ShadersChunk(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    std::string error;
    if (!Shader_LoadChunk(file.Data(), file.Size(), chunk, size, &error)) return file.Fail("%s", error.c_str());
    Shader_PrepareAll();
    return true;
}

// The paths, each computed as it is read.
bool PathsChunk(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    std::string error;
    if (!Path_Load(file.Data(), file.Size(), chunk, size, &error)) return file.Fail("%s", error.c_str());
    return true;
}

// The texture groups; their lists name TXTR entries until the walk is done.
bool TextureGroupsChunk(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    std::string error;
    if (!TextureGroup_LoadChunk(file.Data(), file.Size(), chunk, size, &error)) {
        return file.Fail("%s", error.c_str());
    }
    return true;
}

struct ChunkEntry {
    uint32_t tag;
    ChunkLoader loader;
    const char* area = nullptr;  // the area whose reader replaces a Pending one
};

const ChunkEntry kChunkTable[] = {
    {ChunkTag("GEN8"), GameFile_ReadGEN8},
    {ChunkTag("GLOB"), GameFile_LoadGLOB},
    {ChunkTag("FUNC"), GameFile_LoadFUNC},
    {ChunkTag("BGND"), TilesetsChunk},
    {ChunkTag("SOND"), Runner_SoundsChunk},
    {ChunkTag("CODE"), GameFile_FixUpCODE},
    {ChunkTag("NINE"), NineSlice},
    {ChunkTag("TPAG"), TexturePagesChunk},
    {ChunkTag("LANG"), LanguageManager_Load},
    {ChunkTag("STRG"), Skipped},
    {ChunkTag("VARI"), Skipped},
    {ChunkTag("DAFL"), Skipped},
    {ChunkTag("EXTN"), Skipped},
    {ChunkTag("HELP"), Skipped},
    {ChunkTag("RASP"), Skipped},
    {ChunkTag("PSPS"), Skipped},
    {ChunkTag("STAT"), Skipped},
    {ChunkTag("PATH"), PathsChunk},
    {ChunkTag("EMBI"), EmbeddedImagesChunk},
    {ChunkTag("PSEM"), ParticleEmitterAsset_ReadPSEM},
    {ChunkTag("ROOM"), RoomChunk},
    {ChunkTag("VNEN"), GameFile_LoadVNEN},
    {ChunkTag("TGIN"), TextureGroupsChunk},
    {ChunkTag("TMLN"), TimelinesChunk},
    {ChunkTag("SEQN"), Sequence_LoadChunk},
    {ChunkTag("OPTN"), OptionsChunk},
    {ChunkTag("AUDO"), Runner_AudioChunk},
    {ChunkTag("AGRP"), Runner_AudioGroupsChunk},
    {ChunkTag("SHDR"), ShadersChunk},
    {ChunkTag("UILR"), Runner_UILayersChunk},
    {ChunkTag("TXTR"), TexturesChunk},
    {ChunkTag("FEDS"), EffectsChunk},
    {ChunkTag("TAGS"), Tags_LoadChunk},
    {ChunkTag("PSYS"), ParticleSystemAsset_ReadPSYS},
    {ChunkTag("FEAT"), GameFile_LoadFEAT},
    {ChunkTag("OBJT"), ObjectsChunk},
    {ChunkTag("FONT"), FontsChunk},
    {ChunkTag("SCPT"), ScriptsChunk},
    {ChunkTag("SPRT"), SpritesChunk},
    {ChunkTag("ACRV"), AnimCurve_LoadChunk},
};

// The asset lookup's view of a path slot: null for an empty one.
const char* PathNameOf(int32_t index) { return Path_Exists(index) ? Path_GetName(index) : nullptr; }

// Stand-ins for steps of later subsystems around the walk.
void ResetAssetTablesPending() {    // backgrounds, time lines, ... still to come
    Sprite_Init();
    // Fonts are added at run time also by games without a FONT chunk.
    Font_Init();
    static const AssetTable kFonts{Font_GetCount, Font_NameOf, Font_Find};
    Asset_SetTable(ASSET_FONT, &kFonts);
    GR_Text_SetFontExists(Font_IsValid);
    TexturePage_FreeAll();
    EmbeddedImage_Clear();
    LanguageManager_Free();
    TextureGroup_FreeAll();
    Background_FreeAll();
    static const AssetTable kTilesets{Background_Count, Background_NameOf, Background_Find};
    Asset_SetTable(ASSET_TILESET, &kTilesets);
    // Games without an SHDR chunk have an empty shader table.
    Shader_FreeAll();
    static const AssetTable kShaders{Shader_Count, Shader_NameOf, Shader_FindByName};
    Asset_SetTable(ASSET_SHADER, &kShaders);
    // Curves are made at run time also by games without an ACRV chunk.
    AnimCurve_Init();
    // The track table and the path stack start empty before any track is read.
    Sequence_InitTables();
    // Sequences are made at run time also by games without sequences.
    SequenceManager_Init();
    // Sounds live in the audio layer's asset table, which the sound chunks
    // fill.
    Runner_ResetAudioForLoad();
    // Paths come from the PATH chunk and from path_add at run time.
    Path_FreeAll();
    static const AssetTable kPaths{Path_Count, PathNameOf, Path_FindByName, Path_CollectIds};
    Asset_SetTable(ASSET_PATH, &kPaths);
    // Particle-system assets come from the PSEM and PSYS chunks and from
    // particle_add at run time.
    ParticleAssets_FreeAll();
    static const AssetTable kParticleSystems{ParticleSystemAsset_Count, ParticleSystemAsset_NameOf,
                                             ParticleSystemAsset_FindByName};
    Asset_SetTable(ASSET_PARTICLE_SYSTEM, &kParticleSystems);
}
// The global object holds the global variables and, as its member
// "@@ObjectContainer@@", the container that keeps alive what only engine
// structures refer to (instances in rooms among them). It is made once and
// kept across restarts; made while the data loads, it starts in the oldest
// generation and is remembered there for good.
void CreateGlobalObject() {
    if (GC_GlobalObject() != nullptr) return;
    ZQObjectBase* global =
        GC_CreateGlobalObject(std::max(Code_Variable_GlobalCount(), Code_Variable_InstanceCount()));
    // After the container: the shared prototypes are kept alive through it.
    global->prototype = Object_InitPrototypes();
    GC_StartThread();
}
void AfterWalkPending() {
    EmbeddedImage_FindFallback();
    Font_InitSDFShaders();
    // The group lists name TXTR entries, wherever the chunks lay in the file.
    TextureGroup_RemapTextures();
    TextureGroup_MarkTextures();
}
// The generation new objects start in: the oldest while the data loads.
void SetAllocationGeneration(int32_t generation) { GC_State().allocationGeneration = generation; }

}  // namespace

void GameFile_ListPendingChunks(HookListing& listing) {
    for (const ChunkEntry& entry : kChunkTable) {
        const char tag[5] = {char(entry.tag), char(entry.tag >> 8), char(entry.tag >> 16), char(entry.tag >> 24), 0};
        listing.Note("ChunkReader", tag, entry.loader == Pending, entry.area);
    }
}

std::vector<ChunkKind> GameFile_ChunkKinds() {
    std::vector<ChunkKind> kinds;
    for (const ChunkEntry& entry : kChunkTable) {
        const bool reads = entry.loader != Pending && entry.loader != Skipped && entry.loader != NineSlice;
        kinds.push_back(ChunkKind{entry.tag, entry.loader, reads});
    }
    return kinds;
}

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
    // Time lines are added at run time also by games without a TMLN chunk.
    Timeline_InitTables();
    static const AssetTable kTimelines{Timeline_Count, TimelineNameOf, Timeline_FindByName};
    Asset_SetTable(ASSET_TIMELINE, &kTimelines);
    Object_InitTable();
    Room_FreeAll();
    // Rooms are added at run time also by games without a ROOM chunk.
    static const AssetTable kRooms{Room_Count, RoomNameOf, Room_FindByName};
    Asset_SetTable(ASSET_ROOM, &kRooms);
    Script_Init();
    Options_Reset();
    Sprite_SetInclusiveBBox(false);
    Code_LinkFirstPass(GameFile_Descriptor(), GC_GlobalObject() != nullptr);
    SetAllocationGeneration(4);
    CreateGlobalObject();
    if (!data) {
        SetAllocationGeneration(0);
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
    // The rooms area keeps the one room order that rules the game, whether
    // or not the file has rooms.
    RoomOrder_Load(GameFile_Header().roomOrder);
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
    SetAllocationGeneration(0);
    return result;
}

bool LoadGameData() {
    g_pStartupConsole->Output("LoadGameData()\n");
    return GameFile_LoadChunks(GameFile_Data(), GameFile_Size());
}
