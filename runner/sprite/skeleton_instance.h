// SkeletonInstance: one use of a skeleton sprite's data (an instance's draw
// or collision skeleton, or a record made for one call): the skeleton, its
// animation state with the mixes, both bounds and the skin object it holds.
// It turns frames into animation time and poses the skeleton, sets, mixes
// and reads tracks, and hands animation events to the game as Other 59 of
// the drawing instance. Main thread.
//
// Posing runs game code (Other 58 and 59), which may release the record or
// destroy the instance: a record released meanwhile is freed once the
// operation returns, and the instance is looked up again by its id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runner/sprite/skeleton/color.h"

namespace skel {
class Animation;
class Attachment;
class AnimationState;
class AnimationStateData;
class Atlas;
class RegionAttachment;
class Skeleton;
class SkeletonBounds;
class SkeletonData;
class TrackEntry;
enum class EventType : int32_t;
struct Event;
}  // namespace skel

class CSprite;
struct CInstance;
struct CSkeletonSkin;
struct SkeletonSpriteData;

// The Other events of skeleton sprites.
constexpr int32_t SKELETON_EVENT_ANIMATION_UPDATE = 58;
constexpr int32_t SKELETON_EVENT_ANIMATION_EVENT = 59;

struct SkeletonInstance {
    SkeletonInstance() = default;
    ~SkeletonInstance() { Free(); }
    SkeletonInstance(const SkeletonInstance&) = delete;
    SkeletonInstance& operator=(const SkeletonInstance&) = delete;

    // A new record on the sprite data (Init); free it with Release.
    static SkeletonInstance* Create(const SkeletonSpriteData* spriteData);
    // Frees the record now, or, while one of its operations runs game code,
    // as soon as that operation returns. Null does nothing.
    static void Release(SkeletonInstance* record);
    // True once released while an operation runs (it delivers no more).
    bool Released() const { return released_; }

    // Lifecycle (skeleton_instance.cpp). Init clears every field and
    // attaches the data of a valid record.
    void Init(const SkeletonSpriteData* spriteData);
    // Makes the skeleton, the state data and the state (stopping at the
    // first that cannot be made), the first animation looping on track 0,
    // the default skin and both bounds.
    void Attach(const skel::SkeletonData* data);
    // Frees everything the record owns and lets the skin object go.
    void Free();
    // Fills this cleared record from the source: data, track 0, skin,
    // shown attachments, mixes, and a first pose at the source's frame.
    void Copy(const SkeletonInstance& source);
    // Sets the skin of a name (none: the data's default skin), dropping a
    // held skin object; the slots go back to their setup attachments.
    void SetSkinByName(const char* name);

    // Skin objects (skeleton_skins.cpp). Holds the object and sets its skin
    // (the slots reset), letting a held one go; nothing when the skeleton
    // shows its skin already.
    void SetSkinObject(CSkeletonSkin* object);
    // A new skin object (count 0, in the collector's table, held by no one)
    // owning a skin of the name made of the data's skins listed, in order;
    // a listed name no skin has is reported on the console and skipped.
    CSkeletonSkin* CreateSkin(const char* name, const std::vector<std::string>& skinNames) const;

    // Run-time attachments (skeleton_attachments.cpp). A region attachment
    // textured from a rectangle of a texture, on its own one-region atlas;
    // an existing name raises unless replace, which swaps it in place (the
    // slots showing it show the new one).
    void AddCustomAttachment(const char* name, const char* pageName, int32_t textureId, int32_t width,
                             int32_t height, float uMin, float vMin, float uMax, float vMax, float x, float y,
                             float xscale, float yscale, float rotation, const skel::Color& colour, bool replace);
    // AddCustomAttachment of a bitmap sprite's frame (modulo its frames),
    // the origin given in the frame's pixels; colour is blue-green-red.
    void CreateAttachmentFromSprite(const char* name, const CSprite* sprite, int32_t subimg, float xorigin,
                                    float yorigin, float xscale, float yscale, float rotation, uint32_t colour,
                                    float alpha, bool replace);
    // Removes a run-time attachment from the slots and frees it; false when
    // there is none of the name.
    bool DestroyCustomAttachment(const char* name);
    // The name of the attachment of that name the slot can take (any skin,
    // unless customOnly, then the run-time ones), or null.
    const char* FindAttachment(const char* slotName, const char* attachmentName, bool customOnly) const;
    // Shows an attachment in a slot (null name: empties it): from the
    // current skin, another skin (unless customOnly), then the run-time ones.
    void SetSlotAttachment(const char* slotName, const char* attachmentName, bool customOnly);
    // The slot's current attachment's name; "" for a missing or empty slot.
    const char* GetSlotAttachmentName(const char* slotName) const;
    // Every slot showing old shows replacement (null: nothing) instead.
    void ReplaceAttachmentInSlots(const skel::Attachment* old, skel::Attachment* replacement);

    // Slot colours (skeleton_slots_bones.cpp). A missing slot answers alpha
    // 1 and colour 4294967295; the setters do nothing for it.
    float GetSlotAlpha(const char* slotName) const;
    uint32_t GetSlotColour(const char* slotName) const;
    void SetSlotColour(const char* slotName, uint32_t colour);
    void SetSlotAlpha(const char* slotName, float alpha);

    // Bones through ds_maps (under "DsMutex"); false when the bone or the
    // map is missing. Bone data is the sprite's: every skeleton of it sees
    // a change. Bone state is this skeleton's, in room space through the
    // instance's position and image_angle.
    bool GetBoneData(const char* boneName, int32_t map) const;
    bool SetBoneData(const char* boneName, int32_t map);
    bool GetBoneState(const CInstance* instance, const char* boneName, int32_t map) const;
    bool SetBoneState(const CInstance* instance, const char* boneName, int32_t map);
    // Appends to the ds_list one new map per slot of the skeleton with data
    // ("name", "bone", "attachment": the current one or "(none)").
    void ListSlotData(int32_t list) const;

    // Posing (skeleton_pose.cpp). True when the skeleton was re-posed; with
    // an instance (kind 1) Other 58 is performed on it and the bounds are
    // refreshed. A sprite of null takes the instance's sprite.
    bool Pose(float frame, float xscale, float yscale, float angle, CInstance* instance, const CSprite* sprite);
    // World transform, both bounds, rotatedBounds turned by -angle.
    void UpdateBounds();

    // Bounds and hit tests (skeleton_collide.cpp). Coordinates are room
    // coordinates with the skeleton at (x, y); each test poses first (no
    // instance, no sprite: the game frame rate).
    // The room box of the rotated bounds; false without polygons. Poses with
    // the drawing instance's sprite.
    bool GetBoundingBox(float* box, float frame, float x, float y, float xscale, float yscale, float poseAngle);
    bool CollidePoint(float frame, float x, float y, float xscale, float yscale, float poseAngle, float px,
                      float py);
    bool CollideLine(float frame, float x, float y, float xscale, float yscale, float poseAngle, float x1, float y1,
                     float x2, float y2);
    // The diagonal, then the four sides: a polygon wholly inside the
    // rectangle touching none of them is no hit.
    bool CollideRectangle(float frame, float x, float y, float xscale, float yscale, float poseAngle, float x1,
                          float y1, float x2, float y2);
    // The ellipse inside the rectangle, tested at the whole points of its
    // overlap with the bounds' box.
    bool CollideEllipse(float frame, float x, float y, float xscale, float yscale, float poseAngle, float left,
                        float top, float right, float bottom);
    // Every edge of the other's rotated bounds against these.
    bool CollideSkeleton(float frame, float x, float y, float xscale, float yscale, float poseAngle,
                         SkeletonInstance* other, float otherFrame, float otherX, float otherY, float otherXScale,
                         float otherYScale, float otherAngle);
    // A sprite's mask (the other instance's, with its box) against these.
    bool CollideMask(float frame, float x, float y, float xscale, float yscale, float poseAngle, const CSprite* other,
                     const float* otherBox, int32_t otherFrame, float otherX, float otherY, float otherXScale,
                     float otherYScale, float otherAngle);
    // The rotated bounds' box without a new pose; false without bounds (or
    // polygons).
    bool GetMinMax(float* minX, float* minY, float* maxX, float* maxY);
    int32_t GetNumBounds();
    // Polygon index's attachment name, vertex count and (when vertices is
    // not null) its rotated vertices; false out of range.
    bool GetBounds(int32_t index, std::string* name, int32_t* vertexCount, std::vector<float>* vertices);

    // Frames and time (skeleton_tracks.cpp). A track below 0, beyond the
    // state's tracks or empty answers the "nothing" value.
    // The track's animation length in frames at the sprite frame rate (the
    // game frame rate without a sprite).
    float GetTrackFrames(int32_t track, const CSprite* sprite) const;
    // The track time in frames of the truncated game frame rate, wrapped.
    float GetTrackFrame(int32_t track) const;
    void SetTrackFrame(int32_t track, float frame);
    // The named animation's length in seconds, and in frames (rounded); 0
    // with a warning when there is none of the name.
    double GetAnimationDuration(const char* name) const;
    int32_t GetAnimationFrames(const char* name) const;
    const char* GetTrackAnimationName(int32_t track) const;
    bool IsTrackFinished(int32_t track) const;
    bool IsTrackLooping(int32_t track) const;

    // Tracks. Null or empty name: the first animation (track 0 only). True
    // when a mix from the previous animation of track 0 runs; false on any
    // other track, on failure, and when track 0 restarts at frame 0.
    bool SetAnimation(const char* name, bool loop, CInstance* instance);
    bool SetAnimationOnTrack(const char* name, int32_t track, bool loop, CInstance* instance);
    void SetMix(const char* fromName, const char* toName, float duration);
    void ClearTrack(int32_t track, bool reset, float mixDuration);
    // The frames (at the game frame rate) of the animation's keys of the
    // event; false, with a warning, when there are none.
    bool GetEventFrames(const char* animationName, const char* eventName, std::vector<float>* frames) const;

    float currentFrame = 0;
    int32_t direction = 0;
    float lastEventFrame = 0;
    bool drawCollision = false;
    bool dirty = false;
    float angle = 0;
    int32_t customCount = 0;
    std::vector<skel::RegionAttachment*> customAttachments;  // owned
    std::vector<skel::Atlas*> customAtlases;                 // owned, same index
    skel::Skeleton* skeleton = nullptr;                       // owned
    skel::SkeletonBounds* bounds = nullptr;                   // owned
    skel::SkeletonBounds* rotatedBounds = nullptr;            // owned
    const skel::Animation* currentAnimation = nullptr;
    skel::AnimationState* state = nullptr;                    // owned
    skel::AnimationStateData* stateData = nullptr;            // owned
    const skel::SkeletonData* skeletonData = nullptr;
    CSkeletonSkin* skin = nullptr;                            // held
    // The serial of the sprite record the data came from (0: none).
    uint64_t dataSerial = 0;

private:
    friend class SkeletonBusy;
    // Sets an animation found already (Copy uses it too).
    bool SetTrackAnimation(const skel::Animation* animation, int32_t track, bool loop, CInstance* instance);
    // The entry playing on a track, or null.
    skel::TrackEntry* Entry(int32_t track) const;
    // Lets the held skin object go, the skeleton left without a skin.
    void DropSkin();
    // The index of the run-time attachment of the name, or -1.
    int32_t FindCustom(const char* name) const;
    // Copy: the source's run-time attachments made again on this record.
    void CopyCustomAttachments(const SkeletonInstance& source);
    int32_t busy_ = 0;
    bool released_ = false;
};

// Keeps a record alive while one of its operations runs game code; the
// record is freed here when it was released meanwhile.
class SkeletonBusy {
public:
    explicit SkeletonBusy(SkeletonInstance* record) : record_(record) { ++record_->busy_; }
    ~SkeletonBusy();
    SkeletonBusy(const SkeletonBusy&) = delete;
    SkeletonBusy& operator=(const SkeletonBusy&) = delete;
    // True once the record was released during the operation.
    bool Released() const { return record_->released_; }

private:
    SkeletonInstance* record_;
};

// The animation state's listener: an event key, while a drawing instance is
// set and events are not suppressed, reaches it as Other 59 with event_data
// naming a map of "name", "track", "integer", "float" and "string".
void SkeletonInstance_OnAnimationEvent(skel::AnimationState* state, skel::EventType type, skel::TrackEntry* entry,
                                       const skel::Event* event);
// Whether the last pose with a drawing instance repeated its event frame.
bool SkeletonInstance_EventsSuppressed();

// The draw order to the slot order, every slot's colours from its data and
// its setup attachment from the skin, else the default skin.
void Skeleton_ResetSlots(skel::Skeleton* skeleton);

// Frees a run-time attachment's atlas with its page's renderer record (the
// texture is the sprite's and stays). Null does nothing.
void SkeletonCustom_DisposeAtlas(skel::Atlas* atlas);

class CDS_Map;
// The key's number stored as a float when the map has the key. The caller
// holds "DsMutex".
void DsMap_ReadFloat(const CDS_Map* map, const char* key, float* destination);

// The frame rates: the sprite's speed when it counts frames per second,
// else the game's; and the game's (frames per second, 0 when unknown).
double Skeleton_SpriteFrameRate(const CSprite* sprite);
double Skeleton_GameFrameRate();

// The instance's skeletons (instance_skeleton.cpp; the draw skeleton is
// CInstance::GetSkeletonInstance). The collision skeleton of a mask sprite
// of the skeleton collision kind, rebuilt when the mask's data changed; null
// otherwise.
SkeletonInstance* Instance_GetMaskSkeleton(CInstance* instance);
// Frees the draw skeleton and makes the one of the current sprite.
void Instance_RebuildSkeleton(CInstance* instance);
// Frees both skeletons (the instance goes, or is copied over).
void Instance_FreeSkeletons(CInstance* instance);
// The instance's skeletons become copies of the source's.
void Instance_CopySkeletons(CInstance* instance, const CInstance* source);
// image_number of a skeleton sprite: track 0's frames at the sprite frame
// rate; false for other sprites and without skeleton data.
bool Instance_SkeletonFrameCount(CInstance* instance, float* frames);
// Scales the draw skeleton's current frame (when image_number changed).
void Instance_ScaleSkeletonFrame(CInstance* instance, float factor);
// A record on the sprite's data for one question: track 0's frames of the
// first animation, truncated; 1 without skeleton data.
int32_t Skeleton_SpriteFrameCount(const CSprite* sprite);
