// The OBJT reader: entries with their defaults, physics block by format
// version and the event table, every field bounds-checked first.
#include "runner/object/object_chunk.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "runner/core/load_budget.h"
#include "runner/object/event.h"
#include "runner/object/object_type.h"

namespace {

// Offset of the action record's code index.
constexpr uint32_t kActionCodeOffset = 32;

// Little-endian reads anywhere in the file; the first failure is kept.
class FileReader {
public:
    FileReader(const ObjectChunkSource& source, std::string* error)
        : source_(source), error_(error) {}

    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (error_ != nullptr && error_->empty()) {
            char text[512];
            va_list args;
            va_start(args, format);
            std::vsnprintf(text, sizeof text, format, args);
            va_end(args);
            *error_ = std::string("OBJT chunk: ") + text;
        }
        return false;
    }

    bool Fits(uint64_t offset, uint64_t length) const {
        return offset <= source_.fileSize && length <= source_.fileSize - offset;
    }

    bool U32(uint64_t offset, uint32_t* out, const char* what) {
        if (!Fits(offset, 4))
            return Fail("%s at 0x%llX lies outside the file", what, (unsigned long long)offset);
        const uint8_t* p = source_.file + offset;
        *out = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        return true;
    }
    bool S32(uint64_t offset, int32_t* out, const char* what) {
        uint32_t word = 0;
        if (!U32(offset, &word, what)) return false;
        *out = int32_t(word);
        return true;
    }
    bool F32(uint64_t offset, float* out, const char* what) {
        uint32_t word = 0;
        if (!U32(offset, &word, what)) return false;
        std::memcpy(out, &word, sizeof word);
        return true;
    }
    bool Flag(uint64_t offset, bool* out, const char* what) {
        uint32_t word = 0;
        if (!U32(offset, &word, what)) return false;
        *out = word != 0;
        return true;
    }
    // The text at a string offset; 0 gives no text.
    bool Text(uint32_t offset, std::string* out, bool* present) {
        *present = false;
        if (offset == 0) return true;
        if (offset >= source_.fileSize)
            return Fail("object name offset 0x%X lies outside the file", offset);
        const void* end = std::memchr(source_.file + offset, 0, source_.fileSize - offset);
        if (end == nullptr) return Fail("object name at 0x%X has no terminator", offset);
        out->assign(reinterpret_cast<const char*>(source_.file + offset));
        *present = true;
        return true;
    }
    // A list head: the count at offset and room for count words after it.
    bool List(uint64_t offset, uint32_t* count, const char* what) {
        if (!U32(offset, count, what)) return false;
        if (!Fits(offset + 4, uint64_t(*count) * 4)) {
            return Fail("%s at 0x%llX: %u entries run past the end of the file", what,
                        (unsigned long long)offset, *count);
        }
        return true;
    }

    uint64_t ChunkOffset() const { return uint64_t(source_.chunk - source_.file); }
    uint8_t Version() const { return source_.version; }

private:
    const ObjectChunkSource& source_;
    std::string* error_;
};

// The event entries of one event type, made into events of the object.
struct PendingEvent {
    uint64_t key;
    int32_t codeIndex;
};

// Every physics point, event type and event entry has its own words in a
// sound file, so words (a quarter of the file size at the start) bounds them
// all: entries that repeat offsets cannot make the load take more than that.
bool TakeWords(FileReader& r, LoadBudget* words, uint64_t n) {
    if (!words->Take(n)) return r.Fail("the entries list more data than the file has room for");
    return true;
}

bool ReadEventTable(FileReader& r, uint64_t at, std::vector<PendingEvent>* out, LoadBudget* words) {
    uint32_t typeCount = 0;
    if (!r.List(at, &typeCount, "event table") || !TakeWords(r, words, typeCount)) return false;
    for (uint32_t type = 0; type < typeCount; ++type) {
        uint32_t listOffset = 0;
        uint32_t entryCount = 0;
        if (!r.U32(at + 4 + uint64_t(type) * 4, &listOffset, "event list offset") ||
            !r.List(listOffset, &entryCount, "event list") || !TakeWords(r, words, entryCount)) {
            return false;
        }
        for (uint32_t e = 0; e < entryCount; ++e) {
            uint32_t entryOffset = 0;
            uint32_t subEvent = 0;
            uint32_t actionCount = 0;
            if (!r.U32(listOffset + 4 + uint64_t(e) * 4, &entryOffset, "event entry offset") ||
                !r.U32(entryOffset, &subEvent, "event sub-event") ||
                !r.List(uint64_t(entryOffset) + 4, &actionCount, "action list")) {
                return false;
            }
            int32_t codeIndex = -1;
            if (actionCount > 0) {
                uint32_t actionOffset = 0;
                if (!r.U32(uint64_t(entryOffset) + 8, &actionOffset, "action offset") ||
                    !r.S32(uint64_t(actionOffset) + kActionCodeOffset, &codeIndex,
                           "action code index")) {
                    return false;
                }
            }
            out->push_back({EventKey(int32_t(type), int32_t(subEvent)), codeIndex});
        }
    }
    return true;
}

struct LoadedEntry {
    std::unique_ptr<ObjectType> object;
    std::vector<PendingEvent> events;
};

bool ReadEntry(FileReader& r, uint32_t offset, LoadedEntry* out, LoadBudget* words) {
    auto object = std::make_unique<ObjectType>();
    ObjectType& o = *object;
    uint32_t nameOffset = 0;
    uint32_t spriteWord = 0;
    bool visible = false;
    bool managed = false;
    bool solid = false;
    bool persistent = false;
    // The name is copied: its words are charged as a list entry's are.
    if (!r.U32(offset, &nameOffset, "object name") || !r.Text(nameOffset, &o.name, &o.hasName) ||
        !TakeWords(r, words, o.name.size() / 4 + 1) ||
        !r.U32(uint64_t(offset) + 4, &spriteWord, "sprite index") ||
        !r.Flag(uint64_t(offset) + 8, &visible, "visible") ||
        !r.Flag(uint64_t(offset) + 12, &managed, "managed") ||
        !r.Flag(uint64_t(offset) + 16, &solid, "solid") ||
        !r.S32(uint64_t(offset) + 20, &o.depth, "depth") ||
        !r.Flag(uint64_t(offset) + 24, &persistent, "persistent") ||
        !r.S32(uint64_t(offset) + 28, &o.parentIndex, "parent index") ||
        !r.S32(uint64_t(offset) + 32, &o.maskIndex, "mask index")) {
        return false;
    }
    // An empty name counts as no name.
    if (o.hasName && o.name.empty()) o.hasName = false;
    // Bit 31 is a flag only when bits 28-30 are clear; otherwise the word is
    // a whole negative index such as -1.
    if ((spriteWord & 0x70000000u) == 0) spriteWord &= 0x7FFFFFFFu;
    o.spriteIndex = int32_t(spriteWord);
    o.flags = (visible ? OBJECT_FLAG_VISIBLE : 0) | (managed ? OBJECT_FLAG_MANAGED : 0) |
              (solid ? OBJECT_FLAG_SOLID : 0) | (persistent ? OBJECT_FLAG_PERSISTENT : 0);

    uint64_t at = uint64_t(offset) + 36;
    ObjectPhysics& p = o.physics;
    if (r.Version() >= 6) {
        if (!r.Flag(at, &p.usesPhysics, "uses physics") || !r.Flag(at + 4, &p.sensor, "sensor") ||
            !r.S32(at + 8, &p.shape, "shape") || !r.F32(at + 12, &p.density, "density") ||
            !r.F32(at + 16, &p.restitution, "restitution") ||
            !r.S32(at + 20, &p.collisionGroup, "collision group") ||
            !r.F32(at + 24, &p.linearDamping, "linear damping") ||
            !r.F32(at + 28, &p.angularDamping, "angular damping") ||
            !r.S32(at + 32, &p.pointCount, "point count")) {
            return false;
        }
        at += 36;
        if (r.Version() >= 9) {
            if (!r.F32(at, &p.friction, "friction") || !r.Flag(at + 4, &p.awake, "awake") ||
                !r.Flag(at + 8, &p.kinematic, "kinematic")) {
                return false;
            }
            at += 12;
        }
        if (p.pointCount < 0 || !r.Fits(at, uint64_t(p.pointCount) * 8)) {
            return r.Fail("object at 0x%X: %d physics points do not fit in the file", offset,
                          p.pointCount);
        }
        if (!TakeWords(r, words, uint64_t(p.pointCount) * 2)) return false;
        p.points.resize(size_t(p.pointCount) * 2);
        for (size_t i = 0; i < p.points.size(); ++i) {
            if (!r.F32(at + i * 4, &p.points[i], "physics point")) return false;
        }
        at += uint64_t(p.pointCount) * 8;
    }
    if (!ReadEventTable(r, at, &out->events, words)) return false;
    out->object = std::move(object);
    return true;
}

}  // namespace

bool Object_LoadChunk(const ObjectChunkSource& source, std::string* error) {
    if (error != nullptr) error->clear();
    FileReader r(source, error);
    const uint64_t chunkStart = r.ChunkOffset();
    if (source.chunk < source.file || !r.Fits(chunkStart, source.chunkSize)) {
        return r.Fail("the chunk lies outside the file");
    }
    uint32_t count = 0;
    if (source.chunkSize < 4) return r.Fail("the chunk has no entry count");
    r.U32(chunkStart, &count, "entry count");
    if (uint64_t(count) * 4 > source.chunkSize - 4) {
        return r.Fail("%u entry offsets run past the end of the chunk", count);
    }
    // The internal object takes index count, and object indices must stay
    // below the first instance id.
    if (count >= uint32_t(OBJECT_INDEX_LIMIT)) {
        return r.Fail("%u entries: object indices must stay below %d", count, OBJECT_INDEX_LIMIT);
    }
    std::vector<LoadedEntry> entries(count);
    LoadBudget words(source.fileSize / 4);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0;
        r.U32(chunkStart + 4 + uint64_t(i) * 4, &offset, "entry offset");
        if (offset == 0) continue;
        if (!ReadEntry(r, offset, &entries[i], &words)) return false;
    }

    // Everything read: only the linking below can fail, which frees it all.
    for (uint32_t i = 0; i < count; ++i) {
        LoadedEntry& entry = entries[i];
        if (!entry.object) continue;
        ObjectType* object = entry.object.release();
        object->index = int32_t(i);
        for (const PendingEvent& pending : entry.events) {
            object->events.Insert(pending.key, CEvent_NewLoaded(int32_t(i), pending.codeIndex));
        }
        if ((object->flags & OBJECT_FLAG_MANAGED) != 0) Object_SetAnyManaged(true);
        Object_Insert(int32_t(i), object);
    }
    // Inherited and expanded event entries are not in the file: a hierarchy
    // could ask for them with the square of its size. A real one takes far
    // fewer entries than its file has bytes.
    LoadBudget linkBudget(source.fileSize);
    if (!Object_LinkParents(&linkBudget)) {
        Object_FreeAll();
        return r.Fail("the parents and collision events ask for more inherited event entries than the file can justify");
    }
    Object_AddInternal(int32_t(count));
    return true;
}
