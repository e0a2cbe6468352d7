// The legacy high-score table: ten names and scores in rank order, kept in
// "hiscore.dat" in the save area, read the first time a built-in touches it
// and written at shutdown when an insertion happened. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Entries in the table, position 1 the best.
constexpr int32_t HIGHSCORE_ENTRIES = 10;
// The longest name a load accepts and an insertion keeps, in bytes.
constexpr size_t HIGHSCORE_NAME_MAX = 256;

// Gives every entry a copy of the default name "<nobody>" and the score 0.
// Leaves the changed flag as it is. Early start-up and highscore_clear.
void HighScore_Clear();
// Forgets that the table was loaded or changed, so the next built-in reads
// the file again; start of a run, after HighScore_Clear.
void HighScore_ForgetRun();

// Reads "hiscore.dat" from the save area over the table (missing, short or
// foreign files leave it as it is) and clears the changed flag.
void HighScore_Load();
// HighScore_Load the first time it is asked for in a run, nothing after
// that or after HighScore_MarkLoaded. The built-ins' way in.
void HighScore_LoadOnce();
// Keeps later HighScore_LoadOnce calls from reading the file (highscore_clear).
void HighScore_MarkLoaded();
// Writes the table to "hiscore.dat" when it changed since the last load or
// save, replacing the old file only once the new one is whole. The changed
// flag is cleared when the write succeeds; a failure logs one line and keeps
// it set. Shutdown.
void HighScore_Save();

// Puts the name and score at the first position whose score is lower (equal
// scores stay above), moving the entries below down and the tenth out, and
// sets the changed flag; nothing when no score is lower. A name longer than
// HIGHSCORE_NAME_MAX bytes is cut there at a character boundary; null gives
// an entry without name.
void HighScore_Add(const char* name, int32_t score);
// The name at position 1 to 10; null for an entry without name or a
// position outside 1 to 10.
const char* HighScore_GetName(int32_t position);
// The score at position 1 to 10; 0 outside.
int32_t HighScore_GetValue(int32_t position);
// Whether an insertion happened since the last load or save.
bool HighScore_Changed();
// The 0-based position of the latest insertion.
int32_t HighScore_LastPosition();

// The table as the bytes of "hiscore.dat".
std::vector<uint8_t> HighScore_Encode();
// Reads the bytes of "hiscore.dat" over the table: nothing unless they begin
// with "HISC" and hold at least their stored total length; the entries in
// order until a name longer than HIGHSCORE_NAME_MAX bytes or a field past the
// end stops the reading (those entries keep what they had). Touches no flag.
void HighScore_Decode(const uint8_t* data, size_t size);
