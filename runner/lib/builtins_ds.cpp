// The data-structure family's registration and the helpers its files share.
#include "runner/lib/builtins_ds.h"

#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/data/ds_stream.h"
#include "runner/core/shared_string.h"
#include "runner/lib/builtins_ds_support.h"
#include "runner/lib/ds_map_secure.h"
#include "runner/vm/function_registry.h"

// Turns the text a container wrote into a script result and registers the whole data-structure
// family.
void Ds_SetTextResult(RValue& result, char* text, const char* name) {
    if (text == nullptr) {
        Core_RaiseError("%s :: the text would take more than %lld bytes of records", name,
                        static_cast<long long>(DS_WRITE_MAX_BYTES));
        return;
    }
    Value_SetString(&result, text);
    // The text belongs to this call, so it is freed here once the result is set; callers must not
    // free it again.
    MemoryManager_Free(text);
}

// argc is tested first, so leaving out the third argument means false and it is never read.
bool Ds_LegacyArgument(int argc, const RValue* args) { return argc > 2 && Arg_GetInt32(args, argc, 2) > 0; }

void Builtins_DS_Register() {
    Function_Add("ds_set_precision", F_DsSetPrecision, 1);
    Function_Add("ds_exists", F_DsExists, 2);
    Builtins_DsStack_Register();
    Builtins_DsQueue_Register();
    Builtins_DsList_Register();
    Builtins_DsMap_Register();
    Builtins_DsMapSecure_Register();
    Builtins_DsPriority_Register();
    Builtins_DsGrid_Register();
}
