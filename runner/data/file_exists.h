// File existence as file_exists and the loaders ask it: the name mapped the
// way reads are mapped, then a check that it names a file, not a folder.
#pragma once

// True when the path names an existing file that is not a folder. Any
// thread.
bool File_ExistsNotDirectory(const char* path);
// True when the bundle mapping of the name is an existing file that is not
// a folder. Any thread.
bool LoadSave_FileExists(const char* path);
