// The touch history: one record per finger that is down (button 1 of the
// pointer devices 0..9), with a short ring of timestamped samples in client
// pixels and inches. The gesture frame updates it once per frame before the
// recognisers run; a record lives one frame after its finger lifted, so the
// recognisers see the lift. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

// One position of a finger.
struct TouchSample {
    int64_t time = 0;       // microseconds
    int32_t x = 0;          // client pixels
    int32_t y = 0;
    float inchX = 0.0f;     // pixel / dots per inch
    float inchY = 0.0f;
    float velocityX = 0.0f; // inches per second from the sample before; 0 without one
    float velocityY = 0.0f;
};

// Samples a record keeps: when the ring is full the oldest is dropped.
constexpr int32_t TOUCH_RING_SIZE = 64;

// One finger from its press to one frame after its lift.
struct TouchRecord {
    int32_t device = 0;
    int32_t serial = 0;
    TouchSample start;
    std::array<TouchSample, TOUCH_RING_SIZE> ring{};
    int32_t writeIndex = 0;
    int32_t readIndex = 0;
    bool ended = false;
    int64_t endTime = 0;

    // Samples held (at most TOUCH_RING_SIZE - 1).
    int32_t Count() const { return (writeIndex - readIndex + TOUCH_RING_SIZE) % TOUCH_RING_SIZE; }
    // The sample `back` steps before the latest (0: the latest); back must be
    // below Count().
    const TouchSample& Back(int32_t back) const;
};

// A pixel distance in inches at the screen's dots per inch.
float Gesture_PixelsToInches(float dx, float dy);
// The screen's dots per inch across and down (96 without a display).
float Gesture_DpiX();
float Gesture_DpiY();

// Adds a sample of the finger at (x, y) now, with its velocity from the
// sample before it.
void TouchRecord_AddSample(TouchRecord& record, int64_t now, int32_t x, int32_t y);
// Once per gesture frame: removes the records ended the frame before, adds a
// sample to each record whose finger is down and ends the others, then makes
// a record for each finger newly down.
void TouchHistory_Update(int64_t now);
// The records in creation order.
const std::vector<TouchRecord*>& TouchHistory_Records();
// The record of that serial, or null once it is gone.
const TouchRecord* TouchHistory_Find(int32_t serial);
// Frees every record and restarts the serial counter (shutdown).
void TouchHistory_Clear();
