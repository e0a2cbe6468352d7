// The native side of extension calls: loading the shared libraries that
// extension files and external_define name, defining their functions in
// one table and calling them. Libraries are looked up in the program folder
// only (never the save area, which the game can write), then by the name as
// given when it is a bare file name, which the system's library path
// resolves. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct CInstance;
struct RValue;

constexpr int32_t DLL_MAX_ARGUMENTS = 16;
// More arguments than this must all be reals.
constexpr int32_t DLL_MAX_MIXED_ARGUMENTS = 4;
// The names the initialise entry a library may export is looked up under,
// in order: C++'s (its three forms differ only in their result type, which
// g++'s names do not encode), then the plain name a C library exports.
constexpr const char* kExtensionInitialiseEntries[] = {"_Z21ZQExtensionInitialisePK17ZQRunnerInterfacem",
                                                       "ZQExtensionInitialise"};

// How a function was found: under its plain name, its decorated name
// ("_name@bytes") or the native value signature.
enum DllCallKind : int32_t {
    DLL_CALL_PLAIN = 0,
    DLL_CALL_DECORATED = 1,
    DLL_CALL_VALUE = 2,
};

// One defined function. Records live for the run; external_free only takes
// their library.
struct DLL_RFunction {
    std::string path;
    void* module = nullptr;
    std::string name;
    void* address = nullptr;
    int32_t callKind = DLL_CALL_PLAIN;
    int32_t argCount = 0;
    int32_t argKinds[DLL_MAX_ARGUMENTS] = {};  // 0 real, else string
    int32_t resultKind = 0;                    // 0 real, 1 string
};

// The path a library name is loaded from: the program folder's file when it
// holds one; else the name itself when it is a bare file name; else "". A
// name that is absolute or steps out with ".." gives "".
std::string DLL_ResolvePath(const char* name);

// Loads the library a name gives (also under the ".so" name patterns of its
// stem), reusing a library already loaded from the same path; writes the
// resolved path into outPath (truncated to size). Null, after printing why,
// when nothing loads or in live-wallpaper mode.
void* DLL_Load(const char* name, char* outPath, size_t size);
// Defines function name of a loaded library: the index of its record (a
// record of the same path and name is reused), or -1 after printing why.
// kinds may be null (then nothing is printed for a name not found). A name
// holding "RegisterCallbacks" is called at once with the runner's event and
// ds_map functions.
int32_t DLL_Define(void* module, const char* path, const char* name, int32_t hint, int32_t argc,
                   const int32_t* kinds, bool returnsString);
// DLL_Load, then DLL_Define.
int32_t DLL_DefineByName(const char* library, const char* name, int32_t hint, int32_t argc, const int32_t* kinds,
                         bool returnsString);
// The record of an index, or null outside the table.
const DLL_RFunction* DLL_GetFunction(int32_t index);
// The number of records.
int32_t DLL_FunctionCount();
// Releases the library a name resolves to; every record of its path keeps
// no library, so its calls do nothing from then on.
void DLL_Free(const char* library);
// Releases every library and empties the table (the run's end).
void DLL_FreeAll();

// Calls function index with the arguments (borrowed) into result: real 0
// unless the call is made; nothing is called under "-ext", for an index
// without a library, or for an argument count other than the definition's.
void Extension_CallNative(CInstance* self, CInstance* other, int32_t index, int32_t argc, RValue* args,
                          RValue* result);

// The pre-graphics call: the first file of the "|"-separated list that the
// program folder holds is loaded and its function called with the argument
// text. Prints why and calls nothing when no file is there, it does not
// load or lacks the function.
void Extension_CallFileFunction(const char* files, const char* function, const char* argument);
