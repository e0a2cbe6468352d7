// The dialog built-ins: they read their arguments, run the dialogs of
// dialog.h with the game's display name as caption, and clear the input
// state after a dialog the player answered.
#include "runner/dialog/builtins_dialog.h"

#include <string>

#include "runner/core/arguments.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_convert.h"
#include "runner/core/value_string.h"
#include "runner/data/path_list.h"
#include "runner/debug/debug_link.h"
#include "runner/dialog/dialog.h"
#include "runner/dialog/file_dialog.h"
#include "runner/gamedata/game_file.h"
#include "runner/net/debug_service.h"
#include "runner/input/input_state.h"
#include "runner/vm/console.h"
#include "runner/vm/vm_error.h"
#include "runner/window/window.h"

namespace {

#define DIALOG_BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

// The longest show_error message: the runtime error's buffer, less its 0.
constexpr size_t kErrorTextBytes = 1024;

// The argument rendered as text, whatever its kind.
std::string ValueText(const RValue* args, int argc, int32_t index) {
    return RValue_TextString(Arg_GetValue(args, argc, index));
}

// The caption of every dialog: the game's display name, as the window and
// its message boxes show it.
const char* Caption() { return g_MainWindow.caption.c_str(); }

bool Quiet() { return GameFile_Header().quiet != 0; }

// Runs a modal dialog; while the debugger is connected its link is served
// meanwhile, and a box that stops the game is announced to it first.
template <typename Body>
auto RunModal(bool announce, Body body) {
    const bool connected = Debug_IsConnected();
    if (connected) {
        if (announce && !Quiet()) Debug_AddEventMessage(DEBUG_EVENT_SCRIPT, "Show modal dialog");
        Debug_StartThread();
    }
    struct Stop {
        bool connected;
        ~Stop() {
            if (connected) Debug_StopThread();
        }
    } stop{connected};
    return body();
}

void SetReal(RValue& result, double value) { RValue_InitReal(&result, value); }

DIALOG_BUILTIN(F_ShowMessage) {
    const std::string text = ValueText(args, argc, 0);
    RunModal(true, [&] { return Platform_MessageBox(text.c_str()); });
    IO_ClearAll();
}

DIALOG_BUILTIN(F_ShowQuestion) {
    const std::string text = ValueText(args, argc, 0);
    const bool yes = RunModal(true, [&] { return Dialog_Question(Caption(), text.c_str()); });
    SetReal(result, yes ? 1.0 : 0.0);
    IO_ClearAll();
}

DIALOG_BUILTIN(F_ShowMessageAsync) {
    const std::string text = ValueText(args, argc, 0);
    SetReal(result, Dialog_MessageAsync(Caption(), text.c_str()));
    IO_ClearAll();
}

DIALOG_BUILTIN(F_ShowQuestionAsync) {
    const std::string text = ValueText(args, argc, 0);
    SetReal(result, Dialog_QuestionAsync(Caption(), text.c_str()));
    IO_ClearAll();
}

DIALOG_BUILTIN(F_ShowError) {
    char text[kErrorTextBytes];
    Dialog_CopyText(text, sizeof text, ValueText(args, argc, 0).c_str());
    // Every runtime error is reported alike; the abort flag is read (and
    // checked) all the same.
    (void)Arg_GetBool(args, argc, 1);
    // Thrown on the main thread of a loaded game: nothing below runs then.
    VM_RaiseError("%s", text);
    if (!Quiet()) Debug_AddEventMessage(DEBUG_EVENT_SCRIPT, "Show error");
    (void)result;
}

DIALOG_BUILTIN(F_ShowInfo) {
    g_pDebugConsole->Output("show_info(str) not supported\n");
    IO_ClearAll();
    (void)result, (void)argc, (void)args;
}

DIALOG_BUILTIN(F_LoadInfo) {
    g_pDebugConsole->Output("load_info(str) not supported\n");
    SetReal(result, 0.0);
    (void)argc, (void)args;
}

// The entered text of a modal text-entry dialog; false on Cancel.
bool QueryText(const RValue* args, int argc, std::string* text) {
    const std::string message = Arg_GetString(args, argc, 0);
    const std::string defaultText = ValueText(args, argc, 1);
    return RunModal(false, [&] { return Dialog_InputQuery(Caption(), message.c_str(), defaultText.c_str(), text); });
}

DIALOG_BUILTIN(F_GetInteger) {
    std::string text;
    if (QueryText(args, argc, &text)) SetReal(result, Dialog_TextToReal(text.c_str()));
    IO_ClearAll();
}

DIALOG_BUILTIN(F_GetString) {
    std::string text;
    QueryText(args, argc, &text);
    Value_SetString(&result, text.c_str());
    IO_ClearAll();
}

DIALOG_BUILTIN(F_GetStringAsync) {
    const std::string message = Arg_GetString(args, argc, 0);
    const std::string defaultText = ValueText(args, argc, 1);
    SetReal(result, Dialog_InputQueryAsync(Caption(), message.c_str(), defaultText.c_str()));
}

DIALOG_BUILTIN(F_GetLoginAsync) {
    const std::string user = Arg_GetString(args, argc, 0);
    const std::string password = Arg_GetString(args, argc, 1);
    SetReal(result, Dialog_LoginAsync(user.c_str(), password.c_str()));
}

// The file dialogs: the chosen path is put on the read list (open) or the
// write list (save), so that the game may reach it though it lies outside
// its own folders.
void FileDialogBuiltin(RValue& result, int argc, RValue* args, bool save, bool withFolder) {
    const std::string filter = Arg_GetString(args, argc, 0);
    const std::string name = Arg_GetString(args, argc, 1);
    std::string folder, title;
    if (withFolder) {
        folder = Arg_GetString(args, argc, 2);
        title = Arg_GetString(args, argc, 3);
    }
    const char* folderText = withFolder && !folder.empty() ? folder.c_str() : nullptr;
    const char* titleText = withFolder && !title.empty() ? title.c_str() : nullptr;
    const char* chosen = save ? Dialog_GetSaveFileName(filter.c_str(), name.c_str(), folderText, titleText)
                              : Dialog_GetOpenFileName(filter.c_str(), name.c_str(), folderText, titleText);
    if (chosen != nullptr) {
        PathList_Add(save ? &g_FileWriteAllowList : &g_FileReadAllowList, chosen, false);
        Value_SetString(&result, chosen);
    } else {
        Value_SetString(&result, "");
    }
    IO_ClearAll();
}

DIALOG_BUILTIN(F_GetOpenFilename) { FileDialogBuiltin(result, argc, args, false, false); }
DIALOG_BUILTIN(F_GetOpenFilenameExt) { FileDialogBuiltin(result, argc, args, false, true); }
DIALOG_BUILTIN(F_GetSaveFilename) { FileDialogBuiltin(result, argc, args, true, false); }
DIALOG_BUILTIN(F_GetSaveFilenameExt) { FileDialogBuiltin(result, argc, args, true, true); }

#undef DIALOG_BUILTIN

const BuiltinRow kMessageRows[] = {
    {"show_message", 1, F_ShowMessage},
    {"show_question", 1, F_ShowQuestion},
    {"show_message_async", 1, F_ShowMessageAsync},
    {"show_question_async", 1, F_ShowQuestionAsync},
    {"show_error", 2, F_ShowError},
    {"show_info", 0, F_ShowInfo},
    {"load_info", 1, F_LoadInfo},
};

// get_integer_async answers like get_string_async: the event carries both
// the text and its value.
const BuiltinRow kEntryRows[] = {
    {"get_integer", 2, F_GetInteger},
    {"get_integer_async", 2, F_GetStringAsync},
    {"get_string", 2, F_GetString},
    {"get_string_async", 2, F_GetStringAsync},
    {"get_login_async", 2, F_GetLoginAsync},
};

const BuiltinRow kFileRows[] = {
    {"get_open_filename", 2, F_GetOpenFilename},
    {"get_save_filename", 2, F_GetSaveFilename},
    {"get_open_filename_ext", 4, F_GetOpenFilenameExt},
    {"get_save_filename_ext", 4, F_GetSaveFilenameExt},
};

}  // namespace

std::span<const BuiltinRow> Builtins_DialogFileRows() { return kFileRows; }

std::span<const BuiltinRow> Builtins_DialogMessageRows() { return kMessageRows; }

std::span<const BuiltinRow> Builtins_DialogEntryRows() { return kEntryRows; }
