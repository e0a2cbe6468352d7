// Layers and layer elements: the records a room shows everything through,
// the free-list pools they come from, the id counters, and the view-space
// bracket of view UI layers. Placing and linking them is room_elements.cpp;
// reading them from the game data is room_layers_load.cpp. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runner/core/rvalue.h"

struct CInstance;
struct RoomLayer;
struct Layer_GCProxy;

// Layer classes, bit values so that drawing can select layers by mask.
constexpr int32_t LAYER_CLASS_ROOM = 1;
constexpr int32_t LAYER_CLASS_VIEW_UI = 2;
constexpr int32_t LAYER_CLASS_GUI = 4;

// Element kinds (the low bits of LayerElement::kind).
enum LayerElementKind : int32_t {
    LAYER_ELEMENT_BACKGROUND = 1,
    LAYER_ELEMENT_INSTANCE = 2,
    LAYER_ELEMENT_LEGACY_TILES = 3,  // reserved; nothing makes one
    LAYER_ELEMENT_SPRITE = 4,
    LAYER_ELEMENT_TILEMAP = 5,
    LAYER_ELEMENT_PARTICLE_SYSTEM = 6,
    LAYER_ELEMENT_TILE = 7,
    LAYER_ELEMENT_SEQUENCE = 8,
    LAYER_ELEMENT_TEXT = 9,
};
// Set in the kind word while the element waits for deferred removal.
constexpr int32_t LAYER_ELEMENT_PENDING_REMOVAL = 0x10000;

// Value types of an effect parameter.
constexpr int32_t EFFECT_PARAM_FLOAT = 1;
constexpr int32_t EFFECT_PARAM_INT = 2;
constexpr int32_t EFFECT_PARAM_BOOL = 3;
constexpr int32_t EFFECT_PARAM_TEXT = 4;

struct LayerEffectParam {
    std::string name;
    int32_t type = EFFECT_PARAM_FLOAT;
    std::vector<float> floats;      // type 1
    std::vector<int32_t> ints;      // type 2
    std::vector<uint8_t> bools;     // type 3
    std::vector<std::string> texts; // type 4
    // Number of values of the parameter's type.
    int32_t Count() const;
};

struct LayerEffectInfo {
    std::string typeName;
    std::vector<LayerEffectParam> params;
    bool singleLayerOnly = true;  // false for an effect layer
};

// Fields common to every element kind.
struct LayerElement {
    explicit LayerElement(int32_t elementKind) : kind(elementKind) {}
    int32_t Kind() const { return kind & 0xFFFF; }

    int32_t kind;
    int32_t id = -1;
    bool shown = true;
    bool instantiated = false;
    int32_t elementDepth = 0;
    const char* name = nullptr;  // not owned
    RoomLayer* layer = nullptr;
    void* uiElement = nullptr;
    std::unique_ptr<float[]> clip;  // left, top, right, bottom when present
    LayerElement* next = nullptr;
    LayerElement* previous = nullptr;
};

// The background record of a background element.
struct LayerBackground {
    bool visible = false;
    bool reserved = false;
    int32_t sprite = -1;
    bool htiled = false;
    bool vtiled = false;
    float xscale = 1.0f;
    float yscale = 1.0f;
    bool stretch = false;
    int32_t blend = 0;
    float alpha = 0.0f;
    float imageIndex = 0.0f;
    float imageSpeed = 0.0f;
    int32_t speedType = 0;
};

struct LayerBackgroundElement : LayerElement {
    LayerBackgroundElement() : LayerElement(LAYER_ELEMENT_BACKGROUND) {}
    std::unique_ptr<LayerBackground> background;
};

struct LayerInstanceElement : LayerElement {
    LayerInstanceElement() : LayerElement(LAYER_ELEMENT_INSTANCE) {}
    int32_t instanceId = -1;
    CInstance* instance = nullptr;
};

struct LayerSpriteElement : LayerElement {
    LayerSpriteElement() : LayerElement(LAYER_ELEMENT_SPRITE) {}
    int32_t sprite = -1;
    float sequenceHeadPosition = 0.0f;
    float sequenceHeadDirection = 1.0f;
    float imageIndex = 0.0f;
    float imageSpeed = 1.0f;
    int32_t speedType = 0;
    float xscale = 1.0f;
    float yscale = 1.0f;
    float angle = 0.0f;
    int32_t blend = -1;
    float alpha = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    bool tileHorizontally = false;
    bool tileVertically = false;
    float tileLeft = 0.0f, tileTop = 0.0f, tileWidth = 0.0f, tileHeight = 0.0f;
};

struct LayerTilemapElement : LayerElement {
    LayerTilemapElement() : LayerElement(LAYER_ELEMENT_TILEMAP) {}
    int32_t tileSet = -1;
    int32_t collisionMaskSprite = -1;
    float x = 0.0f;
    float y = 0.0f;
    int32_t width = 0;
    int32_t height = 0;
    float animationFrame = 0.0f;
    // A room asset's tile map refers to its run-length coded cells in the
    // game data (codedBytes readable bytes); copies own decoded cells.
    const uint8_t* coded = nullptr;
    uint32_t codedBytes = 0;
    std::vector<uint32_t> cells;
    uint32_t tileMask = 0x7FFFFFFF;
};

struct LayerParticleElement : LayerElement {
    LayerParticleElement() : LayerElement(LAYER_ELEMENT_PARTICLE_SYSTEM) {}
    int32_t systemId = -1;
    int32_t asset = -1;
    float xscale = 1.0f;
    float yscale = 1.0f;
    float angle = 0.0f;
    int32_t blend = 0xFFFFFF;
    float alpha = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
};

struct LayerTileElement : LayerElement {
    LayerTileElement() : LayerElement(LAYER_ELEMENT_TILE) {}
    bool visible = false;
    int32_t sprite = -1;
    float x = 0.0f;
    float y = 0.0f;
    int32_t width = 0;
    int32_t height = 0;
    float xscale = 1.0f;
    float yscale = 1.0f;
    float angle = 0.0f;
    int32_t blend = -1;
    float alpha = 1.0f;
    int32_t sourceLeft = 0;
    int32_t sourceTop = 0;
};

// Bits of a sequence element's change mask, which the layer setters raise
// and the element's next update clears.
constexpr uint64_t SEQUENCE_CHANGE_ANGLE = 0x100;
constexpr uint64_t SEQUENCE_CHANGE_COLOUR = 0x400;  // blend colour or alpha
constexpr uint64_t SEQUENCE_CHANGE_POSITION = 0x4000;
constexpr uint64_t SEQUENCE_CHANGE_SCALE = 0x8000;
constexpr uint64_t SEQUENCE_CHANGE_HEAD_POSITION = uint64_t(1) << 48;

struct LayerSequenceElement : LayerElement {
    LayerSequenceElement() : LayerElement(LAYER_ELEMENT_SEQUENCE) {}
    int32_t sequence = -1;
    int32_t sequenceInstanceId = -1;
    float speedScale = 1.0f;
    int32_t speedType = 0;
    float xscale = 1.0f;
    float yscale = 1.0f;
    float angle = 0.0f;
    int32_t blend = -1;
    float alpha = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    float headPosition = 0.0f;
    uint64_t changeMask = 0;
};

struct LayerTextElement : LayerElement {
    LayerTextElement() : LayerElement(LAYER_ELEMENT_TEXT) {}
    float x = 0.0f;
    float y = 0.0f;
    int32_t font = -1;
    float xscale = 1.0f;
    float yscale = 1.0f;
    float angle = 0.0f;
    int32_t blend = 0xFFFFFF;
    float alpha = 1.0f;
    float xorigin = 0.0f;
    float yorigin = 0.0f;
    int32_t origin = 0;
    const char* text = nullptr;           // into the game data, or textCopy
    std::unique_ptr<char[]> textCopy;     // owned copy, when not in the data
    uint8_t halign = 0;
    uint8_t valign = 0;
    float charSpacing = 0.0f;
    float lineSpacing = 0.0f;
    float paragraphSpacing = 0.0f;
    float frameWidth = -1.0f;
    float frameHeight = -1.0f;
    bool wrap = false;
    int32_t wrapMode = 0;
};

// A layer of a room.
struct RoomLayer {
    RoomLayer();
    ~RoomLayer();
    RoomLayer(const RoomLayer&) = delete;
    RoomLayer& operator=(const RoomLayer&) = delete;
    // Back to the defaults (name, effect info and script values released).
    void Reset();

    int32_t id = -1;
    int32_t depth = 0;
    float xoffset = 0.0f;
    float yoffset = 0.0f;
    float hspeed = 0.0f;
    float vspeed = 0.0f;
    bool visible = true;
    bool destroying = false;
    int32_t savedViewport[4] = {};
    float savedView[4] = {};
    bool dynamic = false;
    int32_t layerClass = LAYER_CLASS_ROOM;
    const char* name = nullptr;        // into the game data, or nameCopy
    std::unique_ptr<char[]> nameCopy;  // owned copy
    RValue beginScript;
    RValue endScript;
    bool effectEnabled = true;
    bool effectToBeEnabled = true;
    RValue effect;
    std::unique_ptr<LayerEffectInfo> effectInfo;
    int32_t shader = -1;
    int32_t effectParticleSystem = -1;
    // The serial of that system when it was stored: its id alone may since
    // name another system.
    uint64_t effectParticleSystemSerial = 0;
    LayerElement* first = nullptr;
    LayerElement* last = nullptr;
    int32_t elementCount = 0;
    RoomLayer* next = nullptr;
    RoomLayer* previous = nullptr;
    // Made when an object value is first stored on the layer; owns them.
    Layer_GCProxy* proxy = nullptr;

    // Stores a begin or end script: a number, a method or a script
    // reference; anything else raises "<name> :: invalid script reference"
    // and leaves the layer as it was. Object values are written with the
    // layer's proxy as their owner.
    void SetBeginScript(const RValue* value);
    void SetEndScript(const RValue* value);
    // True for a script index of 0 or more, or a method.
    bool HasBeginScript() const;
    bool HasEndScript() const;

    // Sets the name to an owned copy (null: no name).
    void SetNameCopy(const char* text);
    // Brackets the drawing of a view UI layer: the viewport and view are
    // moved to the current view's port and restored afterwards.
    void BeginViewSpace();
    void EndViewSpace();
};

// A walk over a layer's elements that survives game code run on them. While
// it lives, unlinking the element it would visit next (that element
// destroyed or moved to another layer, the layer cleared or merged) moves
// it on to that element's successor, so the walk never follows an element
// that left the layer, whose pooled record may by then be another's.
// Elements linked in behind the walk's position are not visited. Walks may
// nest; each lives on the stack of the code that walks. Main thread only.
class LayerElementWalk {
public:
    explicit LayerElementWalk(const RoomLayer* layer);
    ~LayerElementWalk();
    LayerElementWalk(const LayerElementWalk&) = delete;
    LayerElementWalk& operator=(const LayerElementWalk&) = delete;
    // The next element of the layer, or null at its end.
    LayerElement* Next();
    // Every unlink of an element from its layer calls this first.
    static void BeforeUnlink(const LayerElement* element);

private:
    LayerElement* next_;
    LayerElementWalk* outer_;
};

// Sets up every pool with its initial records (run before the first layer
// is read or created) and the id counters' data-derived part.
void LayerPools_Init();
// Takes a record from its pool (the batch grows the pool when empty).
RoomLayer* LayerPool_Alloc();
LayerElement* ElementPool_Alloc(int32_t kind);
// Returns a record to its pool, reset to its defaults. The element must be
// unlinked; a layer must hold no elements.
void LayerPool_Free(RoomLayer* layer);
void ElementPool_Free(LayerElement* element);
// Records on a pool's free list, for the kind (0: the layer pool).
int32_t LayerPool_FreeCount(int32_t kind);

// A colour of the game data (blend in the low 24 bits, alpha x 255 in the
// top byte) as an element's blend and alpha.
void Layer_SplitColour(uint32_t colour, int32_t* blend, float* alpha);

// The next element id (one counter for all rooms, from 0).
int32_t Layer_NextElementId();
// The next layer id: 1 + the larger of the last one handed out and the
// highest one read from the game data.
int32_t Layer_NextLayerId();
// The highest layer id read from the game data (only grows).
void Room_SetHighestDataLayerId(int32_t id);
int32_t Room_HighestDataLayerId();
// Restores the counters to their start values (a new game-data load).
void Layer_ResetIds();

// Whether a pointer lies inside the loaded game-data image (both ends
// included); such texts and cells are never freed or copied.
bool DataFile_ContainsPointer(const void* pointer);
// The loaded game-data image that DataFile_ContainsPointer tests against.
void DataFile_SetImage(const uint8_t* data, size_t size);

// Decodes run-length coded tile cells from at most sourceBytes bytes into
// count cells; never reads or writes outside either. Cells the stream does
// not give are 0; a mismatch is logged. Answers the cells written.
int32_t Tilemap_DecodeRLE(const uint8_t* source, size_t sourceBytes, uint32_t* destination, int32_t count);

// The global tile mask: ANDed with every cell (and the map's own mask)
// wherever a cell is tested or drawn; 0x7FFFFFFF after LayerPools_Init.
uint32_t Tilemap_GlobalMask();
void Tilemap_SetGlobalMask(uint32_t mask);
// Whether a map has cells: decoded ones, or its coded form in the game data.
bool Tilemap_HasCells(const LayerTilemapElement* map);
// Decodes a map's coded cells into its own array (once); true when the map
// then holds width x height decoded cells.
bool Tilemap_Expand(LayerTilemapElement* map);
// The most cells a tile map made or resized by a script holds: 64 Mi cells
// (256 MiB), over a hundred times the largest map a game's room needs.
constexpr int64_t kTilemapMostCells = int64_t(1) << 26;
// Resizes to width x height cells (a size below 2 becomes 1): the overlap
// keeps its place, every other cell is empty. Unchanged sizes do nothing.
// False, with the map unchanged, past kTilemapMostCells.
bool Tilemap_Resize(LayerTilemapElement* map, int32_t width, int32_t height);

// The view the room drawing is in (0 to 7); view UI layers are placed in its port.
void Room_SetCurrentView(int32_t view);
