// Fuzz target for the sound chunk readers and the group-file walk. The first
// byte picks the reader (SOND, AUDO, AGRP, or a group file); the rest is a
// game-data file whose start is the chunk (offsets count from the start of
// that file) or the whole group file. What registers is listed and the layer
// is taken down again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runner/audio/audio_asset.h"
#include "runner/audio/audio_group.h"
#include "runner/audio/audio_main.h"
#include "runner/audio/zqal_host.h"
#include "runner/gamedata/game_data_file.h"
#include "runner/sound/audio_chunks.h"
#include "runner/sound/audio_interface.h"
#include "runner/vm/console.h"

namespace {

void Quiet(const char*) {}

void Start() {
    static const bool started = [] {
        Console_SetStdoutSink(Quiet);
        ZQAL_SetAllocator(nullptr);
        ZQAL_SetMutexFunctions(nullptr);
        ZQAL_SetThreadFunctions(nullptr);
        ZQAL_SetFileSystem(nullptr);
        static constexpr ZQALLoggerFuncs kQuiet = {[](int32_t, const char*) {}};
        ZQAL_SetLogger(&kQuiet);
        return true;
    }();
    (void)started;
}

void Touch(int32_t, const uint8_t* data, void* user) {
    if (data == nullptr) return;
    const uint32_t length = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                            uint32_t(data[3]) << 24;
    auto* sink = static_cast<uint64_t*>(user);
    *sink += length;
    if (length > 0) *sink += data[4] + data[4 + length - 1];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Start();
    // Layer codes are printed, never raised: there is no script to stop.
    Audio_SetThrowOnError(false);
    const uint8_t mode = data[0] % 4;
    const uint8_t* body = data + 1;
    const uint32_t length = uint32_t(size - 1);
    GameDataFile file(body, length);
    volatile uint64_t sink = 0;
    switch (mode) {
        case 0:
            if (Audio_LoadSoundChunk(file, body, length)) {
                for (int32_t i = 0; i < Audio_AssetCount(); ++i) {
                    const char* name = Audio_AssetNameAt(i);
                    if (name != nullptr) sink = sink + uint8_t(name[0]);
                    const AudioAsset* asset = Audio_GetAsset(i);
                    if (asset != nullptr) sink = sink + asset->filePath.size();
                }
            }
            break;
        case 1: {
            // A group 0 with sounds at the first indices, as SOND gives it.
            int32_t group = -1;
            ZQAL_GroupCreate("audiogroup_default", "", &group);
            for (int32_t i = 0; i < 4; ++i) {
                AudioSoundDescription sound;
                sound.name = "snd";
                sound.indexInGroup = i;
                int32_t index = -1;
                ZQAL_AudioCreate(&sound, &index);
            }
            Audio_LoadAudioChunk(file, body, length, 0);
            break;
        }
        case 2:
            if (Audio_LoadGroupChunk(file, body, length)) {
                int32_t count = 0;
                ZQAL_GroupGetCount(&count);
                for (int32_t g = 0; g < count; ++g) sink = sink + AudioGroups().Find(g)->fileName.size();
            }
            break;
        default: {
            // The group file gets its own exact-size copy, so a read past its
            // end is caught.
            std::vector<uint8_t> image(body, body + length);
            uint64_t total = 0;
            if (Audio_WalkGroupFile(image.data(), uint32_t(image.size()), Touch, &total)) sink = sink + total;
            break;
        }
    }
    ZQAL_Quit();
    Audio_FreeReturnedGroupImages();
    Audio_ResetInterface();
    return 0;
}
