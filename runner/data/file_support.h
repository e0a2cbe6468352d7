// Folder creation and recursive deletion, path splitting, the run's
// temporary folder and the game's cache folder, and small utilities used
// across the runner. Folder and file helpers are main-thread calls; the
// utilities are pure and may be called from any thread.
#pragma once

#include <cstdint>
#include <string>

// True when the folder exists afterwards; its parents are made first. Logs
// "Error creating directory %s (error code %u)\n" when a folder cannot be made.
bool Directory_CreateRecursive(const char* path);
// True when exactly one folder was created (its parent must exist).
bool Directory_CreateSingle(const char* path);
// Makes every folder of a file's path up to its last separator.
void Support_CreateDirectoriesForFile(const char* path);
// Empties and removes a folder; read-only files are deleted too, and a
// symbolic link is removed without touching what it points to. True when the
// folder itself was removed; the first failure stops the walk.
bool Directory_DeleteRecursive(const char* path);
// Directory_DeleteRecursive of a UTF-8 path; nothing for null.
void Directory_DeleteRecursiveUtf8(const char* path);
// 1 for an existing folder, else 0.
int32_t File_DirectoryExists(const char* path);
// Renames a file; 0 on success, -1 on failure, also when the destination
// exists (it is never replaced).
int32_t File_RenameUtf8(const char* oldPath, const char* newPath);

// A tracked copy (MemoryManager_Free) of the path before its last "/" or
// "\\", plus that separator when keep is set; "" when there is none.
char* Support_ExtractDirectory(const char* path, bool keep);
// The drive part ("C:") of a name; "" when there is none. Tracked copy.
char* Filename_GetDrive(const char* path);
// From the last dot to the end; "" when there is no dot. Tracked copy.
char* Filename_GetExt(const char* path);
// The part after the last "/" or "\\"; the whole name when there is none.
// Tracked copy.
char* Filename_GetName(const char* path);
// The process's current folder as a tracked copy ("" when unknown).
char* Platform_GetCurrentDirectoryUtf8();

// Makes "<base><name>.<n>/" with mode 0700 for the first n from start whose
// name is free; true with the folder in out. Used by TempDirectory_Create.
bool TempDirectory_MakeUnique(const std::string& base, const std::string& name, int64_t start,
                              std::string* out);
// Creates the run's temporary folder under $TMPDIR (else the system's) and
// adds it to both allow-lists. Early start-up.
void TempDirectory_Create();
// The temporary folder with its closing "/", or null when none was made.
const char* TempDirectory_Get();
// Deletes the temporary folder's tree when this run made it. Shutdown.
void TempDirectory_Delete();
// The game's cache folder under $XDG_CACHE_HOME (else ~/.cache), made on
// first request and added to both allow-lists; null without a project name,
// when it cannot be made, or when an existing folder is not this user's own
// or others may write to it. A failed request is tried again next time.
const char* CacheDirectory_Get();
// Forgets the cache folder (between passes).
void CacheDirectory_Reset();

// True when the strings are byte-equal.
bool String_Equal(const char* a, const char* b);
// The smallest power of two not below value; 0 for 0 and above 2^31.
uint32_t NextPowerOfTwo(uint32_t value);
// Sleeps the calling thread; a non-zero mode asks for a precise sleep.
void Timing_Sleep(int64_t microseconds, int32_t mode);
// Vertex data never needs converting on this platform.
bool Buffer_VertexDataNeedsConversion();
