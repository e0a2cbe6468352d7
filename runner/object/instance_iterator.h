// Resolving the targets that scripts name (self, other, all, the global
// object, an instance id, an object with its descendants) to the objects
// they stand for, one at a time. Main thread only.
#pragma once

#include <cstdint>

#include "runner/object/object_type.h"

struct CInstance;
struct ZQObjectBase;

// Targets with a meaning of their own.
constexpr int32_t TARGET_SELF = -1;
constexpr int32_t TARGET_OTHER = -2;
constexpr int32_t TARGET_ALL = -3;
constexpr int32_t TARGET_GLOBAL = -5;

// Walks the instances of a target. The lists are walked live: instances
// appended while the walk runs are met too. No flag tests are made: callers
// skip destroyed, deactivated and delayed-destroy instances themselves.
class InstanceIterator {
public:
    // Starts a walk; includeDeactivated also visits the room's deactivated
    // instances of an object target.
    void Init(int32_t target, CInstance* self, CInstance* other, bool includeDeactivated);
    // The object at the walk's position (an instance, or the global-variables
    // object for -5), or null at the end.
    ZQObjectBase* Current() const { return current_; }
    // Moves to the next object.
    void Advance();

private:
    enum class Mode { Done, Single, Room, Object };
    // Finds the next match of the object sources from the present stage on.
    void NextFromObjectSources();
    bool Matches(const ObjectType* type) const;

    Mode mode_ = Mode::Done;
    ZQObjectBase* current_ = nullptr;
    int32_t target_ = 0;
    bool includeDeactivated_ = false;
    int32_t stage_ = 0;
    const SLinkedList::Node* node_ = nullptr;
    size_t position_ = 0;
    CInstance* roomAt_ = nullptr;
};
