// The game's start-up options: the build-time options of the OPTN chunk and
// the player's "options.ini" beside the game-data file. The command-line
// switches they interact with live in command_line_options.h.
#pragma once

#include <cstdint>
#include <vector>

#include "runner/gamedata/game_data_file.h"

class IniFile;

// Bits of the OPTN option word.
constexpr uint64_t OPTION_BIT_FULLSCREEN = 1ull << 0;
constexpr uint64_t OPTION_BIT_CURSOR_SHOWN = 1ull << 4;
constexpr uint64_t OPTION_BIT_ALT_ENTER = 1ull << 9;
constexpr uint64_t OPTION_BIT_PAUSE_INACTIVE = 1ull << 15;
constexpr uint64_t OPTION_BIT_ERROR_REPORT = 1ull << 21;
constexpr uint64_t OPTION_BIT_COLLISION_EDGE = 1ull << 27;
constexpr uint64_t OPTION_BIT_SANDBOX_OFF = 1ull << 28;
constexpr uint64_t OPTION_BIT_ARRAY_COPY_ON_WRITE = 1ull << 29;
constexpr uint64_t OPTION_BIT_LAX_JSON = 1ull << 30;
constexpr uint64_t OPTION_BIT_LAX_NUMBERS = 1ull << 31;
constexpr uint64_t OPTION_BIT_METHOD_SELF_OFF = 1ull << 32;
constexpr uint64_t OPTION_BIT_AUDIO_OFF = 1ull << 33;
constexpr uint64_t OPTION_BIT_INSTANCE_CHANGE = 1ull << 34;
constexpr uint64_t OPTION_BIT_PRIMITIVE_OFFSETS = 1ull << 35;
constexpr uint64_t OPTION_BIT_NETWORKING = 1ull << 36;
// The same bit also has the input read the cursor every frame.
constexpr uint64_t OPTION_BIT_READ_CURSOR = 1ull << 36;

// One entry of the options list that no runner setting takes (texts point
// into the game data; a missing text reads as the empty text).
struct GameOptionEntry {
    const char* name;
    const char* value;
};

// Orientation switches of "options.ini", in the order the display set-up
// takes them.
enum OrientationSwitch { ORIENT_LANDSCAPE, ORIENT_PORTRAIT, ORIENT_LANDSCAPE_FLIPPED, ORIENT_PORTRAIT_FLIPPED };

// The option state with its start values. Main thread.
struct GameOptions {
    bool fullscreen = false;
    bool cursorShown = true;
    bool altEnterTogglesFullscreen = true;
    uint32_t windowColour = 0xFFFFFF;
    bool pauseWhileInactive = false;
    bool errorReportSwitch = false;
    bool storedBit1 = false;
    bool storedBit3 = false;
    bool storedBit5 = false;
    bool storedBit20 = false;
    bool storedBit22 = false;
    bool strictJson = true;
    bool methodCallSelf = true;
    bool strictNumbers = true;
    bool audioSwitch = true;
    bool collisionEdgeRule = false;
    bool fileSandboxOff = false;
    bool arrayCopyOnWrite = true;
    bool instanceChangeAllowed = true;
    bool primitiveOffsetsKept = true;
    bool networkingSwitch = false;
    bool readCursorEachFrame = false;
    uint32_t drawColour = 0xFF000000;
    uint32_t defaultDrawColour = 0xFFFFFFFF;
    int32_t versionMajor = 0;
    int32_t versionMinor = 0;
    int32_t versionBuild = 0;
    int32_t versionRevision = 0;
    std::vector<GameOptionEntry> entries;
    bool orientation[4] = {false, false, false, false};  // indexed by OrientationSwitch
};

extern GameOptions g_GameOptions;

// Sets the defaults before the chunk walk: fullscreen off, no option entries,
// the stored bits and pause-while-inactive off, cursor shown, Alt+Enter on,
// window colour 0xFFFFFF.
void Options_Reset();
// Reads the OPTN chunk. False only for a layout version other than 2 (then
// nothing changes). A list that runs past the chunk or a text offset outside
// the file records an error in file.
bool Options_LoadChunk(const uint8_t* chunk, uint32_t size, GameDataFile& file);

// What the option readers need from areas above them. Start-up installs it
// (Runner_ConnectExtensions) before "options.ini" is read; a hook left null
// is a step skipped.
struct OptionsHooks {
    // The pre-graphics call a "PreGraphicsInitFile" key asks for: the
    // "|"-separated file list, the function name and the argument text.
    void (*callFileFunction)(const char* files, const char* function, const char* argument) = nullptr;
};
void Options_SetHooks(const OptionsHooks& hooks);
// The installed hooks (members null where none is installed).
const OptionsHooks& Options_Hooks();

// Reads "options.ini" (null when there is none): Options_ReadIniWindows, then
// the [DEFAULT] orientation, Debug and Trace keys.
void Options_ReadIniDefault(const IniFile* ini);
// The pre-graphics initialisation pass over every section, then the
// [Windows] keys. Nothing without a file.
void Options_ReadIniWindows(const IniFile* ini);

// Reads a decimal integer as atoi does (leading blanks, a sign, digits), but
// values beyond the int32 range are clamped instead of undefined.
int32_t Options_ParseInt(const char* text);
