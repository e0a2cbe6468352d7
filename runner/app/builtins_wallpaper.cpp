// The live-wallpaper built-ins and variables over the wallpaper state
// (wallpaper_config.h).
#include "runner/app/builtins_wallpaper.h"

#include "runner/app/builtin_families.h"
#include "runner/app/wallpaper_config.h"
#include "runner/core/arguments.h"
#include "runner/core/builtin_row.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/function_registry.h"

namespace {

void F_SetConfig(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // A call without an argument passes null rather than reading args[0], which wouldn't be there.
    Wallpaper_SetConfig(argc > 0 ? &args[0] : nullptr);
}

void F_SetSubscriptions(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // Outside wallpaper mode the call ends before its argument is checked, so even a wrong one
    // raises nothing.
    if (!g_CommandLineOptions.wallpaper) return;
    // The array it returns isn't used: the call is there to check the argument before the value
    // itself is handed on.
    Arg_GetArray(args, argc, 0, false);
    Wallpaper_SetSubscriptions(&args[0]);
}

const BuiltinRow kRows[] = {
    {"wallpaper_set_config", 1, F_SetConfig},
    {"wallpaper_set_subscriptions", 1, F_SetSubscriptions},
};

// The wallpaper state's own success or failure is passed on as the getter's answer.
bool GetConfig(ZQObjectBase*, int32_t, RValue* result) { return Wallpaper_GetConfig(result); }

bool GetSubscriptionData(ZQObjectBase*, int32_t, RValue* result) {
    return Wallpaper_GetSubscriptionData(result);
}

}  // namespace

void Function_Wallpaper_Register() {
    for (const BuiltinRow& row : kRows) Function_Add(row.name, row.function, row.argc);
}

void Wallpaper_RegisterVariables() {
    // With null in the setter's place, scripts can read both variables but not assign them; the
    // configuration is changed through wallpaper_set_config.
    Variable_BuiltIn_Add("wallpaper_config", GetConfig, nullptr);
    Variable_BuiltIn_Add("wallpaper_subscription_data", GetSubscriptionData, nullptr);
}
