// AudioListener.
#include "runner/audio/audio_listener.h"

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
    if (zqalcGetCurrentContext() == nullptr) return;
    zqalListener3f(AL_POSITION, position_[0], position_[1], position_[2]);
    ZQAL_CHECK_AL_ERROR("Setting listener position", "Update");
    zqalListener3f(AL_VELOCITY, velocity_[0], velocity_[1], velocity_[2]);
    ZQAL_CHECK_AL_ERROR("Setting listener velocity", "Update");
    const float orientation[6] = {at_[0], at_[1], at_[2], up_[0], up_[1], up_[2]};
    zqalListenerfv(AL_ORIENTATION, orientation);
    ZQAL_CHECK_AL_ERROR("Setting listener orientation", "Update");
}
