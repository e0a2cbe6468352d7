// The audio layer's listener: where positioned sounds are heard from. The
// gain goes down to the device layer at once; position, velocity and
// orientation go down once a tick (Update). Main thread.
#pragma once

class AudioListener {
public:
    void SetPosition(float x, float y, float z);
    void SetVelocity(float x, float y, float z);
    // Stores both vectors as given.
    void SetOrientation(float atX, float atY, float atZ, float upX, float upY, float upZ);
    // Stores the gain and passes it down at once.
    void SetGain(float gain);
    float GetGain() const { return gain_; }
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
