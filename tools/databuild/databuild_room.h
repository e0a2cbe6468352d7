// The room description of a game-data file and the ROOM chunk writer: rooms
// with their views, instance records, creation order and layer records
// (backgrounds, instances, assets, tile maps with run-length coded cells,
// effects).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace databuild {

class ChunkBuilder;
}  // namespace databuild

struct json_object;

namespace databuild {

struct RoomViewRecord {
    bool visible = false;
    int32_t xview = 0, yview = 0, wview = 640, hview = 480;
    int32_t xport = 0, yport = 0, wport = 640, hport = 480;
    int32_t hborder = 32, vborder = 32, hspeed = -1, vspeed = -1, object = -1;
};

struct RoomInstance {
    int32_t x = 0, y = 0;
    int32_t objectIndex = 0;
    int32_t id = 0;
    int32_t creationCode = -1;
    float xscale = 1.0f, yscale = 1.0f, imageSpeed = 1.0f;
    int32_t imageIndex = 0;
    uint32_t colour = 0xFFFFFFFF;
    float angle = 0.0f;
    int32_t preCreationCode = -1;
};

// One effect parameter entry: value type 0 number, 1 colour, 2 text.
struct EffectParamEntry {
    int32_t type = 0;
    std::string name;
    std::string value;
};

struct BackgroundData {
    bool visible = true;
    bool reserved = false;
    int32_t sprite = -1;
    bool htiled = false, vtiled = false, stretch = false;
    uint32_t colour = 0xFFFFFFFF;
    float imageIndex = 0.0f, imageSpeed = 1.0f;
    int32_t speedType = 0;
};

struct TileItem {
    int32_t x = 0, y = 0, sprite = -1, sourceLeft = 0, sourceTop = 0, width = 0, height = 0;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFF;
};

// A sprite or a sequence item (one layout; index is the sprite or sequence).
struct SpriteItem {
    std::optional<std::string> name;
    int32_t index = -1, x = 0, y = 0;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFF;
    float animationSpeed = 1.0f;
    int32_t speedType = 0;
    float frame = 0.0f;  // frame index, or head position of a sequence
    float rotation = 0.0f;
};

struct ParticleItem {
    std::optional<std::string> name;
    int32_t systemId = -1, asset = -1, x = 0, y = 0;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFF;
    float rotation = 0.0f;
};

struct TextItem {
    std::optional<std::string> name;
    int32_t x = 0, y = 0, font = -1;
    float xscale = 1.0f, yscale = 1.0f, angle = 0.0f;
    uint32_t colour = 0xFFFFFFFF;
    float xorigin = 0.0f, yorigin = 0.0f;
    std::optional<std::string> text;
    uint8_t halign = 0, valign = 0;
    float charSpacing = 0.0f, lineSpacing = 0.0f, paragraphSpacing = 0.0f;
    float frameWidth = -1.0f, frameHeight = -1.0f;
    bool wrap = false;
    int32_t wrapMode = 0, origin = 0;
};

// Layer types of a layer record.
constexpr int32_t LAYER_TYPE_BACKGROUND = 1, LAYER_TYPE_INSTANCES = 2, LAYER_TYPE_ASSETS = 3,
                  LAYER_TYPE_TILEMAP = 4, LAYER_TYPE_EFFECT = 6;

struct LayerRecord {
    std::optional<std::string> name;
    int32_t id = 0;
    int32_t type = LAYER_TYPE_INSTANCES;
    int32_t depth = 0;
    float xoffset = 0.0f, yoffset = 0.0f, hspeed = 0.0f, vspeed = 0.0f;
    bool visible = true;
    bool effectEnabled = true;
    std::optional<std::string> effectType;
    std::vector<EffectParamEntry> effectParams;
    BackgroundData background;           // type 1
    std::vector<int32_t> instances;      // type 2
    std::vector<TileItem> tiles;         // type 3
    std::vector<SpriteItem> sprites;     // type 3
    std::vector<SpriteItem> sequences;   // type 3
    std::vector<ParticleItem> particles; // type 3
    std::vector<TextItem> texts;         // type 3
    int32_t tileSet = -1;                // type 4
    int32_t tileWidth = 0, tileHeight = 0;
    std::vector<uint32_t> cells;  // written run-length coded
    // Written as they stand instead of coding cells (fixtures of bad streams).
    std::optional<std::vector<uint8_t>> codedCells;
};

struct RoomDescription {
    bool present = true;  // false: the slot's offset is 0
    std::string name;
    std::optional<std::string> caption;
    uint32_t width = 640, height = 480, speed = 30;
    bool persistent = false;
    int32_t creationCode = -1;
    uint16_t flags = 0;         // bit 0 views, bit 1 clear viewports, bit 2 keep display
    int16_t entryVersion = 4;   // 2 adds layers, 3 the sequence list, 4 the creation order
    std::vector<RoomViewRecord> views;
    std::vector<RoomInstance> instances;
    std::vector<int32_t> creationOrder;
    bool physics = false;
    float gravityX = 0.0f, gravityY = 0.0f, pixToMeters = 0.1f;
    std::vector<LayerRecord> layers;
    // The entry's sequence list (sequence indices; read from entry version
    // 3); none written when empty.
    std::vector<int32_t> sequences;
    // Legacy list lengths (written as zero-filled entries; readers refuse them).
    uint32_t legacyBackgrounds = 0, legacyTiles = 0;
};

// Run-length codes tile cells: repeats of 2 to 128 equal cells, literal runs of up to 127.
std::vector<uint8_t> EncodeTileCells(const std::vector<uint32_t>& cells);
// The ROOM chunk of the rooms.
void WriteRooms(ChunkBuilder& chunk, const std::vector<RoomDescription>& rooms);
// Reads the "rooms" array of a JSON description (null entries are empty
// slots); false with the first problem in *error.
bool RoomsFromJson(json_object* array, std::vector<RoomDescription>* out, std::string* error);

}  // namespace databuild
