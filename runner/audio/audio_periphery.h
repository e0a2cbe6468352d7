// The layer's sync groups. This build has none: every entry point answers 1
// with "Audio sync groups are not available in this build\n". Main thread.
#pragma once

#include <cstdint>

int32_t ZQAL_SyncGroupCreate(bool loop, int32_t* group);
int32_t ZQAL_SyncGroupFree(int32_t group);
int32_t ZQAL_SyncGroupAddSound(int32_t group, int32_t sound, int32_t* track);
int32_t ZQAL_SyncGroupPlay(int32_t group);
int32_t ZQAL_SyncGroupPause(int32_t group);
int32_t ZQAL_SyncGroupResume(int32_t group);
int32_t ZQAL_SyncGroupStop(int32_t group);
int32_t ZQAL_SyncGroupIsPlaying(int32_t group, bool* playing);
int32_t ZQAL_SyncGroupIsPaused(int32_t group, bool* paused);
int32_t ZQAL_SyncGroupGetPlaybackPosition(int32_t group, double* seconds);
