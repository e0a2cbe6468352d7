// The ways into skeleton drawing: the sprite drawing's path, the records
// the draw_skeleton family poses for one call, and the drawing of bounds.
// Posing runs game code (Other 58 and 59): each record is kept busy across
// its pose and draw, so one released meanwhile is freed only afterwards and
// is not drawn.
#include <cmath>
#include <string>
#include <string_view>

#include "runner/core/instance.h"
#include "runner/sprite/drawing_instance.h"
#include "runner/sprite/skeleton/animation.h"
#include "runner/sprite/skeleton/animation_state.h"
#include "runner/sprite/skeleton/skeleton.h"
#include "runner/sprite/skeleton/skeleton_bounds.h"
#include "runner/sprite/skeleton/skeleton_data.h"
#include "runner/sprite/skeleton/skin.h"
#include "runner/sprite/skeleton_draw.h"
#include "runner/sprite/skeleton_instance.h"
#include "runner/sprite/skeleton_sprite.h"
#include "runner/sprite/sprite.h"

namespace {

// A record made for one call, kept busy while the call poses it (posing
// runs game code) and released when the call ends.
class CallRecord {
public:
    explicit CallRecord(const SkeletonSpriteData* data) : record_(SkeletonInstance::Create(data)), busy_(record_) {}
    // The busy hold goes after the release: a record released meanwhile is
    // freed then.
    ~CallRecord() { SkeletonInstance::Release(record_); }
    CallRecord(const CallRecord&) = delete;
    CallRecord& operator=(const CallRecord&) = delete;
    SkeletonInstance* get() const { return record_; }
    bool Released() const { return busy_.Released(); }
    // The animation set looping without instance (none: the first one), the
    // record marked for its first pose; false when it was released.
    bool SetAnimation(const char* animation) {
        record_->SetAnimation(animation, true, nullptr);
        record_->dirty = true;
        return !Released();
    }

private:
    SkeletonInstance* record_;
    SkeletonBusy busy_;
};

std::string_view TrackZeroName(const SkeletonInstance& record) {
    const char* name = record.GetTrackAnimationName(0);
    return name != nullptr ? std::string_view(name) : std::string_view();
}

std::string_view SkinName(const SkeletonInstance& record) {
    const skel::Skin* skin = record.skeleton != nullptr ? record.skeleton->GetSkin() : nullptr;
    return skin != nullptr ? std::string_view(skin->Name()) : std::string_view();
}

// The skin name asked for: the one given, else the default skin's.
std::string SkinFor(const SkeletonInstance& record, const char* skin) {
    if (skin != nullptr) return skin;
    const skel::SkeletonData* data = record.skeletonData;
    return data != nullptr && data->defaultSkin != nullptr ? std::string(data->defaultSkin->Name()) : std::string();
}

// The skin of the name asked for, set with the slots reset when it is not
// the one shown.
void SetSkinIfOther(SkeletonInstance& record, const char* skin) {
    const std::string wanted = SkinFor(record, skin);
    if (wanted.empty() || wanted == SkinName(record)) return;
    record.SetSkinByName(wanted.c_str());
}

}  // namespace

void SkeletonSpriteData::DrawInstance(float frame, float x, float y, float xscale, float yscale, float angle,
                                      uint32_t colour, float alpha, CSprite* sprite) {
    skel::Bone_SetYDown(true);
    CInstance* instance = g_DrawingInstance;
    SkeletonInstance* record = instance != nullptr ? instance->GetSkeletonInstance() : nullptr;
    if (record == nullptr || record->skeleton == nullptr) {
        DrawAnimation(nullptr, nullptr, frame, x, y, xscale, yscale, angle, colour, alpha, nullptr, sprite);
        return;
    }
    SkeletonBusy busy(record);
    record->Pose(frame, xscale, yscale, angle, instance, sprite);
    if (busy.Released() || record->skeleton == nullptr) return;
    DrawSkeleton(record->skeleton, x, y, colour, alpha, angle);
    if (record->drawCollision && record->rotatedBounds != nullptr) DrawCollision(*record->rotatedBounds, x, y);
}

void SkeletonSpriteData::DrawAnimation(const char* animation, const char* skin, float frame, float x, float y,
                                       float xscale, float yscale, float angle, uint32_t colour, float alpha,
                                       CInstance* instance, CSprite* sprite) {
    skel::Bone_SetYDown(true);
    SkeletonInstance* own = instance != nullptr ? instance->GetSkeletonInstance() : nullptr;
    CallRecord temporary(own == nullptr ? this : nullptr);
    SkeletonInstance* record = own != nullptr ? own : temporary.get();
    if (record == nullptr) return;
    SkeletonBusy busy(record);
    const skel::Animation* before = record->currentAnimation;
    if (animation == nullptr) {
        record->SetAnimation(nullptr, true, nullptr);
    } else if (std::string_view(animation) != TrackZeroName(*record)) {
        record->SetAnimation(animation, true, nullptr);
    }
    if (busy.Released()) return;
    if (skin == nullptr) {
        record->SetSkinByName(nullptr);
    } else if (std::string_view(skin) != SkinName(*record)) {
        record->SetSkinByName(skin);
    }
    if (record->currentAnimation != before || record == temporary.get()) record->dirty = true;
    record->Pose(frame, xscale, yscale, angle, nullptr, sprite);
    if (busy.Released() || record->skeleton == nullptr) return;
    DrawSkeleton(record->skeleton, x, y, colour, alpha, angle);
}

void SkeletonSpriteData::DrawAtTime(const char* animation, const char* skin, float seconds, float x, float y,
                                    float xscale, float yscale, float angle, uint32_t colour, float alpha) {
    skel::Bone_SetYDown(true);
    CallRecord temporary(this);
    SkeletonInstance* record = temporary.get();
    if (!temporary.SetAnimation(animation)) return;
    SetSkinIfOther(*record, skin);
    // Without the animation asked for (or any) there is no length to turn
    // the time into frames by: the setup pose is drawn, at frame 0.
    float frame = 0;
    const double duration = record->currentAnimation != nullptr ? record->currentAnimation->duration : 0.0;
    const char* playing = record->GetTrackAnimationName(0);
    const bool asked = animation == nullptr || animation[0] == '\0' ||
                       (playing != nullptr && std::string_view(playing) == animation);
    if (!asked && record->skeleton != nullptr) {
        record->ClearTrack(0, true, 0);
        record->skeleton->SetToSetupPose();
    } else if (duration > 0 && std::isfinite(seconds)) {
        frame = float(std::floor(double(seconds) / duration * double(record->GetTrackFrames(0, nullptr)) + 0.5));
    }
    record->Pose(frame, xscale, yscale, angle, nullptr, nullptr);
    if (temporary.Released() || record->skeleton == nullptr) return;
    DrawSkeleton(record->skeleton, x, y, colour, alpha, angle);
}

void SkeletonSpriteData::DrawInstanceCopy(const SkeletonInstance& source, const char* animation, const char* skin,
                                          float frame, float x, float y, float xscale, float yscale, float angle,
                                          uint32_t colour, float alpha) {
    skel::Bone_SetYDown(true);
    CallRecord temporary(nullptr);
    SkeletonInstance* copy = temporary.get();
    copy->Copy(source);
    if (temporary.Released()) return;
    copy->SetAnimation(animation, true, nullptr);
    if (temporary.Released()) return;
    // The copy lets the source's skin object go and shows a skin by name.
    if (copy->skin != nullptr) {
        const std::string name = SkinFor(*copy, skin);
        copy->SetSkinByName(name.empty() ? nullptr : name.c_str());
    } else {
        SetSkinIfOther(*copy, skin);
    }
    copy->dirty = true;
    copy->Pose(frame, xscale, yscale, angle, nullptr, nullptr);
    if (temporary.Released()) return;
    if (source.skeleton != nullptr && copy->skeleton != nullptr) {
        for (const skel::Slot* slot : source.skeleton->slots) {
            const skel::Attachment* shownAttachment = slot->GetAttachment();
            if (shownAttachment == nullptr) continue;
            copy->SetSlotAttachment(slot->data.name.c_str(), shownAttachment->Name().c_str(), true);
        }
    }
    if (copy->skeleton == nullptr) return;
    DrawSkeleton(copy->skeleton, x, y, colour, alpha, angle);
}

void SkeletonSpriteData::DrawCollisionAt(const char* animation, float frame, float x, float y, float xscale,
                                         float yscale, float angle, CSprite* sprite) {
    skel::Bone_SetYDown(true);
    CallRecord temporary(this);
    SkeletonInstance* record = temporary.get();
    if (!temporary.SetAnimation(animation)) return;
    record->Pose(frame, xscale, yscale, angle, nullptr, sprite);
    if (temporary.Released() || record->rotatedBounds == nullptr) return;
    DrawCollision(*record->rotatedBounds, x, y);
}

void SkeletonSpriteData::DrawCollision(const skel::SkeletonBounds& bounds, float x, float y) {
    const float l = bounds.minX + x, t = bounds.minY + y, r = bounds.maxX + x, b = bounds.maxY + y;
    Skeleton_DrawLine(l, t, l, b);
    Skeleton_DrawLine(l, b, r, b);
    Skeleton_DrawLine(r, b, r, t);
    Skeleton_DrawLine(r, t, l, t);
    for (int32_t p = 0; p < bounds.PolygonCount(); ++p) {
        const skel::BoundsPolygon& polygon = bounds.Polygon(p);
        const int32_t n = polygon.VertexCount();
        for (int32_t i = 0; i < n; ++i) {
            const int32_t j = (i + 1) % n;
            Skeleton_DrawLine(polygon.vertices[2 * i] + x, polygon.vertices[2 * i + 1] + y,
                              polygon.vertices[2 * j] + x, polygon.vertices[2 * j + 1] + y);
        }
    }
}
