// Sequence events: collecting crossed message and moment keyframes,
// delivering them, the sprites' message events, and the sequences' event
// methods with their binding at start-up.
#include "runner/sequence/sequence_events.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runner/core/gc.h"
#include "runner/core/object_kinds.h"
#include "runner/core/room.h"
#include "runner/core/scoped_value.h"
#include "runner/data/ds_map.h"
#include "runner/net/async_queue.h"
#include "runner/object/event.h"
#include "runner/object/event_lists.h"
#include "runner/room/layer.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_manager.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/script_object.h"

namespace {

constexpr int32_t kBroadcastMessageEvent = 76;
constexpr int32_t kAsyncSystemEvent = 75;
constexpr int32_t kEventCreate = 0;
constexpr int32_t kEventDestroy = 1;
constexpr int32_t kEventStep = 3;
constexpr int32_t kEventCleanUp = 12;

// A message-event keyframe met by a sequence element's head, named by its
// sequence's slot and its index in the store: the sequence is looked up
// again at delivery (and must still be the one collected from), so that
// nothing held dangles when game code ran in between.
struct PendingMessage {
    const CSequence* sequence;
    int32_t sequenceIndex;
    int32_t keyframe;
    int32_t elementId;
};

// A moment keyframe met by a sequence instance's head: the instance by id
// and serial, the keyframe by its index in the instance's sequence.
struct PendingMoment {
    int32_t instanceId;
    uint32_t serial;
    const CSequence* sequence;
    int32_t keyframe;
};

// A sprite's message event: the texts themselves, since a sprite and its
// frame sequence may be deleted by the step events before the delivery.
struct PendingSpriteMessage {
    std::vector<std::string> texts;
    int32_t id;
};

std::vector<PendingMessage> g_messages;
std::vector<PendingMoment> g_moments;
std::vector<PendingSpriteMessage> g_spriteMessages;

// Appends to a pending list whose capacity doubles, from 1, when full.
template <typename T>
void Append(std::vector<T>& list, T&& entry) {
    if (list.size() == list.capacity()) list.reserve(list.capacity() == 0 ? 1 : list.capacity() * 2);
    list.push_back(std::move(entry));
}

// The keyframes a head met in one step as up to two segments, each walked
// in the order the head met it; visit(index) per keyframe.
template <typename Visit>
void ForEachCrossed(const IKeyframeStore& store, int32_t loopMode, double speed, float length, float from, float to,
                    float direction, bool wrapped, Visit&& visit) {
    if (speed < 0.0) {
        direction = -direction;
        speed = -speed;
    }
    int32_t starts[2] = {-1, -1};
    int32_t ends[2] = {-1, -1};
    const float stepFactor = float(1.0 / speed);
    if (!store.FindKeyframesInRange(loopMode, stepFactor, length, from, to, direction, starts, ends, true, wrapped)) {
        return;
    }
    const int32_t count = store.GetKeyframeCount();
    for (int32_t s = 0; s < 2; ++s) {
        if (starts[s] < 0 || ends[s] < 0 || starts[s] >= count || ends[s] >= count) continue;
        const int32_t step = ends[s] >= starts[s] ? 1 : -1;
        for (int32_t k = starts[s];; k += step) {
            visit(k);
            if (k == ends[s]) break;
        }
    }
}

// A sequence's speed in frames per step for an instance: per second divided
// by the game speed, times the instance's speed scale when not 0.
double InstanceSpeed(const CSequenceInstance& instance, const CSequence& sequence, double gameSpeed) {
    double speed = sequence.playbackSpeed;
    if (sequence.playbackSpeedType == SEQUENCE_SPEED_PER_SECOND) speed /= gameSpeed;
    if (instance.speedScale != 0.0f) speed *= instance.speedScale;
    return speed;
}

template <typename Key, typename Visit>
void CollectCrossed(CSequenceInstance* instance, CSequence* sequence, const CKeyFrameStore<Key>* store,
                    double gameSpeed, Visit&& visit) {
    if (instance == nullptr || sequence == nullptr || store == nullptr || store->GetKeyframeCount() == 0) return;
    ForEachCrossed(*store, sequence->loopmode, InstanceSpeed(*instance, *sequence, gameSpeed), sequence->length,
                   instance->previousHead, instance->headPosition, instance->headDirection, instance->wrapped,
                   visit);
}

// The texts of a keyframe's first key, copied: delivering one runs game
// code, which may change the key.
std::vector<std::string> MessageTexts(const KeyframeBase* keyframe) {
    const auto* key = keyframe != nullptr ? static_cast<const CMessageEventKey*>(keyframe->GetFirstKey()) : nullptr;
    return key != nullptr ? key->events : std::vector<std::string>{};
}

// One text as one delivered message: its map readable through async_load,
// the playing sequences' broadcast method, then the broadcast-message event
// of the instances that existed before this delivery began.
void DeliverMessage(const char* eventType, int32_t id, const std::string& text) {
    const char* none = nullptr;
    AsyncEventMapScope event(CreateDsMap(3, "event_type", 0.0, eventType, "element_id", double(id), none,
                                         "message", 0.0, text.c_str()));
    SequenceManager::CallRoomSequenceEvents(Room_Current, EVENT_OTHER, kBroadcastMessageEvent);
    Event_ForEachListed(EVENT_OTHER, kBroadcastMessageEvent, Event_TakePass(), false, [](CInstance* instance) {
        Perform_Event(instance, instance, EVENT_OTHER, kBroadcastMessageEvent);
    });
}

// The member name of an event method of one instance, or null.
const char* InstanceEventMember(int32_t eventType, int32_t subEvent) {
    switch (eventType) {
        case kEventCreate:
            return subEvent == 0 ? "event_create" : nullptr;
        case kEventDestroy:
            return subEvent == 0 ? "event_destroy" : nullptr;
        case kEventCleanUp:
            return subEvent == 0 ? "event_clean_up" : nullptr;
        case kEventStep:
            break;
        default:
            return nullptr;
    }
    switch (subEvent) {
        case 0:
            return "event_step";
        case 1:
            return "event_step_begin";
        case 2:
            return "event_step_end";
        default:
            return nullptr;
    }
}

// The member name of an event method called on every playing instance of a
// room, or null.
const char* RoomEventMember(int32_t eventType, int32_t subEvent) {
    if (eventType == kEventStep) return InstanceEventMember(eventType, subEvent);
    if (eventType != EVENT_OTHER) return nullptr;
    if (subEvent == kAsyncSystemEvent) return "event_async_system";
    if (subEvent == kBroadcastMessageEvent) return "event_broadcast_message";
    return nullptr;
}

void CopyInto(ScopedValue* scoped, const RValue* value) {
    RValue_Free(&scoped->value);
    RValue_CopyConstruct(&scoped->value, value);
}

// Calls the sequence's member of that name when it holds a method. The
// value is copied first: the call may replace the member.
void CallMember(CSequenceInstance* instance, const CSequence& sequence, const char* member) {
    const RValue* value = sequence.FindMemberByName(member);
    if (value == nullptr || Method_Of(value) == nullptr) return;
    ScopedValue method;
    CopyInto(&method, value);
    Sequence_CallEventMethod(instance, &method.value);
}

// A method value of a callable id, unbound; undefined for an id that names
// nothing callable.
void MethodOfCallable(RValue* out, int32_t callable) { Method_FromFunctionIndex(out, callable); }

void BindEventFunctions(CSequence* sequence) {
    // The map is walked in cell order; the members are written after the
    // walk.
    std::vector<std::pair<int32_t, int32_t>> entries;
    sequence->eventFunctions.ForEach([&entries](const IntHashMapSlot& slot) {
        entries.emplace_back(slot.key, int32_t(intptr_t(slot.value)));
    });
    for (const auto& [event, callable] : entries) {
        // Seven event ids name a member; event_broadcast_message has none.
        if (event < 0 || event > 6) continue;
        ScopedValue method;
        MethodOfCallable(&method.value, callable);
        CScriptRef* object = Method_Of(&method.value);
        if (object == nullptr) continue;
        sequence->AddRValueByName(kSequenceEventMembers[event], &method.value, PROPERTY_ALL);
        GC_WriteBarrier(sequence, object);
    }
}

void BindMoments(CSequence* sequence) {
    CKeyFrameStore<CMomentEventKey>* store = sequence->momentKeyframes;
    if (store == nullptr) return;
    for (int32_t i = 0; i < store->GetKeyframeCount(); ++i) {
        auto* key = static_cast<CMomentEventKey*>(store->GetKeyframe(i)->GetFirstKey());
        if (key == nullptr || !key->functionName) continue;
        int32_t callable = -1;
        if (Function_FindByName(key->functionName->c_str(), &callable)) {
            ScopedValue method;
            MethodOfCallable(&method.value, callable);
            if (CScriptRef* object = Method_Of(&method.value)) {
                RValue* member = key->GetOrCreateMemberByName("event");
                if (member != nullptr) {
                    const RValue unbound = RValue_MakeReal(-1);
                    RValue_Assign(member, &unbound);
                    RValue_Assign(member, &method.value);
                    GC_WriteBarrier(key, object);
                }
            }
        }
        key->functionName.reset();
    }
}

}  // namespace

void Sequence_CollectMessageEvents(CSequenceInstance* instance, CSequence* sequence, int32_t elementId,
                                   double gameSpeed) {
    if (sequence == nullptr) return;
    const int32_t sequenceIndex = sequence->index;
    CollectCrossed(instance, sequence, sequence->messageEventKeyframes, gameSpeed, [&](int32_t keyframe) {
        Append(g_messages, PendingMessage{sequence, sequenceIndex, keyframe, elementId});
    });
}

void Sequence_CollectMomentEvents(CSequenceInstance* instance, CSequence* sequence, int32_t /*elementId*/,
                                  double gameSpeed) {
    if (sequence == nullptr || instance == nullptr) return;
    CollectCrossed(instance, sequence, sequence->momentKeyframes, gameSpeed, [&](int32_t keyframe) {
        Append(g_moments, PendingMoment{instance->id, instance->serial, sequence, keyframe});
    });
}

void SpriteSequence_CollectMessageEvents(const CSequence* frames, int32_t id, double divisor, float speedScale,
                                         float direction, float from, float to) {
    if (frames == nullptr) return;
    const CKeyFrameStore<CMessageEventKey>* store = frames->messageEventKeyframes;
    if (store == nullptr || store->GetKeyframeCount() == 0) return;
    double speed = frames->playbackSpeed;
    if (frames->playbackSpeedType == SEQUENCE_SPEED_PER_SECOND) speed /= divisor;
    if (speedScale != 0.0f) speed *= speedScale;
    ForEachCrossed(*store, frames->loopmode, speed, frames->length, from, to, direction, false, [&](int32_t k) {
        Append(g_spriteMessages, PendingSpriteMessage{MessageTexts(store->GetKeyframe(k)), id});
    });
}

void Sequence_ClearPendingEvents() {
    g_messages.clear();
    g_moments.clear();
}

void Sequence_DispatchMessageEvents() {
    // The count is read again after each entry.
    for (size_t i = 0; i < g_messages.size(); ++i) {
        const PendingMessage entry = g_messages[i];
        const CSequence* sequence = SequenceManager::GetSequence(entry.sequenceIndex);
        if (sequence == nullptr || sequence != entry.sequence || sequence->messageEventKeyframes == nullptr) continue;
        const KeyframeBase* keyframe = sequence->messageEventKeyframes->GetKeyframe(entry.keyframe);
        const std::vector<std::string> texts = MessageTexts(keyframe);
        for (const std::string& text : texts) DeliverMessage("sequence event", entry.elementId, text);
    }
}

void Sequence_DispatchMomentEvents() {
    for (size_t i = 0; i < g_moments.size(); ++i) {
        const PendingMoment entry = g_moments[i];
        CSequenceInstance* instance = SequenceManager::GetInstance(entry.instanceId, entry.serial);
        if (instance == nullptr) continue;
        const CSequence* sequence = SequenceManager::GetSequence(instance->sequenceIndex);
        if (sequence == nullptr || sequence != entry.sequence || sequence->momentKeyframes == nullptr) continue;
        const KeyframeBase* keyframe = sequence->momentKeyframes->GetKeyframe(entry.keyframe);
        const CTrackKeyBase* key = keyframe != nullptr ? keyframe->GetFirstKey() : nullptr;
        if (key == nullptr) continue;
        const RValue* member = key->FindMemberByName("event");
        if (member == nullptr || Method_Of(member) == nullptr) continue;
        ScopedValue method;
        CopyInto(&method, member);
        Sequence_CallEventMethod(instance, &method.value);
    }
}

void Sprite_DispatchMessageEvents() {
    for (size_t i = 0; i < g_spriteMessages.size(); ++i) {
        // Copied out: a delivery may append to the list.
        const PendingSpriteMessage entry = g_spriteMessages[i];
        for (const std::string& text : entry.texts) DeliverMessage("sprite event", entry.id, text);
    }
}

void SpriteSequence_ClearMessageEvents() { g_spriteMessages.clear(); }

int32_t Sequence_PendingMessageEventCount() { return int32_t(g_messages.size()); }
int32_t Sequence_PendingMomentCount() { return int32_t(g_moments.size()); }
int32_t SpriteSequence_PendingMessageEventCount() { return int32_t(g_spriteMessages.size()); }

void Sequence_CallEventMethod(CSequenceInstance* instance, const RValue* method) {
    CScriptRef* object = Method_Of(method);
    if (instance == nullptr || object == nullptr) return;
    // Unbound from now on: a method stored bound to another object runs
    // with the sequence instance as self all the same.
    RValue_Free(&object->boundSelf);
    RValue_InitReal(&object->boundSelf, 0);
    ScopedValue result;
    Method_CallValue(instance, &result.value, method, 0, nullptr);
}

bool Sequence_BindEventMethods() {
    std::vector<int32_t> ids;
    SequenceManager::ListSequenceIds(ids);
    for (int32_t id : ids) {
        CSequence* sequence = SequenceManager::GetSequence(id);
        if (sequence == nullptr) continue;
        BindEventFunctions(sequence);
        BindMoments(sequence);
    }
    return true;
}

namespace SequenceManager {

void CallInstanceEvent(CSequenceInstance* instance, int32_t eventType, int32_t subEvent) {
    const char* member = InstanceEventMember(eventType, subEvent);
    if (member == nullptr || instance == nullptr) return;
    const CSequence* sequence = GetSequence(instance->sequenceIndex);
    if (sequence == nullptr) return;
    CallMember(instance, *sequence, member);
}

void CallRoomSequenceEvents(CRoom* room, int32_t eventType, int32_t subEvent) {
    const char* member = RoomEventMember(eventType, subEvent);
    if (member == nullptr || room == nullptr) return;
    // The count is read again before each element, and each element found
    // again by its id: a call may remove elements.
    for (size_t i = 0; i < room->sequenceElementIds.size(); ++i) {
        LayerElement* element = room->FindElementById(room->sequenceElementIds[i]);
        if (element == nullptr || element->Kind() != LAYER_ELEMENT_SEQUENCE) continue;
        CSequenceInstance* instance = GetInstance(static_cast<LayerSequenceElement*>(element)->sequenceInstanceId);
        if (instance == nullptr || instance->paused || instance->finished) continue;
        const CSequence* sequence = GetSequence(instance->sequenceIndex);
        if (sequence == nullptr) continue;
        CallMember(instance, *sequence, member);
    }
}

}  // namespace SequenceManager
