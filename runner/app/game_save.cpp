// game_save, game_save_buffer, game_load and game_load_buffer: writing the
// stream at once, and the load queued for the start of the next frame with
// its steps.
#include "runner/app/game_save.h"

#include "runner/app/run_services.h"
#include "runner/core/arguments.h"
#include "runner/core/memory_manager.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/data/save_paths.h"
#include "runner/data/save_stream.h"
#include "runner/debug/debug_link.h"
#include "runner/gamedata/game_file.h"
#include "runner/input/virtual_keys.h"
#include "runner/room/camera.h"
#include "runner/vm/console.h"
#include "runner/vm/variable_global.h"

namespace game_save {
namespace {

// The queued load: the buffer's table index (-1 none), and whether
// game_load made that buffer (then the load frees it; a script's buffer
// from game_load_buffer is never freed here).
struct PendingLoad {
    int32_t buffer = -1;
    bool owned = false;
};
PendingLoad g_pending;

void DebuggerEvent(const char* text) {
    if (GameFile_Header().quiet == 0) Debug_AddEventMessage(DEBUG_EVENT_GAME, "%s", text);
}

// Frees a buffer game_load made however the code holding it ends.
class OwnedBuffer {
public:
    explicit OwnedBuffer(int32_t index) : index_(index) {}
    ~OwnedBuffer() {
        if (index_ >= 0) Buffer_Free(index_);
    }
    OwnedBuffer(const OwnedBuffer&) = delete;
    OwnedBuffer& operator=(const OwnedBuffer&) = delete;

private:
    int32_t index_;
};

// Keeps the buffer being read from deletion by game code that the load
// runs (clean-up events): buffer_delete refuses a buffer in use.
class BufferInUse {
public:
    explicit BufferInUse(int32_t index) : index_(index), buffer_(Buffer_FromIndex(index)) {
        if (buffer_ != nullptr) ++buffer_->inUseCount;
    }
    ~BufferInUse() {
        if (buffer_ != nullptr && Buffer_FromIndex(index_) == buffer_) --buffer_->inUseCount;
    }
    BufferInUse(const BufferInUse&) = delete;
    BufferInUse& operator=(const BufferInUse&) = delete;
    IBuffer* Get() const { return buffer_; }

private:
    int32_t index_;
    IBuffer* buffer_;
};

bool ReadState(IBuffer* buffer, bool fromScriptBuffer) {
    SaveStreamReader in(buffer);
    int32_t currentRoom = -1;
    return GameState_ReadHeader(in, &currentRoom) && Variable_Global_Load(buffer, fromScriptBuffer) &&
           Camera_Manager().Read(buffer) && GameState_ReadRooms(in, currentRoom) && VirtualKey_Load(buffer);
}

void LoadGameService() { Game_PerformPendingLoad(); }

void F_GameSave(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    Game_Save(Arg_GetString(args, argc, 0));
}
void F_GameSaveBuffer(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t index = Arg_GetRefIndexChecked(args, argc, 0, int32_t(REF_BUFFER), 0, nullptr, true, false);
    Game_SaveBuffer(index);
}
void F_GameLoad(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    Game_Load(Arg_GetString(args, argc, 0));
}
void F_GameLoadBuffer(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t index = Arg_GetRefIndexChecked(args, argc, 0, int32_t(REF_BUFFER), 0, nullptr, true, false);
    Game_LoadBuffer(index);
}

const BuiltinRow kRows[] = {
    {"game_load", 1, F_GameLoad},
    {"game_save", 1, F_GameSave},
    {"game_save_buffer", 1, F_GameSaveBuffer},
    {"game_load_buffer", 1, F_GameLoadBuffer},
};

}  // namespace
}  // namespace game_save

using namespace game_save;

bool Game_Save(const char* fileName) {
    const int32_t index = Buffer_Create(GAME_SAVE_INITIAL_BYTES, buffer_grow, 1);
    OwnedBuffer owner(index);
    IBuffer* buffer = Buffer_FromIndex(index);
    if (buffer == nullptr) return false;
    // A room with a physics world raises while it is written; with errors
    // suppressed the stream is finished and the file written all the same.
    GameState_Write(buffer);
    DebuggerEvent("Save game");
    return LoadSave_WriteFile(fileName, buffer->data, buffer->position);
}

bool Game_SaveBuffer(int32_t bufferIndex) {
    IBuffer* buffer = Buffer_FromIndex(bufferIndex);
    if (buffer == nullptr) return false;
    GameState_Write(buffer);
    DebuggerEvent("Save game");
    return true;
}

void Game_Load(const char* fileName) {
    if (fileName == nullptr) {
        g_pOutputConsole->Output("WARNING: Game load failed, null filename passed\n");
        return;
    }
    uint32_t size = 0;
    uint8_t* bytes = LoadSave_ReadNamedFile(fileName, &size);
    if (bytes == nullptr) {
        g_pOutputConsole->Output("WARNING: Game load failed, %s not found\n", fileName);
        return;
    }
    const int32_t index = Buffer_Create(int32_t(size), buffer_grow, 1);
    if (IBuffer* buffer = Buffer_FromIndex(index); buffer != nullptr && size > 0) {
        Buffer_CopyFromMemory(buffer, bytes, int32_t(size), 0, int32_t(size), 0, false, false, false);
    }
    MemoryManager_Free(bytes);
    if (g_pending.owned) {
        g_pOutputConsole->Output("WARNING: Load game being ignored due to load game already queued\n");
        if (Buffer_FromIndex(index) != nullptr) Buffer_Free(index);
        return;
    }
    if (Buffer_FromIndex(index) == nullptr) {
        g_pOutputConsole->Output("WARNING: No buffer available for %d\n", index);
        return;
    }
    g_pending = PendingLoad{index, true};
    DebuggerEvent("Load game");
}

bool Game_LoadBuffer(int32_t bufferIndex) {
    if (g_pending.owned) {
        g_pOutputConsole->Output("WARNING: Load game being ignored due to load game already queued\n");
        return false;
    }
    if (Buffer_FromIndex(bufferIndex) == nullptr) {
        g_pOutputConsole->Output("WARNING: No buffer available for %d\n", bufferIndex);
        return false;
    }
    g_pending = PendingLoad{bufferIndex, false};
    DebuggerEvent("Load game");
    return true;
}

bool Game_PerformPendingLoad() {
    if (g_pending.buffer < 0) return false;
    const PendingLoad load = g_pending;
    // Cleared before anything runs: a load that game code queues while
    // this one runs waits for the next frame.
    g_pending = PendingLoad{};
    OwnedBuffer owner(load.owned ? load.buffer : -1);
    BufferInUse use(load.buffer);
    IBuffer* buffer = use.Get();
    if (buffer == nullptr) return false;
    if (buffer->position != 0) buffer->Seek(0, 0);
    return ReadState(buffer, !load.owned);
}

bool Game_LoadPending() { return g_pending.buffer >= 0; }

void Game_ClearPendingLoad() {
    if (g_pending.owned && Buffer_FromIndex(g_pending.buffer) != nullptr) Buffer_Free(g_pending.buffer);
    g_pending = PendingLoad{};
}

std::span<const BuiltinRow> Builtins_SavedGameRows() { return kRows; }

void Game_InstallSavedGames() {
    RunServices& s = Run_Services();
    const RunServices standIns = Run_StandInServices();
    Run_InstallService(s.processPendingLoad, standIns.processPendingLoad, LoadGameService);
    Run_InstallService(s.loadGame, standIns.loadGame, LoadGameService);
}
