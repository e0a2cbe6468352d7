// The first-room sample's game data: its JSON description with the SCPT and
// GLOB chunks taken from the manifest, checked against the names the code
// uses. The build's data writer and the tests make the data the same way.
#pragma once

#include <string>

#include "tools/databuild/databuild.h"

namespace first_room {

// The folder of the sample's description in the source tree.
std::string SourceFolder();

// Reads the description at path (image files relative to its folder), sets
// its scripts from the manifest and checks it against the code (the shared
// check of the data builder): the sprites, objects and rooms the code names
// by index carry the expected names and every object event names the
// manifest event of that object, type and sub-event
// ("vnl_Object_<object>_<Step>_<sub>"). False with every finding in error.
bool LoadDescription(const std::string& path, databuild::Description* out, std::string* error);
// The same for the description's text, image files relative to folder.
bool DescriptionFromText(const std::string& json, const std::string& folder,
                         databuild::Description* out, std::string* error);

}  // namespace first_room
