// The start, chat and preferences of the two local back ends.
#include "runner/rollback/local_session.h"

#include <cstring>

#include "runner/rollback/session_listener.h"

namespace {

// With no listener the event is dropped, yet the callers carry on: PollStart still sets running
// and SetPlayerPrefs still sets prefsSet.
void Send(SessionListener* listener, const SessionEvent& event) {
    if (listener != nullptr) listener->OnEvent(&event);
}

}  // namespace

void LocalSession::PollStart() {
    if (running) return;
    // With neither flag set, the first poll starts the session. Otherwise it waits for started,
    // which StartGame sets, and with usePrefs StartGame itself is refused until SetPlayerPrefs has
    // gone through.
    if ((!manualStart && !usePrefs) || started) {
        SessionEvent event;
        std::memset(&event, 0, sizeof event);
        event.code = SESSION_EVENT_RUNNING;
        // The listener runs before running is set, so code it calls still sees a session that is
        // not running.
        Send(listener, event);
        running = true;
    }
}

RollbackResult LocalSession::StartGame() {
    if (usePrefs && !prefsSet) return RollbackResult::InvalidRequest;
    started = true;
    return RollbackResult::Ok;
}

RollbackResult LocalSession::Chat(const char* text, int32_t toPlayer) {
    SessionEvent event;
    std::memset(&event, 0, sizeof event);
    event.code = SESSION_EVENT_CHAT;
    event.a = 0;
    event.b = toPlayer;
    if (text != nullptr) {
        // Cut to the limit; the rest of the data stays zero, so the text ends.
        std::strncpy(reinterpret_cast<char*>(event.data), text, ROLLBACK_MAX_CHAT_BYTES);
    }
    Send(listener, event);
    return RollbackResult::Ok;
}

RollbackResult LocalSession::SetPlayerPrefs(const uint8_t* bytes, int32_t size, int32_t player) {
    if (!usePrefs || running) return RollbackResult::InvalidRequest;
    // As unsigned, a size of -1 becomes 4294967295 and fails this test too, so the copy below
    // stays within event.data.
    if (static_cast<uint32_t>(size) > static_cast<uint32_t>(ROLLBACK_MAX_PREFS_BYTES)) return RollbackResult::TooLarge;
    SessionEvent event;
    std::memset(&event, 0, sizeof event);
    event.code = SESSION_EVENT_PREFS;
    event.a = player;
    event.b = size;
    // Null bytes with a positive size still send the event, with b holding that size and the data
    // all zero.
    if (bytes != nullptr && size > 0) std::memcpy(event.data, bytes, static_cast<size_t>(size));
    Send(listener, event);
    prefsSet = true;
    return RollbackResult::Ok;
}
