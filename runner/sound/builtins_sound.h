// The sound built-ins: the script-visible face of audio. Each reads its
// arguments, calls the guarded wrappers of this area and writes its result,
// so "-noaudio", a layer not running and the layer's error codes reach
// scripts as the wrappers answer them. Main thread.
#pragma once

// Registers the 117 sound built-ins in their fixed order (start-up, in the
// "Sound.." family).
void Sound_RegisterBuiltins();
