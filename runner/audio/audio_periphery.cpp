// Sync groups: not in this build.
#include "runner/audio/audio_periphery.h"

#include "runner/audio/zqal_host.h"

namespace {

// Each sync-group call fails in the same way: Missing records ZQAL_FAILED with its text and the
// result goes straight back to the caller.
int32_t Missing(const char* what) { return ZQAL_SetLastError(ZQAL_FAILED, "%s not available in this build\n", what); }

// Fills the %s in Missing's text, so it has to end with the verb.
constexpr const char* kSyncGroups = "Audio sync groups are";

}  // namespace

// Parameters are unnamed here and below because none is read or written; a caller's output
// variable keeps its old value.
int32_t ZQAL_SyncGroupCreate(bool, int32_t*) { return Missing(kSyncGroups); }
int32_t ZQAL_SyncGroupFree(int32_t) { return Missing(kSyncGroups); }
int32_t ZQAL_SyncGroupAddSound(int32_t, int32_t, int32_t*) { return Missing(kSyncGroups); }
int32_t ZQAL_SyncGroupPlay(int32_t) { return Missing(kSyncGroups); }
int32_t ZQAL_SyncGroupPause(int32_t) { return Missing(kSyncGroups); }
int32_t ZQAL_SyncGroupResume(int32_t) { return Missing(kSyncGroups); }
int32_t ZQAL_SyncGroupStop(int32_t) { return Missing(kSyncGroups); }
int32_t ZQAL_SyncGroupIsPlaying(int32_t, bool*) { return Missing(kSyncGroups); }
int32_t ZQAL_SyncGroupIsPaused(int32_t, bool*) { return Missing(kSyncGroups); }
int32_t ZQAL_SyncGroupGetPlaybackPosition(int32_t, double*) { return Missing(kSyncGroups); }
