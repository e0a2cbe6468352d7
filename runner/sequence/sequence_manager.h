// The sequence manager: the one owner of the sequence assets (the sequence
// table, by index) and of the playing sequence instances (the instance
// table, by id). A sequence or instance in its table is also in the
// collector's object container, which keeps it alive until it leaves the
// table. Slots may be empty anywhere below a table's capacity, so every walk
// covers the whole capacity. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "runner/core/rvalue.h"

class CSequence;
class CSequenceInstance;
struct CRoom;

namespace SequenceManager {

// The sequence of a slot, or null outside the table or for an empty slot.
CSequence* GetSequence(int32_t index);
// The instance of a slot, or null likewise.
CSequenceInstance* GetInstance(int32_t id);
// The instance of a slot while it is the one of that serial, or null: how
// code that ran game code finds out whether an instance it held lives on.
CSequenceInstance* GetInstance(int32_t id, uint32_t serial);
// The first sequence in slot order whose name equals the text exactly
// (letter case counts), or null; unnamed sequences are skipped.
CSequence* GetSequenceByName(const char* name);
int32_t FindSequenceByName(const char* name);
bool SequenceExists(int32_t index);
// The sequence's name, or null out of range, for an empty slot or an
// unnamed sequence.
const char* GetSequenceName(int32_t index);
// The occupied slots of the sequence table, ascending.
void ListSequenceIds(std::vector<int32_t>& ids);
bool ContainsSequence(const CSequence* sequence);

// A new sequence (or instance) in the lowest empty slot; when the count
// equals the capacity the table doubles first (from 1).
CSequence* CreateSequence();
CSequenceInstance* CreateInstance();
// Empties the sequence's slot and lets the collector have it; null or a
// sequence no slot holds: nothing.
void DestroySequence(CSequence* sequence);
// Tears the instance down: the object instances it drives are released
// (and destroyed, with their events, through the destroy service when it
// made them), its voices stop,
// its emitters and particle systems go; then its slot is emptied.
void DestroyInstance(CSequenceInstance* instance);

// The game data's sequence table: every sequence leaves the table and the
// table gets `entries` empty slots, counted as used (count and capacity
// both `entries`); PlaceSequence then fills one of them.
void ResetSequenceTable(int32_t entries);
// Puts a sequence read from the game data in an empty slot of the table
// made by ResetSequenceTable; false (nothing changed) outside it or for a
// taken slot.
bool PlaceSequence(int32_t index, CSequence* sequence);

// A room's sequence list, while the room is read from the game data: a
// layer "Sequence" at depth 0 in the room (the highest layer id of the data
// raised to its id), with a sequence element for each index that names a
// sequence (others are skipped silently), given no sequence instance yet;
// nothing for an empty list.
void AddRoomSequences(CRoom* room, const int32_t* indices, int32_t count);

// Both tables: every entry leaves the object container, the tables are
// freed and their counts 0.
void FreeAll();

// Counts and capacities of the two tables.
int32_t SequenceCount();
int32_t SequenceCapacity();
int32_t InstanceCount();
int32_t InstanceCapacity();

}  // namespace SequenceManager

// The sequence a script value names: a struct of a sequence as it is (a
// struct of another kind names none), a string by the sequence of that name
// (GetSequenceByName), anything else as a sequence index or "sequence"
// reference checked against the sequence count (the standard reference
// errors are raised). Null when there is no such sequence.
CSequence* Sequence_FromValue(const RValue* args, int32_t argc, int32_t index);

// Start-up, before the game data is read: both tables empty, and the
// sequence table's view for the asset lookup.
void SequenceManager_Init();
