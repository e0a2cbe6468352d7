// SOND, AUDO and AGRP, group files and streamed sounds.
#include "runner/sound/audio_chunks.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "runner/audio/audio_asset.h"
#include "runner/audio/audio_group.h"
#include "runner/audio/audio_sound_queries.h"
#include "runner/audio/audio_stream.h"
#include "runner/audio/sound_instance.h"
#include "runner/core/load_budget.h"
#include "runner/core/memory_manager.h"
#include "runner/data/file_exists.h"
#include "runner/data/save_paths.h"
#include "runner/gamedata/game_data_file.h"
#include "runner/sound/audio_state.h"
#include "runner/vm/console.h"

namespace {

// Reads the game file's sound tables into the audio layer, loads group files on request, and plays
// and opens streamed sounds. The chunk readers share ListOffsets and check the whole list before
// the layer is given anything, so a bad entry leaves nothing half created. A group load puts its
// file image in a pending record on the audio state's list, and Audio_ProcessGroupLoads passes it
// to HandOver. The record owns the image until the layer takes it; the layer later gives it back
// through Audio_FreeReturnedGroupImages. The foundStreams set remembers sounds whose file is known
// to exist.
constexpr int32_t kStreamedTypeCode = 100;
constexpr int32_t kUnusedTypeCode = 104;
// Covers the last field ReadSound takes, the four bytes at offset 36.
constexpr uint32_t kSoundEntryBytes = 40;
constexpr uint32_t kGroupEntryBytes = 8;
// HandOver reads the words at 8 and 12, the slot count is at 16, and the slot offsets start at 20.
constexpr uint32_t kGroupFileHeaderBytes = 20;

// Built byte by byte, so the address needs no alignment and the byte order is little-endian on
// every host: 10 27 00 00 in hex gives 10000.
uint32_t U32At(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
float F32At(const uint8_t* p) {
    const uint32_t bits = U32At(p);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The entry offsets of a chunk's list: count, then count file offsets, all
// inside the chunk. False (error recorded) otherwise.
bool ListOffsets(GameDataFile& file, const uint8_t* chunk, uint32_t size, const char* tag,
                 std::vector<uint32_t>* offsets) {
    if (size < 4) return file.Fail("%s chunk: too short for its count", tag);
    const uint32_t count = U32At(chunk);
    // The product is widened first: in 32 bits a count of 0x40000001 times 4 would wrap to 4 and
    // pass. A chunk of 12 bytes has room for two entries.
    if (uint64_t(count) * 4 > uint64_t(size) - 4) {
        return file.Fail("%s chunk: %u entries do not fit in %u bytes", tag, count, size);
    }
    offsets->resize(count);
    // Offsets are copied unchecked; each caller tests them against the file and treats 0 as an
    // empty slot.
    for (uint32_t i = 0; i < count; ++i) (*offsets)[i] = U32At(chunk + 4 + 4 * size_t(i));
    return true;
}

// A sound description with the path text kept alive.
struct SoundEntry {
    AudioSoundDescription description;
    std::string path;
    bool hasPath = false;
};

// Each entry's record and the texts it copies are charged to the budget, so
// entries that share one record cannot make the table cost more than the file.
bool ReadSound(GameDataFile& file, uint32_t at, uint32_t slot, SoundEntry* out, LoadBudget* budget) {
    if (!file.Contains(at, kSoundEntryBytes)) return file.Fail("SOND chunk: sound %u lies outside the file", slot);
    const uint8_t* entry = file.Data() + at;
    const char* name = nullptr;
    if (!file.Text(U32At(entry), &name, "sound name")) return false;
    const auto overlap = [&] {
        return file.Fail("SOND chunk: sound %u: its record overlaps the records before it", slot);
    };
    // Charged before the name is copied, so a table that runs out of budget stops before the cost
    // is paid.
    if (!budget->Take(kSoundEntryBytes) || !budget->TakeText(name) || !budget->TakeText(name)) return overlap();
    AudioSoundDescription& d = out->description;
    d.name = name != nullptr ? name : "";
    d.typeCode = int32_t(U32At(entry + 4));
    d.gain = F32At(entry + 20);
    d.groupId = int32_t(U32At(entry + 28));
    d.indexInGroup = int32_t(U32At(entry + 32));
    d.duration = F32At(entry + 36);
    // Only this type has its file name read; other sounds keep hasPath false and reach the layer
    // with a null path.
    if (d.typeCode == kStreamedTypeCode) {
        const char* fileName = nullptr;
        if (!file.Text(U32At(entry + 12), &fileName, "sound file name")) return false;
        // The folder the path adds is the same for every sound: only the
        // name from the file is charged.
        if (!budget->TakeText(fileName)) return overlap();
        char path[1024] = {};
        LoadSave_MapToBundlePath(path, sizeof path, fileName);
        out->path = path;
        out->hasPath = true;
    }
    return true;
}

// HandOver nulls the image once the layer has taken it, so an image is freed here only while the
// record still owns it.
void FreePending(PendingGroupLoad* record) {
    if (record->image != nullptr) MemoryManager_Free(record->image);
    delete record;
}

// The uint32 at an offset of the image, 0 past its end.
uint32_t HeaderWord(const PendingGroupLoad& record, uint32_t at) {
    // An image too short for its header yields 0, which HandOver then refuses as a format error.
    return record.imageSize >= at + 4 ? U32At(record.image + at) : 0;
}

// The images of a group file by slot (null for an empty slot).
std::vector<const uint8_t*> GroupImages(const PendingGroupLoad& record) {
    std::vector<const uint8_t*> images;
    const auto keep = [](int32_t, const uint8_t* data, void* user) {
        static_cast<std::vector<const uint8_t*>*>(user)->push_back(data);
    };
    // Empty slots are pushed as null too, so a position in the vector equals the slot number. A
    // malformed image gives an empty vector, as the walk visits nothing before all its checks
    // pass.
    Audio_WalkGroupFile(record.image, record.imageSize, keep, &images);
    return images;
}

// Until the layer takes the image, the sounds given pointers into it lose
// them again when the hand-over ends, also by a raise: the image is freed
// with its record. Quiet, since it may run while a raise unwinds.
class ImageLease {
public:
    explicit ImageLease(const PendingGroupLoad& record) : record_(record) {}
    ~ImageLease() {
        // Nothing to undo when no pointers were given, or when HandOver has nulled the image
        // because the layer took it.
        if (!given_ || record_.image == nullptr) return;
        // As many nulls as there were pointers, so each slot that was set is reset.
        const std::vector<const uint8_t*> none(GroupImages(record_).size(), nullptr);
        ZQAL_GroupSetAssetDataList(record_.group, none.data(), int32_t(none.size()));
    }
    // A copy would withdraw the pointers a second time, perhaps while the layer already uses the
    // image.
    ImageLease(const ImageLease&) = delete;
    ImageLease& operator=(const ImageLease&) = delete;
    void Give() {
        // Set before the call, so that a raise from the result check still makes the destructor
        // withdraw the pointers.
        given_ = true;
        const std::vector<const uint8_t*> images = GroupImages(record_);
        Audio_CheckResult(ZQAL_GroupSetAssetDataList(record_.group, images.data(), int32_t(images.size())));
    }

private:
    // A reference, because the destructor must see the image pointer as HandOver left it.
    const PendingGroupLoad& record_;
    bool given_ = false;
};

// One record with its image in memory: true when the layer took the image.
bool HandOver(PendingGroupLoad& record) {
    const uint32_t tag = HeaderWord(record, 8);
    const uint32_t chunkSize = HeaderWord(record, 12);
    // With no visitor the walk only checks that all slots lie inside the image.
    if (tag != 0x4F445541u || chunkSize == 0 || !Audio_WalkGroupFile(record.image, record.imageSize, nullptr, nullptr)) {
        g_pOutputConsole->Output("Format error loading %s, id=%08x, size=%08x\n", record.fileName.c_str(), tag,
                                 chunkSize);
        return false;
    }
    // Sounds take pointers into the image: only a group the layer will load
    // gets them, so a refused image can be freed with nothing left on it.
    int32_t state = -1, assets = 0;
    // The start values -1 and 0 and the result tests make a failed query count as not loadable.
    const bool loadable = ZQAL_GroupGetState(record.group, &state) == ZQAL_OK && state == kAudioGroupUnloaded &&
                          ZQAL_GroupGetNumAssets(record.group, &assets) == ZQAL_OK && assets > 0;
    ImageLease lease(record);
    if (loadable) lease.Give();
    // Called even for a group that is not loadable, so the layer's own code gets reported. On
    // failure the lease withdraws the pointers and the record keeps the image.
    if (Audio_CheckResult(ZQAL_GroupLoad(record.group, record.image)) != ZQAL_OK) return false;
    record.image = nullptr;  // the layer's now, until it hands it back
    return true;
}

}  // namespace

bool Audio_LoadSoundChunk(GameDataFile& file, const uint8_t* chunk, uint32_t size) {
    // Reported as success, so a game without audio goes on loading.
    if (Audio_NoAudio()) return true;
    std::vector<uint32_t> offsets;
    if (!ListOffsets(file, chunk, size, "SOND", &offsets)) return false;
    std::vector<SoundEntry> sounds(offsets.size());
    // Twice the file size for the whole table: a file of 1000 bytes allows 2000, so at most 50
    // records of 40 bytes even before their names are charged.
    LoadBudget budget(2 * uint64_t(file.Size()));
    for (size_t i = 0; i < offsets.size(); ++i) {
        SoundEntry& s = sounds[i];
        // An empty slot still becomes a sound in the layer, so that sounds are created in slot
        // order with no gaps.
        if (offsets[i] == 0) {
            s.description.name = "unused";
            s.description.typeCode = kUnusedTypeCode;
            s.description.gain = 1.0f;
            s.description.groupId = -1;
            s.description.indexInGroup = -1;
            s.description.duration = -1.0f;
        } else if (!ReadSound(file, offsets[i], uint32_t(i), &s, &budget)) {
            return false;
        }
    }
    for (SoundEntry& s : sounds) {
        // The path text lives in the sounds vector, which no longer changes and outlasts the
        // create call.
        s.description.filePath = s.hasPath ? s.path.c_str() : nullptr;
        int32_t index = -1;
        Audio_CheckResult(ZQAL_AudioCreate(&s.description, &index));
    }
    return true;
}

bool Audio_LoadAudioChunk(GameDataFile& file, const uint8_t* chunk, uint32_t size, int32_t group) {
    if (Audio_NoAudio()) return true;
    std::vector<uint32_t> offsets;
    if (!ListOffsets(file, chunk, size, "AUDO", &offsets)) return false;
    for (size_t i = 0; i < offsets.size(); ++i) {
        const uint32_t at = offsets[i];
        if (at == 0) continue;
        // The length word must lie in the file before it is read. For offset 100 and length 50,
        // bytes 100 to 153 must exist; the 64-bit sum keeps a huge offset from wrapping.
        if (!file.Contains(at, 4) || !file.Contains(uint64_t(at) + 4, U32At(file.Data() + at))) {
            return file.Fail("AUDO chunk: sound file %zu lies outside the file", i);
        }
    }
    std::vector<const uint8_t*> images(offsets.size(), nullptr);
    for (size_t i = 0; i < offsets.size(); ++i) {
        // Points at the length word, not at the sound bytes after it, and into the file's own
        // memory: nothing is copied here.
        if (offsets[i] != 0) images[i] = file.Data() + offsets[i];
    }
    Audio_CheckResult(ZQAL_GroupSetAssetDataList(group, images.data(), int32_t(images.size())));
    return true;
}

bool Audio_LoadGroupChunk(GameDataFile& file, const uint8_t* chunk, uint32_t size) {
    if (Audio_NoAudio()) return true;
    std::vector<uint32_t> offsets;
    if (!ListOffsets(file, chunk, size, "AGRP", &offsets)) return false;
    // Slots with offset 0 keep these texts, so later groups do not move down to lower numbers.
    std::vector<const char*> names(offsets.size(), "unused"), fileNames(offsets.size(), "unused.dat");
    // The group records and the names they copy are charged as the sounds'.
    LoadBudget budget(2 * uint64_t(file.Size()));
    for (size_t i = 0; i < offsets.size(); ++i) {
        const uint32_t at = offsets[i];
        if (at == 0) continue;
        if (!file.Contains(at, kGroupEntryBytes)) return file.Fail("AGRP chunk: group %zu lies outside the file", i);
        const char* name = nullptr;
        const char* fileName = nullptr;
        if (!file.Text(U32At(file.Data() + at), &name, "audio group name") ||
            !file.Text(U32At(file.Data() + at + 4), &fileName, "audio group file name")) {
            return false;
        }
        if (!budget.Take(kGroupEntryBytes) || !budget.TakeText(name) || !budget.TakeText(fileName)) {
            return file.Fail("AGRP chunk: group %zu: its record overlaps the records before it", i);
        }
        names[i] = name != nullptr ? name : "";
        fileNames[i] = fileName != nullptr ? fileName : "";
    }
    int32_t firstId = -1;
    Audio_CheckResult(ZQAL_GroupCreateList(names.data(), fileNames.data(), int32_t(names.size()), &firstId));
    return true;
}

bool Audio_WalkGroupFile(const uint8_t* image, uint32_t size,
                         void (*visit)(int32_t slot, const uint8_t* data, void* user), void* user) {
    if (image == nullptr || size < kGroupFileHeaderBytes) return false;
    const uint32_t count = U32At(image + 16);
    // The size test above keeps this subtraction from wrapping. A file of 36 bytes has room for
    // four slot offsets.
    if (uint64_t(count) * 4 > uint64_t(size) - kGroupFileHeaderBytes) return false;
    // The first pass checks every slot and the second visits them, so a visitor is not called for
    // a file that turns out bad in a later slot.
    for (uint32_t pass = 0; pass < 2; ++pass) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t at = U32At(image + kGroupFileHeaderBytes + 4 * size_t(i));
            if (pass == 0) {
                if (at == 0) continue;
                // The first test keeps the subtraction in the second from wrapping. In an image of
                // 100 bytes, a slot at 80 may hold up to 16 bytes after its length word.
                if (uint64_t(at) + 4 > size || uint64_t(U32At(image + at)) > uint64_t(size) - at - 4) return false;
            } else if (visit != nullptr) {
                visit(int32_t(i), at != 0 ? image + at : nullptr, user);
            }
        }
    }
    return true;
}

bool Audio_GroupLoad(int32_t group) {
    if (!Audio_Guard("Audio_GroupLoad")) return false;
    int32_t count = 0;
    ZQAL_GroupGetCount(&count);
    // Group 0 is refused without a message, and so is a number past the end. If the count query
    // fails, count stays 0 and no group from 0 up gets through.
    if (group == 0 || group >= count) return false;
    int32_t state = -1;
    if (Audio_CheckResult(ZQAL_GroupGetState(group, &state)) != ZQAL_OK) return false;
    if (state != kAudioGroupUnloaded) {
        const char* name = "";
        ZQAL_GroupGetName(group, &name);
        const char* what = state == kAudioGroupLoading     ? "currently loading"
                           : state == kAudioGroupLoaded    ? "already loaded"
                           : state == kAudioGroupUnloading ? "currently unloading"
                                                           : "in an unknown state";
        g_pDebugConsole->Output("audio_group_load() -> Group '%s' is %s\n", name, what);
        return false;
    }
    auto* record = new PendingGroupLoad();
    record->group = group;
    const char* fileName = "";
    ZQAL_GroupGetFilename(group, &fileName);
    record->fileName = fileName != nullptr ? fileName : "";
    record->image = LoadSave_ReadBundleFile(record->fileName.c_str(), &record->imageSize);
    if (record->image == nullptr) {
        g_pOutputConsole->Output("Failed to load %s\n", record->fileName.c_str());
        // The record is not in the list yet and has no image, so a plain delete is enough.
        delete record;
        return false;
    }
    // The one state Audio_ProcessGroupLoads acts on; it must be set before the record is linked
    // and processed.
    record->state = 2;
    AudioInterfaceState& s = Audio_State();
    record->next = s.pendingGroups;
    s.pendingGroups = record;
    // The hand-over happens at once, together with other records that are ready, but the result
    // tells only about this one. The record is freed on return if it was processed.
    return Audio_ProcessGroupLoads(record);
}

bool Audio_ProcessGroupLoads(const PendingGroupLoad* watched) {
    bool taken = false;
    // Pointing at the link rather than the record lets the head and later records be unlinked the
    // same way.
    PendingGroupLoad** link = &Audio_State().pendingGroups;
    while (*link != nullptr) {
        PendingGroupLoad* record = *link;
        if (record->state != 2) {
            link = &record->next;
            continue;
        }
        // Unlinked and owned before the hand-over, which may raise: no
        // record is left half in the list, and its image is freed either way.
        *link = record->next;
        const std::unique_ptr<PendingGroupLoad, void (*)(PendingGroupLoad*)> owned(record, FreePending);
        const bool handed = HandOver(*record);
        // Noted now, because the record is freed at the end of this turn. Only the address of
        // watched is compared; it is not read through.
        if (record == watched) taken = handed;
    }
    return taken;
}

// Takes back images that HandOver gave away, one per poll, until the layer has no more to return.
void Audio_FreeReturnedGroupImages() {
    void* image = nullptr;
    while (ZQAL_GroupPollDataToFree(&image) == ZQAL_OK) MemoryManager_Free(image);
}

void Audio_FreePendingGroupLoads() {
    PendingGroupLoad*& head = Audio_State().pendingGroups;
    while (head != nullptr) {
        // Saved first, since FreePending deletes the record that holds it.
        PendingGroupLoad* next = head->next;
        FreePending(head);
        head = next;
    }
}

int32_t Audio_SoundPlay(const AudioPlayParams& params) {
    if (!Audio_Guard("Audio_SoundPlay")) return -1;
    const char* path = nullptr;
    Audio_CheckResult(ZQAL_AudioGetPath(params.sound, &path));
    std::set<int32_t>& found = Audio_State().foundStreams;
    // The disk is asked once per sound: after a hit the number is in foundStreams and later plays
    // skip the test. A sound without a path needs no file.
    if (path != nullptr && found.count(params.sound) == 0) {
        if (!LoadSave_FileExists(path)) {
            Audio_RaiseError("Failed to find streamed sound with path '%s'\n", path);
            return -1;
        }
        found.insert(params.sound);
    }
    int32_t id = -1;
    Audio_CheckResult(ZQAL_AudioPlay(&params, &id));
    return id;
}

namespace {

// A stream file that starts as a RIFF file is read as WAV, any other as Ogg
// Vorbis.
bool IsRiffFile(const char* path) {
    FILE* file = File_OpenUTF8(path, "rb");
    // A file that does not open counts as not RIFF, which leaves it to ZQAL_StreamCreate to report
    // the failure.
    if (file == nullptr) return false;
    char tag[4] = {};
    const bool riff = std::fread(tag, 1, sizeof tag, file) == sizeof tag && std::memcmp(tag, "RIFF", 4) == 0;
    std::fclose(file);
    return riff;
}

}  // namespace

int32_t Audio_StreamCreate(const char* path) {
    if (!Audio_Guard("Audio_StreamCreate")) return -1;
    char mapped[1024] = {};
    // The save folder is tried first, so a saved file hides a bundled one of the same name.
    if (path != nullptr && LoadSave_SaveFileExists(path)) {
        LoadSave_MapToSavePath(mapped, sizeof mapped, path);
    } else if (path != nullptr && LoadSave_FileExists(path)) {
        LoadSave_MapToBundlePath(mapped, sizeof mapped, path);
    } else {
        Audio_RaiseError("audio_create_stream: could not find file '%s'\n", path != nullptr ? path : "");
        return -1;
    }
    int32_t index = -1;
    if (Audio_CheckResult(ZQAL_StreamCreate(mapped, !IsRiffFile(mapped), &index)) != ZQAL_OK) return -1;
    // The file was just found, so Audio_SoundPlay need not look for it again.
    Audio_State().foundStreams.insert(index);
    return index;
}

int32_t Audio_StreamFree(int32_t index) {
    if (!Audio_Guard("Audio_StreamFree")) return -1;
    if (Audio_CheckResult(ZQAL_StreamFree(index)) != ZQAL_OK) return -1;
    // A later stream may get the same number with another file, which must then be looked up
    // afresh.
    Audio_State().foundStreams.erase(index);
    return 1;
}
