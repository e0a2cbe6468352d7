// The gesture settings and their built-ins: times given in seconds are kept
// in microseconds, distances in inches, angles in degrees.
#include "runner/input/gesture_settings.h"

#include <cmath>
#include <limits>

#include "runner/core/arguments.h"

namespace gesture_settings {

namespace {

// Keeps the one settings object that the recognisers read through Gesture_Settings, together with
// the built-ins that change it. The setters and getters are templates over a pointer to a member,
// so each table row binds a script name to a function for one field. A changed value counts from
// the next time a recogniser reads it.
GestureSettings g_settings;

// Seconds as whole microseconds, truncated; NaN is 0 and numbers past the
// int64 range hold at its ends.
int64_t Microseconds(double seconds) {
    // 0.16 seconds becomes 160000. NaN and the range ends are handled before the cast, because
    // converting a double that doesn't fit an int64 is undefined.
    const double micro = seconds * 1e6;
    if (std::isnan(micro)) return 0;
    // This is 2 to the power 63, one more than the largest int64, so reaching it is already too
    // much.
    constexpr double kEnd = 9.2233720368547758e18;
    if (micro >= kEnd) return std::numeric_limits<int64_t>::max();
    if (micro <= -kEnd) return std::numeric_limits<int64_t>::min();
    return int64_t(micro);
}

double Seconds(int64_t microseconds) { return double(microseconds) / 1e6; }

void SetReal(RValue& result, double value) { RValue_InitReal(&result, value); }

// The field is a template argument, so every instance is a plain function with the signature the
// table needs. Setters leave the result untouched.
template <int64_t GestureSettings::*Field>
void SetTime(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    g_settings.*Field = Microseconds(Arg_GetReal(args, argc, 0));
}

template <float GestureSettings::*Field>
void SetFloat(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    g_settings.*Field = Arg_GetFloat(args, argc, 0);
}

template <int64_t GestureSettings::*Field>
void GetTime(RValue& result, CInstance*, CInstance*, int, RValue*) {
    SetReal(result, Seconds(g_settings.*Field));
}

template <float GestureSettings::*Field>
void GetFloat(RValue& result, CInstance*, CInstance*, int, RValue*) {
    // Widening shows the float's rounding: 0.1f reads back as about 0.1000000015.
    SetReal(result, double(g_settings.*Field));
}

void SetTapCount(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    g_settings.tapCounting = Arg_GetBool(args, argc, 0);
}

void GetTapCount(RValue& result, CInstance*, CInstance*, int, RValue*) {
    SetReal(result, g_settings.tapCounting ? 1.0 : 0.0);
}

using S = GestureSettings;

// The number is 1 for the setters, which read argument 0, and 0 for the getters, which read none.
// oppositeMovementAngle has no row, so scripts can't change it.
const BuiltinRow kRows[] = {
    {"gesture_drag_time", 1, SetTime<&S::dragTime>},
    {"gesture_drag_distance", 1, SetFloat<&S::dragDistance>},
    {"gesture_flick_speed", 1, SetFloat<&S::flickSpeed>},
    {"gesture_double_tap_time", 1, SetTime<&S::doubleTapTime>},
    {"gesture_double_tap_distance", 1, SetFloat<&S::doubleTapDistance>},
    {"gesture_pinch_distance", 1, SetFloat<&S::pinchDistance>},
    {"gesture_pinch_angle_towards", 1, SetFloat<&S::pinchAngleTowards>},
    {"gesture_pinch_angle_away", 1, SetFloat<&S::pinchAngleAway>},
    {"gesture_rotate_time", 1, SetTime<&S::rotateTime>},
    {"gesture_rotate_angle", 1, SetFloat<&S::rotateAngle>},
    {"gesture_tap_count", 1, SetTapCount},
    {"gesture_get_drag_time", 0, GetTime<&S::dragTime>},
    {"gesture_get_drag_distance", 0, GetFloat<&S::dragDistance>},
    {"gesture_get_flick_speed", 0, GetFloat<&S::flickSpeed>},
    {"gesture_get_double_tap_time", 0, GetTime<&S::doubleTapTime>},
    {"gesture_get_double_tap_distance", 0, GetFloat<&S::doubleTapDistance>},
    {"gesture_get_pinch_distance", 0, GetFloat<&S::pinchDistance>},
    {"gesture_get_pinch_angle_towards", 0, GetFloat<&S::pinchAngleTowards>},
    {"gesture_get_pinch_angle_away", 0, GetFloat<&S::pinchAngleAway>},
    {"gesture_get_rotate_time", 0, GetTime<&S::rotateTime>},
    {"gesture_get_rotate_angle", 0, GetFloat<&S::rotateAngle>},
    {"gesture_get_tap_count", 0, GetTapCount},
};

}  // namespace

}  // namespace gesture_settings

const GestureSettings& Gesture_Settings() { return gesture_settings::g_settings; }

// Assigns in place, so references taken earlier from Gesture_Settings stay valid and show the
// defaults.
void Gesture_ResetSettings() { gesture_settings::g_settings = GestureSettings{}; }

std::span<const BuiltinRow> Builtins_GestureRows() { return gesture_settings::kRows; }
