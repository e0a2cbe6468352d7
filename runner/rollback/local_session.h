// What the single-player and the sync-test back ends share: the start of the
// session (at once, or after StartGame when a manual start or preferences
// were asked for), the chat and preference events, sent to the listener.
#pragma once

#include <cstdint>

#include "runner/rollback/rollback_types.h"

class SessionListener;

struct LocalSession {
    SessionListener* listener = nullptr;
    bool running = false;
    bool manualStart = false;
    bool usePrefs = false;
    bool prefsSet = false;
    bool started = false;

    // The start check of Poll: once the session may start, event 1003 and
    // running set.
    void PollStart();
    // Refused (InvalidRequest) while preferences are asked for and not set.
    RollbackResult StartGame();
    // Event 1013 from player 0 with the text cut to ROLLBACK_MAX_CHAT_BYTES.
    RollbackResult Chat(const char* text, int32_t toPlayer);
    // Event 1014 for the player with the bytes; refused without preferences
    // or once running (InvalidRequest), above ROLLBACK_MAX_PREFS_BYTES
    // (TooLarge; a negative size counts as too large).
    RollbackResult SetPlayerPrefs(const uint8_t* bytes, int32_t size, int32_t player);
};
