// The rollback flags and frames read by variable writes, the room and the
// destroy routine.
#include "runner/vm/rollback_state.h"

RollbackState g_RollbackState;

void Run_SetCurrentFrame(int64_t frame) { g_RollbackState.currentFrame = frame; }
int64_t Run_GetCurrentFrame() { return g_RollbackState.currentFrame; }
void Run_SetConfirmedFrame(int64_t frame) { g_RollbackState.confirmedFrame = frame; }
void Run_SetRollbackMode(bool on) { g_RollbackState.rollbackMode = on; }
