// Script built-ins of the room drawing: draw_self (Graphic family).
#pragma once

struct CInstance;

// Adds draw_self. Start-up, while the Graphic family registers.
void Builtins_RoomDraw_Register();

// draw_self as compiled code calls it: the instance's sprite at its frame,
// position, scales, angle, blend and alpha; raises the error for a self
// that is not an instance.
void Draw_InstanceSelf(CInstance* self);
