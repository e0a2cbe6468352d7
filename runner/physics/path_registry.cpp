// The process-wide path registry (slots of a path and its name; indices are
// never reused) and the PATH chunk reader, which checks every count and
// offset against the chunk and the file before it reads.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "runner/core/load_budget.h"
#include "runner/core/log.h"
#include "runner/gamedata/game_data_file.h"
#include "runner/physics/path_asset.h"

namespace {

// Both pointers null make an empty slot, as Path_Delete leaves behind and as a zero offset in the
// chunk gives. Lookups go by asset to decide whether a path is there.
struct PathSlot {
    std::unique_ptr<PathAsset> asset;
    std::unique_ptr<std::string> name;
};

// A path's index is its position here, so elements are not erased one by one. Each PathAsset sits
// on the heap, so its address survives growth of the vector.
std::vector<PathSlot> g_paths;

bool Valid(int32_t index) { return index >= 0 && size_t(index) < g_paths.size(); }

// The longest text is 9 characters, 11 for a negative int32 and the terminator: 21 bytes of the
// 32.
std::unique_ptr<std::string> NewPathName(int32_t index) {
    char text[32];
    std::snprintf(text, sizeof text, "__newpath%d", index);
    return std::make_unique<std::string>(text);
}

}  // namespace

int32_t Path_Add() {
    const size_t count = g_paths.size() + 1;
    if (count > g_paths.capacity()) {
        // Grows by half, or to ten past the need when that is too little. From an empty registry
        // count is 1 and grown is 0, so room for 11 is reserved; a capacity of 11 then grows to
        // 16.
        const size_t grown = g_paths.capacity() * 3 / 2;
        g_paths.reserve(grown < count ? count + 10 : grown);
    }
    const auto index = int32_t(g_paths.size());
    g_paths.push_back(PathSlot{std::make_unique<PathAsset>(), NewPathName(index)});
    return index;
}

// The copy constructor carries over the computed polyline and length too, so nothing is computed
// again. The name is not copied: the new slot gets one made from its own index.
int32_t Path_Duplicate(int32_t index) {
    const PathAsset* source = Path_Find(index);
    if (source == nullptr) return -1;
    auto copy = std::make_unique<PathAsset>(*source);
    const auto added = int32_t(g_paths.size());
    g_paths.push_back(PathSlot{std::move(copy), NewPathName(added)});
    return added;
}

bool Path_Assign(int32_t destination, int32_t source) {
    const PathAsset* from = Path_Find(source);
    if (from == nullptr || !Valid(destination)) return false;
    // Tested after the lookup, so an empty or invalid index given twice returns false without
    // raising the error.
    if (destination == source) {
        Core_RaiseError("ERROR: Can not assign a path to itself!");
        return false;
    }
    PathSlot& slot = g_paths[size_t(destination)];
    if (slot.asset == nullptr) slot.asset = std::make_unique<PathAsset>();
    if (slot.name == nullptr) slot.name = NewPathName(destination);
    slot.asset->Assign(*from);
    return true;
}

bool Path_Delete(int32_t index) {
    if (Path_Find(index) == nullptr) return false;
    // Overwriting the slot frees path and name but keeps the later indices where they are.
    // Pointers obtained from Path_Find or Path_GetName for this index dangle afterwards.
    g_paths[size_t(index)] = PathSlot{};
    return true;
}

PathAsset* Path_Find(int32_t index) { return Valid(index) ? g_paths[size_t(index)].asset.get() : nullptr; }

PathAsset* Path_FindToAssign(int32_t index) {
    PathAsset* path = Path_Find(index);
    if (path == nullptr) Core_RaiseError("Trying to assign to a non-existing path.");
    return path;
}

bool Path_Exists(int32_t index) { return Path_Find(index) != nullptr; }

int32_t Path_FindByName(const char* name) {
    if (name == nullptr) return -1;
    for (size_t i = 0; i < g_paths.size(); ++i) {
        const PathSlot& slot = g_paths[i];
        // Names may repeat; the ascending scan makes the lowest index win. The comparison is
        // case-sensitive.
        if (slot.asset != nullptr && slot.name != nullptr && *slot.name == name) return int32_t(i);
    }
    return -1;
}

const char* Path_GetName(int32_t index) {
    if (!Valid(index) || g_paths[size_t(index)].asset == nullptr || g_paths[size_t(index)].name == nullptr) {
        return "<undefined>";
    }
    // The text belongs to the slot, so it must not be kept past the path's deletion or a reload.
    return g_paths[size_t(index)].name->c_str();
}

int32_t Path_Count() { return int32_t(g_paths.size()); }

int32_t Path_CountExisting() {
    int32_t count = 0;
    for (const PathSlot& slot : g_paths) count += slot.asset != nullptr ? 1 : 0;
    return count;
}

void Path_CollectIds(std::vector<int32_t>& ids) {
    for (size_t i = 0; i < g_paths.size(); ++i) {
        // Appends to ids without clearing what the caller already has in it.
        if (g_paths[i].asset != nullptr) ids.push_back(int32_t(i));
    }
}

// Swapping with a temporary gives back the vector's memory as well, which clear() would keep.
void Path_FreeAll() { std::vector<PathSlot>().swap(g_paths); }

namespace {

constexpr uint64_t kRecordHeader = 20;  // name, kind, closed, precision, point count
constexpr uint64_t kPointBytes = 12;
// Units of work a byte of the file may cost: every point read, and the
// computed points a smoothed point can give at the deepest subdivision.
constexpr uint64_t kBudgetPerByte = 512;

struct PathReader {
    const uint8_t* file;
    size_t fileSize;
    std::string* error;

    bool Fail(const std::string& text) {
        // Text already in error is kept, so the first failure stands. The constant false lets
        // callers fail and return in one statement.
        if (error != nullptr && error->empty()) *error = "PATH chunk: " + text;
        return false;
    }
    bool Fits(uint64_t offset, uint64_t length) const {
        // Compares by subtraction so that offset + length cannot wrap. With 100 bytes, offset 90
        // and length 20, 20 exceeds the 10 left and the answer is false.
        return offset <= fileSize && length <= fileSize - offset;
    }
    // Reads little-endian byte by byte, so offset needs no alignment. There is no bounds check
    // here: callers must have checked the range first.
    uint32_t U32(uint64_t offset) const {
        const uint8_t* p = file + offset;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    float F32(uint64_t offset) const {
        const uint32_t bits = U32(offset);
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
};

}  // namespace

bool Path_Load(const uint8_t* file, size_t fileSize, const uint8_t* chunk, uint32_t chunkSize, std::string* error) {
    // Emptied before any check, so each failing return below leaves an empty registry.
    Path_FreeAll();
    PathReader r{file, fileSize, error};
    // The order matters: chunk < file is ruled out before the difference is cast to unsigned,
    // where a negative one would become huge.
    if (file == nullptr || chunk < file || uint64_t(chunk - file) > fileSize ||
        chunkSize > fileSize - uint64_t(chunk - file)) {
        return r.Fail("the chunk lies outside the file");
    }
    const uint64_t chunkAt = uint64_t(chunk - file);
    if (chunkSize < 4) return r.Fail("no path count");
    const uint32_t count = r.U32(chunkAt);
    // Checked in 64 bits before count sizes the vector. A chunk of 12 bytes has room for 2 offsets
    // after the count; a count of 3 needs 12 bytes against 8 and fails.
    if (uint64_t(count) * 4 > uint64_t(chunkSize) - 4) {
        return r.Fail("the path count " + std::to_string(count) + " runs past the chunk");
    }
    LoadBudget budget(uint64_t(fileSize) * kBudgetPerByte);
    // Every path keeps a copy of its name: entries that share one record
    // with a long name take its bytes from a budget of twice the file's size.
    LoadBudget names(2 * uint64_t(fileSize));
    const GameDataFile texts(file, fileSize);
    std::vector<PathSlot> loaded(count);
    for (uint32_t i = 0; i < count; ++i) {
        const std::string which = "path " + std::to_string(i);
        const uint32_t at = r.U32(chunkAt + 4 + uint64_t(i) * 4);
        // The slot stays empty but is still counted, so later paths keep their indices.
        if (at == 0) continue;
        if (!r.Fits(at, kRecordHeader)) return r.Fail(which + ": its record at " + std::to_string(at) + " lies outside the file");
        const char* name = nullptr;
        if (!texts.TextAt(r.U32(at), &name)) return r.Fail(which + ": its name has no text in the file");
        if (!names.TakeText(name)) return r.Fail(which + ": the path names take more than twice the file's size");
        const uint32_t kind = r.U32(at + 4);
        const bool closed = r.U32(at + 8) != 0;
        const uint32_t precision = r.U32(at + 12);
        const uint32_t points = r.U32(at + 16);
        const auto named = [&which, name] { return which + " (" + name + ")"; };
        // Must come before the points vector is allocated, since a corrupt count could otherwise
        // ask for gigabytes.
        if (!r.Fits(at + kRecordHeader, uint64_t(points) * kPointBytes)) {
            return r.Fail(named() + ": " + std::to_string(points) + " points run past the end of the file");
        }
        // A straight point costs 12 + 16 = 28 units; a smooth one at precision 4 costs 12 + (16 <<
        // 4) = 268, and at 8 or more 4108. The cap also keeps the shift below 64, as the stored
        // precision can be any 32-bit value.
        const uint64_t perPoint = kPointBytes + (kind == PATH_KIND_SMOOTH ? 16ull << std::min(precision, 8u) : 16);
        // One budget serves all paths, so many table entries naming the same record are charged
        // each time. The 2 extra items make a path without points cost something too.
        if (!budget.TakeItems(uint64_t(points) + 2, perPoint)) {
            return r.Fail(named() + ": the paths list more points than the file has room for");
        }
        std::vector<PathPoint> read(points);
        for (uint32_t k = 0; k < points; ++k) {
            const uint64_t p = at + kRecordHeader + uint64_t(k) * kPointBytes;
            read[k] = PathPoint{r.F32(p), r.F32(p + 4), r.F32(p + 8)};
        }
        loaded[i].asset = std::make_unique<PathAsset>();
        loaded[i].asset->LoadFromData(kind, closed, precision, std::move(read));
        loaded[i].name = std::make_unique<std::string>(name);
    }
    // Reached when all entries have passed; until here the paths live in loaded, which an early
    // return destroys.
    g_paths = std::move(loaded);
    return true;
}
