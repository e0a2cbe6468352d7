// The wrappers for emitters, the listener, audio groups, sync groups, bus
// and effect structs, audio input and the engine.
#include <cmath>
#include <limits>

#include "runner/audio/audio_bus.h"
#include "runner/audio/audio_emitter.h"
#include "runner/audio/audio_group.h"
#include "runner/audio/audio_input.h"
#include "runner/audio/audio_listener.h"
#include "runner/audio/sync_group.h"
#include "runner/audio/voice_pool.h"
#include "runner/data/ds_map.h"
#include "runner/debug/debug_overlay_state.h"
#include "runner/sound/audio_bus_struct.h"
#include "runner/sound/audio_call.h"
#include "runner/sound/audio_state.h"
#include "runner/sound/audio_wrappers.h"

namespace {

// Turns calls from the runner into calls on the ZQAL layer for emitters, listeners, groups, sync
// groups, buses, audio input and engine settings. A layer call returns a result code and hands its
// answer back through an out parameter; the wrappers pass the code to Audio_CheckResult and give
// their caller a plain value or a fallback. Simple cases go through Audio_Do and Audio_Ask, while
// those that build a map, meet a bus struct or need two layer calls spell out guard, call and
// check themselves. AskVector and AskIds hold that longer pattern for three-float answers and id
// lists.
AudioVector3 AskVector(const char* name, int32_t (*call)(int32_t, float*), int32_t emitter) {
    if (!Audio_Guard(name)) return {};
    float xyz[3] = {0.0f, 0.0f, 0.0f};
    if (Audio_CheckResult(call(emitter, xyz)) != ZQAL_OK) return {};
    return {xyz[0], xyz[1], xyz[2]};
}

// Every id of a count-then-fill pair of layer queries; empty when the count
// is 0 or either fails.
std::vector<int32_t> AskIds(const char* name, int32_t handle, int32_t (*count)(int32_t, int32_t*),
                            int32_t (*fill)(int32_t, int32_t*, int32_t)) {
    // The count sizes the buffer and is then passed to fill as its length: for a count of 3, ids
    // becomes three zeros and fill gets their address and 3. Both function pointers must therefore
    // describe the same list of the same handle.
    std::vector<int32_t> ids;
    if (!Audio_Guard(name)) return ids;
    int32_t n = 0;
    // The n <= 0 test also stops a negative count, which would turn into a huge size_t in assign
    // below.
    if (Audio_CheckResult(count(handle, &n)) != ZQAL_OK || n <= 0) return ids;
    ids.assign(size_t(n), 0);
    // After a failed fill the vector would still hold zeros, which look like ids, so it is emptied
    // and the caller sees no ids.
    if (Audio_CheckResult(fill(handle, ids.data(), n)) != ZQAL_OK) ids.clear();
    return ids;
}

}  // namespace

int32_t Audio_EmitterCreate() {
    // -1 is the fallback handed to Audio_Ask, and F_AudioEmitterCreate passes whatever comes back
    // to the script unchanged.
    return Audio_Ask("Audio_EmitterCreate", int32_t(-1), [](int32_t* out) { return ZQAL_EmitterCreate(out); });
}
void Audio_EmitterFree(int32_t emitter) {
    Audio_Do("Audio_EmitterFree", [&] { return ZQAL_EmitterFree(emitter); });
}
bool Audio_EmitterExists(int32_t emitter) {
    return Audio_Ask("Audio_EmitterExists", false, [&](bool* out) { return ZQAL_EmitterExists(emitter, out); });
}
AudioVector3 Audio_EmitterGetPosition(int32_t emitter) {
    // A failed query gives a value-initialised vector with no separate sign of the failure;
    // callers that must know ask Audio_EmitterExists.
    return AskVector("Audio_EmitterGetPosition", ZQAL_EmitterGetPosition, emitter);
}
void Audio_EmitterSetPosition(int32_t emitter, double x, double y, double z) {
    // Coordinates go in as doubles, but AskVector reads them back through floats, so a position of
    // 0.1 returns with single precision at best.
    Audio_Do("Audio_EmitterSetPosition", [&] { return ZQAL_EmitterSetPosition(emitter, x, y, z); });
}
AudioVector3 Audio_EmitterGetVelocity(int32_t emitter) {
    return AskVector("Audio_EmitterGetVelocity", ZQAL_EmitterGetVelocity, emitter);
}
void Audio_EmitterSetVelocity(int32_t emitter, double vx, double vy, double vz) {
    Audio_Do("Audio_EmitterSetVelocity", [&] { return ZQAL_EmitterSetVelocity(emitter, vx, vy, vz); });
}
void Audio_EmitterSetFalloff(int32_t emitter, double reference, double maximum, double factor) {
    Audio_Do("Audio_EmitterSetFalloff", [&] { return ZQAL_EmitterSetFalloff(emitter, reference, maximum, factor); });
}
double Audio_EmitterGetGain(int32_t emitter) {
    return Audio_Ask("Audio_EmitterGetGain", 0.0f, [&](float* out) { return ZQAL_EmitterGetGain(emitter, out); });
}
void Audio_EmitterSetGain(int32_t emitter, double gain, int32_t milliseconds) {
    Audio_Do("Audio_EmitterSetGain", [&] { return ZQAL_EmitterSetGain(emitter, gain, milliseconds); });
}
double Audio_EmitterGetPitch(int32_t emitter) {
    // The fallback is 1, the pitch that changes nothing, whereas the gain getter above falls back
    // to 0.
    return Audio_Ask("Audio_EmitterGetPitch", 1.0f, [&](float* out) { return ZQAL_EmitterGetPitch(emitter, out); });
}
void Audio_EmitterSetPitch(int32_t emitter, double pitch) {
    Audio_Do("Audio_EmitterSetPitch", [&] { return ZQAL_EmitterSetPitch(emitter, pitch); });
}
int32_t Audio_EmitterGetListenerMask(int32_t emitter) {
    // The fallback mask 1 has only bit 0 set; the global listener mask further down falls back to
    // 0 instead.
    return Audio_Ask("Audio_EmitterGetListenerMask", int32_t(1),
                     [&](int32_t* out) { return ZQAL_EmitterGetListenerMask(emitter, out); });
}
void Audio_EmitterSetListenerMask(int32_t emitter, int32_t mask) {
    Audio_Do("Audio_EmitterSetListenerMask", [&] { return ZQAL_EmitterSetListenerMask(emitter, mask); });
}
AudioBusStruct* Audio_EmitterGetBus(int32_t emitter) {
    // Written out because the layer answers with a bus handle, while callers need the struct that
    // stands for it; the lookup at the end makes that step.
    if (!Audio_Guard("Audio_EmitterGetBus")) return nullptr;
    int32_t handle = -1;
    if (Audio_CheckResult(ZQAL_EmitterGetBus(emitter, &handle)) != ZQAL_OK) return nullptr;
    return AudioBus_FindByHandle(handle);
}
void Audio_EmitterSetBus(int32_t emitter, AudioBusStruct* bus) {
    // The guard stands before the null test so that it is asked on each call; bus may be read only
    // after both have passed.
    if (!Audio_Guard("Audio_EmitterSetBus") || bus == nullptr) return;
    Audio_CheckResult(ZQAL_EmitterSetBus(emitter, bus->GetBusHandle()));
}

int32_t Audio_ListenerGetCount() {
    return Audio_Ask("Audio_ListenerGetCount", int32_t(0), [](int32_t* out) { return ZQAL_ListenerGetCount(out); });
}
int32_t Audio_ListenerGetInfo(int32_t index) {
    // -1 stands for "no map" here and in the other functions that return a map.
    if (!Audio_Guard("Audio_ListenerGetInfo")) return -1;
    ZQALListenerInfo info;
    if (Audio_CheckResult(ZQAL_ListenerGetInfo(index, &info)) != ZQAL_OK) return -1;
    // Entries go in threes: key, number, string. A text entry carries 0.0 as its number, a numeric
    // one carries nullptr as its string. The leading 3 counts the entries, so it must change
    // together with them.
    return CreateDsMap(3, "name", 0.0, info.name != nullptr ? info.name : "", "mask", double(info.mask), nullptr,
                       "index", double(info.index), nullptr);
}
int32_t Audio_ListenerGetData(int32_t listener) {
    if (!Audio_Guard("Audio_ListenerGetData")) return -1;
    // Twelve floats in four groups of three: 0 to 2 position, 3 to 5 velocity, 6 to 8 look-at, 9
    // to 11 up.
    float d[12] = {};
    if (Audio_CheckResult(ZQAL_ListenerGetData(listener, d)) != ZQAL_OK) return -1;
    // The keys must follow the layout of d; d[7], for example, goes out as "lookat_y". Nothing
    // here destroys the map, whose id passes to the caller.
    return CreateDsMap(12, "x", double(d[0]), nullptr, "y", double(d[1]), nullptr, "z", double(d[2]), nullptr, "vx",
                       double(d[3]), nullptr, "vy", double(d[4]), nullptr, "vz", double(d[5]), nullptr, "lookat_x",
                       double(d[6]), nullptr, "lookat_y", double(d[7]), nullptr, "lookat_z", double(d[8]), nullptr,
                       "up_x", double(d[9]), nullptr, "up_y", double(d[10]), nullptr, "up_z", double(d[11]), nullptr);
}
void Audio_ListenerSetPosition(int32_t listener, double x, double y, double z) {
    Audio_Do("Audio_ListenerSetPosition", [&] { return ZQAL_ListenerSetPosition(listener, x, y, z); });
}
void Audio_ListenerSetVelocity(int32_t listener, double vx, double vy, double vz) {
    Audio_Do("Audio_ListenerSetVelocity", [&] { return ZQAL_ListenerSetVelocity(listener, vx, vy, vz); });
}
void Audio_ListenerSetOrientation(int32_t listener, double atX, double atY, double atZ, double upX, double upY,
                                  double upZ) {
    // Look-at comes before up, the same order in which Audio_ListenerGetData reports them.
    Audio_Do("Audio_ListenerSetOrientation",
             [&] { return ZQAL_ListenerSetOrientation(listener, atX, atY, atZ, upX, upY, upZ); });
}
double Audio_ListenerGetGain(int32_t listener) {
    return Audio_Ask("Audio_ListenerGetGain", 0.0f, [&](float* out) { return ZQAL_ListenerGetGain(listener, out); });
}
void Audio_ListenerSetGain(int32_t listener, float gain) {
    // Unlike the emitter and group setters, this one takes no fade time.
    Audio_Do("Audio_ListenerSetGain", [&] { return ZQAL_ListenerSetGain(listener, gain); });
}
int32_t Audio_ListenerGetGlobalMask() {
    return Audio_Ask("Audio_ListenerGetGlobalMask", int32_t(0),
                     [](int32_t* out) { return ZQAL_ListenerGetGlobalMask(out); });
}
void Audio_ListenerSetGlobalMask(int32_t mask) {
    Audio_Do("Audio_ListenerSetGlobalMask", [&] { return ZQAL_ListenerSetGlobalMask(mask); });
}

bool Audio_GroupUnload(int32_t group) {
    // A refusal by the guard and an error from the layer both give false; only ZQAL_OK gives true.
    if (!Audio_Guard("Audio_GroupUnload")) return false;
    return Audio_CheckResult(ZQAL_GroupUnload(group)) == ZQAL_OK;
}
bool Audio_GroupIsLoaded(int32_t group) {
    // The state is asked for and then compared, so the fallback -1 goes through the comparison
    // too. It must stay different from kAudioGroupLoaded, or a failed query would report a loaded
    // group.
    return Audio_Ask("Audio_GroupIsLoaded", int32_t(-1),
                     [&](int32_t* out) { return ZQAL_GroupGetState(group, out); }) == kAudioGroupLoaded;
}
double Audio_GroupGetLoadProgress(int32_t group) {
    // A failed query reads as 0.0, the same as a group that has made no progress.
    return Audio_Ask("Audio_GroupGetLoadProgress", 0.0,
                     [&](double* out) { return ZQAL_GroupGetLoadProgress(group, out); });
}
const char* Audio_GroupGetName(int32_t group) {
    const char* name = Audio_Ask("Audio_GroupGetName", static_cast<const char*>(nullptr),
                                 [&](const char** out) { return ZQAL_GroupGetName(group, out); });
    // One test covers two cases: the query failed, or the layer itself gave a null name. Callers
    // therefore get a non-null string and can hand it straight to a string result.
    return name != nullptr ? name : "<undefined>";
}
double Audio_GroupGetGain(int32_t group) {
    return Audio_Ask("Audio_GroupGetGain", 0.0f, [&](float* out) { return ZQAL_GroupGetGain(group, out); });
}
void Audio_GroupSetGain(int32_t group, float gain, int32_t milliseconds) {
    Audio_Do("Audio_GroupSetGain", [&] { return ZQAL_GroupSetGain(group, gain, milliseconds); });
}
void Audio_GroupStopAll(int32_t group) {
    Audio_Do("Audio_GroupStopAll", [&] { return ZQAL_GroupStopAll(group); });
}
std::vector<int32_t> Audio_GroupGetAssetIds(int32_t group) {
    // An empty list may mean a group without assets or a failed query; AskIds does not tell them
    // apart.
    return AskIds("Audio_GroupGetAssetIds", group, ZQAL_GroupGetNumAssets, ZQAL_GroupGetAssetIds);
}

int32_t Audio_SyncGroupCreate(bool loop) {
    return Audio_Ask("Audio_SyncGroupCreate", int32_t(-1),
                     [&](int32_t* out) { return ZQAL_SyncGroupCreate(loop, out); });
}
void Audio_SyncGroupFree(int32_t group) {
    Audio_Do("Audio_SyncGroupFree", [&] { return ZQAL_SyncGroupFree(group); });
}
int32_t Audio_SyncGroupAddSound(int32_t group, int32_t sound) {
    // The value returned is the one the layer writes for the added sound, or the fallback -1.
    return Audio_Ask("Audio_SyncGroupAddSound", int32_t(-1),
                     [&](int32_t* out) { return ZQAL_SyncGroupAddSound(group, sound, out); });
}
void Audio_SyncGroupPlay(int32_t group) {
    Audio_Do("Audio_SyncGroupPlay", [&] { return ZQAL_SyncGroupPlay(group); });
}
void Audio_SyncGroupPause(int32_t group) {
    Audio_Do("Audio_SyncGroupPause", [&] { return ZQAL_SyncGroupPause(group); });
}
void Audio_SyncGroupResume(int32_t group) {
    Audio_Do("Audio_SyncGroupResume", [&] { return ZQAL_SyncGroupResume(group); });
}
void Audio_SyncGroupStop(int32_t group) {
    Audio_Do("Audio_SyncGroupStop", [&] { return ZQAL_SyncGroupStop(group); });
}
bool Audio_SyncGroupIsPlaying(int32_t group) {
    // Playing and paused are separate queries that both fall back to false, so a false here does
    // not mean that the group is paused.
    return Audio_Ask("Audio_SyncGroupIsPlaying", false,
                     [&](bool* out) { return ZQAL_SyncGroupIsPlaying(group, out); });
}
bool Audio_SyncGroupIsPaused(int32_t group) {
    return Audio_Ask("Audio_SyncGroupIsPaused", false, [&](bool* out) { return ZQAL_SyncGroupIsPaused(group, out); });
}
double Audio_SyncGroupGetPlaybackPosition(int32_t group) {
    // The fallback 0.0 equals the position at the very start of playback.
    return Audio_Ask("Audio_SyncGroupGetPlaybackPosition", 0.0,
                     [&](double* out) { return ZQAL_SyncGroupGetPlaybackPosition(group, out); });
}

AudioBusStruct* Audio_BusCreate() {
    // AudioBus_Create returns a struct and not a result code, so neither Audio_Ask nor
    // Audio_CheckResult fits and only the guard is used.
    if (!Audio_Guard("Audio_BusCreate")) return nullptr;
    return AudioBus_Create();
}
void Audio_BusDestroy(AudioBusStruct* bus) {
    // Tested ahead of the guard, so that a bus destroyed without audio, or after the layer has
    // shut down, returns with neither guard nor layer called and without the struct being read.
    if (Audio_NoAudio() || Audio_LayerState() == kAudioLayerShutDown) return;
    if (!Audio_Guard("Audio_BusDestroy") || bus == nullptr) return;
    // The main bus is not passed to ZQAL_BusDestroy; only its entry is forgotten below.
    if (bus != AudioBus_GetMain()) Audio_CheckResult(ZQAL_BusDestroy(bus->GetBusHandle()));
    // Runs whatever the layer answered above. The handle is read from the struct once more, so bus
    // must still be alive at this point.
    AudioBus_Forget(bus->GetBusHandle());
}
void Audio_BusClearEmitters(AudioBusStruct* bus) {
    if (!Audio_Guard("Audio_BusClearEmitters") || bus == nullptr) return;
    Audio_CheckResult(ZQAL_BusClearEmitters(bus->GetBusHandle()));
}
std::vector<int32_t> Audio_BusGetEmitterIds(AudioBusStruct* bus) {
    // The handle in the last line is read before AskIds can run its own guard, so null has to be
    // caught first. The guard is still called here, with its answer unused, to keep a null bus
    // like any other call in that respect.
    if (bus == nullptr) {
        Audio_Guard("Audio_BusGetEmitterIds");
        return {};
    }
    return AskIds("Audio_BusGetEmitterIds", bus->GetBusHandle(), ZQAL_BusGetNumEmitters, ZQAL_BusGetEmitterIds);
}
double Audio_BusGetParameter(AudioBusStruct* bus, int32_t parameter) {
    if (!Audio_Guard("Audio_BusGetParameter") || bus == nullptr) return 0.0;
    // The result code does not steer the return, so this 0.0 is what the caller gets when the
    // layer writes nothing.
    double value = 0.0;
    Audio_CheckResult(ZQAL_BusGetParameter(bus->GetBusHandle(), parameter, &value));
    return value;
}
void Audio_BusSetParameter(AudioBusStruct* bus, int32_t parameter, double value) {
    if (!Audio_Guard("Audio_BusSetParameter") || bus == nullptr) return;
    Audio_CheckResult(ZQAL_BusSetParameter(bus->GetBusHandle(), parameter, value));
}
AudioEffectStruct* Audio_EffectStructCreate(int32_t type, const void* parameters) {
    if (!Audio_Guard("Audio_EffectStructCreate")) return nullptr;
    // The layer wants a mutable object pointer, hence the const_cast. The static_cast from void*
    // checks nothing, so parameters must be a ZQObjectBase or null; the built-in passes null when
    // the script gives no struct.
    return ZQAL_EffectStructCreate(type, static_cast<ZQObjectBase*>(const_cast<void*>(parameters)));
}

int32_t Audio_InputGetCount() {
    return Audio_Ask("Audio_InputGetCount", int32_t(0), [](int32_t* out) { return ZQAL_InputGetCount(out); });
}
int32_t Audio_InputGetInfo(int32_t index) {
    if (!Audio_Guard("Audio_InputGetInfo")) return -1;
    const char* name = nullptr;
    if (Audio_CheckResult(ZQAL_InputGetName(index, &name)) != ZQAL_OK) return -1;
    // Only the name comes from the layer. Format, sample rate and channels are constants, so
    // inputs 0 and 2 differ in "name" and "index" alone.
    return CreateDsMap(5, "name", 0.0, name != nullptr ? name : "", "index", double(index), nullptr, "data_format",
                       4.0, nullptr, "sample_rate", 16000.0, nullptr, "channels", 0.0, nullptr);
}
int32_t Audio_InputStart(int32_t index) {
    return Audio_Ask("Audio_InputStart", int32_t(-1), [&](int32_t* out) { return ZQAL_InputStart(index, out); });
}
int32_t Audio_InputStop(int32_t handle) {
    if (!Audio_Guard("Audio_InputStop")) return -1;
    // Success is 0 and failure -1, so callers must compare the value and not use it as a truth
    // value.
    return Audio_CheckResult(ZQAL_InputStop(handle)) == ZQAL_OK ? 0 : -1;
}

bool Audio_EngineIsAvailable() {
    // The layer answers with an int; anything but 0 counts as available, and the fallback 0 means
    // not available.
    return Audio_Ask("Audio_EngineIsAvailable", int32_t(0),
                     [](int32_t* out) { return ZQAL_EngineIsAvailable(out); }) != 0;
}
void Audio_EngineSetNumVoices(int32_t count) {
    Audio_Do("Audio_EngineSetNumVoices", [&] { return ZQAL_EngineSetNumVoices(count); });
}
void Audio_EngineSetFalloffModel(int32_t model) {
    Audio_Do("Audio_EngineSetFalloffModel", [&] { return ZQAL_EngineSetFalloffModel(model); });
}
void Audio_EngineSetDebugMode(bool on) {
    if (!Audio_Guard("Audio_EngineSetDebugMode")) return;
    // The overlay opens on its audio window alone, or closes.
    g_DebugOverlayFlags = on ? DEBUG_OVERLAY_OPEN | DEBUG_WINDOW_AUDIO : 0;
    // The layer takes an int, so the flag becomes 1 or 0. The overlay flags are already set by now
    // and stay so whatever the layer answers.
    Audio_CheckResult(ZQAL_EngineSetDebugMode(on ? 1 : 0));
}
int32_t Audio_EngineGetNumEmitters(int32_t* size, int32_t* lastIndex) {
    // Both outputs are optional and get their "nothing there" values before the first early
    // return, so a caller never reads them unset.
    if (size != nullptr) *size = 0;
    if (lastIndex != nullptr) *lastIndex = -1;
    if (!Audio_Guard("Audio_EngineGetNumEmitters")) return 0;
    int32_t maxIndex = -1, tableSize = 0, active = 0;
    // The layer fills highest index, table size and active count in that order. With 5, 64 and 2
    // the function returns 2, *size is 64 and *lastIndex is 5.
    if (Audio_CheckResult(ZQAL_EngineGetNumEmitters(&maxIndex, &tableSize, &active)) != ZQAL_OK) return 0;
    if (size != nullptr) *size = tableSize;
    if (lastIndex != nullptr) *lastIndex = maxIndex;
    return active;
}
std::unique_ptr<ZQALSourceDebugInfo[]> Audio_EngineGetDebugInfo(int32_t* count) {
    *count = 0;
    // Unlike the optional outputs of Audio_EngineGetNumEmitters, count has been written without a
    // null test and so must be valid.
    if (!Audio_Guard("Audio_EngineGetDebugInfo")) return nullptr;
    int32_t n = 0;
    // Null goes back both for no sources and for an error, with *count at 0 in either case.
    if (Audio_CheckResult(ZQAL_EngineGetNumSources(&n)) != ZQAL_OK || n <= 0) return nullptr;
    // ZQAL_EngineGetDebugInfo is given no length, so the array must have room for the number of
    // sources reported just above; keep the two calls together.
    std::unique_ptr<ZQALSourceDebugInfo[]> records(new ZQALSourceDebugInfo[size_t(n)]);
    // On failure the unique_ptr frees the array, and *count still holds the 0 set at the start.
    if (Audio_CheckResult(ZQAL_EngineGetDebugInfo(records.get())) != ZQAL_OK) return nullptr;
    *count = n;
    // Ownership moves to the caller. *count is raised only after a successful fill, so a non-zero
    // count goes with a non-null array.
    return records;
}
ZQALDebugSignal Audio_EngineAcquireDebugSignal() {
    // The fallback is a value-initialised signal. The matching release takes no argument, so it
    // cannot say which signal it gives back.
    return Audio_Ask("Audio_EngineAcquireDebugSignal", ZQALDebugSignal{},
                     [](ZQALDebugSignal* out) { return ZQAL_EngineAcquireDebugSignal(out); });
}
void Audio_EngineReleaseDebugSignal() {
    Audio_Do("Audio_EngineReleaseDebugSignal", [] { return ZQAL_EngineReleaseDebugSignal(); });
}
double Audio_DbToLin(double decibels) {
    return Audio_Ask("Audio_DbToLin", 0.0, [&](double* out) { return ZQAL_DbToLin(decibels, out); });
}
double Audio_LinToDb(double linear) {
    // Negative infinity is the decibel form of a linear 0, so this fallback agrees with the 0.0 of
    // Audio_DbToLin.
    return Audio_Ask("Audio_LinToDb", -std::numeric_limits<double>::infinity(),
                     [&](double* out) { return ZQAL_LinToDb(linear, out); });
}
