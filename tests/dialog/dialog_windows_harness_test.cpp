// The dialog windows drawn with ImGui, through the real runner's start-up on
// the null window with the null graphics device: typing and clicks are
// injected into the window, answers come back through the dialog event, the
// game's keyboard event waits while a window holds the keyboard, and the
// frame's draws carry the window. Also the file dialogs' built-ins through
// scripted answers and the file chooser window on its own.
#include <gtest/gtest.h>
#include <imgui.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/gfx/null/null_gfx.h"
#include "platform/window/null/null_window.h"
#include "platform/window/window_platform.h"
#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/data/path_list.h"
#include "runner/dialog/dialog_windows.h"
#include "runner/gamedata/game_file.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/vertex_format.h"
#include "runner/imgui/imgui_layer.h"
#include "runner/vm/code_interface.h"
#include "tests/support/async_load.h"
#include "tests/support/call_registered.h"
#include "tests/support/heap_peak.h"
#include "tests/support/one_room_game.h"
#include "tools/databuild/databuild.h"

namespace dialog_windows_harness_test {

// The texts are empty both for a key that is absent and for one holding "", as TextOf makes no
// difference between them. A test that needs the difference has to look at the map itself.
struct Seen {
    std::string result, username, password;
    double status = -1;
};
std::vector<Seen> g_seen;
// Counts runs of the game's keyboard event, which shows whether key presses reach the game or stay
// with a dialog window.
int32_t g_keyboardEvents = 0;
std::vector<std::vector<std::string>> g_createCalls;

// Copies the text out before releasing the result, then releases the arguments. Anything but a
// string reads as "".
std::string TextOf(const char* key, CInstance* self) {
    std::vector<RValue> args{AsyncLoad(), TextArgument(key)};
    RValue found = CallRegistered("ds_map_find_value", args, self);
    std::string text = RValue_Kind(&found) == VALUE_STRING ? RValue_GetStringOrEmpty(&found) : "";
    RValue_Free(&found);
    for (RValue& arg : args) RValue_Free(&arg);
    return text;
}

void DialogEvent(CInstance* self, CInstance*) {
    g_seen.push_back({TextOf("result", self), TextOf("username", self), TextOf("password", self),
                      AsyncLoadReal("status", self)});
}
void KeyboardEvent(CInstance*, CInstance*) { ++g_keyboardEvents; }
void CreateEvent(CInstance* self, CInstance*) { CallEachWithTexts(g_createCalls, self); }

// The events in Start refer to these rows by position: 0 dialog, 1 keyboard, 2 create.
ScriptTableRecord g_scripts[] = {
    {"vnl_Event_typist_dialog", reinterpret_cast<CompiledFunction>(DialogEvent), nullptr},
    {"vnl_Event_typist_keyboard", reinterpret_cast<CompiledFunction>(KeyboardEvent), nullptr},
    {"vnl_Event_typist_create", reinterpret_cast<CompiledFunction>(CreateEvent), nullptr},
};

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

// Used both as the number of the object's keyboard event and as the key code injected by the
// tests. The two must agree, or the event would not run for the key.
constexpr int32_t kVkA = 65;

WindowEvent Event(WindowEventKind kind) {
    WindowEvent event;
    event.kind = kind;
    return event;
}

class DialogWindowRun : public ::testing::Test {
protected:
    // Installs no window of its own. The harness provides one, and Start fetches it once the run
    // is up.
    void SetUp() override {
        g_seen.clear();
        g_keyboardEvents = 0;
        g_createCalls.clear();
        Run_ResetServices();
        GameFile_SetDescriptorInit(Descriptor);
    }
    void TearDown() override {
        if (started_) {
            EXPECT_EQ(harness_.Stop(), 0);
        }
        GameFile_SetDescriptorInit(nullptr);
        Run_ResetServices();
    }
    void Start() {
        databuild::ObjectDescription typist;
        typist.name = "obj_typist";
        typist.events = {{7, 63, 0}, {5, kVkA, 1}, {0, 0, 2}};
        HarnessOptions options;
        options.gameData = databuild::Build(OneRoomGame({typist}));
        // Gives the run the null graphics device, whose recorded draws the first test reads back.
        options.nullGraphics = true;
        ASSERT_TRUE(harness_.Start(options));
        started_ = true;
        // Valid only after a successful start, so tests cannot inject events before calling Start.
        window_ = harness_.Window();
        ASSERT_NE(window_, nullptr);
    }
    // Sends one event for each code point, not for each UTF-8 byte, so U"Привет" makes six events.
    // They are injected together and then taken in by one frame.
    void Type(const std::u32string& text) {
        for (char32_t c : text) {
            WindowEvent event = Event(WindowEventKind::TextInput);
            event.character = uint32_t(c);
            window_->Inject(event);
        }
        harness_.StepFrames(1);
    }
    // Only injects the event. The caller has to step frames before the key takes effect, which
    // lets a test hold it down over several of them.
    void Key(int32_t vk, bool down) {
        WindowEvent event = Event(down ? WindowEventKind::KeyDown : WindowEventKind::KeyUp);
        event.vk = vk;
        window_->Inject(event);
    }
    // Clicks the middle of the widget drawn with the label at the last frame.
    void Click(const char* label) {
        // The position comes from the last drawn frame, so a window has to be drawn once before it
        // can be clicked.
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        ASSERT_TRUE(DialogWindows_ItemRect(label, &x0, &y0, &x1, &y1)) << label;
        for (WindowEventKind kind :
             {WindowEventKind::MouseMove, WindowEventKind::MouseButtonDown, WindowEventKind::MouseButtonUp}) {
            // The move goes first, so that the pointer is already over the widget when the button
            // goes down. A press and a release at the same point make the click.
            WindowEvent event = Event(kind);
            event.x = int32_t((x0 + x1) / 2);
            event.y = int32_t((y0 + y1) / 2);
            event.button = kind == WindowEventKind::MouseMove ? 0 : 1;
            window_->Inject(event);
        }
        // Not every stepped frame is drawn: enough frames for the press and
        // the release to be seen.
        harness_.StepFrames(4);
    }

    RunnerHarness harness_;
    NullWindowBackend* window_ = nullptr;
    bool started_ = false;
};

// Looks for a character in the drawn vertices by its place in the font atlas: a glyph's quad has a
// corner with the glyph's own U0 and V0. A character the font lacks counts as not drawn, since the
// lookup gives no fallback glyph.
bool HasGlyph(const ImDrawData* data, ImWchar c) {
    const ImFontGlyph* glyph = ImGui::GetFont()->FindGlyphNoFallback(c);
    if (glyph == nullptr) return false;
    for (int n = 0; n < data->CmdListsCount; ++n) {
        for (const ImDrawVert& v : data->CmdLists[n]->VtxBuffer) {
            // Comparing floats exactly works because ImGui copies the atlas coordinates into the
            // vertices of an unclipped glyph without computing new ones.
            if (v.uv.x == glyph->U0 && v.uv.y == glyph->V0) return true;
        }
    }
    return false;
}

// Typing Cyrillic and clicking OK answers through the dialog event while the
// game keeps stepping; the keyboard event waits while the window is open.
TEST_F(DialogWindowRun, TypedAnswerReachesTheDialogEventAndKeysWait) {
    // Set before Start, since the create event opens the dialog during the start-up.
    g_createCalls = {{"get_string_async", "Your name?", ""}};
    Start();
    harness_.StepFrames(2);
    EXPECT_TRUE(DialogWindows_IsOpen());
    // The key is held down while the text is typed, so the keyboard event would run in these
    // frames if the game still received keys.
    Key(kVkA, true);
    Type(U"Привет");
    harness_.StepFrames(2);
    Key(kVkA, false);
    harness_.StepFrames(1);
    EXPECT_EQ(g_keyboardEvents, 0) << "the window holds the keyboard";
    EXPECT_TRUE(g_seen.empty());

    // The frame's draws carry the window, written with the atlas texture.
    auto* device = dynamic_cast<NullGfxDevice*>(g_pDevice);
    ASSERT_NE(device, nullptr);
    GPUTexture* atlas = ImGuiLayer_FontTexture();
    ASSERT_NE(atlas, nullptr);
    float okX0 = 0, okY0 = 0, okX1 = 0, okY1 = 0;
    // Read before stepping on, to have the button's place for comparison with the vertices
    // collected below.
    ASSERT_TRUE(DialogWindows_ItemRect("OK", &okX0, &okY0, &okX1, &okY1));
    // Drops the draws recorded so far, so those of earlier frames cannot satisfy the check.
    device->ClearRecord();
    harness_.StepFrames(1);
    const uint64_t atlasId = NullGfxDevice::IdOf(atlas->d3d->texture.get());
    // The bounds start inside out, so the first vertex sets them. If no draw matches they stay
    // that way and the comparisons below fail, which also catches a window that was not drawn at
    // all.
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (const NullGfxDraw& draw : device->Draws()) {
        // Passes over draws with another texture or another vertex size; the bytes may be read as
        // VertexTexColourPos only after this check.
        if (draw.textures[0] != atlasId || draw.stride != sizeof(VertexTexColourPos)) continue;
        const size_t count = draw.vertices.size() / sizeof(VertexTexColourPos);
        const auto* v = reinterpret_cast<const VertexTexColourPos*>(draw.vertices.data());
        for (size_t i = 0; i < count; ++i) {
            minX = std::min(minX, v[i].x), maxX = std::max(maxX, v[i].x);
            minY = std::min(minY, v[i].y), maxY = std::max(maxY, v[i].y);
        }
    }
    // The box around everything drawn with the atlas must enclose the OK button on all four sides.
    EXPECT_LE(minX, okX0);
    EXPECT_LE(minY, okY0);
    EXPECT_GE(maxX, okX1);
    EXPECT_GE(maxY, okY1);

    // 0x41F is the capital letter П, the first character typed.
    EXPECT_TRUE(HasGlyph(ImGui::GetDrawData(), 0x41F)) << "the typed text is drawn";
    Click("OK");
    harness_.StepFrames(2);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].result, "Привет");
    EXPECT_EQ(g_seen[0].status, 1);
    EXPECT_FALSE(DialogWindows_IsOpen());

    // The same key as before, now with the window closed. The check asks only for more than none,
    // as the number of events depends on how many frames see the key held.
    Key(kVkA, true);
    harness_.StepFrames(2);
    Key(kVkA, false);
    harness_.StepFrames(1);
    EXPECT_GT(g_keyboardEvents, 0) << "the game has the keyboard again";
}

// What is typed during play, while no dialog window is open, is dropped: a
// text-entry window opened later starts with the default text only, and the
// typing of a long session is not kept in memory.
TEST_F(DialogWindowRun, CharactersTypedDuringPlayAreNotKeptForALaterDialog) {
    Start();
    harness_.StepFrames(2);
    ASSERT_FALSE(DialogWindows_IsOpen());
    Type(U"typed during play");
    harness_.StepFrames(2);
    // Characters handed to the ImGui layer while nothing is open take no
    // memory, however many there are.
    const heap_peak::Figures typing = heap_peak::Measure([] {
        WindowEvent event = Event(WindowEventKind::TextInput);
        event.character = 'x';
        for (int32_t i = 0; i < (1 << 16); ++i) ImGuiLayer_OnWindowEvent(event);
    });
    EXPECT_EQ(typing.allocations, 0);
    harness_.StepFrames(1);
    std::vector<RValue> args = {TextArgument("Your name?"), TextArgument("")};
    // Opened from the test and not from the create event, because the typing has to come before
    // the dialog.
    RealResult(CallReleasing("get_string_async", args, nullptr));
    harness_.StepFrames(2);
    ASSERT_TRUE(DialogWindows_IsOpen());
    // Confirms without typing anything, so any text in the answer could only be left over from
    // before the window opened.
    Click("OK");
    harness_.StepFrames(2);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].result, "");
}

// The login window hides the password it is given and still answers it.
TEST_F(DialogWindowRun, LoginDrawsNoGlyphOfThePassword) {
    g_createCalls = {{"get_login_async", "", ""}};
    Start();
    harness_.StepFrames(2);
    // Goes into the user name without a click, so that field has the focus when the window opens.
    Type(U"Jx");
    // Moves the focus to the password field, which is found by its label.
    Click("Password");
    Type(U"Zq7#");
    harness_.StepFrames(1);
    const ImDrawData* data = ImGui::GetDrawData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(HasGlyph(data, 'J')) << "the user name is drawn";
    // HasGlyph searches everything drawn, so these characters must not occur in any label or in
    // the user name. Keep that in mind when changing the window's texts or the typed password.
    for (ImWchar c : {ImWchar('Z'), ImWchar('q'), ImWchar('7'), ImWchar('#')}) {
        EXPECT_FALSE(HasGlyph(data, c)) << char(c);
    }
    Click("OK");
    harness_.StepFrames(2);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].username, "Jx");
    EXPECT_EQ(g_seen[0].password, "Zq7#");
    // The length of the user name plus one: "Jx" has two characters.
    EXPECT_EQ(g_seen[0].status, 3);
}

// A folder with a sub-folder and files of two kinds.
class ChooserFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place with the name it
        // made.
        char pattern[] = "/tmp/vandrel_files_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        // The folders have to exist before the files, as an ofstream does not create them.
        ASSERT_EQ(::system(("mkdir -p '" + root_ + "/sub/deeper'").c_str()), 0);
        // Every file holds the single character "x", by which a test can later tell that a file
        // was not overwritten.
        for (const char* name : {"/a.txt", "/b.png", "/sub/c.txt", "/there.txt"}) std::ofstream(root_ + name) << "x";
    }
    void TearDown() override { std::system(("rm -rf '" + root_ + "'").c_str()); }

    std::string root_;
};

// The file built-ins through scripted answers on the harness's null window.
class FileDialogRun : public ChooserFolder {
protected:
    void SetUp() override {
        // Goes first because it sets root_, which the answers of these tests name as their folder.
        ChooserFolder::SetUp();
        Run_ResetServices();
        HarnessOptions options;
        options.gameData = databuild::Build(OneRoomGame({}));
        ASSERT_TRUE(harness_.Start(options));
        dialogs_ = &harness_.Window()->ScriptedDialogs();
    }
    void TearDown() override {
        EXPECT_EQ(harness_.Stop(), 0);
        Run_ResetServices();
        // The folder is removed last, once the run that may have files open in it has stopped.
        ChooserFolder::TearDown();
    }
    // Returns the chosen path. A result of another kind becomes "<not text>", so it cannot pass
    // for the "" of a refused answer.
    std::string Choose(const char* builtin, const char* filter, const char* name) {
        RValue result = CallReleasing(builtin, {TextArgument(filter), TextArgument(name)});
        std::string text = RValue_Kind(&result) == VALUE_STRING ? RValue_GetStringOrEmpty(&result) : "<not text>";
        RValue_Free(&result);
        return text;
    }
    // Opens the file with the text built-in; true when it opened.
    bool Opens(const char* builtin, const std::string& path) {
        // A negative number means that the file did not open. One that did is closed again at
        // once, so a check leaves no file open behind it.
        const double file = RealResult(CallReleasing(builtin, {TextArgument(path.c_str())}));
        if (file < 0) return false;
        RealResult(CallReleasing("file_text_close", {RealArgument(file)}));
        return true;
    }

    RunnerHarness harness_;
    ScriptedDialogBackend* dialogs_ = nullptr;
};

TEST_F(FileDialogRun, ChosenPathsOpenTheirFilesAndNothingElse) {
    char before[4096];
    // Kept to show at the end that choosing in other folders did not change the process's working
    // folder.
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    const std::string outside = root_ + "/there.txt";
    // The same file opens further down. It is refused here because no dialog has returned it yet.
    EXPECT_FALSE(Opens("file_text_open_read", outside));

    // The name has no extension, and the result gets ".txt" from the filter.
    dialogs_->Queue({.ok = true, .text = "save", .folder = root_});
    EXPECT_EQ(Choose("get_save_filename", "Text|*.txt", "save"), root_ + "/save.txt");
    EXPECT_TRUE(Opens("file_text_open_write", root_ + "/save.txt"));

    // The returned path keeps the "sub/.." of the answer, yet the file then opens under its plain
    // path. The permission therefore goes by where the path leads and not by its spelling.
    dialogs_->Queue({.ok = true, .text = "there.txt", .folder = root_ + "/sub/.."});
    const std::string opened = Choose("get_open_filename", "Text|*.txt", "");
    EXPECT_EQ(opened, root_ + "/sub/../there.txt");
    EXPECT_TRUE(Opens("file_text_open_read", outside));
    // Not on the write list: a write goes to the save area, never to it.
    Opens("file_text_open_write", outside);
    // The result of the write call above is not checked, as it may succeed elsewhere; what counts
    // is that the chosen file still holds its "x".
    std::string kept;
    std::ifstream(outside) >> kept;
    EXPECT_EQ(kept, "x") << "opened for reading only";

    char after[4096];
    ASSERT_NE(::getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after) << "the dialog browsed elsewhere";
}

TEST_F(FileDialogRun, RefusedAnswersGiveTheEmptyTextAndAddNothing) {
    const std::string longName(300, 'n');
    // The refusals in order: cancelled, opening a file that does not exist, saving "there", which
    // the filter completes to the existing there.txt, a name of 300 characters, and a folder that
    // does not exist.
    const struct {
        const char* builtin;
        ScriptedDialogAnswer answer;
    } cases[] = {
        {"get_open_filename", {.ok = false, .text = "a.txt", .folder = root_}},
        {"get_open_filename", {.ok = true, .text = "missing.txt", .folder = root_}},
        {"get_save_filename", {.ok = true, .text = "there", .folder = root_}},
        {"get_save_filename", {.ok = true, .text = longName, .folder = root_}},
        {"get_save_filename", {.ok = true, .text = "x.txt", .folder = root_ + "/none"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.text);
        dialogs_->Queue(c.answer);
        EXPECT_EQ(Choose(c.builtin, "Text|*.txt", "x"), "");
        // Checked after every case against both lists, so a refused answer that still granted
        // access to its path would be noticed at once.
        for (const char* name : {"/a.txt", "/missing.txt", "/there.txt"}) {
            EXPECT_FALSE(PathList_Matches(&g_FileReadAllowList, (root_ + name).c_str()));
            EXPECT_FALSE(PathList_Matches(&g_FileWriteAllowList, (root_ + name).c_str()));
        }
    }
    // Headless with nothing queued: answered at once as cancelled.
    RValue result = CallReleasing("get_save_filename_ext",
                                  {TextArgument(""), TextArgument(""), TextArgument(""), TextArgument("Keep")});
    EXPECT_STREQ(RValue_GetStringOrEmpty(&result), "");
    RValue_Free(&result);
}

// The chooser window on its own ImGui frames, clicked through injected events.
class ChooserWindow : public ChooserFolder {
protected:
    // Shuts the layer down after each test so that no ImGui state, such as the focus or a held
    // button, reaches the next one.
    void TearDown() override {
        ImGuiLayer_Shutdown();
        ChooserFolder::TearDown();
    }
    // One complete ImGui frame with only the chooser in it. The order is fixed: the layer must
    // exist, and drawing is allowed only between the begin and the end of a frame.
    void Frame() {
        ImGuiLayer_Ensure();
        ImGuiLayer_BeginFrame();
        chooser_.Draw();
        ImGuiLayer_EndFrame();
    }
    // Draws a frame after every event, so that a press and its release are seen in separate
    // frames.
    void Mouse(WindowEventKind kind, float x, float y) {
        WindowEvent event;
        event.kind = kind;
        event.x = int32_t(x);
        event.y = int32_t(y);
        event.button = 1;
        ImGuiLayer_OnWindowEvent(event);
        Frame();
    }
    // Puts folders in brackets, the same form as the labels the chooser draws, so "[sub]" also
    // serves to find the entry's place on the screen.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const FileChooserWindow::Entry& entry : chooser_.Entries()) {
            names.push_back(entry.folder ? "[" + entry.name + "]" : entry.name);
        }
        return names;
    }

    FileChooserWindow chooser_;
};

TEST_F(ChooserWindow, ListsMatchingFilesAndEntersAFolderOnADoubleClick) {
    DialogRequest request;
    request.kind = DialogKind::OpenFile;
    request.filter = "Text|*.txt|Images|*.png";
    request.folder = root_;
    chooser_.Open(request);
    // Folders are listed whatever the filter says and stand before the files; b.png is left out by
    // "*.txt". Opening alone fills the list, without a frame being drawn.
    EXPECT_EQ(Names(), (std::vector<std::string>{"[..]", "[sub]", "a.txt", "there.txt"}));
    // Counts the pairs of the filter text from 0, so 1 is "Images|*.png".
    chooser_.SelectFilter(1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"[..]", "[sub]", "b.png"}));
    chooser_.SelectFilter(0);

    // Draws the list once, since an entry has no position before that.
    Frame();
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_TRUE(DialogWindows_ItemRect("[sub]", &x0, &y0, &x1, &y1));
    const float x = (x0 + x1) / 2, y = (y0 + y1) / 2;
    Mouse(WindowEventKind::MouseMove, x, y);
    Mouse(WindowEventKind::MouseButtonDown, x, y);
    Mouse(WindowEventKind::MouseButtonUp, x, y);
    EXPECT_EQ(chooser_.Folder(), root_) << "one click does not enter";
    // The second press at the same place makes it a double click for ImGui, and that is what
    // enters the folder.
    Mouse(WindowEventKind::MouseButtonDown, x, y);
    Mouse(WindowEventKind::MouseButtonUp, x, y);
    EXPECT_EQ(chooser_.Folder(), root_ + "/sub");
    EXPECT_EQ(Names(), (std::vector<std::string>{"[..]", "[deeper]", "c.txt"}));

    // The name field and OK: the confirm rule answers with the folder.
    chooser_.SetName("c.txt");
    chooser_.Confirm(false);
    ASSERT_TRUE(chooser_.Done());
    EXPECT_TRUE(chooser_.Answer().ok);
    EXPECT_EQ(chooser_.Answer().folder, root_ + "/sub");
}

TEST_F(ChooserWindow, SaveAsksBeforeReplacingAndOpenWantsAnExistingFile) {
    DialogRequest request;
    request.kind = DialogKind::SaveFile;
    request.filter = "Text|*.txt";
    request.folder = root_;
    // Completed by the filter to there.txt, which ChooserFolder has created, so the save meets an
    // existing file.
    request.text = "there";
    chooser_.Open(request);
    chooser_.Confirm(false);
    EXPECT_FALSE(chooser_.Done());
    EXPECT_TRUE(chooser_.AsksReplace());
    // true stands for a yes to the replace question. The answer carries it on in its replace
    // field.
    chooser_.Confirm(true);
    EXPECT_TRUE(chooser_.Done());
    EXPECT_TRUE(chooser_.Answer().replace);

    request.kind = DialogKind::OpenFile;
    request.text = "missing.txt";
    // Opening the same chooser again starts afresh: the earlier answer no longer counts as done.
    chooser_.Open(request);
    chooser_.Confirm(false);
    EXPECT_FALSE(chooser_.Done());
    EXPECT_EQ(chooser_.Status(), "The file does not exist.");
    // Confirming the name of a folder gives no answer but enters it, even when a file is being
    // opened.
    chooser_.SetName("sub");
    chooser_.Confirm(false);
    EXPECT_EQ(chooser_.Folder(), root_ + "/sub") << "a folder's name goes into it";
}

// A relative start folder (get_open_filename_ext's "saves") is taken from
// the working folder and made absolute, so that ".." leads out of it.
TEST_F(ChooserWindow, ARelativeStartFolderIsMadeAbsolute) {
    char before[4096];
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(::chdir(root_.c_str()), 0);
    char here[4096];
    // Only remembered here and asserted after changing back. A fatal failure at this point would
    // leave the process in a folder that TearDown removes.
    const bool known = ::getcwd(here, sizeof here) != nullptr;
    DialogRequest request;
    request.kind = DialogKind::OpenFile;
    request.filter = "Text|*.txt";
    // Both the "." and the "deeper/.." have to drop out, which leaves "sub" below the working
    // folder.
    request.folder = "sub/./deeper/..";
    chooser_.Open(request);
    const std::string folder = chooser_.Folder();
    chooser_.Enter("..");
    const std::string parent = chooser_.Folder();
    ASSERT_EQ(::chdir(before), 0);
    ASSERT_TRUE(known);
    // Compared with what getcwd reported and not with root_, as the two differ when the temporary
    // folder is reached through a symbolic link.
    EXPECT_EQ(folder, std::string(here) + "/sub");
    EXPECT_EQ(parent, here);
}

// A folder of more entries than are shown lists the first ones by name,
// whatever order the folder gives them in.
TEST_F(ChooserWindow, AFolderOfMoreEntriesThanAreShownListsTheFirstByName) {
    // With "zz" and ".." the folder has 10052 entries, of which 10001 are listed: "..", "zz" and
    // 9999 files. The limit is thus 10000 entries besides "..", and f00000.txt to f09998.txt are
    // the files that stay.
    constexpr int32_t kFiles = 10050;
    const std::string many = root_ + "/many";
    ASSERT_EQ(::mkdir(many.c_str(), 0700), 0);
    std::vector<int32_t> order(kFiles);
    for (int32_t i = 0; i < kFiles; ++i) order[size_t(i)] = i;
    // The files are made in a mixed order, so a sorted list cannot come from the order of
    // creation. The fixed seed repeats the same mix on each run.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    char name[32];
    for (int32_t i : order) {
        // Padded to five digits so that the order by name is the order by number; without it "f10"
        // would come before "f9".
        std::snprintf(name, sizeof name, "/f%05d.txt", i);
        std::ofstream(many + name).put('x');
    }
    // Made last and sorting after every "f" name, so it would fall beyond the limit if folders
    // were not placed before the files are cut.
    ASSERT_EQ(::mkdir((many + "/zz").c_str(), 0700), 0);
    DialogRequest request;
    request.kind = DialogKind::OpenFile;
    request.filter = "Text|*.txt";
    request.folder = many;
    chooser_.Open(request);
    const std::vector<std::string> names = Names();
    ASSERT_EQ(names.size(), 10001u);
    EXPECT_EQ(names[0], "[..]");
    EXPECT_EQ(names[1], "[zz]") << "folders first";
    for (int32_t i = 0; i < 9999; ++i) {
        std::snprintf(name, sizeof name, "f%05d.txt", i);
        // Two places further on, behind ".." and "zz".
        ASSERT_EQ(names[size_t(i) + 2], name);
    }
}

}  // namespace dialog_windows_harness_test
