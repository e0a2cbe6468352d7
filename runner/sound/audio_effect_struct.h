// Effect structs: script objects (object kind 27) holding one effect's type
// and parameter values. Each placement into a bus slot makes a DSP effect
// instance in the mixer from the current values; later parameter changes are
// clamped, stored and sent to every instance made from the struct. Main
// thread, except that the collector may free a struct on its own thread: the
// struct's instances are then handed to the main thread's release queue.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "runner/core/object.h"

// One row of a parameter table: a parameter's number is its row.
struct AudioEffectParamDesc {
    const char* name;
    double minimum;
    double maximum;
    double defaultValue;
    bool integer;
};

// A table of parameter rows.
struct AudioEffectParamTable {
    const AudioEffectParamDesc* rows;
    int32_t count;
};

// Effect type codes.
enum AudioEffectType : int32_t {
    kAudioEffectBitcrusher = 0,
    kAudioEffectDelay = 1,
    kAudioEffectGain = 2,
    kAudioEffectHPF2 = 3,
    kAudioEffectLPF2 = 4,
    kAudioEffectReverb1 = 5,
    kAudioEffectTremolo = 6,
    kAudioEffectPeakEQ = 7,
    kAudioEffectHiShelf = 8,
    kAudioEffectLoShelf = 9,
    kAudioEffectEQ = 10,
    kAudioEffectCompressor = 11,
};
constexpr int32_t kAudioEffectTypeCount = 12;

// The parameter table of a type code (0 to 11); an empty table otherwise.
AudioEffectParamTable AudioEffect_ParameterTableOf(int32_t type);

struct AudioEffectStruct : public ZQObjectBase {
public:
    // A registered struct of the type with the class set-up of its type, its
    // values sized to the table (all 0) and no bound instances.
    explicit AudioEffectStruct(int32_t type);
    // Hands every bound instance to the release queue.
    ~AudioEffectStruct() override;

    void Free(bool keepSmallMap) override;
    void FreeDeferred(bool keepSmallMap, DecrefQueue* queue) override;

    // Makes a DSP instance from the current values and binds it; its id, or
    // -1 (reported) when the layer makes none.
    virtual int32_t CreateInstance();
    // Destroys a bound instance and unbinds it; an id not bound: nothing.
    virtual void RemoveInstance(int32_t id);
    // Clamps x to the parameter's range (NaN to the minimum), floors integer
    // parameters, stores the value and sends it to every bound instance.
    virtual void SetParameter(int32_t parameter, double value);
    AudioEffectParamTable ParameterTable() const { return AudioEffect_ParameterTableOf(type_); }

    int32_t EffectType() const { return type_; }
    double ParameterValue(int32_t parameter) const;
    const std::vector<double>& ParameterValues() const { return values_; }
    const std::vector<int32_t>& BoundInstances() const { return bound_; }

protected:
    // Stores the value as it is and sends it to every bound instance.
    void StoreAndSend(int32_t parameter, double value);

private:
    int32_t type_;
    std::vector<double> values_;
    std::vector<int32_t> bound_;
};

// The filters (HPF2, LPF2, PeakEQ, HiShelf, LoShelf): their frequency,
// parameter 1, is limited to 0.45 times the output rate, then raised to 10.
struct FilterEffectStruct : public AudioEffectStruct {
public:
    using AudioEffectStruct::AudioEffectStruct;
    void SetParameter(int32_t parameter, double value) override;
};

// The equaliser: bypass only, and eight band structs (band index 0 to 7:
// locut, loshelf, eq1 to eq4, hishelf, hicut) kept alive by its mark.
struct EQEffectStruct final : public AudioEffectStruct {
public:
    static constexpr int32_t kBandCount = 8;
    EQEffectStruct();

    bool Mark(uint32_t* liveBits, int32_t bitCount) override;
    // The equaliser's instance, then one instance per band attached to it.
    int32_t CreateInstance() override;
    // The equaliser's instance with the band instances made for it.
    void RemoveInstance(int32_t id) override;

    AudioEffectStruct* Band(int32_t band) const;
    // Stores a band with the write barrier. Creation only.
    void SetBand(int32_t band, AudioEffectStruct* effect);

private:
    std::array<AudioEffectStruct*, kBandCount> bands_{};
    // Equaliser instance id -> the band instances made for it. A freed
    // equaliser leaves them to its band structs, which are bound to them.
    std::map<int32_t, std::array<int32_t, kBandCount>> bandInstances_;
};

// The struct classes of the type codes.
template <int32_t Type, typename Base>
struct AudioEffectStructOf final : public Base {
public:
    AudioEffectStructOf() : Base(Type) {}
};
using BitcrusherEffectStruct = AudioEffectStructOf<kAudioEffectBitcrusher, AudioEffectStruct>;
using DelayEffectStruct = AudioEffectStructOf<kAudioEffectDelay, AudioEffectStruct>;
using GainEffectStruct = AudioEffectStructOf<kAudioEffectGain, AudioEffectStruct>;
using HPF2EffectStruct = AudioEffectStructOf<kAudioEffectHPF2, FilterEffectStruct>;
using LPF2EffectStruct = AudioEffectStructOf<kAudioEffectLPF2, FilterEffectStruct>;
using Reverb1EffectStruct = AudioEffectStructOf<kAudioEffectReverb1, AudioEffectStruct>;
using TremoloEffectStruct = AudioEffectStructOf<kAudioEffectTremolo, AudioEffectStruct>;
using PeakEQEffectStruct = AudioEffectStructOf<kAudioEffectPeakEQ, FilterEffectStruct>;
using HiShelfEffectStruct = AudioEffectStructOf<kAudioEffectHiShelf, FilterEffectStruct>;
using LoShelfEffectStruct = AudioEffectStructOf<kAudioEffectLoShelf, FilterEffectStruct>;
using CompressorEffectStruct = AudioEffectStructOf<kAudioEffectCompressor, AudioEffectStruct>;

// A new effect struct of the type (0 to 11, else null) with its values taken
// from the initial-values struct and its prototype chain where it names them
// (the table defaults elsewhere), rounded to single precision and clamped.
AudioEffectStruct* ZQAL_EffectStructCreate(int32_t type, ZQObjectBase* initialValues);

// The output rate the filter rule uses: the device's, or 48000 without one.
double AudioEffect_OutputRate();
