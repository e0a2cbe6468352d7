// The request-thread reaper; no transfer runs on a thread of its own yet, so
// there is nothing to reap.
#include "runner/net/http_thread.h"

void HttpThread_Reap() {}
