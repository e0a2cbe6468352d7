// The request threads of HTTP transfers: at most 8 run at once; the main
// thread starts them, reaps those that have ended and starts the requests
// that wait for a free thread.
#pragma once

#include <cstdint>

struct HTTP_REQ_CONTEXT_WIN32;

// The most request threads running at once.
constexpr int32_t kHttpMaxThreads = 8;

using HttpThreadBody = int64_t (*)(void* context);

// Starts the body on a new request thread with the context; false when all 8
// threads are busy. A thread that cannot be made is logged under "Create Http
// Thread" and its context discarded (true: no event follows). Main thread.
bool HttpThread_Start(HTTP_REQ_CONTEXT_WIN32* context, HttpThreadBody body);
// Reaps the request threads that have ended (their contexts become finished,
// with "HttpError:%s\n" logged once the game has called an HTTP built-in)
// and starts waiting requests, oldest first, while threads are free. Called
// first in every dispatch pass, holding no lock. Main thread.
void HttpThread_Reap();
// Number of running request threads. Main thread.
int32_t HttpThread_Count();
// Number of request threads that have ended and wait for the reaper. Main
// thread.
int32_t HttpThread_EndedCount();
// True while the request threads are asked to stop (shutdown). Any thread.
bool HttpThread_Stopping();
// Stops the running transfers and waits for their threads; the contexts stay
// listed for the queue's shutdown. Main thread.
void HttpThread_Shutdown();
