// A small game module written with the authoring layer, as the game's own
// code is: its manifest (the one list that makes both the script table and
// the SCPT and GLOB chunks) and the built-ins its code calls, which the
// test registers.
#pragma once

#include "runner/vm/authoring.h"

#define SAMPLE_GAME_MANIFEST(X)                   \
    X(GlobalScript, vnl_GlobalScript_sample_init) \
    X(Script, vnl_Script_add)                     \
    X(Script, vnl_Script_total)                   \
    X(Constructor, vnl_Script_Counter)            \
    X(Script, vnl_Script_Counter_bump)            \
    X(Script, vnl_Script_heal_all)                \
    X(Script, vnl_Script_risky_divide)            \
    X(Script, vnl_Script_count_arguments)         \
    X(Event, vnl_Object_oBug_Step_0)

VNL_MANIFEST_DECLARE(SAMPLE_GAME_MANIFEST)
VNL_MANIFEST_NAMES(kSampleManifest, SAMPLE_GAME_MANIFEST);

// Names both the module's code and its test use, declared once here so the
// two may be compiled in one translation unit.
VNL_GLOBAL(greeting);
VNL_VAR(made);
VNL_VAR(bump);
VNL_VAR(count);
VNL_VAR(argument_count);

// The script table, in manifest order.
extern ScriptTableRecord g_sampleScriptTable[];
extern const int32_t g_sampleScriptCount;

// Built-ins of the sample's code: sample_max(a, b, ...) and
// sample_divide(a, b), which raises "division by zero" for b = 0.
void SampleBuiltins_Register();
