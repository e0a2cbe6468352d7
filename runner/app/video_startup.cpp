// Connecting video playback: the libav media reader and the player's step in
// the frame, which advances the clock by the frame's delta time.
#include "runner/app/video_startup.h"

#include "platform/video/libav/libav_reader.h"
#include "runner/app/run_frame.h"
#include "runner/app/run_services.h"
#include "runner/video/video_player.h"

namespace {

void UpdateVideo() { Video_Update(g_RunFrame.deltaTime); }

}  // namespace

void Runner_ConnectVideo() {
    // The backend lasts for the process, across passes.
    if (!PlatformVideo_IsInstalled()) PlatformVideo_Install(&PlatformVideo_LibavBackend());
    Run_InstallService(Run_Services().updateVideo, Run_StandInServices().updateVideo, UpdateVideo);
}
