// The variables both halves of the drawing code share (see gfx_globals.h).
#include "runner/gfx/gfx_globals.h"

GfxDevice* g_pDevice = nullptr;
GfxContext* g_pContext = nullptr;
bool g_DeviceRemovedReported = false;
int g_BaseTextureStage = 0;
GfxIntRect g_RememberedViewport;
