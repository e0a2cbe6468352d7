// The SDL2 dialog backend: questions and messages as SDL message boxes.
// SDL itself stays inside this folder; callers see only the DialogBackend
// contract.
#pragma once

#include <memory>

#include "platform/window/dialog_backend.h"

struct SDL_Window;

// The window an asynchronous dialog belongs to; null without one.
using SdlDialogOwner = SDL_Window* (*)(void* user);

// Makes the backend: questions with "Yes" (default, Return) and "No"
// (Escape), asynchronous messages with "OK", each shown modally as it opens
// (asynchronous ones over the owner's window). Text-entry, login and file
// dialogs are the runner's own windows (ShowsTextEntry is false); brought
// here they are answered as headless.
std::unique_ptr<DialogBackend> SdlDialogs_Create(SdlDialogOwner owner, void* user);
