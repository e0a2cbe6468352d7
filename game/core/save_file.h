// What saving, loading and resetting progress share: the default file name,
// the guarded read of the save file, the skill-tree controller and the
// guarded write of a global by name. Main thread, inside game code.
#pragma once

#include <string>

#include "runner/vm/authoring.h"

namespace game {

// "savegame.json" when the name is undefined, else the name.
vnl::Value SaveFileName(const vnl::Value& name);

// The name's text for messages.
std::string SaveFileText(const vnl::Value& name);

// The message of a caught error value (the runtime error's own text).
std::string CaughtErrorText(const vnl::Value& error);

// The file's lines joined without their line ends, read through the text-file
// built-ins. False, with the runtime's error text, when it cannot be read;
// the file is closed either way.
bool ReadJoinedLines(vnl::Frame& f, const vnl::Value& name, std::string* text, std::string* error);

// The save file read and parsed as a struct. False, after one log line
// naming the caller, the file and why, when it cannot be read, is not JSON
// or its root is not a struct.
bool ReadSaveRoot(vnl::Frame& f, const char* caller, const vnl::Value& name, vnl::Value* root);

// The skill-tree controller: the first instance of obj_skill_tree; false
// (and noone, -4) when there is none.
bool SkillTreeController(vnl::Frame& f, vnl::Value* controller);

// variable_global_set(name, value); a name the runtime refuses is skipped
// with one log line naming the caller. True when set.
bool SetGlobalByName(vnl::Frame& f, const char* caller, const vnl::Value& name, const vnl::Value& value);

// Struct reads by member name (struct_exists and struct_get).
bool HasMember(vnl::Frame& f, const vnl::Value& object, const char* name);
vnl::Value MemberNamed(vnl::Frame& f, const vnl::Value& object, const char* name);
bool IsStruct(vnl::Frame& f, const vnl::Value& value);

}  // namespace game
