// The layer walks of the room drawing, with each layer's begin and end
// scripts around its elements, and the drawing of each element kind that
// exists so far: instances, backgrounds, sprites, tile maps, particle
// systems, tiles, texts and sequences (through the sequence area's
// service). A layer's shader is selected around its elements,
// and a layer effect's "layer_begin" and "layer_end" are called around them.
#include "runner/room/layer_draw.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "runner/core/instance.h"
#include "runner/core/log.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/matrix.h"
#include "runner/gfx/readback.h"
#include "runner/gfx/render_state.h"
#include "runner/gfx/shader.h"
#include "runner/gfx/shader_table.h"
#include "runner/gfx/texture.h"
#include "runner/object/event.h"
#include "runner/object/event_lists.h"
#include "runner/object/object_type.h"
#include "runner/room/instance_draw.h"
#include "runner/room/layer_effects.h"
#include "runner/room/layer_scripts.h"
#include "runner/room/room.h"
#include "runner/room/room_elements.h"
#include "runner/room/tilemap_draw.h"
#include "runner/sprite/sprite.h"

namespace {

uint32_t g_windowColour = 0xFFFFFF;
bool g_depthForced = false;
float g_forcedDepth = 0.0f;

// Flags an instance may carry and still be drawn: visible, and not
// destroyed, deactivated or waiting for a delayed destroy.
constexpr uint32_t kDrawableMask = INSTANCE_FLAG_VISIBLE | INSTANCE_FLAGS_SKIPPED;
constexpr uint32_t kSequenceOwned = INSTANCE_FLAG_SEQUENCE_DRIVEN | INSTANCE_FLAG_SEQUENCE_DRAWN;

bool Drawable(const CInstance* instance) {
    return (instance->instanceFlags & kDrawableMask) == INSTANCE_FLAG_VISIBLE;
}

void MakeCurrentCull(const GR_CullRect& rect) {
    const GR_CullRect& now = GR_GetCullRect();
    if (std::memcmp(&now, &rect, sizeof rect) == 0) return;
    GR_SetCullRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0.0f);
}

void SetLayerDepth(const RoomLayer* layer) {
    GR_SetDepth(g_depthForced ? g_forcedDepth : float(layer->depth));
}

// While no layer script can be set (no layer-script self instance), an
// event walk may be cut short: nothing to do when no object type with the
// event has a live first instance; the lone instance alone when exactly one
// object type has the event and that type exactly one instance; else (or
// once layer scripts may be set) the full walk.
enum class EventShortcut { kNothing, kLoneInstance, kFullWalk };
EventShortcut FindEventShortcut(int32_t type, int32_t number, CInstance** lone) {
    *lone = nullptr;
    // Layer effects are called on every drawn layer.
    if (Layer_ScriptInstance != nullptr || (Room_Current != nullptr && !Room_Current->fxLayerIds.empty()))
        return EventShortcut::kFullWalk;
    const std::vector<int32_t>& objects = Object_EventList(type, number);
    bool live = false;
    for (int32_t index : objects) {
        const ObjectType* object = ObjectType_Find(index);
        if (object == nullptr) continue;
        const SLinkedList::Node* first = object->ownInstances.Head();
        if (first == nullptr || first->item == nullptr ||
            (first->item->instanceFlags & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DELAYED_DESTROY)) != 0) {
            continue;
        }
        live = true;
        if (objects.size() == 1 && object->ownInstances.Count() == 1) {
            *lone = first->item;
        } else if (*lone == nullptr) {
            return EventShortcut::kFullWalk;
        }
    }
    if (!live) return EventShortcut::kNothing;
    return *lone != nullptr ? EventShortcut::kLoneInstance : EventShortcut::kFullWalk;
}

// Whether the instance gets the event: drawable and its type has it.
bool TakesEvent(const CInstance* instance, int32_t type, int32_t number) {
    return Drawable(instance) && instance->objectType != nullptr && instance->objectType->HasEvent(type, number);
}

// The layers of a room, farthest first, as they stand when a walk starts.
// Code run by the walk (scripts, events) may destroy layers, so each is
// looked up again when its turn comes and again after code ran on it.
class LayerWalk {
public:
    explicit LayerWalk(CRoom* room) : room_(room) {
        for (RoomLayer* layer = room->lastLayer; layer != nullptr; layer = layer->previous) ids_.push_back(layer->id);
    }
    template <typename F>
    void ForEach(F&& f) {
        for (int32_t id : ids_) {
            if (RoomLayer* layer = room_->FindLayerById(id)) f(layer);
        }
    }
    // Whether the layer is still the room's.
    bool Alive(const RoomLayer* layer, int32_t id) const { return room_->FindLayerById(id) == layer; }

private:
    CRoom* room_;
    std::vector<int32_t> ids_;
};

// Sends the event to the instances of one layer; `before` runs once, just
// before the first instance that gets it. False when the layer went away.
template <typename Before>
bool PerformOnLayer(const LayerWalk& walk, RoomLayer* layer, int32_t type, int32_t number, Before&& before) {
    const int32_t id = layer->id;
    const bool roomLayer = layer->layerClass == LAYER_CLASS_ROOM;
    LayerElementWalk elements(layer);
    while (LayerElement* element = elements.Next()) {
        if (element->Kind() != LAYER_ELEMENT_INSTANCE) {
            // Room layers hold their active instances first.
            if (roomLayer) return true;
            continue;
        }
        CInstance* instance = static_cast<LayerInstanceElement*>(element)->instance;
        if (instance == nullptr) continue;
        if ((instance->instanceFlags & INSTANCE_FLAG_DEACTIVATED) != 0 && roomLayer) return true;
        if (TakesEvent(instance, type, number)) {
            before();
            Perform_Event(instance, instance, type, number);
            if (!walk.Alive(layer, id)) return false;
        }
    }
    return true;
}

// Runs the begin or end script of a layer for the event; false when the
// script took the layer away.
bool RunLayerScript(const LayerWalk& walk, RoomLayer* layer, bool begin, int32_t type, int32_t number) {
    const int32_t id = layer->id;
    Layer_RunScript(layer, begin ? layer->beginScript : layer->endScript, type, number);
    return walk.Alive(layer, id);
}

// Calls a layer effect's method around the layer's elements; false when the
// call took the layer away.
bool CallLayerEffect(const LayerWalk& walk, RoomLayer* layer, const char* method, int32_t type, int32_t number) {
    const int32_t id = layer->id;
    Layer_CallEffectEvent(layer, method, type, number);
    return walk.Alive(layer, id);
}

// Resets the layer's shader after its elements (Layer_SetShader selects it
// before them).
void EndLayerShader(int32_t shader) {
    if (shader != -1) Shader_ResetCurrent();
}

// Draws one instance element; false stops the walk of the layer.
bool DrawInstanceElement(const RoomLayer* layer, LayerInstanceElement* element) {
    CInstance* instance = element->instance;
    if (instance == nullptr) return true;
    if ((instance->instanceFlags & INSTANCE_FLAG_DEACTIVATED) != 0)
        return layer->layerClass != LAYER_CLASS_ROOM;
    if (!Drawable(instance) || (instance->instanceFlags & kSequenceOwned) == kSequenceOwned)
        return true;
    if (instance->objectType == nullptr) return true;
    if (instance->objectType->HasEvent(EVENT_DRAW, DRAW_EVENT_NORMAL)) {
        g_DrawingInstance = instance;
        Perform_Event(instance, instance, EVENT_DRAW, DRAW_EVENT_NORMAL);
        g_DrawingInstance = nullptr;
        return true;
    }
    CSprite* sprite = Sprite_Get(instance->spriteIndex);
    if (sprite == nullptr) return true;
    g_DrawingInstance = instance;
    if ((instance->instanceFlags & INSTANCE_FLAG_SIMPLE_DRAW) != 0) {
        DrawInstanceSimple(sprite, instance);
    } else {
        DrawInstance(sprite, instance);
    }
    g_DrawingInstance = nullptr;
    return true;
}

void DrawSpriteElement(const RoomLayer* layer, const LayerSpriteElement* element) {
    CSprite* sprite = Sprite_Get(element->sprite);
    if (sprite == nullptr) return;
    const float x = element->x + layer->xoffset, y = element->y + layer->yoffset;
    if (element->tileHorizontally || element->tileVertically) {
        sprite->DrawTiled(element->imageIndex, x, y, element->xscale, element->yscale,
                          element->tileHorizontally, element->tileVertically, element->tileLeft,
                          element->tileTop, element->tileWidth, element->tileHeight,
                          uint32_t(element->blend), element->alpha);
        return;
    }
    sprite->Draw(element->imageIndex, x, y, element->xscale, element->yscale, element->angle,
                 uint32_t(element->blend), element->alpha);
}

void DrawTileElement(const GR_CullRect& cull, const RoomLayer* layer,
                     const LayerTileElement* tile) {
    if (!tile->visible) return;
    CSprite* sprite = Sprite_Get(tile->sprite);
    if (sprite == nullptr) return;
    const float x2 = tile->x + float(tile->width) * tile->xscale;
    const float y2 = tile->y + float(tile->height) * tile->yscale;
    if (cull.right < std::fmin(tile->x, x2) || cull.bottom < std::fmin(tile->y, y2) ||
        std::fmax(tile->x, x2) < cull.left || std::fmax(tile->y, y2) < cull.top)
        return;
    sprite->DrawPart(0.0f, float(tile->sourceLeft), float(tile->sourceTop), float(tile->width),
                     float(tile->height), layer->xoffset + tile->x, layer->yoffset + tile->y,
                     tile->xscale, tile->yscale, uint32_t(tile->blend), tile->alpha);
}

// Draws one element by kind; false stops the walk of the layer.
bool DrawElement(const GR_CullRect& cull, RoomLayer* layer, LayerElement* element) {
    switch (element->Kind()) {
        case LAYER_ELEMENT_BACKGROUND:
            Layer_DrawBackground(cull, layer, element);
            return true;
        case LAYER_ELEMENT_INSTANCE:
            return DrawInstanceElement(layer, static_cast<LayerInstanceElement*>(element));
        case LAYER_ELEMENT_SPRITE:
            DrawSpriteElement(layer, static_cast<LayerSpriteElement*>(element));
            return true;
        case LAYER_ELEMENT_TILEMAP:
            Tilemap_Draw(cull, layer, static_cast<LayerTilemapElement*>(element), 0.0f, 0.0f, 0.0f);
            return true;
        case LAYER_ELEMENT_PARTICLE_SYSTEM:
            ParticleElement_Draw(*static_cast<LayerParticleElement*>(element));
            return true;
        case LAYER_ELEMENT_TILE:
            DrawTileElement(cull, layer, static_cast<LayerTileElement*>(element));
            return true;
        case LAYER_ELEMENT_TEXT:
            Layer_DrawText(cull, layer, static_cast<LayerTextElement*>(element));
            return true;
        case LAYER_ELEMENT_SEQUENCE: {
            const RoomElementServices& services = Room_ElementServices();
            auto* sequence = static_cast<LayerSequenceElement*>(element);
            if (services.drawSequence != nullptr) {
                services.drawSequence(cull, layer, sequence);
            } else if (services.sequenceUpdate != nullptr) {
                services.sequenceUpdate(sequence, true);
            }
            return true;
        }
        default:
            return true;
    }
}

// The clip rectangle of UI-layer elements, applied only when it changes.
class ClipState {
public:
    explicit ClipState(const GfxIntRect& saved) : saved_(saved) {}
    void Apply(const RoomLayer* layer, const LayerElement* element) {
        if (!element->clip) {
            Release();
            return;
        }
        const float* c = element->clip.get();
        if (active_ && std::memcmp(c, rect_, sizeof rect_) == 0) return;
        float ox = 0.0f, oy = 0.0f;
        int vx = 0, vy = 0, vw = 0, vh = 0;
        GR_GetViewport(&vx, &vy, &vw, &vh);
        if (Room_Current != nullptr && Room_Current->enableViews) {
            ox = float(vx);
            oy = float(vy);
        }
        float x = c[0] + ox, y = c[1] + oy;
        float w = c[2] - c[0] + 1.0f, h = c[3] - c[1] + 1.0f;
        if (layer->layerClass == LAYER_CLASS_GUI) {
            // GUI units to window pixels through the GUI view matrix.
            const float x1 = View_ToBackBufferX(x, y), y1 = View_ToBackBufferY(x, y);
            const float x2 = View_ToBackBufferX(x + w, y + h), y2 = View_ToBackBufferY(x + w, y + h);
            x = x1;
            y = y1;
            w = x2 - x1;
            h = y2 - y1;
        }
        GR_FlushVerts();
        GR_SetScissor(int(x), int(y), int(w), int(h));
        std::memcpy(rect_, c, sizeof rect_);
        active_ = true;
    }
    void Release() {
        if (!active_) return;
        GR_FlushVerts();
        GR_SetScissor(saved_.x, saved_.y, saved_.width, saved_.height);
        active_ = false;
    }

private:
    GfxIntRect saved_;
    float rect_[4] = {};
    bool active_ = false;
};

}  // namespace

void Layer_SetShader(int32_t shader) {
    if (shader != -1) Shader_Select(shader);
}

void Layers_SetForcedDepth(bool force, float depth) {
    g_depthForced = force;
    g_forcedDepth = depth;
}
bool Layers_DepthForced() { return g_depthForced; }
float Layers_ForcedDepth() { return g_forcedDepth; }

void Draw_SetWindowColour(uint32_t colour) {
    g_windowColour = colour & 0xFFFFFF;
}
uint32_t Draw_GetWindowColour() {
    return g_windowColour;
}

void Draw_ClearTarget(uint32_t colour) {
    GR_Clear(0xFF000000u | (colour & 0xFFFFFF), 1.0f, 0, 1);
}

void Layers_Draw(const GR_CullRect& cull, int32_t mask) {
    CRoom* room = Room_Current;
    if (room == nullptr) return;
    const GfxIntRect savedScissor = GR_GetScissor();
    LayerWalk walk(room);
    walk.ForEach([&](RoomLayer* layer) {
        if (!layer->visible || (layer->layerClass & mask) == 0) return;
        const int32_t id = layer->id;
        SetLayerDepth(layer);
        layer->BeginViewSpace();
        const int32_t shader = layer->shader;
        Layer_SetShader(layer->shader);
        if (!RunLayerScript(walk, layer, true, EVENT_DRAW, DRAW_EVENT_NORMAL) ||
            !CallLayerEffect(walk, layer, "layer_begin", EVENT_DRAW, DRAW_EVENT_NORMAL)) {
            FilterHost_EndOpenPass();
            EndLayerShader(shader);
            return;
        }
        ClipState clip(savedScissor);
        LayerElementWalk elements(layer);
        while (LayerElement* element = elements.Next()) {
            if (!element->shown) continue;
            clip.Apply(layer, element);
            const bool more = DrawElement(cull, layer, element);
            if (!walk.Alive(layer, id)) {
                clip.Release();
                // Its filter's layer_end will not come.
                FilterHost_EndOpenPass();
                EndLayerShader(shader);
                return;
            }
            if (!more) break;
        }
        clip.Release();
        const bool alive = CallLayerEffect(walk, layer, "layer_end", EVENT_DRAW, DRAW_EVENT_NORMAL) &&
                           RunLayerScript(walk, layer, false, EVENT_DRAW, DRAW_EVENT_NORMAL);
        // A pass its layer_end did not end (the layer took another effect).
        FilterHost_EndOpenPass();
        EndLayerShader(shader);
        if (!alive) return;
        layer->EndViewSpace();
    });
    GR_FlushVerts();
}

void Layers_PerformDrawEvent(const GR_CullRect& rect, int32_t type, int32_t number, int32_t mask) {
    MakeCurrentCull(rect);
    CRoom* room = Room_Current;
    if (room == nullptr) return;
    CInstance* lone = nullptr;
    const EventShortcut shortcut = FindEventShortcut(type, number, &lone);
    if (shortcut == EventShortcut::kNothing) return;
    if (shortcut == EventShortcut::kLoneInstance) {
        RoomLayer* layer = room->FindLayerById(lone->layer);
        if (layer == nullptr || !layer->visible || (layer->layerClass & mask) == 0) return;
        const int32_t id = layer->id;
        const int32_t shader = layer->shader;
        layer->BeginViewSpace();
        Layer_SetShader(layer->shader);
        if (TakesEvent(lone, type, number)) {
            SetLayerDepth(layer);
            Perform_Event(lone, lone, type, number);
        }
        EndLayerShader(shader);
        if (room->FindLayerById(id) == layer) layer->EndViewSpace();
        return;
    }
    // Layer scripts run in this walk only once one can have been set.
    const bool scripts = Layer_ScriptInstance != nullptr;
    LayerWalk walk(room);
    walk.ForEach([&](RoomLayer* layer) {
        if (!layer->visible || (layer->layerClass & mask) == 0) return;
        const int32_t shader = layer->shader;
        layer->BeginViewSpace();
        Layer_SetShader(layer->shader);
        const bool alive = (!scripts || RunLayerScript(walk, layer, true, type, number)) &&
                           (SetLayerDepth(layer), CallLayerEffect(walk, layer, "layer_begin", type, number)) &&
                           PerformOnLayer(walk, layer, type, number, [] {}) &&
                           CallLayerEffect(walk, layer, "layer_end", type, number) &&
                           (!scripts || RunLayerScript(walk, layer, false, type, number));
        EndLayerShader(shader);
        if (alive) layer->EndViewSpace();
    });
}

bool Layers_PerformPreDraw(const GR_CullRect& rect, int32_t type, int32_t number, bool clearFirst) {
    MakeCurrentCull(rect);
    bool cleared = false;
    CRoom* room = Room_Current;
    if (room == nullptr) return false;
    auto clearOnce = [&] {
        if (!clearFirst || cleared) return;
        Draw_ClearTarget(g_windowColour);
        cleared = true;
    };
    CInstance* lone = nullptr;
    const EventShortcut shortcut = FindEventShortcut(type, number, &lone);
    if (shortcut == EventShortcut::kNothing) return false;
    if (shortcut == EventShortcut::kLoneInstance) {
        // No layer script can be set here: only the event itself.
        const RoomLayer* layer = room->FindLayerById(lone->layer);
        if (layer == nullptr || !layer->visible) return false;
        const int32_t shader = layer->shader;
        Layer_SetShader(layer->shader);
        if (TakesEvent(lone, type, number)) {
            clearOnce();
            Perform_Event(lone, lone, type, number);
        }
        EndLayerShader(shader);
        return cleared;
    }
    LayerWalk walk(room);
    walk.ForEach([&](RoomLayer* layer) {
        if (!layer->visible) return;
        const int32_t shader = layer->shader;
        Layer_SetShader(layer->shader);
        if (RunLayerScript(walk, layer, true, type, number) && PerformOnLayer(walk, layer, type, number, clearOnce))
            RunLayerScript(walk, layer, false, type, number);
        EndLayerShader(shader);
    });
    return cleared;
}

void Layer_DrawBackground(const GR_CullRect& cull, RoomLayer* layer, LayerElement* element) {
    const LayerBackground* bg = static_cast<LayerBackgroundElement*>(element)->background.get();
    if (bg == nullptr || !bg->visible) return;
    if (CSprite* sprite = Sprite_Get(bg->sprite)) {
        float xscale = bg->xscale, yscale = bg->yscale;
        if (bg->stretch && Room_Current != nullptr) {
            xscale = float(Room_Current->width) / float(sprite->width);
            yscale = float(Room_Current->height) / float(sprite->height);
        }
        if (sprite->nineSlice != nullptr && sprite->nineSlice->enabled)
            Core_RaiseError("Background can't draw sprites that have nine-slice drawing enabled\n");
        const int32_t originX = sprite->originX, originY = sprite->originY;
        sprite->originX = sprite->originY = 0;
        sprite->DrawTiled(std::trunc(bg->imageIndex), layer->xoffset, layer->yoffset, xscale,
                          yscale, bg->htiled, bg->vtiled, cull.left, cull.top,
                          cull.right - cull.left, cull.bottom - cull.top, uint32_t(bg->blend),
                          bg->alpha);
        sprite->originX = originX;
        sprite->originY = originY;
        return;
    }
    // No sprite: the colour fills the viewport, whatever the view shows.
    Matrix4 world, view, projection;
    GR_GetMatrix(MATRIX_WORLD, &world);
    GR_GetMatrix(MATRIX_VIEW, &view);
    GR_GetMatrix(MATRIX_PROJECTION, &projection);
    const Matrix4 identity = Matrix_Identity();
    GR_SetMatrices(&identity, &identity, &identity);
    RenderStateManager::PushState();
    RenderStateManager::SetRenderState(RS_CULLMODE, 0);
    RenderStateManager::SetRenderState(RS_FOGENABLE, 0);
    const float scaled = std::trunc(bg->alpha * 255.0f);
    const uint32_t alpha = scaled < 0.0f ? 0u : scaled > 255.0f ? 255u : uint32_t(scaled);
    const uint32_t colour = (uint32_t(bg->blend) & 0xFFFFFF) | (alpha << 24);
    // A user shader samples its base texture: the quad then carries
    // texture coordinates over the white texture.
    if (GPUTexture* white = GR_WhiteTexture(); white != nullptr && Shader_Current() != nullptr) {
        struct V24 {
            float u, v;
            uint32_t colour;
            float x, y, z;
        };
        const V24 quad[4] = {{0, 0, colour, -1, -1, 1}, {0, 1, colour, -1, 1, 1}, {1, 0, colour, 1, -1, 1},
                             {1, 1, colour, 1, 1, 1}};
        if (auto* out = static_cast<V24*>(GR_AllocVerts(PRIM_TRIANGLESTRIP, white, 24, 4))) {
            for (int i = 0; i < 4; ++i) out[i] = quad[i];
        }
    } else {
        struct V16 {
            float x, y, z;
            uint32_t colour;
        };
        const V16 quad[4] = {
            {-1, -1, 1, colour}, {-1, 1, 1, colour}, {1, -1, 1, colour}, {1, 1, 1, colour}};
        if (auto* out = static_cast<V16*>(GR_AllocVerts(PRIM_TRIANGLESTRIP, nullptr, 16, 4))) {
            for (int i = 0; i < 4; ++i) out[i] = quad[i];
        }
    }
    GR_FlushVerts();
    GR_SetMatrices(&world, &view, &projection);
    RenderStateManager::PopState(true);
}
