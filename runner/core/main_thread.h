// The main-thread marker: script values, objects and the collector belong to
// the main thread, and the code that must run there checks the marker.
#pragma once

// Records the calling thread as the main thread. Start-up calls it once;
// until then the thread that started the process counts as the main thread.
void Thread_SetMain();
// True when the calling thread is the main thread. Any thread.
bool Thread_IsMain();
// Off the main thread, logs "THREAD SAFETY ERROR, this code can only be
// executed on the main thread:" with the text on the debug console; nothing
// else happens. Any thread.
void Thread_AssertMain(const char* text);
