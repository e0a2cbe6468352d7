// Script built-ins of the room drawing: draw_self (Graphic family).
#pragma once

struct CInstance;

// Points the draw family's draw_self row at the instance drawer. Start-up,
// after the draw family registered.
void Builtins_RoomDraw_Install();

// draw_self as compiled code calls it: the instance's sprite at its frame
// plus its pending frame offset (then cleared),
// position, scales, angle, blend and alpha; raises the error for a self
// that is not an instance.
void Draw_InstanceSelf(CInstance* self);
