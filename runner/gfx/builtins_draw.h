// The draw family of built-ins: draw state, shapes, clears, primitives,
// switches, pixel reads, screenshots, and the rows whose implementations
// other areas install (draw_self, the draw_sprite family) or that wait for
// theirs (text, surfaces, paths). Main thread.
#pragma once

#include <cstdint>

// Adds the draw family in its fixed order. Rows implemented elsewhere are
// added with stand-ins: draw_self and the draw_sprite rows until their areas
// replace them, the draw_text rows draw nothing until text drawing is
// connected, the draw_surface rows raise "Trying to use non-existing
// surface.", draw_path raises "Trying to drawn non-existing path.".
void Builtins_Draw_Register();

// What the pixel reads and screenshots ask of the window: the rectangle of
// the client area showing the application surface (right and bottom
// excluded), the client size, and the render-target pixel a room position
// shows through the current view. Installed by the window's start-up;
// without them the whole target is read and positions are rounded.
struct DrawWindowQueries {
    void (*letterboxRect)(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) = nullptr;
    int32_t (*clientWidth)() = nullptr;
    int32_t (*clientHeight)() = nullptr;
    void (*mapToView)(float x, float y, int32_t* pixelX, int32_t* pixelY) = nullptr;
};
void Draw_SetWindowQueries(const DrawWindowQueries& queries);
// The installed queries (members null where none is installed).
const DrawWindowQueries& Draw_WindowQueries();

// Switches read by the frame step and the sprite drawers.
bool Draw_DrawEventEnabled();
// draw_enable_drawevent's switch as a saved game restores it.
void Draw_SetDrawEventEnabled(bool enabled);
bool Draw_SwfAAEnabled();
float Draw_SwfAALevel();
bool Draw_SvgAAEnabled();
float Draw_SvgAALevel();
bool Draw_SkeletonBlendModes();
bool Draw_SkeletonBlendOverride();
// The two skeleton blend switches set as their built-ins set them.
void Draw_SetSkeletonBlendModes(bool on);
void Draw_SetSkeletonBlendOverride(bool on);
