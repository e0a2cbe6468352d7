// The debugger's commands: status, game state, the contents of instances,
// structs, arrays, data structures, buffers, textures and flex panel nodes,
// setting a data-structure element, and the restart. Requests are the
// peer's bytes: counts, lengths and block sizes are checked against the
// bytes left before anything loops or allocates, and addresses the peer
// names are answered only when they are live objects or arrays in the
// collector's tables; nothing is read at any other address. Main thread, or
// the debugger thread while the main thread waits in a modal dialog.
#pragma once

#include <cstdint>

class IBuffer;

// The command numbers answered here.
enum DebugCommand : int32_t {
    DEBUG_COMMAND_STATUS = 1,
    DEBUG_COMMAND_STEP = 6,
    DEBUG_COMMAND_INSTANCES = 7,
    DEBUG_COMMAND_STRUCTS = 8,
    DEBUG_COMMAND_BREAKPOINTS = 9,
    DEBUG_COMMAND_WATCHES = 10,
    DEBUG_COMMAND_GAME_STATE = 11,
    DEBUG_COMMAND_ARRAYS = 12,
    DEBUG_COMMAND_DS_CONTENTS = 13,
    DEBUG_COMMAND_RESTART = 14,
    DEBUG_COMMAND_BUFFERS = 16,
    DEBUG_COMMAND_SET_DS_VALUE = 17,
    DEBUG_COMMAND_TEXTURE_PIXELS = 18,
    DEBUG_COMMAND_FLEX_PANEL = 22,
};

// A buffer's contents go out in chunks of this many bytes.
constexpr int32_t kDebugBufferChunk = 1024;
// An array's reply holds its first this many values at most; its length
// word keeps the whole length and its count word says how many follow.
constexpr int32_t kDebugArrayValues = 1000;
// The render-state block of the paused state: its word count, and the
// render states it sends.
constexpr uint32_t kDebugRenderStateWords = 40;
constexpr int32_t kDebugRenderStates = 37;

// The reader and writer of a generic reply's command (1, 7, 8, 10, 11, 12,
// 13, 16, 17, 18 and 22): false for a command it does not know, adding nothing.
bool Debug_ReadDebuggerCommand(int32_t command, IBuffer* reply, IBuffer* request);

// Status: the frame-rate history, fps, memory, the queued event messages,
// the console text and the profile; then the history and the queue emptied,
// the profiler switched by flags bit 0 and frame pacing by bit 1 (set:
// skipped).
void Debug_WriteStatus(IBuffer* reply, IBuffer* request);
// Game state: the paused state while the debugger holds the game (error
// printing suppressed meanwhile), else the running state.
void Debug_WriteGameState(IBuffer* reply, IBuffer* request);
void Debug_WritePausedState(IBuffer* reply, int32_t flags);
void Debug_WriteRunningState(IBuffer* reply, int32_t flags);

// The contents commands and the element setter.
void Debug_WriteInstancesById(IBuffer* reply, IBuffer* request);
void Debug_WriteStructsByAddress(IBuffer* reply, IBuffer* request);
void Debug_WriteArraysByAddress(IBuffer* reply, IBuffer* request);
void Debug_WriteDsContentsRequest(IBuffer* reply, IBuffer* request);
void Debug_WriteBufferContents(IBuffer* reply, IBuffer* request);
void Debug_SetDsValue(IBuffer* reply, IBuffer* request);
void Debug_WriteTexturePixels(IBuffer* reply, IBuffer* request);
void Debug_WriteFlexPanelNodes(IBuffer* reply, IBuffer* request);

// Where a buffer's chunk k starts and how long it is, for a buffer of size
// bytes: chunk k, or the last chunk when k lies at or past the end.
void Debug_BufferChunk(uint32_t size, uint32_t chunk, uint32_t* offset, uint32_t* length);

// The restart (command 14): breakpoints suspended and taken out, the game's
// restart requested, and a paused game resumed.
void Debug_RestartGame(IBuffer* request);

// Step (command 6, the mode at offset 16): the interpreter's current
// position (line, code, self, call depth; line -1 and depth 0 without a
// frame) recorded, the game resumed and the step mode set; the debugger loop
// stops by it.
void Debug_Step(IBuffer* request);
// Breakpoints (command 9): u32 n, then n times {u64 location, u32 set, block
// condition}. A set takes a free record only at a location that starts an
// instruction in a live code entry's byte code (any other, or a full table,
// is ignored); a clear frees the location's record.
void Debug_SetBreakpoints(IBuffer* request);
// Watches (command 10): u32 n watches {u32 id, the expression layout}; the
// reply u32 n, then each id with its value, or "Unable to evaluate".
void Debug_EvaluateWatches(IBuffer* reply, IBuffer* request);

// Frees the table of live addresses the last packet made (the runner's
// shutdown).
void Debug_FreeCommandTables();

// Installs the commands above as the link's entries (the others kept).
void Debug_InstallCommandEntries();
