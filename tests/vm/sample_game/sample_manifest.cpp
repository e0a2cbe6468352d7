// The sample game's script table, made from its manifest.
#include "tests/vm/sample_game/sample_game.h"

VNL_MANIFEST_TABLE(g_sampleScriptTable, SAMPLE_GAME_MANIFEST);
const int32_t g_sampleScriptCount =
    int32_t(sizeof g_sampleScriptTable / sizeof g_sampleScriptTable[0]);
