// The window-state block: the main window's geometry, styles and focus and
// fullscreen switches, laid out as the 136-byte block that a child runner
// started by game_change inherits. Every process has one; until game_change
// maps a shared one, it is a block in the process's own memory.
#pragma once

#include <cstddef>
#include <cstdint>

// Field layout fixed by byte offset; the size limits treat 0 or below as none.
struct SharedRunnerBlock {
    int32_t clientWidth;          // 0
    int32_t clientHeight;         // 4
    int32_t windowWidth;          // 8: outer size (equal to the client size here)
    int32_t windowHeight;         // 12
    int32_t windowX;              // 16: client area's top-left on the desktop
    int32_t windowY;              // 20
    int32_t savedWindowedWidth;   // 24: windowed size to restore, -1 none
    int32_t savedWindowedHeight;  // 28
    uint32_t creationStyle;       // 32: WindowStyle a child creates its window with
    uint32_t currentStyle;        // 36: WindowStyle values
    uint32_t borderlessStyle;     // 40
    uint32_t windowedStyle;       // 44
    int32_t minimumWidth;         // 48
    int32_t maximumWidth;         // 52
    int32_t minimumHeight;        // 56
    int32_t maximumHeight;        // 60
    uint8_t hasFocus;             // 64
    uint8_t fullscreen;           // 65: the game wants to be fullscreen
    uint8_t inExclusiveFullscreen;       // 66: the presenter holds the display
    uint8_t borderlessFullscreenEnabled; // 67: fullscreen by restyling the window
    uint8_t unused68[4];
    uint64_t windowHandle;        // 72
    uint32_t mainThreadId;        // 80
    uint8_t unused84[4];
    int32_t presentedFrames;      // 88: raised by the presenter after its first frame
    uint8_t windowPlacement[44];  // 92
};
static_assert(sizeof(SharedRunnerBlock) == 136);
static_assert(offsetof(SharedRunnerBlock, hasFocus) == 64);
static_assert(offsetof(SharedRunnerBlock, windowHandle) == 72);
static_assert(offsetof(SharedRunnerBlock, presentedFrames) == 88);
static_assert(offsetof(SharedRunnerBlock, windowPlacement) == 92);

// The block in use; never null. Main thread.
extern SharedRunnerBlock* g_pSharedRunnerBlock;
// False in a child runner that inherited its block (the window is then made
// from the block's geometry). True at start.
extern bool g_RunnerFirstProcess;

// Writes the start values: 640 x 480 client and window size, saved size and
// size limits -1, has focus 1, everything else 0.
void SharedRunnerBlock_SetStartValues(SharedRunnerBlock* block);

// The environment variable through which a parent runner names the block it
// hands to its child (game_change).
constexpr const char* SHARED_RUNNER_BLOCK_VARIABLE = "VANDREL_RUNNER_BLOCK_HANDLE";

// Early start-up. In a child runner (the variable is set) maps the block its
// parent handed over, removes its shared-memory name and the variable, and
// clears g_RunnerFirstProcess; a block that cannot be mapped ends the process
// with exit code 1. Nothing in a first process.
void SharedRunnerBlock_Init();
// For a child about to start: copies the block into a new shared-memory
// object that only this user can open, makes it the block in use and names
// it in the variable. False (logged) when none could be made.
bool SharedRunnerBlock_ExportHandle();
// Removes the variable and the exported object's name.
void SharedRunnerBlock_ClearHandle();
