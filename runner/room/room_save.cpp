// The room state of saved games: the room's own items, its eight views, its
// layers as saved layer blocks (backgrounds, tile maps, sprites and tiles;
// instances, sequences, particle systems and texts are not part of a block)
// and its active and deactivated instances as instance records. The reader
// checks every count against the bytes left before it makes anything.
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/value_convert.h"
#include "runner/data/save_stream.h"
#include "runner/object/instance_binding.h"
#include "runner/object/object_type.h"
#include "runner/room/layer_scripts.h"
#include "runner/room/room.h"
#include "runner/room/room_elements.h"
#include "runner/room/room_instances.h"
#include "runner/vm/vm_error.h"

namespace room_save {
namespace {

// Least bytes of the records a count announces.
constexpr uint32_t kLayerBytes = 13 * 4 + 1 + 4 * 4;
constexpr uint32_t kBackgroundBytes = 13 * 4;
constexpr uint32_t kTilemapBytes = 7 * 4 + 1 + 4;
constexpr uint32_t kSpriteBytes = 10 * 4;
constexpr uint32_t kTileBytes = 13 * 4;
constexpr uint32_t kInstanceBytes = 44 * 4 + 3 * 4;
// Layer ids of a saved room lie below this; the layer-id counter is raised
// past them so that layers made after a load never share an id with one.
constexpr int32_t kMostLayerId = 1 << 30;

// Element names are never freed (they may be shared with the game data): a
// name read from a save is kept once here for the rest of the run.
const char* KeptName(const std::string& text) {
    static std::unordered_set<std::string> names;
    return names.insert(text).first->c_str();
}

// A layer or tile-map name read back: the text a missing name is written
// as gives no name again.
const char* SavedName(const std::string& text) {
    return text == SAVE_STREAM_NO_TEXT ? nullptr : text.c_str();
}

int32_t ScriptForSave(const RValue& script) {
    return RValue_Kind(&script) == VALUE_OBJECT ? -1 : RValue_AsInt32(&script);
}

int32_t EffectForSave(const RValue& effect) {
    const uint32_t kind = RValue_Kind(&effect);
    return kind == VALUE_UNDEFINED || kind == VALUE_OBJECT ? -1 : RValue_AsInt32(&effect);
}

void WriteBackground(IBuffer* b, const LayerBackgroundElement& element) {
    const LayerBackground kDefault;
    const LayerBackground& g = element.background ? *element.background : kDefault;
    SaveStream_WriteBool(b, g.visible);
    SaveStream_WriteBool(b, g.reserved);
    SaveStream_WriteS32(b, g.sprite);
    SaveStream_WriteBool(b, g.htiled);
    SaveStream_WriteBool(b, g.vtiled);
    SaveStream_WriteF32(b, g.xscale);
    SaveStream_WriteF32(b, g.yscale);
    SaveStream_WriteBool(b, g.stretch);
    SaveStream_WriteS32(b, g.blend);
    SaveStream_WriteF32(b, g.alpha);
    SaveStream_WriteF32(b, g.imageIndex);
    SaveStream_WriteF32(b, g.imageSpeed);
    SaveStream_WriteS32(b, g.speedType);
}

void WriteTilemap(IBuffer* b, LayerTilemapElement& map) {
    Tilemap_Expand(&map);
    const int32_t width = map.width > 0 ? map.width : 0;
    const int32_t height = map.height > 0 ? map.height : 0;
    SaveStream_WriteS32(b, map.tileSet);
    SaveStream_WriteText(b, map.name);
    SaveStream_WriteF32(b, map.x);
    SaveStream_WriteF32(b, map.y);
    SaveStream_WriteS32(b, width);
    SaveStream_WriteS32(b, height);
    SaveStream_WriteF32(b, map.animationFrame);
    // Exactly width x height cells, so that the reader stays in step.
    const uint64_t count = uint64_t(width) * uint64_t(height);
    for (uint64_t i = 0; i < count; ++i) SaveStream_WriteU32(b, i < map.cells.size() ? map.cells[i] : 0u);
    SaveStream_WriteU32(b, map.tileMask);
}

void WriteSprite(IBuffer* b, const LayerSpriteElement& s) {
    SaveStream_WriteS32(b, s.sprite);
    SaveStream_WriteF32(b, s.imageSpeed);
    SaveStream_WriteS32(b, s.speedType);
    SaveStream_WriteF32(b, s.xscale);
    SaveStream_WriteF32(b, s.yscale);
    SaveStream_WriteF32(b, s.angle);
    SaveStream_WriteU32(b, uint32_t(s.blend));
    SaveStream_WriteF32(b, s.alpha);
    SaveStream_WriteF32(b, s.x);
    SaveStream_WriteF32(b, s.y);
}

void WriteTile(IBuffer* b, const LayerTileElement& t) {
    SaveStream_WriteBool(b, t.visible);
    SaveStream_WriteS32(b, t.sprite);
    SaveStream_WriteF32(b, t.x);
    SaveStream_WriteF32(b, t.y);
    SaveStream_WriteS32(b, t.width);
    SaveStream_WriteS32(b, t.height);
    SaveStream_WriteF32(b, t.xscale);
    SaveStream_WriteF32(b, t.yscale);
    SaveStream_WriteF32(b, t.angle);
    SaveStream_WriteU32(b, uint32_t(t.blend));
    SaveStream_WriteF32(b, t.alpha);
    SaveStream_WriteS32(b, t.sourceLeft);
    SaveStream_WriteS32(b, t.sourceTop);
}

bool ReadBackground(SaveStreamReader& in, LayerBackground* g) {
    return in.Bool(&g->visible) && in.Bool(&g->reserved) && in.S32(&g->sprite) && in.Bool(&g->htiled) &&
           in.Bool(&g->vtiled) && in.F32(&g->xscale) && in.F32(&g->yscale) && in.Bool(&g->stretch) &&
           in.S32(&g->blend) && in.F32(&g->alpha) && in.F32(&g->imageIndex) && in.F32(&g->imageSpeed) &&
           in.S32(&g->speedType);
}

bool ReadSprite(SaveStreamReader& in, LayerSpriteElement* s) {
    uint32_t blend = 0;
    if (!in.S32(&s->sprite) || !in.F32(&s->imageSpeed) || !in.S32(&s->speedType) || !in.F32(&s->xscale) ||
        !in.F32(&s->yscale) || !in.F32(&s->angle) || !in.U32(&blend) || !in.F32(&s->alpha) || !in.F32(&s->x) ||
        !in.F32(&s->y)) {
        return false;
    }
    s->blend = int32_t(blend);
    return true;
}

bool ReadTile(SaveStreamReader& in, LayerTileElement* t) {
    uint32_t blend = 0;
    if (!in.Bool(&t->visible) || !in.S32(&t->sprite) || !in.F32(&t->x) || !in.F32(&t->y) || !in.S32(&t->width) ||
        !in.S32(&t->height) || !in.F32(&t->xscale) || !in.F32(&t->yscale) || !in.F32(&t->angle) ||
        !in.U32(&blend) || !in.F32(&t->alpha) || !in.S32(&t->sourceLeft) || !in.S32(&t->sourceTop)) {
        return false;
    }
    t->blend = int32_t(blend);
    return true;
}

// The tile map's fields into a record of its own first: the cells are
// allocated only once the bytes for all of them are known to be there.
bool ReadTilemap(SaveStreamReader& in, LayerTilemapElement* map, std::string* name) {
    if (!in.S32(&map->tileSet) || !in.Text(name) || !in.F32(&map->x) || !in.F32(&map->y) ||
        !in.S32(&map->width) || !in.S32(&map->height) || !in.F32(&map->animationFrame)) {
        return false;
    }
    if (map->width < 0 || map->height < 0) return false;
    const uint64_t count = uint64_t(map->width) * uint64_t(map->height);
    if (count * 4 + 4 > in.Left() || int64_t(count) > kTilemapMostCells) return false;
    map->cells.assign(size_t(count), 0u);
    for (uint32_t& cell : map->cells) {
        if (!in.U32(&cell)) return false;
    }
    return in.U32(&map->tileMask);
}

// Reads one group of elements of a kind: each read into a new pooled
// element with a new id, linked to the layer (and instantiated in the
// current room); an element that does not read whole goes back to its pool.
template <typename Element, typename Read>
bool ReadGroup(CRoom* room, SaveStreamReader& in, RoomLayer* layer, int32_t kind, uint32_t leastBytes, Read read) {
    int32_t count = 0;
    if (!in.Count(&count, leastBytes)) return false;
    for (int32_t i = 0; i < count; ++i) {
        auto* element = static_cast<Element*>(ElementPool_Alloc(kind));
        if (!read(element)) {
            ElementPool_Free(element);
            return false;
        }
        element->id = Layer_NextElementId();
        room->LinkElement(layer, element, false);
        if (Room_Current == room) room->InstantiateElement(layer, element);
    }
    return true;
}

struct LayerHeader {
    int32_t id = 0, depth = 0, beginScript = -1, endScript = -1, effect = -1, shader = -1;
    std::string name;
    float xoffset = 0, yoffset = 0, hspeed = 0, vspeed = 0;
    bool visible = true, dynamic = false;
};

bool ReadLayerHeader(SaveStreamReader& in, LayerHeader* h) {
    return in.S32(&h->id) && in.Text(&h->name) && in.S32(&h->depth) && in.F32(&h->xoffset) &&
           in.F32(&h->yoffset) && in.F32(&h->hspeed) && in.F32(&h->vspeed) && in.Bool(&h->visible) &&
           in.Bool(&h->dynamic) && in.S32(&h->beginScript) && in.S32(&h->endScript) && in.S32(&h->effect) &&
           in.S32(&h->shader) && h->id >= 0 && h->id < kMostLayerId;
}

// Reads one list of instance records into the room's list; register enters
// each in the id map and places it on a layer.
bool ReadInstances(CRoom* room, SaveStreamReader& in, bool registerFlag, bool deactivated) {
    int32_t count = 0;
    if (!in.Count(&count, kInstanceBytes)) return false;
    for (int32_t i = 0; i < count; ++i) {
        auto* instance = new CInstance(0.0f, 0.0f, 0, Object_InternalIndex(), false);
        if (!instance->Deserialise(in, registerFlag)) {
            // Never in the room, the id map nor the container: once out of
            // its object's lists nothing holds it and the collector frees it.
            Instance_Detach(instance);
            return false;
        }
        ObjectContainer_Add(instance);
        RoomList_Append(deactivated ? room->deactivatedInstances : room->activeInstances, instance);
        if (deactivated) instance->instanceFlags |= INSTANCE_FLAG_IN_DEACTIVATED_LIST;
        if (!registerFlag) continue;
        InstanceIds_Add(instance);
        // Placing may walk the layer list for the instance's depth.
        if (!in.Charge(uint64_t(room->layerCount) + 1)) return false;
        room->AddInstanceAtDepth(instance);
    }
    return true;
}

}  // namespace
}  // namespace room_save

using namespace room_save;

void RoomView::SaveState(IBuffer* buffer) const {
    SaveStream_WriteBool(buffer, visible);
    for (float value : {xview, yview, wview, hview}) SaveStream_WriteS32(buffer, Real_ClampToInt32(value));
    for (int32_t value : {xport, yport, wport, hport}) SaveStream_WriteS32(buffer, value);
    SaveStream_WriteF32(buffer, angle);
    for (int32_t value : {hborder, vborder, hspeed, vspeed, object, surfaceId, cameraID})
        SaveStream_WriteS32(buffer, value);
}

bool RoomView::LoadState(SaveStreamReader& in) {
    int32_t place[4] = {};
    if (!in.Bool(&visible)) return false;
    for (int32_t& value : place) {
        if (!in.S32(&value)) return false;
    }
    xview = float(place[0]);
    yview = float(place[1]);
    wview = float(place[2]);
    hview = float(place[3]);
    return in.S32(&xport) && in.S32(&yport) && in.S32(&wport) && in.S32(&hport) && in.F32(&angle) &&
           in.S32(&hborder) && in.S32(&vborder) && in.S32(&hspeed) && in.S32(&vspeed) && in.S32(&object) &&
           in.S32(&surfaceId) && in.S32(&cameraID);
}

void CRoom::WriteLayerState(const RoomLayer* layer, IBuffer* buffer) {
    SaveStream_WriteS32(buffer, layer->id);
    SaveStream_WriteText(buffer, layer->name);
    SaveStream_WriteS32(buffer, layer->depth);
    for (float value : {layer->xoffset, layer->yoffset, layer->hspeed, layer->vspeed})
        SaveStream_WriteF32(buffer, value);
    SaveStream_WriteBool(buffer, layer->visible);
    SaveStream_WriteBool(buffer, layer->dynamic);
    SaveStream_WriteS32(buffer, ScriptForSave(layer->beginScript));
    SaveStream_WriteS32(buffer, ScriptForSave(layer->endScript));
    SaveStream_WriteS32(buffer, EffectForSave(layer->effect));
    SaveStream_WriteS32(buffer, layer->shader);
    // The four counts come from one walk; the groups follow in list order.
    const int32_t kinds[] = {LAYER_ELEMENT_BACKGROUND, LAYER_ELEMENT_TILEMAP, LAYER_ELEMENT_SPRITE,
                             LAYER_ELEMENT_TILE};
    int32_t counts[4] = {};
    for (const LayerElement* e = layer->first; e; e = e->next) {
        for (size_t k = 0; k < 4; ++k) counts[k] += e->Kind() == kinds[k] ? 1 : 0;
    }
    for (size_t k = 0; k < 4; ++k) {
        SaveStream_WriteS32(buffer, counts[k]);
        for (LayerElement* e = layer->first; e; e = e->next) {
            if (e->Kind() != kinds[k]) continue;
            switch (kinds[k]) {
                case LAYER_ELEMENT_BACKGROUND:
                    WriteBackground(buffer, *static_cast<const LayerBackgroundElement*>(e));
                    break;
                case LAYER_ELEMENT_TILEMAP:
                    WriteTilemap(buffer, *static_cast<LayerTilemapElement*>(e));
                    break;
                case LAYER_ELEMENT_SPRITE:
                    WriteSprite(buffer, *static_cast<const LayerSpriteElement*>(e));
                    break;
                default:
                    WriteTile(buffer, *static_cast<const LayerTileElement*>(e));
                    break;
            }
        }
    }
}

bool CRoom::ReadLayerState(SaveStreamReader& in) {
    LayerHeader h;
    if (!ReadLayerHeader(in, &h)) return false;
    RoomLayer* layer = LayerPool_Alloc();
    layer->id = h.id;
    layer->SetNameCopy(SavedName(h.name));
    layer->depth = h.depth;
    layer->xoffset = h.xoffset;
    layer->yoffset = h.yoffset;
    layer->hspeed = h.hspeed;
    layer->vspeed = h.vspeed;
    layer->visible = h.visible;
    layer->dynamic = h.dynamic;
    layer->layerClass = LAYER_CLASS_ROOM;
    RValue script = RValue_MakeReal(h.beginScript);
    layer->SetBeginScript(&script);
    script = RValue_MakeReal(h.endScript);
    layer->SetEndScript(&script);
    RValue_Free(&layer->effect);
    RValue_InitReal(&layer->effect, h.effect);
    if ((h.beginScript >= 0 || h.endScript >= 0) && Layer_ScriptInstance == nullptr) Layer_EnsureScriptInstance();
    layer->shader = h.shader;
    // The insertion walks the list: its cost is charged.
    if (!in.Charge(uint64_t(layerCount) + 1)) {
        LayerPool_Free(layer);
        return false;
    }
    InsertLayer(layer);
    Room_SetHighestDataLayerId(h.id);
    // A layer whose elements do not read whole stays, with the elements
    // read so far: the caller tears the room down.
    return ReadGroup<LayerBackgroundElement>(this, in, layer, LAYER_ELEMENT_BACKGROUND, kBackgroundBytes,
                                             [&](LayerBackgroundElement* e) {
                                                 e->background = std::make_unique<LayerBackground>();
                                                 return ReadBackground(in, e->background.get());
                                             }) &&
           ReadGroup<LayerTilemapElement>(this, in, layer, LAYER_ELEMENT_TILEMAP, kTilemapBytes,
                                          [&](LayerTilemapElement* e) {
                                              std::string name;
                                              if (!ReadTilemap(in, e, &name)) return false;
                                              e->name = SavedName(name) ? KeptName(name) : nullptr;
                                              return true;
                                          }) &&
           ReadGroup<LayerSpriteElement>(this, in, layer, LAYER_ELEMENT_SPRITE, kSpriteBytes,
                                         [&](LayerSpriteElement* e) { return ReadSprite(in, e); }) &&
           ReadGroup<LayerTileElement>(this, in, layer, LAYER_ELEMENT_TILE, kTileBytes,
                                       [&](LayerTileElement* e) { return ReadTile(in, e); });
}

void CRoom::SaveState(IBuffer* buffer) {
    if (physicsWorld) VM_RaiseError("ERROR: game_save unavailable for rooms using physics");
    SaveStream_WriteText(buffer, hasCaption ? caption.c_str() : nullptr);
    SaveStream_WriteS32(buffer, width);
    SaveStream_WriteS32(buffer, height);
    SaveStream_WriteS32(buffer, speed);
    SaveStream_WriteBool(buffer, persistent);
    SaveStream_WriteText(buffer, creationCodeText.c_str());
    SaveStream_WriteBool(buffer, enableViews);
    for (const RoomView& view : views) view.SaveState(buffer);
    int32_t layers = 0;
    for (const RoomLayer* layer = firstLayer; layer; layer = layer->next) ++layers;
    SaveStream_WriteS32(buffer, layers);
    for (const RoomLayer* layer = firstLayer; layer; layer = layer->next) WriteLayerState(layer, buffer);
    for (const RoomInstanceList* list : {&activeInstances, &deactivatedInstances}) {
        SaveStream_WriteS32(buffer, list->count);
        for (CInstance* instance = list->first; instance; instance = instance->roomNext) instance->Serialise(buffer);
    }
}

bool CRoom::LoadState(SaveStreamReader& in, bool registerFlag) {
    std::string captionText, codeText;
    int32_t w = 0, h = 0, s = 0;
    bool keep = false, viewsOn = false;
    if (!in.Text(&captionText) || !in.S32(&w) || !in.S32(&h) || !in.S32(&s) || !in.Bool(&keep) ||
        !in.Text(&codeText) || !in.Bool(&viewsOn)) {
        return false;
    }
    caption = captionText;
    hasCaption = true;
    width = w;
    height = h;
    speed = s;
    persistent = keep;
    creationCodeText = codeText;
    enableViews = viewsOn;
    for (RoomView& view : views) {
        if (!view.LoadState(in)) return false;
    }
    int32_t layers = 0;
    if (!in.Count(&layers, kLayerBytes)) return false;
    for (int32_t i = 0; i < layers; ++i) {
        if (!ReadLayerState(in)) return false;
    }
    return ReadInstances(this, in, registerFlag, false) && ReadInstances(this, in, registerFlag, true);
}
