// The two path mappings every file the game names goes through: the bundle
// mapping into the folder of the game-data file (read-only), and the save
// mapping into the per-user save area (the only place the game writes).
// Names leading elsewhere are refused unless an allow-list holds them or the
// game switched the sandbox off. Also the whole-file readers and the writer
// built on them. Mappings may be called from any thread once start-up has
// handed the folders over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class IniFile;

// What start-up knows that the mappings need; each answers "" (or false)
// while unknown. Handed over once, before the game's code runs.
struct SavePathSources {
    const char* (*saveArea)() = nullptr;       // the save area with its closing "/"
    const char* (*workingFolder)() = nullptr;  // the game-data name's folder part, as given
    const char* (*folderName)() = nullptr;     // the game's folder name, made one safe part
    bool (*sandboxDisabled)() = nullptr;       // the game switched the sandbox off
};
// Installs the sources (null members read as unknown). Main thread.
void LoadSave_SetPathSources(const SavePathSources& sources);
// The game's folder name, "" while unknown.
const char* LoadSave_FolderName();
// The save area with its closing "/", "" while unknown.
const char* LoadSave_SaveArea();

// The game-data file's folder made absolute, with a closing "/"; computed on
// first use and kept until SavePath_ClearBundleFolder.
const char* Platform_GetBundleDirectory();
// Forgets the bundle folder (between passes).
void SavePath_ClearBundleFolder();
// Forgets the bundle and cache folders (between passes).
void SavePath_FreeCachedPaths();

// Writes the path a read of the name uses into out: relative names and names
// under the current or working folder inside the bundle folder; other paths
// only when the sandbox is off or the read allow-list matches; "" when
// refused or too long for out. -1 for a null name, else 0.
int32_t LoadSave_MapToBundlePath(char* out, size_t size, const char* name);
// Writes the path a write of the name uses into out: relative names and
// names under the current or working folder inside the save area; other
// paths only when the sandbox is off or the write allow-list matches. -1 and
// "" for a null, empty, refused or too long name, else 0.
int32_t LoadSave_MapToSavePath(char* out, size_t size, const char* name);

// Opens a file as fopen does (binary modes with "b"); null on failure.
FILE* File_OpenUTF8(const char* path, const char* mode);
// Reads a whole file (an already mapped path) into a new tracked block one
// byte longer than the file, that byte 0; null when it cannot be opened, read
// or is 2^31 bytes or more (size left alone).
uint8_t* LoadSave_ReadWholeFile(const char* path, uint32_t* size);
// The bundle mapping, then LoadSave_ReadWholeFile.
uint8_t* LoadSave_ReadBundleFile(const char* name, uint32_t* size);
// The save mapping, then LoadSave_ReadWholeFile.
uint8_t* LoadSave_ReadSaveFile(const char* name, uint32_t* size);
// The save area first, then the bundle: the reader named files use. Null
// when the name is in neither.
uint8_t* LoadSave_ReadNamedFile(const char* name, uint32_t* size);
// Called on a job worker with the file's bytes (null and 0 when unreadable);
// the callback owns the data.
using LoadSaveReadCallback = void (*)(uint8_t* data, uint32_t size, void* user);
// Maps the name now and reads it on a job worker; true when the job was queued.
bool LoadSave_ReadBundleFileAsync(const char* name, LoadSaveReadCallback callback, void* user);
// True when the save mapping of the name is an existing file, not a folder.
bool LoadSave_SaveFileExists(const char* name);
// A name for a new file beside the target (an already mapped path), unique
// in this process and against other processes.
std::string LoadSave_TemporaryPath(const char* target);
// Makes a written and closed temporary file the target: the old target's
// permissions kept, the bytes synced to the disk, then renamed over it and
// the folder synced; the target's temporary files that killed processes
// left behind are removed. False (the temporary file removed, the old
// target intact) on any failure.
bool LoadSave_ReplaceFile(const char* temporary, const char* target);
// Writes the bytes as the whole file of the save mapping, its folders made
// first. The old file is replaced only once the new one is written whole:
// false (the old file intact) when any step fails.
bool LoadSave_WriteFile(const char* name, const void* data, uint32_t length);
// Deletes the file of the save mapping; true when it was deleted.
bool LoadSave_DeleteSaveFile(const char* name);
// Called after "options.ini" is read; nothing to do on this platform.
void LoadSave_IniLoadedHook(const IniFile* ini);
