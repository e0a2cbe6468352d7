// Unpacking zip archives: the check that keeps every entry inside its
// target folder, the reading of an archive's entries (shared by zip_unzip
// and zip_unzip_async), and zip_unzip_async's chain: the archive loaded by
// an asynchronous buffer load, read on a job worker, its files written by
// asynchronous buffer saves, one event 72 {"id", "status"} at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runner/net/http_req_context.h"

// True when the path (folder + "/" + an entry's name) lies inside the
// folder: the folder then a separator, and after it a relative name that,
// with "." and ".." resolved and "/" and "\" both separators, stays below
// the folder. Absolute and drive-letter names and an empty folder fail.
bool ZipPath_IsInside(const char* folder, const char* path);

// One entry read from an archive: where it goes and its bytes.
struct UnzipItem {
    std::string path;
    std::vector<uint8_t> bytes;
};

// Reads the archive held in the bytes: every entry inside the folder with
// data goes to items; suspicious, empty, oversized, unallocatable and
// damaged entries are skipped with a log line. The number of entries in the
// archive (skipped ones too) through entryCount. False when it is not an
// archive. Any thread.
bool Unzip_ReadArchive(const uint8_t* bytes, size_t size, const std::string& folder, std::vector<UnzipItem>* items,
                       int64_t* entryCount);
// zip_unzip's work: extracts the archive file into the folder (both mapped
// paths); the number of entries, 0 when it cannot be opened. Main thread.
int32_t Unzip_ToFolder(const char* archivePath, const char* folder);
// The archive path zip_unzip reads: the save mapping when the file is in the
// save area, else the bundle mapping when it is there, else the save mapping.
std::string Unzip_ArchivePath(const char* name);

// zip_unzip_async's start: loads the archive by its plain name and answers
// the load's id, which the final event carries; -1 when it cannot start.
// Main thread.
int32_t Unzip_StartAsync(const char* archiveName, const char* folder);
// The completion of the archive's load: queues Unzip_Job, or posts the
// failure.
int32_t Unzip_LoadCompleted(HTTP_REQ_CONTEXT* context, void* user, int32_t* eventMap);
// Reads the loaded archive on a job worker, then queues the writing of its
// files on the inline worker.
void Unzip_Job(void* record);
// The completion of each file's save; the last one posts the event.
int32_t Unzip_FileWritten(HTTP_REQ_CONTEXT* context, void* user, int32_t* eventMap);
