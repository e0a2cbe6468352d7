// SkeletonInstance's tracks: frames and seconds, setting, mixing and
// clearing animations, the frames of event keys, and the listener that
// turns event keys into the game's Other 59.
#include <cmath>
#include <string>
#include <string_view>

#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/log.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_table.h"
#include "runner/object/event.h"
#include "runner/sprite/drawing_instance.h"
#include "runner/sprite/skeleton/animation_state.h"
#include "runner/sprite/skeleton/skeleton_data.h"
#include "runner/sprite/skeleton_instance.h"
#include "runner/sprite/sprite.h"
#include "runner/sprite/sprite_sequence.h"
#include "runner/vm/runtime_variable_hooks.h"

namespace skeleton_tracks {

// The game frame rate truncated to whole frames; 0 when below one (or not
// a number).
int32_t WholeGameRate() {
    // Converts between track seconds and game frames, starts and clears animations on an animation
    // state's tracks, and hands event keys to the game. Track queries go through Entry, so a
    // missing state or entry reads as zero, an empty name or false. Setting an animation narrows
    // down in steps: SetAnimation picks track 0, SetAnimationOnTrack resolves the name, and
    // SetTrackAnimation makes the change. The event listener works on the global drawing instance
    // and swaps the current event map around the game's code.
    const double rate = Skeleton_GameFrameRate();
    return rate >= 1 && rate < 2147483647.0 ? int32_t(rate) : 0;
}

// A null name gives null silently, while an unknown one is also reported on the console.
// SetAnimationOnTrack does its own search and so prints no such warning.
const skel::Animation* FindAnimation(const skel::SkeletonData* data, const char* name) {
    if (data == nullptr || name == nullptr) return nullptr;
    const skel::Animation* animation = data->FindAnimation(name);
    if (animation == nullptr) Core_OutputPrintf("WARNING: Could not find animation \"%s\"\n", name);
    return animation;
}

}  // namespace skeleton_tracks

double Skeleton_GameFrameRate() {
    const RuntimeVariableHooks& hooks = RuntimeVariables_Hooks();
    const double rate = hooks.gameSpeed != nullptr ? hooks.gameSpeed() : 0.0;
    // A missing hook, an infinity or a NaN all come out as 0, so callers can multiply by the rate
    // without testing it.
    return std::isfinite(rate) ? rate : 0.0;
}

double Skeleton_SpriteFrameRate(const CSprite* sprite) {
    // For playback type 0 the sprite's own speed is the rate in frames per second; other types and
    // a null sprite use the game's rate.
    if (sprite != nullptr && Sprite_GetPlaybackSpeedType(*sprite) == 0) return double(Sprite_GetPlaybackSpeed(*sprite));
    return Skeleton_GameFrameRate();
}

skel::TrackEntry* SkeletonInstance::Entry(int32_t track) const {
    return state != nullptr ? state->GetCurrent(track) : nullptr;
}

float SkeletonInstance::GetTrackFrames(int32_t track, const CSprite* sprite) const {
    const skel::TrackEntry* entry = Entry(track);
    if (entry == nullptr) return 0;
    const double rate = sprite != nullptr ? Skeleton_SpriteFrameRate(sprite) : Skeleton_GameFrameRate();
    // The rate is not truncated here, unlike in GetTrackFrame: 1.5 seconds at 59.5 frames per
    // second gives 89.25.
    return float(double(entry->animation->duration) * rate);
}

float SkeletonInstance::GetTrackFrame(int32_t track) const {
    const int32_t rate = skeleton_tracks::WholeGameRate();
    const skel::TrackEntry* entry = Entry(track);
    if (rate <= 0 || entry == nullptr) return 0;
    // Both arguments are in frames at the whole rate. At 60, a track time of 2.5 seconds in a 2
    // second animation passes 150 with a length of 120.
    return Wrap_ImageIndex(entry->trackTime * float(rate), float(rate) * entry->animation->duration);
}

void SkeletonInstance::SetTrackFrame(int32_t track, float frame) {
    const int32_t rate = skeleton_tracks::WholeGameRate();
    skel::TrackEntry* entry = Entry(track);
    if (rate <= 0 || entry == nullptr || !std::isfinite(frame)) return;
    // Uses the same whole rate as GetTrackFrame, so the two agree on what a frame is: frame 30 at
    // 60 is stored as 0.5 seconds. The rate check above also keeps this division from being by
    // zero.
    entry->trackTime = Wrap_ImageIndex(frame, float(rate) * entry->animation->duration) / float(rate);
    dirty = true;
}

double SkeletonInstance::GetAnimationDuration(const char* name) const {
    const skel::Animation* animation = skeleton_tracks::FindAnimation(skeletonData, name);
    return animation != nullptr ? double(animation->duration) : 0.0;
}

int32_t SkeletonInstance::GetAnimationFrames(const char* name) const {
    const skel::Animation* animation = skeleton_tracks::FindAnimation(skeletonData, name);
    if (animation == nullptr) return 0;
    // Adding a half before the cut rounds to the nearest frame: 1.01 seconds at 60 is 60.6, so 61.
    // A rate of 0 leaves just the half and gives 0. The cap below keeps the conversion within
    // int32_t.
    const double frames = double(animation->duration) * double(skeleton_tracks::WholeGameRate()) + 0.5;
    return frames < 2147483647.0 ? int32_t(frames) : 2147483647;
}

const char* SkeletonInstance::GetTrackAnimationName(int32_t track) const {
    const skel::TrackEntry* entry = Entry(track);
    return entry != nullptr ? entry->animation->name.c_str() : "";
}

bool SkeletonInstance::IsTrackFinished(int32_t track) const {
    const skel::TrackEntry* entry = Entry(track);
    // A looping entry never counts as finished, however long it has run, and neither does a track
    // without an entry.
    return entry != nullptr && !entry->loop && entry->trackTime >= entry->animation->duration;
}

bool SkeletonInstance::IsTrackLooping(int32_t track) const {
    const skel::TrackEntry* entry = Entry(track);
    return entry != nullptr && entry->loop;
}

bool SkeletonInstance::SetAnimation(const char* name, bool loop, CInstance* instance) {
    return SetAnimationOnTrack(name, 0, loop, instance);
}

bool SkeletonInstance::SetAnimationOnTrack(const char* name, int32_t track, bool loop, CInstance* instance) {
    if (skeletonData == nullptr) return false;
    const skel::Animation* animation = nullptr;
    // A null or empty name means the first animation, but on track 0 alone. On other tracks it
    // leaves animation null, as an unknown name does, and SetTrackAnimation then returns false
    // without touching the track.
    if (name != nullptr && name[0] != '\0') {
        animation = skeletonData->FindAnimation(name);
    } else if (track == 0 && !skeletonData->animations.empty()) {
        animation = skeletonData->animations[0];
    }
    return SetTrackAnimation(animation, track, loop, instance);
}

// True means that track 0 began the animation with a mix. False is not always a failure: it also
// follows a change without a mix and any change on another track.
bool SkeletonInstance::SetTrackAnimation(const skel::Animation* animation, int32_t track, bool loop,
                                         CInstance* instance) {
    if (animation == nullptr || state == nullptr || stateData == nullptr) return false;
    const skel::TrackEntry* current = state->GetCurrent(track);
    // With no mix time between the two animations the track is emptied first, so the new one does
    // not follow the old directly. The entry in current is not read after this point, since the
    // track has moved on from it.
    if (current != nullptr && current->animation != nullptr && stateData->GetMix(current->animation, animation) == 0) {
        state->SetEmptyAnimation(track, 0);
        if (instance != nullptr && instance->imageSpeed == 0) state->Update(0.001f);
    }
    const skel::TrackEntry* entry = state->SetAnimation(track, animation, loop);
    if (entry == nullptr || track != 0) return false;
    // currentAnimation and currentFrame describe track 0, which is why other tracks have already
    // returned. Without a mix the frame restarts at 0; with one it is left alone and the caller
    // learns of the mix from the result.
    currentAnimation = animation;
    if (entry->mixDuration == 0) {
        currentFrame = 0;
        dirty = true;
        return false;
    }
    return true;
}

void SkeletonInstance::SetMix(const char* fromName, const char* toName, float duration) {
    if (stateData == nullptr || fromName == nullptr || toName == nullptr) return;
    // The duration stored here is what SetTrackAnimation asks for through GetMix; 0 selects its
    // emptying path.
    stateData->SetMix(fromName, toName, duration);
}

void SkeletonInstance::ClearTrack(int32_t track, bool reset, float mixDuration) {
    if (state == nullptr || track < 0 || track >= state->TrackCount()) return;
    if (reset) {
        // mixDuration matters on this path alone; the plain clear ignores it.
        state->SetEmptyAnimation(track, mixDuration);
    } else {
        state->ClearTrack(track);
    }
}

bool SkeletonInstance::GetEventFrames(const char* animationName, const char* eventName,
                                      std::vector<float>* frames) const {
    // Cleared before any check, so every false return leaves the caller an empty list.
    frames->clear();
    const skel::Animation* animation = skeleton_tracks::FindAnimation(skeletonData, animationName);
    if (animation == nullptr) return false;
    if (animation->timelines.empty()) {
        Core_OutputPrintf("WARNING: Animation \"%s\" has no timelines\n", animationName);
        return false;
    }
    const skel::EventTimeline* timeline = nullptr;
    // The search stops at the first event timeline, and the kind check is what makes the downcast
    // valid.
    for (const skel::Timeline* t : animation->timelines) {
        if (t->Kind() != skel::TimelineKind::Event) continue;
        timeline = static_cast<const skel::EventTimeline*>(t);
        break;
    }
    if (timeline == nullptr) {
        Core_OutputPrintf("WARNING: Could not find any events in animation \"%s\"\n", animationName);
        return false;
    }
    const std::string_view wanted = eventName != nullptr ? eventName : "";
    const double rate = Skeleton_GameFrameRate();
    for (const skel::Event& key : timeline->events) {
        if (key.data != nullptr && std::string_view(key.data->name) == wanted) {
            // Fractions are kept: a key at 0.125 seconds and 60 frames per second gives 7.5.
            // Several keys of the same name add one entry each, in timeline order.
            frames->push_back(float(double(key.time) * rate));
        }
    }
    if (frames->empty()) {
        Core_OutputPrintf("WARNING: Could not find event with name \"%s\" in animation \"%s\"\n",
                          std::string(wanted).c_str(), animationName);
        return false;
    }
    return true;
}

void SkeletonInstance_OnAnimationEvent(skel::AnimationState* state, skel::EventType type, skel::TrackEntry* entry,
                                       const skel::Event* event) {
    if (type != skel::EventType::Event || event == nullptr || event->data == nullptr) return;
    // A record let go by an earlier event's code delivers nothing more.
    const auto* record = static_cast<const SkeletonInstance*>(state->rendererObject);
    if (record != nullptr && record->Released()) return;
    CInstance* target = g_DrawingInstance;
    if (target == nullptr || SkeletonInstance_EventsSuppressed()) return;
    const skel::EventData& data = *event->data;
    // The key's own text comes first; the event data's text stands in when the key has none.
    const char* text = !event->stringValue.empty() ? event->stringValue.c_str() : data.stringValue.c_str();
    const int32_t map = CreateDsMap(5, "name", 0.0, data.name.c_str(), "track", double(entry->trackIndex), nullptr,
                                    "integer", double(event->intValue), nullptr, "float", double(event->floatValue),
                                    nullptr, "string", 0.0, text);
    // The serial must be taken before the game's code runs, as the same index may name a different
    // map afterwards.
    const uint64_t serial = DsMap_SerialAt(map);
    // The id is copied because target may no longer be usable once the event has run; the lookup
    // at the end goes by id for that reason.
    const int32_t id = target->id;
    // An event drawn from inside another event's code nests: the outer one
    // gets its own map back afterwards.
    const int32_t outer = Event_SetDataMap(map);
    Perform_Event(target, target, 7, SKELETON_EVENT_ANIMATION_EVENT);
    {
        // The game may have destroyed the map itself, and made another in
        // its slot since: only this event's map goes.
        DsMutexGuard lock;
        DestroyDsMapIfSame(map, serial, true);
    }
    Event_SetDataMap(outer);
    // The event's code may have destroyed the instance: later keys of the
    // same pose reach it only while it is still there.
    CInstance* again = Instance_FindById(id);
    // An instance that is still found but flagged as destroyed counts as gone. Storing null makes
    // the next call of this listener return at its target check.
    g_DrawingInstance = again != nullptr && (again->instanceFlags & INSTANCE_FLAG_DESTROYED) == 0 ? again : nullptr;
}
