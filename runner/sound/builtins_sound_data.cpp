// The built-ins of buffer sounds, play queues, streams, recording, sync
// groups, bus and effect structs, the engine and the conversions, and the
// deprecated music built-ins, which only say so on the debug console.
#include "runner/core/object.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/core/value_hooks.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/sound/audio_chunks.h"
#include "runner/sound/audio_wrappers.h"
#include "runner/sound/builtins_sound_args.h"
#include "runner/sound/builtins_sound_rows.h"
#include "runner/vm/console.h"
#include "runner/vm/vm_error.h"

namespace {

// Carries script calls to the audio wrappers for buffer sounds, queues, streams, recording, sync
// groups, buses, effects and engine settings, and writes the answers back as script values.
// Numbers are read through Int, sounds through SoundArg and buses through BusStructArg, whose null
// must be tested before a wrapper is called. A built-in without an answer leaves result as it
// received it. BusStructArg and SetBusResult also serve the emitter built-ins, so a change to them
// reaches beyond this area.
int32_t Int(const RValue* args, int argc, int32_t index) { return Arg_GetInt32(args, argc, index); }

// Recording is refused while running as a live wallpaper.
bool RefusedInWallpaper(const char* name) {
    // False lets the built-in go on. On true the error has been raised, and the caller must return
    // at once without touching result.
    if (!g_CommandLineOptions.wallpaper) return false;
    VM_RaiseError("Error :: %s invalid in a Live Wallpaper\n", name);
    return true;
}

void Deprecated(const char* name) { g_pDebugConsole->Output("%s :: deprecated function\n", name); }

}  // namespace

// A bus struct is the one kind these built-ins may read as a bus; the
// struct's own base is its first and only base, so the object is the struct.
AudioBusStruct* BusStructArg(const char* builtin, const RValue* args, int argc, int32_t index) {
    const RValue* value = Arg_GetValue(args, argc, index);
    // The order matters: obj may be read only once the kind says object, and its object kind only
    // once it is known not to be null.
    if (RValue_Kind(value) == VALUE_OBJECT && value->obj != nullptr &&
        Value_ObjectKind(value->obj) == OBJECT_KIND_AUDIO_BUS) {
        return reinterpret_cast<AudioBusStruct*>(value->obj);
    }
    // index counts from 0 but the message counts from 1, so a bad first argument is reported as
    // argument 1.
    VM_RaiseError("%s argument %d incorrect type (%s) expecting a %s", builtin, index + 1, RValue_KindName(value),
                  "AudioBus");
    return nullptr;
}

void SetBusResult(RValue& result, AudioBusStruct* bus) {
    // Null writes nothing, so the undefined a script sees is the state in which result arrived.
    if (bus != nullptr) RValue_InitObject(&result, reinterpret_cast<ZQObjectBase*>(bus));
}

void SetEffectResult(RValue& result, AudioEffectStruct* effect) {
    if (effect != nullptr) RValue_InitObject(&result, reinterpret_cast<ZQObjectBase*>(effect));
}

SOUND_BUILTIN(F_AudioCreateBufferSound) {
    UNUSED_CALL_ARGS;
    int32_t values[6];
    // Read in a loop and not inside the call, because C++ does not fix the order in which call
    // arguments are evaluated; this way a bad first argument is met before a bad second one.
    for (int32_t i = 0; i < 6; ++i) values[i] = Int(args, argc, i);
    SetSoundRef(result, Audio_BufferSoundCreate(values[0], values[1], values[2], values[3], values[4], values[5]));
}
SOUND_BUILTIN(F_AudioFreeBufferSound) {
    UNUSED_CALL_ARGS, SetBool(result, Audio_BufferSoundFree(SoundArg(args, argc, 0)));
}
SOUND_BUILTIN(F_AudioCreatePlayQueue) {
    UNUSED_CALL_ARGS;
    const int32_t format = Int(args, argc, 0);
    const int32_t rate = Int(args, argc, 1);
    // Format and rate are already in locals, so the one read left inside the call comes last.
    SetInt(result, Audio_QueueCreate(format, rate, Int(args, argc, 2)));
}
SOUND_BUILTIN(F_AudioFreePlayQueue) { UNUSED_CALL_ARGS, SetBool(result, Audio_QueueFree(Int(args, argc, 0))); }
SOUND_BUILTIN(F_AudioQueueSound) {
    UNUSED_CALL_ARGS;
    int32_t values[4];
    for (int32_t i = 0; i < 4; ++i) values[i] = Int(args, argc, i);
    SetInt(result, Audio_QueueBuffer(values[0], values[1], values[2], values[3]));
}
SOUND_BUILTIN(F_AudioCreateStream) {
    // The stream goes out as a sound reference, the form SoundArg accepts, so it can be given to
    // the built-ins that take a sound.
    UNUSED_CALL_ARGS, SetSoundRef(result, Audio_StreamCreate(Arg_GetString(args, argc, 0)));
}
// The wrapper's number is written as a real, whereas freeing a buffer sound answers with a bool.
SOUND_BUILTIN(F_AudioDestroyStream) { UNUSED_CALL_ARGS, SetReal(result, Audio_StreamFree(SoundArg(args, argc, 0))); }
SOUND_BUILTIN(F_AudioStartRecording) {
    UNUSED_CALL_ARGS;
    // The test comes before the argument is read, so a refusal raises only its own error.
    if (RefusedInWallpaper("audio_start_recording")) return;
    SetInt(result, Audio_InputStart(Int(args, argc, 0)));
}
SOUND_BUILTIN(F_AudioStopRecording) {
    UNUSED_CALL_ARGS;
    if (RefusedInWallpaper("audio_stop_recording")) return;
    SetInt(result, Audio_InputStop(Int(args, argc, 0)));
}
SOUND_BUILTIN(F_AudioGetRecorderCount) {
    UNUSED_CALL_ARGS, (void)argc, (void)args;
    // Counting raises no error in a wallpaper; it answers 0 without asking the layer, so a script
    // looping over the recorders simply does nothing.
    SetInt(result, g_CommandLineOptions.wallpaper ? 0 : Audio_InputGetCount());
}
SOUND_BUILTIN(F_AudioGetRecorderInfo) {
    UNUSED_CALL_ARGS;
    if (RefusedInWallpaper("audio_get_recorder_info")) return;
    // A failed query gives -1, which goes out as a map reference with index -1.
    SetDsMapRef(result, Audio_InputGetInfo(Int(args, argc, 0)));
}

// The loop argument is a number: 1 asks for looping, 0 and negative values do not.
SOUND_BUILTIN(F_AudioCreateSyncGroup) { UNUSED_CALL_ARGS, SetInt(result, Audio_SyncGroupCreate(Int(args, argc, 0) > 0)); }
SOUND_BUILTIN(F_AudioDestroySyncGroup) { UNUSED_CALL_ARGS, (void)result, Audio_SyncGroupFree(Int(args, argc, 0)); }
SOUND_BUILTIN(F_AudioPlayInSyncGroup) {
    UNUSED_CALL_ARGS;
    // Read ahead of the sound so that errors come in argument order.
    const int32_t group = Int(args, argc, 0);
    SetInt(result, Audio_SyncGroupAddSound(group, SoundArg(args, argc, 1)));
}
SOUND_BUILTIN(F_AudioStartSyncGroup) { UNUSED_CALL_ARGS, (void)result, Audio_SyncGroupPlay(Int(args, argc, 0)); }
SOUND_BUILTIN(F_AudioPauseSyncGroup) { UNUSED_CALL_ARGS, (void)result, Audio_SyncGroupPause(Int(args, argc, 0)); }
SOUND_BUILTIN(F_AudioResumeSyncGroup) { UNUSED_CALL_ARGS, (void)result, Audio_SyncGroupResume(Int(args, argc, 0)); }
SOUND_BUILTIN(F_AudioStopSyncGroup) { UNUSED_CALL_ARGS, (void)result, Audio_SyncGroupStop(Int(args, argc, 0)); }
SOUND_BUILTIN(F_AudioSyncGroupGetTrackPos) {
    UNUSED_CALL_ARGS, SetReal(result, Audio_SyncGroupGetPlaybackPosition(Int(args, argc, 0)));
}
SOUND_BUILTIN(F_AudioSyncGroupIsPlaying) {
    UNUSED_CALL_ARGS, SetBool(result, Audio_SyncGroupIsPlaying(Int(args, argc, 0)));
}
SOUND_BUILTIN(F_AudioSyncGroupIsPaused) { UNUSED_CALL_ARGS, SetBool(result, Audio_SyncGroupIsPaused(Int(args, argc, 0))); }
// Does nothing: arguments are not read and result is not written.
SOUND_BUILTIN(F_AudioSyncGroupDebug) { UNUSED_CALL_ARGS, (void)result, (void)argc, (void)args; }

SOUND_BUILTIN(F_AudioBusCreate) { UNUSED_CALL_ARGS, (void)argc, (void)args, SetBusResult(result, Audio_BusCreate()); }
SOUND_BUILTIN(F_AudioBusGetEmitters) {
    UNUSED_CALL_ARGS;
    AudioBusStruct* bus = BusStructArg("audio_bus_get_emitters", args, argc, 0);
    // Stays empty when the bus is missing, so the script then gets an empty array and not
    // undefined.
    std::vector<double> reals;
    if (bus != nullptr) {
        // Array_FromReals wants doubles; a 32-bit id fits into a double exactly.
        for (int32_t id : Audio_BusGetEmitterIds(bus)) reals.push_back(double(id));
    }
    Array_FromReals(&result, reals.data(), int32_t(reals.size()));
}
SOUND_BUILTIN(F_AudioBusClearEmitters) {
    UNUSED_CALL_ARGS, (void)result;
    AudioBusStruct* bus = BusStructArg("audio_bus_clear_emitters", args, argc, 0);
    if (bus != nullptr) Audio_BusClearEmitters(bus);
}
SOUND_BUILTIN(F_AudioEffectCreate) {
    UNUSED_CALL_ARGS;
    const int32_t type = Int(args, argc, 0);
    const ZQObjectBase* parameters = nullptr;
    // The struct is optional. argc is tested before args[1] is touched, and leaving it out has the
    // same effect as passing undefined: parameters stays null.
    if (argc > 1 && RValue_Kind(&args[1]) != VALUE_UNDEFINED) parameters = Arg_GetStruct(args, argc, 1);
    SetEffectResult(result, Audio_EffectStructCreate(type, parameters));
}
// A constant, as is the "initialised" answer below; only the availability built-in between them
// asks the engine.
SOUND_BUILTIN(F_AudioSystem) { UNUSED_CALL_ARGS, (void)argc, (void)args, SetInt(result, 1); }
SOUND_BUILTIN(F_AudioSystemIsAvailable) {
    UNUSED_CALL_ARGS, (void)argc, (void)args, SetBool(result, Audio_EngineIsAvailable());
}
SOUND_BUILTIN(F_AudioSystemIsInitialised) { UNUSED_CALL_ARGS, (void)argc, (void)args, SetBool(result, true); }
SOUND_BUILTIN(F_AudioDebug) { UNUSED_CALL_ARGS, (void)result, Audio_EngineSetDebugMode(Arg_GetBool(args, argc, 0)); }
SOUND_BUILTIN(F_AudioThrowOnError) { UNUSED_CALL_ARGS, (void)result, Audio_SetThrowOnError(Arg_GetBool(args, argc, 0)); }
SOUND_BUILTIN(F_LinToDb) { UNUSED_CALL_ARGS, SetReal(result, Audio_LinToDb(Arg_GetReal(args, argc, 0))); }
SOUND_BUILTIN(F_DbToLin) { UNUSED_CALL_ARGS, SetReal(result, Audio_DbToLin(Arg_GetReal(args, argc, 0))); }

// The music functions ignore their arguments and print one line on the debug console; no sound is
// touched.
SOUND_BUILTIN(F_AudioPlayMusic) { UNUSED_CALL_ARGS, (void)result, (void)argc, (void)args, Deprecated("audio_play_music"); }
SOUND_BUILTIN(F_AudioStopMusic) { UNUSED_CALL_ARGS, (void)result, (void)argc, (void)args, Deprecated("audio_stop_music"); }
SOUND_BUILTIN(F_AudioPauseMusic) { UNUSED_CALL_ARGS, (void)result, (void)argc, (void)args, Deprecated("audio_pause_music"); }
SOUND_BUILTIN(F_AudioResumeMusic) {
    UNUSED_CALL_ARGS, (void)result, (void)argc, (void)args, Deprecated("audio_resume_music");
}
SOUND_BUILTIN(F_AudioMusicGain) { UNUSED_CALL_ARGS, (void)result, (void)argc, (void)args, Deprecated("audio_music_gain"); }
SOUND_BUILTIN(F_AudioMusicIsPlaying) {
    UNUSED_CALL_ARGS, (void)argc, (void)args;
    Deprecated("audio_music_is_playing");
    // The only music function with an answer, so a script testing it gets a definite false.
    SetBool(result, false);
}
