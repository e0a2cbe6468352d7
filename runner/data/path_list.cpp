// The allow-lists of paths and their matching rules. Paths are put in their
// lexical normal form before they are compared, and a directory entry covers
// only what lies below it (a separator after the folder's name), so neither
// ".." nor a sibling folder whose name begins with the same text gets past
// it.
#include "runner/data/path_list.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "runner/core/utf8.h"

// Two process-wide lists are kept as linked stacks that need no lock. Adding normalises the path,
// fills an entry and pushes it with a compare-exchange; matching normalises the query and walks
// from the head, newest entry first, until one entry accepts it. A published entry is not changed
// until its list is destroyed, which is what lets walkers run beside adders.
PathList g_FileReadAllowList;
PathList g_FileWriteAllowList;

namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// Both paths must already be normalised. An entry for "" or "." normalises to the empty text and
// covers nothing. "/a/b" covers "/a/b" and "/a/b/c", but not "/a/bc", where the byte after the
// prefix is "c".
bool Covers(const char* folder, const std::string& path) {
    const size_t length = std::strlen(folder);
    if (length == 0) return false;
    if (path.compare(0, length, folder) != 0) return false;
    // The root ends with its separator already.
    return path.size() == length || folder[length - 1] == '/' || path[length] == '/';
}

bool MatchesEntries(const PathList* list, const char* path, bool withFiles) {
    if (path == nullptr) return false;
    const std::string normal = PathList_Normalise(path);
    // The acquire pairs with the release in PathList_Add, so an entry's fields are seen filled in.
    for (PathListEntry* entry = list->head.load(std::memory_order_acquire); entry != nullptr;
         entry = entry->next) {
        if (entry->directory != 0) {
            if (Covers(entry->path, normal)) return true;
        } else if (withFiles && UTF8_CompareNoCase(entry->path, normal.c_str()) == 0) {
            return true;
        }
    }
    return false;
}

// Only directory entries are consulted: a file entry of the same name must not stop the folder
// from being added.
void AddFolderOnce(PathList* list, const char* path) {
    if (path != nullptr && !PathList_MatchesDirectory(list, path)) PathList_Add(list, path, true);
}

void AddFileOnce(PathList* list, const char* path) {
    if (path != nullptr && !PathList_Matches(list, path)) PathList_Add(list, path, false);
}

}  // namespace

PathList::~PathList() {
    PathListEntry* entry = head.exchange(nullptr);
    while (entry != nullptr) {
        // Read before the entry is deleted; nothing may still be walking the list here.
        PathListEntry* next = entry->next;
        delete[] entry->path;
        delete entry;
        entry = next;
    }
}

std::string PathList_Normalise(const char* path) {
    const std::string_view text(path != nullptr ? path : "");
    const bool absolute = !text.empty() && IsSeparator(text.front());
    std::vector<std::string_view> parts;
    size_t start = 0;
    // The bound is inclusive so that an empty last part ends the loop cleanly: start then becomes
    // size + 1.
    while (start <= text.size()) {
        size_t end = start;
        while (end < text.size() && !IsSeparator(text[end])) ++end;
        const std::string_view part = text.substr(start, end - start);
        if (part == "..") {
            // A relative path keeps the ".." it cannot resolve: "a/../../b" gives "../b", while
            // "/../b" gives "/b".
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(part);
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string normal = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) normal += '/';
        normal += parts[i];
    }
    return normal;
}

const char* PathList_Add(PathList* list, const char* path, bool directory) {
    const std::string normal = PathList_Normalise(path);
    auto* entry = new PathListEntry{nullptr, new char[normal.size() + 1], uint8_t(directory ? 1 : 0)};
    std::memcpy(entry->path, normal.c_str(), normal.size() + 1);
    PathListEntry* head = list->head.load(std::memory_order_relaxed);
    do {
        // A failed exchange reloads head, so the link is set again on each try.
        entry->next = head;
    } while (!list->head.compare_exchange_weak(head, entry, std::memory_order_release, std::memory_order_relaxed));
    return entry->path;
}

bool PathList_MatchesDirectory(const PathList* list, const char* path) {
    return MatchesEntries(list, path, false);
}

bool PathList_Matches(const PathList* list, const char* path) {
    return MatchesEntries(list, path, true);
}

void AllowList_AddReadFolder(const char* path) {
    AddFolderOnce(&g_FileReadAllowList, path);
}

void AllowList_AddWriteFolder(const char* path) {
    AddFolderOnce(&g_FileWriteAllowList, path);
}

void AllowList_AddReadFile(const char* path) {
    AddFileOnce(&g_FileReadAllowList, path);
}

void AllowList_AddWriteFile(const char* path) {
    AddFileOnce(&g_FileWriteAllowList, path);
}

// Unlike the other adders this skips the coverage test, so repeated calls store repeated entries.
void AllowList_AddRead(const char* path, bool directory) {
    if (path != nullptr) PathList_Add(&g_FileReadAllowList, path, directory);
}

bool AllowList_WriteMatches(const char* path) {
    return PathList_Matches(&g_FileWriteAllowList, path);
}

bool AllowList_ReadFolderMatches(const char* path) {
    return PathList_MatchesDirectory(&g_FileReadAllowList, path);
}
