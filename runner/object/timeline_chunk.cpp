// The TMLN reader: every entry offset, moment count and action list is
// checked against the file before it is used; a chunk that fails a check
// loads no time line at all.
#include <utility>

#include "runner/core/load_budget.h"
#include "runner/gamedata/game_data_file.h"
#include "runner/object/timeline.h"

namespace {

// Offset of the action record's code index (as in OBJT).
constexpr uint64_t kActionCodeOffset = 32;

struct Reader {
    const TimelineChunkSource& source;
    std::string* error;
    // A quarter of the file's size in words: every moment takes two words of
    // its own in a sound file, so entries that repeat offsets cannot make
    // the load take more than that.
    LoadBudget words;
    // The names, found in constant time each.
    GameDataFile file;

    bool Fail(const std::string& text) {
        if (error != nullptr && error->empty()) *error = "TMLN chunk: " + text;
        return false;
    }
    bool Fits(uint64_t offset, uint64_t length) const {
        return offset <= source.fileSize && length <= source.fileSize - offset;
    }
    bool U32(uint64_t offset, uint32_t* out, const char* what) {
        if (!Fits(offset, 4)) return Fail(std::string(what) + " lies outside the file");
        const uint8_t* p = source.file + offset;
        *out = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        return true;
    }
    bool Take(uint64_t n) {
        if (!words.Take(n)) return Fail("the entries list more data than the file has room for");
        return true;
    }
};

}  // namespace

bool Timeline_LoadChunk(const TimelineChunkSource& source, std::string* error) {
    Timeline_InitTables();
    Reader r{source, error, LoadBudget(source.fileSize / 4), GameDataFile(source.file, source.fileSize)};
    const uint64_t chunkAt = uint64_t(source.chunk - source.file);
    uint32_t count = 0;
    if (!r.U32(chunkAt, &count, "entry count")) return false;
    if (source.chunkSize < 4 || uint64_t(count) * 4 > source.chunkSize - 4 || !r.Fits(chunkAt + 4, uint64_t(count) * 4)) {
        return r.Fail("the entry count runs past the chunk");
    }
    std::vector<std::pair<std::unique_ptr<CTimeLine>, const char*>> loaded(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = 0;
        if (!r.U32(chunkAt + 4 + uint64_t(i) * 4, &entry, "entry offset")) return false;
        if (entry == 0) continue;
        uint32_t nameOffset = 0;
        uint32_t moments = 0;
        if (!r.U32(entry, &nameOffset, "time-line name") || !r.U32(uint64_t(entry) + 4, &moments, "moment count")) {
            return false;
        }
        const char* name = nullptr;
        if (!r.file.TextAt(nameOffset, &name)) {
            return r.Fail("time-line name at " + std::to_string(nameOffset) + " has no terminator in the file");
        }
        if (!r.Fits(uint64_t(entry) + 8, uint64_t(moments) * 8)) {
            return r.Fail("time line " + std::to_string(i) + ": " + std::to_string(moments) +
                          " moments run past the end of the file");
        }
        if (!r.Take(uint64_t(moments) * 2)) return false;
        auto timeline = std::make_unique<CTimeLine>();
        for (uint32_t k = 0; k < moments; ++k) {
            uint32_t time = 0;
            uint32_t list = 0;
            uint32_t actions = 0;
            const uint64_t at = uint64_t(entry) + 8 + uint64_t(k) * 8;
            if (!r.U32(at, &time, "moment time") || !r.U32(at + 4, &list, "action list offset") ||
                !r.U32(list, &actions, "action list")) {
                return false;
            }
            int32_t codeIndex = -1;
            if (actions > 0) {
                uint32_t action = 0;
                uint32_t code = 0;
                if (!r.U32(uint64_t(list) + 4, &action, "action offset") ||
                    !r.U32(uint64_t(action) + kActionCodeOffset, &code, "action code index")) {
                    return false;
                }
                codeIndex = int32_t(code);
            }
            MomentAction::OwnedEvent event(new CEvent());
            event->LoadFromData(codeIndex);
            timeline->AppendMoment(int32_t(time), MomentAction::Event(std::move(event)));
        }
        loaded[i] = {std::move(timeline), name};
    }
    Timeline_EnterLoaded(std::move(loaded));
    return true;
}
