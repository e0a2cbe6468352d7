// Fuzz target for the game-data reader: the bytes are loaded as a game-data
// file from memory and, when the pre-scan takes them, walked chunk by chunk
// and prepared; the same bytes are also read as a debug side file.
#include <cstddef>
#include <cstdint>

#include "platform/audio/audio_platform.h"
#include "runner/app/builtin_families.h"
#include "runner/app/game_load.h"
#include "runner/asset/tag_manager.h"
#include "runner/audio/decode_task_manager.h"
#include "runner/core/log.h"
#include "runner/gamedata/debug_info.h"
#include "runner/gamedata/game_file.h"
#include "runner/gamedata/save_area.h"
#include "runner/gfx/texture_table.h"
#include "runner/room/room.h"
#include "runner/sound/audio_interface.h"
#include "runner/vm/code.h"
#include "runner/vm/console.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/script.h"

namespace {

DummyConsole g_quiet;

void DropLine(LogLevel, const char*, const char*, void*) {}

void Silence() {
    g_pOutputConsole = &g_quiet;
    g_pDebugConsole = &g_quiet;
    g_pStartupConsole = &g_quiet;
    Log_SetSink(DropLine, nullptr);
    Startup_InstallGameFileHooks();
    // The game's preparation starts audio: on the test device, decoding on
    // this thread, so an input opens no sound card and starts no workers.
    PlatformAudio_SetChoice(AudioOutputChoice::Test);
    DecodeTaskManager_SetThreaded(0);
}

// Reads everything the load kept, so that a bad pointer shows up here.
size_t TouchKeptData() {
    size_t sum = 0;
    for (int32_t i = 0; i < GameFile_StringCount(); ++i) {
        if (const char* text = GameFile_GetString(i)) sum += text[0];
    }
    for (const char* name : GameFile_Features()) sum += name ? name[0] : 0;
    const GameHeader& header = GameFile_Header();
    sum += header.name[0] + header.folderName[0] + header.displayName[0] + header.roomOrder.size();
    sum += Platform_GetSaveDirectory()[0];
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool silenced = (Silence(), true);
    (void)silenced;
    volatile size_t sink = 0;
    if (GameFile_SetMemory(data, size) && GameFile_PreScan(GameFile_Data(), GameFile_Size())) {
        if (LoadGameData()) PrepareGame();
        sink = sink + TouchKeptData();
    }
    if (DebugInfo_LoadFromMemory(data, size)) {
        for (int32_t i = -1; i < 8; ++i) {
            const char* texts[] = {DebugInfo_GetText(i), DebugInfo_GetScriptText(i), DebugInfo_GetInstanceText(i)};
            for (const char* text : texts) sink = sink + (text ? size_t(text[0]) : 0);
        }
    }
    Platform_ResetSaveDirectory();
    if (Audio_LayerState() == kAudioLayerRunning) Audio_Quit();
    // The tables that a load fills and only the runner's shutdown empties, so
    // that nothing grows from input to input and every leak check stays on.
    Room_FreeAll();
    Code_FreeAll();
    GR_Texture_FreeAll();
    Script_Free();
    Tags_Reset();
    GameFile_Free();
    Function_FreeAll();
    return 0;
}
