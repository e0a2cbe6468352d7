// The script faces of the track keys, the keyframe data of one channel: the
// accessor properties of the fourteen key structs ("SequenceRealKeyframeData"
// and its kin) with their conversions, checks and messages.
#include "runner/sequence/keyframe_data_struct.h"

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "runner/core/arguments.h"
#include "runner/core/gc.h"
#include "runner/core/value_convert.h"
#include "runner/sequence/anim_curve.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_manager.h"
#include "runner/sequence/struct_accessors.h"
#include "runner/sequence/track_key.h"
#include "runner/vm/script_object.h"

namespace {

// Plain int32 fields: the field as a real; a write stores the value's int32
// conversion without a range check.
template <typename Key, int32_t Key::*Field>
RValue* GetInt(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[0])) return result;
    return Accessor_AnswerReal(result, Accessor_Self<Key>(self)->*Field);
}

// The value is converted before the key is written. Through a real, a stored 7 reads back as 7.0,
// since GetInt answers every field as a real.
template <typename Key, int32_t Key::*Field>
RValue* SetInt(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[1])) return result;
    const int32_t value = RValue_ToInt32(args[0]);
    Accessor_Self<Key>(self)->*Field = value;
    return result;
}

template <typename Key, int32_t Key::*Field>
constexpr NativeClassProperty IntProperty(const char* name) {
    return {name, GetInt<Key, Field>, SetInt<Key, Field>};
}

// Reads and writes the field through the base type, so this one row can open the table of each key
// struct.
constexpr NativeClassProperty kChannel =
    IntProperty<CTrackKeyBase, &CTrackKeyBase::channel>("channel");

// Bool fields: 1 or 0 as a real; a write stores the value's truth.
template <typename Key, bool Key::*Field>
RValue* GetBool(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[0])) return result;
    return Accessor_AnswerReal(result, Accessor_Self<Key>(self)->*Field ? 1 : 0);
}

// Only the truth of the value is kept: after writing 5, GetBool answers 1.
template <typename Key, bool Key::*Field>
RValue* SetBool(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[1])) return result;
    const bool value = RValue_ToBool(args[0]);
    Accessor_Self<Key>(self)->*Field = value;
    return result;
}

// Text fields: a copy ("" for none); a write replaces the text with a copy
// of the value's text.
template <typename Key, std::optional<std::string> Key::*Field>
RValue* GetText(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[0])) return result;
    return Accessor_AnswerText(result, Accessor_Self<Key>(self)->*Field);
}

template <typename Key, std::optional<std::string> Key::*Field>
RValue* SetText(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[1])) return result;
    std::string text = Arg_GetString(args[0], 1, 0);
    // After a write the optional holds a text, even if that text has no characters; no setter here
    // returns it to none.
    Accessor_Self<Key>(self)->*Field = std::move(text);
    return result;
}

// Resets the three curve fields together, so that the index, the flag and the pointer cannot
// disagree about whether the key has a curve. Any key type passed here has to convert to
// CurveReference.
void ClearCurve(CurveReference& key) {
    key.curveIndex = -1;
    key.usesEmbeddedCurve = 0;
    key.embeddedCurve = nullptr;
}

// "value" of real and audio-effect keys: a write makes the key a constant.
template <typename Key>
RValue* GetValue(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[0])) return result;
    return Accessor_AnswerReal(result, Accessor_Self<Key>(self)->value);
}

template <typename Key>
RValue* SetValue(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[1])) return result;
    const double value = RValue_ToReal(args[0]);
    Key* key = Accessor_Self<Key>(self);
    key->value = float(value);
    // Without this the key would keep its old curve beside the new constant.
    ClearCurve(*key);
    return result;
}

// "curve" of real, colour and audio-effect keys.
template <typename Key>
RValue* GetCurve(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[0])) return result;
    // The key's own GetCurve decides between table and embedded curve; a null result reaches the
    // script as -1.
    CAnimCurve* curve = Accessor_Self<Key>(self)->GetCurve();
    if (curve == nullptr) return Accessor_AnswerReal(result, -1);
    RValue_Free(result);
    RValue_InitObject(result, curve);
    return result;
}

// A curve struct: its table index, or, for a curve in no table, the curve
// itself as the key's embedded curve. Anything else names a table slot that
// must hold a curve.
template <typename Key>
RValue* SetCurve(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[1])) return result;
    const RValue* value = args[0];
    CAnimCurve* curve = nullptr;
    // The order of the tests matters: obj is meaningful only for an object value, and objectKind
    // can be read only when obj is not null.
    if (RValue_Kind(value) == VALUE_OBJECT && value->obj != nullptr &&
        value->obj->objectKind == OBJECT_KIND_ANIMCURVE) {
        curve = static_cast<CAnimCurve*>(value->obj);
    } else {
        // An object that is not a curve also comes here and goes through the number conversion.
        // The error returns before the key is fetched, so a refused value leaves the old curve in
        // place.
        curve = AnimCurveManager::GetCurve(RValue_ToInt32(value));
        if (curve == nullptr) {
            VM_RaiseError("Invalid curve passed to curve property of keyframe channel");
            return result;
        }
    }
    Key* key = Accessor_Self<Key>(self);
    // A curve that left the table keeps its old index: only the table says
    // where a curve is.
    const bool tabled = AnimCurveManager::GetCurve(curve->index) == curve;
    // The key names its curve in exactly one way. If a curve's index says 5 but slot 5 now holds
    // another curve, tabled is false: curveIndex becomes -1, the flag 1, and embeddedCurve points
    // at the curve itself.
    key->curveIndex = tabled ? curve->index : -1;
    key->usesEmbeddedCurve = tabled ? 0 : 1;
    key->embeddedCurve = tabled ? nullptr : curve;
    // Placed after the stores, because a write barrier tells the collector about a reference an
    // object has gained; a collector not told could free a curve that only this key holds. It also
    // runs for a tabled curve, where the key keeps just the index.
    GC_WriteBarrier(key, curve);
    return result;
}

template <typename Key>
constexpr NativeClassProperty kValueProperty{"value", GetValue<Key>, SetValue<Key>};
template <typename Key>
constexpr NativeClassProperty kCurveProperty{"curve", GetCurve<Key>, SetCurve<Key>};

// "color" and "colour": four reals 0..1, alpha, red, green, blue.

RValue* GetColour(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    // A copy of the packed word, which the lambda below captures by value, so the answer is built
    // from one state of the key.
    const uint32_t colour = Accessor_Self<CColorTrackKey>(self)->colour;
    const int64_t index = Accessor_IndexOf(args[0]);
    if (Accessor_HasIndex(index)) {
        // The unsigned cast makes one comparison cover both ends: -1 turns into a huge number and
        // fails the test as 4 does.
        if (uint64_t(index) > 3) {
            VM_RaiseError("trying to access index %d from an array with 4 elements",
                          int32_t(index));
            return result;
        }
        return Accessor_AnswerReal(result, Colour_Component(colour, int32_t(index)));
    }
    return Accessor_ReadList(result, 4, args[0], [colour](size_t at, RValue* out) {
        RValue_InitReal(out, Colour_Component(colour, int32_t(at)));
    });
}

// A fraction as a byte's worth: times 255, truncated toward zero (NaN and
// values past the int32 range give its lowest value).
int32_t Scaled(double fraction) {
    // Nothing is clamped or rounded here: 0.5 gives 127 and 1.5 gives 382. Each caller brings the
    // result into a byte in its own way.
    return Real_TruncateToInt32(fraction * 255.0);
}

// With an index, one component is replaced and the function returns early, so the key's curve
// stays. Without one, the whole word is replaced from an array of four or a packed number, and the
// curve is dropped.
RValue* SetColour(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    auto* key = Accessor_Self<CColorTrackKey>(self);
    const RValue* value = args[0];
    const int64_t index = Accessor_IndexOf(args[1]);
    if (Accessor_HasIndex(index)) {
        if (uint64_t(index) > 3) {
            VM_RaiseError(
                "Specified array index %d out of range trying to set colour track key value",
                int32_t(index));
            return result;
        }
        // Reals are fractions, other numbers bytes; the limit compares
        // unsigned, so a negative result also becomes 255.
        const int32_t number =
            RValue_Kind(value) == VALUE_REAL ? Scaled(value->real) : RValue_ToInt32(value);
        // The real 0.5 becomes 127, the real 1.5 becomes 382 and is limited to 255, and the int32
        // value 64 is stored as 64.
        const uint32_t byte = uint32_t(number) > 255u ? 255u : uint32_t(number);
        const uint32_t shift = Colour_ComponentShift(int32_t(index));
        // Clears the component's eight bits before putting the new byte in; the other three
        // components keep theirs.
        key->colour = (key->colour & ~(255u << shift)) | (byte << shift);
        return result;
    }
    uint32_t packed = 0;
    if (RValue_Kind(value) == VALUE_ARRAY) {
        const ValueArray* record = value->arr;
        // The length must be exactly four; a longer array is refused, not cut short. The checks
        // come before any item is read.
        if (record == nullptr || record->items == nullptr || record->length != 4) {
            VM_RaiseError("Invalid array passed to color property");
            return result;
        }
        for (int32_t c = 0; c < 4; ++c) {
            const RValue* item = &record->items[c];
            // Every item counts as a fraction here, whatever its number type: an integer 1
            // converts to 1.0 and gives 255, while the same integer written by index is the byte
            // 1. Values over 1 wrap instead of stopping at 255, so 1.5 gives 382 and, in a colour
            // component, leaves 126.
            const uint32_t number = uint32_t(
                Scaled(RValue_Kind(item) == VALUE_REAL ? item->real : RValue_ToReal(item)));
            // Alpha's higher bits fall off the top of the word.
            packed |= (c == 0 ? number : number & 255u) << Colour_ComponentShift(c);
        }
    } else {
        // The number is taken as the finished word, with its components where
        // Colour_ComponentShift places them.
        packed = uint32_t(RValue_ToInt32(value));
    }
    // Both forms store here, once the whole word is ready, so a refused array changes neither the
    // colour nor the curve.
    key->colour = packed;
    ClearCurve(*key);
    return result;
}

// "sequence": the sequence of the table slot, or -1.

RValue* GetSequence(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    // The key holds only a table index. It is resolved on each read, so the script gets whatever
    // sequence is in that slot at the time.
    if (Accessor_RefuseIndex(args[0])) return result;
    CSequence* sequence =
        SequenceManager::GetSequence(Accessor_Self<CSequenceTrackKey>(self)->sequence);
    if (sequence == nullptr) return Accessor_AnswerReal(result, -1);
    RValue_Free(result);
    RValue_InitObject(result, sequence);
    return result;
}

RValue* SetSequence(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[1])) return result;
    const RValue* value = args[0];
    int32_t index = -1;
    if (RValue_Kind(value) == VALUE_OBJECT && value->obj != nullptr &&
        value->obj->objectKind == OBJECT_KIND_SEQUENCE) {
        auto* sequence = static_cast<CSequence*>(value->obj);
        // A struct's own index counts only if the table still has this very sequence at it. A
        // sequence that is not in the table is stored as -1 without an error, and the property
        // then reads through that index.
        index = SequenceManager::GetSequence(sequence->index) == sequence ? sequence->index : -1;
    } else {
        index = RValue_ToInt32(value);
        // A number, unlike a struct, must name an occupied slot; otherwise the error is raised and
        // the key keeps its old index.
        if (SequenceManager::GetSequence(index) == nullptr) {
            VM_RaiseError("Invalid sequence passed to sequence property of keyframe channel");
            return result;
        }
    }
    Accessor_Self<CSequenceTrackKey>(self)->sequence = index;
    return result;
}

// "events": the texts of a message-event key.

constexpr ListTexts kEventTexts{"events", "a string"};

// The condition TextOf depends on: it follows str and text without checks, so it may be called
// only on values that have passed this test.
bool IsText(const RValue* value) {
    return RValue_Kind(value) == VALUE_STRING && value->str != nullptr &&
           value->str->text != nullptr;
}

// Copies by the string's recorded length and not up to a terminator.
std::string TextOf(const RValue* value) {
    return std::string(value->str->text, size_t(SharedString_Length(value->str)));
}

RValue* GetEvents(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    const std::vector<std::string>& events = Accessor_Self<CMessageEventKey>(self)->events;
    return Accessor_ReadList(result, events.size(), args[0], [&events](size_t at, RValue* out) {
        Value_SetString(out, events[at].c_str());
    });
}

// Accessor_WriteList gets the current length, the check for one element, and two ways to store:
// one element, or the whole list. The lambdas work on the key's own vector by reference and
// convert with TextOf, which needs elements that IsText has accepted.
RValue* SetEvents(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    std::vector<std::string>& events = Accessor_Self<CMessageEventKey>(self)->events;
    auto storeAt = [&events](size_t at, const RValue* value) {
        // A position equal to the size appends, so a list of three can grow by writing at 3. A
        // larger position must not arrive here, since it would index past the end of the vector.
        if (at == events.size()) {
            events.push_back(TextOf(value));
        } else {
            events[at] = TextOf(value);
        }
    };
    auto replaceAll = [&events](const RValue* items, int32_t count) {
        // The new texts are built in a separate vector and moved in at the end, so the key's list
        // changes in one step.
        std::vector<std::string> texts;
        texts.reserve(size_t(count));
        for (int32_t i = 0; i < count; ++i) texts.push_back(TextOf(&items[i]));
        events = std::move(texts);
    };
    Accessor_WriteList(events.size(), args[0], args[1], kEventTexts, IsText, storeAt, replaceAll);
    return result;
}

// The text key's fields.

RValue* GetWrapMode(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    // Any nonzero mode answers 1, while the setter paired with it in the table stores the whole
    // number: after writing 2, the script reads 1.
    if (Accessor_RefuseIndex(args[0])) return result;
    return Accessor_AnswerReal(result, Accessor_Self<CTextTrackKey>(self)->wrapMode != 0 ? 1 : 0);
}

// Answers with an int32 value, where GetInt answers a real; the two alignment getters use it.
RValue* AnswerInt32(RValue* result, int32_t value) {
    RValue_Free(result);
    RValue_InitInt32(result, value);
    return result;
}

// One word holds both alignments, the horizontal in its low byte: 0x0102 gives 2 here and 1 from
// GetAlignmentV.
RValue* GetAlignmentH(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[0])) return result;
    return AnswerInt32(result, Accessor_Self<CTextTrackKey>(self)->alignment & 0xFF);
}

RValue* SetAlignmentH(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[1])) return result;
    const uint32_t value = uint32_t(RValue_ToInt32(args[0]));
    auto* key = Accessor_Self<CTextTrackKey>(self);
    // Replaces only the low byte and keeps everything above it: writing 1 to 0x0102 gives 0x0101.
    // The work is done unsigned, so the sign bit plays no part in the masks.
    key->alignment = int32_t((uint32_t(key->alignment) & ~0xFFu) | (value & 0xFFu));
    return result;
}

RValue* GetAlignmentV(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[0])) return result;
    // All bits above the low byte are answered, without a mask. After SetAlignmentV these are just
    // the byte it stored.
    return AnswerInt32(result, Accessor_Self<CTextTrackKey>(self)->alignment >> 8);
}

// Bits 16-31 go: the word holds only the two alignments afterwards.
RValue* SetAlignmentV(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[1])) return result;
    const uint32_t value = uint32_t(RValue_ToInt32(args[0]));
    auto* key = Accessor_Self<CTextTrackKey>(self);
    // Writing 2 to 0x0102 gives 0x0202. Only the low byte of the value is used, so 0x0102 as a
    // value also stores 2.
    key->alignment = int32_t((uint32_t(key->alignment) & 0xFFu) | ((value & 0xFFu) << 8));
    return result;
}

const NativeClassProperty kKeyBaseProperties[] = {kChannel};
const NativeClassProperty kGraphicProperties[] = {
    kChannel,
    IntProperty<CGraphicTrackKey, &CGraphicTrackKey::spriteIndex>("spriteIndex"),
};
const NativeClassProperty kAudioProperties[] = {
    kChannel,
    IntProperty<CAudioTrackKey, &CAudioTrackKey::soundIndex>("soundIndex"),
    IntProperty<CAudioTrackKey, &CAudioTrackKey::emitterIndex>("emitterIndex"),
    IntProperty<CAudioTrackKey, &CAudioTrackKey::playbackMode>("playbackMode"),
};
const NativeClassProperty kRealProperties[] = {kChannel, kValueProperty<CRealTrackKey>,
                                               kCurveProperty<CRealTrackKey>};
// Both spellings use the same accessors and so the same packed word.
const NativeClassProperty kColourProperties[] = {
    kChannel,
    {"color", GetColour, SetColour},
    {"colour", GetColour, SetColour},
    kCurveProperty<CColorTrackKey>,
};
const NativeClassProperty kBoolProperties[] = {
    kChannel,
    {"value", GetBool<CBoolTrackKey, &CBoolTrackKey::value>,
     SetBool<CBoolTrackKey, &CBoolTrackKey::value>},
};
const NativeClassProperty kStringProperties[] = {
    kChannel,
    {"value", GetText<CStringTrackKey, &CStringTrackKey::value>,
     SetText<CStringTrackKey, &CStringTrackKey::value>},
};
const NativeClassProperty kSequenceKeyProperties[] = {kChannel,
                                                      {"sequence", GetSequence, SetSequence}};
const NativeClassProperty kSpriteFramesProperties[] = {
    kChannel,
    IntProperty<CSpriteFramesTrackKey, &CSpriteFramesTrackKey::imageIndex>("imageIndex"),
};
const NativeClassProperty kInstanceProperties[] = {
    kChannel,
    IntProperty<CInstanceTrackKey, &CInstanceTrackKey::objectIndex>("objectIndex"),
};
const NativeClassProperty kMessageEventProperties[] = {kChannel, {"events", GetEvents, SetEvents}};
// wrap and wrapMode are separate fields, so writing one leaves the other alone. The two alignment
// rows, by contrast, share one word, and each setter keeps the other's byte.
const NativeClassProperty kTextProperties[] = {
    kChannel,
    {"text", GetText<CTextTrackKey, &CTextTrackKey::text>,
     SetText<CTextTrackKey, &CTextTrackKey::text>},
    {"wrap", GetBool<CTextTrackKey, &CTextTrackKey::wrap>,
     SetBool<CTextTrackKey, &CTextTrackKey::wrap>},
    {"wrapMode", GetWrapMode, SetInt<CTextTrackKey, &CTextTrackKey::wrapMode>},
    {"alignmentV", GetAlignmentV, SetAlignmentV},
    {"alignmentH", GetAlignmentH, SetAlignmentH},
    IntProperty<CTextTrackKey, &CTextTrackKey::origin>("origin"),
    IntProperty<CTextTrackKey, &CTextTrackKey::fontIndex>("fontIndex"),
};
const NativeClassProperty kParticleProperties[] = {
    kChannel,
    IntProperty<CParticleTrackKey, &CParticleTrackKey::particleSystemIndex>("particleSystemIndex"),
};
const NativeClassProperty kAudioEffectProperties[] = {
    kChannel, kValueProperty<CAudioEffectTrackKey>, kCurveProperty<CAudioEffectTrackKey>};

// The row count is deduced from the array, so a table can gain a row without a number to keep in
// step. The result points at the array itself, which must therefore outlive it, as the static
// tables above do.
template <size_t N>
constexpr PropertyTable TableOf(const NativeClassProperty (&rows)[N]) {
    return PropertyTable{rows, int32_t(N)};
}

}  // namespace

PropertyTable KeyframeDataStruct_Properties(SequenceStruct which) {
    switch (which) {
        case SequenceStruct::KeyBase:
            return TableOf(kKeyBaseProperties);
        case SequenceStruct::GraphicKey:
            return TableOf(kGraphicProperties);
        case SequenceStruct::AudioKey:
            return TableOf(kAudioProperties);
        case SequenceStruct::RealKey:
            return TableOf(kRealProperties);
        case SequenceStruct::ColourKey:
            return TableOf(kColourProperties);
        case SequenceStruct::BoolKey:
            return TableOf(kBoolProperties);
        case SequenceStruct::StringKey:
            return TableOf(kStringProperties);
        case SequenceStruct::SequenceKey:
            return TableOf(kSequenceKeyProperties);
        case SequenceStruct::SpriteFramesKey:
            return TableOf(kSpriteFramesProperties);
        case SequenceStruct::InstanceKey:
            return TableOf(kInstanceProperties);
        case SequenceStruct::MessageEventKey:
            return TableOf(kMessageEventProperties);
        case SequenceStruct::TextKey:
            return TableOf(kTextProperties);
        case SequenceStruct::ParticleKey:
            return TableOf(kParticleProperties);
        case SequenceStruct::AudioEffectKey:
            return TableOf(kAudioEffectProperties);
        // Any value that names no key struct gets an empty table: the row pointer is null, so a
        // caller must go by the count.
        default:
            return PropertyTable{nullptr, 0};
    }
}
