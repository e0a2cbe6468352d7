// The font table: every font of the game by index, the fonts of the FONT
// chunk kept apart so that a replaced or deleted slot can be given back its
// data-file font, the FONT chunk reader and fonts made from sprites. Slots
// are never reused. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CFontVN;

// Reads FONT ({u32 count, u32 entry offset[count]}, 0 an empty slot) into the
// table; the entry layout follows the format version (17 and newer, or
// older). Every offset and count is checked against the data image and the
// glyphs and kerning pairs are charged to the chunk's size; false with the
// reason ("FONT chunk: ...") in error, the table then empty.
bool Font_Load(const uint8_t* file, size_t fileSize, const uint8_t* chunk, uint32_t size, uint32_t version,
               std::string* error);
// The font of a slot, null when out of range or empty.
CFontVN* Font_Get(int32_t index);
bool Font_IsValid(int32_t index);
// The first used slot of that exact name, else -1.
int32_t Font_Find(const char* name);
// The slot's name, or "<undefined>" for an invalid index.
const char* Font_GetName(int32_t index);
// The slot's name or null (the asset lookup).
const char* Font_NameOf(int32_t index);
int32_t Font_GetCount();
int32_t Font_GetDataFileCount();
int32_t Font_CountUsed();
// Appends every used slot index in order.
void Font_ListUsed(std::vector<int32_t>* list);
// A font from a TrueType or OpenType file rasterised at run time (Font_Init
// made the FreeType library); the new index, or -1 when the file is missing
// or FreeType refuses it.
int32_t Font_Add(const char* file, float size, bool bold, bool italic, int32_t first, int32_t last);
// A sprite font of the sprite's frames, characters first, first + 1, ...;
// the new index, or -1 when the sprite has no frames.
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
// A sprite font whose characters are the UTF-8 map in frame order.
int32_t Font_AddSpriteExt(int32_t sprite, const char* map, bool proportional, int32_t separation);
// Replaces a slot's font with a sprite font; false for an index out of range
// or a sprite that makes no font. The slot keeps its name.
bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation);
bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* map, bool proportional, int32_t separation);
// Empties a slot; false for an invalid index.
bool Font_Delete(int32_t index);
// Gives a slot below the data-file count back its data-file font.
void Font_Restore(int32_t index);
// Empties the table and makes the FreeType library when there is none
// (start of loading the game data).
void Font_Init();
// Unloads every font's texture, empties the table and releases the FreeType
// library (shutdown).
void Font_Shutdown();
