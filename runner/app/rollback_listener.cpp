// The engine's session listener: game states saved, loaded, compressed,
// printed and compared for the session, memory for them, the re-run of a
// frame, and the session's events turned into the game's rollback events.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runner/app/frame_timer.h"
#include "runner/app/rollback_game.h"
#include "runner/app/rollback_players.h"
#include "runner/app/run_command.h"
#include "runner/app/run_room.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/core/object.h"
#include "runner/core/room.h"
#include "runner/core/run_clock.h"
#include "runner/data/buffer.h"
#include "runner/object/event.h"
#include "runner/object/object_type.h"
#include "runner/rollback/input_definitions.h"
#include "runner/rollback/state_diff.h"
#include "runner/rollback/state_reader.h"
#include "runner/rollback/state_save.h"
#include "runner/room/room.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/rollback_state.h"

namespace rollback_listener {
namespace {

// The event type and number that PerformRollbackEvent raises. Session events share this one pair
// and are told apart by the code in eventId.
constexpr int32_t kEventOther = 7;
constexpr int32_t kEventRollback = 78;
// The most players a session of this runner has.
constexpr int32_t kMostPlayers = 4;
// Frame, room and the random state: the least a whole state holds.
constexpr size_t kStateHead = 8 + 4;

// Holds no state of its own; the methods work on Rollback_Context and the other process-wide
// records.
Rollback::VNSessionListener g_listener;

// A copy of the block in new memory-manager memory.
uint8_t* CopyBlock(const uint8_t* bytes, int32_t size) {
    // The size must not be negative, as the cast to size_t would turn it into a huge request. The
    // caller owns the block and gives it back through MemoryManager_Free.
    auto* copy = static_cast<uint8_t*>(VN_ALLOC_UNCLEARED(size_t(size)));
    std::memcpy(copy, bytes, size_t(size));
    return copy;
}

// The bytes in a buffer, compressed or inflated; true with a non-empty
// result, copied into memory-manager memory.
bool Transform(const uint8_t* bytes, uint32_t size, bool compress, uint8_t** out, uint32_t* outSize) {
    *out = nullptr;
    *outSize = 0;
    // The buffer takes signed 32-bit sizes, so a larger block would turn negative in the casts
    // below.
    if (bytes == nullptr || size == 0 || size > uint32_t(INT32_MAX)) return false;
    Buffer_Standard buffer(int32_t(size), buffer_grow, 1);
    buffer.WriteRaw(bytes, 1, int32_t(size));
    int32_t count = 0;
    uint8_t* result = compress ? buffer.Compress(0, int32_t(size), &count) : buffer.Decompress(&count);
    if (result == nullptr) return false;
    // An empty result is still freed below, but the caller gets false with the null and 0 set at
    // the start.
    if (count > 0) {
        *out = CopyBlock(result, count);
        *outSize = uint32_t(count);
    }
    MemoryManager_Free(result);
    return count > 0;
}

// The console text of an event, at most to the end of the record.
std::string EventText(const SessionEvent& event, size_t offset) {
    // The text may fill the record without a terminating zero, so its length is bounded: in a
    // record of 100 bytes, text at offset 12 gives at most 88 characters.
    const char* text = SessionEvent_Text(event, offset);
    return std::string(text, strnlen(text, sizeof event - offset));
}

// Prints the state summary: frame, room, size, the instances read into
// detached copies, the input bytes and the random state.
void PrintSummary(const uint8_t* bytes, int32_t size) {
    // A negative size becomes 0 here instead of wrapping to a huge unsigned length.
    RollbackStateReader reader(bytes, size > 0 ? size_t(size) : 0);
    uint64_t frame = 0;
    int32_t room = 0;
    reader.U64(&frame);
    reader.S32(&room);
    Core_DebugPrintf("** state summary **\n");
    Core_DebugPrintf("current frame: %d, current room: %d\n", int32_t(frame), room);
    Core_DebugPrintf("size: %d bytes\n\n", size);
    // The reader only moves forward, so the parts must be taken in the order they lie in the
    // state: instances, input bytes, then the random state. The detached copies belong to this
    // function, which deletes them at its end.
    std::vector<CInstance*> instances;
    Rollback_ReadDetachedInstances(reader, &instances);
    Core_DebugPrintf("number of instances: %d\n", int32_t(instances.size()));
    for (const CInstance* instance : instances) {
        const char* name = Object_GetName(instance->objectIndex);
        Core_DebugPrintf("- %s, x: %4f, y: %4f\n", name != nullptr ? name : "", double(instance->x),
                         double(instance->y));
    }
    Core_DebugPrintf("\n");
    RandomSnapshot random{};
    // After a damaged read the position means nothing, so the rest counts as empty: no input bytes
    // are printed and the random state shows as zeros.
    const size_t left = reader.damaged ? 0 : reader.Left();
    // The input length is worked out from the end: what is left, less the random state that closes
    // the block. If 100 bytes were left and the snapshot took 80, 20 would be input.
    const size_t inputBytes = left >= sizeof random ? left - sizeof random : 0;
    Core_DebugPrintf("\ninput data:\n");
    for (size_t i = 0; i < inputBytes; ++i) {
        uint8_t byte = 0;
        reader.U8(&byte);
        Core_DebugPrintf("%02x ", byte);
    }
    Core_DebugPrintf("\n");
    if (left >= sizeof random) {
        // Fills the snapshot byte by byte in its memory layout, so this dump depends on the state
        // holding RandomSnapshot exactly as it lies in memory.
        for (uint8_t& byte : reinterpret_cast<uint8_t(&)[sizeof random]>(random)) reader.U8(&byte);
    }
    Core_DebugPrintf("random state:\n");
    Core_DebugPrintf("seed: %d\n", int32_t(random.seed));
    Core_DebugPrintf("index: %d\n", int32_t(random.index));
    Core_DebugPrintf("state: ");
    for (uint32_t word : random.words) Core_DebugPrintf("%04x ", word);
    Core_DebugPrintf("\n");
    for (CInstance* instance : instances) delete instance;
}

// The rollback event of a code with its struct, on every active instance.
void PerformRollbackEvent(int32_t code, ZQObjectBase* param) {
    RollbackContext& c = Rollback_Context();
    // Code and struct are stored before the event runs, because PerformEventAll is given neither
    // of them.
    c.eventId = code;
    Rollback_SetEventParam(param);
    PerformEventAll(kEventOther, kEventRollback);
}

void EndWithEvent() {
    // Only marks the game as ended; the reset waits for the next frame step. The cases that call
    // this can therefore still return true and have their rollback event raised first.
    Rollback_EndGame();
}

void SetStatus(int32_t player, const char* status) {
    RollbackContext& c = Rollback_Context();
    // Uses find, since indexing the map would create an empty record for a player nobody has
    // added.
    const auto found = c.playerInfo.find(player);
    if (found != c.playerInfo.end()) found->second.status = status;
}

// The on-screen display of session texts: this runner has none.
void ShowOnScreen(const std::string&) {}

// Answers false when the event gets no rollback event.
bool Handle(const SessionEvent& event, ZQObjectBase* param) {
    RollbackContext& c = Rollback_Context();
    const int32_t a = event.a;
    const int32_t b = event.b;
    // Each case that returns true has filled the struct first, as OnEvent raises the rollback
    // event straight after. Only the running and time-sync cases return false.
    switch (event.code) {
    case SESSION_EVENT_CONNECTED:
        Core_DebugPrintf("Connected to player %d.\n", a);
        // -1 marks a player without an instance yet. The entry also makes ArePlayersReady wait for
        // this player's avatar.
        c.playerInstances[a] = -1;
        param->AddIntByName("player_id", a, 0);
        return true;
    // Only the first count is printed, as one step's share: count 1 of 5 shows 20%. Later counts
    // print nothing but still raise the event.
    case SESSION_EVENT_SYNCHRONISING:
        // A total of 0 shows no progress rather than dividing by it.
        if (b == 1) Core_DebugPrintf("Synchronizing with player %d, progress: %d%%\n", a, event.c != 0 ? 100 / event.c : 0);
        param->AddIntByName("player_id", a, 0);
        param->AddIntByName("count", b, 0);
        param->AddIntByName("total", event.c, 0);
        return true;
    case SESSION_EVENT_SYNCHRONISED:
        Core_DebugPrintf("Synchronized with player %d.\n", a);
        param->AddIntByName("player_id", a, 0);
        return true;
    case SESSION_EVENT_RUNNING: {
        Core_DebugPrintf("Game is running! You are player %u.\n", uint32_t(c.localPlayer));
        // A late joiner keeps the map as it stands; otherwise the local player starts without an
        // instance.
        if (!c.lateJoin) c.playerInstances[c.localPlayer] = -1;
        if (c.sessionType == ROLLBACK_SESSION_SYNC_TEST) {
            // A sync test enters players 0 to numPlayers - 1 itself.
            for (int32_t player = 0; player < c.numPlayers; ++player) c.playerInstances[player] = -1;
        }
        // These two session types size the players' input here; otherwise the game-info event does
        // it, once the server has told the count.
        if (c.sessionType == ROLLBACK_SESSION_SINGLE || c.sessionType == ROLLBACK_SESSION_SYNC_TEST)
            Rollback_SetInputPlayers(c.numPlayers);
        c.running = true;
        Run_SetCurrentFrame(c.currentFrame);
        // A fresh start puts the generator at the shared seed and the saved instances at their
        // first image, so what ran before this point leaves no trace in either. A late joiner
        // enters a game already under way and must not be rewound.
        if (!c.lateJoin) {
            Random_Seed16(uint32_t(c.startSeed));
            for (CInstance* instance : Rollback_SavedInstances()) instance->imageIndex = 0;
        }
        return false;
    }
    case SESSION_EVENT_DISCONNECTED: {
        Core_DebugPrintf("Disconnected from player %u.\n", uint32_t(a));
        // A repeated disconnect finds no entry: nothing is destroyed and the status stays, but the
        // rollback event is still raised.
        const auto found = c.playerInstances.find(a);
        if (found != c.playerInstances.end()) {
            // The id is copied out because erase invalidates the iterator. The player is already
            // out of the map when its instance is destroyed.
            const int32_t id = found->second;
            c.playerInstances.erase(found);
            // The instance may be gone already, so a stored id does not guarantee that one is
            // found.
            CInstance* instance = id != -1 ? Instance_FindById(id) : nullptr;
            if (instance != nullptr) Instance_Destroy(instance);
            SetStatus(a, "DISCONNECTED");
        }
        param->AddIntByName("player_id", a, 0);
        return true;
    }
    case SESSION_EVENT_TIME_SYNC: {
        double fps = g_FrameTimer.GetFPS();
        // Written as a negation so that a NaN rate falls back to 60 as well.
        if (!(fps > 0)) fps = 60;
        // At most a day: the count is the session's and the rate may be tiny.
        constexpr double kLongestWait = 86400.0 * 1000000.0;
        // Turns a count of frames into microseconds: 3 frames at 60 per second give 50000. A
        // negative count gives no wait, and clamping before the cast keeps the value within
        // int64_t.
        const double wait = std::clamp(double(a) * 1000000.0 / fps, 0.0, kLongestWait);
        // Replaces an earlier wait rather than adding to it.
        c.waitUntil = Run_Now() + int64_t(wait);
        return false;
    }
    case SESSION_EVENT_INTERRUPTED:
        Core_DebugPrintf("Connection to player %u interrupted, timeout: %d\n", uint32_t(a), b);
        // Unlike a disconnect, this leaves the player's map entry and instance in place, so a
        // resume only has to change the status.
        SetStatus(a, "INTERRUPTED");
        param->AddIntByName("player_id", a, 0);
        param->AddIntByName("timeout", b, 0);
        return true;
    case SESSION_EVENT_RESUMED:
        Core_DebugPrintf("Connection to player %u resumed.\n", uint32_t(a));
        SetStatus(a, "RESUMED");
        param->AddIntByName("player_id", a, 0);
        return true;
    case SESSION_EVENT_GAME_FULL:
        Core_DebugPrintf("Game is full!\n");
        EndWithEvent();
        return true;
    case SESSION_EVENT_GAME_INFO: {
        Core_DebugPrintf("Server says you are player %d of total %d players.\n", a, b);
        // A fresh start seeds again when the running event arrives, so numbers drawn in between do
        // not shift the game's sequence; a late joiner is seeded only here.
        Random_Seed16(uint32_t(c.startSeed));
        c.currentFrame = 0;
        // event.c is the frame to join at, negative for a fresh start: -1 keeps frame 0, while 240
        // sets frame 240 and marks a late join. Frame 0 counts as a late join too.
        if (event.c >= 0) {
            c.currentFrame = event.c;
            c.lateJoin = true;
        }
        c.localPlayer = a;
        c.numPlayers = b;
        c.connected = true;
        // The delay, latency and preferences live in the context, and this is where they are
        // passed on to the session. Preferences go along only when they are in use and a default
        // has been set.
        if (c.session != nullptr) {
            c.session->SetFrameDelay(c.frameDelay);
            c.session->SetExtraLatency(c.extraLatency);
            if (c.usePrefs && c.defaultPrefs.set != 0)
                c.session->SetPlayerPrefs(c.defaultPrefs.bytes, int32_t(c.defaultPrefs.size));
        }
        // The count comes from the server: buffers only for a count a
        // session can have.
        if (b >= 0 && b <= kMostPlayers) Rollback_SetInputPlayers(b);
        param->AddIntByName("player_id", a, 0);
        param->AddIntByName("num_players", b, 0);
        return true;
    }
    case SESSION_EVENT_CLIENT_VERSION:
        Core_DebugPrintf("Client version unsupported\n");
        EndWithEvent();
        return true;
    case SESSION_EVENT_PROTOCOL_VERSION: {
        const std::string text = EventText(event, SESSION_EVENT_PROTOCOL_TEXT_OFFSET);
        Core_DebugPrintf("Unsupported protocol version. Error: %s\n", text.c_str());
        ShowOnScreen(text);
        EndWithEvent();
        return true;
    }
    case SESSION_EVENT_GAME_ENDED: {
        const std::string text = EventText(event, SESSION_EVENT_ENDED_TEXT_OFFSET);
        Core_DebugPrintf("The game has ended. Error: %s\n", text.c_str());
        ShowOnScreen(text);
        // Cleared at once, whereas Rollback_EndGame leaves its reset to the next frame step.
        g_RollbackState.running = false;
        EndWithEvent();
        return true;
    }
    case SESSION_EVENT_CHAT: {
        // The text may fill the whole data array without a terminating zero, hence the bounded
        // length.
        const std::string text(reinterpret_cast<const char*>(event.data),
                               strnlen(reinterpret_cast<const char*>(event.data), sizeof event.data));
        // A receiver of -1 means everyone; the event's "to" field passes the same -1 on.
        if (b == -1) {
            Core_DebugPrintf("Received chat message from player %d to everyone: \"%s\".\n", a, text.c_str());
        } else {
            Core_DebugPrintf("Received chat message from player %d to %d: \"%s\".\n", a, b, text.c_str());
        }
        if (c.displayEvents) ShowOnScreen(text);
        param->AddStringByName("message", text.c_str(), 0);
        param->AddIntByName("from", a, 0);
        param->AddIntByName("to", b, 0);
        return true;
    }
    case SESSION_EVENT_PREFS: {
        Core_DebugPrintf("Preferences set for player %d.\n", a);
        // Creates the record on a player's first preferences and overwrites it later.
        PlayerPrefsRecord& record = c.playerPrefs[a];
        // The size is the session's word: at most the record's room.
        const uint32_t size = std::min<uint32_t>(uint32_t(std::max(b, 0)), sizeof record.bytes);
        // A negative b has become 0 by now. Bytes past the size are not cleared: 10 bytes arriving
        // after 40 leave 30 old ones behind, so readers must go by the size.
        record.size = size;
        record.set = 1;
        std::memcpy(record.bytes, event.data, size);
        RValue value = Rollback_DecodePrefs(record);
        param->AddRValueByName("preferences", &value, 0);
        RValue_Free(&value);
        param->AddIntByName("player_id", a, 0);
        return true;
    }
    case SESSION_EVENT_LATENCY_TOO_HIGH:
        Core_DebugPrintf("Latency too high, not allowed to join game.\n");
        EndWithEvent();
        return true;
    case SESSION_EVENT_PLAYER_JOINED:
        Core_DebugPrintf("Player %d joined the game.\n", a);
        // Runs before the rollback event is raised, which happens only after Handle has returned.
        Rollback_CreatePlayerObjectOnLayer(a);
        return true;
    default:
        // A code without a case still raises the rollback event, with an empty struct and the code
        // in eventId.
        return true;
    }
}

}  // namespace
}  // namespace rollback_listener

using namespace rollback_listener;

Rollback::VNSessionListener& Rollback_Listener() { return g_listener; }

namespace Rollback {

bool VNSessionListener::SaveGameState(uint8_t** bytes, int32_t* size, int32_t** ids, int32_t* count) {
    // The input part of a state is allPrevious, the same array that LoadGameState hands over to be
    // filled.
    const RollbackInputState& inputs = Rollback_InputState();
    return Rollback_SaveGameState(Rollback_Context().currentFrame, g_RunRoom.currentRoom, inputs.allPrevious.data(),
                                  int32_t(inputs.allPrevious.size()), bytes, size, ids, count);
}

bool VNSessionListener::CompressState(const uint8_t* bytes, uint32_t size, uint8_t** out, uint32_t* outSize) {
    return Transform(bytes, size, true, out, outSize);
}

bool VNSessionListener::LoadGameState(const uint8_t* bytes, int32_t size, const int32_t* ids, int32_t count) {
    RollbackContext& c = Rollback_Context();
    // Frame (8 bytes) and room (4 bytes) are read below before the full load, so anything under 12
    // bytes is refused while the context is still untouched.
    if (bytes == nullptr || size < int32_t(kStateHead)) return false;
    // The id list {count, ids...} as the save made it.
    if (ids != nullptr && (count < 0 || ids[0] != count)) return false;
    // A separate reader for the first two fields; Rollback_LoadGameState is given the block from
    // its start again.
    RollbackStateReader head(bytes, size_t(size));
    uint64_t frame = 0;
    int32_t room = 0;
    head.U64(&frame);
    head.S32(&room);
    // Set before the room switch and the load, so that both run under the state's frame number.
    // The frame the load reports replaces it at the end.
    c.currentFrame = int64_t(frame);
    Run_SetCurrentFrame(c.currentFrame);
    // Without an id list the state is loaded into its own room, cleared of managed instances
    // first. With a list, the current room and its instances stay for the load to work on.
    if (ids == nullptr) {
        if (room != g_RunRoom.currentRoom) {
            if (!Room_Exists(room)) return false;
            Run_SwitchRoom(room);
        }
        // Room_Current is read after the switch, so this clears the room the state belongs to.
        if (Room_Current != nullptr) Room_Current->RemoveManagedInstances();
    }
    RollbackInputState& inputs = Rollback_InputState();
    int64_t loaded = 0;
    // ids[0] is the count, so the ids themselves start one further on.
    if (!Rollback_LoadGameState(bytes, size, ids != nullptr ? ids + 1 : nullptr, count, inputs.allPrevious.data(),
                                int32_t(inputs.allPrevious.size()), &loaded))
        return false;
    c.currentFrame = loaded;
    return true;
}

bool VNSessionListener::DecompressState(const uint8_t* bytes, uint32_t size, uint8_t** out, uint32_t* outSize) {
    return Transform(bytes, size, false, out, outSize);
}

bool VNSessionListener::LogGameState(const char*, const uint8_t* bytes, int32_t size) {
    Core_DebugPrintf("--------------------------\n");
    PrintSummary(bytes, size);
    Core_DebugPrintf("\n");
    for (int32_t i = 0; bytes != nullptr && i < size; ++i) {
        Core_DebugPrintf("%02x ", bytes[i]);
        // Breaks the dump into rows of 32 bytes.
        if ((i + 1) % 32 == 0) Core_DebugPrintf("\n");
    }
    Core_DebugPrintf("\n--------------------------\n");
    return false;
}

bool VNSessionListener::DiffStates(const uint8_t* first, int32_t firstSize, const uint8_t* second,
                                   int32_t secondSize) {
    StateDiff diff;
    diff.Run(first, firstSize, second, secondSize);
    // True says that the comparison ran, not that the states match.
    return true;
}

// A request for 0 bytes still gets a block of 1. The memory is not cleared, so it must be written
// before it is read.
void* VNSessionListener::Allocate(uint32_t size) { return VN_ALLOC_UNCLEARED(size > 0 ? size : 1); }

// Takes blocks from Allocate as well as those CopyBlock made for CompressState and
// DecompressState, as they share one memory manager.
void VNSessionListener::Free(void* block) { MemoryManager_Free(block); }

bool VNSessionListener::AdvanceFrame() { return Rollback_AdvanceFrame(); }

bool VNSessionListener::OnEvent(const SessionEvent* event) {
    if (event == nullptr) return false;
    ZQObjectBase* param = Rollback_NewEventStruct();
    // An event without a rollback event still counts as handled; only a null event answers false.
    if (Handle(*event, param)) PerformRollbackEvent(event->code, param);
    return true;
}

bool VNSessionListener::ArePlayersReady() {
    const RollbackContext& c = Rollback_Context();
    // Avatars matter only before the start: once the game runs, a missing or changed one can no
    // longer hold it up.
    if (c.running) return true;
    // With no players entered the loop does not run and the answer is true.
    for (const auto& entry : c.playerInstances) {
        const auto info = c.playerInfo.find(entry.first);
        if (info == c.playerInfo.end()) return false;
        const CSprite* sprite = Sprite_Get(info->second.avatarSprite);
        // A sprite of 1 by 1 counts as an avatar that has not arrived yet. Both sides must be 1,
        // so a sprite of 1 by 64 passes.
        if (sprite == nullptr || (sprite->width == 1 && sprite->height == 1)) return false;
    }
    return true;
}

}  // namespace Rollback
