// The zip object and zip_save's chain: source loads, the archive built on a
// job worker, its save, the event.
#include "runner/net/zip_file.h"

#include <zip.h>

#include <cstring>
#include <utility>

#include "runner/core/gc.h"
#include "runner/core/log.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/data/ds_map.h"
#include "runner/net/async_queue.h"
#include "runner/net/async_save_load.h"
#include "runner/net/zip_jobs.h"

namespace {

// What the build job needs, copied on the main thread: the job reads only
// its own record, never a buffer or the object the game holds.
struct ZipBuildRecord {
    // The ZipJobs serial at the time the record was made. Both later steps check it and drop the
    // record when it no longer fits.
    uint64_t serial = 0;
    // Carried through the build without being read; Zip_WriteArchive uses it after the serial has
    // matched.
    ZQZipFile* zip = nullptr;
    // A copy of the zip's firstJobId, so that Zip_BuildArchive can post a failure event without
    // reading the object.
    int32_t id = -1;
    std::string outputPath;
    // Entry names with their bytes, emptied once the archive is built.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    std::vector<uint8_t> archive;
    bool built = false;
};

// Setting the index to -1 makes a second call do nothing, which matters because a save calls this
// at its start, after copying the bytes and again in FinishSave. A buffer still in use elsewhere
// is not deleted here, but the entry forgets it all the same.
void ReleaseEntryBuffers(ZQZipFile* zip) {
    for (ZipEntry& entry : zip->entries) {
        if (entry.buffer < 0) continue;
        Buffer_ReleaseInUse(entry.buffer);
        int32_t inUse = 0;
        Buffer_DeleteUnlessInUse(entry.buffer, &inUse);
        entry.buffer = -1;
    }
}

// Ends the save: the event, the buffers released, the object idle and no
// longer kept. Main thread.
void FinishSave(ZQZipFile* zip, int32_t status) {
    const char* none = nullptr;
    Async_PostEvent(CreateDsMap(2, "id", double(zip->firstJobId), none, "status", double(status), none),
                    ASYNC_SAVE_LOAD_EVENT);
    ReleaseEntryBuffers(zip);
    zip->saving.store(false);
    // Comes last because the container is what keeps the object during the save; the steps above
    // still use zip.
    ObjectContainer_Remove(zip);
}

}  // namespace

ZQZipFile::ZQZipFile(int32_t compressionLevel)
    : ZQObjectBase(Object_DefaultCapacity(), static_cast<int32_t>(VALUE_UNSET)), level(compressionLevel) {
    // Zip_FromValue relies on this mark to tell a zip from other objects before it casts.
    objectKind = OBJECT_KIND_ZIP_FILE;
    GC_RegisterObject(this);
}

ZQZipFile::~ZQZipFile() = default;

// The base class releases its contents first, while the object still exists. The object is gone on
// return, so the caller must not use its pointer again; the same holds for FreeDeferred.
void ZQZipFile::Free(bool keepSmallMap) {
    ZQObjectBase::Free(keepSmallMap);
    delete this;
}

void ZQZipFile::FreeDeferred(bool keepSmallMap, DecrefQueue* queue) {
    ZQObjectBase::FreeDeferred(keepSmallMap, queue);
    delete this;
}

// Checks in the order that makes each next read valid: the value, its kind, the object pointer,
// then the object's own kind. Anything that is not a zip gives null.
ZQZipFile* Zip_FromValue(const RValue* value) {
    if (value == nullptr || RValue_Kind(value) != VALUE_OBJECT || value->obj == nullptr) return nullptr;
    if (value->obj->objectKind != OBJECT_KIND_ZIP_FILE) return nullptr;
    return static_cast<ZQZipFile*>(value->obj);
}

// Starts one load per entry and returns the id of the first that started. That id stands for the
// whole save and comes back in its event. The rest of the work hangs on Zip_SaveLoadDone.
int32_t Zip_StartSave(ZQZipFile* zip, const char* outputPath) {
    zip->userValue = 0;
    // A save after a failed one starts clean.
    zip->status = 0;
    zip->firstJobId = -1;
    ObjectContainer_Add(zip);
    zip->outputPath = outputPath;
    zip->saving.store(true);
    ReleaseEntryBuffers(zip);
    // The full count is set before any load starts. Counting up along the way could let an early
    // completion reach zero while other entries still wait to be started.
    zip->pending.store(int32_t(zip->entries.size()));
    bool started = false;
    for (ZipEntry& entry : zip->entries) {
        entry.buffer = Buffer_Create(0, buffer_grow, 1);
        const int32_t id =
            Buffer_LoadAsync(entry.buffer, entry.source.c_str(), 0, -1, Zip_SaveLoadDone, zip, 0, false, "");
        if (id < 0) {
            // A refused load gets no callback, so its share of the count is taken back here. With
            // three entries and one refused, pending goes from 3 to 2, and two callbacks bring it
            // to 0.
            zip->pending.fetch_sub(1);
            Buffer_Free(entry.buffer);
            entry.buffer = -1;
            continue;
        }
        if (!started) zip->firstJobId = id;
        started = true;
    }
    // Also reached with no entries at all. The saving mark and the container's hold are undone,
    // and the -1 is the caller's only notice: no event is posted.
    if (!started) {
        zip->saving.store(false);
        ObjectContainer_Remove(zip);
        return -1;
    }
    return zip->firstJobId;
}

// Runs as loads finish. A failure is only noted in status; the save goes on waiting, because the
// other loads still refer to this zip and its buffers.
int32_t Zip_SaveLoadDone(HTTP_REQ_CONTEXT* context, void* user, int32_t* eventMap) {
    *eventMap = -1;
    auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(context);
    auto* zip = static_cast<ZQZipFile*>(user);
    for (const AsyncFileEntry* loaded = request->entries; loaded != nullptr; loaded = loaded->next) {
        if (request->resultStatus == 0) {
            Core_OutputPrintf("Couldn't load file: %s to add to zip: %s\n", loaded->fileName.c_str(),
                              zip->outputPath.c_str());
            zip->status = -1;
        } else if (Buffer_FromIndex(loaded->bufferIndex) == nullptr) {
            Core_OutputPrintf("Couldn't load file: %s, as buffer %d no longer exists\n", loaded->fileName.c_str(),
                              loaded->bufferIndex);
            zip->status = -1;
        }
    }
    // fetch_sub returns the value before the subtraction, so 1 marks the last load: three loads
    // see 3, 2 and 1, and just the third goes on to build.
    if (zip->pending.fetch_sub(1) != 1) return 0;
    // One failed load fails the whole save, and no archive is built from the rest.
    if (zip->status != 0) {
        FinishSave(zip, -1);
        return 0;
    }
    auto* record = new ZipBuildRecord();
    record->serial = ZipJobs_Serial();
    record->zip = zip;
    record->id = zip->firstJobId;
    record->outputPath = zip->outputPath;
    for (const ZipEntry& entry : zip->entries) {
        const IBuffer* buffer = Buffer_FromIndex(entry.buffer);
        if (buffer == nullptr) continue;
        // Copies usedSize bytes, the written part of the buffer. With its own copy the job does
        // not need the buffers, which are released right after this loop.
        record->files.emplace_back(entry.name, std::vector<uint8_t>(buffer->data, buffer->data + buffer->usedSize));
    }
    ReleaseEntryBuffers(zip);
    // Once the job is accepted the record belongs to it and must not be touched here. When it is
    // refused the record is still owned here and is deleted.
    if (!ZipJobs_Add(Zip_BuildArchive, record, false)) {
        Core_OutputPrintf("Couldn't save buffers for zip: %s\n", zip->outputPath.c_str());
        delete record;
        zip->status = -1;
        FinishSave(zip, -1);
    }
    return 0;
}

// Writes the archive into a growing memory source, then opens that source again and copies its
// bytes out. True means that the whole size was read back; after false the content of archive is
// not to be used.
bool Zip_BuildInMemory(const std::vector<ZipSource>& sources, const std::string& outputPath,
                       std::vector<uint8_t>* archive) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* sink = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* writer = sink != nullptr ? zip_open_from_source(sink, ZIP_TRUNCATE, &error) : nullptr;
    zip_error_fini(&error);
    if (writer == nullptr) {
        // A failed zip_open_from_source does not take over the source, so it must be freed here.
        if (sink != nullptr) zip_source_free(sink);
        Core_OutputPrintf("Couldn't start creation of zip: %s\n", outputPath.c_str());
        return false;
    }
    // The archive's reference goes with zip_close; this one lets the written
    // bytes be read back afterwards.
    zip_source_keep(sink);
    for (const ZipSource& source : sources) {
        // The final 0 tells libzip not to free the bytes. It does not copy them either and reads
        // them during zip_close, so the caller's memory must live until then.
        zip_source_t* data = zip_source_buffer(writer, source.bytes, source.size, 0);
        if (data == nullptr) continue;
        // A successful add hands data over to the archive; after a failed one it is still owned
        // here.
        if (zip_file_add(writer, source.name.c_str(), data, 0) < 0) zip_source_free(data);
    }
    // A failed zip_close leaves the archive open, so zip_discard has to release it, and the extra
    // reference to sink is then given back separately.
    if (zip_close(writer) != 0) {
        Core_OutputPrintf("Couldn't finish creation of zip: %s\n", outputPath.c_str());
        zip_discard(writer);
        zip_source_free(sink);
        return false;
    }
    bool read = false;
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The size is used only when its valid bit is set. The source must be opened again for reading
    // after the archive was written to it.
    if (zip_source_stat(sink, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0 && zip_source_open(sink) == 0) {
        archive->resize(stat.size);
        read = zip_source_read(sink, archive->data(), stat.size) == zip_int64_t(stat.size);
        zip_source_close(sink);
    }
    zip_source_free(sink);
    if (!read) Core_OutputPrintf("Couldn't finish creation of zip: %s\n", outputPath.c_str());
    return read;
}

// Owns the record on entry. When ZipJobs_Enter refuses the serial, the record is dropped without
// an event and without reading the zip. After a successful Enter both outcomes run down to
// ZipJobs_Leave.
void Zip_BuildArchive(void* argument) {
    auto* record = static_cast<ZipBuildRecord*>(argument);
    if (!ZipJobs_Enter(record->serial)) {
        delete record;
        return;
    }
    std::vector<ZipSource> sources;
    // The sources point into record->files, so those vectors must stay unchanged until the archive
    // is built.
    for (const auto& [name, bytes] : record->files) sources.push_back(ZipSource{name, bytes.data(), bytes.size()});
    record->built = Zip_BuildInMemory(sources, record->outputPath, &record->archive);
    record->files.clear();
    // A failed build is passed on as well, because Zip_WriteArchive is the step that ends the
    // save. Once this call succeeds the record belongs to that step and may already be deleted, so
    // the code after it leaves the record alone.
    if (!ZipJobs_Add(Zip_WriteArchive, record, true)) {
        // Only the event can still be given from here; the object stays
        // marked as saving.
        Core_OutputPrintf("Unable to start job to write zip file %s\n", record->outputPath.c_str());
        const char* none = nullptr;
        Async_PostEvent(CreateDsMap(2, "id", double(record->id), none, "status", -1.0, none),
                        ASYNC_SAVE_LOAD_EVENT);
        delete record;
    }
    ZipJobs_Leave();
}

void Zip_WriteArchive(void* argument) {
    auto* record = static_cast<ZipBuildRecord*>(argument);
    // Checked before zip is read: with another serial the pointer may lead to an object that no
    // longer exists.
    if (record->serial != ZipJobs_Serial()) {
        delete record;
        return;
    }
    ZQZipFile* zip = record->zip;
    if (!record->built || record->archive.empty()) {
        zip->status = -1;
        FinishSave(zip, -1);
        delete record;
        return;
    }
    const int32_t buffer = AsyncSaveLoad_BufferOfBytes(record->archive);
    if (buffer < 0) {
        Core_OutputPrintf("Couldn't save buffers for zip: %s\n", zip->outputPath.c_str());
        zip->status = -1;
        FinishSave(zip, -1);
        delete record;
        return;
    }
    // The archive's bytes are in the buffer now and the path is taken from zip, so the record has
    // no further use.
    delete record;
    // The save copies the bytes, so the buffer goes at once.
    Buffer_SaveAsync(buffer, zip->outputPath.c_str(), 0, -1, Zip_WriteDone, zip, 0, false, "");
    Buffer_Free(buffer);
}

int32_t Zip_WriteDone(HTTP_REQ_CONTEXT* context, void* user, int32_t* eventMap) {
    *eventMap = -1;
    auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(context);
    auto* zip = static_cast<ZQZipFile*>(user);
    if (request->resultStatus == 0) {
        Core_OutputPrintf("Couldn't write file: %s\n", zip->outputPath.c_str());
        zip->status = -1;
    }
    // Zip_StartSave set status to 0, so the event carries 0 for a written file and -1 for a failed
    // one.
    FinishSave(zip, zip->status);
    return 0;
}
