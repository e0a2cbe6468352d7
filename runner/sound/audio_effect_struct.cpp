// The effect structs: parameter tables, creation with initial values, the
// parameter rules and how changes reach the DSP instances, the equaliser's
// bands.
#include "runner/sound/audio_effect_struct.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "runner/audio/audio_bus.h"
#include "runner/audio/audio_main.h"
#include "runner/core/gc.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/sound/audio_effect_struct_class.h"
#include "runner/sound/audio_interface.h"
#include "runner/sound/audio_release_queue.h"
#include "runner/sound/audio_wrappers.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/script_object.h"
#include "runner/vm/variable_access.h"

namespace {

// Builds effect structs from parameter tables, keeps their values within range and passes every
// change on to the DSP instances made from them. ZQAL_EffectStructCreate sends defaults or script
// values through SetParameter, so the stored array already obeys the ranges when CreateInstance
// hands it to the layer. Each instance id then goes into bound_, the list that StoreAndSend,
// RemoveInstance and the destructor work from. The equaliser owns no sound parameters: it holds
// eight filter structs as bands and creates and removes their instances together with its own.
constexpr double kLargest = std::numeric_limits<double>::max();

// Row 0 of each table, so parameter 0 means bypass for every type. The script accessors and
// CreateEqualiser depend on that position.
constexpr AudioEffectParamDesc kBypass{"bypass", 0, 1, 0, true};

// Row order is part of the contract: a row's index is its slot in values_ and the number sent to
// ZQAL_EffectSetParameter, so a moved row would steer another parameter.
constexpr AudioEffectParamDesc kBitcrusher[] = {
    kBypass,
    {"gain", 0, kLargest, 1, false},
    {"factor", 1, 100, 20, true},
    {"resolution", 2, 16, 8, true},
    {"mix", 0, 1, 0.8, false},
};
constexpr AudioEffectParamDesc kDelay[] = {
    kBypass,
    {"time", 0, 5, 0.2, false},
    {"feedback", 0, 1, 0.5, false},
    {"mix", 0, 1, 0.35, false},
};
constexpr AudioEffectParamDesc kGain[] = {
    kBypass,
    {"gain", 0, kLargest, 0.5, false},
};
// In the filter tables the frequency must stay in row 1, the parameter FilterEffectStruct treats
// apart. Its maximum, 21600, is 0.45 times 48000.
constexpr AudioEffectParamDesc kHPF2[] = {
    kBypass,
    {"cutoff", 10, 21600, 1500, false},
    {"q", 1, 100, 1.5, false},
};
constexpr AudioEffectParamDesc kLPF2[] = {
    kBypass,
    {"cutoff", 10, 21600, 500, false},
    {"q", 1, 100, 1.5, false},
};
constexpr AudioEffectParamDesc kReverb1[] = {
    kBypass,
    {"size", 0, 1, 0.7, false},
    {"damp", 0, 1, 0.1, false},
    {"mix", 0, 1, 0.35, false},
};
constexpr AudioEffectParamDesc kTremolo[] = {
    kBypass,
    {"rate", 0, 20, 5, false},
    {"intensity", 0, 1, 1, false},
    {"offset", 0, 1, 0, false},
    {"shape", 0, 4, 0, true},
};
// For the peak and shelf filters q is row 2 and gain row 3, the numbers BandSpec::other uses. The
// gain here is linear, not in decibels.
constexpr AudioEffectParamDesc kPeakEQ[] = {
    kBypass,
    {"freq", 10, 21600, 1500, false},
    {"q", 1, 100, 1, false},
    {"gain", 0.000001, kLargest, 0.01, false},
};
constexpr AudioEffectParamDesc kHiShelf[] = {
    kBypass,
    {"freq", 10, 21600, 5000, false},
    {"q", 1, 100, 1, false},
    {"gain", 0.000001, kLargest, 0.01, false},
};
constexpr AudioEffectParamDesc kLoShelf[] = {
    kBypass,
    {"freq", 10, 21600, 500, false},
    {"q", 1, 100, 1, false},
    {"gain", 0.000001, kLargest, 0.01, false},
};
constexpr AudioEffectParamDesc kEQ[] = {kBypass};
constexpr AudioEffectParamDesc kCompressor[] = {
    kBypass,
    {"ingain", 0, kLargest, 1, false},
    {"threshold", 0.001, 1, 0.125, false},
    {"ratio", 1, kLargest, 4, false},
    {"attack", 0.001, 0.1, 0.05, false},
    {"release", 0.01, 1, 0.25, false},
    {"outgain", 0, kLargest, 1, false},
};

// N is deduced from the array itself, so a row added to a table is counted without a second edit.
template <size_t N>
constexpr AudioEffectParamTable Table(const AudioEffectParamDesc (&rows)[N]) {
    return {rows, int32_t(N)};
}

// Indexed directly by type code, so the order must follow AudioEffectType from 0 to 11.
constexpr AudioEffectParamTable kTables[kAudioEffectTypeCount] = {
    Table(kBitcrusher), Table(kDelay),   Table(kGain),    Table(kHPF2),    Table(kLPF2), Table(kReverb1),
    Table(kTremolo),    Table(kPeakEQ),  Table(kHiShelf), Table(kLoShelf), Table(kEQ),   Table(kCompressor),
};

// The filter frequency rule: at most 0.45 times the output rate, at least 10.
double FilterFrequency(double value) {
    // At 44100 Hz the limit is 19845, so a request for 21600 is lowered to that.
    double v = std::min(value, 0.45 * AudioEffect_OutputRate());
    // Applied last so that the floor wins over the rate limit: at a rate of 20 the limit would be
    // 9 and the result is still 10.
    return std::max(v, 10.0);
}

double Single(double value) { return double(float(value)); }

// A member of the initial values the struct or its chain answers, read as
// a member read of script code reads it (accessors through their getters);
// out is owned afterwards. False when it is not there.
bool ReadMember(ZQObjectBase* values, const char* name, RValue* out) {
    RValue_InitUndefined(out);
    // The presence test keeps a missing member apart from one that holds undefined.
    if (values == nullptr || !Object_HasProperty(values, name)) return false;
    Variable_GetFromObject(values, Variable_FindOrAddName(name), ARRAY_NO_INDEX, out, false, false);
    return true;
}

// The member's value as a real when the struct or its chain names it.
bool InitialValue(ZQObjectBase* values, const char* name, double* out) {
    RValue member;
    // On false, out keeps what the caller put there; this is how the table default in CreateSimple
    // survives a missing member.
    if (!ReadMember(values, name, &member)) return false;
    *out = RValue_Kind(&member) == VALUE_REAL ? member.real : RValue_ToReal(&member);
    RValue_Free(&member);
    return true;
}

// A struct member of the initial values, or null when absent or no struct.
ZQObjectBase* StructMember(ZQObjectBase* values, const char* name) {
    RValue member;
    if (!ReadMember(values, name, &member)) return nullptr;
    // A member that is not an object counts as absent, so a band given as a number starts from its
    // BandSpec values.
    ZQObjectBase* object = RValue_Kind(&member) == VALUE_OBJECT ? member.obj : nullptr;
    RValue_Free(&member);
    return object;
}

// The class chosen here decides the parameter rule: the five filter types get FilterEffectStruct's
// SetParameter, the others the plain clamp. The codes must match the order of kTables.
AudioEffectStruct* NewOfType(int32_t type) {
    switch (type) {
        case kAudioEffectBitcrusher: return new BitcrusherEffectStruct();
        case kAudioEffectDelay: return new DelayEffectStruct();
        case kAudioEffectGain: return new GainEffectStruct();
        case kAudioEffectHPF2: return new HPF2EffectStruct();
        case kAudioEffectLPF2: return new LPF2EffectStruct();
        case kAudioEffectReverb1: return new Reverb1EffectStruct();
        case kAudioEffectTremolo: return new TremoloEffectStruct();
        case kAudioEffectPeakEQ: return new PeakEQEffectStruct();
        case kAudioEffectHiShelf: return new HiShelfEffectStruct();
        case kAudioEffectLoShelf: return new LoShelfEffectStruct();
        case kAudioEffectEQ: return new EQEffectStruct();
        case kAudioEffectCompressor: return new CompressorEffectStruct();
        default: return nullptr;
    }
}

// Every parameter from the initial values or the table, rounded to single
// precision; the filter frequency by its own rule.
AudioEffectStruct* CreateSimple(int32_t type, ZQObjectBase* values) {
    AudioEffectStruct* effect = NewOfType(type);
    if (effect == nullptr) return nullptr;
    const AudioEffectParamTable table = effect->ParameterTable();
    // No instance is bound yet, so these calls only fill values_. A bitcrusher given resolution 20
    // and factor 7.9 ends with 16 and 7, and its unnamed mix becomes 0.8 in single precision.
    for (int32_t i = 0; i < table.count; ++i) {
        double value = table.rows[i].defaultValue;
        InitialValue(values, table.rows[i].name, &value);
        // The filters' own rule for their frequency applies here too.
        effect->SetParameter(i, Single(value));
    }
    return effect;
}

// A band of the equaliser: its member name and type, and the values it
// starts with when that member is absent: its frequency, and one more
// parameter, a q or a gain in decibels that depends on whether initial
// values were given at all.
struct BandSpec {
    const char* name;
    int32_t type;
    // Replaces the default of the filter's own table: eq1 starts at 500, not at the 1500 of
    // kPeakEQ.
    double frequency;
    int32_t other;  // 2 q, 3 gain
    // Used when the equaliser was created without any initial values.
    double otherWithoutValues;
    // Used when initial values were given but do not name this band; the shelves and peaks then
    // start at 0 dB.
    double otherWithValues;
};
// The row number is the band index given to SetBand and ZQAL_EffectSetBand, and kBandNames in the
// class set-up must list the bands in the same order.
constexpr BandSpec kBands[EQEffectStruct::kBandCount] = {
    {"locut", kAudioEffectHPF2, 10, 2, 1, 1},
    {"loshelf", kAudioEffectLoShelf, 200, 3, 12, 0},
    {"eq1", kAudioEffectPeakEQ, 500, 3, -24, 0},
    {"eq2", kAudioEffectPeakEQ, 1000, 3, 0, 0},
    {"eq3", kAudioEffectPeakEQ, 2000, 3, 0, 0},
    {"eq4", kAudioEffectPeakEQ, 3000, 3, 0, 0},
    {"hishelf", kAudioEffectHiShelf, 5000, 3, 18, 0},
    {"hicut", kAudioEffectLPF2, kLPF2[1].maximum, 2, 1, 1},
};

AudioEffectStruct* CreateEqualiser(ZQObjectBase* values) {
    auto* eq = new EQEffectStruct();
    double bypass = 0;
    if (InitialValue(values, "bypass", &bypass)) bypass = Single(bypass);
    eq->SetParameter(0, bypass);
    for (int32_t b = 0; b < EQEffectStruct::kBandCount; ++b) {
        const BandSpec& spec = kBands[b];
        ZQObjectBase* member = StructMember(values, spec.name);
        // A null member is fine here: the band then takes its table defaults, and the lines below
        // replace two of them.
        AudioEffectStruct* band = CreateSimple(spec.type, member);
        eq->SetBand(b, band);
        // A band named by the script keeps its own values, with table defaults for the gaps; the
        // BandSpec values are not mixed in.
        if (member != nullptr || band == nullptr) continue;
        // Goes through the filter rule, so at 44100 Hz hicut's 21600 is stored as 19845.
        band->SetParameter(1, spec.frequency);
        // The test is on the equaliser's whole struct, not on the band: loshelf gets 12 dB with no
        // struct at all and 0 dB with a struct that omits it.
        const double other = values == nullptr ? spec.otherWithoutValues : spec.otherWithValues;
        band->SetParameter(spec.other, spec.other == 3 ? Audio_DbToLin(other) : other);
    }
    return eq;
}

}  // namespace

AudioEffectParamTable AudioEffect_ParameterTableOf(int32_t type) {
    // The empty table makes loops over its rows do nothing and SetParameter refuse every number.
    if (type < 0 || type >= kAudioEffectTypeCount) return {nullptr, 0};
    return kTables[type];
}

double AudioEffect_OutputRate() {
    int32_t rate = 48000;
    // Set again on failure, so the fallback holds whatever the call left in rate. The rate is
    // asked for on each call, but a frequency already stored is not limited anew when it changes.
    if (ZQAL_EngineGetSampleRate(&rate) != ZQAL_OK) rate = 48000;
    return double(rate);
}

AudioEffectStruct::AudioEffectStruct(int32_t type) : ZQObjectBase(0, int32_t(VALUE_UNSET)), type_(type) {
    objectKind = OBJECT_KIND_AUDIO_EFFECT;
    GC_RegisterObject(this);
    // type_ is already set here, which the ParameterTable call below needs.
    AudioEffectStruct_SetupClass(this, type);
    // Sizes the array for good; StoreAndSend indexes it without a check. The zeros may lie below a
    // row's minimum, so the creator must set every parameter.
    values_.assign(size_t(ParameterTable().count), 0.0);
}

AudioEffectStruct::~AudioEffectStruct() {
    // Only queues the ids, because this may run on the collector's thread; Audio_Tick drains the
    // queue on the main thread.
    for (int32_t id : bound_) AudioRelease_QueueEffect(id);
}

void AudioEffectStruct::Free(bool keepSmallMap) {
    ZQObjectBase::Free(keepSmallMap);
    // The struct deletes itself, so it must come from new, and the caller may not touch it after
    // this call.
    delete this;
}

void AudioEffectStruct::FreeDeferred(bool keepSmallMap, DecrefQueue* queue) {
    ZQObjectBase::FreeDeferred(keepSmallMap, queue);
    delete this;
}

double AudioEffectStruct::ParameterValue(int32_t parameter) const {
    if (parameter < 0 || size_t(parameter) >= values_.size()) return 0.0;
    return values_[size_t(parameter)];
}

int32_t AudioEffectStruct::CreateInstance() {
    int32_t id = -1;
    if (Audio_CheckResult(ZQAL_EffectCreate(type_, values_.data(), &id)) != ZQAL_OK) return -1;
    // Bound only after success, so a failed creation leaves no id behind. A struct placed in two
    // slots has two ids here, and both follow its changes.
    bound_.push_back(id);
    return id;
}

void AudioEffectStruct::RemoveInstance(int32_t id) {
    auto found = std::find(bound_.begin(), bound_.end(), id);
    // An id of -1 ends here too, which the equaliser relies on for bands that got no instance.
    if (found == bound_.end()) return;
    bound_.erase(found);
    ZQAL_EffectDestroy(id);
}

void AudioEffectStruct::SetParameter(int32_t parameter, double value) {
    const AudioEffectParamTable table = ParameterTable();
    if (parameter < 0 || parameter >= table.count) return;
    const AudioEffectParamDesc& row = table.rows[parameter];
    // A NaN ends at the minimum, as the DSP effects clamp it.
    double v = std::isnan(value) ? row.minimum : value <= row.maximum ? value : row.maximum;
    v = v > row.minimum ? v : row.minimum;
    // The limits of integer rows are whole numbers, so flooring after the clamp cannot leave the
    // range: 20.7 becomes 20.
    if (row.integer) v = std::floor(v);
    StoreAndSend(parameter, v);
}

void AudioEffectStruct::StoreAndSend(int32_t parameter, double value) {
    values_[size_t(parameter)] = value;
    // An instance the mixer no longer knows only logs in the layer.
    for (int32_t id : bound_) ZQAL_EffectSetParameter(id, parameter, value);
}

void FilterEffectStruct::SetParameter(int32_t parameter, double value) {
    // Parameter 1 skips the table's range, whose maximum assumes 48000 Hz. The separate NaN test
    // is needed because std::min and std::max, with their arguments in this order, would let a NaN
    // through.
    if (parameter != 1) {
        AudioEffectStruct::SetParameter(parameter, value);
        return;
    }
    // A NaN frequency ends at the minimum, as every other parameter does.
    StoreAndSend(1, std::isnan(value) ? 10.0 : FilterFrequency(value));
}

EQEffectStruct::EQEffectStruct() : AudioEffectStruct(kAudioEffectEQ) {}

bool EQEffectStruct::Mark(uint32_t* liveBits, int32_t bitCount) {
    if (!AudioEffectStruct::Mark(liveBits, bitCount)) return false;
    // The bands are raw pointers, so this mark is what keeps them alive while only the equaliser
    // refers to them.
    for (AudioEffectStruct* band : bands_) {
        if (band != nullptr) GC_MarkObject(band, false, this);
    }
    return true;
}

int32_t EQEffectStruct::CreateInstance() {
    const int32_t id = AudioEffectStruct::CreateInstance();
    if (id < 0) return id;
    std::array<int32_t, kBandCount> made;
    // -1 stands for a band without an instance, whether the band is missing or its creation
    // failed.
    made.fill(-1);
    for (int32_t b = 0; b < kBandCount; ++b) {
        if (bands_[size_t(b)] == nullptr) continue;
        made[size_t(b)] = bands_[size_t(b)]->CreateInstance();
        Audio_CheckResult(ZQAL_EffectSetBand(id, b, made[size_t(b)]));
    }
    // Keyed by the equaliser's instance, since each placement has its own eight band instances.
    bandInstances_[id] = made;
    return id;
}

void EQEffectStruct::RemoveInstance(int32_t id) {
    // The equaliser's instance goes first, so the band instances are destroyed only once nothing
    // they were attached to remains.
    AudioEffectStruct::RemoveInstance(id);
    auto found = bandInstances_.find(id);
    if (found == bandInstances_.end()) return;
    for (int32_t b = 0; b < kBandCount; ++b) {
        if (bands_[size_t(b)] != nullptr) bands_[size_t(b)]->RemoveInstance(found->second[size_t(b)]);
    }
    bandInstances_.erase(found);
}

AudioEffectStruct* EQEffectStruct::Band(int32_t band) const {
    if (band < 0 || band >= kBandCount) return nullptr;
    return bands_[size_t(band)];
}

void EQEffectStruct::SetBand(int32_t band, AudioEffectStruct* effect) {
    if (band < 0 || band >= kBandCount) return;
    // Instances already made and bandInstances_ are not updated, so bands must be set before the
    // first CreateInstance.
    bands_[size_t(band)] = effect;
    if (effect != nullptr) GC_WriteBarrier(this, effect);
}

AudioEffectStruct* ZQAL_EffectStructCreate(int32_t type, ZQObjectBase* initialValues) {
    if (type < 0 || type >= kAudioEffectTypeCount) return nullptr;
    // The equaliser needs its own path because CreateSimple would leave its bands null.
    if (type == kAudioEffectEQ) return CreateEqualiser(initialValues);
    return CreateSimple(type, initialValues);
}
