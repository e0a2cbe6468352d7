// What variable writes, the room and the destroy routine need to know of the
// rollback session: whether it runs, whether managed instances are read-only
// just now (with the reason shown in the error), the main loop's current and
// confirmed frame, and the rollback mode, in which destroying a managed
// instance only marks it pending until the confirmed frame reaches it. The
// rollback driver writes it. Main thread only.
#pragma once

#include <cstdint>

struct RollbackState {
    bool running = false;
    // Raised by one while game code runs before the session's game has
    // started and during the draw event.
    int32_t readOnlyLevel = 0;
    const char* readOnlyReason = "No error";
    // The frame being simulated (stamped on pending destroys) and the last
    // frame every player has confirmed.
    int64_t currentFrame = 0;
    int64_t confirmedFrame = 0;
    bool rollbackMode = false;
};
extern RollbackState g_RollbackState;

void Run_SetCurrentFrame(int64_t frame);
int64_t Run_GetCurrentFrame();
// Pending destroys stamped at or before the confirmed frame are completed
// when the room next frees its destroyed instances.
void Run_SetConfirmedFrame(int64_t frame);
void Run_SetRollbackMode(bool on);

// Makes managed instances read-only for its scope, with the reason the
// errors end with; the level and the reason go back on leaving, also when a
// script exception passes through.
class ManagedObjectGuard {
public:
    explicit ManagedObjectGuard(const char* reason);
    ~ManagedObjectGuard();
    ManagedObjectGuard(const ManagedObjectGuard&) = delete;
    ManagedObjectGuard& operator=(const ManagedObjectGuard&) = delete;

private:
    const char* previous_;
};

// While managed instances are read-only: raises the error of creating
// (destroying) an instance of a managed object. Execution goes on after it
// when the error is suppressed.
void Rollback_CheckManagedCreate(bool managed);
void Rollback_CheckManagedDestroy(bool managed);
