// What the main menu and the pause menu share: the mouse in GUI space with
// the left button, inclusive hit boxes, outlined text with the menus'
// arguments, and the volume slider (its record, its grab zone, its drag
// onto the global it names, and its drawing).
#pragma once

#include <cstdint>

#include "game/game_code.h"

namespace game::menu {

// A hit box, inclusive on all four edges.
struct Box {
    double left;
    double top;
    double right;
    double bottom;
    bool Holds(double x, double y) const;
};

// The mouse of device 0 in GUI pixels and the left button: pressed this
// step, held, released this step.
struct Mouse {
    double x;
    double y;
    bool pressed;
    bool held;
    bool released;
};
Mouse ReadMouse(vnl::Frame& f);

// A slider's bar: its top-left corner and size, and the handle's radius.
struct SliderBar {
    double left;
    double top;
    double width;
    double height;
    double radius;
};

// scr_draw_text_outlined(x, y, text, colour, outline, alpha, thickness).
void Outlined(vnl::Frame& f, double x, double y, const vnl::Value& text, int32_t colour, int32_t outline,
              double alpha, int32_t thickness);
// A VolumeSlider record {name, val_ptr}.
vnl::Value VolumeSlider(const char* name, const char* global);
// Where a press takes the slider: the bar widened by the handle's radius
// and 15 pixels above and below.
Box GrabZone(const SliderBar& bar);
// A drag at mouse x: the global the slider names becomes the mouse's place
// along the bar, clamped to 0..1 and not rounded; "master_volume" also sets
// the master gain at once.
void Drag(vnl::Frame& f, const vnl::Value& slider, const SliderBar& bar, double mouseX);
// Draws a slider at alpha a: its label 6 pixels above the bar ("Общая: 70%",
// left-aligned, bottom then middle alignment), the track, the fill to the
// handle, the frame and the handle (white while dragged, else silver) with
// its outline. Leaves the colour black and the alpha a.
void DrawSlider(vnl::Frame& f, const vnl::Value& slider, const SliderBar& bar, bool dragged, double a);

}  // namespace game::menu
