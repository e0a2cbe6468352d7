// The overlay's tool windows beside the core's own: Audio, Memory, Texture
// Groups, Texture and FlexPanel. Main thread.
#pragma once

#include <cstdint>

class VNDebugWindowBase;

// A new window for the window bit (the list's title given), or null for a
// bit this file does not make.
VNDebugWindowBase* OverlayWindows_Make(const char* title, uint32_t windowBit);
