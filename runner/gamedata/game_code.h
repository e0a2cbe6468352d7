// The chunks that carry byte code: CODE (its entries, kept for the
// interpreter only while the native-build flag is clear, and its fix-up of
// the older opcode numbering), FUNC (the functions byte code calls, patched
// into their call sites) and VARI (the variables byte code names, given their
// slot ids at their uses). Main thread only.
#pragma once

#include <cstdint>

#include "runner/gamedata/game_data_file.h"

// The pre-scan's part: logs "Code_Load()\n", notes where the CODE chunk lies
// and, while the native-build flag is clear, checks every entry and keeps
// the chunk for the code entries. False (error recorded) for a bad chunk.
bool GameFile_PreScanCODE(const uint8_t* chunk, uint32_t size, GameDataFile& file);
// Logs "VARI_Load()\n" and reads the VARI chunk: the variable counts, the
// variable tables set up, each name given its slot id and its uses in the
// byte code patched. The CODE chunk must have been noted first.
bool VARI_Load(const uint8_t* chunk, uint32_t size, GameDataFile& file);
// Reads the FUNC chunk: each name found among the built-ins and scripts, its
// call sites in the byte code patched with its index.
bool GameFile_LoadFUNC(const uint8_t* chunk, uint32_t size, GameDataFile& file);
// The chunk walk's CODE step: rewrites the older numbering (format below 15)
// of every kept entry; nothing for a later format or an unkept chunk.
bool GameFile_FixUpCODE(const uint8_t* chunk, uint32_t size, GameDataFile& file);

// True once a CODE chunk was seen; its count of entries (0 when none).
bool GameFile_HasCode();
uint32_t GameFile_CodeCount();
// Forgets the CODE chunk (the game data's release).
void GameFile_ForgetCode();
