// Calls of extension functions by id, and the passes that run each
// extension file's initialisation function when the game starts and its
// finalisation function when it ends. Main thread.
#pragma once

#include <cstdint>

struct CInstance;
struct RValue;

// Calls extension function id (0 to H) with the arguments (borrowed): true
// when its kind is native and the native call was made; false, with the
// result untouched, for any other id or kind.
bool Extension_Call(CInstance* self, CInstance* other, int32_t id, int32_t argc, RValue* args, RValue* result);
// Extension_Call for a callable id (500000 + the function id).
bool Extension_CallById(CInstance* self, CInstance* other, int32_t callableId, int32_t argc, RValue* args,
                        RValue* result);

// Runs the initialisation function of every file of every package, in
// order, each with a scratch instance of the internal object as self and
// other. The name is looked up first as the script "vnl_Script_<name>",
// then as a function of the package. Raises "Could not locate
// initialization function %s" for a name that is neither, or the script's
// error for a script that fails, and stops there with false. With "-ext"
// nothing is called. True when every function ran.
bool Extension_Initialize();
// The same with the finalisation functions, each with a scratch instance of
// object 0 that is let go after its call; the message is "Could not locate
// finalization function %s".
bool Extension_Finalize();
