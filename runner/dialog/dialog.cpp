// The dialog state, the modal and asynchronous dialogs, the dialog queue
// and the completion of asynchronous requests into their event maps.
#include "runner/dialog/dialog.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>

#include "platform/window/window_platform.h"
#include "runner/data/ds_map.h"
#include "runner/dialog/dialog_windows.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/input/input_hooks.h"
#include "runner/vm/console.h"

namespace {

DialogState g_state{};
// The open asynchronous dialog is one of the runner's own windows rather
// than the backend's.
bool g_shownByWindow = false;
// Newest at the head; the oldest (the tail) is the one shown. Main thread.
DIALOG_REQ_CONTEXT* g_queue = nullptr;

char* CopyOf(const char* text) {
    if (text == nullptr) return nullptr;
    const size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

DialogBackend& Backend() { return PlatformWindow_Backend().Dialogs(); }

// Takes down the open asynchronous dialog, wherever it is shown.
void CloseShown() {
    if (g_shownByWindow) {
        DialogWindows_Close();
        g_shownByWindow = false;
    } else {
        Backend().Close();
    }
}

// Text entry and login: the backend's own answer where it gives one, else
// the runner's window; with no one to see it (or nothing to draw with) a
// modal one is answered as headless.
void OpenModalEntry(const DialogRequest& request, DialogAnswer* answer) {
    if (Backend().ShowsTextEntry()) {
        Backend().Open(request, answer);
    } else if (PlatformWindow_Backend().IsHeadless()) {
        *answer = HeadlessDialog_Answer(request);
    } else {
        DialogWindows_RunModal(request, answer);
    }
}

DialogKind PlatformKind(int32_t kind) {
    switch (kind) {
        case DIALOG_REQUEST_INPUT: return DialogKind::Input;
        case DIALOG_REQUEST_QUESTION: return DialogKind::Question;
        case DIALOG_REQUEST_LOGIN: return DialogKind::Login;
        default: return DialogKind::Message;
    }
}

// Applies a closed dialog's answer the way its procedure does: the buffer
// takes the answer and, for an asynchronous dialog (id 0 or more), its
// request is completed. Answers what the dialog ended with.
bool ApplyAnswer(int32_t kind, const DialogAnswer& answer, int32_t id) {
    const bool async = id >= 0;
    switch (kind) {
        case DIALOG_REQUEST_INPUT:
            if (answer.ok) {
                Dialog_CopyText(g_state.text, sizeof g_state.text, answer.text.c_str());
                if (async) Dialog_Complete(id, 1, g_state.text);
                return true;
            }
            g_state.text[0] = '\0';
            if (async) Dialog_Complete(id, 0, "");
            return false;
        case DIALOG_REQUEST_QUESTION:
            if (answer.ok) {
                Dialog_CopyText(g_state.text, sizeof g_state.text, "1");
                if (async) Dialog_Complete(id, 1, "1");
                g_pDebugConsole->Output("Finished dialog - IDOK\n");
                return true;
            }
            g_state.text[0] = '\0';
            if (async) Dialog_Complete(id, 0, "");
            g_pDebugConsole->Output("Finished dialog - IDCANCEL\n");
            return false;
        case DIALOG_REQUEST_LOGIN: {
            if (!answer.ok) {
                g_state.text[0] = '\0';
                Dialog_CompleteLogin(id, 0, "");
                return false;
            }
            const std::string joined = answer.text + "#" + answer.password;
            const size_t copied = Dialog_CopyText(g_state.text, sizeof g_state.text, joined.c_str());
            // A user name cut by the buffer keeps the whole buffer.
            const size_t userLength = answer.text.size() < copied ? answer.text.size() : copied;
            Dialog_CompleteLogin(id, int32_t(userLength), g_state.text);
            return true;
        }
        default:
            Dialog_CopyText(g_state.text, sizeof g_state.text, "OK");
            if (async) Dialog_Complete(id, 1, "OK");
            return true;
    }
}

DIALOG_REQ_CONTEXT* Oldest() {
    DIALOG_REQ_CONTEXT* oldest = g_queue;
    while (oldest != nullptr && oldest->queueNext != nullptr) oldest = oldest->queueNext;
    return oldest;
}

// Takes the request out of the dialog queue; nothing when it is not there.
void Unqueue(DIALOG_REQ_CONTEXT* request) {
    for (DIALOG_REQ_CONTEXT** link = &g_queue; *link != nullptr; link = &(*link)->queueNext) {
        if (*link == request) {
            *link = request->queueNext;
            request->queueNext = nullptr;
            return;
        }
    }
}

bool IsShown(const DIALOG_REQ_CONTEXT* request) {
    return g_state.mode == DIALOG_MODE_ASYNC && g_state.requestId == request->id;
}

// The part of every completion callback after its map: the request leaves
// the queue and the dialog closes; the next opens once the event is out.
int32_t Finish(DIALOG_REQ_CONTEXT* request) {
    Unqueue(request);
    if (IsShown(request)) {
        // Answered some other way than by the backend (an early completion):
        // its dialog goes down all the same.
        CloseShown();
        g_state.mode = 0;
    }
    request->delivered = true;
    return DIALOG_EVENT_NUMBER;
}

// The data of a finished request as text (the empty text when none).
const char* DataText(const DIALOG_REQ_CONTEXT* request) {
    return request->data != nullptr ? reinterpret_cast<const char*>(request->data) : "";
}

constexpr const char* kNoText = nullptr;

int32_t InputComplete(HTTP_REQ_CONTEXT* context, void*, int32_t* eventMap) {
    auto* request = dynamic_cast<DIALOG_REQ_CONTEXT*>(context);
    if (request == nullptr) return 0;
    const char* text = DataText(request);
    *eventMap = CreateDsMap(4, "id", double(request->id), kNoText, "result", 0.0, text, "value",
                            Dialog_TextToReal(text), kNoText, "status", double(request->resultValue), kNoText);
    return Finish(request);
}

int32_t QuestionComplete(HTTP_REQ_CONTEXT* context, void*, int32_t* eventMap) {
    auto* request = dynamic_cast<DIALOG_REQ_CONTEXT*>(context);
    if (request == nullptr) return 0;
    const bool yes = request->resultValue != 0;
    *eventMap = CreateDsMap(4, "id", double(request->id), kNoText, "result", 0.0, yes ? "1" : "", "value",
                            yes ? 1.0 : 0.0, kNoText, "status", yes ? 1.0 : 0.0, kNoText);
    return Finish(request);
}

int32_t MessageComplete(HTTP_REQ_CONTEXT* context, void*, int32_t* eventMap) {
    auto* request = dynamic_cast<DIALOG_REQ_CONTEXT*>(context);
    if (request == nullptr) return 0;
    *eventMap = CreateDsMap(2, "id", double(request->id), kNoText, "status", 1.0, kNoText);
    return Finish(request);
}

int32_t LoginComplete(HTTP_REQ_CONTEXT* context, void*, int32_t* eventMap) {
    auto* request = dynamic_cast<DIALOG_REQ_CONTEXT*>(context);
    if (request == nullptr) return 0;
    // The data is the user name, a 0 and the password; bufferSize counts
    // every byte and the final 0.
    const char* user = DataText(request);
    const size_t userLength = std::strlen(user);
    const size_t whole = request->bufferSize > 0 ? size_t(request->bufferSize) - 1 : 0;
    const char* password = whole > userLength ? user + userLength + 1 : "";
    *eventMap = CreateDsMap(4, "id", double(request->id), kNoText, "username", 0.0, user, "password", 0.0,
                            password, "status", double(request->resultValue), kNoText);
    return Finish(request);
}

// Runs after the event was delivered, and for every request left when the
// request list is emptied at the end of the run.
void Cleanup(HTTP_REQ_CONTEXT* context) {
    auto* request = dynamic_cast<DIALOG_REQ_CONTEXT*>(context);
    if (request == nullptr) return;
    Unqueue(request);
    if (IsShown(request)) {
        CloseShown();
        g_state.mode = 0;
    }
    if (g_state.caption == request->caption || g_state.message == request->message) {
        g_state.caption = nullptr;
        g_state.message = nullptr;
    }
    if (request->delivered) Dialog_ShowNext();
}

HttpCompleteFn CompletionOf(int32_t kind) {
    switch (kind) {
        case DIALOG_REQUEST_INPUT: return InputComplete;
        case DIALOG_REQUEST_QUESTION: return QuestionComplete;
        case DIALOG_REQUEST_LOGIN: return LoginComplete;
        default: return MessageComplete;
    }
}

int32_t Enqueue(int32_t kind, const char* caption, const char* message, const char* defaultText) {
    auto* request = new DIALOG_REQ_CONTEXT(kind, caption, message, defaultText);
    const bool wasEmpty = g_queue == nullptr;
    request->queueNext = g_queue;
    g_queue = request;
    const int32_t id = request->id;
    if (wasEmpty) Dialog_ShowNext();
    return id;
}

// Finds the unfinished dialog request with the id; the caller holds
// "HttpMutex".
DIALOG_REQ_CONTEXT* FindPending(int32_t id) {
    for (HTTP_REQ_CONTEXT* context = HttpRequests_Head(); context != nullptr; context = context->next) {
        if (context->id != id) continue;
        auto* request = dynamic_cast<DIALOG_REQ_CONTEXT*>(context);
        if (request == nullptr || request->status == HTTP_STATUS_FINISHED) return nullptr;
        return request;
    }
    return nullptr;
}

// The unfinished dialog request with the id, its data replaced by a copy of
// the text (length bytes and a final 0, stored in *length); null when there
// is none. The caller holds "HttpMutex".
DIALOG_REQ_CONTEXT* TakeAnswer(int32_t id, const char* text, size_t* length) {
    DIALOG_REQ_CONTEXT* request = FindPending(id);
    if (request == nullptr) return nullptr;
    const char* data = OrEmpty(text);
    *length = std::strlen(data);
    delete[] request->data;
    request->data = new uint8_t[*length + 1];
    std::memcpy(request->data, data, *length + 1);
    request->bufferSize = int32_t(*length + 1);
    return request;
}

}  // namespace

DialogState& Dialog_State() { return g_state; }

DIALOG_REQ_CONTEXT::DIALOG_REQ_CONTEXT(int32_t requestKind, const char* captionText, const char* messageText,
                                       const char* defaultTextText)
    : HTTP_REQ_CONTEXT(nullptr, 0, CompletionOf(requestKind), Cleanup, nullptr, false),
      caption(CopyOf(captionText)),
      message(CopyOf(messageText)),
      defaultText(CopyOf(defaultTextText)),
      kind(requestKind) {}

DIALOG_REQ_CONTEXT::~DIALOG_REQ_CONTEXT() {
    delete[] caption;
    delete[] message;
    delete[] defaultText;
}

size_t Dialog_CopyText(char* buffer, size_t size, const char* text) {
    if (size == 0) return 0;
    size_t length = std::strlen(OrEmpty(text));
    if (length > size - 1) {
        length = size - 1;
        // Back off the continuation bytes of a character cut in two.
        while (length > 0 && (uint8_t(text[length]) & 0xC0) == 0x80) --length;
    }
    std::memcpy(buffer, OrEmpty(text), length);
    buffer[length] = '\0';
    return length;
}

double Dialog_TextToReal(const char* text) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return strtod_l(OrEmpty(text), nullptr, cLocale);
}

bool Dialog_InputQuery(const char* caption, const char* message, const char* defaultText, std::string* text) {
    Dialog_CopyText(g_state.text, sizeof g_state.text, defaultText);
    DialogRequest request;
    request.kind = DialogKind::Input;
    request.title = OrEmpty(caption);
    request.message = OrEmpty(message);
    request.text = g_state.text;
    DialogAnswer answer;
    OpenModalEntry(request, &answer);
    if (!ApplyAnswer(DIALOG_REQUEST_INPUT, answer, -1)) return false;
    *text = g_state.text;
    return true;
}

bool Dialog_Question(const char* caption, const char* message) {
    DialogRequest request;
    request.kind = DialogKind::Question;
    request.title = OrEmpty(caption);
    request.message = OrEmpty(message);
    DialogAnswer answer;
    Backend().Open(request, &answer);
    return ApplyAnswer(DIALOG_REQUEST_QUESTION, answer, -1);
}

int32_t Dialog_InputQueryAsync(const char* caption, const char* message, const char* defaultText) {
    return Enqueue(DIALOG_REQUEST_INPUT, caption, message, defaultText);
}

int32_t Dialog_QuestionAsync(const char* caption, const char* message) {
    return Enqueue(DIALOG_REQUEST_QUESTION, caption, message, nullptr);
}

int32_t Dialog_MessageAsync(const char* caption, const char* message) {
    return Enqueue(DIALOG_REQUEST_MESSAGE, caption, message, nullptr);
}

int32_t Dialog_LoginAsync(const char* userName, const char* password) {
    return Enqueue(DIALOG_REQUEST_LOGIN, userName, password, nullptr);
}

void Dialog_ShowNext() {
    // One dialog at a time: an open one is answered first.
    if (g_state.mode == DIALOG_MODE_ASYNC) return;
    DIALOG_REQ_CONTEXT* request = Oldest();
    if (request == nullptr) return;
    g_state.mode = DIALOG_MODE_ASYNC;
    g_state.requestId = request->id;
    g_state.caption = request->caption;
    g_state.message = request->message;
    DialogRequest shown;
    shown.kind = PlatformKind(request->kind);
    shown.modal = false;
    switch (request->kind) {
        case DIALOG_REQUEST_LOGIN:
            // The login dialog keeps its own caption; its texts are the
            // default user name and password.
            shown.title = "Login";
            Dialog_CopyText(g_state.text, sizeof g_state.text, request->caption);
            Dialog_CopyText(g_state.password, sizeof g_state.password, request->message);
            shown.text = g_state.text;
            shown.password = g_state.password;
            break;
        case DIALOG_REQUEST_INPUT:
            Dialog_CopyText(g_state.text, sizeof g_state.text, request->defaultText);
            shown.text = g_state.text;
            [[fallthrough]];
        default:
            shown.title = OrEmpty(request->caption);
            shown.message = OrEmpty(request->message);
            break;
    }
    if (request->kind == DIALOG_REQUEST_QUESTION) {
        const InputHooks& hooks = IO_GetHooks();
        if (hooks.processMessages != nullptr) hooks.processMessages();
    }
    if (request->kind == DIALOG_REQUEST_MESSAGE) g_state.text[0] = '\0';
    DialogAnswer answer;
    const bool entry = request->kind == DIALOG_REQUEST_INPUT || request->kind == DIALOG_REQUEST_LOGIN;
    if (entry && !Backend().ShowsTextEntry()) {
        if (g_pDevice == nullptr) {
            // Nothing draws the window: answered as closed at once.
            ApplyAnswer(request->kind, HeadlessDialog_Answer(shown), request->id);
            return;
        }
        g_shownByWindow = true;
        DialogWindows_OpenAsync(shown);
        return;
    }
    if (Backend().Open(shown, &answer)) ApplyAnswer(request->kind, answer, request->id);
}

void Dialog_Complete(int32_t id, int32_t status, const char* text) {
    HttpMutexGuard lock;
    size_t length = 0;
    DIALOG_REQ_CONTEXT* request = TakeAnswer(id, text, &length);
    if (request == nullptr) return;
    request->received = int32_t(length + 1);
    request->resultValue = status;
    request->status = HTTP_STATUS_FINISHED;
}

void Dialog_CompleteLogin(int32_t id, int32_t userLength, const char* text) {
    HttpMutexGuard lock;
    size_t length = 0;
    DIALOG_REQ_CONTEXT* request = TakeAnswer(id, text, &length);
    if (request == nullptr) return;
    const size_t user = userLength > 0 ? std::min(size_t(userLength), length) : 0;
    request->received = int32_t(user);
    // The separator becomes the end of the user name. An empty user name
    // ends at once too, so that its password is not read as the name.
    if (length > user) request->data[user] = 0;
    request->resultValue = user > 0 ? int32_t(user) + 1 : 0;
    request->status = HTTP_STATUS_FINISHED;
}

void Dialog_Poll() {
    if (g_state.mode != DIALOG_MODE_ASYNC) return;
    DIALOG_REQ_CONTEXT* request = Oldest();
    if (request == nullptr || !IsShown(request) || request->status == HTTP_STATUS_FINISHED) return;
    DialogAnswer answer;
    const bool answered = g_shownByWindow ? DialogWindows_Poll(&answer) : Backend().Poll(&answer);
    if (!answered) return;
    g_shownByWindow = false;
    ApplyAnswer(request->kind, answer, request->id);
}

int32_t Dialog_QueueLength() {
    int32_t count = 0;
    for (const DIALOG_REQ_CONTEXT* request = g_queue; request != nullptr; request = request->queueNext) ++count;
    return count;
}
