// The start-up switches that the command line sets and the rest of the runner
// reads. They start at their defaults, keep their values across the passes of
// one process (a relaunch re-parses only what its new command line names) and
// are read and written on the main thread only.
#pragma once

#include <cstdint>

// The two debug-overlay window-mask bits the command line can ask for.
constexpr uint32_t DEBUG_OVERLAY_MASK_MAIN = 0x40000002;   // overlay with the main window
constexpr uint32_t DEBUG_OVERLAY_MASK_AUDIO = 0x40000010;  // the overlay's audio window

// Vertex-buffer methods ("-multivb", "-novb", "options.ini" VertexBufferMethod).
constexpr int32_t VERTEX_BUFFER_METHOD_SINGLE = 0;
constexpr int32_t VERTEX_BUFFER_METHOD_MULTIPLE = 1;
constexpr int32_t VERTEX_BUFFER_METHOD_NONE = 2;

// Which monitor the window opens on ("-monitor").
constexpr int32_t MONITOR_MODE_MAIN = 0;
constexpr int32_t MONITOR_MODE_NUMBER = 1;
constexpr int32_t MONITOR_MODE_SPAN = 2;

// Every option variable. Texts are owned tracked copies (null for none);
// replace them only through CommandLine_ReplaceText.
struct CommandLineOptions {
    char* gameDataPath = nullptr;      // "-game" (or the "data.win" probe); empty counts as none
    char* exitGamePath = nullptr;      // "-exit": game file run next in the same process

    bool headless = false;             // "-headless"
    bool debug = false;                // "-debug"
    uint32_t debugOverlayMasks[2] = {0, 0};  // "-debug", "-audiodebug"
    bool byteCodeTrace = false;        // "-trace"
    bool vmTrace = false;              // "-vmtrace"
    bool skipExtensionCalls = false;   // "-ext"
    bool showErrors = true;            // cleared by "-noerrors"
    bool codeExecution = true;         // cleared by "-oldexec"
    bool noAudio = false;              // "-noaudio"
    bool inAWindow = false;            // "-inawindow"

    bool crashDumps = false;           // "-minidump", "-fullminidump", "-headless"
    bool crashDumpsFull = false;       // "-fullminidump"
    char* crashDumpFolder = nullptr;   // "-minidumpdir"; none means the save-area prefix

    char* zqdebugPath = nullptr;       // "-zqdebugpath" (kept)
    char* dirFolder = nullptr;         // "-dir" (kept)

    bool inputRecord = false;          // "-record"
    bool inputPlayback = false;        // "-playback"
    char* inputFileName = nullptr;     // shared by "-record" and "-playback"; the later wins

    bool steam = false;                // "-steam": external_* built-ins are not registered
    bool software = false;             // "-software" (kept)
    bool intel[2] = {false, false};    // "-intel" (kept)
    bool networkDebug = false;         // "-networkdebug"
    bool vanillaGfx = false;           // "-vanillaGFX" (kept)

    char* profileDumpFile = nullptr;   // "-profiledump" file
    int32_t profileDumpInterval = 0;   // "-profiledump" seconds between dumps

    bool sleepMarginGiven = false;     // "-sleepmargin": "options.ini" no longer overrides it
    int32_t vertexBufferMethod = VERTEX_BUFFER_METHOD_SINGLE;  // "-multivb", "-novb" (kept)
    bool vertexBufferMethodGiven = false;  // "options.ini" no longer overrides it
    bool compressTextures = false;     // "-compresstextures" (kept)
    bool manualVsync = false;          // "-manualvsync" (kept)
    bool manualVsyncGiven = false;     // "options.ini" no longer sets it
    bool noDirectInput = false;        // "-nodirectinput"
    bool runTest = false;              // "-runTest" (kept)
    bool wallpaper = false;            // "-wallpaper"
    bool jsonErrors = false;           // "-jsonErrors"
    int32_t monitorMode = MONITOR_MODE_MAIN;  // "-monitor"
    int32_t monitorNumber = -1;        // "-monitor" with a number
    bool highPriority = true;          // cleared by "-normalprocesspriority"
};

// The runner's options; defaults until the command line is parsed.
extern CommandLineOptions g_CommandLineOptions;

// Replaces the owned text in *slot with a tracked copy of text (null clears
// it), freeing the earlier value.
void CommandLine_ReplaceText(char** slot, const char* text);
// Sets the game-data path (the "data.win" probe, the absolute form); null
// clears it.
void CommandLine_SetGameDataPath(const char* path);
// True when a game-data path is known (set and not empty).
bool CommandLine_HasGameDataPath();
// Frees every owned text and the argument list and puts every option back to
// its default; for shutdown at process end and for tests.
void CommandLine_ResetOptions();
