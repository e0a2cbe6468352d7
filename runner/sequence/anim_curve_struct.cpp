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
    if (RValue_Kind(value) != VALUE_OBJECT || value->obj == nullptr || value->obj->objectKind != kind) return nullptr;
    return static_cast<T*>(value->obj);
}

// What differs between the "channels" and "points" list properties.
struct ListTexts {
    const char* property;   // "channels" / "points"
    const char* entryKind;  // "an animation curve channel" / "a point"
};
constexpr ListTexts kChannelTexts{"channels", "an animation curve channel"};
constexpr ListTexts kPointTexts{"points", "a point"};

// Reads a list property: the whole list as a new array, or one entry.
template <typename T>
RValue* ReadList(RValue* result, const std::vector<T*>& list, const RValue* indexValue) {
    const int64_t index = Accessor_IndexOf(indexValue);
    if (Accessor_HasIndex(index)) {
        if (index < 0 || uint64_t(index) >= list.size()) {
            VM_RaiseError("Trying to access entry %d in an array with %d elements", int32_t(index),
                          int32_t(list.size()));
            return result;
        }
        RValue_Free(result);
        InitObjectValue(result, list[size_t(index)]);
        return result;
    }
    ValueArray* record = ValueArray_Create();
    for (T* entry : list) {
        RValue item{};
        InitObjectValue(&item, entry);
        Array_PushValueTo(record, &item);
    }
    RValue_Free(result);
    result->arr = record;
    result->flags = 0;
    result->kind = VALUE_ARRAY;
    return result;
}

// Writes a list property. Without index an array replaces the whole list
// (any other value is ignored); with one, a struct replaces an entry or
// appends just after the last. Nothing changes when a check fails. True
// when the list was written.
template <typename T, typename Store>
bool WriteList(std::vector<T*>& list, const RValue* value, const RValue* indexValue, int32_t kind,
               const ListTexts& texts, Store store) {
    const int64_t index = Accessor_IndexOf(indexValue);
    if (!Accessor_HasIndex(index)) {
        if (RValue_Kind(value) != VALUE_ARRAY) return false;
        const ValueArray* record = value->arr;
        const int32_t length = record != nullptr ? record->length : 0;
        if (length > 0 && record->items == nullptr) {
            VM_RaiseError("Invalid array passed to %s property", texts.property);
            return false;
        }
        std::vector<T*> entries;
        entries.reserve(size_t(length));
        for (int32_t i = 0; i < length; ++i) {
            T* entry = StructOfKind<T>(&record->items[i], kind);
            if (entry == nullptr) {
                VM_RaiseError("Entry %d in array passed to %s property is not %s", i, texts.property,
                              texts.entryKind);
                return false;
            }
            entries.push_back(entry);
        }
        list.assign(entries.size(), nullptr);
        for (size_t i = 0; i < entries.size(); ++i) store(i, entries[i]);
        return true;
    }
    T* entry = StructOfKind<T>(value, kind);
    if (entry == nullptr) {
        VM_RaiseError("Parameter passed to %s property is not %s", texts.property, texts.entryKind);
        return false;
    }
    const int32_t at = RValue_ToInt32(indexValue);
    if (at < 0 || size_t(at) > list.size()) {
        VM_RaiseError("Array index %d passed to %s property is invalid\nYou can only overwrite an existing entry or "
                      "add a new one just following the existing entries",
                      at, texts.property);
        return false;
    }
    if (size_t(at) == list.size()) list.push_back(nullptr);
    store(size_t(at), entry);
    return true;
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
    channel->*field = RValue_ToInt32(args[0]);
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
    point->*field = float(RValue_Kind(value) == VALUE_REAL ? value->real : RValue_ToReal(value));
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
const NativeClassProperty kChannelProperties[] = {
    {"name", ChannelGetName, ChannelSetName},
    {"type", ChannelGetType, ChannelSetType},
    {"iterations", ChannelGetIterations, ChannelSetIterations},
    {"points", ChannelGetPoints, ChannelSetPoints},
};
const NativeClassProperty kPointProperties[] = {
    {"posx", PointGetPosX, PointSetPosX},
    {"value", PointGetValue, PointSetValue},
};

}  // namespace

void AnimCurve_SetupCurveStruct(CAnimCurve* curve) {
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
