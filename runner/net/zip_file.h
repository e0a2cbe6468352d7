// ZQZipFile, the script object zip_create makes: the files to put in an
// archive, and zip_save's chain: each source loaded by an asynchronous
// buffer load, the archive built in memory on a job worker, written by an
// asynchronous buffer save, one event 72 {"id", "status"} at the end.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "runner/core/object.h"
#include "runner/net/http_req_context.h"

// One file of the archive.
struct ZipEntry {
    std::string name;    // the name in the archive
    std::string source;  // the file it is read from, as given
    int32_t extra = 0;   // zip_add_file's optional integer, kept
    int32_t buffer = -1; // the loaded source while a save runs
};

// A zip archive being put together (object kind 28). Idle, or saving from
// zip_save to its event; while saving the object container keeps it and it
// refuses new files and a second save.
struct ZQZipFile : ZQObjectBase {
    // Registered, kind 28, no entries.
    explicit ZQZipFile(int32_t compressionLevel);
    // The buffers of a save are the save's own and are gone once it ends
    // (or with the table at shutdown), so nothing of the table is touched.
    ~ZQZipFile() override;
    void Free(bool keepSmallMap) override;
    void FreeDeferred(bool keepSmallMap, DecrefQueue* queue) override;

    int32_t firstJobId = -1;
    int32_t level = 0;
    std::atomic<int32_t> pending{0};
    std::atomic<bool> saving{false};
    std::string outputPath;
    int32_t status = 0;
    int64_t userValue = 0;
    std::vector<ZipEntry> entries;
};

// The zip object a value holds, or null.
ZQZipFile* Zip_FromValue(const RValue* value);
// Starts zip_save's chain: the id of the first source load, or -1 when no
// load started (nothing is written and no event follows). Main thread.
int32_t Zip_StartSave(ZQZipFile* zip, const char* outputPath);
// The completion of each source load; the last one queues Zip_BuildArchive
// or posts the failure.
int32_t Zip_SaveLoadDone(HTTP_REQ_CONTEXT* context, void* user, int32_t* eventMap);
// Builds the archive in memory on a job worker.
void Zip_BuildArchive(void* record);
// On the inline worker: saves the built archive to the output path.
void Zip_WriteArchive(void* record);
// The completion of the archive's save: posts the event.
int32_t Zip_WriteDone(HTTP_REQ_CONTEXT* context, void* user, int32_t* eventMap);
// Builds an archive of (name, bytes) files in memory with libzip's default
// compression; false when libzip fails (logged with the output path). A
// name already in the archive is left out. Any thread.
struct ZipSource {
    std::string name;
    const uint8_t* bytes;
    size_t size;
};
bool Zip_BuildInMemory(const std::vector<ZipSource>& sources, const std::string& outputPath,
                       std::vector<uint8_t>* archive);
