// The records that pass between the engine, a rollback back end and the
// session listener: result codes, the player record of AddPlayer and the
// session events.
#pragma once

#include <cstddef>
#include <cstdint>

// The result codes of back-end operations.
enum class RollbackResult : int32_t {
    Ok = 0,
    NoSession = 1,         // a session forward with no back end installed
    PlayerOutOfRange = 3,  // AddPlayer with a player number the back end does not accept
    Unsupported = 5,       // the back end does not implement the operation
    NotRunning = 6,        // local input before the session runs
    InvalidRequest = 11,   // preferences, start or sizes refused in this state
    TooLarge = 14,         // preferences above ROLLBACK_MAX_PREFS_BYTES
};

// The most preference bytes a session event carries.
constexpr int32_t ROLLBACK_MAX_PREFS_BYTES = 800;
// The most text bytes of a chat event.
constexpr int32_t ROLLBACK_MAX_CHAT_BYTES = 128;

// The record given to AddPlayer: type 0 for the first, local player and 1 for
// every other; the player number counts from 1. Back ends read the number.
struct SessionPlayer {
    int32_t type;
    int32_t number;
};

// The session event codes a back end sends to SessionListener::OnEvent.
enum SessionEventCode : int32_t {
    SESSION_EVENT_CONNECTED = 1000,            // a: player
    SESSION_EVENT_SYNCHRONISING = 1001,        // a: player, b: count, c: total
    SESSION_EVENT_SYNCHRONISED = 1002,         // a: player
    SESSION_EVENT_RUNNING = 1003,              // none
    SESSION_EVENT_DISCONNECTED = 1004,         // a: player
    SESSION_EVENT_TIME_SYNC = 1005,            // a: frames to wait
    SESSION_EVENT_INTERRUPTED = 1006,          // a: player, b: time-out
    SESSION_EVENT_RESUMED = 1007,              // a: player
    SESSION_EVENT_GAME_FULL = 1008,            // none
    SESSION_EVENT_GAME_INFO = 1009,            // a: local id, b: players, c: frame to join at or -1
    SESSION_EVENT_CLIENT_VERSION = 1010,       // none
    SESSION_EVENT_PROTOCOL_VERSION = 1011,     // text from byte 5
    SESSION_EVENT_GAME_ENDED = 1012,           // text from byte 4
    SESSION_EVENT_CHAT = 1013,                 // a: from, b: to (-1 everyone), text from byte 12
    SESSION_EVENT_PREFS = 1014,                // a: player, b: size, bytes from byte 12
    SESSION_EVENT_LATENCY_TOO_HIGH = 1015,     // none
    SESSION_EVENT_PLAYER_JOINED = 1016,        // a: player
};

// One session event: the code, three words and room for
// ROLLBACK_MAX_PREFS_BYTES of data after the code and the words a and b. The
// data of events 1013 and 1014 overlaps word c; the texts of events 1012 and
// 1011 begin at bytes 4 and 5 (SessionEvent_Text). Clear it whole before
// filling it.
struct SessionEvent {
    int32_t code;
    int32_t a;
    int32_t b;
    union {
        int32_t c;
        uint8_t data[ROLLBACK_MAX_PREFS_BYTES];
    };
};
static_assert(sizeof(SessionEvent) == 12 + ROLLBACK_MAX_PREFS_BYTES);
static_assert(offsetof(SessionEvent, data) == 12);

// Where the NUL-terminated text of event 1012 and of event 1011 begins.
constexpr size_t SESSION_EVENT_ENDED_TEXT_OFFSET = 4;
constexpr size_t SESSION_EVENT_PROTOCOL_TEXT_OFFSET = 5;

// The text of an event that carries one at the given byte of the record.
inline char* SessionEvent_Text(SessionEvent& event, size_t offset) {
    return reinterpret_cast<char*>(&event) + offset;
}
inline const char* SessionEvent_Text(const SessionEvent& event, size_t offset) {
    return reinterpret_cast<const char*>(&event) + offset;
}
