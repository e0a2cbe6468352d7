// The headless and scripted dialog backends.
#include "platform/window/dialog_backend.h"

#include "runner/core/log.h"

namespace {

const char* KindName(DialogKind kind) {
    switch (kind) {
        case DialogKind::Input: return "input";
        case DialogKind::Question: return "question";
        case DialogKind::Message: return "message";
        case DialogKind::Login: return "login";
        case DialogKind::OpenFile: return "open file";
        case DialogKind::SaveFile: return "save file";
        case DialogKind::Buttons: return "buttons";
    }
    return "dialog";
}

// The frame count is left out, as it only says when the answer is given.
DialogAnswer FromScripted(const ScriptedDialogAnswer& scripted) {
    DialogAnswer answer;
    answer.ok = scripted.ok;
    answer.text = scripted.text;
    answer.password = scripted.password;
    answer.folder = scripted.folder;
    answer.replace = scripted.replace;
    answer.button = scripted.button;
    return answer;
}

}  // namespace

DialogAnswer HeadlessDialog_Answer(const DialogRequest& request) {
    DialogAnswer answer;
    // A message has only its OK button; everything else closes as refused.
    answer.ok = request.kind == DialogKind::Message;
    // The log line for these kinds leaves out the request's message and gives only the kind and
    // title.
    if (request.kind == DialogKind::Login || request.kind == DialogKind::OpenFile ||
        request.kind == DialogKind::SaveFile) {
        Log_Write(LogLevel::Info, "dialog", "%s dialog (%s) answered as closed", KindName(request.kind),
                  request.title.c_str());
    } else {
        Log_Write(LogLevel::Info, "dialog", "%s dialog (%s) answered as closed: %s", KindName(request.kind),
                  request.title.c_str(), request.message.c_str());
    }
    return answer;
}

bool HeadlessDialogBackend::Open(const DialogRequest& request, DialogAnswer* answer) {
    *answer = HeadlessDialog_Answer(request);
    return true;
}

bool ScriptedDialogBackend::Open(const DialogRequest& request, DialogAnswer* answer) {
    // Recorded before an answer is chosen, so dialogs answered as headless are listed too.
    opened_.push_back(request);
    // A dialog still open from before is dropped here without an answer.
    open_ = false;
    if (queued_.empty()) {
        *answer = HeadlessDialog_Answer(request);
        return true;
    }
    // Copied, because pop_front destroys the queued entry.
    ScriptedDialogAnswer next = queued_.front();
    queued_.pop_front();
    // A modal dialog must be answered before the call returns, so its frame count is ignored.
    if (request.modal || next.frames <= 0) {
        *answer = FromScripted(next);
        return true;
    }
    pending_ = next;
    open_ = true;
    return false;
}

bool ScriptedDialogBackend::Poll(DialogAnswer* answer) {
    if (!open_) return false;
    // The count drops before it is compared: with frames at 1 the first Poll answers, with 3 two
    // calls return false and the third answers.
    if (--pending_.frames > 0) return false;
    open_ = false;
    *answer = FromScripted(pending_);
    return true;
}
