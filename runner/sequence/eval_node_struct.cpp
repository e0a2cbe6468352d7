// The properties of "SequenceEvalNode", the script face of an evaluation
// node: the transform (each write rebuilding the node's matrix with the
// evaluation's own builder), the matrix, the colours, the audio and image
// values, the values of the node's track kind, a text node's layout and
// effects, and the links. Every write marks what it changed in the node's
// written-channel mask and explicit-value flags, which the evaluation and
// the drawing read.
#include <cstdint>
#include <iterator>
#include <vector>

#include "runner/core/instance_ids.h"
#include "runner/core/reference.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_object_struct.h"
#include "runner/sequence/sequence_track.h"
#include "runner/sequence/struct_accessors.h"
#include "runner/vm/script_object.h"

namespace {

using Node = TrackEvalNode;

// Parameter kinds the setters mark.
constexpr int32_t kGain = 5, kPitch = 6, kFalloff = 7, kRotation = 8, kColourAdd = 9, kColourMultiply = 10,
                  kPosition = 14, kScale = 15, kOrigin = 16, kImageSpeed = 17, kImageIndex = 18,
                  kFrameSize = 20, kCharacterSpacing = 21, kLineSpacing = 22, kParagraphSpacing = 23,
                  kThickness = 24, kCoreColour = 25, kGlowStart = 26, kGlowEnd = 27, kGlowColour = 28,
                  kOutlineDist = 29, kOutlineColour = 30, kShadowSoftness = 31, kShadowOffset = 32,
                  kShadowColour = 33;

// Explicit-value flags.
constexpr uint8_t kExplicitXOrigin = 1, kExplicitYOrigin = 2, kExplicitImageSpeed = 4, kExplicitImageIndex = 8;

constexpr int32_t kTextTrack = CSequenceTextTrack::kTypeCode;

// Sets the bit numbered by the kind, so kPosition (14) sets 0x4000. The one is widened to 64 bits
// before the shift because kShadowOffset and kShadowColour (32 and 33) lie beyond a 32-bit mask. A
// negative kind marks nothing. Bits are only added here; no setter of this struct clears one.
void Mark(Node* node, int32_t kind) {
    if (kind >= 0) node->values.writtenChannels |= uint64_t(1) << kind;
}

// A node without a track gives -1, so callers compare the result with a kTypeCode and need no null
// check of their own.
int32_t TrackType(const Node* node) { return node->track != nullptr ? node->track->type : -1; }
bool IsTextNode(const Node* node) { return TrackType(node) == kTextTrack; }

// The old value is released before the fields are overwritten; the other way round, whatever the
// slot held would be lost without being freed.
void NewArray(RValue* result) {
    RValue_Free(result);
    result->arr = ValueArray_Create();
    result->flags = 0;
    result->kind = VALUE_ARRAY;
}

// Appends at the end, so calls must come in element order. The value must already be an array, as
// NewArray leaves it, because arr is used without a check.
void PushReal(RValue* array, double value) {
    RValue item = RValue_MakeReal(value);
    Array_PushValueTo(array->arr, &item);
}

// An array value of exactly count elements with element storage.
const RValue* ItemsOf(const RValue* value, int32_t count) {
    // Null covers three cases alike: not an array, a wrong length, and no storage. Callers raise
    // their own message on null and return before touching the node.
    if (RValue_Kind(value) != VALUE_ARRAY || value->arr == nullptr) return nullptr;
    if (value->arr->length != count || value->arr->items == nullptr) return nullptr;
    return value->arr->items;
}

// Transform, audio and image values: a float of the node's values.

struct FloatField {
    // A member pointer, so that one getter and one setter template serve each of these fields.
    float EvalNodeValues::*field;
    // Bit number handed to Mark. Fields with the same kind share a bit, so a write to posx also
    // marks posy as written.
    int32_t kind;
    // ORed into explicitFlags by a write; 0 leaves the flags as they are.
    uint8_t explicitFlag;
    // True for the fields that feed the node's matrix, which has to be rebuilt after each write to
    // them.
    bool rebuildsTransform;
};

constexpr FloatField kPosX{&EvalNodeValues::posx, kPosition, 0, true};
constexpr FloatField kPosY{&EvalNodeValues::posy, kPosition, 0, true};
constexpr FloatField kRotationField{&EvalNodeValues::rotation, kRotation, 0, true};
constexpr FloatField kScaleX{&EvalNodeValues::scalex, kScale, 0, true};
constexpr FloatField kScaleY{&EvalNodeValues::scaley, kScale, 0, true};
// Both origin fields mark kOrigin, but each has its own explicit flag, so a reader of the flags
// can still tell whether the x or the y part was given.
constexpr FloatField kXOrigin{&EvalNodeValues::xorigin, kOrigin, kExplicitXOrigin, true};
constexpr FloatField kYOrigin{&EvalNodeValues::yorigin, kOrigin, kExplicitYOrigin, true};
constexpr FloatField kGainField{&EvalNodeValues::gain, kGain, 0, false};
constexpr FloatField kPitchField{&EvalNodeValues::pitch, kPitch, 0, false};
// The three falloff values share the bit kFalloff, so the written-channel mask cannot tell which
// of them a script set.
constexpr FloatField kFalloffRef{&EvalNodeValues::falloffRef, kFalloff, 0, false};
constexpr FloatField kFalloffMax{&EvalNodeValues::falloffMax, kFalloff, 0, false};
constexpr FloatField kFalloffFactor{&EvalNodeValues::falloffFactor, kFalloff, 0, false};
constexpr FloatField kImageIndexField{&EvalNodeValues::imageindex, kImageIndex, kExplicitImageIndex, false};
constexpr FloatField kImageSpeedField{&EvalNodeValues::imagespeed, kImageSpeed, kExplicitImageSpeed, false};

// The descriptor is a template argument because an accessor's fixed signature has no room for it;
// each property so gets its own function. A constexpr object at namespace scope has static
// storage, which is what lets it be bound as a reference argument.
template <const FloatField& F>
RValue* GetFloat(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    // A getter finds the array index in args[0]. A setter has the new value in args[0] and the
    // index in args[1].
    if (Accessor_RefuseIndex(args[0])) return result;
    return Accessor_AnswerReal(result, Accessor_Self<Node>(self)->values.*F.field);
}

// The matrix rebuilt from the transform fields, as the evaluation builds
// it: a matrix written through "matrix" does not survive.
void RebuildTransform(Node* node) {
    float* m = node->values.matrix;
    // Starts from the identity: i % 5 == 0 picks elements 0, 5, 10 and 15, the diagonal of a 4x4
    // matrix. All sixteen elements are reset, so nothing from an earlier matrix is left when
    // BuildLocalMatrix runs.
    for (int32_t i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    node->BuildLocalMatrix();
}

// The value is converted before the node is touched. It is then narrowed to float, so a script
// that writes 0.1 reads back about 0.1000000015.
template <const FloatField& F>
RValue* SetFloat(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[1])) return result;
    const double value = RValue_ToReal(args[0]);
    Node* node = Accessor_Self<Node>(self);
    node->values.*F.field = float(value);
    node->values.explicitFlags |= F.explicitFlag;
    // Must follow the store above, since the matrix is built from the fields; run earlier, it
    // would hold the previous value.
    if (F.rebuildsTransform) RebuildTransform(node);
    Mark(node, F.kind);
    return result;
}

// matrix

RValue* GetMatrix(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    // The lambda copies this pointer, not the sixteen floats, so elements are read from the live
    // matrix while the list is being answered.
    const float* m = Accessor_Self<Node>(self)->values.matrix;
    return Accessor_ReadList(
        result, 16, args[0], [m](size_t at, RValue* out) { *out = RValue_MakeReal(m[at]); },
        ListRangeText::Index);
}

// The transform fields stay; rotation, position and scale count as written.
RValue* SetMatrix(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    // Takes two forms: with an index, one number replaces one element and the other fifteen stay;
    // without one, an array of exactly sixteen replaces the whole matrix. Any later write to a
    // position, rotation, scale or origin property goes through RebuildTransform and discards what
    // was stored here.
    Node* node = Accessor_Self<Node>(self);
    const int64_t index = Accessor_IndexOf(args[1]);
    if (Accessor_HasIndex(index)) {
        // The test is made on the 64-bit index; only the message narrows it to 32 bits.
        if (index < 0 || index > 15) {
            VM_RaiseError("Trying to access index %d from an array with 16 elements", int32_t(index));
            return result;
        }
        const double value = RValue_ToReal(args[0]);
        node->values.matrix[index] = float(value);
    } else {
        const RValue* items = ItemsOf(args[0], 16);
        if (items == nullptr) {
            VM_RaiseError("Invalid array passed to matrix property");
            return result;
        }
        // All sixteen items are converted into a local array first, and the matrix is changed only
        // when every conversion is done, so it is not left half old and half new.
        float converted[16];
        for (int32_t i = 0; i < 16; ++i) converted[i] = float(RValue_ToReal(&items[i]));
        for (int32_t i = 0; i < 16; ++i) node->values.matrix[i] = converted[i];
    }
    // Both forms end here, while the refused ones have returned above, so a rejected write marks
    // nothing.
    Mark(node, kRotation);
    Mark(node, kPosition);
    Mark(node, kScale);
    return result;
}

// Node colours: stored red, green, blue, alpha; scripts see alpha, red,
// green, blue.
constexpr int32_t kStoredComponent[4] = {3, 0, 1, 2};

// Anything other than kColourAdd selects the multiply colour, so instantiate the colour accessors
// only with kColourAdd or kColourMultiply.
float* ComponentsOf(Node* node, int32_t kind) {
    return kind == kColourAdd ? node->values.coloradd : node->values.colormultiply;
}

// Script position 0 reads stored[3], the alpha, and positions 1 to 3 read stored[0] to stored[2].
// SetNodeColour goes through the same table, so what is written at a position is read back from
// it.
template <int32_t Kind>
RValue* GetNodeColour(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    const float* stored = ComponentsOf(Accessor_Self<Node>(self), Kind);
    return Accessor_ReadList(
        result, 4, args[0],
        [stored](size_t at, RValue* out) { *out = RValue_MakeReal(stored[kStoredComponent[at]]); },
        ListRangeText::Index);
}

// A number read as 0xAARRGGBB: its low 32 bits, so that a colour with an
// alpha of 0x80 or more, a real past the int32 range, keeps its alpha.
uint32_t PackedArgb(const RValue* value) { return uint32_t(uint64_t(RValue_ToInt64(value))); }

// The bytes of 0xAARRGGBB from the top, alpha first, as fractions.
void UnpackArgb(uint32_t argb, double out[4]) {
    // The shifts run 24, 16, 8, 0. For 0x80FF0000 the result is 128/255 (about 0.502), 1, 0, 0.
    for (int32_t i = 0; i < 4; ++i) out[i] = double((argb >> (24 - 8 * i)) & 255u) / 255.0;
}

// Accepts one component by index, an array of four components, or a packed number. The two
// whole-colour forms are brought to the same four values in script order before anything is
// stored, so a refused array leaves the colour unchanged.
template <int32_t Kind>
RValue* SetNodeColour(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    Node* node = Accessor_Self<Node>(self);
    float* stored = ComponentsOf(node, Kind);
    const int64_t index = Accessor_IndexOf(args[1]);
    if (Accessor_HasIndex(index)) {
        if (index < 0 || index > 3) {
            VM_RaiseError("Trying to access index %d from an array with 4 elements", int32_t(index));
            return result;
        }
        const double value = RValue_ToReal(args[0]);
        // Stored as given, without scaling or clamping, so a component may lie outside 0 to 1.
        stored[kStoredComponent[index]] = float(value);
        Mark(node, Kind);
        return result;
    }
    double argb[4];
    // Any array takes this branch, and one of the wrong length raises an error; it does not fall
    // back to being read as a packed number.
    if (RValue_Kind(args[0]) == VALUE_ARRAY) {
        const RValue* items = ItemsOf(args[0], 4);
        if (items == nullptr) {
            // Kind is a template parameter, so the message is chosen at compile time and each
            // instantiation holds only its own.
            if constexpr (Kind == kColourAdd) {
                VM_RaiseError("Invalid array passed to colorAdd property");
            } else {
                VM_RaiseError("Invalid array passed to colorMultiply property");
            }
            return result;
        }
        // Array items are already component values and are not divided by 255, unlike the bytes of
        // a packed number below.
        for (int32_t i = 0; i < 4; ++i) argb[i] = RValue_ToReal(&items[i]);
    } else {
        UnpackArgb(PackedArgb(args[0]), argb);
    }
    // For the number 0xFF336699, argb is 1, 0.2, 0.4, 0.6, and the stored order becomes 0.2, 0.4,
    // 0.6, 1.
    for (int32_t i = 0; i < 4; ++i) stored[kStoredComponent[i]] = float(argb[i]);
    Mark(node, Kind);
    return result;
}

// Values of the track kind, read-only; a node of another kind (or none)
// answers the "otherwise" value.

template <int32_t Type, int32_t (*Read)(const EvalNodeTypeValues&)>
RValue* GetKindIndex(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[0])) return result;
    const Node* node = Accessor_Self<Node>(self);
    // Read is called only once the track type matches, so the values of one track kind are not
    // read for a node of another.
    return Accessor_AnswerReal(result, TrackType(node) == Type ? Read(node->values.typeValues) : -1);
}

// These readers are template arguments of GetKindIndex, which checks the track type before it
// calls them; that is why they make no check of their own.
int32_t SpriteIndex(const EvalNodeTypeValues& v) { return v.spriteIndex; }
int32_t EmitterIndex(const EvalNodeTypeValues& v) { return v.audio.emitterIndex; }
int32_t SoundIndex(const EvalNodeTypeValues& v) { return v.audio.soundIndex; }
int32_t ParticleSystemId(const EvalNodeTypeValues& v) { return v.particleSystemID; }
int32_t SequenceId(const EvalNodeTypeValues& v) { return v.sequence.id; }

// An instance reference; -4, which names no instance, for another kind of
// node or an instance that is gone.
RValue* GetInstanceId(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[0])) return result;
    const Node* node = Accessor_Self<Node>(self);
    int32_t id = -4;
    // The instance is looked up on each read, so the answer turns to -4 as soon as the id no
    // longer finds one. The type is tested first because instanceID belongs to instance tracks.
    if (TrackType(node) == CSequenceInstanceTrack::kTypeCode &&
        Instance_FindById(node->values.typeValues.instanceID) != nullptr) {
        id = node->values.typeValues.instanceID;
    }
    RValue_Free(result);
    RValue_InitRef(result, REF_INSTANCE, id);
    return result;
}

// Gives scripts the real -1 in place of a null object. For an object, the slot's old value is
// freed before the new one is written over it.
RValue* AnswerObjectOrMinusOne(RValue* result, ZQObjectBase* object) {
    if (object == nullptr) return Accessor_AnswerReal(result, -1);
    RValue_Free(result);
    RValue_InitObject(result, object);
    return result;
}

RValue* GetNestedSequence(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[0])) return result;
    Node* node = Accessor_Self<Node>(self);
    // A sequence node whose object is null answers -1 as well, just like a node of another kind.
    CSequence* nested = TrackType(node) == CSequenceSequenceTrack::kTypeCode ? node->values.typeValues.sequence.object
                                                                              : nullptr;
    return AnswerObjectOrMinusOne(result, nested);
}

// A text node's layout and effects. The getters answer otherwise for
// another node; the setters refuse an index first, then ignore another node.

struct TextFloat {
    // A function and not a member pointer, because the floats live in two places: the layout ones
    // inside the node's typeValues, the effect ones behind its textEffects pointer.
    float* (*field)(Node* node);
    // Answer for a node that is not a text node: -1 for the layout values, 0 for the effects.
    double otherwise;
    int32_t kind;
};

float* FrameSizeX(Node* n) { return &n->values.typeValues.text.frameSizeX; }
float* FrameSizeY(Node* n) { return &n->values.typeValues.text.frameSizeY; }
float* CharacterSpacing(Node* n) { return &n->values.typeValues.text.characterSpacing; }
float* LineSpacing(Node* n) { return &n->values.typeValues.text.lineSpacing; }
float* ParagraphSpacing(Node* n) { return &n->values.typeValues.text.paragraphSpacing; }
// From here on the functions dereference textEffects without a check. They rely on the caller
// having tested IsTextNode, and on a text node having its effects.
float* Thickness(Node* n) { return &n->textEffects->thickness; }
float* GlowStart(Node* n) { return &n->textEffects->glowStart; }
float* GlowEnd(Node* n) { return &n->textEffects->glowEnd; }
float* OutlineDist(Node* n) { return &n->textEffects->outlineDist; }
float* ShadowSoftness(Node* n) { return &n->textEffects->shadowSoftness; }
float* ShadowOffsetX(Node* n) { return &n->textEffects->shadowOffsetX; }
float* ShadowOffsetY(Node* n) { return &n->textEffects->shadowOffsetY; }

constexpr TextFloat kFrameSizeX{FrameSizeX, -1, kFrameSize};
constexpr TextFloat kFrameSizeY{FrameSizeY, -1, kFrameSize};
constexpr TextFloat kCharacterSpacingField{CharacterSpacing, -1, kCharacterSpacing};
constexpr TextFloat kLineSpacingField{LineSpacing, -1, kLineSpacing};
constexpr TextFloat kParagraphSpacingField{ParagraphSpacing, -1, kParagraphSpacing};
constexpr TextFloat kThicknessField{Thickness, 0, kThickness};
constexpr TextFloat kGlowStartField{GlowStart, 0, kGlowStart};
constexpr TextFloat kGlowEndField{GlowEnd, 0, kGlowEnd};
constexpr TextFloat kOutlineDistField{OutlineDist, 0, kOutlineDist};
constexpr TextFloat kShadowSoftnessField{ShadowSoftness, 0, kShadowSoftness};
// Both shadow offsets mark the same bit, as both frame sizes do, so a write to one axis counts as
// a write of the pair.
constexpr TextFloat kShadowOffsetXField{ShadowOffsetX, 0, kShadowOffset};
constexpr TextFloat kShadowOffsetYField{ShadowOffsetY, 0, kShadowOffset};

template <const TextFloat& F>
RValue* GetTextFloat(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[0])) return result;
    Node* node = Accessor_Self<Node>(self);
    // F.field is called only on the text branch, so the effects pointer is not followed for other
    // nodes.
    return Accessor_AnswerReal(result, IsTextNode(node) ? double(*F.field(node)) : F.otherwise);
}

template <const TextFloat& F>
RValue* SetTextFloat(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[1])) return result;
    Node* node = Accessor_Self<Node>(self);
    // Returns without an error and before the value is converted, so writing a text property on
    // another kind of node changes and marks nothing.
    if (!IsTextNode(node)) return result;
    const double value = RValue_ToReal(args[0]);
    *F.field(node) = float(value);
    Mark(node, F.kind);
    return result;
}

template <bool TextEffects::*Field>
RValue* GetTextSwitch(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[0])) return result;
    const Node* node = Accessor_Self<Node>(self);
    // The && binds tighter than the ?:, so a node that is not a text node answers 0 and its
    // textEffects is not read.
    return Accessor_AnswerReal(result, IsTextNode(node) && node->textEffects.get()->*Field ? 1 : 0);
}

// The switches have no parameter kind among the constants above, so a write stores the flag and
// sets no bit in the written-channel mask.
template <bool TextEffects::*Field>
RValue* SetTextSwitch(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[1])) return result;
    Node* node = Accessor_Self<Node>(self);
    if (!IsTextNode(node)) return result;
    const bool value = RValue_ToBool(args[0]);
    node->textEffects.get()->*Field = value;
    return result;
}

// Text colours: a packed colour (red in the low byte) and an alpha.
struct TextColour {
    // Only the low 24 bits carry components: red in bits 0-7, green in 8-15, blue in 16-23.
    uint32_t TextEffects::*colour;
    // Kept apart as a float, so the alpha is not cut to 256 steps as the other three components
    // are.
    float TextEffects::*alpha;
    int32_t kind;
    // Name used in the error message. Both spellings of a property share one descriptor, so a bad
    // array written to coreColour is reported under coreColor.
    const char* property;
};

constexpr TextColour kCore{&TextEffects::coreColour, &TextEffects::coreAlpha, kCoreColour, "coreColor"};
constexpr TextColour kGlow{&TextEffects::glowColour, &TextEffects::glowAlpha, kGlowColour, "glowColor"};
constexpr TextColour kOutline{&TextEffects::outlineColour, &TextEffects::outlineAlpha, kOutlineColour,
                              "outlineColor"};
constexpr TextColour kShadow{&TextEffects::shadowColour, &TextEffects::shadowAlpha, kShadowColour, "shadowColor"};

// A fraction as a byte: the low 8 bits of value x 255 truncated toward
// zero; NaN, infinities and values past the int64 range give 0.
uint32_t ByteOf(double value) {
    // The truncation gives the smallest int64 (low byte 0) for what it
    // cannot hold.
    return uint32_t(uint64_t(Real_TruncateToInt64(value * 255.0)) & 255u);
}

// Script element i of a text colour: 0 the alpha, 1..3 red, green, blue.
double TextComponent(const TextEffects& effects, const TextColour& c, int32_t i) {
    if (i == 0) return effects.*c.alpha;
    // Elements 1, 2 and 3 shift by 0, 8 and 16. With the colour 0x00996633 they give 0.2, 0.4 and
    // 0.6.
    return double(((effects.*c.colour) >> (8 * (i - 1))) & 255u) / 255.0;
}

template <const TextColour& C>
RValue* GetTextColour(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    const Node* node = Accessor_Self<Node>(self);
    const int64_t index = Accessor_IndexOf(args[0]);
    const bool text = IsTextNode(node);
    if (Accessor_HasIndex(index)) {
        // Tested before the range, so a node that is not a text node answers 0 for any index and
        // raises no error.
        if (!text) return Accessor_AnswerReal(result, 0);
        if (index < 0 || index > 3) {
            VM_RaiseError("trying to access index %d from an array with 4 elements", int32_t(index));
            return result;
        }
        return Accessor_AnswerReal(result, TextComponent(*node->textEffects, C, int32_t(index)));
    }
    // A new array is built on each read, so a script that changes an element of it has not changed
    // the node; the property itself must be written.
    NewArray(result);
    for (int32_t i = 0; i < 4; ++i) PushReal(result, text ? TextComponent(*node->textEffects, C, i) : 0.0);
    return result;
}

// The node's kind is tested before the index and the value, so on another kind of node even a bad
// index or array passes silently. A text node takes the same three forms as SetNodeColour: an
// index, an array of four, or a packed number.
template <const TextColour& C>
RValue* SetTextColour(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    Node* node = Accessor_Self<Node>(self);
    if (!IsTextNode(node)) return result;
    TextEffects& effects = *node->textEffects;
    const int64_t index = Accessor_IndexOf(args[1]);
    if (Accessor_HasIndex(index)) {
        if (index < 0 || index > 3) {
            VM_RaiseError("Trying to access index %d from an array with 4 elements", int32_t(index));
            return result;
        }
        const double value = RValue_ToReal(args[0]);
        if (index == 0) {
            effects.*C.alpha = float(value);
        } else {
            const uint32_t shift = 8u * uint32_t(index - 1);
            // Clears the component's byte and then puts the new one in. Writing 0.5 at index 2
            // gives byte 127 and shift 8, so 0x00FFFFFF becomes 0x00FF7FFF.
            effects.*C.colour = ((effects.*C.colour) & ~(255u << shift)) | (ByteOf(value) << shift);
        }
        Mark(node, C.kind);
        return result;
    }
    double alpha = 0;
    uint32_t packed = 0;
    if (RValue_Kind(args[0]) == VALUE_ARRAY) {
        const RValue* items = ItemsOf(args[0], 4);
        if (items == nullptr) {
            VM_RaiseError("Invalid array passed to %s property", C.property);
            return result;
        }
        // The four items are converted before the effects are changed, so alpha and colour are
        // replaced together.
        double values[4];
        for (int32_t i = 0; i < 4; ++i) values[i] = RValue_ToReal(&items[i]);
        alpha = values[0];
        packed = ByteOf(values[1]) | (ByteOf(values[2]) << 8) | (ByteOf(values[3]) << 16);
    } else {
        // The number has red in its high component byte while the stored colour has it in the low
        // one, so red and blue trade places: 0xFF336699 gives alpha 1 and packed 0x00996633.
        const uint32_t argb = PackedArgb(args[0]);
        alpha = double(argb >> 24) / 255.0;
        packed = ((argb >> 16) & 255u) | (((argb >> 8) & 255u) << 8) | ((argb & 255u) << 16);
    }
    effects.*C.alpha = float(alpha);
    effects.*C.colour = packed;
    Mark(node, C.kind);
    return result;
}

// Links

RValue* GetTrack(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[0])) return result;
    return AnswerObjectOrMinusOne(result, Accessor_Self<Node>(self)->track);
}

RValue* GetParent(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (Accessor_RefuseIndex(args[0])) return result;
    return AnswerObjectOrMinusOne(result, Accessor_Self<Node>(self)->parent);
}

RValue* GetChildren(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    std::vector<Node*> children;
    // The children form a linked list, while ReadList asks for a count and for elements by
    // position, so they are gathered into a vector first, in sibling order.
    for (Node* child = Accessor_Self<Node>(self)->firstChild; child != nullptr; child = child->nextSibling) {
        children.push_back(child);
    }
    return Accessor_ReadList(
        result, children.size(), args[0], [&children](size_t at, RValue* out) { RValue_InitObject(out, children[at]); },
        ListRangeText::Index);
}

// Takes getter and setter from the same descriptor, so the two halves of a row cannot refer to
// different fields. The three row builders below do the same.
template <const FloatField& F>
constexpr NativeClassProperty FloatRow(const char* name) {
    return {name, GetFloat<F>, SetFloat<F>};
}
template <const TextFloat& F>
constexpr NativeClassProperty TextFloatRow(const char* name) {
    return {name, GetTextFloat<F>, SetTextFloat<F>};
}
template <const TextColour& C>
constexpr NativeClassProperty TextColourRow(const char* name) {
    return {name, GetTextColour<C>, SetTextColour<C>};
}
template <bool TextEffects::*Field>
constexpr NativeClassProperty SwitchRow(const char* name) {
    return {name, GetTextSwitch<Field>, SetTextSwitch<Field>};
}

// A null setter marks a property that has no write accessor. Each colour is listed under both
// spellings with the same accessors, so the two names read and write one value.
const NativeClassProperty kNodeProperties[] = {
    FloatRow<kPosX>("posx"),
    FloatRow<kPosY>("posy"),
    FloatRow<kRotationField>("rotation"),
    FloatRow<kScaleX>("scalex"),
    FloatRow<kScaleY>("scaley"),
    FloatRow<kXOrigin>("xorigin"),
    FloatRow<kYOrigin>("yorigin"),
    FloatRow<kGainField>("gain"),
    FloatRow<kPitchField>("pitch"),
    FloatRow<kFalloffRef>("falloffRef"),
    FloatRow<kFalloffMax>("falloffMax"),
    FloatRow<kFalloffFactor>("falloffFactor"),
    FloatRow<kImageIndexField>("imageindex"),
    FloatRow<kImageSpeedField>("imagespeed"),
    {"matrix", GetMatrix, SetMatrix},
    {"colormultiply", GetNodeColour<kColourMultiply>, SetNodeColour<kColourMultiply>},
    {"colourmultiply", GetNodeColour<kColourMultiply>, SetNodeColour<kColourMultiply>},
    {"coloradd", GetNodeColour<kColourAdd>, SetNodeColour<kColourAdd>},
    {"colouradd", GetNodeColour<kColourAdd>, SetNodeColour<kColourAdd>},
    {"spriteIndex", GetKindIndex<CSequenceGraphicTrack::kTypeCode, SpriteIndex>, nullptr},
    {"emitterIndex", GetKindIndex<CSequenceAudioTrack::kTypeCode, EmitterIndex>, nullptr},
    {"soundIndex", GetKindIndex<CSequenceAudioTrack::kTypeCode, SoundIndex>, nullptr},
    {"instanceID", GetInstanceId, nullptr},
    {"particleSystemID", GetKindIndex<CSequenceParticleTrack::kTypeCode, ParticleSystemId>, nullptr},
    {"sequenceID", GetKindIndex<CSequenceSequenceTrack::kTypeCode, SequenceId>, nullptr},
    {"sequence", GetNestedSequence, nullptr},
    TextFloatRow<kFrameSizeX>("frameSizeX"),
    TextFloatRow<kFrameSizeY>("frameSizeY"),
    TextFloatRow<kCharacterSpacingField>("characterSpacing"),
    TextFloatRow<kLineSpacingField>("lineSpacing"),
    TextFloatRow<kParagraphSpacingField>("paragraphSpacing"),
    TextFloatRow<kThicknessField>("thickness"),
    TextColourRow<kCore>("coreColor"),
    TextColourRow<kCore>("coreColour"),
    TextFloatRow<kGlowStartField>("glowStart"),
    TextFloatRow<kGlowEndField>("glowEnd"),
    TextColourRow<kGlow>("glowColor"),
    TextColourRow<kGlow>("glowColour"),
    TextFloatRow<kOutlineDistField>("outlineDist"),
    TextColourRow<kOutline>("outlineColor"),
    TextColourRow<kOutline>("outlineColour"),
    TextFloatRow<kShadowSoftnessField>("shadowSoftness"),
    TextFloatRow<kShadowOffsetXField>("shadowOffsetX"),
    TextFloatRow<kShadowOffsetYField>("shadowOffsetY"),
    TextColourRow<kShadow>("shadowColor"),
    TextColourRow<kShadow>("shadowColour"),
    SwitchRow<&TextEffects::effectsEnabled>("effectsEnabled"),
    SwitchRow<&TextEffects::glowEnabled>("glowEnabled"),
    SwitchRow<&TextEffects::outlineEnabled>("outlineEnabled"),
    SwitchRow<&TextEffects::dropShadowEnabled>("dropShadowEnabled"),
    {"track", GetTrack, nullptr},
    {"parent", GetParent, nullptr},
    {"activeTracks", GetChildren, nullptr},
};
// Stops the build when a row is added or dropped without this number being changed too.
static_assert(std::size(kNodeProperties) == 53, "the node struct's 53 properties");

}  // namespace

// Hands out a pointer to the table, not a copy; the table has static storage, so the pointer stays
// valid while the program runs.
PropertyTable EvalNodeStruct_Properties() {
    return PropertyTable{kNodeProperties, int32_t(std::size(kNodeProperties))};
}
