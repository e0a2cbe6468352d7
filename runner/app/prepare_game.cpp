// PrepareGame and Runner_InitGraphics: the steps between loading the game
// data and running the first room. Each step that belongs to a subsystem not
// built yet is a Pending entry that succeeds; a later task replaces it.
#include "runner/app/audio_startup.h"
#include "runner/app/game_load.h"
#include "runner/app/run_frame.h"
#include "runner/app/graphics_startup.h"
#include "runner/app/input_startup.h"
#include "runner/gamedata/game_file.h"
#include "runner/gamedata/game_scripts.h"
#include "runner/object/object_type.h"
#include "runner/object/timeline.h"
#include "runner/room/room.h"
#include "runner/sequence/sequence_events.h"
#include "runner/sprite/background.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/console.h"
#include "runner/window/window.h"

namespace {

bool Pending() { return true; }

// One step of PrepareGame: the text logged before it, the step, and the
// message shown when it fails (null: it cannot fail).
struct PrepareStep {
    const char* text;
    bool (*run)();
    const char* failure;
};

// Audio_Init then the gamepads; Game_Prepare; Script_Prepare; the time
// lines, object types, rooms and sequences; the render-state push.
const PrepareStep kPrepareSteps[] = {
    {"Audio_Init()\n", Runner_StartAudio, nullptr},
    {nullptr, Runner_StartGamepads, nullptr},
    {"Game_Prepare()\n", Game_Prepare, nullptr},
    {"Script_Prepare() \n", GameFile_PrepareScripts, "Failed to compile the scripts."},
    {"TimeLine_Prepare() \n", TimeLine_Prepare, "Failed to compile the actions in the time lines."},
    {"Object_Prepare() \n", Object_Prepare, "Failed to compile the actions in the objects."},
    {"Room_Prepare() \n", Room_Prepare, "Failed to compile the actions in the objects."},
    {nullptr, Sequence_BindEventMethods, "Failed to prepare Sequences"},
    {nullptr, Pending, nullptr},
};


}  // namespace

bool PrepareGame() {
    for (const PrepareStep& step : kPrepareSteps) {
        if (step.text) g_pOutputConsole->Output("%s", step.text);
        if (step.run()) continue;
        if (step.failure) Window_ShowFailure(step.failure);
        return false;
    }
    g_pOutputConsole->Output("Finished PrepareGame() \n");
    return true;
}

bool Runner_InitGraphics() {
    g_pStartupConsole->Output("GR_D3D_Init()\n");
    if (!Runner_StartGraphics(GameFile_Header().optionWord)) return false;
    g_pStartupConsole->Output("Tileset_InitTextures()\n");
    Tileset_InitTextures();
    g_pStartupConsole->Output("Sprite_InitTextures()\n");
    Sprite_InitTextures();
    return true;
}
