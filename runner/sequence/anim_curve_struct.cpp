// The script faces of the curve classes: "AnimationCurve",
// "AnimationCurveChannel" and "CurvePoint", each a native class whose shared
// prototype holds one accessor property per member. A getter receives the
// element index (ARRAY_NO_INDEX for a whole read); a setter the value and
// the index.
#include <cstdint>
#include <iterator>

#include "runner/core/arguments.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/sequence/anim_curve_internal.h"
#include "runner/sequence/struct_accessors.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_error.h"

namespace {

// Script reads and writes of curves, channels and points arrive here through three property
// tables, which the set-up functions at the end attach to objects by way of one prototype pointer
// per class. Single members go straight to the C++ field, while lists pass through ReadList and
// WriteList, which supply the per-entry work and leave index and array handling to the Accessor
// functions. Setters also keep the baked samples in step by stamping what they changed. The order
// matters for channels: a newer channel stamp hides older point changes, so samples are emptied or
// rebaked before the channel is stamped.
ZQObjectBase* g_curvePrototype = nullptr;
ZQObjectBase* g_channelPrototype = nullptr;
ZQObjectBase* g_pointPrototype = nullptr;

// A struct value of the object (undefined for an empty entry).
void InitObjectValue(RValue* value, ZQObjectBase* object) {
    if (object == nullptr) {
        RValue_InitUndefined(value);
    } else {
        RValue_InitObject(value, object);
    }
}

// The object of a struct value when it has the kind, else null.
template <typename T>
T* StructOfKind(const RValue* value, int32_t kind) {
    // The kind number stands in for a runtime type check before the static_cast, so each caller
    // must pair T with its own kind, such as CCurvePoint with OBJECT_KIND_CURVE_POINT. The value's
    // kind is tested first because obj has meaning only in an object value.
    if (RValue_Kind(value) != VALUE_OBJECT || value->obj == nullptr || value->obj->objectKind != kind) return nullptr;
    return static_cast<T*>(value->obj);
}

constexpr ListTexts kChannelTexts{"channels", "an animation curve channel"};
constexpr ListTexts kPointTexts{"points", "a point"};

// Reads a list property: the whole list as a new array, or one entry.
template <typename T>
RValue* ReadList(RValue* result, const std::vector<T*>& list, const RValue* indexValue) {
    // The entries handed out are the list's own objects, so a script that edits a returned point
    // edits the curve itself. The array around them is separate: adding to it changes nothing
    // until it is assigned back to the property.
    return Accessor_ReadList(result, list.size(), indexValue,
                             [&list](size_t at, RValue* out) { InitObjectValue(out, list[at]); });
}

// Writes a list property of structs of a kind through store(at, entry),
// which also takes an entry appended at the end.
template <typename T, typename Store>
bool WriteList(std::vector<T*>& list, const RValue* value, const RValue* indexValue, int32_t kind,
               const ListTexts& texts, Store store) {
    auto accepts = [kind](const RValue* item) { return StructOfKind<T>(item, kind) != nullptr; };
    auto storeAt = [&list, kind, &store](size_t at, const RValue* item) {
        // The store functions write to a slot by index, so an append first makes an empty one.
        // With three entries and at = 3, the list grows to four with null at the end, then
        // store(3, entry) fills it.
        if (at == list.size()) list.push_back(nullptr);
        store(at, StructOfKind<T>(item, kind));
    };
    auto replaceAll = [&list, kind, &store](const RValue* items, int32_t count) {
        // The old entries are dropped and every slot is null before the first store, so the list
        // has its final length throughout and each new entry still goes through the write barrier.
        // A count of 0 leaves an empty list.
        list.assign(size_t(count), nullptr);
        for (int32_t i = 0; i < count; ++i) store(size_t(i), StructOfKind<T>(&items[i], kind));
    };
    return Accessor_WriteList(list.size(), value, indexValue, texts, accepts, storeAt, replaceAll);
}

// The value as text, as the built-ins take text arguments.
std::string TextOf(RValue* value) { return Arg_GetString(value, 1, 0); }

// AnimationCurve

RValue* CurveGetName(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[0])) return result;
    return Accessor_AnswerText(result, Accessor_Self<CAnimCurve>(self)->name);
}

RValue* CurveSetName(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[1])) return result;
    CAnimCurve* curve = Accessor_Self<CAnimCurve>(self);
    // The name is present from here on, even when the text is empty, so a curve that had none does
    // not become unnamed again this way. Duplicates are not looked for: if slots 2 and 5 both end
    // up with the same name, FindByName answers 2.
    curve->name = TextOf(args[0]);
    curve->IsChangedSince(curve->changeStamp);
    curve->MarkChanged();
    return result;
}

RValue* CurveGetChannels(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    return ReadList(result, Accessor_Self<CAnimCurve>(self)->channels, args[0]);
}

RValue* CurveSetChannels(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    CAnimCurve* curve = Accessor_Self<CAnimCurve>(self);
    const bool written = WriteList(curve->channels, args[0], args[1], OBJECT_KIND_ANIMCURVE_CHANNEL, kChannelTexts,
                                   [curve](size_t at, CAnimCurveChannel* channel) { curve->SetChannel(at, channel); });
    // A refused write leaves the stamp alone. Unlike a channel, a curve stamps for a single entry
    // as well as for a whole list, and it has no samples of its own to empty.
    if (written) {
        curve->IsChangedSince(curve->changeStamp);
        curve->MarkChanged();
    }
    return result;
}

// AnimationCurveChannel

RValue* ChannelGetName(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[0])) return result;
    return Accessor_AnswerText(result, Accessor_Self<CAnimCurveChannel>(self)->name);
}

RValue* ChannelSetName(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[1])) return result;
    CAnimCurveChannel* channel = Accessor_Self<CAnimCurveChannel>(self);
    channel->name = TextOf(args[0]);
    // Bakes pending point changes before the new stamp is taken. With the channel at stamp 5 and a
    // point at 8, stamping the channel 9 first would make the point look old, and the samples
    // would keep the shape from before the edit.
    if (channel->NeedsRebake()) channel->Bake();
    channel->MarkChanged();
    return result;
}

RValue* ChannelGetType(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[0])) return result;
    return Accessor_AnswerReal(result, Accessor_Self<CAnimCurveChannel>(self)->type);
}

// "type" and "iterations" change the shape: the samples go.
RValue* SetShape(CInstance* self, RValue* result, RValue** args, int32_t CAnimCurveChannel::*field) {
    if (Accessor_RefuseIndex(args[1])) return result;
    CAnimCurveChannel* channel = Accessor_Self<CAnimCurveChannel>(self);
    // The number is stored without a range check, since the bake copes with unusual ones: a type
    // of 7, for instance, bakes as linear.
    channel->*field = RValue_ToInt32(args[0]);
    // Empty samples make NeedsRebake true whatever the stamps say, so the stamp taken next cannot
    // hide a pending point change. Nothing is baked here, so setting type and then iterations
    // costs one bake, at the next evaluation.
    channel->samples.clear();
    channel->MarkChanged();
    return result;
}

RValue* ChannelSetType(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    return SetShape(self, result, args, &CAnimCurveChannel::type);
}

RValue* ChannelGetIterations(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[0])) return result;
    return Accessor_AnswerReal(result, Accessor_Self<CAnimCurveChannel>(self)->iterations);
}

RValue* ChannelSetIterations(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    return SetShape(self, result, args, &CAnimCurveChannel::iterations);
}

RValue* ChannelGetPoints(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    return ReadList(result, Accessor_Self<CAnimCurveChannel>(self)->points, args[0]);
}

// A whole new list empties the samples and takes a new stamp; one entry
// written leaves both, since the point's own stamp is newer than the
// channel's and the next evaluation sees it.
RValue* ChannelSetPoints(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    CAnimCurveChannel* channel = Accessor_Self<CAnimCurveChannel>(self);
    const bool written = WriteList(channel->points, args[0], args[1], OBJECT_KIND_CURVE_POINT, kPointTexts,
                                   [channel](size_t at, CCurvePoint* point) { channel->SetPoint(at, point); });
    if (written && !Accessor_HasIndex(Accessor_IndexOf(args[1]))) {
        // A new list may hold points older than the channel. With the channel at stamp 9 and its
        // new points at 3 and 5, comparing stamps would find no change, so the samples must go to
        // force a bake.
        channel->samples.clear();
        channel->MarkChanged();
    }
    return result;
}

// CurvePoint

RValue* PointGetPosX(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[0])) return result;
    return Accessor_AnswerReal(result, Accessor_Self<CCurvePoint>(self)->posx);
}

RValue* PointGetValue(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[0])) return result;
    return Accessor_AnswerReal(result, Accessor_Self<CCurvePoint>(self)->value);
}

RValue* SetPointField(CInstance* self, RValue* result, RValue** args, float CCurvePoint::*field) {
    if (Accessor_RefuseIndex(args[1])) return result;
    CCurvePoint* point = Accessor_Self<CCurvePoint>(self);
    const RValue* value = args[0];
    // The field is a float, so a script may read back a slightly different number: 0.1 returns as
    // about 0.100000001. A position is neither clamped to 0..1 nor moved to its sorted place among
    // the channel's points.
    point->*field = float(RValue_Kind(value) == VALUE_REAL ? value->real : RValue_ToReal(value));
    // The stamp is how channels learn of the edit: each one holding this point finds it newer than
    // its own stamp and rebakes when next evaluated. A point shared by two channels therefore
    // updates both.
    point->MarkChanged();
    return result;
}

RValue* PointSetPosX(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    return SetPointField(self, result, args, &CCurvePoint::posx);
}

RValue* PointSetValue(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    return SetPointField(self, result, args, &CCurvePoint::value);
}

const NativeClassProperty kCurveProperties[] = {
    {"name", CurveGetName, CurveSetName},
    {"channels", CurveGetChannels, CurveSetChannels},
};
// Each accessor casts self to the class it serves, so a row belongs only in the table of that
// class. The strings are the member names scripts use, and changing one breaks scripts that name
// it.
const NativeClassProperty kChannelProperties[] = {
    {"name", ChannelGetName, ChannelSetName},
    {"type", ChannelGetType, ChannelSetType},
    {"iterations", ChannelGetIterations, ChannelSetIterations},
    {"points", ChannelGetPoints, ChannelSetPoints},
};
// The four bezier handles have no row, so scripts cannot reach them through these properties.
// Points filled from a loaded record keep that record's handles, and newly made ones start with
// zeros.
const NativeClassProperty kPointProperties[] = {
    {"posx", PointGetPosX, PointSetPosX},
    {"value", PointGetValue, PointSetValue},
};

}  // namespace

void AnimCurve_SetupCurveStruct(CAnimCurve* curve) {
    // The pointer is passed by address because it starts null and nothing else here assigns it.
    // The row count comes from the table itself, so a new property needs only its row.
    ZQObjectBase_SetupNativeClass(curve, &g_curvePrototype, "AnimationCurve", "AnimationCurvePrototype",
                                  kCurveProperties, int32_t(std::size(kCurveProperties)));
}

void AnimCurve_SetupChannelStruct(CAnimCurveChannel* channel) {
    ZQObjectBase_SetupNativeClass(channel, &g_channelPrototype, "AnimationCurveChannel",
                                  "AnimationCurveChannelPrototype", kChannelProperties,
                                  int32_t(std::size(kChannelProperties)));
}

void AnimCurve_SetupPointStruct(CCurvePoint* point) {
    ZQObjectBase_SetupNativeClass(point, &g_pointPrototype, "CurvePoint", "CurvePointPrototype", kPointProperties,
                                  int32_t(std::size(kPointProperties)));
}
