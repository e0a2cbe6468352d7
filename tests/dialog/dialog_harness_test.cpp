// The dialogs through the real runner's start-up on the null window, whose
// dialog backend answers from the queue each test fills: the modal
// built-ins' results, the asynchronous dialogs' queue and event maps (read
// through async_load in the game's dialog event), show_error's raise and its
// debugger message, and the input cleared after a dialog.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/window/null/null_window.h"
#include "platform/window/window_platform.h"
#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/log.h"
#include "runner/debug/debug_link.h"
#include "runner/dialog/dialog.h"
#include "runner/gamedata/game_file.h"
#include "runner/input/input_state.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "runner/vm/vm_error.h"
#include "tests/support/async_load.h"
#include "tests/support/call_registered.h"
#include "tests/support/one_room_game.h"
#include "tests/support/raised_message.h"
#include "tools/databuild/databuild.h"

namespace dialog_harness_test {

// One value of the event map: text, a real, or absent.
struct MapValue {
    // Stays false for a key the map lacks: Find fills in a value only for a string or a real, so
    // an undefined lookup leaves the defaults standing.
    bool present = false;
    bool isText = false;
    std::string text;
    double real = 0;
};

// What the dialog event saw.
struct Delivered {
    // The value of g_frames while the event ran, so tests can tell in which step an answer
    // arrived.
    int32_t frame = 0;
    MapValue id, result, value, status, username, password;
    size_t dialogsOpened = 0;  // dialogs the backend had opened by then
};

// Counted up by the step event and copied by the dialog event. It has to be cleared before the
// game starts, because the tests compare it with absolute frame numbers.
int32_t g_frames = 0;
std::vector<Delivered> g_seen;
// Not owned: it points into the window that SetUp hands to the platform, and it is null between
// tests.
ScriptedDialogBackend* g_dialogs = nullptr;
// Built-ins the create event calls, with their text arguments.
std::vector<std::vector<std::string>> g_createCalls;
// One number for each entry of g_createCalls, in the same order. For the asynchronous dialogs this
// is the id that the event map repeats under "id".
std::vector<double> g_createResults;

// Looks a key up in the async_load map through the registered built-in, the way game code would,
// and turns the result into plain C++ data that can outlive the event.
MapValue Find(const char* key, CInstance* self) {
    std::vector<RValue> args(2);
    args[0] = AsyncLoad();
    args[1] = TextArgument(key);
    RValue found = CallRegistered("ds_map_find_value", args, self);
    MapValue value;
    if (RValue_Kind(&found) == VALUE_STRING) {
        // The text is copied into a std::string here, before the RValue that holds it is released
        // below.
        value = {true, true, RValue_GetStringOrEmpty(&found), 0};
    } else if (RValue_Kind(&found) == VALUE_REAL) {
        value = {true, false, "", found.real};
    }
    RValue_Free(&found);
    for (RValue& arg : args) RValue_Free(&arg);
    return value;
}

// Takes a snapshot of all the keys while the event runs. The tests compare it only after stepping,
// when the map need not exist any more.
void DialogEvent(CInstance* self, CInstance*) {
    Delivered seen;
    seen.frame = g_frames;
    seen.id = Find("id", self);
    seen.result = Find("result", self);
    seen.value = Find("value", self);
    seen.status = Find("status", self);
    seen.username = Find("username", self);
    seen.password = Find("password", self);
    // Sampled inside the event and not after the frame, which is what shows whether the next
    // dialog opened before or after this delivery.
    seen.dialogsOpened = g_dialogs != nullptr ? g_dialogs->Opened().size() : 0;
    g_seen.push_back(seen);
}

void StepEvent(CInstance*, CInstance*) { ++g_frames; }

// The first string of each call names the built-in and the rest are its arguments:
// {"get_string_async", "Name?", "Keeper"} calls get_string_async with two texts. The calls run in
// list order, so the results line up with them.
void CreateEvent(CInstance* self, CInstance*) {
    for (const std::vector<std::string>& call : g_createCalls) {
        std::vector<RValue> args;
        for (size_t i = 1; i < call.size(); ++i) args.push_back(TextArgument(call[i].c_str()));
        g_createResults.push_back(RealResult(CallReleasing(call[0].c_str(), args, self)));
    }
}

// The order is part of the contract: the last number of each event in AskerGame matches a position
// here, 0 for the dialog, 1 for the step and 2 for the create event. Moving a row means changing
// those numbers too.
ScriptTableRecord g_scripts[] = {
    {"vnl_Event_asker_dialog", reinterpret_cast<CompiledFunction>(DialogEvent), nullptr},
    {"vnl_Event_asker_step", reinterpret_cast<CompiledFunction>(StepEvent), nullptr},
    {"vnl_Event_asker_create", reinterpret_cast<CompiledFunction>(CreateEvent), nullptr},
};

// The hook given to GameFile_SetDescriptorInit. It hands out a pointer to the table itself, which
// is fine as g_scripts has static storage.
void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

databuild::Description AskerGame(bool quiet) {
    databuild::ObjectDescription asker;
    asker.name = "obj_asker";
    asker.events = {{7, 63, 0}, {3, 0, 1}, {0, 0, 2}};
    databuild::Description game = OneRoomGame({asker});
    // Lives in the game data's header, so changing it takes a newly built game and a new start;
    // the show_error test does this for each case.
    game.header->quiet = quiet ? 1 : 0;
    return game;
}

std::string g_log;
void KeepLog(LogLevel, const char* area, const char* text, void*) { g_log += std::string(area) + ": " + text + "\n"; }
std::string g_console;
void KeepConsole(const char* text) { g_console += text; }

// A harness run of the asker game on a null window installed by the test,
// so that answers can be queued before the create event runs.
class DialogRun : public ::testing::Test {
protected:
    // Clears what the events record, then installs the window and the descriptor hook. All of it
    // has to come before Start, since the create event already runs there and may open dialogs.
    void SetUp() override {
        g_frames = 0;
        g_seen.clear();
        g_createCalls.clear();
        g_createResults.clear();
        g_log.clear();
        g_console.clear();
        // The earlier sink is kept so that TearDown can put it back.
        previousConsole_ = Console_SetStdoutSink(KeepConsole);
        Log_SetSink(KeepLog, nullptr);
        auto window = std::make_unique<NullWindowBackend>();
        // The raw pointer must be taken before the move below, which leaves the unique_ptr empty.
        window_ = window.get();
        g_dialogs = &window_->ScriptedDialogs();
        PlatformWindow_Install(std::move(window));
        Run_ResetServices();
        GameFile_SetDescriptorInit(Descriptor);
    }
    void TearDown() override {
        // False when the start failed or when a test has already stopped the harness itself; Stop
        // is then not called again.
        if (started_) {
            EXPECT_EQ(harness_.Stop(), 0);
        }
        GameFile_SetDescriptorInit(nullptr);
        Run_ResetServices();
        PlatformWindow_Install(nullptr);
        // Cleared along with the window, so that a later event or test cannot reach a backend that
        // is no longer installed.
        g_dialogs = nullptr;
        Log_SetSink(nullptr, nullptr);
        Console_SetStdoutSink(previousConsole_);
    }
    void Start(bool quiet = false) {
        HarnessOptions options;
        options.gameData = databuild::Build(AskerGame(quiet));
        // A failed assertion returns from this helper only, with started_ still false, so TearDown
        // does not stop a run that never began.
        ASSERT_TRUE(harness_.Start(options));
        started_ = true;
    }
    // Adds one answer to the backend's queue; the dialogs take them in the order given. frames is
    // the wait counted from the dialog's opening: with 1, a dialog open from the start is answered
    // in frame 1, and one opened after that with 2 is answered in frame 3.
    void Answer(bool ok, std::string text = "", std::string password = "", int32_t frames = 0) {
        g_dialogs->Queue({ok, std::move(text), std::move(password), frames});
    }

    RunnerHarness harness_;
    // Not owned; the platform holds the window once SetUp has installed it.
    NullWindowBackend* window_ = nullptr;
    bool started_ = false;
    ConsoleTextHook previousConsole_ = nullptr;
};

// The start-up installs everything: the create event's asynchronous dialogs
// open one after the other, and each answer reaches the dialog event in the
// frame its answer was given, the second only after the first.
TEST_F(DialogRun, CreateEventDialogsAnswerThroughTheDialogEventInOrder) {
    // Has to be filled before Start, because the create event reads it during the start-up. The
    // answers are queued first for the same reason.
    g_createCalls = {{"show_question_async", "Continue?"}, {"get_string_async", "Name?", "Keeper"}};
    Answer(true, "", "", 1);
    Answer(true, "Lumen", "", 2);
    Start();
    ASSERT_EQ(g_createResults.size(), 2u);
    // Both calls return an id at once, the later one the higher, although only the first dialog is
    // open.
    EXPECT_LT(g_createResults[0], g_createResults[1]);
    ASSERT_EQ(g_dialogs->Opened().size(), 1u) << "the second waits for the first";
    EXPECT_EQ(g_dialogs->Opened()[0].title, "Test Game");
    EXPECT_EQ(g_dialogs->Opened()[0].message, "Continue?");
    // One frame more than the three in which both answers fall due, so an event delivered twice
    // would show up in the count.
    harness_.StepFrames(4);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].frame, 1);
    EXPECT_EQ(g_seen[0].id.real, g_createResults[0]);
    // A yes arrives as the text "1" under "result" and as the number 1 under "status".
    EXPECT_EQ(g_seen[0].result.text, "1");
    EXPECT_EQ(g_seen[0].status.real, 1);
    EXPECT_EQ(g_seen[0].dialogsOpened, 1u);
    EXPECT_EQ(g_seen[1].frame, 3) << "opened after frame 1's event, answered two frames later";
    EXPECT_EQ(g_seen[1].id.real, g_createResults[1]);
    EXPECT_EQ(g_seen[1].result.text, "Lumen");
    ASSERT_EQ(g_dialogs->Opened().size(), 2u);
    EXPECT_EQ(g_dialogs->Opened()[1].text, "Keeper") << "the default text";
    EXPECT_EQ(Dialog_QueueLength(), 0);

    // The modal message does not pass through the scripted answers: the null window records it as
    // a message box, its caption and text joined by a line feed.
    std::vector<RValue> args{TextArgument("hello")};
    RealResult(CallReleasing("show_message", args));
    ASSERT_FALSE(window_->State().messageBoxes.empty());
    EXPECT_EQ(window_->State().messageBoxes.back(), "Test Game\nhello");
}

// The modal entry built-ins' results for each answer.
TEST_F(DialogRun, ModalAnswersGiveTheirResults) {
    struct Case {
        const char* builtin;
        // When false the backend has nothing to answer with, and the built-in must give its
        // cancelled result: "" for get_string, 0 for show_question.
        bool queued;
        bool ok;
        const char* typed;
        // Picks which of text and real is compared. undefined is tested before it, so in a row
        // with undefined set neither is looked at.
        bool expectText;
        const char* text;  // the string result
        double real;       // the real result
        bool undefined;
    };
    // An accepted integer is read from the front of the text up to the first character that does
    // not fit: " -2.5e1x" skips the space, reads -2.5 times ten and stops at the x, giving -25,
    // while "abc" gives 0. A cancelled get_integer is undefined, unlike a cancelled get_string,
    // which drops the typed "ignored" and returns "".
    const Case cases[] = {
        {"get_integer", true, true, "12abc", false, "", 12, false},
        {"get_integer", true, true, "abc", false, "", 0, false},
        {"get_integer", true, true, " -2.5e1x", false, "", -25, false},
        {"get_integer", true, false, "", false, "", 0, true},
        {"get_string", true, false, "ignored", true, "", 0, false},
        {"get_string", true, true, "Ключ", true, "Ключ", 0, false},
        {"get_string", false, false, "", true, "", 0, false},
        {"show_question", true, true, "", false, "", 1, false},
        {"show_question", true, false, "", false, "", 0, false},
        {"show_question", false, false, "", false, "", 0, false},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.builtin) + " " + c.typed);
        if (c.queued) Answer(c.ok, c.typed);
        std::vector<RValue> args{TextArgument("Prompt")};
        // show_question takes only the prompt; the entry built-ins also take a default text.
        if (std::string(c.builtin) != "show_question") args.push_back(TextArgument("default"));
        RValue result = CallReleasing(c.builtin, args);
        if (c.undefined) {
            EXPECT_EQ(RValue_Kind(&result), VALUE_UNDEFINED);
        } else if (c.expectText) {
            ASSERT_EQ(RValue_Kind(&result), VALUE_STRING);
            EXPECT_STREQ(RValue_GetStringOrEmpty(&result), c.text);
        } else {
            ASSERT_EQ(RValue_Kind(&result), VALUE_REAL);
            EXPECT_EQ(result.real, c.real);
        }
        RValue_Free(&result);
        // An answer left in the queue would be taken by the next case and shift all those after
        // it.
        EXPECT_EQ(g_dialogs->QueuedCount(), 0u);
    }
}

// The event map of each asynchronous kind for each answer.
TEST_F(DialogRun, AsynchronousAnswersDeliverTheirMaps) {
    struct Case {
        const char* builtin;
        std::vector<std::string> args;
        ScriptedDialogAnswer answer;
        MapValue result, value, status, username, password;
    };
    // A key that must be missing from the map, which is not the same as one holding "" or 0.
    const MapValue none;
    auto text = [](const char* t) { return MapValue{true, true, t, 0}; };
    auto real = [](double r) { return MapValue{true, false, "", r}; };
    // The login status is the length of the user name plus one: "bob" gives 4 and "bo#b" gives 5.
    // A cancelled login gives 0, and so does an accepted one with an empty name, though its
    // password still arrives. A '#' inside the name or the password does not move the place where
    // the two are split.
    const Case cases[] = {
        {"show_question_async", {"Go?"}, {false}, text(""), real(0), real(0), none, none},
        {"show_question_async", {"Go?"}, {true}, text("1"), real(1), real(1), none, none},
        {"show_message_async", {"Hi"}, {true}, none, none, real(1), none, none},
        {"get_string_async", {"N?", "d"}, {true, "12abc"}, text("12abc"), real(12), real(1), none, none},
        {"get_integer_async", {"N?", "d"}, {false, "7"}, text(""), real(0), real(0), none, none},
        {"get_login_async", {"u", "p"}, {true, "bob", "pa#ss"}, none, none, real(4), text("bob"), text("pa#ss")},
        {"get_login_async", {"u", "p"}, {false, "bob", "x"}, none, none, real(0), text(""), text("")},
        // An empty user name still splits at the separator.
        {"get_login_async", {"u", "p"}, {true, "", "pw"}, none, none, real(0), text(""), text("pw")},
        {"get_login_async", {"u", "p"}, {true, "bo#b", ""}, none, none, real(5), text("bo#b"), text("")},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.builtin) + " " + c.answer.text + " " + c.answer.password);
        // Emptied for each case, as one run serves them all and g_seen[0] has to be this case's
        // event.
        g_seen.clear();
        // Queued before the call, since the dialog opens within it. No row sets a wait, so a
        // single frame is enough for the event.
        g_dialogs->Queue(c.answer);
        std::vector<RValue> args;
        for (const std::string& a : c.args) args.push_back(TextArgument(a.c_str()));
        const double id = RealResult(CallReleasing(c.builtin, args));
        harness_.StepFrames(1);
        ASSERT_EQ(g_seen.size(), 1u);
        const Delivered& seen = g_seen[0];
        EXPECT_EQ(seen.id.real, id);
        // Compares all four fields, so a key with the right content but the wrong kind, such as
        // "1" for 1, fails as well.
        auto check = [](const MapValue& got, const MapValue& want, const char* key) {
            SCOPED_TRACE(key);
            EXPECT_EQ(got.present, want.present);
            EXPECT_EQ(got.isText, want.isText);
            EXPECT_EQ(got.text, want.text);
            EXPECT_EQ(got.real, want.real);
        };
        check(seen.result, c.result, "result");
        check(seen.value, c.value, "value");
        check(seen.status, c.status, "status");
        check(seen.username, c.username, "username");
        check(seen.password, c.password, "password");
    }
    // These three checks look at the last dialog opened and so need the last row of the table to
    // be a login with "u" and "p" as its defaults.
    EXPECT_EQ(g_dialogs->Opened().back().title, "Login") << "the login dialog keeps its caption";
    EXPECT_EQ(g_dialogs->Opened().back().text, "u");
    EXPECT_EQ(g_dialogs->Opened().back().password, "p");
}

// Three messages in a row: three ids, shown one at a time, each opened only
// after the previous one's event was delivered.
TEST_F(DialogRun, QueuedMessagesOpenOneAfterAnother) {
    Start();
    // Each answer waits one frame, which keeps the first dialog open while the other two are
    // requested.
    for (int i = 0; i < 3; ++i) Answer(true, "", "", 1);
    std::vector<double> ids;
    for (const char* text : {"one", "two", "three"}) {
        std::vector<RValue> args{TextArgument(text)};
        ids.push_back(RealResult(CallReleasing("show_message_async", args)));
    }
    EXPECT_LT(ids[0], ids[1]);
    EXPECT_LT(ids[1], ids[2]);
    EXPECT_EQ(g_dialogs->Opened().size(), 1u);
    // The queue length counts the open dialog along with the two that wait.
    EXPECT_EQ(Dialog_QueueLength(), 3);
    // Three frames would do; the others show that nothing more is delivered.
    harness_.StepFrames(6);
    ASSERT_EQ(g_seen.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(g_seen[i].id.real, ids[i]);
        EXPECT_EQ(g_seen[i].frame, int32_t(i + 1)) << "each answered the frame after it opened";
        EXPECT_EQ(g_seen[i].dialogsOpened, i + 1) << "the next is not open while this event runs";
        EXPECT_EQ(g_dialogs->Opened()[i].message, std::vector<std::string>({"one", "two", "three"})[i]);
    }
}

// An answer for an id that is no longer listed, or that is no dialog's, is
// ignored; the queue goes on.
TEST_F(DialogRun, AnswersForUnlistedIdsAreIgnored) {
    // No answer is queued for this first message, and its event still arrives within one frame.
    Start();
    std::vector<RValue> args{TextArgument("Hi")};
    const int32_t first = int32_t(RealResult(CallReleasing("show_message_async", args)));
    harness_.StepFrames(1);
    ASSERT_EQ(g_seen.size(), 1u);
    // The first two name a dialog whose event has already been delivered, the third an id that was
    // not given out here. None may add an event.
    Dialog_Complete(first, 1, "late");
    Dialog_CompleteLogin(first, 3, "bob#pw");
    Dialog_Complete(first + 1000, 1, "none");
    harness_.StepFrames(2);
    EXPECT_EQ(g_seen.size(), 1u);

    // A refusal due in three frames, which leaves time to complete the dialog by hand while it is
    // still open.
    Answer(false, "", "", 3);
    std::vector<RValue> question{TextArgument("Go?")};
    const int32_t open = int32_t(RealResult(CallReleasing("show_question_async", question)));
    harness_.StepFrames(1);
    Dialog_Complete(open, 1, "1");  // the open one's own answer, given early
    harness_.StepFrames(1);
    ASSERT_EQ(g_seen.size(), 2u);
    // 1 comes from the call above; the refusal waiting in the backend would have given 0.
    EXPECT_EQ(g_seen[1].status.real, 1);
    // Goes past the frame in which the backend's own answer falls due.
    harness_.StepFrames(3);
    EXPECT_EQ(g_seen.size(), 2u) << "the backend's later answer finds nothing to complete";
}

// show_error raises its text unformatted; "Show error" goes to the debugger
// only when the raise returns, and never when the game is quiet.
TEST_F(DialogRun, ShowErrorRaisesItsTextAndTellsTheDebuggerOnlyWhenTheRaiseReturns) {
    struct Case {
        bool quiet;
        bool suppressed;
        const char* raised;
        size_t messages;
    };
    // "50%d" must come out as it stands although a second argument is passed, which shows that the
    // text is not used as a format. In the last two rows the raise is suppressed and returns, and
    // only the game that is not quiet sends the message.
    const Case cases[] = {{false, false, "50%d", 0}, {false, true, "", 1}, {true, true, "", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("quiet ") + (c.quiet ? "on" : "off") + ", suppressed " + (c.suppressed ? "on" : "off"));
        Start(c.quiet);
        // Throws away whatever the start-up queued, so that only messages from show_error are
        // counted.
        Debug_TakeEventMessages(nullptr);
        g_VMErrorState.suppressed = c.suppressed;
        const std::string raised = RaisedMessage([] {
            std::vector<RValue> args{TextArgument("50%d"), RealArgument(1)};
            RealResult(CallReleasing("show_error", args));
        });
        // Reset before the checks, because a failing ASSERT below leaves the test at once and
        // would carry the flag into later ones.
        g_VMErrorState.suppressed = false;
        EXPECT_NE(raised.find(c.raised), std::string::npos) << raised;
        // Searching for an empty text succeeds in any string, so the rows that expect no raise
        // need this exact comparison.
        if (*c.raised == '\0') {
            EXPECT_EQ(raised, "");
        }
        const std::vector<DebugEventMessage> queued = Debug_TakeEventMessages(nullptr);
        ASSERT_EQ(queued.size(), c.messages);
        if (c.messages > 0) {
            EXPECT_EQ(queued[0].category, 1);
            EXPECT_EQ(queued[0].text, "Show error");
        }
        // Every case has its own run. Clearing started_ keeps TearDown from stopping the harness a
        // second time, and the services are reset for the next start.
        EXPECT_EQ(harness_.Stop(), 0);
        started_ = false;
        Run_ResetServices();
    }
}

// Both only print a line to the console, caught by KeepConsole, but their results differ:
// show_info gives undefined and load_info the number 0.
TEST_F(DialogRun, InfoBuiltinsAreNotSupportedHere) {
    Start();
    RValue shown = CallReleasing("show_info", {});
    EXPECT_EQ(RValue_Kind(&shown), VALUE_UNDEFINED);
    std::vector<RValue> args{TextArgument("file")};
    RValue loaded = CallReleasing("load_info", args);
    ASSERT_EQ(RValue_Kind(&loaded), VALUE_REAL);
    EXPECT_EQ(loaded.real, 0);
    EXPECT_NE(g_console.find("show_info(str) not supported\n"), std::string::npos) << g_console;
    EXPECT_NE(g_console.find("load_info(str) not supported\n"), std::string::npos) << g_console;
}

// A key held before a modal dialog reads released after it.
TEST_F(DialogRun, KeysHeldBeforeAModalDialogReadReleasedAfterIt) {
    Start();
    // The asynchronous message is in the list too: opening it clears the held keys just as the
    // modal dialogs do.
    for (const char* builtin : {"show_message", "show_question", "get_string", "show_message_async"}) {
        SCOPED_TRACE(builtin);
        WindowEvent down;
        down.kind = WindowEventKind::KeyDown;
        down.vk = 65;
        window_->Inject(down);
        harness_.StepFrames(2);  // pumped after one frame, read at the next
        ASSERT_TRUE(IO_KeyDown(65));
        // The same two arguments serve all four built-ins. No answer is queued, so the modal ones
        // return at once.
        std::vector<RValue> args{TextArgument("Prompt"), TextArgument("")};
        RealResult(CallReleasing(builtin, args));
        EXPECT_FALSE(IO_KeyDown(65));
        // Lets go of the key in the window as well, so that the next built-in starts from a fresh
        // press.
        WindowEvent up = down;
        up.kind = WindowEventKind::KeyUp;
        window_->Inject(up);
        harness_.StepFrames(2);
    }
}

}  // namespace dialog_harness_test
