// The runner interface record that native extension libraries receive:
// filling it (every slot, in the record's order) and the services of areas
// above this one that four of its slots reach, installed by start-up.
#pragma once

#include <cstdint>

#include "runner/vm/runner_interface.h"

struct HTTP_REQ_CONTEXT;

// What the record's message-box and sprite-download slots call. Start-up
// installs the window's message box and the sprite area's HTTP request
// functions; while an entry is unset its slot logs (the box) or does nothing
// (answering -1 or null).
struct RunnerRecordHooks {
    int32_t (*messageBox)(const char* text);
    int32_t (*spriteDownloadComplete)(HTTP_REQ_CONTEXT* context, void* request, int32_t* eventMap);
    void (*spriteFreeDownloadRequest)(HTTP_REQ_CONTEXT* context);
    void* (*spriteNewDownloadRequest)(int32_t* sprite, int32_t originX, int32_t originY, int32_t imageCount,
                                      int32_t flags);
};
// Installs the hooks (copied). Early start-up, main thread.
void RunnerRecord_SetHooks(const RunnerRecordHooks& hooks);
// The installed hooks (members null where none is installed).
const RunnerRecordHooks& RunnerRecord_Hooks();

// Writes every slot of the record in its order.
void RunnerRecord_Fill(ZQRunnerInterface* record);

// The address slot 54 hands out: a value of the libraries' own, 0 at start,
// that the runner never reads.
int32_t* RunnerRecord_ExtensionWord();
