// The reference check of rollback games: a persistent managed instance that
// holds (in a variable, a struct member or an array, however deep) a
// reference to an instance that is not in the current room would save it as
// undefined; the check warns about each such holder on the debug console.
// Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "runner/rollback/state_writer.h"

struct CInstance;

class RollbackReferenceCheck {
public:
    // Knows the ids of the instances given; nothing visited yet.
    explicit RollbackReferenceCheck(const std::vector<CInstance*>& instances);
    RollbackReferenceCheck(const RollbackReferenceCheck&) = delete;
    RollbackReferenceCheck& operator=(const RollbackReferenceCheck&) = delete;

    // Walks the instance's set variables. Arrays and structs met before in
    // this check are not walked again; instances are not walked into.
    void CheckInstance(CInstance* instance);

private:
    // A value to look at and the slot of the variable or member named for it.
    struct Pending {
        const RValue* value;
        int32_t nameSlot;
    };
    // Pushes the set members of a map, in slot order, for a walk in that order.
    void PushMembers(const VarMap* map);
    // Marks an array owner or object visited; false when it was before.
    bool Visit(const void* key);

    RollbackIdMap ids_;
    RollbackIdentityMap visited_;
    std::vector<Pending> pending_;
    std::vector<RollbackMember> members_;
};

// The check over the room's live managed instances (those a state saves),
// run on each persistent one. At the game start and after each room change.
void Rollback_CheckReferences();
