// The dialog contract: what a backend of the window layer provides so that
// the runner can ask the player something (a message, a yes/no question, a
// line of text, a user name and password). Three backends exist:
// - sdl/ (SDL2 message boxes; questions and messages only, text entry is
//   answered as headless until text windows exist),
// - headless (no one sees the screen: every dialog is answered at once as
//   closed and its prompt logged, so no run ever blocks),
// - scripted (on the null window: a test queues the answers).
// The window backend hands out its dialog backend (WindowBackend::Dialogs).
//
// Rules every backend follows:
// - Main thread only.
// - At most one asynchronous dialog is open at a time; the runner opens the
//   next one only after the open one was answered.
// - A modal dialog is answered before Open returns. An asynchronous one may
//   be answered at once too (a backend that shows it modally, or headless),
//   or stay open until Poll gives its answer.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// What is asked.
enum class DialogKind : uint8_t {
    Input,     // a line of text: OK with the text, or Cancel
    Question,  // Yes (ok) or No
    Message,   // a text with one OK button
    Login,     // a user name and a password: OK with both, or Cancel
    OpenFile,  // a file to read: OK with its folder and name, or Cancel
    SaveFile,  // a file to write: OK with its folder and name, or Cancel
    Buttons,   // a text with the buttons listed: the button chosen, or none
};

// One dialog to show. Texts are UTF-8.
struct DialogRequest {
    DialogKind kind = DialogKind::Message;
    bool modal = true;     // false: an asynchronous dialog, answered at once or through Poll
    std::string title;     // the caption
    std::string message;   // the prompt (not used by Login)
    std::string text;      // Input: the default text; Login: the default user name
    std::string password;  // Login: the default password
    std::string filter;    // OpenFile, SaveFile: description|pattern pairs
    std::string folder;    // OpenFile, SaveFile: the folder to start in (empty: the current one)
    std::vector<std::string> buttons;  // Buttons: the buttons' texts, left to right
};

// How a dialog was closed. ok is true for OK and Yes; the texts are what the
// player entered (Input: text; Login: text the user name and password;
// OpenFile and SaveFile: text the typed name, folder the folder it was typed
// in and replace whether the player agreed to replace an existing file).
struct DialogAnswer {
    bool ok = false;
    std::string text;
    std::string password;
    std::string folder;
    bool replace = false;
    int32_t button = -1;  // Buttons: the index of the button chosen; -1 closed without one
};

class DialogBackend {
public:
    virtual ~DialogBackend() = default;

    // Short name for log lines ("sdl", "headless", "scripted").
    virtual const char* Name() const = 0;
    // Shows the dialog. Answers true with the answer filled when it was
    // closed before the call returns (always so for a modal dialog); false
    // while an asynchronous one stays open.
    virtual bool Open(const DialogRequest& request, DialogAnswer* answer) = 0;
    // Once a frame while an asynchronous dialog is open: true with its
    // answer once it was closed; false while it stays open or none is.
    virtual bool Poll(DialogAnswer* answer) = 0;
    // Takes down an open asynchronous dialog without an answer (the run
    // ends); nothing when none is open.
    virtual void Close() = 0;
    // True when this backend itself answers text-entry, login and file
    // dialogs; false when it leaves them to the runner's own windows (or,
    // with no one to see them, to the headless answer).
    virtual bool ShowsTextEntry() const = 0;
};

// How the headless backend answers: closed (Message OK, Question No, Input
// and Login Cancel, Buttons no button), after logging the prompt.
DialogAnswer HeadlessDialog_Answer(const DialogRequest& request);

// Answers every dialog at once as closed and logs its prompt.
class HeadlessDialogBackend final : public DialogBackend {
public:
    const char* Name() const override { return "headless"; }
    bool Open(const DialogRequest& request, DialogAnswer* answer) override;
    bool Poll(DialogAnswer*) override { return false; }
    void Close() override {}
    bool ShowsTextEntry() const override { return false; }
};

// One answer a test queues for the scripted backend.
struct ScriptedDialogAnswer {
    bool ok = false;
    std::string text;      // Input: the entered text; Login: the user name; files: the typed name
    std::string password;  // Login
    // Asynchronous dialogs only: the number of frames (Poll calls) the
    // dialog stays open before this answer closes it; 0 closes it as it
    // opens. Modal dialogs take the answer at once.
    int32_t frames = 0;
    std::string folder;    // files: the folder the name was typed in (empty: the dialog's own)
    bool replace = false;  // files: the player agreed to replace an existing file
    int32_t button = -1;   // Buttons: the index of the button chosen
};

// Answers dialogs from a queue the test fills: each dialog opened takes the
// next answer; with none queued it answers as headless, except that
// text-entry, login and file dialogs are then left to the runner's windows
// (ShowsTextEntry is false while the queue is empty). Every request it
// opens is recorded in the order opened.
class ScriptedDialogBackend final : public DialogBackend {
public:
    const char* Name() const override { return "scripted"; }
    bool Open(const DialogRequest& request, DialogAnswer* answer) override;
    bool Poll(DialogAnswer* answer) override;
    void Close() override { open_ = false; }
    bool ShowsTextEntry() const override { return !queued_.empty(); }

    // Queues an answer behind the others.
    void Queue(const ScriptedDialogAnswer& answer) { queued_.push_back(answer); }
    // Answers queued and not yet taken.
    size_t QueuedCount() const { return queued_.size(); }
    // Every dialog opened so far, in order.
    const std::vector<DialogRequest>& Opened() const { return opened_; }
    // True while an asynchronous dialog waits for its answer's frame.
    bool HasOpenDialog() const { return open_; }

private:
    std::deque<ScriptedDialogAnswer> queued_;
    std::vector<DialogRequest> opened_;
    bool open_ = false;
    ScriptedDialogAnswer pending_;
};
