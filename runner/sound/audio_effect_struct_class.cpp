// The effect structs' property getters and setters and their class set-up.
// A getter receives the element index (ARRAY_NO_INDEX for a plain read), a
// setter the value and the index; the properties are not arrays.
#include "runner/sound/audio_effect_struct_class.h"

#include <array>
#include <utility>
#include <vector>

#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/sound/audio_effect_struct.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_error.h"

namespace {

// Gives the effect structs their script properties. On first use a list of rows is built per type
// from the parameter tables and handed, with the class and prototype names, to the native class
// set-up. A script read or write then lands in a template function compiled for one parameter or
// band number, which refuses an index, converts the value and calls the struct, where clamping and
// sending to the DSP instances happen.
struct ClassNames {
    const char* className;
    const char* prototypeName;
};
// Indexed by type code, so the order must follow AudioEffectType.
constexpr ClassNames kNames[kAudioEffectTypeCount] = {
    {"BitcrusherEffect", "BitcrusherEffectPrototype"}, {"DelayEffect", "DelayEffectPrototype"},
    {"GainEffect", "GainEffectPrototype"},             {"HPF2Effect", "HPF2EffectPrototype"},
    {"LPF2Effect", "LPF2EffectPrototype"},             {"Reverb1Effect", "Reverb1EffectPrototype"},
    {"TremoloEffect", "TremoloEffectPrototype"},       {"PeakEQEffect", "PeakEQEffectPrototype"},
    {"HiShelfEffect", "HiShelfEffectPrototype"},       {"LoShelfEffect", "LoShelfEffectPrototype"},
    {"EQEffect", "EQEffectPrototype"},                 {"CompressorEffect", "CompressorEffectPrototype"},
};
// Must keep the order of kBands in the creation code: GetBand finds a band by this position, while
// creation reads the initial values by name.
constexpr const char* kBandNames[EQEffectStruct::kBandCount] = {"locut", "loshelf", "eq1",     "eq2",
                                                                 "eq3",   "eq4",     "hishelf", "hicut"};
// The longest table (the compressor's) has seven rows.
constexpr int32_t kMaxParameters = 7;

// One prototype per type, shared by its structs; the set-up receives the slot's address so that it
// can fill it.
ZQObjectBase* g_prototypes[kAudioEffectTypeCount] = {};

// Nothing checks the object's kind, so the accessors must be reached only through the properties
// of effect structs.
AudioEffectStruct* Self(CInstance* self) {
    return static_cast<AudioEffectStruct*>(reinterpret_cast<ZQObjectBase*>(self));
}

// True after raising when an index was given.
bool RefuseIndex(const RValue* index) {
    // On true the accessors return at once and leave result and the struct as they were.
    if (RValue_AsInt64(index) == int64_t(ARRAY_NO_INDEX)) return false;
    VM_RaiseError("trying to index a property which is not an array");
    return true;
}

RValue* GetType(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (RefuseIndex(args[0])) return result;
    RValue_Free(result);
    RValue_InitInt32(result, Self(self)->EffectType());
    return result;
}

template <int32_t N>
RValue* GetParameter(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (RefuseIndex(args[0])) return result;
    RValue_Free(result);
    const double value = Self(self)->ParameterValue(N);
    // Bypass is stored as 0 or 1 like any parameter but read by scripts as a bool.
    if constexpr (N == 0) {
        RValue_InitBool(result, value != 0.0);
    } else {
        RValue_InitReal(result, value);
    }
    return result;
}

template <int32_t N>
RValue* SetParameter(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (RefuseIndex(args[1])) return result;
    const RValue* value = args[0];
    if constexpr (N == 0) {
        // The truth test comes first, so the range clamp sees exactly 1 or 0.
        Self(self)->SetParameter(0, RValue_ToBool(value) ? 1.0 : 0.0);
    } else {
        const double real = RValue_Kind(value) == VALUE_REAL ? value->real : RValue_ToReal(value);
        // Rounded as at creation, then passed to the virtual SetParameter, so the filters'
        // frequency rule applies and bound instances hear the change.
        Self(self)->SetParameter(N, double(float(real)));
    }
    return result;
}

template <int32_t B>
RValue* GetBand(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (RefuseIndex(args[0])) return result;
    RValue_Free(result);
    // The cast holds because RowsOf adds band rows to the equaliser type alone.
    AudioEffectStruct* band = static_cast<EQEffectStruct*>(Self(self))->Band(B);
    if (band != nullptr) {
        // Scripts get the band struct itself, so setting a property on it changes the equaliser's
        // sound.
        RValue_InitObject(result, band);
    } else {
        RValue_InitUndefined(result);
    }
    return result;
}

template <int32_t... N>
constexpr std::array<std::pair<ScriptFunction, ScriptFunction>, sizeof...(N)> ParameterAccessors(
    std::integer_sequence<int32_t, N...>) {
    return {std::pair<ScriptFunction, ScriptFunction>{GetParameter<N>, SetParameter<N>}...};
}
template <int32_t... B>
constexpr std::array<ScriptFunction, sizeof...(B)> BandGetters(std::integer_sequence<int32_t, B...>) {
    return {GetBand<B>...};
}

// The property rows of a type: "type", the parameters, the bands.
std::vector<NativeClassProperty> RowsOf(int32_t type) {
    // Template arguments must be constants, so these tables turn a row number known only at run
    // time into the function compiled for it.
    static constexpr auto kAccessors = ParameterAccessors(std::make_integer_sequence<int32_t, kMaxParameters>());
    static constexpr auto kBandGetters = BandGetters(std::make_integer_sequence<int32_t, EQEffectStruct::kBandCount>());
    std::vector<NativeClassProperty> rows;
    // A null setter leaves the property read-only, as for the bands below.
    rows.push_back({"type", GetType, nullptr});
    const AudioEffectParamTable table = AudioEffect_ParameterTableOf(type);
    // The second bound protects kAccessors. A table grown past kMaxParameters would silently lose
    // the properties of its last rows, so raise the constant with it.
    for (int32_t i = 0; i < table.count && i < kMaxParameters; ++i) {
        rows.push_back({table.rows[i].name, kAccessors[size_t(i)].first, kAccessors[size_t(i)].second});
    }
    if (type == kAudioEffectEQ) {
        // The equaliser ends with ten rows: type, bypass and eight bands. The compressor has
        // eight.
        for (int32_t b = 0; b < EQEffectStruct::kBandCount; ++b) {
            rows.push_back({kBandNames[b], kBandGetters[size_t(b)], nullptr});
        }
    }
    return rows;
}

}  // namespace

void AudioEffectStruct_SetupClass(AudioEffectStruct* effect, int32_t type) {
    if (type < 0 || type >= kAudioEffectTypeCount) return;
    // Built once and kept for the whole run, so the row pointer given to the set-up stays valid.
    static const std::array<std::vector<NativeClassProperty>, kAudioEffectTypeCount> kRows = [] {
        std::array<std::vector<NativeClassProperty>, kAudioEffectTypeCount> rows;
        for (int32_t t = 0; t < kAudioEffectTypeCount; ++t) rows[size_t(t)] = RowsOf(t);
        return rows;
    }();
    const std::vector<NativeClassProperty>& rows = kRows[size_t(type)];
    ZQObjectBase_SetupNativeClass(effect, &g_prototypes[type], kNames[type].className, kNames[type].prototypeName,
                                  rows.data(), int32_t(rows.size()));
}

const char* AudioEffect_ClassName(int32_t type) {
    if (type < 0 || type >= kAudioEffectTypeCount) return nullptr;
    return kNames[type].className;
}
