// The table of script-runtime entry points runner/core calls.
#include "runner/core/runtime_hooks.h"

namespace {

RuntimeEntryHooks g_runtimeHooks{};

}  // namespace

void Core_SetRuntimeHooks(const RuntimeEntryHooks* hooks) {
    g_runtimeHooks = hooks != nullptr ? *hooks : RuntimeEntryHooks{};
}

const RuntimeEntryHooks& Core_RuntimeHooks() { return g_runtimeHooks; }
