// Selection of the HTTP backend: the one active backend of the process. Until
// one is installed the null backend is active, so callers never meet a
// missing backend.
#pragma once

#include <memory>

#include "platform/http/http_backend.h"

// Makes a backend; null when it cannot start (the factory logs why).
using HttpBackendFactory = std::unique_ptr<HttpBackend> (*)();

// The active backend; the null backend until one is installed. Any thread;
// the backend changes only while no transfer runs.
HttpBackend& PlatformHttp_Backend();
// True once a backend has been installed (tests may install theirs).
bool PlatformHttp_IsInstalled();
// Makes the given backend the active one (null: back to the null backend).
// Main thread, while no transfer runs.
void PlatformHttp_Install(std::unique_ptr<HttpBackend> backend);
// Starts a backend with the factory and installs it; when the factory gives
// nothing, logs a line and installs the null backend. Main thread.
HttpBackend& PlatformHttp_Start(HttpBackendFactory factory, const char* name);
