// The free-list pools of layers and elements, the id counters, the game-data
// image test and the effect-parameter count. Records are made in doubling
// batches and recycled, so a running game does not allocate them one by one.
#include <cassert>
#include <cstring>
#include <memory>
#include <vector>

#include "runner/room/layer.h"
#include "runner/room/layer_scripts.h"
#include "runner/room/room_elements.h"

namespace {

// A free list of T records, made in batches that double each time.
template <typename T>
class Pool {
public:
    // Sets sizes only; the first batch is made by Init, or by Take if that runs first.
    explicit Pool(int32_t initial) : initial_(initial), batch_(initial) {}

    void Init() {
        // Records handed out before stay valid. A pool that has records
        // already keeps its free list: starting a new one here would strand
        // every earlier batch, so each data load would hold more memory.
        if (!blocks_.empty()) return;
        batch_ = initial_;
        Grow();
    }
    // Pops the head of the free list and grows first when the list is empty, so the result is not
    // null. With an initial size of 32, a 33rd Take with nothing given back makes a batch of 64.
    // Fields other than the links come out as they were when the record was given back, which is
    // why records are reset before Give.
    T* Take() {
        if (first_ == nullptr) Grow();
        T* record = first_;
        // The cast down is valid because this list holds T records alone.
        first_ = static_cast<T*>(record->next);
        record->next = nullptr;
        --freeCount_;
        return record;
    }
    // Pushes onto the head, so the record given last is taken first. The caller must have unlinked
    // the record from its layer or room, because both links are overwritten, and it must not be in
    // the list already.
    void Give(T* record) {
        record->next = first_;
        record->previous = nullptr;
        first_ = record;
        ++freeCount_;
    }
    int32_t FreeCount() const { return freeCount_; }

private:
    // Adds one batch and doubles the size for the next: from 32 come batches of 32, 64 and 128,
    // which is 224 records in all.
    void Grow() {
        auto block = std::make_unique<T[]>(static_cast<size_t>(batch_));
        // Going backwards leaves element 0 at the head, so a new batch is handed out in address
        // order.
        for (int32_t i = batch_ - 1; i >= 0; --i) Give(&block[static_cast<size_t>(i)]);
        // Moving the pointer leaves the array where it is, so records in use keep their addresses
        // even when the vector reallocates.
        blocks_.push_back(std::move(block));
        batch_ *= 2;
    }

    int32_t initial_;
    int32_t batch_;
    T* first_ = nullptr;
    int32_t freeCount_ = 0;
    // Owns the records. Blocks are not dropped while the pool lives, so a record's address stays
    // valid after it is given back.
    std::vector<std::unique_ptr<T[]>> blocks_;
};

struct Pools {
    Pool<RoomLayer> layers{32};
    Pool<LayerBackgroundElement> backgrounds{32};
    Pool<LayerInstanceElement> instances{256};
    Pool<LayerSpriteElement> sprites{64};
    Pool<LayerTilemapElement> tilemaps{32};
    Pool<LayerParticleElement> particles{32};
    Pool<LayerTileElement> tiles{1024};
    Pool<LayerSequenceElement> sequences{32};
    Pool<LayerTextElement> texts{32};
    bool ready = false;

    // Gives every pool its initial batch (once).
    void InitAll() {
        layers.Init();
        backgrounds.Init();
        instances.Init();
        sprites.Init();
        tilemaps.Init();
        particles.Init();
        tiles.Init();
        sequences.Init();
        texts.Init();
    }
};

Pools& ThePools() {
    // Never destroyed: room records in static tables give their layers back
    // while the process exits, after function-local statics are gone.
    static Pools& pools = *new Pools;
    // The first use of any pool sets them all up, so callers need not have run LayerPools_Init
    // before.
    if (!pools.ready) {
        pools.ready = true;
        pools.InitAll();
    }
    return pools;
}

// Resets a pooled element to its kind's defaults.
template <typename T>
void ResetAndGive(Pool<T>& pool, LayerElement* element) {
    // The element's kind must have picked this pool, as the cast is unchecked. Assigning a fresh T
    // also overwrites the kind word and the links, so whatever depends on them has to be read
    // before this call.
    T* record = static_cast<T*>(element);
    *record = T{};
    pool.Give(record);
}

int32_t g_elementId = 0;
int32_t g_lastLayerId = 0;
int32_t g_highestDataLayerId = 0;
const uint8_t* g_imageStart = nullptr;
const uint8_t* g_imageEnd = nullptr;

}  // namespace

// Counts the one list that the type selects; any type other than float, int or bool is counted as
// texts.
int32_t LayerEffectParam::Count() const {
    switch (type) {
        case EFFECT_PARAM_FLOAT: return int32_t(floats.size());
        case EFFECT_PARAM_INT: return int32_t(ints.size());
        case EFFECT_PARAM_BOOL: return int32_t(bools.size());
        default: return int32_t(texts.size());
    }
}

// A real -1 stands for "no script", since HasScript asks for an index of 0 or more. The values
// must be initialised here because Reset and the destructor free them.
RoomLayer::RoomLayer() {
    RValue_InitReal(&beginScript, -1.0);
    RValue_InitReal(&endScript, -1.0);
    RValue_InitUndefined(&effect);
}

RoomLayer::~RoomLayer() {
    RValue_FreeIfCounted(&beginScript);
    RValue_FreeIfCounted(&endScript);
    RValue_FreeIfCounted(&effect);
}

// Puts a layer back to the state a new one has, ready for the pool. Its elements must have been
// taken off first: the list heads are simply cleared below, which would lose any element still
// linked.
void RoomLayer::Reset() {
    assert(first == nullptr && "a layer goes back to its pool empty");
    // The proxy marks the three values freed below through its layer pointer, so it is cut off
    // before they go.
    Layer_ReleaseProxy(this);
    RValue_FreeIfCounted(&beginScript);
    RValue_FreeIfCounted(&endScript);
    RValue_FreeIfCounted(&effect);
    RValue_InitReal(&beginScript, -1.0);
    RValue_InitReal(&endScript, -1.0);
    RValue_InitUndefined(&effect);
    id = -1;
    depth = 0;
    xoffset = yoffset = hspeed = vspeed = 0.0f;
    visible = true;
    destroying = false;
    std::memset(savedViewport, 0, sizeof savedViewport);
    std::memset(savedView, 0, sizeof savedView);
    dynamic = false;
    layerClass = LAYER_CLASS_ROOM;
    // May point into nameCopy, so it is cleared along with the buffer.
    name = nullptr;
    nameCopy.reset();
    effectEnabled = effectToBeEnabled = true;
    effectInfo.reset();
    shader = -1;
    effectParticleSystem = -1;
    effectParticleSystemSerial = 0;
    first = last = nullptr;
    elementCount = 0;
    next = previous = nullptr;
}

// Gives the layer its own copy of the text, so the caller's buffer may go away afterwards. Null
// leaves the layer without a name. The text must not be the layer's current copy, which is
// released first.
void RoomLayer::SetNameCopy(const char* text) {
    nameCopy.reset();
    name = nullptr;
    if (text == nullptr) return;
    const size_t length = std::strlen(text);
    nameCopy = std::make_unique<char[]>(length + 1);
    // The extra byte is the terminator: "abc" has length 3 and copies 4 bytes.
    std::memcpy(nameCopy.get(), text, length + 1);
    name = nameCopy.get();
}

void LayerPools_Init() {
    // On a repeated load each pool already has blocks, so this changes nothing and records in use
    // stay valid.
    ThePools().InitAll();
    Tilemap_SetGlobalMask(0x7FFFFFFF);
    Layer_ReleaseScriptInstance();
}

RoomLayer* LayerPool_Alloc() { return ThePools().layers.Take(); }

// Takes a plain kind, without the pending-removal flag; an unknown kind gives null.
LayerElement* ElementPool_Alloc(int32_t kind) {
    Pools& pools = ThePools();
    switch (kind) {
        case LAYER_ELEMENT_BACKGROUND: return pools.backgrounds.Take();
        case LAYER_ELEMENT_INSTANCE: return pools.instances.Take();
        case LAYER_ELEMENT_SPRITE: return pools.sprites.Take();
        case LAYER_ELEMENT_TILEMAP: return pools.tilemaps.Take();
        case LAYER_ELEMENT_PARTICLE_SYSTEM: return pools.particles.Take();
        case LAYER_ELEMENT_TILE: return pools.tiles.Take();
        case LAYER_ELEMENT_SEQUENCE: return pools.sequences.Take();
        case LAYER_ELEMENT_TEXT: return pools.texts.Take();
        default: return nullptr;
    }
}

void LayerPool_Free(RoomLayer* layer) {
    if (layer == nullptr) return;
    layer->Reset();
    ThePools().layers.Give(layer);
}

void ElementPool_Free(LayerElement* element) {
    if (element == nullptr) return;
    // Has to come before the reset, which wipes the flag and recycles the record.
    if ((element->kind & LAYER_ELEMENT_PENDING_REMOVAL) != 0) Room_ForgetElementRemoval(element);
    Pools& pools = ThePools();
    // Kind() is used here because the raw word may still carry the pending-removal flag and would
    // then match no case.
    switch (element->Kind()) {
        case LAYER_ELEMENT_BACKGROUND: ResetAndGive(pools.backgrounds, element); break;
        case LAYER_ELEMENT_INSTANCE: ResetAndGive(pools.instances, element); break;
        case LAYER_ELEMENT_SPRITE: ResetAndGive(pools.sprites, element); break;
        case LAYER_ELEMENT_TILEMAP: ResetAndGive(pools.tilemaps, element); break;
        case LAYER_ELEMENT_PARTICLE_SYSTEM: ResetAndGive(pools.particles, element); break;
        case LAYER_ELEMENT_TILE: ResetAndGive(pools.tiles, element); break;
        case LAYER_ELEMENT_SEQUENCE: ResetAndGive(pools.sequences, element); break;
        case LAYER_ELEMENT_TEXT: ResetAndGive(pools.texts, element); break;
        default: assert(false && "element of no pooled kind"); break;
    }
}

int32_t LayerPool_FreeCount(int32_t kind) {
    Pools& pools = ThePools();
    switch (kind) {
        // 0 asks for the layer pool. It cannot clash with an element kind, as a duplicate case
        // label would not compile.
        case 0: return pools.layers.FreeCount();
        case LAYER_ELEMENT_BACKGROUND: return pools.backgrounds.FreeCount();
        case LAYER_ELEMENT_INSTANCE: return pools.instances.FreeCount();
        case LAYER_ELEMENT_SPRITE: return pools.sprites.FreeCount();
        case LAYER_ELEMENT_TILEMAP: return pools.tilemaps.FreeCount();
        case LAYER_ELEMENT_PARTICLE_SYSTEM: return pools.particles.FreeCount();
        case LAYER_ELEMENT_TILE: return pools.tiles.FreeCount();
        case LAYER_ELEMENT_SEQUENCE: return pools.sequences.FreeCount();
        case LAYER_ELEMENT_TEXT: return pools.texts.FreeCount();
        default: return 0;
    }
}

// Ids start at 0 and count up separately from layer ids.
int32_t Layer_NextElementId() { return g_elementId++; }

// Goes one above the larger of the last id given and the highest id in the data. With 5 and 12 the
// result is 13, then 14; with both at 0 the first id is 1.
int32_t Layer_NextLayerId() {
    g_lastLayerId = 1 + (g_lastLayerId > g_highestDataLayerId ? g_lastLayerId : g_highestDataLayerId);
    return g_lastLayerId;
}

void Room_SetHighestDataLayerId(int32_t id) {
    // Raises the mark but does not lower it, so layers may be reported in any order.
    if (id > g_highestDataLayerId) g_highestDataLayerId = id;
}

int32_t Room_HighestDataLayerId() { return g_highestDataLayerId; }

// Numbering starts over, so ids handed out earlier can come up again.
void Layer_ResetIds() {
    g_elementId = 0;
    g_lastLayerId = 0;
    g_highestDataLayerId = 0;
}

bool DataFile_ContainsPointer(const void* pointer) {
    const auto* p = static_cast<const uint8_t*>(pointer);
    return g_imageStart != nullptr && p >= g_imageStart && p <= g_imageEnd;
}

// Keeps the bounds without owning the memory. Null data clears both, whatever the size, and then
// no pointer counts as inside.
void DataFile_SetImage(const uint8_t* data, size_t size) {
    g_imageStart = data;
    g_imageEnd = data ? data + size : nullptr;
}
