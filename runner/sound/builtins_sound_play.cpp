// The four play forms: each fills a play record from its arguments (the
// optional ones read by the exact argument count, clamped) and plays it.
#include <cfloat>

#include "runner/core/object.h"
#include "runner/core/value_convert.h"
#include "runner/core/value_hooks.h"
#include "runner/sound/audio_chunks.h"
#include "runner/sound/audio_wrappers.h"
#include "runner/sound/builtins_sound_args.h"
#include "runner/sound/builtins_sound_rows.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_error.h"

namespace {

// A comparison with NaN fails, so NaN takes the floor in all three.
double ClampGain(double gain) { return gain > 0.0 ? gain : 0.0; }
double ClampOffset(double offset) {
    if (offset == -1.0) return -1.0;
    return offset > 0.0 ? offset : 0.0;
}
// The pitch stays above zero: 0 and negative values become DBL_MIN, the smallest positive normal
// double.
double ClampPitch(double pitch) { return pitch > DBL_MIN ? pitch : DBL_MIN; }

// Reads args[index] without a range check, so argc has to be tested before the call.
bool Given(const RValue* args, int32_t index) { return RValue_Kind(&args[index]) != VALUE_UNDEFINED; }

// The optional gain, offset, pitch and listener mask from position first
// on, read only when exactly first + 1 to first + 4 arguments were given;
// undefined ones keep the record's values.
void ReadOptional(AudioPlayParams& params, const RValue* args, int argc, int32_t first) {
    // With first = 3, calls with 4 to 7 arguments get past this line. With 8 the whole optional
    // tail is ignored, not just the extra argument.
    if (argc <= first || argc > first + 4) return;
    if (Given(args, first)) params.gain = ClampGain(Arg_GetReal(args, argc, first));
    // Each position is tested on its own, so an undefined gain can stand in front of an offset
    // that is given.
    if (argc > first + 1 && Given(args, first + 1)) {
        params.startOffset = ClampOffset(Arg_GetReal(args, argc, first + 1));
    }
    if (argc > first + 2 && Given(args, first + 2)) params.pitch = ClampPitch(Arg_GetReal(args, argc, first + 2));
    if (argc > first + 3 && Given(args, first + 3)) params.listenerMask = Arg_GetUInt32(args, argc, first + 3);
}

// On false the error has already been raised, and the caller must return before it reads args by
// index.
bool EnoughArguments(const char* name, int argc, int minimum) {
    if (argc >= minimum) return true;
    VM_RaiseError("%s requires at least %d arguments", name, minimum);
    return false;
}

// Replaces the -1 each form stores at its start with the sound call's return value, so the record
// must be complete by now.
void Play(RValue& result, const AudioPlayParams& params) { SetReal(result, Audio_SoundPlay(params)); }

// Reads a member of the struct (or of its prototypes) into out, unowned;
// false when it has none.
bool Member(ZQObjectBase* object, const char* name, RValue* out) {
    Object_FindPropertyHook(object, out, name);
    return RValue_Kind(out) != VALUE_UNSET;
}

bool IsPlainStruct(const RValue* value) {
    // The order of the tests matters: obj is read only once the kind says object, and its object
    // kind is asked for only when it is not null.
    return RValue_Kind(value) == VALUE_OBJECT && value->obj != nullptr &&
           Value_ObjectKind(value->obj) == OBJECT_KIND_STRUCT;
}

// Makes the record a point sound, then overwrites only what the struct has. With just x and y
// present, z and the three falloff values keep what the record held.
void ReadPosition(AudioPlayParams& params, ZQObjectBase* position) {
    params.kind = kNoiseKindAtPoint;
    struct Field {
        const char* name;
        float* slot;
    };
    const Field fields[] = {
        {"x", &params.x},
        {"y", &params.y},
        {"z", &params.z},
        {"falloff_ref", &params.falloffReference},
        {"falloff_max", &params.falloffMaximum},
        {"falloff_fac", &params.falloffFactor},
    };
    RValue member;
    for (const Field& field : fields) {
        if (Member(position, field.name, &member)) *field.slot = float(RValue_ToReal(&member));
    }
}

}  // namespace

SOUND_BUILTIN(F_AudioPlaySound) {
    UNUSED_CALL_ARGS;
    // Stored before the checks, so a call that returns early after an error still leaves a number
    // in the result.
    SetReal(result, -1);
    if (!EnoughArguments("audio_play_sound", argc, 3)) return;
    AudioPlayParams params;
    params.kind = kNoiseKindPlain;
    params.sound = SoundArg(args, argc, 0);
    params.priority = Arg_GetReal(args, argc, 1);
    params.loop = Arg_GetBool(args, argc, 2);
    ReadOptional(params, args, argc, 3);
    Play(result, params);
}

// The emitter comes first here, and loop stands before priority, the reverse of audio_play_sound.
SOUND_BUILTIN(F_AudioPlaySoundOn) {
    UNUSED_CALL_ARGS;
    SetReal(result, -1);
    if (!EnoughArguments("audio_play_sound_on", argc, 4)) return;
    AudioPlayParams params;
    params.kind = kNoiseKindEmitter;
    params.emitter = Arg_GetInt32(args, argc, 0);
    params.sound = SoundArg(args, argc, 1);
    params.loop = Arg_GetBool(args, argc, 2);
    params.priority = Arg_GetReal(args, argc, 3);
    // The emitter's own mask is the starting value. It must be set before ReadOptional, so that a
    // mask given as the eighth argument can replace it.
    if (Audio_EmitterExists(params.emitter)) {
        params.listenerMask = uint32_t(Audio_EmitterGetListenerMask(params.emitter));
    }
    ReadOptional(params, args, argc, 4);
    Play(result, params);
}

// Arguments 1 to 6 are the place and the falloff, which puts loop and priority at 7 and 8 and the
// optional ones from 9 on.
SOUND_BUILTIN(F_AudioPlaySoundAt) {
    UNUSED_CALL_ARGS;
    SetReal(result, -1);
    if (!EnoughArguments("audio_play_sound_at", argc, 9)) return;
    AudioPlayParams params;
    params.kind = kNoiseKindAtPoint;
    params.sound = SoundArg(args, argc, 0);
    params.loop = Arg_GetBool(args, argc, 7);
    params.priority = Arg_GetReal(args, argc, 8);
    // The pointers stand in argument order: i = 0 stores argument 1 in x, i = 5 stores argument 6
    // in falloffFactor.
    float* const place[] = {&params.x,
                            &params.y,
                            &params.z,
                            &params.falloffReference,
                            &params.falloffMaximum,
                            &params.falloffFactor};
    for (int32_t i = 0; i < 6; ++i) *place[i] = float(Arg_GetReal(args, argc, i + 1));
    ReadOptional(params, args, argc, 9);
    Play(result, params);
}

SOUND_BUILTIN(F_AudioPlaySoundExt) {
    UNUSED_CALL_ARGS;
    SetReal(result, -1);
    if (argc < 1 || RValue_Kind(&args[0]) != VALUE_OBJECT || args[0].obj == nullptr) {
        VM_RaiseError("Error: audio_play_sound_ext -> argument must be a struct");
        return;
    }
    ZQObjectBase* object = args[0].obj;
    AudioPlayParams params;
    // One value serves all the lookups in turn, so each result is used before the next lookup
    // overwrites it.
    RValue member;
    // A member the struct lacks leaves the record's default, so even an empty struct reaches Play.
    if (Member(object, "sound", &member)) params.sound = RValue_ToInt32(&member);
    if (Member(object, "priority", &member)) params.priority = RValue_ToReal(&member);
    if (Member(object, "loop", &member)) params.loop = RValue_ToBool(&member);
    if (Member(object, "gain", &member)) params.gain = ClampGain(RValue_ToReal(&member));
    if (Member(object, "offset", &member)) params.startOffset = ClampOffset(RValue_ToReal(&member));
    if (Member(object, "pitch", &member)) params.pitch = ClampPitch(RValue_ToReal(&member));
    // An emitter wins over a position: when both are present, the position is not looked up.
    if (Member(object, "emitter", &member)) {
        params.kind = kNoiseKindEmitter;
        params.emitter = RValue_ToInt32(&member);
        if (!Audio_NoAudio() && Audio_EmitterExists(params.emitter)) {
            params.listenerMask = uint32_t(Audio_EmitterGetListenerMask(params.emitter));
        }
    } else if (Member(object, "position", &member) && IsPlainStruct(&member)) {
        // A position that is no struct counts as absent: its members would
        // be read from an object of another kind.
        ReadPosition(params, member.obj);
    }
    // Read after the emitter, so that an explicit mask replaces the one taken from it.
    if (Member(object, "listener_mask", &member)) params.listenerMask = uint32_t(RValue_ToInt32(&member));
    Play(result, params);
}
