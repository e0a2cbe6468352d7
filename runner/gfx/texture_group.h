// Texture groups: the pages of the game data are grouped (TGIN chunk), and
// every group other than a Default one keeps its pages in external files that
// the texture load manager reads when they are needed. The table here holds
// each group's name, where its files are, its lists of textures, sprites,
// fonts and tile sets, and its load status. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Load types: Default keeps the pages in the game data; Whole loads the
// group as one; Added is a group made at run time; every other value loads
// texture by texture.
constexpr int32_t TEXGROUP_LOAD_DEFAULT = 0;
constexpr int32_t TEXGROUP_LOAD_WHOLE = 1;
constexpr int32_t TEXGROUP_LOAD_ADDED = 3;

// Group statuses of TextureGroup_GetStatus.
constexpr int32_t TEXGROUP_STATUS_UNKNOWN = -1;
constexpr int32_t TEXGROUP_STATUS_UNLOADED = 0;
constexpr int32_t TEXGROUP_STATUS_LOADING = 1;
constexpr int32_t TEXGROUP_STATUS_LOADED = 2;
constexpr int32_t TEXGROUP_STATUS_FETCHED = 3;

struct GPUTexture;

// Names beginning with this mark the runner's own groups.
constexpr const char* TEXGROUP_INTERNAL_PREFIX = "__ZQ__";

struct TextureGroup {
    std::string name;
    std::string directory;            // folder of the page files (groups of the game data)
    std::vector<std::string> files;   // Added groups: a file name per texture, "" where images[i] is used
    std::vector<std::vector<uint8_t>> images;  // Added groups: the image bytes per texture
    std::string extension;            // with its dot
    int32_t loadType = TEXGROUP_LOAD_DEFAULT;
    uint8_t inUse = 0;
    uint8_t loaded = 0;
    uint8_t fetched = 0;
    uint8_t failed = 0;
    std::vector<int32_t> textures;    // texture ids once remapped (TXTR indices before)
    std::vector<int32_t> sprites;
    std::vector<int32_t> fonts;
    std::vector<int32_t> tilesets;
};

// What deleting an Added group does to the assets it lists: assets of the
// game data are restored to their loaded definition, others deleted. Each
// member may be null (that kind is then left alone). Installed at start-up by
// the areas that own the assets.
struct TextureGroupAssetHooks {
    int32_t (*spriteDataCount)();
    void (*restoreSprite)(int32_t index);
    bool (*deleteSprite)(int32_t index);
    int32_t (*fontDataCount)();
    void (*restoreFont)(int32_t index);
    bool (*deleteFont)(int32_t index);
    int32_t (*tilesetDataCount)();
    void (*restoreTileset)(int32_t index);
    bool (*deleteTileset)(int32_t index);
};
void TextureGroup_SetAssetHooks(const TextureGroupAssetHooks& hooks);
// The installed asset hooks.
const TextureGroupAssetHooks& TextureGroup_AssetHooks();

// Reads TGIN ({s32 version <= 1, s32 count, u32 record offset[count]},
// records of eight u32: name, directory and extension text offsets, load
// type, then the offsets of the texture, sprite, font and tile-set lists,
// each {s32 count, s32 value[count]}). Every offset and count is checked
// against the file first: false with the reason in error ("TGIN chunk: ...")
// and no group made. A version above 1 is refused the same way.
bool TextureGroup_LoadChunk(const uint8_t* file, size_t fileSize, const uint8_t* chunk, uint32_t size,
                            std::string* error);
// After the TXTR chunk: listed TXTR indices become texture ids.
void TextureGroup_RemapTextures();
// After that: each listed texture learns its group and whether it is internal.
void TextureGroup_MarkTextures();
// Empties the table (a new game-data pass, shutdown).
void TextureGroup_FreeAll();

// The first group in use whose name equals name ignoring case; null for a
// null name or no match. index (may be null) receives its index.
TextureGroup* TextureGroup_FindByName(const char* name, int32_t* index);
// The first group in use whose texture list holds the id.
TextureGroup* TextureGroup_FindByTexture(int32_t textureId);
// The group of an index in use, else null.
TextureGroup* TextureGroup_Get(int32_t index);
// Number of slots (capacity) and of groups read from the game data.
int32_t TextureGroup_Capacity();
int32_t TextureGroup_DataCount();
// A new cleared group in use (texturegroup_add); its index through index.
TextureGroup* TextureGroup_Alloc(int32_t* index);
// Deletes an Added group: its loads cancelled, textures unloaded, assets
// restored or deleted, its id freed. False for other load types and ids.
bool TextureGroup_Delete(int32_t index);
// Recomputes loaded, fetched and failed from the group's textures.
void TextureGroup_UpdateStatus(int32_t index);
// -1 not a group in use, else 0 Unloaded, 1 Loading, 2 Loaded, 3 Fetched.
int32_t TextureGroup_GetStatus(int32_t index);

// The texture debug lines (texture_debug_messages): "Texture unpacked" and
// "Texture flushed" with the texture's group, at a debug level above 0; for
// a texture of no group only above 1. Nothing for an id of -1.
void Texture_LogUnpacked(int32_t textureId, int32_t width, int32_t height);
void Texture_LogFlushed(int32_t textureId, int32_t width, int32_t height);
// A GPU texture of the table became resident, or stopped being: its debug
// line, and the status of its group recomputed.
void TextureGroup_ResidencyChanged(const GPUTexture* texture, bool resident);
