// The game-identity and folder variables over the game-data header, the
// save area, the working, temporary and cache folders and the program folder.
#include "runner/app/builtin_variables_game.h"

#include "runner/app/process_services.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/data/file_support.h"
#include "runner/gamedata/game_file.h"
#include "runner/gamedata/save_area.h"
#include "runner/vm/builtin_variables.h"

namespace {

bool Text(RValue* result, const char* text) {
    Value_SetString(result, text);
    return true;
}

// Frees the value result held before the path is written; Text makes no such call and hands result
// straight to Value_SetString.
bool Directory(RValue* result, const char* path) {
    RValue_Free(result);
    Value_SetDirectoryString(result, path);
    return true;
}

// A folder that may not exist reads as undefined.
bool OptionalFolder(RValue* result, const char* path) {
    // Only a null path counts as missing: an empty one still reads as a string. The old value is
    // freed before undefined is written over it.
    if (path != nullptr) return Text(result, path);
    RValue_Free(result);
    RValue_InitUndefined(result);
    return true;
}

// The getters ask their source again each time they run and keep no copy, so a script reads the
// header or folder as it is then.
bool GetGameId(ZQObjectBase*, int32_t, RValue* r) {
    RValue_AssignReal(r, GameFile_Header().gameId);
    return true;
}
bool GetDisplayName(ZQObjectBase*, int32_t, RValue* r) { return Text(r, GameFile_Header().displayName); }
bool GetProjectName(ZQObjectBase*, int32_t, RValue* r) { return Text(r, GameFile_Header().name); }
bool GetSaveId(ZQObjectBase*, int32_t, RValue* r) { return Directory(r, Platform_GetSaveDirectory()); }
bool GetWorkingDirectory(ZQObjectBase*, int32_t, RValue* r) { return Directory(r, WorkingDirectory_Get()); }
// This and the cache folder go through OptionalFolder, so a path that is present is stored by Text
// and not by Directory as for the other folders.
bool GetTempDirectory(ZQObjectBase*, int32_t, RValue* r) { return OptionalFolder(r, TempDirectory_Get()); }
bool GetCacheDirectory(ZQObjectBase*, int32_t, RValue* r) { return OptionalFolder(r, CacheDirectory_Get()); }
bool GetProgramDirectory(ZQObjectBase*, int32_t, RValue* r) { return Directory(r, Platform_GetExecutableFolder()); }

}  // namespace

// The null third argument stands where a setter would go, which leaves these variables without
// one. Keep the calls in this order.
void Runner_RegisterGameIdentityVariables() {
    Variable_BuiltIn_Add("game_id", GetGameId, nullptr);
    Variable_BuiltIn_Add("game_display_name", GetDisplayName, nullptr);
    Variable_BuiltIn_Add("game_project_name", GetProjectName, nullptr);
    Variable_BuiltIn_Add("game_save_id", GetSaveId, nullptr);
    Variable_BuiltIn_Add("working_directory", GetWorkingDirectory, nullptr);
    Variable_BuiltIn_Add("temp_directory", GetTempDirectory, nullptr);
    Variable_BuiltIn_Add("cache_directory", GetCacheDirectory, nullptr);
    Variable_BuiltIn_Add("program_directory", GetProgramDirectory, nullptr);
}
