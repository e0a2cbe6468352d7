// The time sources' place in a run: the built-in roots made at early
// start-up, real time handed to them by the frame, the game's time and the
// firing in the update's time-source phase, the call-later root cleared when
// the game ends, and everything freed at shutdown. Main thread only.
#pragma once

// Makes the built-in time sources and points the frame's time-source
// services at them. Early start-up.
void Runner_StartTimeSources();
// Frees every time source. Shutdown.
void Runner_ShutdownTimeSources();
