// Registration of the keyboard, mouse, pointer-device and virtual-key
// built-ins with the built-in registry, and the built-in variables that read
// and write the keyboard and mouse state.
#pragma once

#include <cstdint>

struct RValue;

// Adds the keyboard and mouse built-ins of the interaction family, in its
// order: keyboard_get_numlock, keyboard_set_numlock, keyboard_key_press,
// keyboard_key_release, keyboard_set_map, keyboard_get_map,
// keyboard_unset_map, keyboard_check, keyboard_check_pressed,
// keyboard_check_released, keyboard_check_direct, mouse_check_button,
// mouse_check_button_pressed, mouse_check_button_released, mouse_wheel_up,
// mouse_wheel_down, keyboard_virtual_show, keyboard_virtual_hide,
// keyboard_virtual_status, keyboard_virtual_height,
// keyboard_virtual_set_position, keyboard_clear, mouse_clear, io_clear,
// device_mouse_dbclick_enable, browser_input_capture. Start-up only.
void Builtins_Input_Register();
// Adds the pointer-device and virtual-key built-ins of the platform family,
// in its order: virtual_key_add, virtual_key_delete, virtual_key_show,
// virtual_key_hide, device_mouse_check_button,
// device_mouse_check_button_pressed, device_mouse_check_button_released,
// device_mouse_x, device_mouse_y, device_mouse_raw_x, device_mouse_raw_y,
// device_mouse_x_to_gui, device_mouse_y_to_gui. Start-up only.
void Builtins_InputDevice_Register();

