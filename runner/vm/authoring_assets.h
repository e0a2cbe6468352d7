// Game code authoring: the forms in which a game's manifest header lists the
// assets its code uses, by kind: the index the code refers to, the name the
// game data must give that index, and what the code relies on (a sprite's
// size, origin, frames and page; a shader's uniforms and samplers; a font
// being raster; the layers a room must have; the texts it draws, in which
// fonts). The data builder checks the game data against these tables. This
// header needs nothing from the runtime, so the data builder can include it.
#pragma once

#include <cstdint>

namespace vnl {

// The asset kinds a game's data holds by index.
enum class AssetKind : int32_t {
    Sprite,
    Sound,
    Shader,
    Font,
    TileSet,
    ParticleSystem,
    Curve,
    Object,
    Room,
};
inline constexpr int32_t kAssetKindCount = 9;

// How a sprite lies on its texture pages.
enum class SpritePage : int32_t {
    Shared,         // packed with others
    Own,            // alone on a page of exactly its size (coordinates run 0..1)
    OwnPowerOfTwo,  // alone on a power-of-two page (sampled with repeat)
    MaskOnly,       // a collision mask, never drawn
};

// An asset the code refers to by index, and the name it must have there.
struct AssetUse {
    int32_t index;
    const char* name;
};

// A sprite the code uses; -1 in a number leaves it open.
struct SpriteUse {
    int32_t index;
    const char* name;
    int32_t width, height;
    int32_t originX, originY;
    int32_t frames;
    SpritePage page;
};

// A shader the code sets uniforms and samplers of by name. uniforms lists
// "name:form" items apart by spaces (form 1 to 4: that many floats, i: an
// int, [N]: an array of N floats); samplers lists names.
struct ShaderUse {
    int32_t index;
    const char* name;
    const char* uniforms;
    const char* samplers;
};

struct FontUse {
    int32_t index;
    const char* name;
    bool raster;  // not a distance-field font
};

// A text the code draws (UTF-8) and the fonts, by name apart by spaces,
// that draw it: each of them must have a glyph for every character.
struct TextUse {
    const char* text;
    const char* fonts;
};

struct ObjectUse {
    int32_t index;
    const char* name;
    bool createdAtRunTime;  // instance_create_* makes it; it need not be placed
};

// A room and the layer names (apart by spaces) the code looks up in it.
struct RoomUse {
    int32_t index;
    const char* name;
    const char* layers;
};

// A tile map the code reads in a room: the layer holding it, the least size
// in cells it needs, the tile set it must be on and how many tiles that set
// must hold (tiles 0 .. tiles - 1).
struct TileMapUse {
    int32_t room;
    const char* layer;
    int32_t minWidth, minHeight;
    int32_t tileSet;
    int32_t tiles;
};

// A name the code looks up at run time (asset_get_index, text markup).
struct NameLookup {
    AssetKind kind;
    const char* name;
};

}  // namespace vnl
