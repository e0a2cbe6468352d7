// Copying a room asset's layers and elements into a running room. Elements
// keep their ids; tile maps are decoded from the game data into cells of
// their own; texts and names in the game data are shared, others copied.
#include <cstring>

#include "runner/room/layer_effects.h"
#include "runner/room/layer_scripts.h"
#include "runner/room/room.h"

namespace {

// The text must not be null. The extra byte carries the terminator along.
std::unique_ptr<char[]> CopyText(const char* text) {
    const size_t length = std::strlen(text);
    auto copy = std::make_unique<char[]>(length + 1);
    std::memcpy(copy.get(), text, length + 1);
    return copy;
}

// Copies the placement every drawn element kind shares: position, scale,
// rotation, colour and alpha.
template <typename Element>
void CopyPlacement(Element* e, const Element* s) {
    // The template goes by field names, so a kind can use it only if it has all seven. Backgrounds
    // and tile maps do not go through it.
    e->x = s->x;
    e->y = s->y;
    e->xscale = s->xscale;
    e->yscale = s->yscale;
    e->angle = s->angle;
    e->blend = s->blend;
    e->alpha = s->alpha;
}

// Copies only what belongs to the kind. The id, name, shown flag and elementDepth are filled in by
// CopyLayersFrom, which also skips the element when null comes back for an unknown kind or an
// empty background.
LayerElement* CopyElement(const LayerElement* from) {
    switch (from->Kind()) {
        case LAYER_ELEMENT_BACKGROUND: {
            const auto* s = static_cast<const LayerBackgroundElement*>(from);
            // Tested before the allocation, so that no pool element is left over when there is
            // nothing to copy.
            if (!s->background) return nullptr;
            auto* e = static_cast<LayerBackgroundElement*>(ElementPool_Alloc(LAYER_ELEMENT_BACKGROUND));
            e->background = std::make_unique<LayerBackground>(*s->background);
            return e;
        }
        case LAYER_ELEMENT_INSTANCE: {
            auto* e = static_cast<LayerInstanceElement*>(ElementPool_Alloc(LAYER_ELEMENT_INSTANCE));
            // Only the id is taken over. The copy does not receive the source's instance pointer,
            // so it has to be bound to an instance of the running room separately.
            e->instanceId = static_cast<const LayerInstanceElement*>(from)->instanceId;
            return e;
        }
        case LAYER_ELEMENT_SPRITE: {
            const auto* s = static_cast<const LayerSpriteElement*>(from);
            auto* e = static_cast<LayerSpriteElement*>(ElementPool_Alloc(LAYER_ELEMENT_SPRITE));
            e->sprite = s->sprite;
            e->imageIndex = s->imageIndex;
            // The head position starts from the image index and not from the source's own head
            // position, just as LoadAssets sets both from one value.
            e->sequenceHeadPosition = s->imageIndex;
            e->imageSpeed = s->imageSpeed;
            e->speedType = s->speedType;
            CopyPlacement(e, s);
            e->tileLeft = s->tileLeft;
            e->tileTop = s->tileTop;
            e->tileWidth = s->tileWidth;
            e->tileHeight = s->tileHeight;
            return e;
        }
        case LAYER_ELEMENT_PARTICLE_SYSTEM: {
            auto* e = static_cast<LayerParticleElement*>(ElementPool_Alloc(LAYER_ELEMENT_PARTICLE_SYSTEM));
            const auto* s = static_cast<const LayerParticleElement*>(from);
            e->systemId = s->systemId;
            e->asset = s->asset;
            CopyPlacement(e, s);
            return e;
        }
        case LAYER_ELEMENT_TILE: {
            auto* e = static_cast<LayerTileElement*>(ElementPool_Alloc(LAYER_ELEMENT_TILE));
            const auto* s = static_cast<const LayerTileElement*>(from);
            e->visible = s->visible;
            e->sprite = s->sprite;
            CopyPlacement(e, s);
            e->width = s->width;
            e->height = s->height;
            e->sourceLeft = s->sourceLeft;
            e->sourceTop = s->sourceTop;
            return e;
        }
        case LAYER_ELEMENT_SEQUENCE: {
            auto* e = static_cast<LayerSequenceElement*>(ElementPool_Alloc(LAYER_ELEMENT_SEQUENCE));
            const auto* s = static_cast<const LayerSequenceElement*>(from);
            e->sequence = s->sequence;
            e->sequenceInstanceId = s->sequenceInstanceId;
            e->speedScale = s->speedScale;
            e->speedType = s->speedType;
            CopyPlacement(e, s);
            e->headPosition = s->headPosition;
            e->changeMask = s->changeMask;
            return e;
        }
        case LAYER_ELEMENT_TILEMAP: {
            auto* e = static_cast<LayerTilemapElement*>(ElementPool_Alloc(LAYER_ELEMENT_TILEMAP));
            const auto* s = static_cast<const LayerTilemapElement*>(from);
            e->tileSet = s->tileSet;
            e->x = s->x;
            e->y = s->y;
            e->width = s->width;
            e->height = s->height;
            e->animationFrame = s->animationFrame;
            // The product is formed in 32 bits. LoadLayer refuses maps of more than INT32_MAX
            // cells, which keeps it in range for loaded assets.
            const int32_t count = s->width * s->height;
            // An asset read by LoadLayer holds only a pointer to its coded cells, so this is where
            // they are expanded. `codedBytes` may reach far beyond the map's own stream; decoding
            // ends once `count` cells are filled.
            if (s->coded != nullptr) {
                e->cells.resize(size_t(count));
                Tilemap_DecodeRLE(s->coded, s->codedBytes, e->cells.data(), count);
            } else {
                e->cells = s->cells;
                // The source's own cells may differ in number from width times height. Extra ones
                // are cut and absent ones become 0, so the size always matches the map.
                e->cells.resize(size_t(count), 0);
            }
            return e;
        }
        case LAYER_ELEMENT_TEXT: {
            auto* e = static_cast<LayerTextElement*>(ElementPool_Alloc(LAYER_ELEMENT_TEXT));
            const auto* s = static_cast<const LayerTextElement*>(from);
            CopyPlacement(e, s);
            e->font = s->font;
            e->xorigin = s->xorigin;
            e->yorigin = s->yorigin;
            e->origin = s->origin;
            // Text inside the game data can be shared, as the element does not own it. Any other
            // text could go away with the source, so the copy owns it in `textCopy`, and `text`
            // points into that buffer and is valid only as long as the buffer is.
            if (s->text == nullptr || DataFile_ContainsPointer(s->text)) {
                e->text = s->text;
            } else {
                e->textCopy = CopyText(s->text);
                e->text = e->textCopy.get();
            }
            e->halign = s->halign;
            e->valign = s->valign;
            e->charSpacing = s->charSpacing;
            e->lineSpacing = s->lineSpacing;
            e->paragraphSpacing = s->paragraphSpacing;
            e->frameWidth = s->frameWidth;
            e->frameHeight = s->frameHeight;
            e->wrap = s->wrap;
            e->wrapMode = s->wrapMode;
            return e;
        }
        default:
            return nullptr;
    }
}

}  // namespace

// Replaces whatever layers the room had. Layer and element ids are taken over unchanged, so an id
// found in the asset also finds its counterpart in the copy.
void CRoom::CopyLayersFrom(const CRoom& source) {
    ClearLayers();
    // The three maps start over at their current capacity, because LinkElement and AppendLayer
    // enter every copied id again below.
    layerMap.Init(layerMap.Capacity());
    elementMap.Init(elementMap.Capacity());
    instanceElementMap.Init(instanceElementMap.Capacity());
    ClearFxLayerIds();
    for (const RoomLayer* from = source.firstLayer; from; from = from->next) {
        RoomLayer* layer = LayerPool_Alloc();
        layer->id = from->id;
        layer->depth = from->depth;
        // Needed before the elements are linked, since LinkElement picks its ordering rule by the
        // layer's class.
        layer->layerClass = from->layerClass;
        layer->xoffset = from->xoffset;
        layer->yoffset = from->yoffset;
        layer->hspeed = from->hspeed;
        layer->vspeed = from->vspeed;
        layer->visible = from->visible;
        // Through the setters: a method is then owned by the layer's proxy,
        // so the collector keeps it while the copy holds it.
        layer->SetBeginScript(&from->beginScript);
        layer->SetEndScript(&from->endScript);
        // Has to follow both setters, as it asks about the scripts they have just stored.
        if (layer->HasBeginScript() || layer->HasEndScript()) Layer_EnsureScriptInstance();
        layer->effectEnabled = from->effectEnabled;
        layer->effectToBeEnabled = from->effectToBeEnabled;
        Layer_SetEffect(layer, &from->effect);
        layer->shader = from->shader;
        // A deep copy, so that changing the effect parameters in the running room leaves the
        // asset's own untouched.
        if (from->effectInfo) layer->effectInfo = std::make_unique<LayerEffectInfo>(*from->effectInfo);
        // Follows the same ownership rule as element texts: names in the game data are shared,
        // others are duplicated for this layer.
        if (from->name == nullptr || DataFile_ContainsPointer(from->name)) {
            layer->name = from->name;
        } else {
            layer->SetNameCopy(from->name);
        }
        for (const LayerElement* element = from->first; element; element = element->next) {
            LayerElement* copy = CopyElement(element);
            if (copy == nullptr) continue;
            // The id and elementDepth must be in place before LinkElement, which uses them as map
            // key and sort value.
            copy->id = element->id;
            copy->name = element->name;
            copy->shown = element->shown;
            copy->elementDepth = element->elementDepth;
            // Linked by the ordering rules, not appended. In a room-class layer each instance goes
            // to the front, so a source list of 3, 2, 1 comes out as 1, 2, 3. In layers of other
            // classes a list already in descending elementDepth keeps its order.
            LinkElement(layer, copy, false);
        }
        // Appending keeps the source's layer order without sorting again. The layer joins the list
        // with its elements already linked, which works because LinkElement needs only the layer
        // itself.
        AppendLayer(layer);
        if (IsEffectInstance(&layer->effect)) AddFxLayerId(layer->id);
    }
}
