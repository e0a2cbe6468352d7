// Shared by the sprite tests: reading fields of a written game-data file and
// running the texture, entry, image and sprite readers over it as the chunk
// walk does.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runner/gfx/embedded_images.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/sprite/sprite.h"
#include "tools/databuild/databuild.h"

inline uint32_t Read32(const std::vector<uint8_t>& f, size_t at) {
    uint32_t v;
    std::memcpy(&v, f.data() + at, 4);
    return v;
}

inline void Write32(std::vector<uint8_t>& f, size_t at, uint32_t v) { std::memcpy(f.data() + at, &v, 4); }

// The file offset of a chunk's data, 0 when absent.
inline size_t ChunkAt(const std::vector<uint8_t>& f, const char* tag) {
    for (size_t at = 8; at + 8 <= f.size(); at += 8 + Read32(f, at + 4)) {
        if (std::memcmp(f.data() + at, tag, 4) == 0) return at + 8;
    }
    return 0;
}

// Empties the tables, then reads TPAG, TXTR, SPRT and EMBI in file order;
// chunks cut short by the file's end are given what is left of them. False
// with the reason in error when a reader refused its chunk.
inline bool LoadSpriteData(const std::vector<uint8_t>& f, std::string* error) {
    Sprite_Init();
    EmbeddedImage_Clear();
    GR_Texture_FreeAll();
    TexturePage_FreeAll();
    bool ok = true;
    for (size_t at = 8; ok && at + 8 <= f.size(); at += 8 + size_t(Read32(f, at + 4))) {
        const uint8_t* data = f.data() + at + 8;
        const uint32_t size = uint32_t(std::min<uint64_t>(Read32(f, at + 4), f.size() - at - 8));
        const std::string tag(reinterpret_cast<const char*>(f.data() + at), 4);
        if (tag == "TPAG") ok = TexturePage_LoadChunk(f.data(), f.size(), data, size, error);
        if (tag == "TXTR") ok = Texture_LoadTXTR(f.data(), f.size(), data, size, error);
        if (tag == "SPRT") ok = Sprite_Load(f.data(), f.size(), data, size, error);
        if (tag == "EMBI") ok = EmbeddedImage_LoadChunk(f.data(), f.size(), data, size, error);
        if (uint64_t(Read32(f, at + 4)) > f.size() - at - 8) break;
    }
    EmbeddedImage_FindFallback();
    return ok;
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
