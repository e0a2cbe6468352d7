// The motion fields of an instance kept consistent: direction and speed
// from the speed components and the components from direction and speed.
#include <cmath>

#include "runner/core/instance.h"
#include "runner/object/object_services.h"

namespace {

// Keeps two forms of one velocity in step: direction with speed, and hspeed with vspeed. A setter
// changes one form and has UpdateHVSpeed or UpdateDirectionSpeed derive the other, which also
// marks the bounding box dirty. Angles are degrees counter-clockwise from the right while y grows
// downwards, hence the negated sines.
constexpr double kPi = 3.14159265358979323846;

// A value within 0.0001 of a whole number becomes that number, so that
// directions such as 90 give exact components.
float Snap(double value) {
    const double whole = std::nearbyint(value);
    return float(std::fabs(value - whole) < 0.0001 ? whole : value);
}

}  // namespace

void CInstance::UpdateDirectionSpeed() {
    // Vertical motion gets its exact angle without atan2. With both components zero the old
    // direction stays, so a stopped instance keeps its heading.
    if (hspeed == 0.0f) {
        if (vspeed > 0.0f) {
            direction = 270.0f;
        } else if (vspeed < 0.0f) {
            direction = 90.0f;
        }
    } else {
        const double d = std::atan2(double(vspeed), double(hspeed)) * 180.0 / kPi;
        // Components (3, -3) give d = -45 and direction 45; (3, 3) give d = 45 and direction 315.
        // Snapping can yield 360, which the fmod turns into 0.
        direction = float(d <= 0.0 ? -d : 360.0 - d);
        direction = std::fmod(Snap(direction), 360.0f);
    }
    speed = Snap(std::sqrt(double(hspeed) * hspeed + double(vspeed) * vspeed));
    Object_MarkBBoxDirty(this);
}

void CInstance::UpdateHVSpeed() {
    const double r = double(direction) * kPi / 180.0;
    hspeed = Snap(std::cos(r) * speed);
    vspeed = Snap(-std::sin(r) * speed);
    Object_MarkBBoxDirty(this);
}

void CInstance::SetDirection(float value) {
    direction = std::fmod(value, 360.0f);
    if (direction < 0.0f) direction += 360.0f;
    UpdateHVSpeed();
}

void CInstance::SetSpeed(float value) {
    if (value == speed) return;
    speed = value;
    UpdateHVSpeed();
}

void CInstance::SetHSpeed(float value) {
    if (value == hspeed) return;
    hspeed = value;
    UpdateDirectionSpeed();
}

void CInstance::SetVSpeed(float value) {
    if (value == vspeed) return;
    vspeed = value;
    UpdateDirectionSpeed();
}

void CInstance::AddMotion(float dir, float spd) {
    const float r = dir * 3.1415927f / 180.0f;
    hspeed += std::cos(r) * spd;
    vspeed -= std::sin(r) * spd;
    UpdateDirectionSpeed();
}

void CInstance::ApplyFrictionGravity() {
    if (friction != 0.0f) {
        const float s = speed;
        // Friction pulls speed towards zero from either sign and stops there: speed 0.3 with
        // friction 0.5 gives -0.2, which is stored as 0.
        const float n = s > 0.0f ? s - friction : s + friction;
        if ((s > 0.0f && n < 0.0f) || (s < 0.0f && n > 0.0f)) {
            speed = 0.0f;
        } else if (s != 0.0f && n != s) {
            speed = n;
        }
        UpdateHVSpeed();
    }
    if (gravity != 0.0f) {
        const double r = double(gravityDirection) * kPi / 180.0;
        hspeed += float(std::cos(r) * gravity);
        vspeed -= float(std::sin(r) * gravity);
        UpdateDirectionSpeed();
    }
}
