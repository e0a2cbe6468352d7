// The script-runtime entry points that runner/core calls itself but cannot
// link (runner/core links no runner/vm): one table, installed by VM_Init.
#pragma once

#include "runner/core/object.h"

struct RuntimeEntryHooks {
    // The standard property hooks of script structs.
    ObjectGetOwnPropertyHook getOwnProperty;
    ObjectDeletePropertyHook deleteProperty;
    ObjectDefineOwnPropertyHook defineOwnProperty;
    // The base struct prototype, made on first use.
    ZQObjectBase* (*basePrototype)();
    // The method prototype (null until the scripts are prepared).
    ZQObjectBase* (*methodPrototype)();
    // The shared prototype of instances ("[[Instance]]").
    ZQObjectBase* (*instancePrototype)();
};

// Installs the table (copied); null removes it. Main thread, at start-up.
void Core_SetRuntimeHooks(const RuntimeEntryHooks* hooks);
// The installed table (members are null where none is installed).
const RuntimeEntryHooks& Core_RuntimeHooks();
