// The gamepad mapping database: per controller model, which raw axis,
// button or hat bit of a DirectInput device is which standard input, in the
// mapping-string format of SDL's game controller database (GUID, name, then
// input:binding fields, separated by commas). Filled at start-up from the
// built-in table, "gamecontrollerdb.txt" and "SDL_GAMECONTROLLERCONFIG";
// later entries hide earlier ones with the same GUID and platform. Main
// thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The standard inputs by number, as mapping strings name them.
enum GamepadInput : int32_t {
    GAMEPAD_INPUT_A = 0,
    GAMEPAD_INPUT_B = 1,
    GAMEPAD_INPUT_X = 2,
    GAMEPAD_INPUT_Y = 3,
    GAMEPAD_INPUT_LEFTSHOULDER = 4,
    GAMEPAD_INPUT_RIGHTSHOULDER = 5,
    GAMEPAD_INPUT_LEFTTRIGGER = 6,
    GAMEPAD_INPUT_RIGHTTRIGGER = 7,
    GAMEPAD_INPUT_GUIDE = 8,
    GAMEPAD_INPUT_START = 9,
    GAMEPAD_INPUT_LEFTSTICK = 10,
    GAMEPAD_INPUT_RIGHTSTICK = 11,
    GAMEPAD_INPUT_DPUP = 12,
    GAMEPAD_INPUT_DPDOWN = 13,
    GAMEPAD_INPUT_DPLEFT = 14,
    GAMEPAD_INPUT_DPRIGHT = 15,
    GAMEPAD_INPUT_LEFTX = 16,
    GAMEPAD_INPUT_LEFTX_POSITIVE = 17,
    GAMEPAD_INPUT_LEFTX_NEGATIVE = 18,
    GAMEPAD_INPUT_LEFTY = 19,
    GAMEPAD_INPUT_LEFTY_POSITIVE = 20,
    GAMEPAD_INPUT_LEFTY_NEGATIVE = 21,
    GAMEPAD_INPUT_RIGHTX = 22,
    GAMEPAD_INPUT_RIGHTX_POSITIVE = 23,
    GAMEPAD_INPUT_RIGHTX_NEGATIVE = 24,
    GAMEPAD_INPUT_RIGHTY = 25,
    GAMEPAD_INPUT_RIGHTY_POSITIVE = 26,
    GAMEPAD_INPUT_RIGHTY_NEGATIVE = 27,
    GAMEPAD_INPUT_BACK = 28,
    GAMEPAD_INPUT_MISC1 = 29,
    GAMEPAD_INPUT_MISC2 = 30,
    GAMEPAD_INPUT_MISC3 = 31,
    GAMEPAD_INPUT_MISC4 = 32,
    GAMEPAD_INPUT_PADDLE1 = 33,
    GAMEPAD_INPUT_PADDLE2 = 34,
    GAMEPAD_INPUT_PADDLE3 = 35,
    GAMEPAD_INPUT_PADDLE4 = 36,
    GAMEPAD_INPUT_TOUCHPAD = 37,
    GAMEPAD_INPUT_MISC5 = 38,
    GAMEPAD_INPUT_MISC6 = 39,
    GAMEPAD_INPUT_COUNT = 40,
};

// The name of a standard input in mapping strings ("a", "+leftx", ...), or
// null outside 0..39.
const char* GamepadInput_Name(int32_t input);

// The platforms an entry can be filed under.
enum GamepadPlatform : int32_t {
    GAMEPAD_PLATFORM_WINDOWS = 0,
    GAMEPAD_PLATFORM_MAC = 1,
    GAMEPAD_PLATFORM_ANDROID = 4,
    GAMEPAD_PLATFORM_LINUX = 6,
};

// What a binding reads.
enum GamepadBindingKind : int32_t {
    GAMEPAD_BIND_NONE = 0,
    GAMEPAD_BIND_AXIS = 1,
    GAMEPAD_BIND_BUTTON = 2,
    GAMEPAD_BIND_HAT = 3,
};

// Binding flags: the value was written with '+' or '-', the axis is inverted.
constexpr int32_t GAMEPAD_BIND_POSITIVE = 1;
constexpr int32_t GAMEPAD_BIND_NEGATIVE = 2;
constexpr int32_t GAMEPAD_BIND_INVERTED = 4;

// One standard input's source: a raw axis, button or hat (with its
// direction bits: 1 up, 2 right, 4 down, 8 left).
struct GamepadBinding {
    int32_t kind = GAMEPAD_BIND_NONE;
    int32_t index = -1;
    int32_t hatMask = -1;
    int32_t flags = 0;
};

// One controller model's entry.
struct GamepadMapping {
    // A new entry: both texts copied, filed under this system's OS type,
    // owned by no database, every binding unbound.
    GamepadMapping(std::string_view guid, std::string_view name);
    ~GamepadMapping();
    GamepadMapping(const GamepadMapping&) = delete;
    GamepadMapping& operator=(const GamepadMapping&) = delete;

    // The entry as a mapping string: GUID, name, platform, then every bound
    // input in input-number order, each field followed by a comma.
    std::string ToString() const;

    // The next entry of the database list (newest first).
    std::unique_ptr<GamepadMapping> next;
    std::string guid;
    std::string name;
    int32_t platform = GAMEPAD_PLATFORM_WINDOWS;
    // Set for entries of the database, which pads share and never free.
    bool ownedByDatabase = false;
    GamepadBinding bindings[GAMEPAD_INPUT_COUNT];
};

// Parses one mapping string into a new entry the caller owns; null when the
// text has fewer than two commas ("guid,name,..." at the least).
std::unique_ptr<GamepadMapping> GamepadMapping_Parse(std::string_view text);

// Parses a text of many lines (ending at CR or LF; empty lines and lines
// starting with '#' skipped) and puts every entry at the head of the
// database. A line that gives no entry logs "Unable to parse mapping string
// - %s\n". Answers the number added (0 for a null text). The entries a text
// may add are held in proportion to its length: past that the rest is
// refused with a log line.
int32_t GamepadMapping_AddFromText(const char* text, size_t length);
// The same for a null-terminated array of mapping strings.
int32_t GamepadMapping_AddFromTable(const char* const* table);
// Reads the named file from the save area, else from the program folder, and
// adds its lines as GamepadMapping_AddFromText does; 0 when neither has it.
int32_t GamepadMapping_AddFromFile(const char* name);
// Puts a parsed entry at the head of the database (as a file's entry).
void GamepadMapping_AddEntry(std::unique_ptr<GamepadMapping> entry);

// The newest database entry filed under this system's OS type whose GUID
// text equals the 16 bytes as 32 lower-case hexadecimal digits (or the text
// given), ignoring case; null when none.
const GamepadMapping* GamepadMapping_Find(const uint8_t guid[16]);
const GamepadMapping* GamepadMapping_Find(std::string_view guidText);
// The 16 bytes as 32 lower-case hexadecimal digits, two per byte in order.
std::string GamepadMapping_GuidText(const uint8_t guid[16]);
// The number of database entries.
int32_t GamepadMapping_Count();
// The newest database entry (follow `next` for the rest), or null.
const GamepadMapping* GamepadMapping_First();
// Drops every database entry. Only while no pad holds one: the fuzz targets
// and tests that need a database of their own.
void GamepadMapping_Clear();

// Clear the flag array of the size, then set the flag of every raw axis
// (or button) index the entry binds inside it.
void GamepadMapping_MarkAxes(const GamepadMapping* entry, uint8_t* flags, int32_t size);
void GamepadMapping_MarkButtons(const GamepadMapping* entry, uint8_t* flags, int32_t size);

// The value of one standard input computed from a device's raw values:
// sticks -1..1, everything else 0..1; 0 for an input of 40 or more or one
// that is not bound.
float getMappedPadValueForMappingInput(const GamepadMapping* entry, int32_t input, const float* axes,
                                       int32_t axisCount, const float* buttons, int32_t buttonCount,
                                       const int32_t* hats, int32_t hatCount);

// The built-in table of mapping strings, null-terminated.
extern const char* const g_GamepadMappingTable[];

// Start-up loading, while the built-ins are registered: the built-in table,
// then "gamecontrollerdb.txt" (save area, then program folder), then the
// environment variable "SDL_GAMECONTROLLERCONFIG".
void GamepadMapping_LoadAtStartUp();
