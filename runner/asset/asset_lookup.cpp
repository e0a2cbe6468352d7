// The asset tables of every kind behind one lookup: names, existence, the
// name search in its fixed order and the reference values of assets.
#include "runner/asset/asset_lookup.h"

#include <cstdint>
#include <cstring>

#include "runner/core/reference.h"
#include "runner/core/value_hooks.h"
#include "runner/vm/function_registry.h"

namespace {

// Answers questions about assets of every kind by dispatching through one table of function
// pointers per kind. Subsystems install their hooks with Asset_SetTable; until then a slot holds
// only null members and its kind behaves as empty. The small Table helpers check null hooks and
// ranges, and the public functions reach names, counts and searches through them. Script assets
// share their kind with the built-in functions, so an index is split at ASSET_SCRIPT_ID_BASE: the
// script table above it, the function registry below it.
AssetTable g_tables[ASSET_KIND_COUNT] = {};

// The text name of each kind, as messages show it; the tile-map kind has none.
const char* const kKindNames[ASSET_KIND_COUNT] = {
    "object",   "sprite", "sound",    "room",            "path",            "script",  "font",
    "timeline", "shader", "sequence", "animation curve", "particle system", "unknown", "tile set",
};

// The kinds searched before the built-in registry, then the ones after it.
constexpr AssetKind kBeforeBuiltins[] = {ASSET_OBJECT, ASSET_SPRITE, ASSET_SOUND,    ASSET_TILESET,
                                         ASSET_PATH,   ASSET_FONT,   ASSET_TIMELINE, ASSET_SCRIPT};
// A room or shader that shares its name with a registered built-in is hidden by it, because these
// kinds are tried only after the registry.
constexpr AssetKind kAfterBuiltins[] = {ASSET_ROOM, ASSET_SHADER, ASSET_SEQUENCE, ASSET_ANIMCURVE,
                                        ASSET_PARTICLE_SYSTEM};

constexpr char kInternalObjectPrefix[] = "__ZQInternalObject__";

// Guards every access to g_tables by a caller's kind: codes such as -1 or 14 can come straight
// from script arguments and would index outside the array.
bool HasTable(AssetKind kind) { return kind >= 0 && kind < ASSET_KIND_COUNT && kind != ASSET_TILEMAP; }

// Indexes g_tables without a check, so the kind must already have passed HasTable or be a
// constant. A negative count is treated as an empty table.
int32_t TableCount(AssetKind kind) {
    const AssetTable& table = g_tables[kind];
    if (table.count == nullptr) return 0;
    const int32_t count = table.count();
    return count > 0 ? count : 0;
}

// The name in a slot of a kind's own table, with the range checked here so
// that the tables need not.
const char* TableName(AssetKind kind, int32_t index) {
    const AssetTable& table = g_tables[kind];
    if (index < 0 || table.nameOf == nullptr || index >= TableCount(kind)) return nullptr;
    return table.nameOf(index);
}

int32_t TableIndex(AssetKind kind, const char* name) {
    const AssetTable& table = g_tables[kind];
    if (table.indexOf == nullptr) return -1;
    const int32_t index = table.indexOf(name);
    // Folds any negative answer of a hook into -1.
    return index >= 0 ? index : -1;
}

// The first registered built-in of that name, scanned from the first entry.
int32_t FindBuiltin(const char* name) {
    const int32_t count = Function_Count();
    for (int32_t i = 0; i < count; ++i) {
        const char* entryName = nullptr;
        BuiltinFunction function = nullptr;
        int32_t argc = 0;
        if (Function_GetInfo(i, &entryName, &function, &argc) && entryName != nullptr &&
            std::strcmp(entryName, name) == 0) {
            return i;
        }
    }
    return -1;
}

const char* BuiltinName(int32_t index) {
    const char* name = nullptr;
    BuiltinFunction function = nullptr;
    int32_t argc = 0;
    return Function_GetInfo(index, &name, &function, &argc) ? name : nullptr;
}

}  // namespace

void Asset_SetTable(AssetKind kind, const AssetTable* table) {
    if (!HasTable(kind)) return;
    // The struct is copied, so the caller's own may be a temporary. Null puts back the empty
    // table.
    g_tables[kind] = table != nullptr ? *table : AssetTable{};
}

const AssetTable* Asset_GetTable(AssetKind kind) { return HasTable(kind) ? &g_tables[kind] : nullptr; }

void Asset_ClearTables() {
    for (AssetTable& table : g_tables) table = AssetTable{};
}

const char* Asset_GetName(int32_t index, AssetKind kind) {
    if (index < 0 || !HasTable(kind)) return nullptr;
    if (kind == ASSET_SCRIPT) {
        // Index 100003 names slot 3 of the script table, while index 42 names entry 42 of the
        // function registry.
        if (index >= ASSET_SCRIPT_ID_BASE) return TableName(kind, index - ASSET_SCRIPT_ID_BASE);
        return BuiltinName(index);
    }
    return TableName(kind, index);
}

int32_t Asset_FindByName(const char* name, AssetKind* kind) {
    if (name == nullptr) return -1;
    for (AssetKind k : kBeforeBuiltins) {
        const int32_t index = TableIndex(k, name);
        // A script position past the id range cannot be named by an id.
        if (index < 0 || (k == ASSET_SCRIPT && index > INT32_MAX - ASSET_SCRIPT_ID_BASE)) continue;
        *kind = k;
        // The table answers a position; script position 7 leaves here as id 100007, which
        // Asset_GetName turns back into slot 7.
        return k == ASSET_SCRIPT ? ASSET_SCRIPT_ID_BASE + index : index;
    }
    // Names of the form "@@...@@" are internal and never resolve to a built-in.
    if (!(name[0] == '@' && name[1] == '@')) {
        const int32_t index = FindBuiltin(name);
        if (index >= 0) {
            *kind = ASSET_SCRIPT;
            return index;
        }
    }
    for (AssetKind k : kAfterBuiltins) {
        const int32_t index = TableIndex(k, name);
        if (index < 0) continue;
        *kind = k;
        return index;
    }
    return -1;
}

const char* Asset_KindName(AssetKind kind) {
    if (kind < 0 || kind >= ASSET_KIND_COUNT) return "unknown";
    return kKindNames[kind];
}

// Overwrites the storage without releasing what it held. Sprite 5 becomes type 0x1000001 with
// index 5.
void Asset_InitRef(RValue* value, int32_t index, AssetKind kind) {
    value->v64 = RValue_MakeRef(Asset_RefType(kind), static_cast<uint32_t>(index));
    value->kind = VALUE_REF;
}

int32_t Asset_FromRef(const RValue* value, AssetKind* kind) {
    if (RValue_Kind(value) != VALUE_REF) return -1;
    const uint32_t type = RValue_RefType(value);
    if (type < REF_ASSET_BASE || type >= REF_ASSET_BASE + ASSET_KIND_COUNT) return -1;
    *kind = static_cast<AssetKind>(type - REF_ASSET_BASE);
    return RValue_RefIndex(value);
}

void Asset_RefFromName(const char* name, RValue* result) {
    // The -1 is written first so that a name found nowhere still leaves a complete value.
    RValue_InitReal(result, -1.0);
    AssetKind kind = -1;
    const int32_t index = Asset_FindByName(name, &kind);
    if (index >= 0) Asset_InitRef(result, index, kind);
}

std::vector<int32_t> Asset_CollectIds(AssetKind kind) {
    std::vector<int32_t> ids;
    if (!HasTable(kind)) return ids;
    // A collect hook replaces the walk entirely, so its ids get no name test here.
    if (g_tables[kind].collect != nullptr) {
        g_tables[kind].collect(ids);
        return ids;
    }
    const int32_t count = TableCount(kind);
    if (kind == ASSET_SCRIPT) {
        ids.reserve(static_cast<size_t>(count));
        // The second bound stops before ASSET_SCRIPT_ID_BASE + i could overflow a signed 32-bit
        // integer.
        for (int32_t i = 0; i < count && i <= INT32_MAX - ASSET_SCRIPT_ID_BASE; ++i) {
            ids.push_back(ASSET_SCRIPT_ID_BASE + i);
        }
        return ids;
    }
    for (int32_t i = 0; i < count; ++i) {
        const char* name = TableName(kind, i);
        if (name == nullptr) continue;
        // sizeof counts the terminating zero, so one is subtracted to compare just the 20
        // characters of the prefix.
        if (kind == ASSET_OBJECT && std::strncmp(name, kInternalObjectPrefix, sizeof kInternalObjectPrefix - 1) == 0) {
            continue;
        }
        ids.push_back(i);
    }
    return ids;
}

void Asset_InstallValueHooks() {
    // Starts from the hooks already installed and changes one member, so the others survive the
    // call to Value_SetHooks.
    ValueHooks hooks = Value_Hooks();
    hooks.assetName = Asset_GetName;
    Value_SetHooks(&hooks);
}
