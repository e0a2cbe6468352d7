// The properties of "SequenceTrack" (every track class), of the extended
// track classes (the parameter tracks' interpolation, the clip mask's mask
// and subject), of "SequenceKeyframe", and the own "keyframes" member of a
// keyframe store.
#include <array>
#include <iterator>
#include <memory>
#include <string>

#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/core/value_convert.h"
#include "runner/sequence/sequence_object_struct.h"
#include "runner/sequence/sequence_struct_lists.h"
#include "runner/sequence/sequence_track.h"
#include "runner/sequence/struct_accessors.h"
#include "runner/vm/script_object.h"

namespace {

using Track = CSequenceBaseTrack;

// A missing object reads as the real -1, so scripts never receive a null object from linkedTrack,
// mask or subject. For a real object the old content of result is released before it is
// overwritten.
RValue* AnswerObjectOrMinusOne(RValue* result, ZQObjectBase* object) {
    if (object == nullptr) return Accessor_AnswerReal(result, -1);
    RValue_Free(result);
    RValue_InitObject(result, object);
    return result;
}

// The field is a template argument, so each use becomes a plain function with the accessor
// signature and can stand in a property table.
template <int32_t Track::*Field>
RValue* GetInt(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    // Getters find the index in args[0]; setters find the value in args[0] and the index in
    // args[1]. A refused index ends the accessor before the track is read or changed.
    if (Accessor_RefuseIndex(args[0])) return result;
    return Accessor_AnswerReal(result, Accessor_Self<Track>(self)->*Field);
}

RValue* GetName(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[0])) return result;
    return Accessor_AnswerText(result, Accessor_Self<Track>(self)->name);
}

RValue* SetName(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[1])) return result;
    std::string text = Arg_GetString(args[0], 1, 0);
    Track* track = Accessor_Self<Track>(self);
    track->name = std::move(text);
    // This has to follow the assignment, since the subtype is worked out from the stored name.
    // Without it the subType property would keep answering for the old name.
    track->SetSubTypeFromName();
    return result;
}

RValue* GetTraits(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[0])) return result;
    RValue_Free(result);
    // Traits are answered as an int32, unlike type and subType, which go out as reals.
    RValue_InitInt32(result, Accessor_Self<Track>(self)->traits);
    return result;
}

RValue* SetTraits(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[1])) return result;
    const int32_t traits = RValue_ToInt32(args[0]);
    Accessor_Self<Track>(self)->traits = traits;
    return result;
}

RValue* GetTracks(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    // The index is passed on instead of refused, so the list reader decides between the whole list
    // and one element. It gets the head of the sibling chain, which is null for a track without
    // children.
    return SequenceStruct_ReadTracks(result, Accessor_Self<Track>(self)->firstChild, args[0]);
}

RValue* SetTracks(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    SequenceStruct_WriteTracks(Accessor_Self<Track>(self), args[0], args[1]);
    return result;
}

// visible and enabled: the absence of a tag of the kind.
template <int32_t Kind>
RValue* GetTagSwitch(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[0])) return result;
    // The sense is inverted: with the tag present the property reads 0, and without it 1. A track
    // with no tags is therefore visible and enabled.
    return Accessor_AnswerReal(result, Accessor_Self<Track>(self)->GetTag(Kind) == nullptr ? 1 : 0);
}

template <int32_t Kind>
RValue* SetTagSwitch(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[1])) return result;
    const bool on = RValue_ToBool(args[0]);
    Track* track = Accessor_Self<Track>(self);
    // The right side is the current state of the switch, so writing the value it already has ends
    // here. Past this line, true means a tag exists to be removed, and false means none exists, so
    // SetTag never meets one of the same kind.
    if (on == (track->GetTag(Kind) == nullptr)) return result;
    if (on) {
        track->tags->Remove(Kind);
    } else if constexpr (Kind == TRACK_TAG_INVISIBLE) {
        // The tag's class has to match Kind, because GetTag looks it up by kind afterwards. The
        // choice is made at compile time, so each instance contains just one of the two.
        track->SetTag(std::make_unique<TagInvisible>());
    } else {
        track->SetTag(std::make_unique<TagDisable>());
    }
    return result;
}

RValue* GetLinked(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[0])) return result;
    return Accessor_AnswerReal(result, Accessor_Self<Track>(self)->GetLinkedTrack() != nullptr ? 1 : 0);
}

RValue* GetLinkedTrack(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[0])) return result;
    return AnswerObjectOrMinusOne(result, Accessor_Self<Track>(self)->GetLinkedTrack());
}

// The keyframes of the store the track uses: the end of its link chain's.
RValue* GetKeyframes(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    return SequenceStruct_ReadKeyframes(result, SequenceTrack_ResolveKeyframeStore(Accessor_Self<Track>(self)),
                                        args[0]);
}

RValue* SetKeyframes(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    // On a linked track this resolves to the store at the end of the chain, so the write changes
    // the keyframes of every track that resolves to the same store.
    IKeyframeStore* store = SequenceTrack_ResolveKeyframeStore(Accessor_Self<Track>(self));
    if (store == nullptr) {
        VM_RaiseError("Track data is corrupted");
        return result;
    }
    SequenceStruct_WriteKeyframes(store, "keyframes", args[0], args[1]);
    return result;
}

// The parameter tracks' interpolation switch.
void InterpolationOutOfBounds(double value) {
    Core_DebugPrintf("Trying to set interpolation property of track to out-of-bounds value %f\n", value);
}

RValue* GetInterpolation(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[0])) return result;
    // The cast to CSequenceParameterTrack holds because these two accessors appear only in
    // kParameterTrackProperties, which is given to the real, colour and audio-effect tracks.
    // Putting them in the common table would read a field other tracks do not have.
    return Accessor_AnswerReal(result, Accessor_Self<CSequenceParameterTrack>(self)->interpolation);
}

RValue* SetInterpolation(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[1])) return result;
    int32_t value = 0;
    // When the value is refused, the track keeps its previous interpolation; the initial 0 is not
    // stored.
    if (Accessor_ReadEnumValue(args[0], 1, InterpolationOutOfBounds, &value)) {
        Accessor_Self<CSequenceParameterTrack>(self)->interpolation = value;
    }
    return result;
}

// The clip mask's mask (type 9) and subject (type 10) sub-tracks.
template <int32_t Type>
Track* FirstSubTrackOfType(const Track* track) {
    // The first match in sibling order wins, so a second child of the same type would never be
    // found here.
    for (Track* child = track->firstChild; child != nullptr; child = child->nextSibling) {
        if (child->type == Type) return child;
    }
    return nullptr;
}

template <int32_t Type>
RValue* GetClipPart(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[0])) return result;
    return AnswerObjectOrMinusOne(result, FirstSubTrackOfType<Type>(Accessor_Self<Track>(self)));
}

template <int32_t Type>
RValue* SetClipPart(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[1])) return result;
    auto* part = static_cast<Track*>(Accessor_ObjectOfKind(args[0], OBJECT_KIND_SEQUENCE_TRACK));
    // The null test comes first, so the type is read only from an object that passed the kind
    // check. A track of another type is refused as well: a subject track cannot be set as the
    // mask.
    if (part == nullptr || part->type != Type) {
        if constexpr (Type == CSequenceClipMask_MaskTrack::kTypeCode) {
            VM_RaiseError("Attempting to set mask track to an invalid value");
        } else {
            VM_RaiseError("Attempting to set subject track to an invalid value");
        }
        return result;
    }
    Track* clipMask = Accessor_Self<Track>(self);
    // An existing part is replaced, not joined by another, because FirstSubTrackOfType would go on
    // finding the old one and the new part would have no effect.
    if (Track* old = FirstSubTrackOfType<Type>(clipMask)) {
        clipMask->ReplaceSubTrack(old, part);
    } else {
        clipMask->AddSubTrack(part, false);
    }
    return result;
}

// These codes serve both as template arguments of the clip accessors and as the values compared
// with a child's type.
constexpr int32_t kMask = CSequenceClipMask_MaskTrack::kTypeCode;
constexpr int32_t kSubject = CSequenceClipMask_SubjectTrack::kTypeCode;

// A null setter marks a row that has no write accessor. These rows are copied into the longer
// tables below, so a property added here reaches every track class, provided the array size and
// the literal 10s in WithTrackProperties change with it.
constexpr std::array<NativeClassProperty, 10> kTrackProperties{{
    {"type", GetInt<&Track::type>, nullptr},
    {"name", GetName, SetName},
    {"subType", GetInt<&Track::subType>, nullptr},
    {"traits", GetTraits, SetTraits},
    {"tracks", GetTracks, SetTracks},
    {"visible", GetTagSwitch<TRACK_TAG_INVISIBLE>, SetTagSwitch<TRACK_TAG_INVISIBLE>},
    {"enabled", GetTagSwitch<TRACK_TAG_DISABLE>, SetTagSwitch<TRACK_TAG_DISABLE>},
    {"linked", GetLinked, nullptr},
    {"linkedTrack", GetLinkedTrack, nullptr},
    {"keyframes", GetKeyframes, SetKeyframes},
}};

// The ten track properties followed by a class's own.
template <size_t N>
constexpr std::array<NativeClassProperty, 10 + N> WithTrackProperties(std::array<NativeClassProperty, N> extra) {
    // A PropertyTable is one pointer and one count, so the common rows must be copied in front of
    // the extra ones. With N = 1 the result has 11 rows, and the extra one lands at index 10.
    std::array<NativeClassProperty, 10 + N> rows{};
    for (size_t i = 0; i < 10; ++i) rows[i] = kTrackProperties[i];
    for (size_t i = 0; i < N; ++i) rows[10 + i] = extra[i];
    return rows;
}

constexpr auto kParameterTrackProperties = WithTrackProperties<1>({{
    {"interpolation", GetInterpolation, SetInterpolation},
}});
// Twelve rows: the common ten, then mask at index 10 and subject at index 11.
constexpr auto kClipMaskProperties = WithTrackProperties<2>({{
    {"mask", GetClipPart<kMask>, SetClipPart<kMask>},
    {"subject", GetClipPart<kSubject>, SetClipPart<kSubject>},
}});

// "SequenceKeyframe"

template <float KeyframeBase::*Field>
RValue* GetKeyframeFloat(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[0])) return result;
    return Accessor_AnswerReal(result, Accessor_Self<KeyframeBase>(self)->*Field);
}

// The keyframe keeps its place in its store.
template <float KeyframeBase::*Field>
RValue* SetKeyframeFloat(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[1])) return result;
    const double value = RValue_ToReal(args[0]);
    // The script's double is narrowed to float, so a written 0.1 reads back as about 0.100000001.
    // Code that compares a frame with the value it wrote has to allow for that.
    Accessor_Self<KeyframeBase>(self)->*Field = float(value);
    return result;
}

template <bool KeyframeBase::*Field>
RValue* GetKeyframeFlag(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[0])) return result;
    // Flags are answered as the reals 1 and 0, while the setter accepts whatever RValue_ToBool
    // converts.
    return Accessor_AnswerReal(result, Accessor_Self<KeyframeBase>(self)->*Field ? 1 : 0);
}

template <bool KeyframeBase::*Field>
RValue* SetKeyframeFlag(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[1])) return result;
    const bool value = RValue_ToBool(args[0]);
    Accessor_Self<KeyframeBase>(self)->*Field = value;
    return result;
}

RValue* GetChannels(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    // As with tracks and keyframes, the index goes to the reader, so one channel can be addressed.
    return SequenceStruct_ReadChannels(result, Accessor_Self<KeyframeBase>(self), args[0]);
}

RValue* SetChannels(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    SequenceStruct_WriteChannels(Accessor_Self<KeyframeBase>(self), args[0], args[1]);
    return result;
}

// The script name and the field name differ in the first row: "frame" reads and writes the field
// key.
const NativeClassProperty kKeyframeProperties[] = {
    {"frame", GetKeyframeFloat<&KeyframeBase::key>, SetKeyframeFloat<&KeyframeBase::key>},
    {"length", GetKeyframeFloat<&KeyframeBase::length>, SetKeyframeFloat<&KeyframeBase::length>},
    {"stretch", GetKeyframeFlag<&KeyframeBase::stretch>, SetKeyframeFlag<&KeyframeBase::stretch>},
    {"disabled", GetKeyframeFlag<&KeyframeBase::disabled>, SetKeyframeFlag<&KeyframeBase::disabled>},
    {"channels", GetChannels, SetChannels},
};

// The store's own member: self is the store it is read through.
ZQObjectBase* g_storeKeyframes = nullptr;

RValue* GetStoreKeyframes(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    // Here self is the store itself, so no link chain is followed, unlike GetKeyframes, whose self
    // is a track.
    return SequenceStruct_ReadKeyframes(result, Accessor_Self<IKeyframeStore>(self), args[0]);
}

RValue* SetStoreKeyframes(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    // Only a write to the whole property gets past this test. The track's own "keyframes" setter
    // has no such test and hands its index on to SequenceStruct_WriteKeyframes.
    if (Accessor_HasIndex(Accessor_IndexOf(args[1]))) {
        VM_RaiseError("Can't currently set an individual element of the keyframes property");
        return result;
    }
    SequenceStruct_WriteKeyframes(Accessor_Self<IKeyframeStore>(self), "keyframes", args[0], args[1]);
    return result;
}

template <size_t N>
PropertyTable TableOf(const std::array<NativeClassProperty, N>& rows) {
    // The table points at the rows without copying them, so it may only be given arrays that
    // outlive it, as the namespace-scope ones above do.
    return PropertyTable{rows.data(), int32_t(N)};
}

}  // namespace

PropertyTable SequenceObjectStruct_Properties(SequenceStruct which) {
    // A struct class without a case, such as the key structs, gets a null pointer with count 0, so
    // callers must go by the count before reading rows. A new track class needs a case here even
    // if it adds no properties of its own.
    switch (which) {
    case SequenceStruct::SequenceInstance: return SequenceInstanceStruct_Properties();
    case SequenceStruct::Track: return TableOf(kTrackProperties);
    case SequenceStruct::ClipMaskTrack: return TableOf(kClipMaskProperties);
    // These three share one table because interpolation is the only property they add to the
    // common ten.
    case SequenceStruct::RealTrack:
    case SequenceStruct::ColourTrack:
    case SequenceStruct::AudioEffectTrack: return TableOf(kParameterTrackProperties);
    case SequenceStruct::EvalNode: return EvalNodeStruct_Properties();
    // This is a plain array, so its count comes from std::size and follows the rows when one is
    // added.
    case SequenceStruct::Keyframe: return PropertyTable{kKeyframeProperties, int32_t(std::size(kKeyframeProperties))};
    default: return PropertyTable{nullptr, 0};
    }
}

// The member is added to the given object, not to a property table, so this has to be called for
// each store that should offer "keyframes" to scripts.
void SequenceObjectStruct_AddStoreMember(IKeyframeStore* store) {
    // One accessor for every store: as the store's own member it acts on the
    // store it is read through, so no store needs an accessor of its own.
    store->AddObjectByName("keyframes", NativeClass_SharedAccessor(&g_storeKeyframes, GetStoreKeyframes, SetStoreKeyframes), 0);
}
