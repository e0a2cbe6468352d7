// The rollback flags and frames read by variable writes, the room and the
// destroy routine.
#include "runner/vm/rollback_state.h"

#include "runner/vm/vm_error.h"

// Holds the one rollback record that the setters, guards and checks share: a guard raises its
// read-only level for a scope, and while that level is above zero the checks raise a script error
// for managed objects.
RollbackState g_RollbackState;

void Run_SetCurrentFrame(int64_t frame) { g_RollbackState.currentFrame = frame; }
int64_t Run_GetCurrentFrame() { return g_RollbackState.currentFrame; }
void Run_SetConfirmedFrame(int64_t frame) { g_RollbackState.confirmedFrame = frame; }
void Run_SetRollbackMode(bool on) { g_RollbackState.rollbackMode = on; }

// The initialiser saves the outer reason before the body overwrites it. Nested guards take the
// level 0, 1, 2 and show the innermost reason.
ManagedObjectGuard::ManagedObjectGuard(const char* reason) : previous_(g_RollbackState.readOnlyReason) {
    ++g_RollbackState.readOnlyLevel;
    g_RollbackState.readOnlyReason = reason;
}

// Guards must end in reverse order of their making, as scoped locals do, or a stale reason would
// be put back.
ManagedObjectGuard::~ManagedObjectGuard() {
    --g_RollbackState.readOnlyLevel;
    g_RollbackState.readOnlyReason = previous_;
}

void Rollback_CheckManagedCreate(bool managed) {
    if (!managed || g_RollbackState.readOnlyLevel <= 0) return;
    // A guard accepts a null reason, which %s must not receive, so empty text replaces it.
    VM_RaiseError("Unable to create managed object during draw or destroy event and before the rollback start "
                  "event. %s",
                  g_RollbackState.readOnlyReason != nullptr ? g_RollbackState.readOnlyReason : "");
}

void Rollback_CheckManagedDestroy(bool managed) {
    if (!managed || g_RollbackState.readOnlyLevel <= 0) return;
    VM_RaiseError("Unable to destroy managed object during draw or destroy event and before the rollback start "
                  "event.");
}
