/*
 * Connects script calls to the application-surface switches and the GUI size kept by the room
 * drawing code. The handlers turn script arguments into plain values for the AppSurface and Gui
 * functions, or wrap their answers as reals. Nothing is stored here, so a getter reports whatever
 * the drawing code holds at that moment. The switch setters and the maximise handler leave the
 * result as it came.
 */
#include "runner/room/builtins_gui.h"

#include "runner/core/arguments.h"
#include "runner/core/rvalue.h"
#include "runner/room/room_draw.h"

namespace {

void F_AppSurfaceEnable(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // Anything above 0.5 counts as on: 1 switches on, while 0.5 and 0 switch off.
    AppSurface_SetEnabled(Arg_GetReal(args, argc, 0) > 0.5);
}
void F_AppSurfaceIsEnabled(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_InitReal(&result, AppSurface_IsEnabled() ? 1.0 : 0.0);
}
void F_AppSurfaceDrawEnable(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    AppSurface_SetDrawAutomatically(Arg_GetReal(args, argc, 0) > 0.5);
}
void F_AppSurfaceIsDrawEnabled(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_InitReal(&result, AppSurface_DrawsAutomatically() ? 1.0 : 0.0);
}
void F_DisplayGetGuiWidth(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_InitReal(&result, Gui_GetWidth());
}
void F_DisplayGetGuiHeight(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_InitReal(&result, Gui_GetHeight());
}
void F_DisplaySetGuiSize(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Gui_SetSize(Arg_GetInt32(args, argc, 0), Arg_GetInt32(args, argc, 1));
    RValue_InitReal(&result, 0.0);
}
void F_DisplaySetGuiMaximise(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    double values[4] = {};
    // Keeps count within 0 to 4 so that values is not overrun: argc 2 gives 2, argc 6 gives 4.
    // Entries not given stay 0, and count tells Gui_SetMaximise how many were given.
    const int32_t count = argc < 4 ? (argc > 0 ? argc : 0) : 4;
    for (int32_t i = 0; i < count; ++i) values[i] = Arg_GetFloat(args, argc, i);
    Gui_SetMaximise(values, count);
}

const BuiltinRow kGuiBuiltins[] = {
    {"application_surface_enable", 1, F_AppSurfaceEnable},
    {"application_surface_is_enabled", 0, F_AppSurfaceIsEnabled},
    {"application_surface_draw_enable", 1, F_AppSurfaceDrawEnable},
    {"application_surface_is_draw_enabled", 0, F_AppSurfaceIsDrawEnabled},
    {"display_get_gui_width", 0, F_DisplayGetGuiWidth},
    {"display_get_gui_height", 0, F_DisplayGetGuiHeight},
    {"display_set_gui_size", 2, F_DisplaySetGuiSize},
    {"display_set_gui_maximise", 2, F_DisplaySetGuiMaximise},
    {"display_set_gui_maximize", 2, F_DisplaySetGuiMaximise},
};

}  // namespace

std::span<const BuiltinRow> Builtins_GuiRows() { return kGuiBuiltins; }
