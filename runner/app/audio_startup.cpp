// The audio interface's place in start-up, the frame and shutdown.
#include "runner/app/audio_startup.h"

#include <vector>

#include "platform/audio/audio_platform.h"
#include "platform/audio/sdl/sdl_audio.h"
#include "platform/audio/sdl/sdl_capture.h"
#include "runner/app/audio_host.h"
#include "runner/app/run_services.h"
#include "runner/asset/asset_lookup.h"
#include "runner/audio/audio_asset.h"
#include "runner/audio/audio_main.h"
#include "runner/sound/audio_chunks.h"
#include "runner/sound/audio_interface.h"
#include "runner/sound/audio_wrappers.h"

namespace {

void StopEverySound() { Audio_SoundStopAll(true); }

// The sound kind of asset lookup: every index below the instance ids may
// name a sound (buffer sounds, queues and streams from 100000 up).
int32_t SoundSlots() { return int32_t(kAudioInstanceBase); }
const char* SoundName(int32_t index) { return Audio_SoundExists(index) ? Audio_SoundGetName(index) : nullptr; }
void ListSounds(std::vector<int32_t>& ids) { Audio_SoundList(ids); }

}  // namespace

void Runner_ConnectAudio() {
    AudioHostTables tables;
    tables.allocator = &AudioHost_Allocator();
    tables.fileSystem = &AudioHost_FileSystem();
    tables.logger = &AudioHost_Logger();
    tables.mutexes = &AudioHost_MutexFunctions();
    tables.threads = &AudioHost_ThreadFunctions();
    Audio_SetHostTables(tables);

    RunServices& s = Run_Services();
    const RunServices standIns = Run_StandInServices();
    Run_InstallService(s.tickAudio, standIns.tickAudio, Audio_Tick);
    Run_InstallService(s.runDeferredAudio, standIns.runDeferredAudio, Audio_SubTick);
    Run_InstallService(s.stopSounds, standIns.stopSounds, StopEverySound);
}

void Runner_ResetAudioForLoad() {
    if (Audio_LayerState() != kAudioLayerRunning) {
        // Registrations of a pass whose layer never started (a failed load)
        // go, as do their group images.
        ZQAL_Quit();
        Audio_FreeReturnedGroupImages();
        Audio_ResetInterface();
    }
    static const AssetTable kSounds{SoundSlots, SoundName, Audio_Find, ListSounds};
    Asset_SetTable(ASSET_SOUND, &kSounds);
}

bool Runner_SoundsChunk(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    return Audio_LoadSoundChunk(file, chunk, size);
}
bool Runner_AudioChunk(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    return Audio_LoadAudioChunk(file, chunk, size, 0);
}
bool Runner_AudioGroupsChunk(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    return Audio_LoadGroupChunk(file, chunk, size);
}

bool Runner_StartAudio() {
    PlatformAudio_InstallOutput(SdlAudio_CreateDevice);
    PlatformAudio_InstallCapture(SdlCapture_Backend());
    Audio_Init();
    return true;
}
