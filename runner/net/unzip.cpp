// Reading zip archives into their target folder: zip_unzip at once, and
// zip_unzip_async's chain of load, job and saves.
#include "runner/net/unzip.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <functional>
#include <new>

#include "runner/core/load_budget.h"
#include "runner/core/log.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/data/ds_map.h"
#include "runner/data/file_exists.h"
#include "runner/data/save_paths.h"
#include "runner/net/async_queue.h"
#include "runner/net/async_save_load.h"
#include "runner/net/zip_jobs.h"

namespace {

// An entry's block starts at most this large and doubles as its bytes
// arrive, so a size the headers only claim is never allocated up front.
constexpr size_t kFirstBlock = 64 * 1024;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool SameIgnoringCase(const char* a, const char* b, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

using TakeEntry = std::function<void(const std::string& path, std::vector<uint8_t>& bytes)>;

// Reads an entry whole into bytes; false (logged) when it is too large,
// cannot be allocated, ends early or fails its check. The budget holds the
// archive's bytes: entries whose compressed data together claim more than
// the archive has (entries sharing their data, to multiply what one
// inflates to) are refused, so the work stays in proportion to the archive.
bool ReadEntry(zip_t* archive, zip_uint64_t index, const std::string& path, LoadBudget* budget,
               std::vector<uint8_t>* bytes) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    const zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD;
    if (zip_stat_index(archive, index, 0, &stat) != 0 || (stat.valid & needed) != needed) {
        Core_OutputPrintf("UNZIP: Couldn't read the size of entry %s, it will be ignored\n", path.c_str());
        return false;
    }
    // Stored and deflated entries only: the budget below bounds what
    // deflate's data inflates to, and the other methods libzip reads (bzip2
    // among them) let a few bytes claim gigabytes.
    if (stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE) {
        Core_OutputPrintf("UNZIP: Entry %s uses compression method %d, it will be ignored\n", path.c_str(),
                          int(stat.comp_method));
        return false;
    }
    const zip_uint64_t size = stat.size;
    if (size == 0) return false;
    if (!budget->Take(stat.comp_size)) {
        Core_OutputPrintf("UNZIP: Entry %s claims more data than the archive holds, it will be ignored\n",
                          path.c_str());
        return false;
    }
    if (size > BUFFER_MAX_SIZE) {
        Core_OutputPrintf("UNZIP: Entry %s claims %llu bytes, more than a buffer holds; it will be ignored\n",
                          path.c_str(), static_cast<unsigned long long>(size));
        return false;
    }
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (file == nullptr) {
        Core_OutputPrintf("UNZIP: Couldn't open entry %s, it will be ignored\n", path.c_str());
        return false;
    }
    size_t got = 0;
    bool allocated = true;
    while (got < size) {
        if (got == bytes->size()) {
            const size_t next = std::min<size_t>(size, std::max(kFirstBlock, bytes->size() * 2));
            try {
                bytes->resize(next);
            } catch (const std::bad_alloc&) {
                allocated = false;
                break;
            }
        }
        const size_t asked = bytes->size() - got;
        const zip_int64_t read = zip_fread(file, bytes->data() + got, asked);
        if (read <= 0) break;
        if (static_cast<size_t>(read) < asked) Core_OutputPrintf("read underflow detected\n");
        got += static_cast<size_t>(read);
    }
    // One more read reaches the end of the entry, where its checksum is
    // compared.
    uint8_t probe = 0;
    const bool intact = got == size && zip_fread(file, &probe, 1) == 0;
    zip_fclose(file);
    if (!allocated) {
        Core_OutputPrintf("UNZIP: Couldn't allocate %llu bytes for entry %s, it will be ignored\n",
                          static_cast<unsigned long long>(size), path.c_str());
        return false;
    }
    if (!intact) {
        Core_OutputPrintf("UNZIP: Entry %s is damaged (%llu of %llu bytes read), it will be ignored\n", path.c_str(),
                          static_cast<unsigned long long>(got), static_cast<unsigned long long>(size));
        return false;
    }
    return true;
}

// Hands every entry inside the folder with data to take; the number of
// entries of the archive.
int64_t ReadEntries(zip_t* archive, uint64_t archiveSize, const std::string& folder, const TakeEntry& take) {
    LoadBudget budget(archiveSize);
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* name = zip_get_name(archive, index, ZIP_FL_UNCHANGED);
        if (name == nullptr) continue;
        const std::string path = folder + "/" + name;
        if (!ZipPath_IsInside(folder.c_str(), path.c_str())) {
            Core_OutputPrintf("UNZIP: Suspicious zip entry file will be ignored: %s\n", path.c_str());
            continue;
        }
        std::vector<uint8_t> bytes;
        if (ReadEntry(archive, index, path, &budget, &bytes)) take(path, bytes);
    }
    return count < 0 ? 0 : count;
}

// The record of one zip_unzip_async, owned by the step of the chain that
// runs.
struct UnzipJobRecord {
    uint64_t serial = 0;
    int32_t id = -1;
    std::string archiveName;
    std::string folder;
    int32_t archiveBuffer = -1;
    // A copy of the loaded archive, made on the main thread: the job reads
    // only its own record, never a buffer the game could change meanwhile.
    std::vector<uint8_t> archive;
    bool opened = false;
    std::vector<UnzipItem> items;
    std::vector<int32_t> itemBuffers;
    std::atomic<int32_t> pending{0};
    int32_t status = 0;
};

void PostResult(int32_t id, int32_t status) {
    const char* none = nullptr;
    Async_PostEvent(CreateDsMap(2, "id", double(id), none, "status", double(status), none), ASYNC_SAVE_LOAD_EVENT);
}

void DropArchiveBuffer(UnzipJobRecord* record) {
    if (record->archiveBuffer < 0) return;
    Buffer_ReleaseInUse(record->archiveBuffer);
    int32_t inUse = 0;
    Buffer_DeleteUnlessInUse(record->archiveBuffer, &inUse);
    record->archiveBuffer = -1;
}

// Deletes the record with the buffers of its files.
void DestroyRecord(UnzipJobRecord* record) {
    for (int32_t buffer : record->itemBuffers) {
        int32_t inUse = 0;
        if (buffer >= 0) Buffer_DeleteUnlessInUse(buffer, &inUse);
    }
    delete record;
}

void Fail(UnzipJobRecord* record) {
    PostResult(record->id, -1);
    DropArchiveBuffer(record);
    DestroyRecord(record);
}

// On the inline worker (the main thread): the table work of the chain. Each
// file becomes a buffer of its own saved to its path, and the last save's
// completion posts the event.
void Unzip_WriteFiles(void* argument) {
    auto* record = static_cast<UnzipJobRecord*>(argument);
    if (record->serial != ZipJobs_Serial()) {
        delete record;
        return;
    }
    if (!record->opened) {
        Fail(record);
        return;
    }
    if (record->items.empty()) {
        // Nothing to write (only folders, empty or skipped entries): no save
        // would ever report, so the result goes now.
        PostResult(record->id, record->status);
        DestroyRecord(record);
        return;
    }
    for (UnzipItem& item : record->items) {
        const int32_t buffer = AsyncSaveLoad_BufferOfBytes(item.bytes);
        if (buffer < 0) {
            Core_OutputPrintf("Couldn't allocate buffer for file %s in zip %s\n", item.path.c_str(),
                              record->archiveName.c_str());
        } else {
            Buffer_AcquireInUse(buffer);
        }
        record->itemBuffers.push_back(buffer);
        std::vector<uint8_t>().swap(item.bytes);
    }
    int32_t toWrite = 0;
    for (int32_t buffer : record->itemBuffers) toWrite += buffer >= 0 ? 1 : 0;
    if (toWrite < int32_t(record->items.size())) record->status = -1;
    if (toWrite == 0) {
        PostResult(record->id, record->status);
        DestroyRecord(record);
        return;
    }
    record->pending.store(toWrite);
    for (size_t i = 0; i < record->items.size(); ++i) {
        if (record->itemBuffers[i] < 0) continue;
        Buffer_SaveAsync(record->itemBuffers[i], record->items[i].path.c_str(), 0, -1, Unzip_FileWritten, record, 0,
                         false, "");
    }
}

}  // namespace

bool ZipPath_IsInside(const char* folder, const char* path) {
    const size_t folderLength = std::strlen(folder);
    const size_t pathLength = std::strlen(path);
    if (folderLength == 0 || pathLength <= folderLength + 1) return false;
    if (!IsSeparator(path[folderLength]) || !SameIgnoringCase(folder, path, folderLength)) return false;
    const char* rest = path + folderLength + 1;
    // An absolute name, or one that starts with a drive letter.
    if (IsSeparator(rest[0])) return false;
    if (std::isalpha(static_cast<unsigned char>(rest[0])) && rest[1] == ':') return false;
    // The depth below the folder, segment by segment: ".." may never climb
    // out of it, and the name must end below it.
    int64_t depth = 0;
    const char* segment = rest;
    for (const char* at = rest;; ++at) {
        if (*at != '\0' && !IsSeparator(*at)) continue;
        const size_t length = size_t(at - segment);
        if (length == 2 && segment[0] == '.' && segment[1] == '.') {
            if (--depth < 0) return false;
        } else if (length > 0 && !(length == 1 && segment[0] == '.')) {
            ++depth;
        }
        if (*at == '\0') break;
        segment = at + 1;
    }
    return depth > 0;
}

bool Unzip_ReadArchive(const uint8_t* bytes, size_t size, const std::string& folder, std::vector<UnzipItem>* items,
                       int64_t* entryCount) {
    if (entryCount != nullptr) *entryCount = 0;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes, size, 0, &error);
    zip_t* archive = source != nullptr ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (archive == nullptr) {
        if (source != nullptr) zip_source_free(source);
        return false;
    }
    auto keep = [items](const std::string& path, std::vector<uint8_t>& data) {
        items->push_back(UnzipItem{path, std::move(data)});
    };
    const int64_t count = ReadEntries(archive, size, folder, keep);
    if (entryCount != nullptr) *entryCount = count;
    zip_discard(archive);
    return true;
}

int32_t Unzip_ToFolder(const char* archivePath, const char* folder) {
    int error = 0;
    struct stat info {};
    zip_t* archive = stat(archivePath, &info) == 0 ? zip_open(archivePath, ZIP_RDONLY, &error) : nullptr;
    if (archive == nullptr) {
        Core_OutputPrintf("Unable to open %s for decompression\n", archivePath);
        return 0;
    }
    auto write = [](const std::string& path, std::vector<uint8_t>& bytes) {
        if (!LoadSave_WriteFile(path.c_str(), bytes.data(), uint32_t(bytes.size()))) {
            Core_OutputPrintf("UNZIP: Failed to write compressed file entry :o\n");
        }
    };
    const int64_t count = ReadEntries(archive, uint64_t(info.st_size), folder, write);
    zip_discard(archive);
    return int32_t(std::min<int64_t>(count, INT32_MAX));
}

std::string Unzip_ArchivePath(const char* name) {
    char path[1024] = "";
    if (!LoadSave_SaveFileExists(name) && LoadSave_FileExists(name)) {
        LoadSave_MapToBundlePath(path, sizeof path, name);
    } else {
        LoadSave_MapToSavePath(path, sizeof path, name);
    }
    return path;
}

int32_t Unzip_StartAsync(const char* archiveName, const char* folder) {
    auto* record = new UnzipJobRecord();
    record->serial = ZipJobs_Serial();
    record->archiveName = archiveName;
    record->folder = folder;
    record->archiveBuffer = Buffer_Create(0, buffer_grow, 1);
    const int32_t id =
        Buffer_LoadAsync(record->archiveBuffer, archiveName, 0, -1, Unzip_LoadCompleted, record, 0, false, "");
    if (id < 0) {
        Buffer_Free(record->archiveBuffer);
        delete record;
    }
    return id;
}

int32_t Unzip_LoadCompleted(HTTP_REQ_CONTEXT* context, void* user, int32_t* eventMap) {
    *eventMap = -1;
    auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(context);
    auto* record = static_cast<UnzipJobRecord*>(user);
    context->user = nullptr;
    record->id = request->id;
    IBuffer* archive = Buffer_FromIndex(record->archiveBuffer);
    if (request->resultStatus == 0 || archive == nullptr) {
        if (archive == nullptr) {
            Core_OutputPrintf("Couldn't load zip file: %s, as buffer %d no longer exists\n", record->archiveName.c_str(),
                              record->archiveBuffer);
        } else {
            Core_OutputPrintf("Couldn't load zip file: %s\n", record->archiveName.c_str());
        }
        Fail(record);
        return 0;
    }
    try {
        record->archive.assign(archive->data, archive->data + archive->usedSize);
    } catch (const std::bad_alloc&) {
        Core_OutputPrintf("Couldn't load zip file: %s\n", record->archiveName.c_str());
        Fail(record);
        return 0;
    }
    DropArchiveBuffer(record);
    record->pending.store(0);
    if (!ZipJobs_Add(Unzip_Job, record, false)) {
        Core_OutputPrintf("Couldn't load zip file: %s\n", record->archiveName.c_str());
        Fail(record);
    }
    return 0;
}

void Unzip_Job(void* argument) {
    auto* record = static_cast<UnzipJobRecord*>(argument);
    if (!ZipJobs_Enter(record->serial)) {
        delete record;
        return;
    }
    record->opened = Unzip_ReadArchive(record->archive.data(), record->archive.size(), record->folder,
                                       &record->items, nullptr);
    std::vector<uint8_t>().swap(record->archive);
    if (!record->opened) {
        Core_OutputPrintf("Unable to open %s for decompression\n", record->archiveName.c_str());
    }
    if (!ZipJobs_Add(Unzip_WriteFiles, record, true)) {
        Core_OutputPrintf("Unable to start job to write files from zip %s\n", record->archiveName.c_str());
        Fail(record);
    }
    ZipJobs_Leave();
}

int32_t Unzip_FileWritten(HTTP_REQ_CONTEXT* context, void* user, int32_t* eventMap) {
    *eventMap = -1;
    auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(context);
    auto* record = static_cast<UnzipJobRecord*>(user);
    context->user = nullptr;
    for (const AsyncFileEntry* entry = request->entries; entry != nullptr; entry = entry->next) {
        if (request->resultStatus != 0) {
            if (Buffer_FromIndex(entry->bufferIndex) == nullptr) {
                Core_OutputPrintf("File %s written, but buffer %d no longer exists\n", entry->fileName.c_str(),
                                  entry->bufferIndex);
                record->status = -1;
            } else {
                Buffer_ReleaseInUse(entry->bufferIndex);
            }
        } else {
            Core_OutputPrintf("Couldn't write file: %s\n", entry->fileName.c_str());
            if (Buffer_FromIndex(entry->bufferIndex) == nullptr) {
                Core_OutputPrintf("Couldn't write file: %s - buffer %d no longer exists\n", entry->fileName.c_str(),
                                  entry->bufferIndex);
            } else {
                Buffer_ReleaseInUse(entry->bufferIndex);
            }
            record->status = -1;
        }
    }
    if (record->pending.fetch_sub(1) == 1) {
        PostResult(record->id, record->status);
        DestroyRecord(record);
    }
    return 0;
}
