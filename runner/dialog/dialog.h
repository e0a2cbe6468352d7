// Message, question, text-entry and login dialogs: the one set of dialog
// state, the modal dialogs that block the caller until answered, and the
// asynchronous ones, which are request contexts of the asynchronous event
// queue. Asynchronous dialogs wait in a queue and are shown one at a time,
// oldest first; each answer is delivered as a ds_map to the asynchronous
// dialog event (Other 63), and only then does the next one open. The window
// backend's dialog backend shows them. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "runner/net/http_req_context.h"

// The size of each text buffer: an answer is cut to one byte less.
constexpr int32_t DIALOG_TEXT_SIZE = 8194;
// The asynchronous event of every dialog answer.
constexpr int32_t DIALOG_EVENT_NUMBER = 63;
// The dialog mode while an asynchronous dialog is open.
constexpr int32_t DIALOG_MODE_ASYNC = 3;

// Kinds of asynchronous dialog requests.
enum DialogRequestKind : int32_t {
    DIALOG_REQUEST_INPUT = 0,
    DIALOG_REQUEST_QUESTION = 1,
    DIALOG_REQUEST_MESSAGE = 2,
    DIALOG_REQUEST_LOGIN = 3,
};

// The state shared by every dialog (only one is shown at a time).
struct DialogState {
    char text[DIALOG_TEXT_SIZE];      // default text going in, the answer coming out
    char password[DIALOG_TEXT_SIZE];  // the login dialog's password
    const char* caption;              // texts of the dialog being opened
    const char* message;
    int32_t mode;       // DIALOG_MODE_ASYNC while an asynchronous dialog is open, else 0
    int32_t requestId;  // the id of the asynchronous request being shown
};
DialogState& Dialog_State();

// An asynchronous dialog request: listed in the request list by the base
// constructor (at the head, with the next request id) and queued in the
// dialog queue.
struct DIALOG_REQ_CONTEXT : HTTP_REQ_CONTEXT {
    // Copies the texts (a null default text stays null). For a login
    // request caption is the default user name and message the password.
    DIALOG_REQ_CONTEXT(int32_t kind, const char* caption, const char* message, const char* defaultText);
    ~DIALOG_REQ_CONTEXT() override;

    DIALOG_REQ_CONTEXT* queueNext = nullptr;  // the next (older) request of the dialog queue
    char* caption = nullptr;
    char* message = nullptr;
    char* defaultText = nullptr;
    int32_t kind = DIALOG_REQUEST_MESSAGE;
    // What the answer reports as "status" (the base record has no result
    // value of its own).
    int32_t resultValue = 0;
    // Set when the answer has been turned into its event: the next dialog
    // opens once the event was delivered.
    bool delivered = false;
};

// Modal dialogs, with no owner window; the caller waits until answered.
// Runs the text-entry dialog with the default text (null or empty: none).
// OK: *text becomes the entered text (cut to 8193 bytes) and the answer is
// true. Cancel: false, *text unchanged.
bool Dialog_InputQuery(const char* caption, const char* message, const char* defaultText, std::string* text);
// Runs the yes/no dialog; true for Yes.
bool Dialog_Question(const char* caption, const char* message);

// Asynchronous dialogs: each makes its request, queues it and, when nothing
// else was queued, opens it at once. Answer the request id.
int32_t Dialog_InputQueryAsync(const char* caption, const char* message, const char* defaultText);
int32_t Dialog_QuestionAsync(const char* caption, const char* message);
int32_t Dialog_MessageAsync(const char* caption, const char* message);
int32_t Dialog_LoginAsync(const char* userName, const char* password);
// Opens the oldest queued request, if any, unless a dialog is open.
void Dialog_ShowNext();
// Once a frame, before the asynchronous events are dispatched: completes
// the open dialog's request once the backend has its answer.
void Dialog_Poll();

// Under "HttpMutex": marks the dialog request with the id finished, with
// the status as its result and a copy of the text as its data. Nothing
// when no dialog request has the id or it is already finished.
void Dialog_Complete(int32_t id, int32_t status, const char* text);
// The same for a login request, whose text is the user name of userLength
// bytes, '#' and the password: the '#' becomes a 0 and the result is
// userLength + 1 when the user name is not empty, else 0.
void Dialog_CompleteLogin(int32_t id, int32_t userLength, const char* text);

// The number of requests in the dialog queue (the open one among them).
int32_t Dialog_QueueLength();

// Copies text into a buffer of size bytes, cut to size - 1 bytes at a
// character boundary and terminated. Answers the bytes copied.
size_t Dialog_CopyText(char* buffer, size_t size, const char* text);
// Reads text as a real the way C's atof does in the "C" locale: the longest
// number at its start after blanks, 0 when there is none.
double Dialog_TextToReal(const char* text);
