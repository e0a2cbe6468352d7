// Track keys: the data of one channel of one keyframe. Each key class is a
// collected object (kind 16) and a script struct of its own class; the
// real, colour and audio-effect keys also refer to an animation curve.
// Main thread, except the final release on the collector's thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runner/sequence/sequence_base.h"
#include "runner/sequence/sequence_struct.h"

class CAnimCurve;

class CTrackKeyBase : public CSequenceBaseClass {
public:
    // Kind 16, channel -1, struct "SequenceKeyframeData".
    CTrackKeyBase();

    // Re-applies the class's script struct.
    virtual void InitStruct();

    int32_t channel = -1;
};

// A key class: its track type code and struct class; the struct is applied
// at construction.
template <SequenceStruct Struct, int32_t TypeCode>
class CTrackKeyOf : public CTrackKeyBase {
public:
    static constexpr int32_t kTypeCode = TypeCode;
    CTrackKeyOf() { SequenceStruct_Setup(this, Struct); }
    void InitStruct() override { SequenceStruct_Setup(this, Struct); }
};

// A key's curve: the embedded curve when it is used and exists, else the
// curve table's entry of curveIndex, else none.
struct CurveReference {
    int32_t curveIndex = -1;
    CAnimCurve* embeddedCurve = nullptr;  // in no table
    int32_t usesEmbeddedCurve = 0;

    CAnimCurve* GetCurve() const;
};

// The keys that hold a curve reference: marking greys the tabled curve of
// curveIndex and the embedded curve.
template <SequenceStruct Struct, int32_t TypeCode>
class CCurveTrackKeyOf : public CTrackKeyOf<Struct, TypeCode>, public CurveReference {
public:
    bool Mark(uint32_t* liveBits, int32_t bitCount) override;
    // Stores the embedded curve with the write barrier.
    void SetEmbeddedCurve(CAnimCurve* curve);
};

class CGraphicTrackKey : public CTrackKeyOf<SequenceStruct::GraphicKey, 1> {
public:
    int32_t spriteIndex = -1;
};

class CAudioTrackKey : public CTrackKeyOf<SequenceStruct::AudioKey, 2> {
public:
    int32_t soundIndex = -1;
    int32_t emitterIndex = -1;
    int32_t playbackMode = 0;
};

class CRealTrackKey : public CCurveTrackKeyOf<SequenceStruct::RealKey, 3> {
public:
    float value = 0;
};

// Components of a packed colour: 0 alpha (bits 24-31), 1 red (0-7), 2 green
// (8-15), 3 blue (16-23). The bit position of a component 0..3.
inline uint32_t Colour_ComponentShift(int32_t component) {
    static constexpr uint32_t kShift[4] = {24, 0, 8, 16};
    return kShift[component & 3];
}
// A component as a fraction 0..1 (255 gives exactly 1); any other component
// gives 0.
inline float Colour_Component(uint32_t colour, int32_t component) {
    if (component < 0 || component > 3) return 0.0f;
    return float((colour >> Colour_ComponentShift(component)) & 255u) / 255.0f;
}

class CColorTrackKey : public CCurveTrackKeyOf<SequenceStruct::ColourKey, 4> {
public:
    uint32_t colour = 0xFFFFFFFFu;  // red in bits 0-7, green 8-15, blue 16-23, alpha 24-31
};

class CBoolTrackKey : public CTrackKeyOf<SequenceStruct::BoolKey, 5> {
public:
    bool value = false;
};

class CStringTrackKey : public CTrackKeyOf<SequenceStruct::StringKey, 6> {
public:
    std::optional<std::string> value;
};

class CSequenceTrackKey : public CTrackKeyOf<SequenceStruct::SequenceKey, 7> {
public:
    // Greys the sequence of the table slot `sequence` names.
    bool Mark(uint32_t* liveBits, int32_t bitCount) override;

    int32_t sequence = -1;  // index into the sequence table
};

class CSpriteFramesTrackKey : public CTrackKeyOf<SequenceStruct::SpriteFramesKey, 13> {
public:
    int32_t imageIndex = 0;
};

class CInstanceTrackKey : public CTrackKeyOf<SequenceStruct::InstanceKey, 14> {
public:
    int32_t objectIndex = -1;
};

class CMessageEventKey : public CTrackKeyOf<SequenceStruct::MessageEventKey, 15> {
public:
    std::vector<std::string> events;
};

class CMomentEventKey : public CTrackKeyOf<SequenceStruct::KeyBase, 16> {
public:
    // Adds the own member "event", a real -1 until a method is bound to it.
    CMomentEventKey();

    std::optional<std::string> functionName;
};

class CTextTrackKey : public CTrackKeyOf<SequenceStruct::TextKey, 17> {
public:
    std::optional<std::string> text;
    bool wrap = false;
    int32_t wrapMode = 0;
    int32_t alignment = 0;  // horizontal in bits 0-7, vertical in bits 8-15
    int32_t origin = 0;
    int32_t fontIndex = -1;
};

class CParticleTrackKey : public CTrackKeyOf<SequenceStruct::ParticleKey, 18> {
public:
    int32_t particleSystemIndex = -1;
};

class CAudioEffectTrackKey : public CCurveTrackKeyOf<SequenceStruct::AudioEffectKey, 19> {
public:
    float value = 0;
};
