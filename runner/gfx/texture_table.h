// The texture table: every image the runner draws is known by a small integer,
// the texture id, naming a TextureEntry. Ids are made for the texture pages of
// the game data (TXTR), for textures the runner creates while it runs, and
// for targets. Callers ask for an entry before each use with GR_Texture_Get,
// which makes a page resident on first use (decoding its image) and lends a
// placeholder image while a texture cannot be had. Also here: the texture page
// entries (TPAG) that sprites, fonts and tile sets point at, kept in one store
// keyed by their offset in the game data. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct GPUTexture;
class CBitmap32;

// Where a trimmed frame lies on a texture page and in its untrimmed frame.
struct TexturePageEntry {
    int16_t sourceX;
    int16_t sourceY;
    int16_t sourceWidth;
    int16_t sourceHeight;
    int16_t targetX;        // the trimmed image's offset inside the untrimmed frame
    int16_t targetY;
    int16_t targetWidth;    // the trimmed image's size
    int16_t targetHeight;
    int16_t untrimmedWidth;
    int16_t untrimmedHeight;
    int16_t textureId;      // after the TXTR reader: the texture id of the page
};
// Size of one entry in the game data: eleven little-endian int16.
constexpr uint32_t TEXTURE_PAGE_ENTRY_SIZE = 22;

// One texture id's record.
struct TextureEntry {
    GPUTexture* texture = nullptr;  // null while not resident; borrowed while placeholder is set
    int16_t width = 0;              // logical size: the size callers draw
    int16_t height = 0;
    float texelWidth = 0.0f;        // 1 / the size texture coordinates are measured against
    float texelHeight = 0.0f;
    int16_t actualWidth = 0;        // size of the GPU texture as created
    int16_t actualHeight = 0;
    int32_t mipLevels = 0;
    int32_t dataIndex = -1;         // TXTR index; -1 run-time texture; -2 texture group texture
    int32_t groupTextureNumber = 0;
    int32_t group = -1;
    int32_t loadError = 0;          // -1 after a load failed
    uint8_t inUse = 0;
    uint8_t placeholder = 0;
    uint8_t internal = 0;
    // The encoded image that makes the texture resident on first use: inside
    // the game data for a page (borrowed), else the owned copy below.
    const uint8_t* blob = nullptr;
    size_t blobSize = 0;
    bool scaled = false;            // the global texture scale may halve the image
    int16_t imageWidth = 0;         // the image's own size, which texture coordinates
    int16_t imageHeight = 0;        // of its pages are measured against
    std::vector<uint8_t> ownedBlob;
};

// Decodes again the image a texture was made from (GPUTEX_FROM_IMAGE) for a
// new upload: a block of RGBA8 pixels the caller frees with MemoryManager_Free,
// or null (with a console line) when the texture has no image or it cannot be
// decoded at the texture's size.
void* GR_Texture_DecodeImage(const GPUTexture* texture);

// The lowest free slot, cleared (data index -1, group -1), appending one when
// none is free.
int32_t GR_Texture_AllocId();
// A TXTR page: with an image blob that stays alive as long as the table (the
// game data), sizes from the image's header and pixels decoded on first use;
// without one (an external file), sizes 1 x 1. Bytes of no known image kind
// keep the id with no image (load error -1). Returns the id.
int32_t GR_Texture_CreatePage(const uint8_t* blob, size_t size, bool scaled);
// A run-time texture from raw pixels (byteSize = width x height x bytes per
// pixel of the format, or flags 0x80) or else an encoded image (copied).
// -1 when no texture could be made.
int32_t GR_Texture_Create(int32_t width, int32_t height, const void* pixels, size_t byteSize, int32_t format,
                          uint32_t flags);
// A run-time RGBA8 texture of a bitmap's pixels; -1 for null or invalid.
int32_t GR_Texture_CreateFromBitmap(const CBitmap32* bitmap);
// A run-time texture of width x height alpha bytes over white; -1 on failure.
int32_t GR_Texture_CreateFromAlphaMap(int32_t width, int32_t height, const uint8_t* alpha);
// A render target (or plain texture) of a size and format.
int32_t GR_Texture_CreateTarget(int32_t width, int32_t height, bool renderTarget, bool clear, int32_t format);
// A run-time texture from an encoded image (copied); -1 when not recognised.
int32_t GR_Texture_CreateFromBlob(const void* blob, size_t size);

// True when the texture may be drawn now (or, with assumeReady, whenever the
// id is valid); makes a page with its image resident.
bool GR_Texture_EnsureLoaded(int32_t id, bool assumeReady, bool force, bool synchronous, bool groupAware);
// The entry of a valid id, made resident, or lent the fallback image while it
// cannot be; null when neither.
TextureEntry* GR_Texture_Get(int32_t id, bool assumeReady, bool force, bool synchronous, bool groupAware);
// The entry of a valid id; loads nothing.
TextureEntry* GR_Texture_GetEntry(int32_t id);
// The GPU texture of an id, null when none or only a placeholder.
GPUTexture* GR_Texture_GetD3D(int32_t id);
// The part of the GPU texture the image covers (logical size x texel size);
// 1 for -1 and for ids that name no entry.
float GR_Texture_GetUVWidth(int32_t id);
float GR_Texture_GetUVHeight(int32_t id);
// The same for the page of a texture page entry (1 for null).
float GR_Texture_GetUVWidthTPE(const TexturePageEntry* entry);
float GR_Texture_GetUVHeightTPE(const TexturePageEntry* entry);
// texture_preload and texture_set_priority.
void GR_Texture_Preload(int32_t id);
TextureEntry* GR_Texture_Touch(int32_t id);

// Gives a texture of the table its own GPU texture made from an encoded
// image (a page file): the entry keeps a copy of the bytes and decodes them
// when the texture is first made resident; sizes and texel sizes become the
// image's. Null (nothing changed) when the image's size cannot be read.
GPUTexture* GR_Texture_FromImage(int32_t id, const uint8_t* data, size_t size);

// Releases an id's own GPU texture; frees the slot of a run-time texture.
void GR_Texture_Unload(int32_t id);
// Unloads every slot and frees the table (shutdown).
void GR_Texture_FreeAll();
// Frees the table without releasing GPU textures (device start-up).
void GR_Texture_FreeTable();
// Number of slots.
int32_t GR_Texture_SlotCount();

// Texture page entries of the game data, one store keyed by file offset so
// that every reader pointing at the same entry shares one record. The entry
// at a file offset (22 bytes read from file), created on first request;
// null when the entry does not lie inside the file. Its texture field is the
// TXTR index until the TXTR reader has run, the texture id after.
TexturePageEntry* TexturePage_AtOffset(const uint8_t* file, size_t fileSize, uint32_t offset);
// Reads TPAG ({u32 count, u32 offset[count]}): every listed entry enters the
// store. False with the reason in error when a count or offset leaves the
// chunk or the file.
bool TexturePage_LoadChunk(const uint8_t* file, size_t fileSize, const uint8_t* chunk, uint32_t size,
                           std::string* error);
// A texture page entry the runner makes itself (sprites of run-time frames);
// lives until TexturePage_FreeAll.
TexturePageEntry* TexturePage_New(const TexturePageEntry& value);
// Forgets every entry and the TXTR index table and frees the slots of the
// pages the TXTR reader made (a new game-data pass).
void TexturePage_FreeAll();

// Reads TXTR ({u32 count, u32 record offset[count]}, records of seven u32:
// flags, mip levels, data length, width, height, group texture number, data
// offset): one page per record, then every texture page entry's TXTR index
// becomes the page's id ("what!!!!" for an index out of range, kept). False
// with the reason in error when a record or its data leaves the file.
bool Texture_LoadTXTR(const uint8_t* file, size_t fileSize, const uint8_t* chunk, uint32_t size,
                      std::string* error);
// The texture id made for TXTR record index, or -1.
int32_t Texture_IdOfPage(int32_t index);
