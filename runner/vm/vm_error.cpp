// The runtime-error path: raising, the report and its header, showing and
// logging, the error dialog text, warnings and the fatal-error handler.
#include "runner/vm/vm_error.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "runner/core/arguments.h"
#include "runner/core/gc.h"
#include "runner/core/log.h"
#include "runner/core/main_thread.h"
#include "runner/core/object.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/core/value_hooks.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/console.h"
#include "runner/vm/script_frame.h"
#include "runner/vm/script_object.h"
#include "runner/vm/source_lines.h"
#include "runner/vm/value_json.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vm_context.h"
#include "runner/vm/vnl_exception.h"

VMErrorState g_VMErrorState;
ErrorContext g_ErrorContext;

namespace {

VMRunnerHooks g_hooks{};

// The last report; off-main-thread errors write it too.
std::mutex g_lastErrorLock;
RValue g_lastError{{0.0}, 0, VALUE_UNDEFINED};

RValue g_unhandledHandler{{0.0}, 0, VALUE_UNDEFINED};

// What an error shown on another thread leaves for the main thread's next
// frame: the error flag, the input clear and the game end.
constexpr uint32_t kPostedOccurred = 1;
constexpr uint32_t kPostedClearInput = 2;
constexpr uint32_t kPostedEndGame = 4;
std::atomic<uint32_t> g_postedErrors{0};

// The aborting flag is written by the main thread only and read by every
// raising thread; an aborting error posted by another thread and not yet
// taken counts as well.
bool Aborting() {
    return std::atomic_ref<bool>(g_VMErrorState.aborting).load() ||
           (g_postedErrors.load() & kPostedEndGame) != 0;
}
void SetAborting() {
    std::atomic_ref<bool>(g_VMErrorState.aborting).store(true);
}

constexpr const char* kDialogRule = "___________________________________________";
constexpr int32_t kFatalRuleLength = 92;
constexpr int32_t kTabBlanks = 7;

bool Switch(bool (*hook)()) {
    return hook && hook();
}

const char* NameOr(const char* name) {
    return name ? name : "<undefined>";
}

// "name (line n)" for a frame with a line, the name alone for one without.
std::string FrameText(const ScriptFrame* frame) {
    const char* name = frame->name ? frame->name : "<unknown>";
    if (frame->line < 0) return name;
    char text[VM_ERROR_MESSAGE_BYTES];
    std::snprintf(text, sizeof text, "%s (line %d)", name, frame->line);
    return text;
}

// For an error while byte code runs: where in its source it happened (the
// line "<unknown source line>" when the code has no debug line table).
void AppendByteCodeLine(std::string* report) {
    const VMContext* running = g_VMState.current;
    if (!running) return;
    const int32_t* pair = DebugInfo_FindEntry(running->lineTable, running->instructionStart);
    char* file = nullptr;
    const int32_t line = DebugInfo_LineNumber(pair, running->source, &file);
    const char* where = file ? file : running->name ? running->name : "";
    char text[VM_ERROR_MESSAGE_BYTES];
    std::snprintf(text, sizeof text, " at %s (line %d) - %s\n", where, line,
                  DebugInfo_LineText(pair, running->source));
    VM_FreeMemory(file);
    *report += text;
}

// The report: the header for what is running, then a line break.
std::string BuildReport(const char* message) {
    const ErrorContext& context = g_ErrorContext;
    const int32_t action = context.actionNumber + 1;
    std::vector<char> header(VM_ERROR_REPORT_BYTES);
    switch (context.eventType) {
        case ERROR_EVENT_ROOM_CREATION:
            std::snprintf(header.data(), header.size(),
                          "%sFATAL ERROR in Room Creation Code for room %s\n\n\n%s\n", "",
                          NameOr(g_hooks.roomName ? g_hooks.roomName() : nullptr), message);
            break;
        case ERROR_EVENT_SHADER: {
            const char* prefix = context.vertexStageFailed
                                     ? "FATAL ERROR in Vertex Shader compilation\n\nShaderName: "
                                     : "FATAL ERROR in Fragment Shader compilation\n\nShaderName: ";
            std::snprintf(header.data(), header.size(), "%s%s\n\n\n%s\n", prefix,
                          NameOr(context.shaderName), message);
            break;
        }
        case ERROR_EVENT_TIMELINE:
            std::snprintf(
                header.data(), header.size(),
                "%sERROR in action number %d\nat time step%d of time line %s:\n%s", "", action,
                context.eventNumber,
                NameOr(g_hooks.timelineName ? g_hooks.timelineName(context.objectIndex) : nullptr),
                message);
            break;
        default:
            std::snprintf(
                header.data(), header.size(),
                "%sERROR in action number %d\nof %s for object %s:\n%s", "", action,
                NameOr(g_hooks.eventName ? g_hooks.eventName(context.eventType, context.eventNumber)
                                         : nullptr),
                NameOr(g_hooks.objectName ? g_hooks.objectName(context.objectIndex) : nullptr),
                message);
            break;
    }
    std::string report = header.data();
    report += "\n";
    AppendByteCodeLine(&report);
    return report;
}

[[noreturn]] void ThrowException(const char* message, const std::string& report) {
    std::vector<std::string> texts;
    for (const ScriptFrame* frame = g_pScriptFrameHead; frame; frame = frame->previous) {
        texts.push_back(FrameText(frame));
    }
    std::vector<const char*> stack;
    for (const std::string& text : texts) stack.push_back(text.c_str());
    const char* script =
        g_pScriptFrameHead && g_pScriptFrameHead->name ? g_pScriptFrameHead->name : "unknown";
    // Compiled code carries no line information.
    RValue exception{};
    ZQVNLException_Create(&exception, message, report.c_str(), script, 0, stack.data(),
                          int32_t(stack.size()));
    ScriptException thrown(&exception);
    RValue_Free(&exception);
    throw thrown;
}

void SetLastError(const char* text) {
    std::lock_guard<std::mutex> lock(g_lastErrorLock);
    Value_SetString(&g_lastError, text);
}

// The dialog's text: a rule of underscores, then the text with tabs widened and every line break (a
// CR LF or LF CR pair, or an empty line after a break, counting once) made CR LF. The result is
// sized as it grows.
std::string LayOutDialogText(const char* text) {
    std::string out = "\r\n";
    out += kDialogRule;
    out += "\r\n";
    for (const char* p = text; *p; ++p) {
        if (*p == '\t') {
            out.append(kTabBlanks, ' ');
        } else if (*p == '\r' || *p == '\n') {
            out += "\r\n";
            if (p[1] == '\r' || p[1] == '\n') ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// Without a dialog the text is logged line by line as one block.
// Calls the game's handler with the thrown value; false when it is no
// callable method (nothing was called).
bool CallUnhandledHandler(const RValue* thrown, int32_t* code) {
    const RValue* handler = &g_unhandledHandler;
    if (RValue_Kind(handler) != VALUE_OBJECT || !handler->obj) return false;
    const auto isCallable = Value_Hooks().isCallable;
    if (isCallable ? !isCallable(handler) : handler->obj->objectKind != OBJECT_KIND_METHOD)
        return false;
    ZQObjectBase* global = GC_GlobalObject();
    RValue result{};
    RValue_InitReal(&result, 1.0);
    RValue argument{};
    RValue_CopyConstruct(&argument, thrown);
    const int32_t called = Method_Invoke(global, global, &result, handler, 1, &argument);
    RValue_Free(&argument);
    if (called != 0) {
        RValue_Free(&result);
        return false;
    }
    // Nothing more is reported while the process winds down.
    g_VMErrorState.suppressed = true;
    *code = RValue_ToInt32(&result);
    RValue_Free(&result);
    return true;
}

// The text of a fatal error: a ZQVNLException's long message and stack
// between rules, any other value's text.
std::string FatalText(const RValue* thrown) {
    std::string text;
    if (ZQVNLException_Is(thrown)) {
        const std::string rule = std::string(kFatalRuleLength, '#') + "\n";
        const RValue* longMessage = ZQVNLException_Member(thrown, "longMessage");
        text += rule;
        if (longMessage) text += RValue_GetStringOrEmpty(longMessage);
        text += rule;
        const RValue* trace = ZQVNLException_Member(thrown, "stacktrace");
        if (trace && RValue_Kind(trace) == VALUE_ARRAY && trace->arr) {
            for (int32_t i = 0; i < trace->arr->length; ++i) {
                text += RValue_GetStringOrEmpty(&trace->arr->items[i]);
                text += "\n";
            }
        }
        return text;
    }
    TextBuffer buffer{};
    TextBuffer_AppendValue(&buffer, thrown);
    if (buffer.data) text = buffer.data;
    TextBuffer_Free(&buffer);
    return text + "\n";
}

}  // namespace

void VM_SetRunnerHooks(const VMRunnerHooks* hooks) {
    g_hooks = hooks ? *hooks : VMRunnerHooks{};
}

const VMRunnerHooks& VM_RunnerHooks() {
    return g_hooks;
}

namespace {

// A raise: with errors suppressed only the pending flag; otherwise the
// formatted message reported.
void RaiseFormatted(bool abort, bool noThrow, const char* format, va_list args) {
    if (g_VMErrorState.suppressed) {
        g_VMErrorState.pending = true;
        return;
    }
    char message[VM_ERROR_MESSAGE_BYTES];
    std::vsnprintf(message, sizeof message, format, args);
    // Formatting may have run code that turned suppression on.
    if (!g_VMErrorState.suppressed) VM_ReportError(message, abort, noThrow);
}

}  // namespace

void VM_RaiseError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    RaiseFormatted(true, false, format, args);
    va_end(args);
}

void VM_RaiseErrorAndGoOn(const char* format, ...) {
    va_list args;
    va_start(args, format);
    RaiseFormatted(false, true, format, args);
    va_end(args);
}

void VM_ReportError(const char* message, bool abort, bool noThrow) {
    const std::string report = BuildReport(message);
    if (!noThrow && Code_Variable_TablesReady() && Thread_IsMain()) ThrowException(message, report);
    Error_Show(report.c_str(), abort);
}

void Error_Show(const char* text, bool abort) {
    VMErrorState& state = g_VMErrorState;
    if (Aborting()) return;
    if (Switch(g_hooks.abortOnAllErrors)) abort = true;
    const bool mainThread = Thread_IsMain();
    const bool held = mainThread && g_hooks.holdForDebugger && g_hooks.holdForDebugger(text);
    if (!held && !Switch(g_hooks.headless) && !Switch(g_hooks.hideErrors)) {
        if (abort) {
            Error_ShowDialog(text, false);
        } else {
            abort = Error_ShowDialog(text, true);
        }
    }
    if (mainThread && g_hooks.clearInput) g_hooks.clearInput();
    SetLastError(text);
    if (!state.suppressed) g_pOutputConsole->Output("ERROR!!! :: %s\n", text);
    if (!mainThread) {
        // The error state, input and the room switch belong to the main
        // thread: its next frame takes these (VM_ApplyPostedErrors).
        g_postedErrors.fetch_or(kPostedOccurred | kPostedClearInput | (abort ? kPostedEndGame : 0));
        return;
    }
    state.occurred = true;
    if (abort) {
        SetAborting();
        if (g_hooks.endGameAfterError) g_hooks.endGameAfterError();
    }
}

void VM_ResetErrorState() {
    g_postedErrors.store(0);
    // The handler's struct went with the run's objects: only the reference
    // is dropped, so the next run neither calls nor unroots a freed struct.
    RValue_InitUndefined(&g_unhandledHandler);
    Exception_ForgetPending();
    g_VMErrorState = VMErrorState{};
    g_ErrorContext = ErrorContext{};
}

void VM_ApplyPostedErrors() {
    // Aborting is set before the post is taken, so that other threads see
    // one or the other all along.
    if ((g_postedErrors.load() & kPostedEndGame) != 0) SetAborting();
    const uint32_t posted = g_postedErrors.exchange(0);
    if (posted == 0) return;
    g_VMErrorState.occurred = true;
    if ((posted & kPostedClearInput) != 0 && g_hooks.clearInput) g_hooks.clearInput();
    if ((posted & kPostedEndGame) != 0 && g_hooks.endGameAfterError) g_hooks.endGameAfterError();
}

bool Error_ShowDialog(const char* text, bool canContinue) {
    const std::string laidOut = LayOutDialogText(text ? text : "");
    if (g_hooks.showErrorDialog) return g_hooks.showErrorDialog(laidOut.c_str(), canContinue);
    Error_LogDialogText(laidOut.c_str());
    return false;
}

void Error_LogDialogText(const char* text) {
    const std::string whole = text != nullptr ? text : "";
    size_t start = 0;
    while (start <= whole.size()) {
        size_t end = whole.find("\r\n", start);
        if (end == std::string::npos) end = whole.size();
        Log_Write(LogLevel::Error, "error", "%.*s", int(end - start), whole.c_str() + start);
        start = end + 2;
    }
}

int32_t VM_ReportFatalError(const RValue* thrown) {
    int32_t code = 1;
    bool handled = false;
    // What is reported: the thrown value, or the error the handler raised.
    RValue reported{};
    RValue_CopyConstruct(&reported, thrown);
    try {
        handled = CallUnhandledHandler(thrown, &code);
    } catch (const ScriptException& again) {
        g_VMErrorState.suppressed = false;
        RValue_Free(&reported);
        RValue_CopyConstruct(&reported, again.Value());
    }
    if (!handled) {
        if (Switch(g_hooks.jsonErrors)) {
            const std::string json = Value_ToJson(&reported);
            std::fprintf(stderr, "FATAL ERROR:\n%s\n", json.c_str());
            std::fflush(stderr);
        } else {
            Error_Show(FatalText(&reported).c_str(), true);
        }
        code = 1;
    }
    RValue_Free(&reported);
    if (g_hooks.storeExitCode) g_hooks.storeExitCode(code);
    return code;
}

void VM_FatalError(const RValue* thrown) {
    const int32_t code = VM_ReportFatalError(thrown);
    if (g_hooks.shutdown) {
        try {
            g_hooks.shutdown();
        } catch (...) {
            // The process ends either way.
        }
    }
    if (g_hooks.exitProcess) g_hooks.exitProcess(code);
    std::exit(code);
}

void VM_Warning(const char* format, ...) {
    char message[VM_ERROR_MESSAGE_BYTES];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // The script frames and the error state belong to the main thread: a
    // warning from another thread is printed as it is, never raised.
    if (!Thread_IsMain()) {
        g_pOutputConsole->Output("Warning! - %s\n", message);
        return;
    }
    if (g_VMErrorState.warningsAreErrors) {
        VM_RaiseError("%s", message);
        return;
    }
    const ScriptFrame* frame = g_pScriptFrameHead;
    const char* name = frame && frame->name ? frame->name : "<unknown>";
    g_pOutputConsole->Output("Warning! - %s(%d) : %s\n", name, frame ? frame->line + 1 : 0,
                             message);
}

void VM_GetLastErrorText(RValue* result) {
    // The copy is made under the lock: an error on another thread may
    // replace (and free) the record as soon as it is released.
    std::lock_guard<std::mutex> lock(g_lastErrorLock);
    Value_SetString(result, RValue_GetStringOrEmpty(&g_lastError));
}

std::string VM_LastErrorText() {
    std::lock_guard<std::mutex> lock(g_lastErrorLock);
    return RValue_GetStringOrEmpty(&g_lastError);
}

void VM_SetLastErrorString(const RValue* text) {
    if (RValue_Kind(text) != VALUE_STRING) return;
    // A copy, not a shared reference: errors on other threads release the
    // record, and a script string's count belongs to the main thread.
    const char* chars = text->str && text->str->text ? text->str->text : "";
    SetLastError(chars);
}

void VM_SetUnhandledExceptionHandler(const RValue* handler) {
    if (RValue_Kind(&g_unhandledHandler) == VALUE_OBJECT)
        ObjectContainer_Remove(g_unhandledHandler.obj);
    RValue_Free(&g_unhandledHandler);
    RValue_CopyConstruct(&g_unhandledHandler, handler);
    if (RValue_Kind(&g_unhandledHandler) == VALUE_OBJECT)
        ObjectContainer_Add(g_unhandledHandler.obj);
}

const RValue* VM_UnhandledExceptionHandler() {
    return &g_unhandledHandler;
}
