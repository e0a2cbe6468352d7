// The text library as the game's code sees it: every compiled function of the
// library declared from the manifest (GAME_TEXT_LIBRARY_MANIFEST, each with
// its own link record), and the few helpers its units share: the library
// state, the statics a script fills from it on its first call, in-place
// array writes and the library's reports. Written like the game's code,
// through the authoring layer; main thread only.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "game/game_manifest.h"
#include "runner/core/reference.h"
#include "runner/vm/authoring.h"

VNL_MANIFEST_DECLARE(GAME_TEXT_LIBRARY_MANIFEST)

namespace textlib {

// The library's version, as its reports and its welcome line name it.
inline constexpr const char* kVersion = "9.7.3.3";

// The library state RuzovazoSystem, built by the first call.
vnl::Value System(vnl::Frame& frame);

// The static `name` of `script`: on the script's first call it is set to
// the member `member` of the library state; later calls answer that same
// value (maps, arrays and structs of the state are never replaced).
vnl::Value SystemStatic(vnl::Frame& frame, const LinkRecord& script, const LinkRecord& name,
                        const LinkRecord& member);

// Reports through the library's diagnostics: a trace line, and a fatal
// error, which raises the runtime's script exception and does not return
// while a game is loaded.
void Trace(vnl::Frame& frame, std::initializer_list<vnl::Value> parts);
void Error(vnl::Frame& frame, std::initializer_list<vnl::Value> parts);

// Writes element index of the array that the value refers to, in place, so
// that every holder of the array sees it (never a copy on write).
void SetIndex(vnl::Frame& frame, const vnl::Value& array, int32_t index, const vnl::Value& value);

// A shader asset of the game (its index), as the compiled code refers to it.
inline vnl::Value ShaderAsset(int32_t index) {
    constexpr uint32_t kShaderAsset = REF_ASSET_BASE + 8;
    vnl::Value ref;
    RValue_InitRef(ref.Raw(), kShaderAsset, index);
    return ref;
}

// The library's text shader.
inline vnl::Value TextShader() { return ShaderAsset(game::shd_ruzovazo_text); }

}  // namespace textlib

// The global script of a library function's file that binds the function's
// name: vnl_GlobalScript_<name> stores a method over vnl_Script_<name> in
// the global variable <name> (its VNL_GLOBAL link).
#define RUZOVAZO_GLOBAL_BINDING(name)                                                                           \
    RValue* vnl_GlobalScript_##name(CInstance* self, CInstance* other, RValue* result, int32_t argc,            \
                                    RValue** argv) {                                                            \
        vnl::ScriptScope f("vnl_GlobalScript_" #name, self, other, result, argc, argv);                        \
        vnl::SetGlobal(vnl_global_##name, vnl::Method(f, vnl_Script_##name));                                   \
        return f.Return();                                                                                      \
    }
