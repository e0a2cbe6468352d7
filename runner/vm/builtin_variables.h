// The built-in variable registry: the names that scripts use like variables
// but whose values live in the runner, each with a getter, an optional setter
// and an index (its registration position, which is its slot id). The
// instance variables are registered first, so every index below the first
// global index is an instance variable. Main thread; written at start-up only.
#pragma once

#include <cstdint>

struct RValue;
struct ZQObjectBase;

// Number of entries the table holds.
constexpr int32_t BUILTIN_VARIABLE_CAPACITY = 500;

// A getter: result is unset on entry; false only after raising an error.
// arrayIndex is the index in brackets, or ARRAY_NO_INDEX for the whole value.
using BuiltinVariableGetter = bool (*)(ZQObjectBase* self, int32_t arrayIndex, RValue* result);
// A setter; false only after raising an error.
using BuiltinVariableSetter = bool (*)(ZQObjectBase* self, int32_t arrayIndex, const RValue* value);

struct BuiltinVariable {
    char* name = nullptr;  // the entry's own copy
    BuiltinVariableGetter getter = nullptr;
    BuiltinVariableSetter setter = nullptr;
    uint8_t settable = 0;  // 1 exactly when a setter is present
};

// The areas above the script runtime register their variables through these,
// called by Variable_BuiltIn_Init at their place in the registration order.
// Any may be null (the area has none registered yet).
struct BuiltinVariableRegistrars {
    void (*instance)();          // every instance variable; runs first
    void (*scoreAndCaptions)();  // score, lives, health, show_*, caption_*
    void (*gameIdentity)();      // game_id ... program_directory
    void (*input)();             // mouse_*, keyboard_*, cursor_sprite
    void (*graphicsAndAudio)();  // application_surface, font_texture_page_size, audio_bus_main
    void (*os)();                // os_type ... browser_height
    void (*rollback)();          // rollback_* (read-only)
    void (*wallpaper)();         // the live-wallpaper variables
};
// Installs the registrars (copied); null removes them. Before Variable_BuiltIn_Init.
void Variable_BuiltIn_SetRegistrars(const BuiltinVariableRegistrars* registrars);
// The installed registrars (members null where none is installed).
const BuiltinVariableRegistrars& Variable_BuiltIn_Registrars();

// Creates the name map, clears the table and registers the instance and then
// the global variables. Installs the registry as the variable-name tables'
// built-in lookup. Once per run, during early start-up.
void Variable_BuiltIn_Init();
// Registers one variable at the next index. A 501st is shown as
// "INTERNAL ERROR: Adding too many variables" and dropped. The name is
// copied for the entry; the map keys on the caller's text (a literal).
// The flag is not used.
void Variable_BuiltIn_Add(const char* name, BuiltinVariableGetter getter,
                          BuiltinVariableSetter setter, bool unused = false);
// Index of a name, or -1.
int32_t Variable_BuiltIn_Find(const char* name);
// Name of an index; "<unknown built-in variable>" outside the table.
const char* Variable_BuiltIn_GetName(int32_t index);
// Number of registered entries.
int32_t Variable_BuiltIn_Count();
// The entry of an index, or null outside the table.
const BuiltinVariable* Variable_BuiltIn_Entry(int32_t index);
// The first global index: the number of instance variables.
int32_t Variable_BuiltIn_FirstGlobal();
// Registers the global variables in their fixed order (the areas' registrars
// at their places). Called by Variable_BuiltIn_Init.
void Variable_BuiltIn_RegisterGlobals();
// Frees the entries' names, empties the table and the map, and frees the
// global-slot flags. Shutdown.
void Variable_BuiltIn_Free();

// How the "too many variables" message is shown (a message box at run time);
// null logs it.
void Variable_BuiltIn_SetMessageBox(void (*show)(const char* text));
// The installed message box, or null.
using MessageBoxHook = void (*)(const char* text);
MessageBoxHook Variable_BuiltIn_MessageBox();

// Sets value (raw storage) to a string copy of path, with a backslash added
// when the path does not end in '/' or '\'.
void Value_SetDirectoryString(RValue* value, const char* path);
// Takes the folder of the game-data path as the working directory, once:
// everything up to and including its last '/' (else its last '\'), or the
// empty text for a path without separators.
void WorkingDirectory_Init(const char* gameDataPath);
// The working directory ("" before WorkingDirectory_Init).
const char* WorkingDirectory_Get();
// Forgets the working directory (a new run computes it again).
void WorkingDirectory_Reset();

// Rounding of built-in setters: to the nearest integer, ties to even.
int32_t BuiltinVariable_Round(const RValue* value);
// A flag from a value: its rounded value is above 0.5.
bool BuiltinVariable_Flag(const RValue* value);
