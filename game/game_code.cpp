// The game's script table, made from its manifest, and its descriptor.
#include "game/game_code.h"

VNL_MANIFEST_TABLE(g_gameScriptTable, GAME_MANIFEST);
const int32_t g_gameScriptCount = int32_t(sizeof g_gameScriptTable / sizeof g_gameScriptTable[0]);

void Game_DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_gameScriptTable, g_gameScriptCount);
}
