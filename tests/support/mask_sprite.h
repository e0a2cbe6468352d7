// A sprite whose collision masks are drawn as pictures ('#' solid), one
// picture per frame, its box the whole frame; for the mask and collision
// tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runner/sprite/sprite.h"

inline std::unique_ptr<CSprite> MaskSprite(const std::vector<std::vector<std::string>>& frames, int32_t originX = 0,
                                           int32_t originY = 0) {
    auto s = std::make_unique<CSprite>();
    s->height = int32_t(frames[0].size());
    s->width = int32_t(frames[0][0].size());
    s->originX = originX;
    s->originY = originY;
    s->bboxLeft = 0;
    s->bboxTop = 0;
    s->bboxRight = float(s->width - 1);
    s->bboxBottom = float(s->height - 1);
    s->frameCount = int32_t(frames.size());
    for (const std::vector<std::string>& rows : frames) {
        SpriteMask m;
        m.width = s->width;
        m.rows = s->height;
        m.rowBytes = (s->width + 7) / 8;
        m.bytes.assign(size_t(m.rows) * size_t(m.rowBytes), 0);
        for (int32_t y = 0; y < m.rows; ++y) {
            for (int32_t x = 0; x < m.width; ++x) {
                if (rows[size_t(y)][size_t(x)] == '#') m.bytes[size_t(y * m.rowBytes + x / 8)] |= uint8_t(0x80 >> (x % 8));
            }
        }
        m.size = int32_t(m.bytes.size());
        s->runtimeMasks.push_back(std::move(m));
    }
    return s;
}
