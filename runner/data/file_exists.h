// File existence as file_exists and the loaders ask it: the name mapped the
// way reads are mapped, then a check that it names a file, not a folder.
#pragma once

#include <cstddef>

// Where relative names are read from: start-up hands the game folder's
// source over (null: the working folder). Main thread, at start-up.
void LoadSave_SetGameFolderSource(const char* (*source)());
// Writes the path a read of the name uses into out (size bytes): a relative
// name in the game folder; any other path only when the read allow-list
// matches it; "" when refused or when the result does not fit. Any thread.
void LoadSave_MapToBundlePath(char* out, size_t size, const char* path);
// True when the path names an existing file that is not a folder. Any
// thread.
bool File_ExistsNotDirectory(const char* path);
// True when the read mapping of the path names an existing file that is not
// a folder. Any thread.
bool LoadSave_FileExists(const char* path);
