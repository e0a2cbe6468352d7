// The overlay's tool windows beside the core's own: Audio, Memory, Texture
// Groups, Texture and FlexPanel. Main thread.
#pragma once

#include <cstdint>

class VNDebugWindowBase;

// A new window for the window bit (the list's title given), or null for a
// bit this file does not make.
VNDebugWindowBase* OverlayWindows_Make(const char* title, uint32_t windowBit);
// The windows made here back at their start where a run's state went with
// the run (the audio layer's debug mode, the flex panel tree, the memory
// histories), and forgotten: the run is over and the overlay's window list,
// which owns them, is deleted next and made afresh at the next run.
void OverlayWindows_Reset();
