// Keyframes and keyframe stores: construction, adding a keyframe in key
// order, marking and release.
#include "runner/sequence/keyframe_store.h"

#include <algorithm>
#include <cmath>

#include "runner/core/gc.h"
#include "runner/data/file_support.h"
#include "runner/sequence/anim_curve.h"
#include "runner/sequence/sequence_object_struct.h"
#include "runner/sequence/sequence_struct.h"

// Builds keyframes and the stores that keep them in key order, and ties both to the garbage
// collector. A store's array points at keyframes and a keyframe's channel map points at track
// keys; Mark follows these pointers one level down, and code that stores a new pointer reports it
// through GC_WriteBarrier. AddKeyframe creates a keyframe, hands it the caller's map and shifts
// later entries to make room. Change stamps travel upwards, from keys or curves to the keyframe
// and from keyframes to the store.
KeyframeBase::KeyframeBase() : channels(std::make_unique<KeyChannelMap>(1)) {
    objectKind = OBJECT_KIND_KEYFRAME;
    SequenceStruct_Setup(this, SequenceStruct::Keyframe);
}

KeyframeBase::~KeyframeBase() = default;

// A false from the base class ends the visit before any key is greyed, and is passed on to the
// caller.
bool KeyframeBase::Mark(uint32_t* liveBits, int32_t bitCount) {
    if (!CSequenceBaseClass::Mark(liveBits, bitCount)) return false;
    if (channels) {
        channels->ForEach([this](const IntHashMapSlot& slot) {
            if (slot.value != nullptr) GC_MarkObject(static_cast<CTrackKeyBase*>(slot.value), false, this);
        });
    }
    return true;
}

void KeyframeBase::AdoptChannels(std::unique_ptr<KeyChannelMap> map) {
    channels = std::move(map);
    // The other methods use the map without a null test, so a null argument is replaced by an
    // empty map.
    if (!channels) channels = std::make_unique<KeyChannelMap>(1);
    WriteBarrierChannels();
}

void KeyframeBase::WriteBarrierChannels() {
    channels->ForEach([this](const IntHashMapSlot& slot) {
        if (slot.value != nullptr) GC_WriteBarrier(this, static_cast<CTrackKeyBase*>(slot.value));
    });
}

// The key must not be null, since its channel number is written first.
void KeyframeBase::SetChannelKey(int32_t channel, CTrackKeyBase* key) {
    key->channel = channel;
    channels->Insert(channel, key);
    GC_WriteBarrier(this, key);
}

IKeyframeStore::IKeyframeStore() {
    objectKind = OBJECT_KIND_KEYFRAME_STORE;
    Struct_InitObject(this);
    className = "SequenceKeyframeStore";
    SequenceObjectStruct_AddStoreMember(this);
}

// The keyframes are not deleted here, because they belong to the collector.
KeyFrameStoreBase::~KeyFrameStoreBase() { count = 0; }

void KeyFrameStoreBase::AssignKeyframes(KeyframeBase* const* list, int32_t n) {
    if (n < 0) n = 0;
    if (keyframes.size() < size_t(n)) keyframes.resize(NextPowerOfTwo(uint32_t(n)), nullptr);
    // Clearing the whole block keeps the slots past the new count null: with capacity 8 and n = 3,
    // slots 3 to 7 hold nothing afterwards.
    std::fill(keyframes.begin(), keyframes.end(), nullptr);
    for (int32_t i = 0; i < n; ++i) {
        keyframes[size_t(i)] = list[i];
        if (list[i] != nullptr) GC_WriteBarrier(this, list[i]);
    }
    count = n;
}

// An index above the count is ignored, so no gap can form. Key order is not checked here; the
// caller has to keep it, as the searches rely on it.
void KeyFrameStoreBase::SetKeyframeAt(int32_t index, KeyframeBase* keyframe) {
    if (index < 0 || index > count) return;
    if (size_t(index) >= keyframes.size()) keyframes.resize(NextPowerOfTwo(uint32_t(index) + 1), nullptr);
    keyframes[size_t(index)] = keyframe;
    if (index == count) ++count;
    if (keyframe != nullptr) GC_WriteBarrier(this, keyframe);
}

bool KeyFrameStoreBase::Mark(uint32_t* liveBits, int32_t bitCount) {
    if (!CSequenceBaseClass::Mark(liveBits, bitCount)) return false;
    for (int32_t i = 0; i < count; ++i) {
        if (keyframes[size_t(i)] != nullptr) GC_MarkObject(keyframes[size_t(i)], false, this);
    }
    return true;
}

bool KeyFrameStoreBase::AddKeyframe(float key, float length, bool stretch, bool disabled,
                                    std::unique_ptr<KeyChannelMap>& channels) {
    // A key above the last one goes at the end: a keyframe that is not NaN
    // lands last only when no key is above it, so the last key, unless NaN,
    // is the largest, and no key equals this one. Stores filled in key order
    // are then built in linear time. A NaN key equals and is above nothing:
    // it goes at the end at once.
    const bool after = std::isnan(key) || (count > 0 && key > keyframes[size_t(count - 1)]->key);
    // Ordered comparison: a NaN key equals nothing.
    for (int32_t i = 0; !after && i < count; ++i) {
        // Refused before the map is moved, so the caller still owns it.
        if (keyframes[size_t(i)]->key == key) return false;
    }
    KeyframeBase* keyframe = NewKeyframe();
    keyframe->key = key;
    keyframe->length = length;
    keyframe->stretch = stretch;
    keyframe->disabled = disabled;
    keyframe->AdoptChannels(std::move(channels));

    // Growing first guarantees that slot count exists for the shift below.
    if (size_t(count) == keyframes.size()) keyframes.resize(keyframes.empty() ? 1 : keyframes.size() * 2, nullptr);
    int32_t place = count;
    // With keys 10, 20, 40 and a new key 30, the first larger key is at index 2, so 40 moves to
    // index 3.
    for (int32_t i = 0; !after && i < count; ++i) {
        if (keyframes[size_t(i)]->key > key) {
            place = i;
            break;
        }
    }
    // Runs from the top down so that each pointer is copied before its slot is overwritten.
    for (int32_t i = count; i > place; --i) keyframes[size_t(i)] = keyframes[size_t(i - 1)];
    ++count;
    keyframes[size_t(place)] = keyframe;
    GC_WriteBarrier(this, keyframe);
    keyframe->MarkChanged();
    MarkChanged();
    return true;
}

std::vector<size_t> KeyframeStore_AddingOrder(const std::vector<float>& keys) {
    std::vector<size_t> order, unordered;
    // NaN positions are set apart because they would break the strict ordering that the sort
    // requires.
    for (size_t i = 0; i < keys.size(); ++i) (std::isnan(keys[i]) ? unordered : order).push_back(i);
    // Stability keeps the earliest of equal positions in front, and that is the one unique
    // retains. Positions 30, 10, NaN, 10 give the order 1, 0, 2.
    std::stable_sort(order.begin(), order.end(), [&keys](size_t a, size_t b) { return keys[a] < keys[b]; });
    order.erase(std::unique(order.begin(), order.end(), [&keys](size_t a, size_t b) { return keys[a] == keys[b]; }),
                order.end());
    order.insert(order.end(), unordered.begin(), unordered.end());
    return order;
}

namespace {

// Raises an object's stamp to a newer one that changed since `old`.
void TakeNewer(CSequenceBaseClass* object, CSequenceBaseClass* source, int32_t old) {
    // The stamp never goes down: starting at 5, changed sources stamped 9 and then 7 leave it at
    // 9.
    if (source != nullptr && source->IsChangedSince(old) && source->changeStamp > object->changeStamp) {
        object->changeStamp = source->changeStamp;
    }
}

}  // namespace

void KeyframeBase::RefreshChangeStamp() {
    // Saved before the walk because changeStamp may rise during it, and every key must be compared
    // with the same starting stamp.
    const int32_t old = changeStamp;
    channels->ForEach([this, old](const IntHashMapSlot& slot) {
        TakeNewer(this, static_cast<CTrackKeyBase*>(slot.value), old);
    });
}

CTrackKeyBase* KeyframeBase::GetFirstKey() const {
    CTrackKeyBase* first = nullptr;
    // The walk goes on after the first key is found; the null test keeps later ones from replacing
    // it.
    channels->ForEach([&first](const IntHashMapSlot& slot) {
        if (first == nullptr) first = static_cast<CTrackKeyBase*>(slot.value);
    });
    return first;
}

void Keyframe_TakeCurveStamp(KeyframeBase* keyframe, int32_t curveIndex, int32_t old) {
    TakeNewer(keyframe, AnimCurveManager::GetCurve(curveIndex), old);
}

void KeyFrameStoreBase::RefreshChangeStamp() {
    const int32_t old = changeStamp;
    // Empty slots need no test here, as TakeNewer skips null sources.
    for (int32_t i = 0; i < count; ++i) TakeNewer(this, keyframes[size_t(i)], old);
}
