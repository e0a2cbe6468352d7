// Making and freeing member maps in tracked memory.
#include "runner/core/var_map.h"

#include "runner/core/memory_manager.h"

VarMap* VarMap_Create() {
    auto* map = static_cast<VarMap*>(MemoryManager_Alloc(sizeof(VarMap), __FILE__, __LINE__, true));
    VarMap_Init(map);
    return map;
}

void VarMap_Destroy(VarMap* map) {
    if (map == nullptr) return;
    map->Destroy();
    MemoryManager_Free(map);
}
