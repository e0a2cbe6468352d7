// The debugger's status and game-state replies, the restart, the dispatch of
// the generic reply's commands and their installation as the link's entries.
#include "runner/app/debug_commands.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "runner/app/debug_game_data.h"
#include "runner/app/debug_request.h"
#include "runner/app/run_frame.h"
#include "runner/app/run_room.h"
#include "runner/core/instance.h"
#include "runner/core/memory_manager.h"
#include "runner/data/buffer.h"
#include "runner/debug/debug_link.h"
#include "runner/debug/profiler.h"
#include "runner/gamedata/debug_info.h"
#include "runner/gfx/draw_colour.h"
#include "runner/gfx/render_state.h"
#include "runner/net/debug_encodings.h"
#include "runner/net/debug_service.h"
#include "runner/vm/vm_context.h"
#include "runner/vm/vm_error.h"

namespace {

// The game-state flags' bits.
constexpr int32_t kSendInstances = 1 << 0;
// The bits combine freely: flags of 9 (1 + 8) ask for the instances and the globals. Those two are
// also the only bits that the running state looks at; the others matter only while the game is
// paused.
constexpr int32_t kSendRenderState = 1 << 1;
constexpr int32_t kSendTextures = 1 << 2;
constexpr int32_t kSendGlobals = 1 << 3;
constexpr int32_t kSendLocals = 1 << 4;
constexpr int32_t kSendSelf = 1 << 5;
constexpr int32_t kSendCallStack = 1 << 6;
// The status flags' bits.
constexpr int32_t kStatusProfile = 1 << 0;
// This bit works the other way round from the profile bit: set, it switches pacing off, so flags
// of 0 mean no profiling and normal pacing.
constexpr int32_t kStatusNoPacing = 1 << 1;
// The paused state's code address without an interpreter frame.
constexpr uint64_t kNoFrame = 0xFFFFFFFFFFFFFFFFull;

bool Has(int32_t flags, int32_t bit) { return (flags & bit) != 0; }

// u32 memory used (at most the largest u32), u64 the pool bytes.
void WriteMemory(IBuffer* reply) {
    int64_t used = 0;
    int64_t pool = 0;
    Debug_GetMemoryUsage(&used, &pool, nullptr);
    // Clamping keeps a large figure from wrapping in the 32-bit field: 5368709120 bytes (5 GiB) is
    // sent as 4294967295, and a negative count as 0. The pool has a 64-bit field, so only negative
    // values need care there.
    Debug_WriteU32(reply, uint32_t(std::clamp<int64_t>(used, 0, UINT32_MAX)));
    Debug_WriteU64(reply, uint64_t(std::max<int64_t>(pool, 0)));
}

// The interpreter's current frame: its code, position, self, other, locals,
// self's record and the call stack.
void WriteFrame(IBuffer* reply, const VMContext* frame, int32_t flags) {
    // The reply carries no field names, so the order of these writes is the format itself; moving
    // or dropping one shifts all that follows for the reader.
    Debug_WriteU64(reply, DebugInfo_CodeAddress(frame->code));
    Debug_WriteU32(reply, uint32_t(frame->pc));
    Debug_WriteReference(reply, frame->self);
    Debug_WriteReference(reply, frame->other);
    Debug_WriteLocals(reply, frame->locals, Has(flags, kSendLocals));
    CInstance* self = frame->self;
    // A leading word of 1 says that an instance record follows; 0 stands alone. The 0 is sent when
    // the bit is clear, when there is no self, and also when self is some other kind of object,
    // even with the bit set.
    if (Has(flags, kSendSelf) && self != nullptr && self->objectKind == OBJECT_KIND_INSTANCE) {
        Debug_WriteU32(reply, 1);
        Debug_WriteInstance(reply, self);
    } else {
        Debug_WriteU32(reply, 0);
    }
    Debug_WriteCallStack(reply, frame, Has(flags, kSendCallStack));
}

void WriteRenderState(IBuffer* reply) {
    // The count goes first and must match what follows: 37 render states, the colour, the alpha
    // and a closing 0 make 40 words. Changing kDebugRenderStates means changing
    // kDebugRenderStateWords with it.
    Debug_WriteU32(reply, kDebugRenderStateWords);
    for (int32_t index = 0; index < kDebugRenderStates; ++index) {
        Debug_WriteU32(reply, RenderStateManager::GetRenderState(index));
    }
    Debug_WriteU32(reply, Draw_GetColour());
    Debug_WriteU32(reply, Draw_GetAlphaByte());
    Debug_WriteU32(reply, 0);
}

// Runtime errors only set the pending flag for the scope (getters read while
// a state is written must not print or throw).
class ErrorsSuppressed {
public:
    // The earlier setting is saved and put back rather than cleared, so a scope opened inside
    // another does not end the outer one's suppression. Copying is deleted because a second
    // destructor would restore the flag at the wrong time.
    ErrorsSuppressed() : saved_(g_VMErrorState.suppressed) { g_VMErrorState.suppressed = true; }
    ~ErrorsSuppressed() { g_VMErrorState.suppressed = saved_; }
    ErrorsSuppressed(const ErrorsSuppressed&) = delete;
    ErrorsSuppressed& operator=(const ErrorsSuppressed&) = delete;

private:
    bool saved_;
};

}  // namespace

void Debug_WriteStatus(IBuffer* reply, IBuffer* request) {
    DebugRequest in(request);
    uint32_t tag = 0;
    int32_t flags = 0;
    in.U32(&tag);
    in.S32(&flags);
    DebugLinkState& link = Debug_Link();
    Debug_WriteU32(reply, link.paused ? 1 : 0);
    // The tag is sent back unchanged, so the peer can match this reply to its request.
    Debug_WriteU32(reply, tag);
    Debug_WriteU32(reply, uint32_t(link.frameRates.size()));
    for (float rate : link.frameRates) Debug_WriteF32(reply, rate);
    Debug_WriteS32(reply, g_RunFrame.fps);
    WriteMemory(reply);
    // Taking the messages empties the queue and clears its overflow flag.
    const std::vector<DebugEventMessage> messages = Debug_TakeEventMessages(nullptr);
    Debug_WriteU16(reply, uint16_t(messages.size()));
    for (const DebugEventMessage& message : messages) {
        Debug_WriteU16(reply, uint16_t(message.category));
        Debug_WriteBytesString(message.text, reply);
    }
    Debug_WriteConsoleText(reply);
    Profiler_Get().WriteDebuggerReport(reply);
    // Cleared only after the rates have been written, so each rate goes out in one status reply
    // and the next reply starts with those added since.
    link.frameRates.clear();
    // The switches come after the report, so a request that turns the profiler off still carries a
    // report written under the old setting. Flags of 1 give profiling with pacing on; flags of 2
    // give no profiling and pacing off.
    Profiler_Get().SetEnabled(Has(flags, kStatusProfile));
    Debug_SetFramePacing(!Has(flags, kStatusNoPacing));
}

void Debug_WritePausedState(IBuffer* reply, int32_t flags) {
    if (const VMContext* frame = g_VMState.current) {
        WriteFrame(reply, frame, flags);
    } else {
        // This one word takes the place of the whole frame section: no position, self, locals or
        // call stack follows. The reader has to test the code address before it reads further.
        Debug_WriteU64(reply, kNoFrame);
    }
    Debug_WriteGlobals(reply, Has(flags, kSendGlobals));
    Debug_WriteConsoleText(reply);
    Debug_WriteDsCounts(reply);
    Debug_WriteInstanceList(reply, Has(flags, kSendInstances));
    if (Has(flags, kSendRenderState)) {
        WriteRenderState(reply);
    } else {
        // A word count of 0 stands in for the block, so the reader uses the same first word in
        // both cases.
        Debug_WriteU32(reply, 0);
    }
    Debug_WriteTexturesAndSurfaces(reply, Has(flags, kSendTextures));
    Debug_WritePendingMessage(reply);
}

void Debug_WriteRunningState(IBuffer* reply, int32_t flags) {
    Debug_WriteGlobals(reply, Has(flags, kSendGlobals));
    Debug_WriteDsCounts(reply);
    Debug_WriteInstanceList(reply, Has(flags, kSendInstances));
}

void Debug_WriteGameState(IBuffer* reply, IBuffer* request) {
    DebugRequest in(request);
    int32_t flags = 0;
    in.S32(&flags);
    // Read once, so that the word sent and the layout chosen below agree even if the state were to
    // change in between.
    const bool paused = Debug_IsPaused();
    Debug_WriteU32(reply, paused ? 1 : 0);
    if (!paused) return Debug_WriteRunningState(reply, flags);
    // The memory figures belong to the paused layout only; the running state goes straight on to
    // the globals.
    WriteMemory(reply);
    ErrorsSuppressed quiet;
    Debug_WritePausedState(reply, flags);
}

void Debug_RestartGame(IBuffer*) {
    Debug_Link().breakpointsSuspended = true;
    Debug_RemoveBreakpoints();
    // This only files the request; the switch itself is left to the game's own loop. The pause is
    // lifted last, so the request is already waiting when the game runs on.
    Run_RequestRoomSwitch(ROOM_REQUEST_RESTART);
    if (Debug_IsPaused()) Debug_SetPaused(false);
}

bool Debug_ReadDebuggerCommand(int32_t command, IBuffer* reply, IBuffer* request) {
    switch (command) {
        case DEBUG_COMMAND_STATUS: Debug_WriteStatus(reply, request); return true;
        case DEBUG_COMMAND_INSTANCES: Debug_WriteInstancesById(reply, request); return true;
        case DEBUG_COMMAND_STRUCTS: Debug_WriteStructsByAddress(reply, request); return true;
        case DEBUG_COMMAND_WATCHES: Debug_EvaluateWatches(reply, request); return true;
        case DEBUG_COMMAND_GAME_STATE: Debug_WriteGameState(reply, request); return true;
        case DEBUG_COMMAND_ARRAYS: Debug_WriteArraysByAddress(reply, request); return true;
        case DEBUG_COMMAND_DS_CONTENTS: Debug_WriteDsContentsRequest(reply, request); return true;
        case DEBUG_COMMAND_BUFFERS: Debug_WriteBufferContents(reply, request); return true;
        case DEBUG_COMMAND_SET_DS_VALUE: Debug_SetDsValue(reply, request); return true;
        case DEBUG_COMMAND_TEXTURE_PIXELS: Debug_WriteTexturePixels(reply, request); return true;
        case DEBUG_COMMAND_FLEX_PANEL: Debug_WriteFlexPanelNodes(reply, request); return true;
        // False means the number is unknown and the reply is untouched; true means only that a
        // handler ran, not that the request was well formed. Step, breakpoints and restart (6, 9
        // and 14) are absent because they have entries of their own in the link.
        default: return false;
    }
}

void Debug_InstallCommandEntries() {
    // Starts from a copy of the entries already in place, because the whole set is handed back at
    // the end; starting from an empty one would wipe those not named here.
    DebugCommandEntries entries = Debug_CommandEntries();
    entries.readCommand = Debug_ReadDebuggerCommand;
    entries.restart = Debug_RestartGame;
    entries.step = Debug_Step;
    entries.setBreakpoints = Debug_SetBreakpoints;
    Debug_SetCommandEntries(&entries);
}
