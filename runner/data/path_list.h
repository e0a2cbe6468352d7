// The read and write allow-lists: the files and folders outside the save area
// and the program folder that reads (the read list) and writes (the write
// list) may still reach. Entries are pushed at the front and never removed;
// any thread may walk a list while another adds to it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

struct PathListEntry {
    PathListEntry* next;
    char* path;          // the path in its lexical normal form
    uint8_t directory;   // 1: covers every path below the folder
};

struct PathList {
    std::atomic<PathListEntry*> head{nullptr};
    PathList() = default;
    ~PathList();
    PathList(const PathList&) = delete;
    PathList& operator=(const PathList&) = delete;
};

// The lists the save-area mappings consult.
extern PathList g_FileReadAllowList;
extern PathList g_FileWriteAllowList;

// The path with "." and ".." resolved lexically, runs of separators ("/" or
// "\\") made one "/" and a trailing separator dropped; ".." never climbs
// above the root of an absolute path. Any thread.
std::string PathList_Normalise(const char* path);

// Pushes an entry for the path (kept in its normal form) at the front of the
// list; answers the stored copy. Any thread.
const char* PathList_Add(PathList* list, const char* path, bool directory);
// True when a directory entry covers the path: the path, normalised, is the
// folder itself or lies below it (compared case-sensitively). Any thread.
bool PathList_MatchesDirectory(const PathList* list, const char* path);
// True when a directory entry covers the path or a file entry equals it
// ignoring case, code point by code point. Any thread.
bool PathList_Matches(const PathList* list, const char* path);

// The adders and tests of the extension interface. A folder is added to a
// list unless one of its directory entries covers it already; a file unless
// the list matches it already.
void AllowList_AddReadFolder(const char* path);
void AllowList_AddWriteFolder(const char* path);
void AllowList_AddReadFile(const char* path);
void AllowList_AddWriteFile(const char* path);
// Adds an entry with the given directory flag to the read list.
void AllowList_AddRead(const char* path, bool directory);
// The path tested against the whole write list.
bool AllowList_WriteMatches(const char* path);
// The path tested against the read list's folders.
bool AllowList_ReadFolderMatches(const char* path);
