// Texture values: what scripts hand drawing, vertex submission, texture
// binding and the texture queries as a texture. -1 is none, a small number
// a texture id of the texture table, and a number above the bound the
// handle of a texture page entry (what sprite_get_texture gives scripts).
// A script number is never taken as an address: a handle is a slot and a
// generation of a handle table kept here, and an entry that goes is
// forgotten there first, so a kept handle then names nothing. Every reader
// of texture values resolves them through this file. Main thread only.
#pragma once

#include <cstdint>

struct TexturePageEntry;
struct TextureEntry;

// The bound of texture values: -1 none, 0 .. this a texture id, above it a
// texture page entry handle.
constexpr int64_t TEXTURE_VALUE_BOUND = 0x4000;

// The handle of a texture page entry; 0 for null. The same entry gets the
// same handle until it is forgotten.
int64_t TextureValue_FromPageEntry(TexturePageEntry* entry);
// The entry a handle names; null for any number that was never handed out
// and for the handle of an entry that was forgotten.
TexturePageEntry* TextureValue_PageEntry(int64_t value);
// The entry is about to be freed: its handle names nothing from now on.
void TextureValue_ForgetEntry(const TexturePageEntry* entry);
// Frees an entry made with new (a sprite's or a font's own), forgetting its
// handle first. Nothing for null.
void TexturePage_Delete(TexturePageEntry* entry);
// Forgets every handle (the entries go with the game data).
void TextureValue_ForgetAll();

// The texture id a value names: an id of the table that is in use, or the
// texture of a handle's entry; -1 for -1 and for anything else. The entry
// of a handle is given in pageEntry (null otherwise) when asked for.
int32_t Texture_IdFromValue(int64_t value, const TexturePageEntry** pageEntry = nullptr);
// The texture record a value names (its loading requested, a placeholder
// lent while it cannot be had); null when it names none.
TextureEntry* TextureValue_Entry(int64_t value, const TexturePageEntry** pageEntry = nullptr);

// The eight values that place a texture page entry on its texture: the
// source rectangle in texture coordinates (left, top, right, bottom; single
// precision, each field times the texture's texel size) and the trim
// (target x, target y, target width / untrimmed width, target height /
// untrimmed height). Without an entry or texture: 0, 0, 1, 1, 0, 0, 1, 1.
void TextureValue_EntryUVs(const TexturePageEntry* entry, const TextureEntry* texture, double out[8]);
