// Shared by the sprite drawing tests on the null device: the vertices the
// device recorded, and a fixture that empties the sprite and texture tables
// after each test.
#pragma once

#include <cmath>
#include <cstring>
#include <vector>

#include "runner/gfx/batch.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/vertex_format.h"
#include "runner/sprite/sprite.h"
#include "tests/gfx/gfx_test_support.h"

using V24 = VertexTexColourPos;

class SpriteNullDeviceTest : public NullDeviceTest {
protected:
    void TearDown() override {
        Drawn();
        Sprite_SetCulling(true);
        Sprite_FreeAll();
        GR_Texture_FreeAll();
        TexturePage_FreeAll();
        NullDeviceTest::TearDown();
    }

    // Every vertex drawn since the last call (the batch flushed first).
    std::vector<V24> Drawn() { return TakeDrawnVertices<V24>(); }

    // The frame of sprite a drawn quad shows, found by the texture
    // coordinates of its first vertex; -1 for none.
    static int FrameOf(const CSprite* sprite, const std::vector<V24>& v) {
        if (v.empty()) return -1;
        for (size_t f = 0; f < sprite->frames.size(); ++f) {
            const TexturePageEntry* e = sprite->frames[f];
            const TextureEntry* t = e != nullptr ? GR_Texture_GetEntry(e->textureId) : nullptr;
            if (t != nullptr && std::fabs(v[0].u - float(e->sourceX) * t->texelWidth) < 1e-6f &&
                std::fabs(v[0].v - float(e->sourceY) * t->texelHeight) < 1e-6f) {
                return int(f);
            }
        }
        return -1;
    }
};
