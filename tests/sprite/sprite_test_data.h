// Shared by the sprite tests: reading fields of a written game-data file and
// running the texture, entry, image, sprite and tile-set readers over it as
// the chunk walk does.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runner/gfx/embedded_images.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/sprite/background.h"
#include "runner/sprite/sprite.h"
#include "tests/support/game_data_bytes.h"
#include "tools/databuild/databuild.h"

// Empties the tables, then reads TPAG, TXTR, SPRT and EMBI in file order;
// chunks cut short by the file's end are given what is left of them. False
// with the reason in error when a reader refused its chunk.
inline bool LoadSpriteData(const std::vector<uint8_t>& f, std::string* error) {
    Sprite_Init();
    EmbeddedImage_Clear();
    GR_Texture_FreeAll();
    TexturePage_FreeAll();
    const bool ok = ForEachChunk(f, [&f, error](const std::string& tag, const uint8_t* data, uint32_t size) {
        if (tag == "TPAG") return TexturePage_LoadChunk(f.data(), f.size(), data, size, error);
        if (tag == "TXTR") return Texture_LoadTXTR(f.data(), f.size(), data, size, error);
        if (tag == "SPRT") return Sprite_Load(f.data(), f.size(), data, size, error);
        if (tag == "EMBI") return EmbeddedImage_LoadChunk(f.data(), f.size(), data, size, error);
        return true;
    });
    EmbeddedImage_FindFallback();
    return ok;
}

// LoadSpriteData, then the BGND chunk (the tile sets).
inline bool LoadTilesetData(const std::vector<uint8_t>& f, std::string* error) {
    if (!LoadSpriteData(f, error)) return false;
    const size_t at = ChunkAt(f, "BGND");
    return Background_Load(f.data(), f.size(), f.data() + at, Read32(f, at - 4), error);
}

// Writes a file holding one sprite (frames packed on pages of pageSize, 0 for
// the writer's default) into *file and loads it; the sprite, or null with a
// failure recorded.
inline CSprite* LoadOneSprite(const databuild::Sprite& sprite, int32_t pageSize, std::vector<uint8_t>* file) {
    databuild::Description d;
    if (pageSize > 0) d.texturePageSize = pageSize;
    d.sprites = std::vector<databuild::Sprite>{sprite};
    *file = databuild::Build(d);
    std::string error;
    EXPECT_TRUE(LoadSpriteData(*file, &error)) << error;
    return Sprite_Get(0);
}

// Empties what LoadSpriteData filled, the pages' GPU textures too.
inline void UnloadSpriteData() {
    Sprite_FreeAll();
    EmbeddedImage_Clear();
    GR_Texture_FreeAll();
    TexturePage_FreeAll();
    GR_Texture_FreeAllGPU();
}
