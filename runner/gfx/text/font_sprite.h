// Fonts whose glyphs are the frames of a sprite. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CFontVN;

// A font of the sprite's frames for the characters of a UTF-8 map, in frame
// order (with a space added when the map has none); null when the sprite
// does not exist or has no frames.
std::unique_ptr<CFontVN> Font_MakeSpriteFont(int32_t sprite, const char* map, bool proportional, int32_t separation);
// The map of font_add_sprite: one character per frame from first on, as UTF-8.
std::string Font_SpriteMap(int32_t sprite, int32_t first);
