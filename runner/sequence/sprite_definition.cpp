// The reader of run-time sprite definitions: the group's "sprites" struct,
// each sprite's keys and defaults, its frames, nine-slice settings, messages
// and frame timings. The masks are built in sprite_definition_masks.cpp, the
// frame sequence in sprite_frame_sequence.cpp.
#include "runner/sequence/sprite_definition.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <utility>

#include "runner/core/arguments.h"
#include "runner/core/gc.h"
#include "runner/core/log.h"
#include "runner/core/object.h"
#include "runner/core/object_slots.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/core/var_map.h"
#include "runner/gfx/texture_group.h"
#include "runner/sprite/sprite.h"
#include "runner/sprite/sprite_load.h"
#include "runner/sequence/sprite_definition_keys.h"
#include "runner/vm/code_variable.h"

namespace {

// Holds just the newest message; each call of SpriteDefinition_Log replaces it.
std::string g_lastError;

// A bounding-box side that was not given.
constexpr float kAbsent = FLT_MAX;

// The text must not be null, since a std::string is built from it.
std::string Quoted(const char* text) { return std::string("\"") + text + "\""; }

// An unknown key is reported and then passed over, so the rest of the sprite is still read.
void UnknownKey(const char* what, int32_t slot, const char* sprite) {
    SpriteDefinition_Log(std::string("unknown ") + what + " definition key " + Quoted(Variable_NameOf(nullptr, slot)) +
                         " for sprite " + Quoted(sprite));
}

void WrongKind(const char* sprite, const char* key, const char* kind) {
    SpriteDefinition_Log("sprite " + Quoted(sprite) + " " + key + " entry should be " + kind);
}

// Both tests also require a pointer that is set, so callers may use obj or arr straight after a
// true answer.
bool IsStruct(const RValue* v) { return v != nullptr && RValue_Kind(v) == VALUE_OBJECT && v->obj != nullptr; }
bool IsArray(const RValue* v) { return v != nullptr && RValue_Kind(v) == VALUE_ARRAY && v->arr != nullptr; }

int32_t Int32Of(const RValue* v) { return RValue_ToInt32(v); }
// A frame field: converted to int32, kept in the entry's 16 bits.
int16_t Int16Of(const RValue* v) { return int16_t(uint16_t(uint32_t(RValue_ToInt32(v)))); }

// The struct elements of an array, in order; other elements are skipped.
void CollectStructs(const RValue* array, std::vector<ZQObjectBase*>* out) {
    const int32_t n = Array_Length(array);
    for (int32_t i = 0; i < n; ++i) {
        const RValue* e = Array_GetElement(array, i);
        // Skipped elements leave no gap: an array of struct, number, struct yields two entries,
        // and the second struct becomes entry 1, not 2.
        if (IsStruct(e)) out->push_back(e->obj);
    }
}

// One mask array: each element as int32 cut to 8 bits.
SpriteDefMask MaskOf(const RValue* array) {
    SpriteDefMask mask;
    mask.length = Array_Length(array);
    mask.bytes.reserve(size_t(mask.length));
    for (int32_t i = 0; i < mask.length; ++i) {
        const RValue* e = Array_GetElement(array, i);
        // A missing element still adds a 0, so that bytes holds exactly length entries. The cut
        // keeps the low 8 bits: 300 becomes 44 and -1 becomes 255.
        mask.bytes.push_back(e != nullptr ? uint8_t(uint32_t(RValue_ToInt32(e))) : 0);
    }
    return mask;
}

// What step 1 of a sprite's reading collects.
struct SpriteRecord {
    int32_t width = -1, height = -1, originX = 0, originY = 0;
    // The sides start at a marker instead of 0 because 0 and negative numbers are valid sides. An
    // oversized number given by the definition becomes infinity in SpriteDefinition_Float and is
    // not taken for an absent side.
    float left = kAbsent, top = kAbsent, right = kAbsent, bottom = kAbsent;
    float speed = 30;
    int32_t speedType = 0;
    bool rotated = false;
    int32_t bboxKind = -1;
    // These are plain pointers into the definition's structs; the record neither owns them nor
    // keeps them alive.
    std::vector<ZQObjectBase*> frames, messages, frameInfos;
    ZQObjectBase* nineSlice = nullptr;
    std::vector<SpriteDefMask> masks;
};

float Float32Of(const RValue* v) { return SpriteDefinition_Float(RValue_ToReal(v)); }

// Members arrive in the order of the definition's slots, so no case may rely on another having
// run. Whatever needs several members, such as the box or the frames' default size, waits until
// all are read. A value of the wrong kind is logged and leaves the default in place.
void ReadMember(SpriteRecord* r, int32_t slot, const RValue* v, const char* name) {
    switch (SpriteKey_Of(slot)) {
        case SpriteKey::Width: r->width = Int32Of(v); break;
        case SpriteKey::Height: r->height = Int32Of(v); break;
        case SpriteKey::XOffset: r->originX = Int32Of(v); break;
        case SpriteKey::YOffset: r->originY = Int32Of(v); break;
        case SpriteKey::BBoxLeft: r->left = Float32Of(v); break;
        case SpriteKey::BBoxTop: r->top = Float32Of(v); break;
        case SpriteKey::BBoxRight: r->right = Float32Of(v); break;
        case SpriteKey::BBoxBottom: r->bottom = Float32Of(v); break;
        case SpriteKey::FrameSpeed: r->speed = Float32Of(v); break;
        case SpriteKey::FrameType: r->speedType = Int32Of(v); break;
        case SpriteKey::RotatedBounds: r->rotated = RValue_ToBool(v); break;
        case SpriteKey::BBoxKind: r->bboxKind = Int32Of(v); break;
        case SpriteKey::Frames:
            if (IsArray(v)) CollectStructs(v, &r->frames); else WrongKind(name, "frames", "an array");
            break;
        case SpriteKey::NineSlice:
            if (IsStruct(v)) r->nineSlice = v->obj; else WrongKind(name, "nineslice", "a struct");
            break;
        case SpriteKey::Messages:
            if (IsArray(v)) CollectStructs(v, &r->messages); else WrongKind(name, "messages", "an array");
            break;
        case SpriteKey::FrameInfo:
            if (IsArray(v)) CollectStructs(v, &r->frameInfos); else WrongKind(name, "frame_info", "an array");
            break;
        case SpriteKey::CollisionMask:
            // Both mask keys add to the same list, so a definition with "collision_mask" and
            // "collision_masks" ends up with the masks of both, in member order.
            if (IsArray(v)) r->masks.push_back(MaskOf(v)); else WrongKind(name, "collision_mask", "an array");
            break;
        case SpriteKey::CollisionMasks:
            if (!IsArray(v)) {
                WrongKind(name, "collision_masks", "an array");
                break;
            }
            for (int32_t i = 0, n = Array_Length(v); i < n; ++i) {
                const RValue* e = Array_GetElement(v, i);
                // Elements that are no arrays are skipped without a message, and the masks after
                // them move up.
                if (IsArray(e)) r->masks.push_back(MaskOf(e));
            }
            break;
        default: UnknownKey("sprite", slot, name); break;
    }
}

// The box: absent sides take their defaults, then inverted pairs swap.
void SettleBox(SpriteRecord* r) {
    if (r->left == kAbsent) r->left = 0;
    if (r->top == kAbsent) r->top = 0;
    // The right and bottom sides are inclusive: a width of 64 gives 63. The subtraction is done in
    // double so that the lowest int32 does not overflow.
    if (r->right == kAbsent) r->right = float(double(r->width) - 1);
    if (r->bottom == kAbsent) r->bottom = float(double(r->height) - 1);
    // Swapping comes after the defaults, so a given side is also ordered against a default one:
    // left 20 with right 5 becomes left 5, right 20.
    if (r->top > r->bottom) std::swap(r->top, r->bottom);
    if (r->left > r->right) std::swap(r->left, r->right);
}

}  // namespace

// Converting a double beyond float's range is undefined in C++, so such values are turned into
// infinity by hand: 1e39 gives positive infinity. NaN fails both comparisons and passes through
// the cast as NaN.
float SpriteDefinition_Float(double real) {
    constexpr double kPastMax = 3.4028235677973366e38;  // rounds up past the largest float
    if (real >= kPastMax) return HUGE_VALF;
    if (real <= -kPastMax) return -HUGE_VALF;
    return float(real);
}

void SpriteDefinition_Log(const std::string& text) {
    g_lastError = text;
    // The text goes through "%s" because it contains names from the definition, whose percent
    // signs would otherwise be read as formats.
    Core_OutputPrintf("%s\n", text.c_str());
}

// The pointer belongs to the stored string, so it may be used only until the next message is
// logged.
const char* SpriteDefinition_LastError() { return g_lastError.c_str(); }

// The slots come back as a list of their own, so a loop over them is not disturbed when the
// object's members change meanwhile. This is why each loop looks its slot up again and skips a
// null result.
std::vector<int32_t> SpriteDefinition_MemberSlots(const ZQObjectBase* object) { return Object_MemberSlots(object); }

// False means that the group had a key other than "sprites". Mistakes inside a sprite are only
// logged and don't change the result. A definition that is no struct or has no members answers
// true and leaves the group's sprite list as it was.
bool SpriteDefinition_ReadGroup(TextureGroup* group, const RValue* definition) {
    if (!IsStruct(definition)) return true;
    ZQObjectBase* top = definition->obj;
    const std::vector<int32_t> members = SpriteDefinition_MemberSlots(top);
    if (members.empty()) return true;
    // Reading a sprite may run game code (a message's text), which may drop
    // the definition's structs and collect: the structs walked are held
    // alive meanwhile, and every member is looked up again after each sprite.
    const ObjectContainerHold holdTop(top);
    bool known = true;
    std::vector<int32_t> made;
    for (int32_t slot : members) {
        const RValue* v = top->FindMember(slot);
        if (v == nullptr) continue;
        if (SpriteKey_Of(slot) != SpriteKey::Sprites) {
            SpriteDefinition_Log(std::string("unknown texture group style key ") + Variable_NameOf(nullptr, slot));
            known = false;
            continue;
        }
        // A "sprites" value that is no struct is passed over without a message and leaves the
        // result true.
        if (!IsStruct(v)) continue;
        ZQObjectBase* sprites = v->obj;
        const ObjectContainerHold holdSprites(sprites);
        for (int32_t spriteSlot : SpriteDefinition_MemberSlots(sprites)) {
            const RValue* entry = sprites->FindMember(spriteSlot);
            if (entry == nullptr) continue;
            // The name is copied: the name table may grow while the sprite is read.
            const std::string name = Variable_NameOf(nullptr, spriteSlot);
            if (IsStruct(entry)) {
                made.push_back(SpriteDefinition_Read(group, name.c_str(), entry->obj));
            } else {
                // Such an entry makes no sprite, so the list of indices holds only the sprites
                // created and can be shorter than the struct.
                SpriteDefinition_Log("sprite definition for " + Quoted(name.c_str()) + " must be a struct");
            }
        }
    }
    // The list is replaced in one go after all sprites are read. Earlier entries are dropped, also
    // when the definition produced no sprite at all.
    group->sprites = std::move(made);
    return known;
}

void SpriteDefinition_ReadFrame(TexturePageEntry* out, ZQObjectBase* frame, const TextureGroup& group, int32_t width,
                                int32_t height, const char* spriteName) {
    // The sprite's size, cut to 16 bits, is the default for the source, target and untrimmed sizes
    // alike, so a frame that names no key covers the whole sprite from 0, 0. A width of 70000
    // would be kept as 4464.
    const auto w = int16_t(uint16_t(uint32_t(width))), h = int16_t(uint16_t(uint32_t(height)));
    // Without a "tp" or "texture" key the frame uses the group's first texture, or -1 when the
    // group has none.
    const int32_t first = group.textures.empty() ? -1 : group.textures[0];
    *out = TexturePageEntry{0, 0, w, h, 0, 0, w, h, w, h, int16_t(first)};
    for (int32_t slot : SpriteDefinition_MemberSlots(frame)) {
        const RValue* v = frame->FindMember(slot);
        if (v == nullptr) continue;
        switch (SpriteKey_Of(slot)) {
            case SpriteKey::X: out->sourceX = Int16Of(v); break;
            case SpriteKey::Y: out->sourceY = Int16Of(v); break;
            case SpriteKey::W: out->sourceWidth = Int16Of(v); break;
            case SpriteKey::H: out->sourceHeight = Int16Of(v); break;
            case SpriteKey::XOffsetFrame: out->targetX = Int16Of(v); break;
            case SpriteKey::YOffsetFrame: out->targetY = Int16Of(v); break;
            case SpriteKey::CropWidth: out->targetWidth = Int16Of(v); break;
            case SpriteKey::CropHeight: out->targetHeight = Int16Of(v); break;
            case SpriteKey::OriginalWidth: out->untrimmedWidth = Int16Of(v); break;
            case SpriteKey::OriginalHeight: out->untrimmedHeight = Int16Of(v); break;
            // This key stores the texture id directly, while "tp" is an index into the group's
            // list. If a frame has both, the one read later decides.
            case SpriteKey::Texture: out->textureId = Int16Of(v); break;
            case SpriteKey::Tp: {
                // An index past the group's list names no texture: refused,
                // the field keeps what it had.
                const int32_t tp = Int32Of(v);
                // The sign is tested before the cast, as a negative number would turn into a huge
                // size_t. With textures 7 and 9 in the group, tp 1 gives id 9 and tp 2 is refused.
                if (tp < 0 || size_t(tp) >= group.textures.size()) {
                    SpriteDefinition_Log("sprite " + Quoted(spriteName) + " frame tp " + std::to_string(tp) +
                                         " is outside the group's " + std::to_string(group.textures.size()) +
                                         " textures");
                } else {
                    out->textureId = int16_t(group.textures[size_t(tp)]);
                }
                break;
            }
            default: UnknownKey("frame", slot, spriteName); break;
        }
    }
}

void SpriteDefinition_ReadNineSlice(SpriteDefNineSlice* out, ZQObjectBase* settings, const char* spriteName) {
    *out = SpriteDefNineSlice{};
    for (int32_t slot : SpriteDefinition_MemberSlots(settings)) {
        const RValue* v = settings->FindMember(slot);
        if (v == nullptr) continue;
        // The presence of a member is what turns nine-slicing on, even if its key proves unknown
        // below. An empty struct leaves it off, and SpriteDefinition_Read then gives the sprite no
        // nine-slice data.
        out->enabled = true;
        switch (SpriteKey_Of(slot)) {
            case SpriteKey::Left: out->left = Int32Of(v); break;
            case SpriteKey::Right: out->right = Int32Of(v); break;
            case SpriteKey::Top: out->top = Int32Of(v); break;
            case SpriteKey::Bottom: out->bottom = Int32Of(v); break;
            case SpriteKey::TileLeft: out->tileLeft = Int32Of(v); break;
            case SpriteKey::TileRight: out->tileRight = Int32Of(v); break;
            case SpriteKey::TileTop: out->tileTop = Int32Of(v); break;
            case SpriteKey::TileBottom: out->tileBottom = Int32Of(v); break;
            case SpriteKey::TileCentre: out->tileCentre = Int32Of(v); break;
            default: UnknownKey("nineslice", slot, spriteName); break;
        }
    }
}

namespace {

// A frame that is no finite number places its record nowhere: refused with
// the reader's message.
bool FiniteFrame(double frame, const char* what, const char* spriteName) {
    // Refuses NaN and both infinities. The callers pass the false on, and SpriteDefinition_Read
    // then drops the whole record.
    if (std::isfinite(frame)) return true;
    SpriteDefinition_Log("sprite " + Quoted(spriteName) + " " + what + " frame " + std::to_string(frame) +
                         " is not a finite number");
    return false;
}

}  // namespace

bool SpriteDefinition_ReadMessage(SpriteDefMessage* out, RValue* message, ZQObjectBase* record,
                                  const char* spriteName) {
    *out = SpriteDefMessage{};
    // The value is made undefined before any key is read, so it can be freed by the caller even
    // when the record has no message or is refused.
    RValue_InitUndefined(message);
    for (int32_t slot : SpriteDefinition_MemberSlots(record)) {
        const RValue* v = record->FindMember(slot);
        if (v == nullptr) continue;
        switch (SpriteKey_Of(slot)) {
            case SpriteKey::Frame: out->frame = RValue_ToReal(v); break;
            case SpriteKey::Message:
                // The value held so far is released before the copy is built in its place. The
                // copy is not turned into text here, because that may run game code while other
                // structs are still to be read.
                RValue_Free(message);
                RValue_CopyConstruct(message, v);
                break;
            default: UnknownKey("broadcast message", slot, spriteName); break;
        }
    }
    // On false the message may already hold a copied value, which the caller has to free.
    return FiniteFrame(out->frame, "broadcast message", spriteName);
}

bool SpriteDefinition_ReadFrameInfo(SpriteDefFrameInfo* out, ZQObjectBase* record, const char* spriteName) {
    *out = SpriteDefFrameInfo{};
    for (int32_t slot : SpriteDefinition_MemberSlots(record)) {
        const RValue* v = record->FindMember(slot);
        if (v == nullptr) continue;
        switch (SpriteKey_Of(slot)) {
            case SpriteKey::Frame: out->frame = RValue_ToReal(v); break;
            case SpriteKey::Duration: out->duration = RValue_ToReal(v); break;
            case SpriteKey::ImageIndex: out->imageIndex = Int32Of(v); break;
            default: UnknownKey("frame info", slot, spriteName); break;
        }
    }
    return FiniteFrame(out->frame, "frame info", spriteName);
}

// Everything is read, and every message text rendered, before the sprite is created. Game code run
// by a text therefore can't come upon a half-filled sprite, and after that point only collected
// values are used, not the definition.
int32_t SpriteDefinition_Read(TextureGroup* group, const char* name, ZQObjectBase* definition) {
    SpriteRecord r;
    for (int32_t slot : SpriteDefinition_MemberSlots(definition)) {
        const RValue* v = definition->FindMember(slot);
        if (v != nullptr) ReadMember(&r, slot, v, name);
    }
    std::vector<TexturePageEntry> frames(r.frames.size());
    for (size_t i = 0; i < r.frames.size(); ++i) {
        // The frames wait until all members are read because their defaults come from the sprite's
        // width and height, which may stand after "frames" in the definition.
        SpriteDefinition_ReadFrame(&frames[i], r.frames[i], *group, r.width, r.height, name);
    }
    SpriteDefNineSlice nineSlice;
    if (r.nineSlice != nullptr) SpriteDefinition_ReadNineSlice(&nineSlice, r.nineSlice, name);
    // Message texts are rendered only after every struct of the definition
    // has been read: a struct's text may come from game code (its toString),
    // which could change what the definition holds.
    std::vector<SpriteDefMessage> messages(r.messages.size());
    std::vector<RValue> texts(r.messages.size());
    size_t kept = 0;
    for (size_t i = 0; i < r.messages.size(); ++i) {
        // Records are read into the first unused place and kept moves on only for accepted ones.
        // If the second of three is refused, the third is read into place 1 and two remain, still
        // in their order. The same index joins a message with its text.
        if (SpriteDefinition_ReadMessage(&messages[kept], &texts[kept], r.messages[i], name)) {
            ++kept;
        } else {
            // The refused value is freed at once because the next record starts by setting this
            // place to undefined, which would lose what it holds.
            RValue_Free(&texts[kept]);
        }
    }
    messages.resize(kept);
    texts.resize(kept);
    std::vector<SpriteDefFrameInfo> frameInfos(r.frameInfos.size());
    kept = 0;
    for (size_t i = 0; i < r.frameInfos.size(); ++i) {
        // Works like the messages above, but with nothing to free, as a frame info holds only
        // numbers.
        if (SpriteDefinition_ReadFrameInfo(&frameInfos[kept], r.frameInfos[i], name)) ++kept;
    }
    frameInfos.resize(kept);
    // One message's text may drop and collect the structs of the others.
    std::vector<ObjectContainerHold> holds;
    for (const RValue& text : texts) {
        // All struct texts are held before the first is rendered. Holding each one only at its
        // turn would be too late, since an earlier text could already have let it be collected.
        if (RValue_Kind(&text) == VALUE_OBJECT) holds.emplace_back(text.obj);
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        // A record without a message skips the conversion and keeps its default text, but stays in
        // the list because its frame still counts.
        if (RValue_Kind(&texts[i]) != VALUE_UNDEFINED) messages[i].text = Arg_GetString(&texts[i], 1, 0);
        RValue_Free(&texts[i]);
    }
    // Done only now because the default right and bottom sides depend on the final width and
    // height.
    SettleBox(&r);

    const int32_t index = Sprite_CreateEmpty(name);
    CSprite* s = Sprite_Get(index);
    s->width = r.width;
    s->height = r.height;
    s->originX = r.originX;
    s->originY = r.originY;
    // frameCount, frameEntryCount and the length of the frames list all come from the same vector
    // and must stay equal.
    s->frameCount = int32_t(frames.size());
    s->bboxLeft = r.left;
    s->bboxTop = r.top;
    s->bboxRight = r.right;
    s->bboxBottom = r.bottom;
    s->playbackSpeed = r.speed;
    s->playbackSpeedType = r.speedType;
    s->collisionKind = r.rotated ? 2 : 0;
    s->frames.reserve(frames.size());
    // Each frame gets an entry of its own on the heap, separate from the local vector that ends
    // with this function. The flag set below records that these entries belong to the sprite.
    for (const TexturePageEntry& e : frames) s->frames.push_back(new TexturePageEntry(e));
    s->ownsFrameEntries = 1;
    s->frameEntryCount = s->frameCount;
    // Instances drawing the sprite are culled by the radius its size gives.
    s->ComputeCullRadius();
    // The size, the box and the frames must be in place before this call, which gets them only
    // through the sprite.
    SpriteDefinition_BuildMasks(s, name, r.masks, r.bboxKind);
    if (nineSlice.enabled) {
        auto* data = new CNineSliceData();
        data->left = nineSlice.left;
        data->top = nineSlice.top;
        data->right = nineSlice.right;
        data->bottom = nineSlice.bottom;
        data->enabled = 1;
        // The order here is left, top, right, bottom, centre, and the array is copied as one
        // block. A change of order or element size must be made in CNineSliceData's tileMode as
        // well.
        const int32_t modes[NINESLICE_SLICE_COUNT] = {nineSlice.tileLeft, nineSlice.tileTop, nineSlice.tileRight,
                                                      nineSlice.tileBottom, nineSlice.tileCentre};
        std::memcpy(data->tileMode, modes, sizeof modes);
        data->changed = 1;
        s->SetNineSlice(data);
    } else {
        s->SetNineSlice(nullptr);
    }
    // Refused records no longer count here: a sprite whose messages and timings were all dropped
    // gets no frame sequence from the definition.
    if (!messages.empty() || !frameInfos.empty()) SpriteFrameSequence_Build(s, messages, frameInfos);
    return index;
}
