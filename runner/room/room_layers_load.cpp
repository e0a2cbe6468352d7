// Reading a room asset's layer records and their elements from the game
// data, and the run-length decoder of tile-map cells.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runner/core/string_parse.h"
#include "runner/room/room.h"
#include "runner/room/room_data.h"
#include "runner/vm/console.h"

namespace {

// Layer types of a layer record.
constexpr int32_t kLayerBackground = 1, kLayerInstances = 2, kLayerAssets = 3, kLayerTilemap = 4,
                  kLayerEffect = 6;
// Twelve words of four bytes, read one by one in LoadLayer. The effect entries follow directly,
// and the data of the layer's type comes after them.
constexpr uint32_t kLayerHeadSize = 0x30;
// Three words: the value type, the offset of the parameter name and the offset of the value text.
constexpr uint32_t kEffectEntrySize = 12;
constexpr uint32_t kBackgroundDataSize = 40;
// Five words, each the offset of one item list.
constexpr uint32_t kAssetListsSize = 20;
// Tile set, width and height; the coded cells start right behind.
constexpr uint32_t kTilemapHeadSize = 12;
// The largest of these, 80 bytes, fills the 20-word buffer in LoadAssets exactly. A bigger item
// needs a bigger buffer there.
constexpr uint32_t kLegacyTileSize = 48, kSpriteSize = 44, kParticleSize = 36, kTextSize = 80;
// The most cells a coded stream can yield per byte: a repeat run makes 128
// cells from 5 bytes.
constexpr uint64_t kMostCellsPer5Bytes = 128;

// The four colour components of a "#RRGGBBAA"-style text, low byte first.
void ColourValues(const char* text, float out[4]) {
    // Null text or text without a leading '#' leaves all four values at 0. "#FF8000FF" parses to
    // 0xFF8000FF and gives 1.0, 0.0, 0.502, 1.0, the last digit pair coming first.
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    if (text == nullptr || text[0] != '#') return;
    char hex[16];
    // The buffer takes at most 13 characters after the "0x"; snprintf cuts longer text and still
    // terminates it.
    std::snprintf(hex, sizeof hex, "0x%s", text + 1);
    // Only the low 32 bits are kept. Six digits leave the top byte 0, so "#FF8000" ends with a
    // fourth value of 0.
    const auto v = static_cast<uint32_t>(std::strtoull(hex, nullptr, 16));
    out[0] = float(v & 0xFF) / 255.0f;
    out[1] = float((v >> 8) & 0xFF) / 255.0f;
    out[2] = float((v >> 16) & 0xFF) / 255.0f;
    out[3] = float(v >> 24) / 255.0f;
}

}  // namespace

// Each run starts with a control byte. With the top bit set, the low seven bits plus one say how
// often the next word is repeated; otherwise they say how many separate words follow. So 0x82 and
// one word fill three cells, while 0x02 is followed by two words for two cells. The return value
// counts the cells that came from the stream, without the zero fill.
int32_t Tilemap_DecodeRLE(const uint8_t* source, size_t sourceBytes, uint32_t* destination, int32_t count) {
    int32_t written = 0;
    size_t at = 0;
    // Builds the little-endian word byte by byte, so the position needs no alignment. It checks no
    // bounds: its callers first make sure that four bytes are left.
    auto word = [&](size_t pos) {
        return uint32_t(source[pos]) | uint32_t(source[pos + 1]) << 8 | uint32_t(source[pos + 2]) << 16 |
               uint32_t(source[pos + 3]) << 24;
    };
    // A run that would pass the expected count or the end of the stream is
    // cut there, so a corrupt stream never writes outside the cells.
    while (written < count && at < sourceBytes) {
        const uint8_t control = source[at++];
        if (control & 0x80) {
            // `at` never passes `sourceBytes`, so the subtraction cannot wrap. A repeat run
            // without its full word ends the decoding.
            if (sourceBytes - at < 4) break;
            const uint32_t value = word(at);
            at += 4;
            // The added one means that 0x80 makes one cell and 0xFF makes 128.
            for (int32_t n = (control & 0x7F) + 1; n > 0 && written < count; --n) destination[written++] = value;
        } else {
            // A control byte of 0 makes no cells and uses up only itself.
            for (int32_t n = control & 0x7F; n > 0 && written < count; --n) {
                if (sourceBytes - at < 4) {
                    // The break leaves only the inner loop; moving `at` to the end stops the outer
                    // one as well.
                    at = sourceBytes;
                    break;
                }
                destination[written++] = word(at);
                at += 4;
            }
        }
    }
    // Cells that a short stream did not reach become 0, so the whole destination is defined.
    for (int32_t i = written; i < count; ++i) destination[i] = 0;
    // Only a short stream is reported. Bytes left over once the cells are full are normal, because
    // LoadLayer hands over everything up to the end of the file.
    if (written != count) {
        g_pDebugConsole->Output("size mismatch got %d expected %d - sz=%d\n", written, count, count - written);
    }
    return written;
}

// An offset of 0 means a room without layers and counts as success. After a failure the layers
// read so far stay in the room for its owner to clear.
bool CRoom::LoadLayers(RoomDataReader& data, uint32_t list) {
    uint32_t count = 0;
    if (list == 0) return true;
    if (!data.List(list, &count, "layer", true)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t record = 0;
        // The list starts with its count, so record offset i lies at list + 4 + 4 * i: the third
        // one at list + 12.
        data.U32(uint64_t(list) + 4 + 4 * i, &record);
        if (!LoadLayer(data, record)) return false;
    }
    return true;
}

// Turns a flat table of entries into parameters, joining neighbouring entries of one name into a
// single parameter with several values. The layer receives the result only at the end, so after a
// failure it has no half-read effect info.
bool CRoom::LoadEffectInfo(RoomDataReader& data, RoomLayer* layer, uint32_t typeNameAt, uint32_t count,
                           uint32_t at) {
    const char* typeName = nullptr;
    if (!data.Text(typeNameAt, &typeName, "effect type")) return false;
    auto info = std::make_unique<LayerEffectInfo>();
    info->typeName = typeName;
    // Holds for effects attached to layers of other types; LoadLayer sets it back to false for an
    // effect layer.
    info->singleLayerOnly = true;
    uint32_t runName = 0;
    // Needed beside `runName` because a first entry with name offset 0 would otherwise look like
    // the continuation of a run, and `params.back()` would be called on an empty list.
    bool inRun = false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t entry = uint64_t(at) + uint64_t(i) * kEffectEntrySize;
        int32_t type = 0;
        uint32_t nameAt = 0, valueAt = 0;
        const char* nameText = nullptr;
        const char* value = nullptr;
        if (!data.S32(entry, &type) || !data.U32(entry + 4, &nameAt) || !data.U32(entry + 8, &valueAt) ||
            !data.Text(nameAt, &nameText, "effect parameter name") ||
            !data.Text(valueAt, &value, "effect parameter value") ||
            !data.Take(kEffectEntrySize / 4, "effect parameter") ||
            !data.TakeText(nameText, "effect parameter name") ||
            !data.TakeText(value, "effect parameter value")) {
            return false;
        }
        // The searches and parsers below need a real string, so an absent value is treated as an
        // empty one.
        if (value == nullptr) value = "";
        // Texture files named by a parameter are not loaded here.
        if (std::strstr(value, ".png") || std::strstr(value, ".jpg")) continue;
        // A skipped entry leaves the run as it is, so a later entry with the same name offset
        // still joins the parameter before it.
        if (type < 0 || type > 2) continue;
        // Names are compared by offset, not by text. Three type 0 entries sharing a name offset,
        // with the values "1", "2" and "3", make one parameter with the floats 1, 2, 3.
        if (!inRun || nameAt != runName) {
            LayerEffectParam param;
            param.name = nameText ? nameText : "";
            // The first entry of a run fixes the kind of the parameter. Types 0 and 1 both store
            // floats, type 2 stores texts.
            param.type = type == 2 ? EFFECT_PARAM_TEXT : EFFECT_PARAM_FLOAT;
            info->params.push_back(std::move(param));
            runName = nameAt;
            inRun = true;
        }
        LayerEffectParam& param = info->params.back();
        // An entry whose type does not fit the kind its run began with adds nothing, so a
        // parameter never mixes texts and floats.
        if (type == 2) {
            if (param.type == EFFECT_PARAM_TEXT) param.texts.emplace_back(value);
        } else if (param.type == EFFECT_PARAM_FLOAT) {
            if (type == 0) {
                double number = 0.0;
                // A value that cannot be parsed still adds a 0, which keeps the later values of
                // the parameter at their positions.
                if (!String_ParseNumber(value, &number)) number = 0.0;
                param.floats.push_back(float(number));
            } else {
                float colour[4];
                ColourValues(value, colour);
                // One colour entry adds four floats, so two colours under one name make eight.
                param.floats.insert(param.floats.end(), colour, colour + 4);
            }
        }
    }
    layer->effectInfo = std::move(info);
    return true;
}

// Reads the fixed head, links the layer into the room, then reads the effect entries and the data
// of the layer's type. A false return can leave the layer in the room with only part of its
// elements.
bool CRoom::LoadLayer(RoomDataReader& data, uint32_t record) {
    if (!data.Record(record, kLayerHeadSize, "layer record")) return false;
    uint32_t nameAt = 0, effectTypeAt = 0, visibleWord = 0, effectWord = 0;
    int32_t id = 0, type = 0, depth = 0, paramCount = 0;
    float xoffset = 0, yoffset = 0, hspeed = 0, vspeed = 0;
    const char* layerName = nullptr;
    data.U32(record + 0x00, &nameAt);
    data.S32(record + 0x04, &id);
    data.S32(record + 0x08, &type);
    data.S32(record + 0x0C, &depth);
    data.F32(record + 0x10, &xoffset);
    data.F32(record + 0x14, &yoffset);
    data.F32(record + 0x18, &hspeed);
    data.F32(record + 0x1C, &vspeed);
    data.U32(record + 0x20, &visibleWord);
    data.U32(record + 0x24, &effectWord);
    data.U32(record + 0x28, &effectTypeAt);
    data.S32(record + 0x2C, &paramCount);
    if (!data.Text(nameAt, &layerName, "layer name")) return false;
    // The sign is tested first, because a negative count turned into an unsigned one would be
    // huge. The size is computed in 64 bits, so a large count cannot wrap round to a small one.
    if (paramCount < 0 || !data.Contains(uint64_t(record) + kLayerHeadSize, uint64_t(paramCount) * kEffectEntrySize)) {
        return data.Fail("layer %d: %d effect parameters run past the end of the file", id, paramCount);
    }

    // The layer goes into the room first, so that a failure further on leaves
    // a room that its owner can clear like any other.
    RoomLayer* layer = LayerPool_Alloc();
    // The pointer is kept without a copy, and background and tile map elements below share it, so
    // the text must outlive them all.
    layer->name = layerName;
    layer->id = id;
    layer->depth = depth;
    layer->xoffset = xoffset;
    layer->yoffset = yoffset;
    layer->hspeed = hspeed;
    layer->vspeed = vspeed;
    layer->visible = visibleWord != 0;
    layer->effectEnabled = layer->effectToBeEnabled = effectWord != 0;
    // The id and depth have to be set by now: one is the map key, the other decides the place in
    // the list.
    InsertLayer(layer);
    Room_SetHighestDataLayerId(id);

    const uint32_t paramsAt = record + kLayerHeadSize;
    // A type name offset of 0 means that the layer has no effect. Its entries are then not read,
    // but the offset below still steps over them.
    if (effectTypeAt != 0 && !LoadEffectInfo(data, layer, effectTypeAt, uint32_t(paramCount), paramsAt)) return false;
    // With two effect entries the type data starts 24 bytes after the end of the head.
    const uint64_t typeData = uint64_t(paramsAt) + uint64_t(paramCount) * kEffectEntrySize;

    switch (type) {
        case kLayerBackground: {
            if (!data.Record(typeData, kBackgroundDataSize, "background layer data")) return false;
            uint32_t w[10];
            for (uint32_t k = 0; k < 10; ++k) data.U32(typeData + 4 * k, &w[k]);
            auto* element = static_cast<LayerBackgroundElement*>(ElementPool_Alloc(LAYER_ELEMENT_BACKGROUND));
            element->background = std::make_unique<LayerBackground>();
            LayerBackground& b = *element->background;
            b.visible = w[0] != 0;
            b.reserved = w[1] != 0;
            b.sprite = int32_t(w[2]);
            b.htiled = w[3] != 0;
            b.vtiled = w[4] != 0;
            b.stretch = w[5] != 0;
            Layer_SplitColour(w[6], &b.blend, &b.alpha);
            // Words 7 and 8 are floats, so they are read again from their byte offsets 0x1C and
            // 0x20 instead of being converted from `w`.
            data.F32(typeData + 0x1C, &b.imageIndex);
            data.F32(typeData + 0x20, &b.imageSpeed);
            b.speedType = int32_t(w[9]);
            element->name = layer->name;
            element->id = Layer_NextElementId();
            LinkElement(layer, element, false);
            break;
        }
        case kLayerInstances: {
            int32_t n = 0;
            if (!data.S32(typeData, &n)) return false;
            // A count of 0 or less passes both checks and leaves the layer without elements.
            if (n > 0 && !data.Contains(typeData + 4, uint64_t(n) * 4)) {
                return data.Fail("layer %d: %d instance ids run past the end of the file", id, n);
            }
            if (n > 0 && !data.Take(uint32_t(n), "instance layer")) return false;
            for (int32_t i = 0; i < n; ++i) {
                auto* element = static_cast<LayerInstanceElement*>(ElementPool_Alloc(LAYER_ELEMENT_INSTANCE));
                // The instance id must be read before LinkElement, which also enters the element
                // under that id.
                data.S32(typeData + 4 + 4 * uint64_t(i), &element->instanceId);
                element->id = Layer_NextElementId();
                LinkElement(layer, element, false);
            }
            break;
        }
        case kLayerAssets:
            // The five offsets must lie inside the file before LoadAssets reads them, as it does
            // not check those reads itself.
            if (!data.Record(typeData, kAssetListsSize, "asset layer data") || !LoadAssets(data, layer, uint32_t(typeData))) {
                return false;
            }
            break;
        case kLayerTilemap: {
            if (!data.Record(typeData, kTilemapHeadSize, "tile map layer data")) return false;
            int32_t tileSet = 0, w = 0, h = 0;
            data.S32(typeData, &tileSet);
            data.S32(typeData + 4, &w);
            data.S32(typeData + 8, &h);
            // A negative tile set means that there is no map. The layer stays, without an element,
            // and the size is not checked.
            if (tileSet < 0) break;
            const uint64_t cellsAt = typeData + kTilemapHeadSize;
            // The record holds no length for the coded cells, so the rest of the file serves as
            // their upper bound.
            const uint64_t bytes = data.Size() - cellsAt;
            // More cells than the rest of the file could code can only be a
            // corrupt record; refusing it keeps copies from allocating for it.
            if (w < 0 || h < 0 || uint64_t(w) * uint64_t(h) > bytes / 5 * kMostCellsPer5Bytes ||
                uint64_t(w) * uint64_t(h) > uint64_t(INT32_MAX)) {
                // With 100 bytes left, at most 100 / 5 * 128 = 2560 cells are possible, so a map
                // of 60 x 50 = 3000 is refused. The second limit keeps the product within the
                // int32_t that CopyElement computes it in.
                return data.Fail("layer %d: a tile map of %d x %d cells does not fit its data", id, w, h);
            }
            // The fewest coded bytes its cells take, in words.
            if (!data.Take(uint64_t(w) * uint64_t(h) / kMostCellsPer5Bytes * 5 / 4, "tile map layer")) return false;
            auto* element = static_cast<LayerTilemapElement*>(ElementPool_Alloc(LAYER_ELEMENT_TILEMAP));
            element->tileSet = tileSet;
            element->width = w;
            element->height = h;
            // Nothing is decoded here. The element points into the file image, which must stay in
            // memory while rooms are built from this asset, and CopyElement expands the cells for
            // each running room.
            element->coded = data.Image() + cellsAt;
            element->codedBytes = uint32_t(bytes);
            element->name = layer->name;
            element->id = Layer_NextElementId();
            LinkElement(layer, element, false);
            break;
        }
        case kLayerEffect:
            // There is no info to change when the record names no effect type.
            if (layer->effectInfo) layer->effectInfo->singleLayerOnly = false;
            break;
        // A layer of an unknown type is kept without elements and does not make the load fail.
        default:
            break;
    }
    return true;
}

// Works through five lists in a fixed order: tiles, sprites, sequences, particle systems, texts.
// Each item is read whole into a word buffer, turned into an element of its kind, then given its
// name and id and linked by the shared lines at the end of the loop.
bool CRoom::LoadAssets(RoomDataReader& data, RoomLayer* layer, uint32_t at) {
    uint32_t lists[5];
    for (uint32_t k = 0; k < 5; ++k) data.U32(uint64_t(at) + 4 * k, &lists[k]);
    // The entries here and in `kWhat` share their index with the offsets in `lists` and the cases
    // of the switch, so a change to the order has to be made in all four.
    static const uint32_t kItemSize[5] = {kLegacyTileSize, kSpriteSize, kSpriteSize, kParticleSize, kTextSize};
    static const char* const kWhat[5] = {"tile", "sprite", "sequence", "particle system", "text item"};
    for (uint32_t k = 0; k < 5; ++k) {
        uint32_t count = 0;
        if (!data.List(lists[k], &count, kWhat[k], true)) return false;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t item = 0;
            data.U32(uint64_t(lists[k]) + 4 + 4 * i, &item);
            if (!data.Record(item, kItemSize[k], kWhat[k])) return false;
            // Starts zeroed, since all kinds but texts fill only part of it. A sprite of 44 bytes
            // sets words 0 to 10.
            uint32_t w[20] = {};
            for (uint32_t f = 0; f < kItemSize[k] / 4; ++f) data.U32(uint64_t(item) + 4 * f, &w[f]);
            // Takes a byte offset, unlike the plain `w[...]` reads that take a word index:
            // real(0x24) reads w[9]. The bits are copied as they are, where a cast would convert
            // the number.
            auto real = [&w](uint32_t field) {
                float value;
                std::memcpy(&value, &w[field / 4], sizeof value);
                return value;
            };
            // Stays null for tiles, whose case reads no name.
            const char* itemName = nullptr;
            LayerElement* made = nullptr;
            switch (k) {
                case 0: {
                    auto* e = static_cast<LayerTileElement*>(ElementPool_Alloc(LAYER_ELEMENT_TILE));
                    // Neither the visibility nor the angle is read from the tile item, so both get
                    // fixed values.
                    e->visible = true;
                    e->angle = 0.0f;
                    e->x = float(int32_t(w[0]));
                    e->y = float(int32_t(w[1]));
                    e->sprite = int32_t(w[2]);
                    e->sourceLeft = int32_t(w[3]);
                    e->sourceTop = int32_t(w[4]);
                    e->width = int32_t(w[5]);
                    e->height = int32_t(w[6]);
                    e->xscale = real(0x24);
                    e->yscale = real(0x28);
                    Layer_SplitColour(w[11], &e->blend, &e->alpha);
                    made = e;
                    break;
                }
                case 1: {
                    // The text is checked before the element is allocated, here and in the cases
                    // below, so a failure leaves no element that belongs to no layer.
                    if (!data.Text(w[0], &itemName, "sprite name")) return false;
                    auto* e = static_cast<LayerSpriteElement*>(ElementPool_Alloc(LAYER_ELEMENT_SPRITE));
                    e->sprite = int32_t(w[1]);
                    // Positions are stored as signed integers. The cast to int32_t comes first so
                    // that 0xFFFFFFF6 becomes -10 and not a huge positive number.
                    e->x = float(int32_t(w[2]));
                    e->y = float(int32_t(w[3]));
                    e->xscale = real(0x10);
                    e->yscale = real(0x14);
                    Layer_SplitColour(w[6], &e->blend, &e->alpha);
                    e->imageSpeed = real(0x1C);
                    e->speedType = int32_t(w[8]);
                    // One stored value sets both fields, and CopyElement keeps them equal in the
                    // copy.
                    e->imageIndex = e->sequenceHeadPosition = real(0x24);
                    e->angle = real(0x28);
                    made = e;
                    break;
                }
                case 2: {
                    if (!data.Text(w[0], &itemName, "sequence name")) return false;
                    auto* e = static_cast<LayerSequenceElement*>(ElementPool_Alloc(LAYER_ELEMENT_SEQUENCE));
                    // A sequence item has the same layout as a sprite item, but its word 7 is the
                    // speed scale and word 9 the head position.
                    e->sequence = int32_t(w[1]);
                    e->x = float(int32_t(w[2]));
                    e->y = float(int32_t(w[3]));
                    e->xscale = real(0x10);
                    e->yscale = real(0x14);
                    Layer_SplitColour(w[6], &e->blend, &e->alpha);
                    e->speedScale = real(0x1C);
                    e->speedType = int32_t(w[8]);
                    e->headPosition = real(0x24);
                    e->angle = real(0x28);
                    made = e;
                    break;
                }
                case 3: {
                    if (!data.Text(w[0], &itemName, "particle system name")) return false;
                    auto* e = static_cast<LayerParticleElement*>(ElementPool_Alloc(LAYER_ELEMENT_PARTICLE_SYSTEM));
                    // From here on the fields lie one word later than in a sprite item, because a
                    // particle item has two ids before its position.
                    e->systemId = int32_t(w[1]);
                    e->asset = int32_t(w[2]);
                    e->x = float(int32_t(w[3]));
                    e->y = float(int32_t(w[4]));
                    e->xscale = real(0x14);
                    e->yscale = real(0x18);
                    Layer_SplitColour(w[7], &e->blend, &e->alpha);
                    e->angle = real(0x20);
                    made = e;
                    break;
                }
                default: {
                    const char* text = nullptr;
                    // Both texts are resolved before the allocation, as either can fail.
                    if (!data.Text(w[0], &itemName, "text item name") || !data.Text(w[10], &text, "text item text")) {
                        return false;
                    }
                    auto* e = static_cast<LayerTextElement*>(ElementPool_Alloc(LAYER_ELEMENT_TEXT));
                    e->x = float(int32_t(w[1]));
                    e->y = float(int32_t(w[2]));
                    e->font = int32_t(w[3]);
                    e->xscale = real(0x10);
                    e->yscale = real(0x14);
                    e->angle = real(0x18);
                    Layer_SplitColour(w[7], &e->blend, &e->alpha);
                    e->xorigin = real(0x20);
                    e->yorigin = real(0x24);
                    // Points at the text that the reader returned; `textCopy` is not used on this
                    // path.
                    e->text = text;
                    // Both alignments are packed into one word, the horizontal in the lowest byte:
                    // 0x0201 gives halign 1 and valign 2.
                    e->halign = uint8_t(w[11] & 0xFF);
                    e->valign = uint8_t((w[11] >> 8) & 0xFF);
                    e->charSpacing = real(0x30);
                    e->lineSpacing = real(0x34);
                    e->paragraphSpacing = real(0x38);
                    e->frameWidth = real(0x3C);
                    e->frameHeight = real(0x40);
                    e->wrap = w[17] != 0;
                    e->wrapMode = int32_t(w[18]);
                    e->origin = int32_t(w[19]);
                    made = e;
                    break;
                }
            }
            // Each case has set `made` by now. The id has to be assigned before LinkElement, which
            // uses it as the map key.
            made->name = itemName;
            made->id = Layer_NextElementId();
            LinkElement(layer, made, false);
        }
    }
    return true;
}

// The low 24 bits are the colour and the top byte is the alpha, scaled to 0 to 1: 0x80FF0000 gives
// blend 0xFF0000 and alpha 128 / 255, about 0.502.
void Layer_SplitColour(uint32_t colour, int32_t* blend, float* alpha) {
    *blend = int32_t(colour & 0xFFFFFF);
    *alpha = float(colour >> 24) / 255.0f;
}
