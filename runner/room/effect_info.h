// Effect infos from their JSON text, the default info of a type name, and
// the FEDS chunk of the game data, which holds one info text per effect
// type. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "runner/gfx/effects_manager.h"

class LoadBudget;

// Fills info from JSON text (one object: "name", "displayname", "type",
// "scriptname", "parameters"). False, with "JSON parse error" in error and
// info as it was, when the text does not parse; false with a reason when the
// values' blocks run past the budget (null: one sized from the text). Text
// that is not an object leaves info empty. An info without "name" or "type"
// is refused with one log line and keeps kind 0, so nothing is made from
// it; a parameter that is not an object, has no "type" or more values than
// it may hold is skipped with "Malformed parameter in filter/effect %s\n".
bool EffectInfo_FillFromJson(EffectInfo* info, const char* text, LoadBudget* budget, std::string* error);

// The info made up from a type name: "effect_..." and "_effect_..." are
// effects whose constructor is the name itself, anything else a filter over
// the name followed by "_shader".
void EffectInfo_MakeDefault(EffectInfo* info, const char* typeName);

// Reads FEDS: a word, the entry count, then the entries' file offsets; an
// entry is the type name and the info text (file offsets of texts). Every
// info is filled and entered under its type name. An offset, count or text
// outside the chunk or file, a missing name or text, or a text that does
// not parse fails the load with "FEDS chunk: ..." in error, nothing entered.
bool EffectsManager_LoadFEDS(const uint8_t* file, size_t fileSize, const uint8_t* chunk, uint32_t size,
                             std::string* error);
