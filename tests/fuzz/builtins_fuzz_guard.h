// What the built-in fuzz target keeps the built-ins from doing, and the
// composite values it passes. Installed after each start of the runner,
// because the registry is made again at every start.
//
// - game_end, game_restart and game_change are not called (they end the
//   game or load another game file): their entries do nothing. Nor are
//   external_define, external_call and external_free: they load system
//   libraries by name and call into them, any function with any argument. (An error
//   raised in the frame, such as a layer's missing shader, ends the game
//   through the harness's fatal-error path; the target then starts the
//   runner again.)
// - Built-ins that take a path (files, ini files, folders, buffers, sprites,
//   fonts, screenshots, streamed sounds, saved games, digests of files) get
//   every text argument replaced by one of a few plain names inside the save
//   area, so nothing outside it is read, written or deleted. The replacement
//   is made in the registry entry itself, so calls through script_execute
//   and method values are held to it too.
// - No process is started: url_open, url_open_ext and url_open_full hand
//   their url to a launcher that starts nothing (the url still goes through
//   their checks and clean-up), so no URL is opened or fetched; game_change,
//   the other built-in that starts a program, is not called (above).
// - Built-ins that take sizes up to a cap of gigabytes (see kSizeLimited)
//   get their numbers between kMostSize and the cap held to kMostSize;
//   numbers past the cap reach them, to be refused. Buffers may hold up to
//   BUFFER_MAX_SIZE (2 GiB) by design, so buffer_create and buffer_resize
//   get every size past kMostSize held (kBufferSized).
// - debug_event is not called with a command starting "CrashNow" (it ends
//   the process as a crash does); its other commands are.
// - Nothing of the network is registered in this runner.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "runner/app/os_services.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/data/ds_grid.h"
#include "runner/vm/function_registry.h"

namespace builtins_fuzz {

inline const char* const kNotCalled[] = {"game_end",        "game_restart",  "game_change",
                                         "external_define", "external_call", "external_free"};

inline const char* const kPathTaking[] = {
    "audio_create_stream", "buffer_load",       "buffer_load_ext",   "buffer_load_partial",
    "buffer_save",         "buffer_save_ext",   "buffer_load_async", "buffer_save_async",
    "font_add",            "sprite_add",        "sprite_add_ext",    "sprite_replace",
    "sprite_save",         "sprite_save_strip", "screen_save",       "screen_save_part",
    "surface_save",        "surface_save_part", "md5_file",          "sha1_file",
    "game_save",           "game_load",         "gif_save",          "load_info",
    "ini_open",            "zip_unzip",         "zip_unzip_async",   "zip_add_file",
    "zip_save",
};

// Sizes taken from script numbers whose caps are gigabytes: arrays of up to
// ARRAY_MAX_LENGTH elements (array_create, array_create_ext, array_resize,
// and array_set, array_insert, array_push and array_copy growing to an
// index), grids of up to DS_GRID_MAX_CELLS cells (ds_grid_create,
// ds_grid_resize), texts of up to STRING_REPEAT_MAX_BYTES (string_repeat),
// GIFs of up to 65535 x 65535 pixels a frame (gif_open).
// Sizes within the caps are allowed, and a few of them kept among an
// input's handles would pass the fuzzer's memory limit, so numbers between
// kMostSize and kHeldUpTo are held to kMostSize; numbers past kHeldUpTo (past
// every cap) reach the built-ins and are refused.
inline const char* const kSizeLimited[] = {"array_create",  "array_create_ext", "array_resize",   "array_set",
                                           "array_insert",  "array_push",       "array_copy",     "ds_grid_create",
                                           "ds_grid_resize", "string_repeat",   "gif_open"};
// A buffer may be made or grown to any size up to BUFFER_MAX_SIZE: no cap
// refuses the sizes a fuzzer reaches, so all of them are held.
inline const char* const kBufferSized[] = {"buffer_create", "buffer_resize"};
constexpr double kMostSize = 1024;
constexpr double kHeldUpTo = double(STRING_REPEAT_MAX_BYTES);
static_assert(kHeldUpTo >= double(ARRAY_MAX_LENGTH) && kHeldUpTo >= double(DS_GRID_MAX_CELLS));

inline bool SizeLimited(const char* name) {
    for (const char* limited : kSizeLimited) {
        if (std::strcmp(name, limited) == 0) return true;
    }
    return false;
}

inline bool BufferSized(const char* name) {
    for (const char* sized : kBufferSized) {
        if (std::strcmp(name, sized) == 0) return true;
    }
    return false;
}

inline void HoldSizes(int argc, RValue* args, double upTo = kHeldUpTo) {
    auto held = [upTo](double size) { return size > kMostSize && size <= upTo; };
    for (int i = 0; i < argc; ++i) {
        const uint32_t kind = RValue_Kind(&args[i]);
        if (kind == VALUE_REAL && held(args[i].real)) args[i].real = kMostSize;
        if (kind == VALUE_INT64 && held(double(args[i].v64))) args[i].v64 = int64_t(kMostSize);
        if (kind == VALUE_INT32 && held(double(args[i].v32))) args[i].v32 = int32_t(kMostSize);
    }
}

inline bool TakesPath(const char* name) {
    if (std::strncmp(name, "file_", 5) == 0) return std::strcmp(name, "file_text_open_from_string") != 0;
    if (std::strncmp(name, "directory_", 10) == 0) return true;
    for (const char* path : kPathTaking) {
        if (std::strcmp(name, path) == 0) return true;
    }
    return false;
}

// Every text argument becomes one of these, picked by the text's length.
inline void MakeSafePaths(int argc, RValue* args) {
    static const char* const kNames[] = {"fuzz_a.txt", "fuzz_b.ini", "fuzz_dir", "fuzz_dir/fuzz_c.bin", "*", ""};
    for (int i = 0; i < argc; ++i) {
        if (RValue_Kind(&args[i]) != VALUE_STRING) continue;
        const size_t length = args[i].str != nullptr ? size_t(SharedString_Length(args[i].str)) : 0;
        RValue_Free(&args[i]);
        Value_SetString(&args[i], kNames[length % std::size(kNames)]);
    }
}

inline void NotCalled(RValue&, CInstance*, CInstance*, int, RValue*) {}

// debug_event's body, and the guard that keeps "CrashNow" from it.
inline BuiltinFunction g_debugEventBody = nullptr;
inline void DebugEventGuard(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    if (argc > 0 && RValue_Kind(&args[0]) == VALUE_STRING &&
        std::strncmp(RValue_GetStringOrEmpty(&args[0]), "CrashNow", 8) == 0)
        return;
    g_debugEventBody(result, self, other, argc, args);
}

// The url launcher of the fuzz runs: it starts no program and says it did.
inline bool NoProcess(const char*) { return true; }

// The original bodies of the guarded entries, by slot.
constexpr int32_t kPathSlots = 96;
inline BuiltinFunction g_pathBodies[kPathSlots];
// The largest number a size guard's slot holds down (see HoldSizes).
inline double g_heldUpTo[kPathSlots];

template <int32_t Slot>
void PathGuard(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    MakeSafePaths(argc, args);
    g_pathBodies[Slot](result, self, other, argc, args);
}
template <int32_t Slot>
void SizeGuard(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    HoldSizes(argc, args, g_heldUpTo[Slot]);
    g_pathBodies[Slot](result, self, other, argc, args);
}

template <int32_t... Slots>
constexpr std::array<BuiltinFunction, sizeof...(Slots)> PathGuards(std::integer_sequence<int32_t, Slots...>) {
    return {&PathGuard<Slots>...};
}
template <int32_t... Slots>
constexpr std::array<BuiltinFunction, sizeof...(Slots)> SizeGuards(std::integer_sequence<int32_t, Slots...>) {
    return {&SizeGuard<Slots>...};
}

}  // namespace builtins_fuzz

inline void BuiltinsFuzz_InstallGuards() {
    using namespace builtins_fuzz;
    static constexpr auto kGuards = PathGuards(std::make_integer_sequence<int32_t, kPathSlots>());
    static constexpr auto kSizeGuards = SizeGuards(std::make_integer_sequence<int32_t, kPathSlots>());
    for (const char* name : kNotCalled) Function_Replace(name, &NotCalled);
    {
        int32_t index = -1;
        const char* name = nullptr;
        int32_t argc = 0;
        if (Function_FindByName("debug_event", &index) && Function_GetInfo(index, &name, &g_debugEventBody, &argc) &&
            g_debugEventBody != nullptr)
            Function_Replace("debug_event", &DebugEventGuard);
    }
    OpenURL_SetLauncher(&NoProcess);
    int32_t slot = 0;
    for (int32_t i = 0; i < Function_Count(); ++i) {
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        int32_t argc = 0;
        if (!Function_GetInfo(i, &name, &function, &argc) || function == nullptr) continue;
        const bool buffer = BufferSized(name);
        const bool path = TakesPath(name), size = buffer || SizeLimited(name);
        if (!path && !size) continue;
        if (slot == kPathSlots) __builtin_trap();  // more guarded built-ins than slots: raise kPathSlots
        g_pathBodies[slot] = function;
        g_heldUpTo[slot] = buffer ? __builtin_inf() : kHeldUpTo;
        Function_Replace(name, path ? kGuards[size_t(slot)] : kSizeGuards[size_t(slot)]);
        ++slot;
    }
}

// Calls a registered built-in by name with no instance; runtime errors are
// the caller's to catch.
inline RValue BuiltinsFuzz_Call(const char* name, std::vector<RValue> args) {
    int32_t index = -1;
    const char* found = nullptr;
    BuiltinFunction function = nullptr;
    int32_t argc = 0;
    RValue result{};
    RValue_InitUndefined(&result);
    if (Function_FindByName(name, &index) && Function_GetInfo(index, &found, &function, &argc) && function) {
        Function_Invoke(function, argc, result, nullptr, nullptr, int32_t(args.size()), args.data());
    }
    for (RValue& arg : args) RValue_Free(&arg);
    return result;
}

// Keeps the value reachable from the global struct under the name, so that a
// collection run by a fuzzed call does not free it while the target holds it.
inline void BuiltinsFuzz_Root(const char* name, const RValue* value) {
    RValue key{};
    Value_SetString(&key, name);
    RValue copy{};
    RValue_InitUndefined(&copy);
    RValue_Assign(&copy, value);
    RValue result = BuiltinsFuzz_Call("variable_global_set", {key, copy});
    RValue_Free(&result);
}

// An array of count % 6 elements of awkward values, nested once.
inline void BuiltinsFuzz_MakeArray(RValue* result, uint8_t count) {
    static const ArrayRealOrText kElements[] = {
        {0.0, nullptr}, {-1.0, nullptr}, {__builtin_nan(""), nullptr}, {1e18, nullptr}, {0.0, "text"}};
    Array_FromRealsOrStrings(result, kElements, count % 6 == 5 ? 5 : count % 6);
    if (count % 6 == 5) {
        RValue inner{};
        Array_FromReals(&inner, nullptr, 0);
        Array_PushValue(result, &inner);
        RValue_Free(&inner);
    }
}

// A struct with a number, a text, an array and a nested struct.
inline void BuiltinsFuzz_MakeStruct(RValue* result) {
    RValue text{};
    Value_SetString(&text, R"({"x":1,"name":"fuzz","list":[1,"a",[2]],"inner":{"y":-1}})");
    *result = BuiltinsFuzz_Call("json_parse", {text});
}
