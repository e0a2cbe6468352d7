// room_get_info's struct: the room's fields, its views, its layers with their
// effect info and elements, and its instance records; tileset_get_info's.
// Integer fields answer as signed reals, float fields at single precision;
// every list is stored entry by entry, so an empty one leaves its member as
// the real 0.
#include "runner/room/room_info.h"

#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "runner/core/gc.h"
#include "runner/core/object.h"
#include "runner/core/reference.h"
#include "runner/core/room.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/gfx/texture_table.h"
#include "runner/lib/builtins_type.h"
#include "runner/object/object_type.h"
#include "runner/room/layer.h"
#include "runner/room/room.h"
#include "runner/sprite/background.h"
#include "runner/vm/code.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/script_object.h"

namespace {

// Reference types of the members.
constexpr uint32_t kRefSprite = 0x1000001, kRefShader = 0x1000008, kRefSequence = 0x1000009,
                   kRefParticleAsset = 0x100000B, kRefTileset = 0x100000D, kRefFont = 0x1000006;
// Offset of a code index among the function indices.
constexpr int32_t kScriptFunctionBase = 100000;

// Member-name slots, looked up on first use of each name and kept.
std::unordered_map<const char*, int32_t>& Slots() {
    // The keys are the addresses of the name strings, not their text, so a name passed to Slot
    // must stay at one address with unchanged text, as a string literal does. The same word
    // written in two places may take two entries, which does no harm, as both look up the same
    // variable name. The map is made with new and not deleted, so no destructor runs for it at
    // exit.
    static auto& slots = *new std::unordered_map<const char*, int32_t>;
    return slots;
}
int32_t Slot(const char* name) {
    // One map lookup serves both cases: try_emplace adds a 0 when the name is new and leaves an
    // existing slot alone, and added tells the two apart.
    auto [it, added] = Slots().try_emplace(name, 0);
    if (added) it->second = Variable_FindOrAddName(name);
    return it->second;
}

// A new plain struct, held on the owner stack while it is filled.
class Struct {
public:
    // The value is set to undefined first, so that the new struct is written over a valid cell and
    // not over raw memory. The object then goes on the owner stack, and the destructor takes it
    // off again.
    Struct() {
        RValue_InitUndefined(&value_);
        Value_NewScriptStruct(&value_);
        OwnerStack_Push(value_.obj);
    }
    // The pop removes the top entry by count, not by object, so Structs have to end in the reverse
    // order of their making. Local variables in nested scopes give that order; a Struct kept on
    // the heap or in a container could break it.
    ~Struct() {
        OwnerStack_Pop(1);
        RValue_Free(&value_);
    }
    // A copy would pop the owner stack and free the value a second time, so Structs are passed by
    // reference.
    Struct(const Struct&) = delete;
    Struct& operator=(const Struct&) = delete;

    void Number(const char* name, double v) { value_.obj->AddReal(Slot(name), v, 0); }
    void Bool(const char* name, bool v) { value_.obj->AddBool(Slot(name), v, 0); }
    // A null text answers as an empty string, so the member is present either way.
    void Text(const char* name, const char* v) { value_.obj->AddString(Slot(name), v != nullptr ? v : "", 0); }
    // A negative index keeps its bit pattern in the reference: -1 goes in as 0xFFFFFFFF.
    void Ref(const char* name, uint32_t type, int32_t index) {
        value_.obj->AddRef(Slot(name), RValue_MakeRef(type, uint32_t(index)), 0);
    }
    void Value(const char* name, const RValue* v) { value_.obj->AddRValue(Slot(name), v, 0); }
    // A member whose name is made at run time.
    void ValueByName(const char* name, const RValue* v) { value_.obj->AddRValueByName(name, v, 0); }
    const RValue& Get() const { return value_; }

private:
    RValue value_;
};

// An array member built one store at a time: no entries leave it unmade.
class List {
public:
    // The value stays undefined until the first store, which is what turns it into an array.
    List() { RValue_InitUndefined(&value_); }
    ~List() { RValue_Free(&value_); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    // The next entry's cell, or null when the store is refused.
    RValue* Next() { return Array_GetElementForWrite(&value_, count_++); }
    // Stores v as the next entry. The pop matches the owner entry that goes with the WithOwner
    // call, and it runs whether or not a cell came back, so a refused store leaves the stack
    // level. The position moves on in both cases.
    void Push(const RValue& v) {
        if (RValue* cell = Array_GetElementForWriteWithOwner(&value_, count_++)) RValue_Assign(cell, &v);
        OwnerStack_Pop(1);
    }
    // For plain numbers, which have no object to hold, so this goes through Next and leaves the
    // owner stack alone.
    void PushReal(double v) {
        if (RValue* cell = Next()) RValue_AssignReal(cell, v);
    }
    // Stores the list as the member: the real 0 when it has no entries.
    void StoreIn(Struct& owner, const char* name) {
        // count_ is the number of stores tried, not of cells filled, because Next and Push raise
        // it before they know the outcome.
        if (count_ == 0) {
            owner.Number(name, 0);
        } else {
            owner.Value(name, &value_);
        }
    }
    // Makes a real array of length 0 for members that must be an array even when empty. count_
    // stays 0, so StoreIn would still write the real 0; the caller has to store Get() itself, as
    // DescribeTiles does.
    void MakeEmptyArray() { Array_FromReals(&value_, nullptr, 0); }
    const RValue& Get() const { return value_; }

private:
    RValue value_;
    int32_t count_ = 0;
};

// The function index of a callable value, else -1.
double CallableIndex(const RValue& value) {
    // The method index is asked for once the value is known to be callable; an undefined or
    // numeric script field takes the -1 path.
    return JS_IsCallable(&value) ? Method_GetIndex(&value) : -1;
}

// The function index of a code entry (its code index past the built-ins), -1
// for none.
double CodeFunction(const CCode* code) { return code != nullptr ? code->codeIndex + kScriptFunctionBase : -1; }

void DescribeView(const RoomView& v, Struct& s) {
    s.Bool("visible", v.visible);
    s.Number("xview", v.xview);
    s.Number("yview", v.yview);
    s.Number("wview", v.wview);
    s.Number("hview", v.hview);
    s.Number("xport", v.xport);
    s.Number("yport", v.yport);
    s.Number("wport", v.wport);
    s.Number("hport", v.hport);
    s.Number("hborder", v.hborder);
    s.Number("vborder", v.vborder);
    s.Number("hspeed", v.hspeed);
    s.Number("vspeed", v.vspeed);
    // One field holds either an object index or an instance id, told apart by size: 42 answers as
    // an object reference and 100042 as an instance reference. A negative value such as -1 falls
    // on the object side.
    s.Ref("object", v.object < 100000 ? REF_OBJECT : REF_INSTANCE, v.object);
    s.Number("cameraID", v.cameraID);
}

// Fills s with the effect's name and flags, then builds one struct per parameter, each with its
// own list of values. The structs and lists are locals of the loop body, so each is finished and
// pushed before the next one starts.
void DescribeEffectInfo(const LayerEffectInfo& info, Struct& s) {
    s.Text("name", info.typeName.c_str());
    s.Bool("singleLayerOnly", info.singleLayerOnly);
    List params;
    for (const LayerEffectParam& p : info.params) {
        Struct param;
        param.Text("name", p.name.c_str());
        List values;
        for (int32_t i = 0; i < p.Count(); ++i) {
            // Next moves on even when it returns null, so entry i of the array still stands for
            // value i of the parameter after a refused store.
            RValue* cell = values.Next();
            if (cell == nullptr) continue;
            // The parameter's type picks which of its arrays is read, and the other arrays are not
            // touched. An unknown type still writes a 0 for each value, so the length of the list
            // matches Count().
            switch (p.type) {
                case EFFECT_PARAM_FLOAT: RValue_AssignReal(cell, p.floats[size_t(i)]); break;
                case EFFECT_PARAM_INT:
                    // RValue_InitInt32 writes the cell as if it were raw, so what the cell held is
                    // freed first. The other cases use assigning calls and need no such step.
                    RValue_Free(cell);
                    RValue_InitInt32(cell, p.ints[size_t(i)]);
                    break;
                case EFFECT_PARAM_BOOL: RValue_AssignBool(cell, p.bools[size_t(i)] != 0); break;
                case EFFECT_PARAM_TEXT: Value_SetString(cell, p.texts[size_t(i)].c_str()); break;
                default: RValue_AssignReal(cell, 0); break;
            }
        }
        // A parameter without values gets the real 0 here, not an empty array, so a script has to
        // check the member before indexing it.
        values.StoreIn(param, "values");
        params.Push(param.Get());
    }
    params.StoreIn(s, "effectParams");
}

// The cells of a tile map row after row, read through the coded form when
// the map still has it (the map is left as it is).
void DescribeTiles(const LayerTilemapElement& map, Struct& s) {
    // The product is taken in 64 bits: a map of 65536 by 65536 gives 4294967296, which 32 bits
    // would wrap to 0. The result is then seen to be over INT32_MAX and turned away below.
    const int64_t count = int64_t(map.width) * int64_t(map.height);
    List tiles;
    // A map with no cells, or with more than a 32-bit index can reach, answers a true empty array
    // and not the real 0 that StoreIn would leave.
    if (count <= 0 || count > INT32_MAX) {
        tiles.MakeEmptyArray();
        s.Value("tiles", &tiles.Get());
        return;
    }
    std::vector<uint32_t> decoded;
    const uint32_t* cells = map.cells.data();
    size_t available = map.cells.size();
    // Plain cells win when the map has them; the coded form is read only when they are empty. The
    // decoded copy lives in the local vector, which must outlast the loop below because cells
    // points into it.
    if (map.coded != nullptr && map.cells.empty()) {
        // The buffer is filled with zeros before decoding, so a cell that the decoder does not
        // write reads as 0.
        decoded.assign(size_t(count), 0u);
        Tilemap_DecodeRLE(map.coded, map.codedBytes, decoded.data(), int32_t(count));
        cells = decoded.data();
        available = decoded.size();
    }
    for (int64_t i = 0; i < count; ++i) {
        // A map that stores fewer cells than its size calls for is filled up with 0: 4 by 3 with
        // 10 stored cells answers 12 entries, the last two 0. The cell is unsigned and widens to
        // 64 bits, so 0x80000001 answers 2147483649 and not a negative number.
        if (RValue* cell = tiles.Next()) RValue_AssignInt64(cell, size_t(i) < available ? cells[i] : 0);
    }
    s.Value("tiles", &tiles.Get());
}

// Writes the members common to the kinds, then those of the element's own kind. The casts below
// are unchecked and rest on e.kind matching the real type of the element, so a new kind needs both
// its case and its own class.
void DescribeElement(const LayerElement& e, const RoomInfoParts& parts, Struct& s) {
    // An unnamed element has no name member at all, unlike a layer, whose missing name would
    // answer as an empty string.
    if (e.name != nullptr) s.Text("name", e.name);
    s.Number("id", e.id);
    s.Number("type", e.kind);
    switch (e.kind) {
        case LAYER_ELEMENT_BACKGROUND: {
            const LayerBackground* b = static_cast<const LayerBackgroundElement&>(e).background.get();
            // A background element without a background object answers the default values of a
            // fresh LayerBackground, so scripts find the same members either way. It is static, so
            // one shared constant serves the calls.
            static const LayerBackground kNone;
            if (b == nullptr) b = &kNone;
            s.Bool("visible", b->visible);
            s.Ref("sprite_index", kRefSprite, b->sprite);
            s.Bool("htiled", b->htiled);
            s.Bool("vtiled", b->vtiled);
            s.Number("xscale", b->xscale);
            s.Number("yscale", b->yscale);
            s.Bool("stretch", b->stretch);
            s.Number("blendColour", b->blend);
            s.Number("blendAlpha", b->alpha);
            s.Number("image_index", b->imageIndex);
            s.Number("image_speed", b->imageSpeed);
            s.Number("speed_type", b->speedType);
            break;
        }
        case LAYER_ELEMENT_INSTANCE:
            // Only the reference is given, taken from the element's stored id, so it is there even
            // when no instance is attached to the element.
            s.Ref("inst_id", REF_INSTANCE, static_cast<const LayerInstanceElement&>(e).instanceId);
            break;
        case LAYER_ELEMENT_SPRITE: {
            const auto& p = static_cast<const LayerSpriteElement&>(e);
            s.Ref("sprite_index", kRefSprite, p.sprite);
            s.Number("image_index", p.imageIndex);
            s.Number("image_speed", p.imageSpeed);
            s.Number("speed_type", p.speedType);
            s.Number("image_xscale", p.xscale);
            s.Number("image_yscale", p.yscale);
            s.Number("image_angle", p.angle);
            s.Number("image_blend", p.blend);
            s.Number("image_alpha", p.alpha);
            s.Number("x", p.x);
            s.Number("y", p.y);
            break;
        }
        case LAYER_ELEMENT_TILEMAP: {
            const auto& m = static_cast<const LayerTilemapElement&>(e);
            s.Number("x", m.x);
            s.Number("y", m.y);
            s.Number("width", m.width);
            s.Number("height", m.height);
            // The mask answers as a signed number: 0xFFFFFFFF reads as -1. The same holds for an
            // instance record's colour.
            s.Number("data_mask", int32_t(m.tileMask));
            s.Ref("tileset_index", kRefTileset, m.tileSet);
            // With tiles switched off the member is left out altogether, which differs from the
            // empty array that a map without cells gives.
            if (parts.tiles) DescribeTiles(m, s);
            break;
        }
        case LAYER_ELEMENT_PARTICLE_SYSTEM: {
            const auto& p = static_cast<const LayerParticleElement&>(e);
            s.Number("x", p.x);
            s.Number("y", p.y);
            s.Ref("ps", kRefParticleAsset, p.asset);
            s.Number("xscale", p.xscale);
            s.Number("yscale", p.yscale);
            s.Number("angle", p.angle);
            s.Number("blend", p.blend);
            s.Number("alpha", p.alpha);
            break;
        }
        case LAYER_ELEMENT_TILE: {
            const auto& t = static_cast<const LayerTileElement&>(e);
            s.Bool("visible", t.visible);
            s.Ref("sprite_index", kRefSprite, t.sprite);
            s.Number("x", t.x);
            s.Number("y", t.y);
            s.Number("width", t.width);
            s.Number("height", t.height);
            s.Number("image_xscale", t.xscale);
            s.Number("image_yscale", t.yscale);
            s.Number("image_angle", t.angle);
            s.Number("image_blend", t.blend);
            // The fraction is cut off toward zero, so an alpha of 0.5 answers 0 and 1 answers 1.
            // The sprite and text cases give alpha with its fraction.
            s.Number("image_alpha", std::trunc(t.alpha));
            s.Number("xo", t.sourceLeft);
            s.Number("yo", t.sourceTop);
            break;
        }
        case LAYER_ELEMENT_SEQUENCE: {
            const auto& q = static_cast<const LayerSequenceElement&>(e);
            s.Ref("seq_id", kRefSequence, q.sequence);
            s.Number("image_speed", q.speedScale);
            s.Number("speedType", q.speedType);
            s.Number("image_xscale", q.xscale);
            s.Number("image_yscale", q.yscale);
            s.Number("image_angle", q.angle);
            s.Number("image_blend", q.blend);
            s.Number("image_alpha", std::trunc(q.alpha));
            // Position and head position are cut toward zero as alpha is: 12.9 answers 12 and -2.7
            // answers -2. The scales and the angle keep their fractions.
            s.Number("x", std::trunc(q.x));
            s.Number("y", std::trunc(q.y));
            s.Number("head_position", std::trunc(q.headPosition));
            break;
        }
        case LAYER_ELEMENT_TEXT: {
            const auto& t = static_cast<const LayerTextElement&>(e);
            s.Number("x", t.x);
            s.Number("y", t.y);
            s.Ref("font_index", kRefFont, t.font);
            s.Number("xscale", t.xscale);
            s.Number("yscale", t.yscale);
            s.Number("angle", t.angle);
            s.Number("blend", t.blend);
            s.Number("alpha", t.alpha);
            s.Number("xorigin", t.xorigin);
            s.Number("yorigin", t.yorigin);
            s.Number("origin", t.origin);
            s.Text("text", t.text);
            s.Number("h_align", t.halign);
            s.Number("v_align", t.valign);
            s.Number("char_spacing", t.charSpacing);
            s.Number("line_spacing", t.lineSpacing);
            s.Number("paragraph_spacing", t.paragraphSpacing);
            s.Number("frame_width", t.frameWidth);
            s.Number("frame_height", t.frameHeight);
            s.Bool("wrap", t.wrap);
            s.Number("wrap_mode", t.wrapMode);
            break;
        }
        default:
            // Pending removal (the kind plus the mark) or an unknown kind:
            // nothing more.
            break;
    }
}

void DescribeLayer(const RoomLayer& layer, const RoomInfoParts& parts, Struct& s) {
    s.Number("id", layer.id);
    s.Text("name", layer.name);
    s.Number("depth", layer.depth);
    s.Number("xoffset", layer.xoffset);
    s.Number("yoffset", layer.yoffset);
    s.Number("hspeed", layer.hspeed);
    s.Number("vspeed", layer.vspeed);
    s.Bool("visible", layer.visible);
    // The three script fields hold values of any type; one that is not callable answers -1.
    s.Number("beginScript", CallableIndex(layer.beginScript));
    s.Number("endScript", CallableIndex(layer.endScript));
    s.Number("effect", CallableIndex(layer.effect));
    s.Bool("effectEnabled", layer.effectEnabled);
    s.Bool("effectToBeEnabled", layer.effectToBeEnabled);
    s.Ref("shaderID", kRefShader, layer.shader);
    // A layer without effect info lacks the member, so scripts have to test for its presence. The
    // inner struct ends with this block, which takes it off the owner stack before the elements
    // are built.
    if (layer.effectInfo != nullptr) {
        Struct info;
        DescribeEffectInfo(*layer.effectInfo, info);
        s.Value("effectInfo", &info.Get());
    }
    // Without elements the member is missing; a layer that is asked for its elements and has none
    // gets the real 0 instead.
    if (!parts.elements) return;
    List elements;
    for (const LayerElement* e = layer.first; e != nullptr; e = e->next) {
        // The struct is made anew on each pass and pushed before it goes out of scope, so the list
        // has taken the value by the time the destructor frees it.
        Struct element;
        DescribeElement(*e, parts, element);
        elements.Push(element.Get());
    }
    elements.StoreIn(s, "elements");
}

void DescribeInstance(const RoomInstanceRecord& r, Struct& s) {
    s.Number("x", r.x);
    s.Number("y", r.y);
    // An index that names no object answers "<undefined>".
    s.Text("object_index", Object_Exists(r.objectIndex) ? Object_GetName(r.objectIndex) : "<undefined>");
    // The record holds positions in the code table.
    s.Number("creation_code", CodeFunction(Code_Get(r.creationCode)));
    s.Number("pre_creation_code", CodeFunction(Code_Get(r.preCreationCode)));
    s.Number("xscale", r.xscale);
    s.Number("yscale", r.yscale);
    s.Number("image_speed", r.imageSpeed);
    s.Number("image_index", r.imageIndex);
    // Read as signed, so a colour of 0xFFFFFFFF, full alpha over white, answers -1.
    s.Number("colour", int32_t(r.colour));
    s.Number("angle", r.angle);
    s.Ref("id", REF_INSTANCE, r.id);
}

}  // namespace

// Builds the whole tree under s and hands it to result at the end. A part that is switched off
// leaves its member out, while a part that is on but has no entries answers the real 0.
void Room_Describe(const CRoom& room, const RoomInfoParts& parts, RValue* result) {
    Struct s;
    s.Number("width", room.width);
    s.Number("height", room.height);
    s.Bool("persistent", room.persistent);
    // A creation code with code index 12 answers 100012, and a room without one answers -1.
    s.Number("creationCode", CodeFunction(room.creationCode.get()));
    s.Bool("physicsWorld", room.physicsEnabled);
    s.Number("physicsGravityX", room.physicsGravityX);
    s.Number("physicsGravityY", room.physicsGravityY);
    s.Number("physicsPixToMeters", room.physicsPixToMeters);
    s.Bool("enableViews", room.enableViews);
    s.Bool("clearViewportBackground", room.clearViewportBackground);
    if (parts.views) {
        List views;
        for (const RoomView& v : room.views) {
            Struct view;
            DescribeView(v, view);
            views.Push(view.Get());
        }
        views.StoreIn(s, "views");
    }
    if (parts.layers) {
        List layers;
        for (const RoomLayer* layer = room.firstLayer; layer != nullptr; layer = layer->next) {
            Struct described;
            DescribeLayer(*layer, parts, described);
            layers.Push(described.Get());
        }
        layers.StoreIn(s, "layers");
    }
    if (parts.instances) {
        List instances;
        // A room may have no record list at all; the member is still written, as the real 0, just
        // as for an empty list.
        if (room.instanceRecords != nullptr) {
            for (const RoomInstanceRecord& r : *room.instanceRecords) {
                Struct instance;
                DescribeInstance(r, instance);
                instances.Push(instance.Get());
            }
        }
        instances.StoreIn(s, "instances");
    }
    // result comes in as raw storage, so it is made undefined before the assignment, which may
    // look at the old value. The assignment has to happen while s is alive, as its destructor
    // frees the value on return.
    RValue_InitUndefined(result);
    RValue_Assign(result, &s.Get());
}

void Tileset_Describe(const CBackground& set, RValue* result) {
    Struct s;
    s.Number("width", set.width);
    s.Number("height", set.height);
    // The texture id of the tpe entry is used when there is one, and the tile set's own id
    // otherwise.
    s.Number("texture", set.tpe != nullptr ? set.tpe->textureId : set.textureId);
    s.Number("tile_width", set.tileWidth);
    s.Number("tile_height", set.tileHeight);
    s.Number("tile_horizontal_separator", set.tileHorizontalSeparator);
    s.Number("tile_vertical_separator", set.tileVerticalSeparator);
    s.Number("tile_border_x", set.tileBorderX);
    s.Number("tile_border_y", set.tileBorderY);
    s.Number("tile_columns", set.tileColumns);
    s.Number("tile_count", set.tileCount);
    s.Number("frame_count", set.frameCount);
    // The conversion to double comes before the division, so the fraction is kept: a stored 33333
    // answers 33.333.
    s.Number("frame_length_ms", double(set.frameLength) / 1000.0);
    // One member per animated tile: its frames up to the first 0, unless
    // the row starts with 0 or shows only the tile itself.
    Struct frames;
    for (int32_t tile = 0; tile < set.tileCount; ++tile) {
        int32_t shown = 0;
        bool animates = false;
        // The frame limit is tested before TileId is called, so no frame past the row is read. For
        // tile 5, the row 5, 6, 7, 0 ends with shown at 3 and animates true; the row 5, 5, 5 ends
        // with shown at 3 and animates false.
        while (shown < set.frameCount && set.TileId(tile, shown) != 0) {
            animates = animates || set.TileId(tile, shown) != tile;
            ++shown;
        }
        // So tile 5 with 5, 6, 7, 0 gets the member "5" holding 5, 6, 7, and the row 5, 5, 5 gets
        // none.
        if (shown == 0 || !animates) continue;
        List row;
        for (int32_t frame = 0; frame < shown; ++frame) row.PushReal(set.TileId(tile, frame));
        // Sixteen bytes hold any 32-bit number: the longest, -2147483648, takes 11 characters and
        // the closing zero.
        char name[16];
        std::snprintf(name, sizeof name, "%d", tile);
        // The name must not go through Slot: its cache goes by address, and this buffer may sit at
        // the same address for each tile, which would answer the first tile's slot for the later
        // ones.
        frames.ValueByName(name, &row.Get());
    }
    // Stored even when no tile animates, so frames is then an empty struct and not the real 0 that
    // an empty list gives.
    s.Value("frames", &frames.Get());
    s.Number("sprite_index", set.spriteIndex);
    RValue_InitUndefined(result);
    RValue_Assign(result, &s.Get());
}

// Drops the remembered slots, which belong to the name tables they were looked up in. Kept past a
// change of those tables, they would file members under the wrong names.
void Room_ForgetInfoNames() { Slots().clear(); }
