// Storage of the hooks through which the value layer reaches the layers above.
#include "runner/core/value_hooks.h"

namespace {

// Zero-initialised, so each hook is null until Value_SetHooks runs; users test a member before
// calling it.
ValueHooks g_hooks{};

}  // namespace

void Value_SetHooks(const ValueHooks* hooks) {
    g_hooks = hooks != nullptr ? *hooks : ValueHooks{};
}

const ValueHooks& Value_Hooks() {
    return g_hooks;
}

int32_t Value_ObjectKind(const ZQObjectBase* object) {
    if (object == nullptr || g_hooks.objectKind == nullptr) return OBJECT_KIND_STRUCT;
    return g_hooks.objectKind(object);
}

bool Value_IsInstance(const ZQObjectBase* object) {
    // False for every object while no objectKind hook is installed, so numeric conversions then
    // raise an error for objects.
    return object != nullptr && Value_ObjectKind(object) == OBJECT_KIND_INSTANCE;
}

const char* Value_CurrentFunctionName() {
    const char* name =
        g_hooks.currentFunctionName != nullptr ? g_hooks.currentFunctionName() : nullptr;
    return name != nullptr ? name : "Unknown Function";
}
