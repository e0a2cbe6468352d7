// A gain with a timed linear fade on the audio clock (voices, emitters and
// audio groups hold one), and the process-wide list of gains that are fading.
#pragma once

#include <cstdint>

class FadingGain {
public:
    // value, start value and target := value; no fade.
    void Init(float value);
    float Get() const { return value_; }
    // Fades to target over milliseconds from the current value, replacing a
    // running fade; 0 or less sets it at once. Main thread.
    void Set(float target, int32_t milliseconds);
    // Moves the value along the fade; true while the fade runs.
    bool Update();

private:
    float value_ = 0.0f;
    float startValue_ = 0.0f;
    float target_ = 0.0f;
    float delta_ = 0.0f;
    int64_t startTime_ = 0;  // nanoseconds of the audio clock
    int64_t endTime_ = 0;
    float inverseDuration_ = 0.0f;
};

// Removes every entry of the gain from the fading list; owners call it
// before they are destroyed. Main thread.
void FadingGain_Drop(FadingGain* gain);
// Updates every fading gain once and takes the finished ones off the list
// (the layer's tick). Main thread.
void FadingGain_UpdateAll();
// True while the gain is on the fading list.
bool FadingGain_IsFading(const FadingGain* gain);
