// Whole-game replays for tests: a harness run in deterministic mode with a
// save area of its own, "-record" and "-playback" of the legacy input file, a
// debug input recording (or its playback) started before the first room,
// and a digest of the game's state after every stepped frame; two runs'
// digests compared frame by frame, naming the first frame and item that
// differ.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdlib.h>
#include <string>
#include <utility>
#include <vector>

#include "runner/app/run_frame.h"
#include "runner/app/run_room.h"
#include "runner/app/test_harness.h"
#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/memory_manager.h"
#include "runner/core/object.h"
#include "runner/core/object_slots.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/core/value_hooks.h"
#include "runner/data/file_support.h"
#include "runner/data/save_paths.h"
#include "runner/gamedata/save_area.h"
#include "runner/gfx/readback.h"
#include "runner/gfx/texture.h"
#include "runner/input/input_playback.h"
#include "runner/lib/random.h"
#include "runner/object/instance_iterator.h"
#include "runner/vm/builtins_variable.h"
#include "runner/vm/code_variable.h"

namespace replay {

// Every this many frames the digest holds the read-back picture's hash too.
constexpr int32_t kPictureEvery = 60;

// One instance as the digest holds it; the reals as their bits.
struct DigestInstance {
    int32_t id = 0;
    int32_t objectIndex = 0;
    uint32_t x = 0, y = 0, imageIndex = 0;
    int32_t spriteIndex = 0;
    bool operator==(const DigestInstance&) const = default;
};

// The game's state after one stepped frame.
struct FrameDigest {
    int32_t step = 0;          // 1 for the first frame stepped
    int32_t frameCounter = 0;  // the runner's own frame counter
    int32_t room = -1;
    RandomSnapshot random{};
    std::vector<DigestInstance> instances;                    // in id order
    std::vector<std::pair<std::string, uint64_t>> globals;     // by name: the hash of the value's exact text
    std::optional<uint64_t> picture;                           // every kPictureEvery frames
};

// The exact text of a value: reals by their bits, strings whole, arrays and
// structs member by member (structs by name) to a depth and a size budget,
// so that a long-lived big array costs the digest a bounded amount.
inline void AppendValue(std::string& out, const RValue* value, int32_t depth, int64_t& budget) {
    if (--budget < 0) {
        out += "...";
        return;
    }
    char number[40];
    switch (RValue_Kind(value)) {
        case VALUE_REAL:
        case VALUE_BOOL: {
            uint64_t bits = 0;
            std::memcpy(&bits, &value->real, sizeof bits);
            std::snprintf(number, sizeof number, "%c%016llx", RValue_Kind(value) == VALUE_BOOL ? 'b' : 'r',
                          static_cast<unsigned long long>(bits));
            out += number;
            return;
        }
        case VALUE_INT32:
            out += "i" + std::to_string(value->v32);
            return;
        case VALUE_INT64:
            out += "l" + std::to_string(value->v64);
            return;
        case VALUE_REF:
            std::snprintf(number, sizeof number, "ref%llx", static_cast<unsigned long long>(value->v64));
            out += number;
            return;
        case VALUE_STRING:
            out += '"';
            if (value->str != nullptr && value->str->text != nullptr) out += value->str->text;
            out += '"';
            return;
        case VALUE_UNDEFINED: out += "undefined"; return;
        case VALUE_NULL: out += "null"; return;
        case VALUE_UNSET: out += "unset"; return;
        case VALUE_ARRAY: {
            ValueArray* array = value->arr;
            const int32_t length = array != nullptr ? ValueArray::Length(array) : 0;
            out += "[" + std::to_string(length);
            for (int32_t i = 0; i < length && depth > 0 && budget > 0; ++i) {
                out += ',';
                AppendValue(out, ValueArray::ItemAt(array, i), depth - 1, budget);
            }
            out += ']';
            return;
        }
        case VALUE_OBJECT: {
            ZQObjectBase* object = value->obj;
            if (object == nullptr) {
                out += "{null}";
                return;
            }
            const int32_t kind = Value_ObjectKind(object);
            if (kind == OBJECT_KIND_INSTANCE) {
                out += "instance " + std::to_string(static_cast<CInstance*>(object)->id);
                return;
            }
            if (kind == OBJECT_KIND_METHOD) {
                out += "method";
                return;
            }
            std::vector<std::pair<std::string, int32_t>> members;
            for (int32_t slot : Object_MemberSlots(object)) members.emplace_back(Variable_NameOf(nullptr, slot), slot);
            std::sort(members.begin(), members.end());
            out += "{" + std::to_string(kind);
            for (const auto& [name, slot] : members) {
                if (depth <= 0 || budget <= 0) break;
                const RValue* member = object->FindMember(slot);
                if (member == nullptr) continue;
                out += "," + name + "=";
                AppendValue(out, member, depth - 1, budget);
            }
            out += '}';
            return;
        }
        default:
            // Pointers and the vector kinds: their addresses differ run to
            // run, their kind does not.
            out += "kind" + std::to_string(RValue_Kind(value));
            return;
    }
}

// FNV-1a over bytes.
inline uint64_t Hash64(const uint8_t* bytes, size_t count, uint64_t hash = 1469598103934665603ull) {
    for (size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

// The hash of the engine's render target as read back from the device
// (with its size), or of nothing when there is no target.
inline uint64_t PictureHash() {
    GPUTexture* target = GR_EngineTarget();
    if (target == nullptr || target->width <= 0 || target->height <= 0) return Hash64(nullptr, 0);
    int format = 0;
    void* pixels = GR_ReadEngineTarget(0, 0, target->width, target->height, &format);
    const int32_t size[3] = {target->width, target->height, format};
    uint64_t hash = Hash64(reinterpret_cast<const uint8_t*>(size), sizeof size);
    if (pixels != nullptr) {
        const size_t bytes = size_t(target->width) * size_t(target->height) * 4;
        hash = Hash64(static_cast<const uint8_t*>(pixels), bytes, hash);
        MemoryManager_Free(pixels);
    }
    return hash;
}

// The digest of the game's state now, after the step'th frame.
inline FrameDigest TakeDigest(int32_t step) {
    FrameDigest digest;
    digest.step = step;
    digest.frameCounter = g_RunFrame.frameCounter;
    digest.room = g_RunRoom.currentRoom;
    Random_SaveState(&digest.random);
    InstanceIterator it;
    for (it.Init(TARGET_ALL, nullptr, nullptr, false); it.Current() != nullptr; it.Advance()) {
        const auto* instance = static_cast<const CInstance*>(it.Current());
        if ((instance->instanceFlags & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DELAYED_DESTROY)) != 0) continue;
        DigestInstance entry;
        entry.id = instance->id;
        entry.objectIndex = instance->objectIndex;
        std::memcpy(&entry.x, &instance->x, 4);
        std::memcpy(&entry.y, &instance->y, 4);
        std::memcpy(&entry.imageIndex, &instance->imageIndex, 4);
        entry.spriteIndex = instance->spriteIndex;
        digest.instances.push_back(entry);
    }
    std::sort(digest.instances.begin(), digest.instances.end(),
              [](const DigestInstance& a, const DigestInstance& b) { return a.id < b.id; });
    if (ZQObjectBase* globals = GC_GlobalObject()) {
        for (int32_t slot : Object_MemberSlots(globals)) {
            const char* name = Variable_NameOf(nullptr, slot);
            const RValue* value = globals->FindMember(slot);
            // The global object's own link to its container is no global.
            if (value == nullptr || VariableName_IsInternal(name)) continue;
            std::string text;
            int64_t budget = 20000;
            AppendValue(text, value, 6, budget);
            digest.globals.emplace_back(name, Hash64(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        }
        std::sort(digest.globals.begin(), digest.globals.end());
    }
    if (step % kPictureEvery == 0) digest.picture = PictureHash();
    return digest;
}

// The first item in which two digests of the same frame differ, or "".
inline std::string DigestDifference(const FrameDigest& a, const FrameDigest& b) {
    if (a.frameCounter != b.frameCounter) return "frame counter";
    if (a.room != b.room) return "room";
    if (std::memcmp(&a.random, &b.random, sizeof a.random) != 0) return "random state";
    const size_t instances = std::min(a.instances.size(), b.instances.size());
    for (size_t i = 0; i < instances; ++i) {
        const DigestInstance &x = a.instances[i], &y = b.instances[i];
        const std::string name = "instance " + std::to_string(x.id);
        if (x.id != y.id) return name + " against instance " + std::to_string(y.id);
        if (x.objectIndex != y.objectIndex) return name + " object_index";
        if (x.x != y.x) return name + " x";
        if (x.y != y.y) return name + " y";
        if (x.imageIndex != y.imageIndex) return name + " image_index";
        if (x.spriteIndex != y.spriteIndex) return name + " sprite_index";
    }
    if (a.instances.size() != b.instances.size()) {
        const auto& longer = a.instances.size() > b.instances.size() ? a.instances : b.instances;
        return "instance " + std::to_string(longer[instances].id) + " in one run only";
    }
    size_t i = 0, j = 0;
    while (i < a.globals.size() || j < b.globals.size()) {
        if (j == b.globals.size() || (i < a.globals.size() && a.globals[i].first < b.globals[j].first))
            return "global " + a.globals[i].first;
        if (i == a.globals.size() || b.globals[j].first < a.globals[i].first) return "global " + b.globals[j].first;
        if (a.globals[i].second != b.globals[j].second) return "global " + a.globals[i].first;
        ++i, ++j;
    }
    if (a.picture != b.picture) return "picture";
    return "";
}

// Compares two runs frame by frame: "" when every frame of both is the
// same, else "frame N, <item>" for the first frame N that differs (a run
// that ends early differs in "frame count").
inline std::string FirstDifference(const std::vector<FrameDigest>& a, const std::vector<FrameDigest>& b) {
    const size_t frames = std::min(a.size(), b.size());
    for (size_t n = 0; n < frames; ++n) {
        const std::string item = DigestDifference(a[n], b[n]);
        if (!item.empty()) return "frame " + std::to_string(a[n].step) + ", " + item;
    }
    if (a.size() != b.size()) return "frame " + std::to_string(frames + 1) + ", frame count";
    return "";
}

// A fresh save area: HOME, the XDG folders and TMPDIR pointed into a new
// folder (removed with everything in it at the end of the scope), the
// environment put back afterwards. Each run of a replay has its own, so
// every run starts with the same files.
class FreshHome {
public:
    FreshHome() {
        char pattern[] = "/tmp/vandrel_replay_XXXXXX";
        if (mkdtemp(pattern) != nullptr) root_ = pattern;
        for (const auto& [name, folder] : kFolders) {
            const char* value = getenv(name);
            saved_.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
            const std::string path = root_ + folder;
            if (!root_.empty() && *folder != '\0') mkdir(path.c_str(), 0700);
            setenv(name, path.c_str(), 1);
        }
    }
    ~FreshHome() {
        for (size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i]) setenv(kFolders[i].first, saved_[i]->c_str(), 1);
            else unsetenv(kFolders[i].first);
        }
        if (!root_.empty()) Directory_DeleteRecursive(root_.c_str());
    }
    FreshHome(const FreshHome&) = delete;
    FreshHome& operator=(const FreshHome&) = delete;
    // The folder, empty when it could not be made.
    const std::string& Root() const { return root_; }

private:
    static constexpr std::pair<const char*, const char*> kFolders[] = {
        {"HOME", ""},
        {"XDG_DATA_HOME", "/data"},
        {"XDG_CONFIG_HOME", "/config"},
        {"XDG_CACHE_HOME", "/cache"},
        {"XDG_STATE_HOME", "/state"},
        {"TMPDIR", "/tmp"},
    };
    std::string root_;
    std::vector<std::optional<std::string>> saved_;
};

// How a replay run starts, beyond the harness's own options.
struct ReplayOptions {
    HarnessOptions harness;
    // "-record" into this file (a full path) when set.
    std::string recordFile;
    // "-playback" of this file when set.
    std::string playbackFile;
    // A debug recording of these flags started before the first room (0: none).
    int32_t debugRecordFlags = 0;
    // A debug recording's bytes put into the save area as "replay.rec",
    // loaded and started before the first room (empty: none).
    std::vector<uint8_t> debugPlayback;
};

// The debug recording's name in the save area.
constexpr const char* kDebugRecordingName = "replay.rec";

// One deterministic run of a game on the given harness (not started), with
// its own save area: start, then every frame the harness steps is digested,
// and the stop.
class ReplayRun {
public:
    ReplayRun(RunnerHarness& harness, ReplayOptions options) : harness_(harness), options_(std::move(options)) {}
    ~ReplayRun() {
        if (harness_.Started()) harness_.Stop();
    }
    ReplayRun(const ReplayRun&) = delete;
    ReplayRun& operator=(const ReplayRun&) = delete;

    // Starts the game; false when start-up failed or the folder could not
    // be made.
    bool Start() {
        if (home_.Root().empty()) return false;
        HarnessOptions options = options_.harness;
        options.fakeClock = true;
        if (!options_.recordFile.empty()) options.arguments += " -record \"" + options_.recordFile + "\"";
        if (!options_.playbackFile.empty()) options.arguments += " -playback \"" + options_.playbackFile + "\"";
        const int32_t flags = options_.debugRecordFlags;
        const std::vector<uint8_t>* recording = options_.debugPlayback.empty() ? nullptr : &options_.debugPlayback;
        const std::function<void()> outer = options.beforeFirstRoom;
        options.beforeFirstRoom = [flags, recording, outer] {
            if (outer) outer();
            if (flags != 0) InputPlayback_StartRecording(flags);
            if (recording != nullptr) {
                LoadSave_WriteFile(kDebugRecordingName, recording->data(), uint32_t(recording->size()));
                InputPlayback_Load(kDebugRecordingName);
                InputPlayback_Start();
            }
        };
        const std::function<void()> after = options.afterFrame;
        options.afterFrame = [this, after] {
            if (after) after();
            digests_.push_back(TakeDigest(int32_t(digests_.size()) + 1));
        };
        return harness_.Start(options);
    }
    // Runs up to count frames (each digested, as every frame the harness
    // steps in this run is); answers how many ran.
    int32_t Step(int32_t count = 1) { return harness_.StepFrames(count); }
    // Ends the debug recording and answers its saved (compressed) bytes;
    // empty when nothing was written.
    std::vector<uint8_t> SaveDebugRecording() {
        InputPlayback_Save(kDebugRecordingName);
        uint32_t size = 0;
        uint8_t* bytes = LoadSave_ReadSaveFile(kDebugRecordingName, &size);
        std::vector<uint8_t> out;
        if (bytes != nullptr) out.assign(bytes, bytes + size);
        MemoryManager_Free(bytes);
        return out;
    }
    // Stops the game: its exit code.
    int32_t Stop() { return harness_.Stop(); }

    RunnerHarness& Harness() { return harness_; }
    const std::vector<FrameDigest>& Digests() const { return digests_; }
    const std::string& Root() const { return home_.Root(); }

private:
    RunnerHarness& harness_;
    ReplayOptions options_;
    // Before the harness starts, so the run's save area is in place.
    FreshHome home_;
    std::vector<FrameDigest> digests_;
};

}  // namespace replay
