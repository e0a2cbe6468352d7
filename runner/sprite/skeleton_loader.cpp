// The skeleton loader without a skeleton runtime.
#include "runner/sprite/skeleton_loader.h"

bool Skeleton_LoadFile(const char*) { return false; }
int32_t Spine_ErrorCount() { return 0; }
const char* Spine_LastError() { return ""; }
