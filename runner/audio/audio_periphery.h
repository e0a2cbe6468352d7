// The layer's audio inputs and sync groups. This build has neither: every
// entry point that would make or use one answers 1 with "... not available
// in this build\n"; the count the frame tick polls (active inputs) answers
// 0 with a count of 0. Main thread.
#pragma once

#include <cstdint>

int32_t ZQAL_InputGetCount(int32_t* count);
int32_t ZQAL_InputGetName(int32_t index, const char** name);
int32_t ZQAL_InputStart(int32_t index, int32_t* handle);
int32_t ZQAL_InputStop(int32_t handle);
int32_t ZQAL_InputGetNumActive(int32_t* count);
int32_t ZQAL_InputGetAvailable(int32_t input, int32_t* bytes);
int32_t ZQAL_InputRead(int32_t input, uint8_t* data, int32_t count);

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
