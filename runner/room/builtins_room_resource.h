// The room rows of the resource built-ins (room_add, room_get_info,
// room_set_viewport, room_instance_add and the rest).
#pragma once

// Points the resource family's room rows at their bodies. Start-up, after
// the resource family registered.
void Builtins_RoomResource_Install();
