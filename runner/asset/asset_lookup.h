// One view over every asset of the game: asset kinds, asset reference values,
// names by kind and index, and the lookup of a name across all kinds in one
// fixed order. Each asset subsystem keeps its own table and reaches this view
// through the small table hooks below. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "runner/core/rvalue.h"

// An asset kind; asset reference values carry 0x1000000 plus the kind as type.
using AssetKind = int32_t;
constexpr AssetKind ASSET_OBJECT = 0;
constexpr AssetKind ASSET_SPRITE = 1;
constexpr AssetKind ASSET_SOUND = 2;
constexpr AssetKind ASSET_ROOM = 3;
constexpr AssetKind ASSET_PATH = 4;
constexpr AssetKind ASSET_SCRIPT = 5;  // scripts (100000 + position) and built-ins (registry index)
constexpr AssetKind ASSET_FONT = 6;
constexpr AssetKind ASSET_TIMELINE = 7;
constexpr AssetKind ASSET_SHADER = 8;
constexpr AssetKind ASSET_SEQUENCE = 9;
constexpr AssetKind ASSET_ANIMCURVE = 10;
constexpr AssetKind ASSET_PARTICLE_SYSTEM = 11;
constexpr AssetKind ASSET_TILEMAP = 12;  // has no names, no lookup and no id list
constexpr AssetKind ASSET_TILESET = 13;
// Number of asset kinds (0 to 13).
constexpr int32_t ASSET_KIND_COUNT = 14;

// Script asset indices start here; below it, kind 5 names a built-in.
constexpr int32_t ASSET_SCRIPT_ID_BASE = 100000;

// How the lookup reaches one kind's table. Any member may be null: the kind
// then has no assets. Indices run from 0 to count - 1; for scripts they are
// positions in the script table (the lookup adds ASSET_SCRIPT_ID_BASE), for
// particle-system assets they are the records' ids.
struct AssetTable {
    // Number of slots in the table.
    int32_t (*count)();
    // The name of the asset in a slot (0 <= index < count), or null for an
    // empty slot. The text stays owned by the table.
    const char* (*nameOf)(int32_t index);
    // The index of the first asset answering to the name by the table's own
    // matching (exact text; sprites by name hash; scripts by plain or compiled
    // name), or -1.
    int32_t (*indexOf)(const char* name);
    // Every asset index of the kind in its own order, for kinds whose
    // indices do not all come from 0 to count - 1 (sounds: buffer sounds,
    // queues and streams from 100000 up). Null: the slots are walked.
    void (*collect)(std::vector<int32_t>& ids);
};

// Installs (copied) or removes (null) the table of a kind. Kind 12 and codes
// outside 0 to 13 take no table. Start-up, by each asset subsystem.
void Asset_SetTable(AssetKind kind, const AssetTable* table);
// Removes every installed table (shutdown, tests).
void Asset_ClearTables();
// The installed table of a kind (members null where none is installed); null
// for kind 12 and codes outside 0 to 13.
const AssetTable* Asset_GetTable(AssetKind kind);

// The asset's name, or null for a negative index, a missing asset or a kind
// without names. Kind 5 names a script from ASSET_SCRIPT_ID_BASE up and a
// registered built-in below it.
const char* Asset_GetName(int32_t index, AssetKind kind);
// The index of the first asset of that exact name over the kinds in lookup
// order (objects, sprites, sounds, tile sets, paths, fonts, time lines,
// scripts, built-ins, rooms, shaders, sequences, animation curves, particle
// systems), with its kind through *kind; -1 with *kind untouched when none.
int32_t Asset_FindByName(const char* name, AssetKind* kind);
// The text name of a kind ("object", "sprite", ...; "unknown" for others).
const char* Asset_KindName(AssetKind kind);

// The reference type of asset values of a kind.
constexpr uint32_t Asset_RefType(AssetKind kind) { return 0x1000000u + static_cast<uint32_t>(kind); }
// Makes raw storage an asset reference value of a kind and index.
void Asset_InitRef(RValue* value, int32_t index, AssetKind kind);
// For an asset reference value (types 0x1000000 to 0x100000D): its index,
// with the kind through *kind. -1 with *kind untouched for any other value.
int32_t Asset_FromRef(const RValue* value, AssetKind* kind);
// Presets raw storage to real -1 and, when a kind has the name, makes it the
// reference value of the asset found.
void Asset_RefFromName(const char* name, RValue* result);

// The indices of every asset of a kind in the kind's own order: objects whose
// names do not begin "__ZQInternalObject__", every script id without an
// existence test, every existing asset of the other kinds. Empty for kind 12
// and codes outside 0 to 13.
std::vector<int32_t> Asset_CollectIds(AssetKind kind);

// Installs Asset_GetName as the value layer's asset-name hook, which value
// text uses to print asset references by name. Start-up, after the value
// layer's other hooks.
void Asset_InstallValueHooks();
