// The audio layer's listener: where positioned sounds are heard from. The
// gain goes down to the device layer at once; position, velocity and
// orientation go down once a tick (Update). Main thread.
#pragma once

#include <cstdint>

class AudioListener {
public:
    void SetPosition(float x, float y, float z);
    void SetVelocity(float x, float y, float z);
    // Stores both vectors as given.
    void SetOrientation(float atX, float atY, float atZ, float upX, float upY, float upZ);
    // Stores the gain and passes it down at once.
    void SetGain(float gain);
    float GetGain() const { return gain_; }
    // Position, velocity, facing and up, as stored.
    void GetData(float* twelve) const;
    // Passes position, velocity and orientation to the current context;
    // nothing without one. Every tick.
    void Update();

private:
    float position_[3] = {0.0f, 0.0f, 0.0f};
    float velocity_[3] = {0.0f, 0.0f, 0.0f};
    float at_[3] = {0.0f, 0.0f, -1.0f};
    float up_[3] = {0.0f, 0.0f, 1.0f};
    float gain_ = 1.0f;
};

// The listener interface: one listener, index 0, "default", mask 1. Without
// the layer's listener the functions that need it give 2 "Audio listener
// has not been initialised\n", checked before the index; another index gives
// 5 "Index did not map to an existing audio listener\n".
struct ZQALListenerInfo {
    const char* name = nullptr;
    uint32_t mask = 0;
    int32_t index = 0;
};
int32_t ZQAL_ListenerGetCount(int32_t* count);
int32_t ZQAL_ListenerGetInfo(int32_t index, ZQALListenerInfo* info);
// Position, velocity, facing and up: 12 floats.
int32_t ZQAL_ListenerGetData(int32_t index, float* data);
int32_t ZQAL_ListenerGetGain(int32_t index, float* gain);
// max(gain, 0), NaN giving 0; reaches the device layer at once.
int32_t ZQAL_ListenerSetGain(int32_t index, float gain);
// Stored; reach the device layer at the next tick.
int32_t ZQAL_ListenerSetPosition(int32_t index, double x, double y, double z);
int32_t ZQAL_ListenerSetVelocity(int32_t index, double x, double y, double z);
int32_t ZQAL_ListenerSetOrientation(int32_t index, double atX, double atY, double atZ, double upX, double upY,
                                    double upZ);
int32_t ZQAL_ListenerGetGlobalMask(int32_t* mask);
// New emitters and voices take it; existing ones keep theirs.
int32_t ZQAL_ListenerSetGlobalMask(int32_t mask);
