// The old joystick events of the mouse event group: joystick 1's directions
// (16 to 19) and buttons 1 to 8 (21 to 28), joystick 2's (31 to 34, 36 to
// 43), sent every frame while their condition holds. The two joysticks are
// the backend's legacy joysticks 0 and 1 (platform/pads), asked for only
// when a loaded object has one of these events. Main thread.
#pragma once

// The update's joystick phase: nothing with "-nodirectinput" or when no
// object has a joystick event (decided at the first call of a run); the
// presence check when due, then each present joystick's events.
void Joystick_Poll();
// A device change: looks for both joysticks again (only when the game has
// joystick events).
void Joystick_Refresh();
// Forgets the run's decision and the joysticks found (the input's end).
void Joystick_Reset();
