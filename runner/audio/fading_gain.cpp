// FadingGain and the fading list.
#include "runner/audio/fading_gain.h"

#include <algorithm>
#include <forward_list>

#include "runner/audio/audio_clock.h"

namespace {

// New fades go to the front.
std::forward_list<FadingGain*> g_fading;

}  // namespace

void FadingGain::Init(float value) {
    value_ = startValue_ = target_ = value;
    delta_ = 0.0f;
    startTime_ = endTime_ = 0;
    inverseDuration_ = 0.0f;
}

void FadingGain::Set(float target, int32_t milliseconds) {
    // Takes the gain off the list first, so a restarted fade has one entry and an immediate set
    // has none.
    FadingGain_Drop(this);
    target_ = target;
    const int64_t now = AudioClock_Now();
    if (milliseconds <= 0) {
        value_ = target;
        endTime_ = now;
        return;
    }
    // Widened before multiplying: 3000 ms is already 3,000,000,000 ns, too large for 32 bits.
    const int64_t duration = int64_t(milliseconds) * 1000000;
    startValue_ = value_;
    delta_ = target - startValue_;
    startTime_ = now;
    endTime_ = now + duration;
    inverseDuration_ = 1.0f / float(duration);
    g_fading.push_front(this);
}

bool FadingGain::Update() {
    const int64_t now = AudioClock_Now();
    if (now >= endTime_) {
        // Assigns the target itself, so rounding in the interpolation cannot leave the gain
        // slightly off.
        value_ = target_;
        return false;
    }
    const float t = std::clamp(float(now - startTime_) * inverseDuration_, 0.0f, 1.0f);
    // A fade from 1 to 0 over 1000 ms reads 0.75 after 250 ms.
    value_ = startValue_ + t * delta_;
    return true;
}

void FadingGain_Drop(FadingGain* gain) { g_fading.remove(gain); }

void FadingGain_UpdateAll() {
    // Update runs inside the list walk, so it must not add or remove entries itself.
    g_fading.remove_if([](FadingGain* gain) { return !gain->Update(); });
}

bool FadingGain_IsFading(const FadingGain* gain) {
    return std::find(g_fading.begin(), g_fading.end(), gain) != g_fading.end();
}
