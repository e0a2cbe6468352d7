// The stand-ins for services of subsystems that are not built yet: each does
// nothing, so start-up and shutdown run their whole sequence today.
#include "runner/app/pending_services.h"


void PointerState_ClearPending() {}
void ViewPort_ResetAllPending() {}
void Path_ClearTablePending() {}
void HighScore_ResetPending() {}
void Run_ClearPendingChangesPending() {}

void ErrorForm_CreatePending() {}
void Wallpaper_CreateLinkPending() {}

void Run_ArmFrameTimerPending() {}

void Gesture_FreeAllPending() {}
void Socket_FreeAllPending() {}
void Sequence_FreePathStackPending() {}
void Sequence_FreeTablesPending() {}
void HighScore_SavePending() {}
void MotionGrid_FreeAllPending() {}

void ErrorDialog_ClearPending() {}
void LoadSave_ClearPendingNamePending() {}
