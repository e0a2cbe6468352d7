// Following a path: starting at one end, one step along it per update with
// the point speeds, and the four end actions.
#include <cmath>

#include "runner/core/instance.h"
#include "runner/physics/path_asset.h"

namespace {

// Puts an instance on a path and moves it along. Progress is a fraction kept in the instance's
// path state, 0 at the first end and 1 at the far end. StartPath fills that state and the start
// point. Each AdvancePath call adds a step to the fraction, applies the end action when an end is
// reached, then places the instance at the path point, turned, scaled and offset from the start
// point. Both go on only with a path that exists and has a length above 0.
constexpr float kPi = 3.1415927f;

// A path that can be followed: it exists and has a length.
PathAsset* Followable(int32_t index) {
    PathAsset* path = Path_Find(index);
    return path != nullptr && path->GetLength() > 0.0f ? path : nullptr;
}

}  // namespace

void CInstance::StartPath(int32_t path, float pathSpeed, float scale, float orientation, bool relative,
                          int32_t endAction) {
    SetPathIndex(path);
    if (path < 0) return;
    PathAsset* asset = Followable(path);
    if (asset == nullptr) {
        SetPathIndex(-1);
        return;
    }
    SetPathSpeed(pathSpeed);
    // A negative speed runs the path backwards, so it begins at the far end: speed -4 starts at
    // fraction 1.
    const float position = pathSpeed >= 0.0f ? 0.0f : 1.0f;
    SetPathPosition(position);
    SetPathPositionPrevious(position);
    SetPathScale(scale);
    if (scale < 0.0f) {
        SetPathIndex(-1);
        return;
    }
    SetPathOrientation(orientation);
    SetPathEndAction(endAction);
    // A relative start leaves the instance where it is and makes that place stand for the path's
    // first point.
    if (relative) {
        SetPathStartX(x);
        SetPathStartY(y);
        return;
    }
    const PathPosition at = asset->GetPosition(pathSpeed < 0.0f ? 1.0f : 0.0f);
    SetPosition(at.x, at.y);
    // The start point is the one at fraction 0 even when the instance was just put at the far end,
    // because AdvancePath measures its offsets from there.
    const PathPosition first = asset->GetPosition(0.0f);
    SetPathStartX(first.x);
    SetPathStartY(first.y);
}

bool CInstance::AdvancePath() {
    if (pathTimeline == nullptr) return false;
    PathTimelineState& state = *pathTimeline;
    PathAsset* asset = Followable(state.pathIndex);
    if (asset == nullptr) return false;
    const float length = asset->GetLength();
    const float r = state.pathOrientation * kPi / 180.0f;
    const float c = std::cos(r), s = std::sin(r);
    // The point speed acts as a percentage: 100 at path scale 1 with path speed 5 on a length of
    // 200 gives a step of 0.025.
    const float pointSpeed = asset->GetPosition(state.pathPosition).speed;
    // A path scale of 0 makes the step 0 / 0 (or infinite): the position
    // then stays where it is.
    const float step = (pointSpeed / (state.pathScale * 100.0f)) * state.pathSpeed / length;
    float position = state.pathPosition;
    if (std::isfinite(step)) position += step;
    SetPathPosition(position);
    position = state.pathPosition;

    bool ended = false;
    if (position >= 1.0f || position <= 0.0f) {
        ended = state.pathSpeed != 0.0f;
        // Standing exactly on an end triggers the action only when the speed leads out of the path
        // there.
        const bool startEnd = position < 0.0f || (position == 0.0f && state.pathSpeed < 0.0f);
        const bool farEnd = position > 1.0f || (position == 1.0f && state.pathSpeed > 0.0f);
        if (startEnd || farEnd) {
            switch (state.pathEndAction) {
                case 0:
                    position = startEnd ? 0.0f : 1.0f;
                    SetPathIndex(-1);
                    break;
                case 1:
                    // Wraps round and keeps the overshoot: 1.02 becomes 0.02.
                    position = startEnd ? position + 1.0f : position - 1.0f;
                    break;
                case 2: {
                    const PathPosition first = asset->GetPosition(0.0f), last = asset->GetPosition(1.0f);
                    // Carries on from where the path ended by shifting the start point by the
                    // turned, scaled vector from first to last point. At orientation 90 and scale
                    // 1, (10, 0) becomes (0, -10).
                    const float dx = last.x - first.x, dy = last.y - first.y;
                    const float ox = (c * dx + s * dy) * state.pathScale;
                    const float oy = (c * dy - s * dx) * state.pathScale;
                    if (startEnd) {
                        SetPathStartX(state.pathStartX - ox);
                        SetPathStartY(state.pathStartY - oy);
                        position += 1.0f;
                    } else {
                        SetPathStartX(state.pathStartX + ox);
                        SetPathStartY(state.pathStartY + oy);
                        position -= 1.0f;
                    }
                    break;
                }
                case 3:
                    if (startEnd) {
                        // Turns back with the overshoot reflected: -0.03 becomes 0.03 here, and
                        // 1.03 becomes 0.97 in the other branch.
                        position = -position;
                        SetPathSpeed(std::fabs(state.pathSpeed));
                    } else {
                        SetPathSpeed(-std::fabs(state.pathSpeed));
                        position = 2.0f - position;
                    }
                    break;
                default:
                    position = 1.0f;
                    SetPathIndex(-1);
                    break;
            }
            SetPathPosition(position);
        }
    }
    // The point looked up is always finite and within the path.
    const float at = std::isfinite(state.pathPosition) ? std::fmin(std::fmax(state.pathPosition, 0.0f), 1.0f) : 0.0f;
    const PathPosition here = asset->GetPosition(at), first = asset->GetPosition(0.0f);
    const float px = here.x - first.x, py = here.y - first.y;
    const float nx = (c * px + s * py) * state.pathScale + state.pathStartX;
    const float ny = (c * py - s * px) * state.pathScale + state.pathStartY;
    // The displacement must be taken before SetPosition changes x and y.
    if (nx - x != hspeed) {
        hspeed = nx - x;
        UpdateDirectionSpeed();
    }
    if (ny - y != vspeed) {
        vspeed = ny - y;
        UpdateDirectionSpeed();
    }
    if (speed != 0.0f) {
        speed = 0.0f;
        UpdateHVSpeed();
    }
    SetPosition(nx, ny);
    return ended;
}
