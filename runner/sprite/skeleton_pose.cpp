// Posing a SkeletonInstance from a frame number: the step between the last
// frame and this one (through the end or the start of the animation when the
// direction says so, backward steps applied by hand), the state applied, the
// Other 58 of the instance and the bounds.
#include <cmath>

#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/object/event.h"
#include "runner/sprite/drawing_instance.h"
#include "runner/sprite/skeleton/animation_state.h"
#include "runner/sprite/skeleton/skeleton.h"
#include "runner/sprite/skeleton/skeleton_bounds.h"
#include "runner/sprite/skeleton_instance.h"
#include "runner/sprite/sprite.h"

namespace skeleton_pose {

bool g_eventsSuppressed = false;

// The single-precision pi the rotated bounds turn by.
constexpr double kPi = 3.1415927410125732;

// Moves the entries an entry mixes from back by a negative step.
void RewindMixingFrom(skel::TrackEntry* entry, float step) {
    skel::TrackEntry* from = entry->mixingFrom;
    if (from == nullptr) return;
    RewindMixingFrom(from, step);
    from->trackTime += step * from->timeScale;
    if (from->trackTime < 0) from->trackTime = 0;
    entry->mixTime += std::fabs(step);
}

// A negative step applied to every entry: looping entries wrap into their
// duration, others stop at 0.
void Rewind(skel::AnimationState& state, float step) {
    for (int32_t track = 0; track < state.TrackCount(); ++track) {
        skel::TrackEntry* entry = state.GetCurrent(track);
        if (entry == nullptr) continue;
        entry->trackTime += step;
        RewindMixingFrom(entry, step);
        if (entry->trackTime >= 0) continue;
        const float duration = entry->animation->duration;
        entry->trackTime = entry->loop && duration > 0 ? duration - std::fmod(-entry->trackTime, duration) : 0.0f;
    }
}

}  // namespace skeleton_pose

bool SkeletonInstance_EventsSuppressed() { return skeleton_pose::g_eventsSuppressed; }

bool SkeletonInstance::Pose(float frame, float xscale, float yscale, float poseAngle, CInstance* instance,
                            const CSprite* sprite) {
    if (skeleton == nullptr || state == nullptr) return false;
    // A frame that is no number leaves the animation where it is.
    if (!std::isfinite(frame)) frame = currentFrame;
    const bool changed = std::fabs(double(currentFrame) - double(frame)) > 1e-5;
    const int32_t instanceId = instance != nullptr ? instance->id : 0;
    const bool isInstance = instance != nullptr && instance->objectKind == OBJECT_KIND_INSTANCE;
    SkeletonBusy busy(this);
    bool posed = false;
    if (dirty || changed || skeleton->scaleX != xscale || skeleton->scaleY != yscale || angle != poseAngle) {
        if (sprite == nullptr && instance != nullptr) sprite = Sprite_Get(instance->spriteIndex);
        const double rate = Skeleton_SpriteFrameRate(sprite);
        const skel::TrackEntry* first = state->GetCurrent(0);
        const float frames = first != nullptr ? float(double(first->animation->duration) * rate) : 0.0f;
        if (g_DrawingInstance != nullptr) {
            if (dirty || lastEventFrame != frame) {
                lastEventFrame = frame;
                skeleton_pose::g_eventsSuppressed = false;
            } else {
                skeleton_pose::g_eventsSuppressed = true;
            }
        }
        if (dirty && frames == 0) {
            state->Update(1.0f);
        } else if (changed && frame != currentFrame) {
            float from = currentFrame;
            int32_t newDirection = frame > from ? 1 : -1;
            if (!(std::fabs(frame - from) < frames * 0.5f)) newDirection = 0;
            float to = frame;
            if (direction > 0 && from > frame) to = frames + frame;
            if (direction < 0 && frame > from) from += frames;
            float step = rate > 0 ? float(double(to - from) / rate) : 0.0f;
            if (step < 0) {
                skeleton_pose::Rewind(*state, step);
                step = 0;
            }
            state->Update(step);
            currentFrame = Wrap_ImageIndex(frame, frames);
            direction = newDirection;
        } else if (dirty) {
            state->Update(0);
        }
        // Applying delivers the event keys, which run game code.
        state->Apply(*skeleton);
        if (busy.Released()) return false;
        skeleton->x = skeleton->y = 0;
        skeleton->scaleX = xscale;
        skeleton->scaleY = yscale;
        dirty = false;
        angle = poseAngle;
        posed = true;
    } else if (instance == nullptr) {
        return false;
    }
    if (isInstance) {
        if (CInstance* target = Instance_FindById(instanceId)) {
            Perform_Event(target, target, 7, SKELETON_EVENT_ANIMATION_UPDATE);
        }
        if (busy.Released()) return posed;
    }
    UpdateBounds();
    return posed;
}

void SkeletonInstance::UpdateBounds() {
    if (skeleton == nullptr || bounds == nullptr || rotatedBounds == nullptr) return;
    // The runner's skeletons are all posed with y pointing down.
    skel::Bone_SetYDown(true);
    skeleton->UpdateWorldTransform();
    bounds->Update(*skeleton, true);
    rotatedBounds->Update(*skeleton, true);
    const double theta = -double(angle) * skeleton_pose::kPi / 180.0;
    const float c = float(std::cos(theta)), s = float(std::sin(theta));
    for (int32_t i = 0; i < rotatedBounds->PolygonCount(); ++i) {
        skel::BoundsPolygon& polygon = rotatedBounds->Polygon(i);
        for (size_t v = 0; v + 1 < polygon.vertices.size(); v += 2) {
            const float x = polygon.vertices[v], y = polygon.vertices[v + 1];
            polygon.vertices[v] = c * x - s * y;
            polygon.vertices[v + 1] = s * x + c * y;
        }
    }
    rotatedBounds->RecomputeBox();
}
