// The thresholds of the touch-gesture recognisers, process-wide, and the 22
// gesture_* built-ins that set and read them. Main thread.
#pragma once

#include <cstdint>
#include <span>

#include "runner/core/builtin_row.h"

struct GestureSettings {
    int64_t dragTime = 160000;            // microseconds
    float dragDistance = 0.1f;            // inches
    float flickSpeed = 2.0f;              // inches per second
    int64_t doubleTapTime = 100000;       // microseconds
    float doubleTapDistance = 0.1f;       // inches
    float pinchDistance = 0.1f;           // inches
    float pinchAngleTowards = 45.0f;      // degrees
    float pinchAngleAway = 45.0f;         // degrees
    float oppositeMovementAngle = 45.0f;  // degrees, fixed
    float rotateAngle = 5.0f;             // degrees
    int64_t rotateTime = 160000;          // microseconds
    bool tapCounting = true;
};

// The current settings.
const GestureSettings& Gesture_Settings();
// Puts every setting back to its default (between harness runs).
void Gesture_ResetSettings();

// gesture_drag_time ... gesture_tap_count, then gesture_get_drag_time ...
// gesture_get_tap_count, in the gesture family's order.
std::span<const BuiltinRow> Builtins_GestureRows();
