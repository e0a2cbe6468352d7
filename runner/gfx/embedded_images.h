// The embedded image list (EMBI): named texture page entries of the game
// data. The one whose name contains "fallbacktexture" is the placeholder that
// textures which cannot be had are drawn with. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct TexturePageEntry;

struct EmbeddedImage {
    const char* name;          // text in the game data; may be null
    TexturePageEntry* entry;   // may be null
};

// Reads EMBI: int32 version (must be 1), int32 count, then count pairs of
// u32 (name offset, texture page entry offset), 0 meaning none. Replaces the
// list. A version other than 1 is refused (false, error empty, list kept);
// offsets outside the file fail with the reason in error.
bool EmbeddedImage_LoadChunk(const uint8_t* file, size_t fileSize, const uint8_t* chunk, uint32_t size,
                             std::string* error);
// The entry of the first image whose name equals name, or with bySubstring
// contains it; null when none.
TexturePageEntry* EmbeddedImage_Find(const char* name, bool bySubstring);
// Remembers the first image whose name contains "fallbacktexture" (after all
// chunks are read).
void EmbeddedImage_FindFallback();
// The remembered fallback entry, or null.
const TexturePageEntry* EmbeddedImage_Fallback();
// Number of images in the list.
int32_t EmbeddedImage_Count();
// Empties the list and forgets the fallback.
void EmbeddedImage_Clear();
