// InitVNLFunctions and the family registrars. The family list lives with the
// runner rather than the script runtime because its registrars come from
// every area above the runtime (input, graphics, the library, the runner's
// own built-ins). Each family fills in its own registrar, keeping the nested
// calls noted in the header; the order here fixes the built-in indices.
#include "runner/app/builtin_families.h"

#include "runner/app/builtins_run.h"
#include "runner/app/frame_timer.h"
#include "runner/asset/builtins_resource.h"
#include "runner/core/builtins_gc.h"
#include "runner/data/ds_grid.h"
#include "runner/gamedata/game_file.h"
#include "runner/gfx/builtins_draw.h"
#include "runner/gfx/builtins_vertex_format.h"
#include "runner/gfx/colour.h"
#include "runner/gfx/text/builtins_font.h"
#include "runner/gfx/text/builtins_text.h"
#include "runner/input/builtins_input.h"
#include "runner/lib/builtins_array.h"
#include "runner/lib/builtins_math.h"
#include "runner/lib/builtins_random.h"
#include "runner/object/builtins_object.h"
#include "runner/object/timeline.h"
#include "runner/room/builtins_layers.h"
#include "runner/room/builtins_room_draw.h"
#include "runner/sprite/builtins_sprite.h"
#include "runner/time/builtins_time_source.h"
#include "runner/vm/builtin_families.h"
#include "runner/vm/builtins_error.h"
#include "runner/vm/builtins_struct.h"
#include "runner/vm/console.h"
#include "runner/vm/function_registry.h"

namespace {

using Registrar = void (*)();

// window_post_message(message): this runner has no window messages to post to.
void WindowPostMessage(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_InitUndefined(&result); }

// One start-up step: the text logged before it and its registrars in call order.
struct FamilyStep {
    const char* text;
    Registrar registrars[3];
};

const FamilyStep kFamilySteps[] = {
    {"Game..", {Function_Game_Register}},
    {"Math..", {Function_Math_Register}},
    {"Graphic..", {Function_Graphic_Register}},
    {"File..", {Function_File_Register}},
    {"Resource..", {Function_Resource_Register}},
    {"Interaction..", {Function_Interaction_Register}},
    {"3D..", {Function_3D_Register}},
    {"Particle..", {Function_Particle_Register}},
    {"Misc..", {Function_Misc_Register}},
    {"Time..", {Function_TimeSource_Register}},
    {"DS..", {Function_DS_Register}},
    {"Sound..", {Function_Sound_Register}},
    {"Physics..", {Function_Physics_Register}},
    {"Gamepad..", {Function_Gamepad_Register}},
    {"Buffers..", {Function_Buffer_Register, Function_VertexBuffer_Register}},
    {"Networking..", {Function_Network_Register}},
    {"Shaders..", {Function_Shader_Register, Function_VertexFormat_Register}},
    {"Quova..",
     {Function_Platform_Register, Function_WindowsPlatform_Register, Room_Layers_Register}},
    {"Multiplayer..", {Function_Rollback_Register, Function_Wallpaper_Register}},
};

void SelectReleaseMode(bool checked) {
    DsGrid_SelectAccessors(checked);
    VertexBuffer_SelectReleaseMode(checked);
}

}  // namespace

void InitVNLFunctions() {
    Function_SetReleaseModeHook(SelectReleaseMode);
    for (const FamilyStep& step : kFamilySteps) {
        g_pStartupConsole->Output("%s", step.text);
        for (Registrar registrar : step.registrars) {
            if (registrar) registrar();
        }
    }
    g_pStartupConsole->Output("Fini\n");
}

void Startup_InstallGameFileHooks() {
    GameFileHooks hooks;
    hooks.registerBuiltins = InitVNLFunctions;
    hooks.setGameSpeed = [](float framesPerSecond) { g_FrameTimer.SetFPS(framesPerSecond); };
    GameFile_SetHooks(hooks);
}

void Function_Game_Register() {
    Builtins_Run_Register();
    Builtins_SpriteGame_Register();
}
void Function_Math_Register() {
    // The type, string and weak-reference runs come with their areas; these
    // keep their order.
    Builtins_Array_Register();
    Builtins_Random_Register();
    Builtins_MathNumeric_Register();
    Builtins_Choose_Register();
    Builtins_MathClampLerp_Register();
    Builtins_MathGeometry_Register();
}
// The graphics family, one registration per part in this order: draw,
// colours, fonts, surfaces, textures, display and window, sprites with text
// measuring and skeletons, debug overlay. The draw family holds the
// draw_self and draw_sprite rows, which their areas point at their drawers.
namespace {
void Graphic_Draw_Register() {
    Builtins_Draw_Register();
    Builtins_RoomDraw_Install();
    Builtins_Sprite_Install();
    Builtins_DrawText_Install();
}
void Graphic_Colour_Register() { Builtins_Colour_Register(); }
void Graphic_Font_Register() {}
void Graphic_Surface_Register() {}
void Graphic_Texture_Register() {}
void Graphic_DisplayWindow_Register() {}
void Graphic_SpriteText_Register() { Builtins_TextMeasure_Register(); }
void Graphic_DebugOverlay_Register() {}
}  // namespace

void Function_Graphic_Register() {
    Graphic_Draw_Register();
    Graphic_Colour_Register();
    Graphic_Font_Register();
    Graphic_Surface_Register();
    Graphic_Texture_Register();
    Graphic_DisplayWindow_Register();
    Graphic_SpriteText_Register();
    Graphic_DebugOverlay_Register();
}
void Function_File_Register() {}
void Function_Resource_Register() {
    Builtins_Resource_Register();
    // The sprite and object rows of the resource table get their
    // implementations in place, so the family keeps its order.
    Builtins_SpriteResource_Install();
    Builtins_FontResource_Install();
    Builtins_ObjectResource_Install();
    Builtins_Timeline_Install();
}
void Function_Interaction_Register() {
    Builtins_Input_Register();
    Function_Gesture_Register();
}
void Function_Gesture_Register() {}
void Function_3D_Register() {}
void Function_Particle_Register() {}
void Function_Misc_Register() {
    Function_FlexPanel_Register();
    Builtins_Event_Register();
    // The family's other rows come with their areas; these keep their order.
    Builtins_Error_Register();
    Builtins_Struct_Register();
    for (int32_t i = 0; i < GC_BuiltinCount; ++i) {
        Function_Add(GC_Builtins[i].name, GC_Builtins[i].function, GC_Builtins[i].argc);
    }
    Function_Add("window_post_message", WindowPostMessage, 1);
}
void Function_FlexPanel_Register() {}
void Function_TimeSource_Register() {
    Builtins_TimeSource_Register();
}
void Function_DS_Register() {}
void Function_Sound_Register() {}
void Function_Physics_Register() {}
void Function_Gamepad_Register() {}
void Function_Buffer_Register() {}
void Function_VertexBuffer_Register() {}
void Function_Network_Register() {}
void Function_Shader_Register() {}
void Function_VertexFormat_Register() {
    Builtins_VertexFormat_Register();
}
void Function_Platform_Register() {
    VM_RegisterInternalFunctions();
    // The pointer-device and virtual-key rows of the platform family.
    Builtins_InputDevice_Register();
}
void Function_WindowsPlatform_Register() {}
void Room_Layers_Register() {
    Builtins_Layers_Register();
}
void Function_Rollback_Register() {}
void Function_Wallpaper_Register() {}

void DsGrid_SelectAccessors(bool checked) { DsGridChecks = checked; }
void VertexBuffer_SelectReleaseMode(bool checked) {}
