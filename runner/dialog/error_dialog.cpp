// The runtime error dialog over the window backend's dialog backend.
#include "runner/dialog/error_dialog.h"

#include <string>
#include <vector>

#include "platform/window/dialog_backend.h"
#include "platform/window/window_backend.h"
#include "platform/window/window_platform.h"
#include "runner/core/debugger.h"
#include "runner/core/log.h"
#include "runner/core/run_clock.h"
#include "runner/input/input_hooks.h"
#include "runner/vm/vm_error.h"

// Shows a runtime error in a modal button box and turns the pressed button into abort or ignore.
// ErrorDialog_ShowReport lends the caller's text to the global record, runs ErrorDialog_Show on it
// and takes the pointer back. ErrorDialog_Show can break into a debugger first, then pumps window
// messages and reopens the box until an answer ends the loop. The break-on-error flag is state of
// its own that ErrorDialog_Clear leaves alone.
ErrorDialogRecord g_ErrorDialogRecord;

namespace {

constexpr const char* kTitle = "Code Error";
constexpr int64_t kSettleMicroseconds = 100000;

enum class ErrorButton { Abort, Ignore, Copy, Clear };

bool g_breakOnError = false;

void PumpMessages() {
    const InputHooks& hooks = IO_GetHooks();
    if (hooks.processMessages != nullptr) hooks.processMessages();
}

}  // namespace

void ErrorDialog_Create() {}

int32_t ErrorDialog_Show(ErrorDialogRecord& record) {
    if (g_breakOnError) {
        if (!Debugger_BreakIfAttached()) {
            Log_Write(LogLevel::Info, "error",
                      "break on error: no debugger is attached, the game goes on");
        }
    }
    // Two rounds of sleeping and pumping, 2 x 100000 microseconds or 0.2 s asked for in all, let
    // waiting window messages be handled before the box opens.
    Run_Sleep(kSettleMicroseconds, false);
    PumpMessages();
    Run_Sleep(kSettleMicroseconds, false);
    PumpMessages();

    DialogRequest request;
    request.kind = DialogKind::Buttons;
    request.modal = true;
    request.title = kTitle;
    // Runs parallel to request.buttons, because the indices shift with "Ignore": Copy is button 2
    // when it is offered and button 1 when it is not. Push to both lists together.
    std::vector<ErrorButton> meaning;
    request.buttons.push_back("Abort");
    meaning.push_back(ErrorButton::Abort);
    if (record.allowIgnore) {
        request.buttons.push_back("Ignore");
        meaning.push_back(ErrorButton::Ignore);
    }
    request.buttons.push_back("Copy");
    meaning.push_back(ErrorButton::Copy);
    request.buttons.push_back("Clear");
    meaning.push_back(ErrorButton::Clear);

    WindowBackend& window = PlatformWindow_Backend();
    for (;;) {
        // A cleared report shows one space.
        request.message = record.text != nullptr ? record.text : " ";
        DialogAnswer answer;
        window.Dialogs().Open(request, &answer);
        // The sign is tested before the cast, since a negative index would turn into a huge
        // size_t.
        if (answer.button < 0 || size_t(answer.button) >= meaning.size()) {
            Error_LogDialogText(record.text);
            return record.allowIgnore ? ERROR_DIALOG_IGNORE : ERROR_DIALOG_ABORT;
        }
        switch (meaning[size_t(answer.button)]) {
            case ErrorButton::Abort:
                return ERROR_DIALOG_ABORT;
            case ErrorButton::Ignore:
                return ERROR_DIALOG_IGNORE;
            case ErrorButton::Copy:
                if (record.text != nullptr) window.SetClipboardText(record.text);
                break;
            case ErrorButton::Clear:
                // Only the pointer is dropped, as the text belongs to the caller. From here on
                // Copy does nothing.
                record.text = nullptr;
                break;
        }
    }
}

bool ErrorDialog_ShowReport(const char* text, bool canContinue) {
    g_ErrorDialogRecord.text = text;
    g_ErrorDialogRecord.allowIgnore = canContinue;
    const int32_t answer = ErrorDialog_Show(g_ErrorDialogRecord);
    // The text is the caller's and ends with this call.
    g_ErrorDialogRecord.text = nullptr;
    return answer == ERROR_DIALOG_ABORT;
}

void ErrorDialog_Clear() {
    g_ErrorDialogRecord = ErrorDialogRecord{};
}

void ErrorDialog_SetBreakOnError(bool on) {
    g_breakOnError = on;
}
bool ErrorDialog_BreakOnError() {
    return g_breakOnError;
}
