// Databuild pieces the collision tests and benchmarks share: an opaque
// rectangle sprite with precise masks, and an 8 x 8 tile set of two opaque
// tiles drawn from a 16 x 8 sprite.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/databuild/databuild.h"

// An opaque width x height sprite of one frame (origin 0, untrimmed).
inline databuild::Sprite OpaqueSprite(const std::string& name, int32_t width, int32_t height) {
    databuild::Sprite sprite;
    sprite.name = name;
    sprite.frames = {databuild::Image{width, height, std::vector<uint8_t>(size_t(width * height * 4), 255)}};
    sprite.trim = false;
    sprite.masks = true;
    return sprite;
}

// Two opaque 8 x 8 tiles (cell values 1 and 2) from the sprite spriteIndex.
inline databuild::TilesetDescription OpaqueTileset(const std::string& name, int32_t spriteIndex) {
    databuild::TilesetDescription set;
    set.name = name;
    set.source = databuild::Image{16, 8, std::vector<uint8_t>(16 * 8 * 4, 255)};
    set.tileWidth = set.tileHeight = 8;
    set.columns = 2;
    set.spriteIndex = spriteIndex;
    set.withImage = false;
    return set;
}
