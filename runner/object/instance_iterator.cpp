// The instance iterator over its sources: the single targets, the room's
// active list, and for an object its list including descendants, then the
// instances changed into it this phase, then those about to be reactivated,
// and on request the deactivated ones.
#include "runner/object/instance_iterator.h"

#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/room.h"
#include "runner/object/instance_binding.h"

// Turns a target number into a sequence of objects, handed out one at a time. Init sorts the
// target into a mode: a single object, the room's active list, or an object type whose sources are
// worked through in stages 1 to 4. Advance steps the cursor of the present mode until the mode is
// Done and current_ is null. In object mode both leave the search to NextFromObjectSources, which
// accepts the entry under the cursor itself, so Advance has to step past the last result first.
void InstanceIterator::Init(int32_t target, CInstance* self, CInstance* other,
                            bool includeDeactivated) {
    // A finished walk is set up first, so the early returns below, for no room or an unknown
    // object, need no cleanup.
    mode_ = Mode::Done;
    current_ = nullptr;
    target_ = target;
    includeDeactivated_ = includeDeactivated;
    stage_ = 0;
    node_ = nullptr;
    position_ = 0;
    roomAt_ = nullptr;
    if (target == TARGET_SELF || target == TARGET_OTHER) {
        current_ = target == TARGET_SELF ? self : other;
        mode_ = Mode::Single;
    } else if (target == TARGET_ALL) {
        if (Room_Current == nullptr) return;
        roomAt_ = Room_Current->activeInstances.first;
        current_ = roomAt_;
        mode_ = Mode::Room;
    } else if (target == TARGET_GLOBAL) {
        current_ = GC_GlobalObject();
        mode_ = Mode::Single;
    } else if (target >= OBJECT_INDEX_LIMIT) {
        current_ = Instance_FindById(target);
        mode_ = Mode::Single;
    } else {
        const ObjectType* type = ObjectType_Find(target);
        if (type == nullptr) return;
        mode_ = Mode::Object;
        stage_ = 1;
        node_ = type->instancesWithDescendants.Head();
        NextFromObjectSources();
    }
}

void InstanceIterator::Advance() {
    switch (mode_) {
        case Mode::Done:
            return;
        case Mode::Single:
            current_ = nullptr;
            mode_ = Mode::Done;
            return;
        case Mode::Room:
            roomAt_ = roomAt_ != nullptr ? roomAt_->roomNext : nullptr;
            current_ = roomAt_;
            if (current_ == nullptr) mode_ = Mode::Done;
            return;
        case Mode::Object:
            // Stage 1 moves node_, stages 2 and 3 move position_, and stage 4 moves roomAt_. The
            // link is followed only now, not when the instance was handed out, so later appends
            // are still met.
            if (stage_ == 1 && node_ != nullptr) {
                node_ = node_->next;
            } else if (stage_ == 4 && roomAt_ != nullptr) {
                roomAt_ = roomAt_->roomNext;
            } else {
                ++position_;
            }
            NextFromObjectSources();
            return;
    }
}

// The pending and deactivated lists can mix object types, so their entries are tested here; stage
// 1 needs no test. An instance without a type matches nothing.
bool InstanceIterator::Matches(const ObjectType* type) const {
    return type != nullptr && (type->index == target_ || type->HasAncestor(target_));
}

// An exhausted stage prepares the next cursor and falls through to its test, so one call can cross
// several empty sources.
void InstanceIterator::NextFromObjectSources() {
    current_ = nullptr;
    if (stage_ == 1) {
        if (node_ != nullptr) {
            current_ = node_->item;
            return;
        }
        stage_ = 2;
        position_ = 0;
    }
    if (stage_ == 2) {
        const std::vector<CInstance*>& changed = Instance_PendingObjectChanges();
        for (; position_ < changed.size(); ++position_) {
            if (Matches(changed[position_]->objectType)) {
                current_ = changed[position_];
                return;
            }
        }
        stage_ = 3;
        position_ = 0;
    }
    if (stage_ == 3) {
        const std::vector<CInstance*>& pending = Instance_PendingActivations();
        for (; position_ < pending.size(); ++position_) {
            CInstance* instance = pending[position_];
            if ((instance->instanceFlags & INSTANCE_FLAG_IN_DEACTIVATED_LIST) != 0 &&
                Matches(instance->objectType)) {
                current_ = instance;
                return;
            }
        }
        // The head of the deactivated list is read only on reaching this stage. A null cursor
        // skips the loop below and ends the walk.
        stage_ = 4;
        roomAt_ = includeDeactivated_ && Room_Current != nullptr
                      ? Room_Current->deactivatedInstances.first
                      : nullptr;
    }
    for (; roomAt_ != nullptr; roomAt_ = roomAt_->roomNext) {
        if (Matches(roomAt_->objectType)) {
            current_ = roomAt_;
            return;
        }
    }
    mode_ = Mode::Done;
}
