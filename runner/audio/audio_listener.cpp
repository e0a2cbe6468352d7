// AudioListener and the listener functions of the layer's interface.
#include "runner/audio/audio_listener.h"

#include <algorithm>
#include <cmath>

#include "runner/audio/audio_emitter.h"
#include "runner/audio/audio_main.h"
#include "runner/audio/zqal_host.h"

#include "runner/audio/al_error_check.h"
#include "runner/audio/device/al_context.h"

void AudioListener::SetPosition(float x, float y, float z) {
    position_[0] = x;
    position_[1] = y;
    position_[2] = z;
}

void AudioListener::SetVelocity(float x, float y, float z) {
    velocity_[0] = x;
    velocity_[1] = y;
    velocity_[2] = z;
}

void AudioListener::SetOrientation(float atX, float atY, float atZ, float upX, float upY, float upZ) {
    at_[0] = atX;
    at_[1] = atY;
    at_[2] = atZ;
    up_[0] = upX;
    up_[1] = upY;
    up_[2] = upZ;
}

void AudioListener::SetGain(float gain) {
    gain_ = gain;
    zqalListenerf(AL_GAIN, gain);
    ZQAL_CHECK_AL_ERROR("Setting listener gain", "SetGain");
}

void AudioListener::Update() {
    // The zqalListener calls act on the current context, so without one the stored vectors simply
    // wait for a later tick.
    if (zqalcGetCurrentContext() == nullptr) return;
    zqalListener3f(AL_POSITION, position_[0], position_[1], position_[2]);
    ZQAL_CHECK_AL_ERROR("Setting listener position", "Update");
    zqalListener3f(AL_VELOCITY, velocity_[0], velocity_[1], velocity_[2]);
    ZQAL_CHECK_AL_ERROR("Setting listener velocity", "Update");
    // Facing and up go down in one call as six floats, facing first. For the class defaults that
    // is 0, 0, -1, 0, 0, 1.
    const float orientation[6] = {at_[0], at_[1], at_[2], up_[0], up_[1], up_[2]};
    zqalListenerfv(AL_ORIENTATION, orientation);
    ZQAL_CHECK_AL_ERROR("Setting listener orientation", "Update");
}

void AudioListener::GetData(float* twelve) const {
    // std::copy returns the place after its last write, so the output pointer walks on by itself:
    // position lands in 0 to 2, velocity in 3 to 5, facing in 6 to 8 and up in 9 to 11.
    for (const float* vector : {position_, velocity_, at_, up_}) twelve = std::copy(vector, vector + 3, twelve);
}

namespace {

// The listener of the index: 2 without one (checked first), 5 for an index
// other than 0.
AudioListener* FindListener(int32_t index, int32_t* code) {
    AudioListener* listener = Audio_GetListener();
    if (listener == nullptr) {
        *code = ZQAL_SetLastError(ZQAL_NOT_INITIALISED, "Audio listener has not been initialised\n");
        return nullptr;
    }
    if (index != 0) {
        *code = ZQAL_SetLastError(ZQAL_NO_SUCH_INDEX, "Index did not map to an existing audio listener\n");
        return nullptr;
    }
    return listener;
}

// Runs apply on the listener only when FindListener finds one. On failure apply is not called, so
// a caller's output keeps its old value and the code from FindListener is returned.
template <typename Apply>
int32_t WithListener(int32_t index, Apply apply) {
    int32_t code = ZQAL_OK;
    if (AudioListener* listener = FindListener(index, &code)) apply(*listener);
    return code;
}

}  // namespace

// Needs no listener, so it answers 1 even before start-up.
int32_t ZQAL_ListenerGetCount(int32_t* count) {
    if (count == nullptr) return ZQAL_NullArgument();
    *count = 1;
    return ZQAL_OK;
}

int32_t ZQAL_ListenerGetInfo(int32_t index, ZQALListenerInfo* info) {
    // Here the index is checked before the pointer, so index 3 with a null info gives the index
    // error and not the null one. The listener itself is not asked for.
    if (index != 0) return ZQAL_SetLastError(ZQAL_NO_SUCH_INDEX, "Index did not map to an existing audio listener\n");
    if (info == nullptr) return ZQAL_NullArgument();
    *info = {"default", 1u, 0};
    return ZQAL_OK;
}

int32_t ZQAL_ListenerGetData(int32_t index, float* data) {
    // The pointer is checked before WithListener runs, so a null argument is reported even when
    // there is no listener.
    if (data == nullptr) return ZQAL_NullArgument();
    return WithListener(index, [data](AudioListener& listener) { listener.GetData(data); });
}

int32_t ZQAL_ListenerGetGain(int32_t index, float* gain) {
    if (gain == nullptr) return ZQAL_NullArgument();
    return WithListener(index, [gain](AudioListener& listener) { *gain = listener.GetGain(); });
}

int32_t ZQAL_ListenerSetGain(int32_t index, float gain) {
    return WithListener(index, [gain](AudioListener& listener) {
        // NaN is tested first because std::max(NaN, 0.0f) would hand the NaN back: its comparison
        // is false and the first argument wins. A gain of -0.5 becomes 0, while 1.5 passes
        // through, as there is no upper limit.
        listener.SetGain(std::isnan(gain) ? 0.0f : std::max(gain, 0.0f));
    });
}

int32_t ZQAL_ListenerSetPosition(int32_t index, double x, double y, double z) {
    return WithListener(index, [&](AudioListener& listener) { listener.SetPosition(float(x), float(y), float(z)); });
}

int32_t ZQAL_ListenerSetVelocity(int32_t index, double x, double y, double z) {
    return WithListener(index, [&](AudioListener& listener) { listener.SetVelocity(float(x), float(y), float(z)); });
}

int32_t ZQAL_ListenerSetOrientation(int32_t index, double atX, double atY, double atZ, double upX, double upY,
                                    double upZ) {
    return WithListener(index, [&](AudioListener& listener) {
        listener.SetOrientation(float(atX), float(atY), float(atZ), float(upX), float(upY), float(upZ));
    });
}

int32_t ZQAL_ListenerGetGlobalMask(int32_t* mask) {
    if (mask == nullptr) return ZQAL_NullArgument();
    *mask = int32_t(Audio_GlobalListenerMask());
    return ZQAL_OK;
}

int32_t ZQAL_ListenerSetGlobalMask(int32_t mask) {
    // The accessor returns a reference, so this assigns the shared mask. The cast keeps the bits:
    // -1 sets all 32.
    Audio_GlobalListenerMask() = uint32_t(mask);
    return ZQAL_OK;
}
