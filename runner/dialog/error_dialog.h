// The runtime error dialog: a modal box titled "Code Error" that shows the
// report of an uncaught runtime error with the buttons "Abort", "Ignore"
// (only where the error may be ignored), "Copy" (the report to the
// clipboard; the box stays) and "Clear" (the report dropped; the box stays).
// It is shown through the window backend's dialog backend. Main thread.
#pragma once

#include <cstdint>

// What the dialog shows; the error reporting fills it in before the dialog
// is shown.
struct ErrorDialogRecord {
    const char* text = nullptr;  // the report (UTF-8, lines ended by "\r\n"); owned by the caller
    bool allowIgnore = false;    // "Ignore" is offered
};
// The one record of the error dialog.
extern ErrorDialogRecord g_ErrorDialogRecord;

// The button answers of ErrorDialog_Show.
constexpr int32_t ERROR_DIALOG_ABORT = 1;
constexpr int32_t ERROR_DIALOG_IGNORE = 0;

// Start-up's "Create Error Form" step: the box is made each time it is
// shown, so there is nothing to create.
void ErrorDialog_Create();
// Shows the record's report and answers ERROR_DIALOG_ABORT or
// ERROR_DIALOG_IGNORE. When the box is closed without either (no one to see
// it, or no scripted answer left on the null window) the report is logged
// and the answer is "Ignore" where ignoring is allowed, else "Abort".
int32_t ErrorDialog_Show(ErrorDialogRecord& record);
// The error reporting's hook: shows text (with "Ignore" when canContinue)
// and answers true when the player chose to end the game. The record does
// not keep the text past the call.
bool ErrorDialog_ShowReport(const char* text, bool canContinue);
// Drops the report the record holds.
void ErrorDialog_Clear();

// Break on error: a shown error first stops in an attached debugger. A
// process with no debugger attached logs one line instead and goes on.
void ErrorDialog_SetBreakOnError(bool on);
bool ErrorDialog_BreakOnError();
