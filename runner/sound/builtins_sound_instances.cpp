// The built-ins of sounds and sound instances, emitters, listeners and audio
// groups: each reads its arguments, calls one wrapper and writes its result.
#include "runner/core/value_array.h"
#include "runner/sound/audio_chunks.h"
#include "runner/sound/audio_wrappers.h"
#include "runner/sound/builtins_sound_args.h"
#include "runner/sound/builtins_sound_rows.h"

namespace {

// Carries script calls to the wrappers for sounds, emitters, listeners and audio groups. Sounds
// and their instances are read through SoundArg, which takes a number or a sound reference, while
// emitters, listeners and groups are plain integers. Setters leave result untouched and getters
// write it, as a real, integer, bool, string, reference or array depending on the function. The
// gain setters of sounds, emitters and groups share an optional fade time in third place, read by
// FadeTimeArg. Nothing is kept here between calls.
int32_t Int(const RValue* args, int argc, int32_t index) { return Arg_GetInt32(args, argc, index); }
double Real(const RValue* args, int argc, int32_t index) { return Arg_GetReal(args, argc, index); }
// Asks for a float directly, whereas Narrowed reads a double and casts it. Listener gain uses
// Narrowed; sound gain, pitch, track position and group gain use this one.
float Float(const RValue* args, int argc, int32_t index) { return Arg_GetFloat(args, argc, index); }
// A real narrowed to single precision.
float Narrowed(const RValue* args, int argc, int32_t index) { return float(Arg_GetReal(args, argc, index)); }

}  // namespace

// SoundArg gives -1 for an argument of the wrong type, and that value is passed on without a test
// here, as in the other sound functions.
SOUND_BUILTIN(F_AudioStopSound) { UNUSED_CALL_ARGS, (void)result, Audio_SoundStop(SoundArg(args, argc, 0)); }
SOUND_BUILTIN(F_AudioPauseSound) { UNUSED_CALL_ARGS, (void)result, Audio_SoundPause(SoundArg(args, argc, 0)); }
SOUND_BUILTIN(F_AudioResumeSound) { UNUSED_CALL_ARGS, (void)result, Audio_SoundResume(SoundArg(args, argc, 0)); }
SOUND_BUILTIN(F_AudioStopAll) { UNUSED_CALL_ARGS, (void)result, (void)argc, (void)args, Audio_SoundStopAll(false); }
SOUND_BUILTIN(F_AudioPauseAll) { UNUSED_CALL_ARGS, (void)result, (void)argc, (void)args, Audio_SoundPauseAll(); }
SOUND_BUILTIN(F_AudioResumeAll) { UNUSED_CALL_ARGS, (void)result, (void)argc, (void)args, Audio_SoundResumeAll(); }
SOUND_BUILTIN(F_AudioIsPlaying) {
    UNUSED_CALL_ARGS;
    // The answer is the real 1 or 0, not a bool, unlike the sync group and emitter queries.
    SetReal(result, Audio_SoundIsPlaying(SoundArg(args, argc, 0)) ? 1 : 0);
}
SOUND_BUILTIN(F_AudioIsPaused) {
    UNUSED_CALL_ARGS;
    SetReal(result, Audio_SoundIsPaused(SoundArg(args, argc, 0)) ? 1 : 0);
}
SOUND_BUILTIN(F_AudioExists) {
    UNUSED_CALL_ARGS;
    // The quiet flag makes this a question that may be asked about anything: undefined or a struct
    // raises no error and is looked up as -1.
    SetReal(result, Audio_SoundExists(SoundArg(args, argc, 0, true)) ? 1 : 0);
}
SOUND_BUILTIN(F_AudioSoundIsPlayable) {
    UNUSED_CALL_ARGS;
    // The same lookup as F_AudioExists but without the quiet flag, so an argument of the wrong
    // type raises the type error.
    SetReal(result, Audio_SoundExists(SoundArg(args, argc, 0)) ? 1 : 0);
}
SOUND_BUILTIN(F_AudioGetName) { UNUSED_CALL_ARGS, SetString(result, Audio_SoundGetName(SoundArg(args, argc, 0))); }
SOUND_BUILTIN(F_AudioGetType) { UNUSED_CALL_ARGS, SetReal(result, Audio_SoundGetType(SoundArg(args, argc, 0))); }
SOUND_BUILTIN(F_AudioSoundLength) {
    UNUSED_CALL_ARGS, SetReal(result, Audio_SoundGetDuration(SoundArg(args, argc, 0)));
}
SOUND_BUILTIN(F_AudioSoundGain) {
    UNUSED_CALL_ARGS, (void)result;
    // Sound and gain are read into locals so that errors come in argument order; the fade time is
    // read last.
    const int32_t sound = SoundArg(args, argc, 0);
    const float gain = Float(args, argc, 1);
    // With two arguments, or an undefined third, the time is 0 and the gain changes at once; a
    // third argument of 500 asks for a fade of half a second.
    Audio_SoundSetGain(sound, gain, FadeTimeArg(args, argc));
}
SOUND_BUILTIN(F_AudioSoundGetGain) { UNUSED_CALL_ARGS, SetReal(result, Audio_SoundGetGain(SoundArg(args, argc, 0))); }
SOUND_BUILTIN(F_AudioSoundPitch) {
    UNUSED_CALL_ARGS, (void)result;
    // Fixes the order of the two reads, which C++ would leave open if both stood inside the call.
    // The other two-argument sound setters do the same.
    const int32_t sound = SoundArg(args, argc, 0);
    Audio_SoundSetPitch(sound, Float(args, argc, 1));
}
SOUND_BUILTIN(F_AudioSoundGetPitch) {
    UNUSED_CALL_ARGS, SetReal(result, Audio_SoundGetPitch(SoundArg(args, argc, 0)));
}
SOUND_BUILTIN(F_AudioSoundSetTrackPosition) {
    UNUSED_CALL_ARGS, (void)result;
    const int32_t instance = SoundArg(args, argc, 0);
    Audio_SoundSetPlaybackPosition(instance, Float(args, argc, 1));
}
SOUND_BUILTIN(F_AudioSoundGetTrackPosition) {
    UNUSED_CALL_ARGS, SetReal(result, Audio_SoundGetPlaybackPosition(SoundArg(args, argc, 0)));
}
SOUND_BUILTIN(F_AudioSoundLoop) {
    UNUSED_CALL_ARGS, (void)result;
    const int32_t sound = SoundArg(args, argc, 0);
    Audio_LoopSetState(sound, Arg_GetBool(args, argc, 1));
}
SOUND_BUILTIN(F_AudioSoundGetLoop) { UNUSED_CALL_ARGS, SetBool(result, Audio_LoopGetState(SoundArg(args, argc, 0))); }
SOUND_BUILTIN(F_AudioSoundLoopStart) {
    UNUSED_CALL_ARGS, (void)result;
    const int32_t sound = SoundArg(args, argc, 0);
    // Loop points are read as doubles, unlike the track position above, which is read as a float.
    Audio_LoopSetStart(sound, Real(args, argc, 1));
}
SOUND_BUILTIN(F_AudioSoundGetLoopStart) {
    UNUSED_CALL_ARGS, SetReal(result, Audio_LoopGetStart(SoundArg(args, argc, 0)));
}
SOUND_BUILTIN(F_AudioSoundLoopEnd) {
    UNUSED_CALL_ARGS, (void)result;
    const int32_t sound = SoundArg(args, argc, 0);
    Audio_LoopSetEnd(sound, Real(args, argc, 1));
}
SOUND_BUILTIN(F_AudioSoundGetLoopEnd) {
    UNUSED_CALL_ARGS, SetReal(result, Audio_LoopGetEnd(SoundArg(args, argc, 0)));
}
SOUND_BUILTIN(F_AudioSoundGetAsset) {
    UNUSED_CALL_ARGS;
    // Goes from a playing instance back to the sound it was started from.
    const int32_t sound = Audio_SoundGetIdFromVoice(SoundArg(args, argc, 0));
    // -1 means no sound was found; result is then left alone, so no reference with index -1
    // reaches the script.
    if (sound != -1) SetSoundRef(result, sound);
}
SOUND_BUILTIN(F_AudioSoundSetListenerMask) {
    UNUSED_CALL_ARGS, (void)result;
    const int32_t instance = SoundArg(args, argc, 0);
    // Read as unsigned so that a mask using bit 31 fits, then cast with its bits unchanged:
    // 4294967295 arrives as -1, all 32 bits set.
    Audio_SoundSetListenerMask(instance, int32_t(Arg_GetUInt32(args, argc, 1)));
}
SOUND_BUILTIN(F_AudioSoundGetListenerMask) {
    // Written as a signed integer, so a mask with all bits set comes back to the script as -1 and
    // not as 4294967295.
    UNUSED_CALL_ARGS, SetInt(result, Audio_SoundGetListenerMask(SoundArg(args, argc, 0)));
}
// Acts on listener 0 only; F_AudioSetMasterGain is the form that takes the listener as its first
// argument.
SOUND_BUILTIN(F_AudioMasterGain) { UNUSED_CALL_ARGS, (void)result, Audio_ListenerSetGain(0, Narrowed(args, argc, 0)); }
SOUND_BUILTIN(F_AudioFalloffSetModel) {
    UNUSED_CALL_ARGS, (void)result, Audio_EngineSetFalloffModel(Int(args, argc, 0));
}
SOUND_BUILTIN(F_AudioChannelNum) { UNUSED_CALL_ARGS, (void)result, Audio_EngineSetNumVoices(Int(args, argc, 0)); }

SOUND_BUILTIN(F_AudioEmitterCreate) { UNUSED_CALL_ARGS, (void)argc, (void)args, SetInt(result, Audio_EmitterCreate()); }
SOUND_BUILTIN(F_AudioEmitterFree) { UNUSED_CALL_ARGS, (void)result, Audio_EmitterFree(Int(args, argc, 0)); }
SOUND_BUILTIN(F_AudioEmitterExists) { UNUSED_CALL_ARGS, SetBool(result, Audio_EmitterExists(Int(args, argc, 0))); }
SOUND_BUILTIN(F_AudioEmitterPosition) {
    UNUSED_CALL_ARGS, (void)result;
    // C++ does not fix the order of these four reads, so none may rely on another having run.
    Audio_EmitterSetPosition(Int(args, argc, 0), Real(args, argc, 1), Real(args, argc, 2), Real(args, argc, 3));
}
// Each coordinate getter asks for the whole position and keeps one part, so reading x, y and z
// takes three layer queries.
SOUND_BUILTIN(F_AudioEmitterGetX) { UNUSED_CALL_ARGS, SetReal(result, Audio_EmitterGetPosition(Int(args, argc, 0)).x); }
SOUND_BUILTIN(F_AudioEmitterGetY) { UNUSED_CALL_ARGS, SetReal(result, Audio_EmitterGetPosition(Int(args, argc, 0)).y); }
SOUND_BUILTIN(F_AudioEmitterGetZ) { UNUSED_CALL_ARGS, SetReal(result, Audio_EmitterGetPosition(Int(args, argc, 0)).z); }
SOUND_BUILTIN(F_AudioEmitterVelocity) {
    UNUSED_CALL_ARGS, (void)result;
    Audio_EmitterSetVelocity(Int(args, argc, 0), Real(args, argc, 1), Real(args, argc, 2), Real(args, argc, 3));
}
SOUND_BUILTIN(F_AudioEmitterGetVx) {
    // As with position, the full velocity is fetched for a single component.
    UNUSED_CALL_ARGS, SetReal(result, Audio_EmitterGetVelocity(Int(args, argc, 0)).x);
}
SOUND_BUILTIN(F_AudioEmitterGetVy) {
    UNUSED_CALL_ARGS, SetReal(result, Audio_EmitterGetVelocity(Int(args, argc, 0)).y);
}
SOUND_BUILTIN(F_AudioEmitterGetVz) {
    UNUSED_CALL_ARGS, SetReal(result, Audio_EmitterGetVelocity(Int(args, argc, 0)).z);
}
SOUND_BUILTIN(F_AudioEmitterFalloff) {
    UNUSED_CALL_ARGS, (void)result;
    // The order is emitter, reference distance, maximum distance, factor; the three reals go
    // through as given, with no range check here.
    Audio_EmitterSetFalloff(Int(args, argc, 0), Real(args, argc, 1), Real(args, argc, 2), Real(args, argc, 3));
}
SOUND_BUILTIN(F_AudioEmitterGain) {
    UNUSED_CALL_ARGS, (void)result;
    // Same pattern as F_AudioSoundGain, but the gain is read as a double because the emitter
    // wrapper takes one.
    const int32_t emitter = Int(args, argc, 0);
    const double gain = Real(args, argc, 1);
    Audio_EmitterSetGain(emitter, gain, FadeTimeArg(args, argc));
}
SOUND_BUILTIN(F_AudioEmitterGetGain) { UNUSED_CALL_ARGS, SetReal(result, Audio_EmitterGetGain(Int(args, argc, 0))); }
SOUND_BUILTIN(F_AudioEmitterPitch) {
    UNUSED_CALL_ARGS, (void)result, Audio_EmitterSetPitch(Int(args, argc, 0), Real(args, argc, 1));
}
SOUND_BUILTIN(F_AudioEmitterGetPitch) {
    UNUSED_CALL_ARGS, SetReal(result, Audio_EmitterGetPitch(Int(args, argc, 0)));
}
SOUND_BUILTIN(F_AudioEmitterSetListenerMask) {
    UNUSED_CALL_ARGS, (void)result;
    // The mask takes the unsigned route here too, so that bit 31 survives.
    Audio_EmitterSetListenerMask(Int(args, argc, 0), int32_t(Arg_GetUInt32(args, argc, 1)));
}
SOUND_BUILTIN(F_AudioEmitterGetListenerMask) {
    UNUSED_CALL_ARGS, SetInt(result, Audio_EmitterGetListenerMask(Int(args, argc, 0)));
}
SOUND_BUILTIN(F_AudioEmitterBus) {
    UNUSED_CALL_ARGS, (void)result;
    const int32_t emitter = Int(args, argc, 0);
    // Index 1 is the second script argument, and an error message calls it argument 2.
    AudioBusStruct* bus = BusStructArg("audio_emitter_bus", args, argc, 1);
    // Without a valid bus the wrapper is not called, so the emitter keeps the bus it had.
    if (bus != nullptr) Audio_EmitterSetBus(emitter, bus);
}
// When no bus struct is found for the emitter, SetBusResult writes nothing.
SOUND_BUILTIN(F_AudioEmitterGetBus) { UNUSED_CALL_ARGS, SetBusResult(result, Audio_EmitterGetBus(Int(args, argc, 0))); }

SOUND_BUILTIN(F_AudioListenerPosition) {
    UNUSED_CALL_ARGS, (void)result;
    // The short form works on listener 0 and its coordinates start at argument 0; in
    // F_AudioListenerSetPosition the listener comes first and they move up by one.
    Audio_ListenerSetPosition(0, Real(args, argc, 0), Real(args, argc, 1), Real(args, argc, 2));
}
SOUND_BUILTIN(F_AudioListenerVelocity) {
    UNUSED_CALL_ARGS, (void)result;
    Audio_ListenerSetVelocity(0, Real(args, argc, 0), Real(args, argc, 1), Real(args, argc, 2));
}
SOUND_BUILTIN(F_AudioListenerOrientation) {
    UNUSED_CALL_ARGS, (void)result;
    // The first three reals are the look-at vector, the last three the up vector.
    Audio_ListenerSetOrientation(0, Real(args, argc, 0), Real(args, argc, 1), Real(args, argc, 2), Real(args, argc, 3),
                                 Real(args, argc, 4), Real(args, argc, 5));
}
SOUND_BUILTIN(F_AudioListenerSetPosition) {
    UNUSED_CALL_ARGS, (void)result;
    Audio_ListenerSetPosition(Int(args, argc, 0), Real(args, argc, 1), Real(args, argc, 2), Real(args, argc, 3));
}
SOUND_BUILTIN(F_AudioListenerSetVelocity) {
    UNUSED_CALL_ARGS, (void)result;
    Audio_ListenerSetVelocity(Int(args, argc, 0), Real(args, argc, 1), Real(args, argc, 2), Real(args, argc, 3));
}
SOUND_BUILTIN(F_AudioListenerSetOrientation) {
    UNUSED_CALL_ARGS, (void)result;
    // Seven arguments: the listener at 0, look-at at 1 to 3, up at 4 to 6.
    Audio_ListenerSetOrientation(Int(args, argc, 0), Real(args, argc, 1), Real(args, argc, 2), Real(args, argc, 3),
                                 Real(args, argc, 4), Real(args, argc, 5), Real(args, argc, 6));
}
// The map id goes out as a plain integer, and -1 means there is no map. The recorder built-in
// wraps its map in a reference instead.
SOUND_BUILTIN(F_AudioListenerGetData) { UNUSED_CALL_ARGS, SetInt(result, Audio_ListenerGetData(Int(args, argc, 0))); }
SOUND_BUILTIN(F_AudioSetMasterGain) {
    UNUSED_CALL_ARGS, (void)result, Audio_ListenerSetGain(Int(args, argc, 0), Narrowed(args, argc, 1));
}
SOUND_BUILTIN(F_AudioGetMasterGain) { UNUSED_CALL_ARGS, SetReal(result, Audio_ListenerGetGain(Int(args, argc, 0))); }
SOUND_BUILTIN(F_AudioGetListenerCount) {
    UNUSED_CALL_ARGS, (void)argc, (void)args, SetReal(result, Audio_ListenerGetCount());
}
// Also a map id or -1, but written as a real.
SOUND_BUILTIN(F_AudioGetListenerInfo) { UNUSED_CALL_ARGS, SetReal(result, Audio_ListenerGetInfo(Int(args, argc, 0))); }
SOUND_BUILTIN(F_AudioGetListenerMask) {
    UNUSED_CALL_ARGS, (void)argc, (void)args, SetInt(result, Audio_ListenerGetGlobalMask());
}
SOUND_BUILTIN(F_AudioSetListenerMask) {
    // Sets the mask that belongs to no single listener or emitter, hence only one argument.
    UNUSED_CALL_ARGS, (void)result, Audio_ListenerSetGlobalMask(int32_t(Arg_GetUInt32(args, argc, 0)));
}

SOUND_BUILTIN(F_AudioGroupLoad) { UNUSED_CALL_ARGS, SetBool(result, Audio_GroupLoad(Int(args, argc, 0))); }
// False covers both audio not running and a refusal by the layer.
SOUND_BUILTIN(F_AudioGroupUnload) { UNUSED_CALL_ARGS, SetBool(result, Audio_GroupUnload(Int(args, argc, 0))); }
SOUND_BUILTIN(F_AudioGroupIsLoaded) { UNUSED_CALL_ARGS, SetBool(result, Audio_GroupIsLoaded(Int(args, argc, 0))); }
SOUND_BUILTIN(F_AudioGroupLoadProgress) {
    UNUSED_CALL_ARGS, SetReal(result, Audio_GroupGetLoadProgress(Int(args, argc, 0)));
}
// For an unknown name the script gets the text "<undefined>", a string and not the undefined
// value.
SOUND_BUILTIN(F_AudioGroupName) { UNUSED_CALL_ARGS, SetString(result, Audio_GroupGetName(Int(args, argc, 0))); }
SOUND_BUILTIN(F_AudioGroupStopAll) { UNUSED_CALL_ARGS, (void)result, Audio_GroupStopAll(Int(args, argc, 0)); }
SOUND_BUILTIN(F_AudioGroupSetGain) {
    UNUSED_CALL_ARGS, (void)result;
    // Group, gain and fade time are read in argument order, with the same optional third argument
    // as for sounds.
    const int32_t group = Int(args, argc, 0);
    const float gain = Float(args, argc, 1);
    Audio_GroupSetGain(group, gain, FadeTimeArg(args, argc));
}
SOUND_BUILTIN(F_AudioGroupGetGain) { UNUSED_CALL_ARGS, SetReal(result, Audio_GroupGetGain(Int(args, argc, 0))); }
SOUND_BUILTIN(F_AudioGroupGetAssets) {
    UNUSED_CALL_ARGS;
    // The ids are fetched in full before result is written, so the array is built from a finished
    // list.
    const std::vector<int32_t> ids = Audio_GroupGetAssetIds(Int(args, argc, 0));
    // Starts with an empty array, so a group without assets, or a failed query, still gives the
    // script an array it can measure and loop over.
    Array_FromReals(&result, nullptr, 0);
    for (int32_t id : ids) {
        // Pushed one by one as 32-bit integers; F_AudioBusGetEmitters, which hands over all its
        // ids at once, gives reals.
        const RValue element = RValue_MakeInt32(id);
        Array_PushValue(&result, &element);
    }
}
SOUND_BUILTIN(F_AudioSoundGetAudioGroup) {
    // Answers with the group's number, in the form the group built-ins above take as their first
    // argument.
    UNUSED_CALL_ARGS, SetInt(result, Audio_SoundGetGroupId(SoundArg(args, argc, 0)));
}
