// Game code authoring: the manifest, the one list of the game's compiled
// functions from which both the runtime's script table (GameDescriptor_Init)
// and the data builder's SCPT and GLOB chunks are made, so that SCPT entry i
// is script-table record i under the same name. A game writes its list once
// as an X-macro of (kind, function) pairs:
//
//   #define MY_GAME_MANIFEST(X) X(GlobalScript, vnl_GlobalScript_init) X(Script, vnl_Script_add)
//       X(Constructor, vnl_Script_Vec2) X(Event, vnl_Object_oBug_Step_0)
//   (one macro, continued over lines as usual)
//   VNL_MANIFEST_DECLARE(MY_GAME_MANIFEST)         // in a header
//   VNL_MANIFEST_NAMES(kMyGameManifest, MY_GAME_MANIFEST)  // names and kinds
//   VNL_MANIFEST_TABLE(g_myGameTable, MY_GAME_MANIFEST)    // in one .cpp
//
// The kind fixes the calling convention: Script, Constructor and
// GlobalScript take (self, other, result, argc, argv), Event (self, other)
// (object events and room creation code). This header needs nothing from the
// runtime, so the data builder can include it.
#pragma once

#include <cstdint>

struct CInstance;
struct RValue;

namespace vnl {

enum class ManifestKind : int32_t { Script, Constructor, GlobalScript, Event };

struct ManifestEntry {
    const char* name;
    ManifestKind kind;
};

}  // namespace vnl

#define VNL_MANIFEST_DECLARE_Script(fn) \
    RValue* fn(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv);
#define VNL_MANIFEST_DECLARE_Constructor(fn) VNL_MANIFEST_DECLARE_Script(fn)
#define VNL_MANIFEST_DECLARE_GlobalScript(fn) VNL_MANIFEST_DECLARE_Script(fn)
#define VNL_MANIFEST_DECLARE_Event(fn) void fn(CInstance* self, CInstance* other);
// Declares each function and its own link record vnl_self_<fn>, whose id is
// the function's script id once linked (a constructor finds its static
// struct by it).
#define VNL_MANIFEST_DECLARE_ONE_(kind, fn) \
    VNL_MANIFEST_DECLARE_##kind(fn) inline LinkRecord vnl_self_##fn{#fn, -1, 0};
#define VNL_MANIFEST_DECLARE(LIST) LIST(VNL_MANIFEST_DECLARE_ONE_)

#define VNL_MANIFEST_NAME_ONE_(kind, fn) {#fn, ::vnl::ManifestKind::kind},
#define VNL_MANIFEST_NAMES(array, LIST) \
    inline constexpr ::vnl::ManifestEntry array[] = {LIST(VNL_MANIFEST_NAME_ONE_)}

#define VNL_MANIFEST_RECORD_ONE_(kind, fn) \
    {#fn, reinterpret_cast<CompiledFunction>(&fn), &vnl_self_##fn},
#define VNL_MANIFEST_TABLE(array, LIST) ScriptTableRecord array[] = {LIST(VNL_MANIFEST_RECORD_ONE_)}
