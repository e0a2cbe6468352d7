// What variable writes need to know of the rollback session: whether it runs
// and whether managed instances are read-only just now (with the reason
// shown in the error). The rollback driver writes it. Main thread only.
#pragma once

#include <cstdint>

struct RollbackState {
    bool running = false;
    // Raised by one while game code runs before the session's game has
    // started and during the draw event.
    int32_t readOnlyLevel = 0;
    const char* readOnlyReason = "No error";
};
extern RollbackState g_RollbackState;
