// The text-entry, login and file chooser windows drawn with ImGui.
#include "runner/dialog/dialog_windows.h"

#include <dirent.h>
#include <imgui.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include "runner/dialog/dialog.h"
#include "runner/dialog/dialog_fit.h"
#include "runner/dialog/file_dialog.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/imgui/imgui_layer.h"
#include "runner/window/window.h"

namespace {

// The prompt's width in window pixels.
constexpr float kPromptWidth = 420.0f;
// The most entries one folder lists: a folder of more shows its first ones
// in name order, so that a frame's cost stays bounded.
constexpr size_t kMostEntries = 10000;
// Pause between the frames of a modal dialog, so waiting for an answer runs at no more than about
// 100 frames a second.
constexpr int32_t kPollSleepMs = 10;

struct ItemRect {
    float minX, minY, maxX, maxY;
};
// Where each labelled item was drawn last, in ImGui's screen coordinates. A label drawn twice
// keeps the later rectangle.
std::map<std::string, ItemRect> g_itemRects;

void RememberItem(const std::string& label) {
    // ImGui reports the rectangle of the item submitted last, so this has to run straight after
    // the widget, before another item is submitted.
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    g_itemRects[label] = {min.x, min.y, max.x, max.y};
}

// ImGui's text measuring for the prompt's fitting, in window pixels.
class ImGuiMeasurer final : public DialogTextMeasurer {
public:
    int32_t LineHeight() const override { return int32_t(ImGui::CalcTextSize("W").y); }
    int32_t WrappedHeight(const char* text, size_t length, int32_t width) const override {
        // The false argument measures the text after a "##" too, as TextUnformatted draws it. The
        // size is cut to whole pixels.
        return int32_t(ImGui::CalcTextSize(text, text + length, false, float(width)).y);
    }
};

// One text-entry or login window.
struct EntryWindow {
    bool open = false;
    // Set by Finish while open stays true: the window is no longer drawn, but its answer waits
    // here until the poll or the modal loop takes it.
    bool answered = false;
    // Limits the keyboard focus request to the first frame; repeating it would pull the user back
    // from the password line or the buttons.
    bool focusSet = false;
    DialogKind kind = DialogKind::Input;
    std::string title;
    std::string message;
    char text[DIALOG_TEXT_SIZE] = {};
    char password[DIALOG_TEXT_SIZE] = {};
    DialogAnswer answer;

    // Resets the whole window, since the same object serves one request after another and an old
    // answer or focus mark must not carry over. Default texts longer than 8193 bytes are cut to
    // fit the edit buffers.
    void Open(const DialogRequest& request) {
        open = true;
        answered = false;
        focusSet = false;
        kind = request.kind;
        title = request.title;
        message = request.message;
        Dialog_CopyText(text, sizeof text, request.text.c_str());
        Dialog_CopyText(password, sizeof password, request.password.c_str());
        answer = DialogAnswer{};
    }
    // Turns the edit buffers into the answer. Cancelling yields empty texts whatever was typed,
    // and a password is passed on only for a login request.
    void Finish(bool ok) {
        answered = true;
        answer.ok = ok;
        answer.text = ok ? text : "";
        answer.password = ok && kind == DialogKind::Login ? password : "";
    }
};

// The asynchronous and the modal window keep separate state, so running a modal dialog while an
// asynchronous one is open leaves that one's text and answer alone.
EntryWindow g_async;
EntryWindow g_modal;
FileChooserWindow g_chooser;

ImGuiWindowFlags DialogFlags() {
    return ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize;
}

void CentreNextWindow() {
    const ImGuiIO& io = ImGui::GetIO();
    // Placed only on appearing, so the user can drag the window afterwards. The 0.5 pivot puts the
    // window's middle, not its corner, at the display's centre.
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
}

bool LabelledButton(const char* label) {
    const bool pressed = ImGui::Button(label, ImVec2(90.0f, 0.0f));
    RememberItem(label);
    return pressed;
}

// Draws one frame of the window and calls Finish in the frame where the user answers. ImGui edits
// the text buffers in place, so nothing has to be copied between frames.
void DrawEntry(EntryWindow& window) {
    if (!window.open || window.answered) return;
    CentreNextWindow();
    // ImGui derives the window's identity only from the part after "###", so two requests with
    // different titles share one window and an empty title still gives a valid name.
    const std::string name = window.title + "###vandrel_entry";
    ImGui::Begin(name.c_str(), nullptr, DialogFlags());
    bool enter = false;
    if (window.kind == DialogKind::Login) {
        ImGui::TextUnformatted("Username");
        ImGui::SameLine(100.0f);
        if (!window.focusSet) ImGui::SetKeyboardFocusHere();
        ImGui::SetNextItemWidth(260.0f);
        // With EnterReturnsTrue the call reports the Enter key instead of each edit. The |= lets
        // Enter in either line confirm the login.
        enter |= ImGui::InputText("##username", window.text, sizeof window.text, ImGuiInputTextFlags_EnterReturnsTrue);
        RememberItem("Username");
        ImGui::TextUnformatted("Password");
        ImGui::SameLine(100.0f);
        ImGui::SetNextItemWidth(260.0f);
        enter |= ImGui::InputText("##password", window.password, sizeof window.password,
                                  ImGuiInputTextFlags_Password | ImGuiInputTextFlags_EnterReturnsTrue);
        RememberItem("Password");
    } else {
        // The prompt takes the lines it needs, wrapped within its width.
        const ImGuiMeasurer measurer;
        // The old height is passed as 0 because the window sizes itself and only controlHeight is
        // used. With 13-pixel lines, a short prompt without a line feed takes 13 / 13 + 1 = 2
        // lines, 26 pixels.
        const DialogFit fit = Dialog_FitText(measurer, window.message.c_str(), int32_t(kPromptWidth), 0);
        // An empty prompt must skip the child window: ImGui reads a height of 0 as all the
        // remaining space, not as nothing.
        if (fit.controlHeight > 0) {
            ImGui::BeginChild("##prompt", ImVec2(kPromptWidth, float(fit.controlHeight)), false,
                              ImGuiWindowFlags_NoScrollbar);
            // Has to be the width that was measured above, or the text would wrap into a different
            // number of lines than the child has room for.
            ImGui::PushTextWrapPos(kPromptWidth);
            ImGui::TextUnformatted(window.message.c_str());
            ImGui::PopTextWrapPos();
            ImGui::EndChild();
        }
        if (!window.focusSet) ImGui::SetKeyboardFocusHere();
        ImGui::SetNextItemWidth(kPromptWidth);
        enter |= ImGui::InputText("##text", window.text, sizeof window.text, ImGuiInputTextFlags_EnterReturnsTrue);
        RememberItem("Text");
    }
    window.focusSet = true;
    const bool ok = LabelledButton("OK");
    ImGui::SameLine();
    const bool cancel = LabelledButton("Cancel");
    if (ok || enter) {
        // Confirming wins if both happen in one frame. Escape counts only while this window or its
        // child has the focus, so pressing it elsewhere does not cancel the dialog.
        window.Finish(true);
    } else if (cancel || (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) &&
                          ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)))) {
        window.Finish(false);
    }
    ImGui::End();
}

// An answered window is inactive at once, even though it stays open until its answer is collected.
bool EntryActive(void* user) {
    const auto* window = static_cast<const EntryWindow*>(user);
    return window->open && !window->answered;
}
void EntryDraw(void* user) {
    // Dropping the old rectangles keeps labels of an earlier window or folder from being found.
    // When several windows are drawn in a frame, those of the last one remain.
    g_itemRects.clear();
    DrawEntry(*static_cast<EntryWindow*>(user));
}
bool ChooserActive(void*) { return g_chooser.IsOpen() && !g_chooser.Done(); }
void ChooserDraw(void*) {
    g_itemRects.clear();
    g_chooser.Draw();
}

// Runs frames until done() answers true: the window's events, then a frame
// that shows the last picture with the windows over it. False when the game
// was closed meanwhile.
template <typename Done>
bool RunFrames(Done done) {
    // The drawers have to be in place before the first frame, or the dialog would never appear and
    // done() could not become true.
    DialogWindows_Install();
    while (!done()) {
        if (!Window_PumpEvents()) return false;
        // The frame is ended even when it could not be begun; only then does the loop give up, and
        // the caller keeps its default answer.
        const bool begun = GR_BeginFrame();
        GR_EndFrame(true);
        if (!begun) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollSleepMs));
    }
    return true;
}

// The working folder, or "/" when it cannot be read.
std::string WorkingFolder() {
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) != nullptr ? buffer : "/";
}

// Works on the text alone: "/a/b" gives "/a", and "/a" gives "/" rather than an empty string.
std::string ParentOf(const std::string& folder) {
    const size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos) return folder;
    if (slash == 0) return "/";
    return folder.substr(0, slash);
}

}  // namespace

// Hands the layer a test, a draw function and a state pointer for each window. The pointers stay
// valid because the windows are file-level objects.
void DialogWindows_Install() {
    ImGuiLayer_AddDrawer({EntryActive, EntryDraw, &g_async});
    ImGuiLayer_AddDrawer({EntryActive, EntryDraw, &g_modal});
    ImGuiLayer_AddDrawer({ChooserActive, ChooserDraw, nullptr});
}

void DialogWindows_OpenAsync(const DialogRequest& request) {
    DialogWindows_Install();
    g_async.Open(request);
}

// Hands over an answer once: closing the window here makes the next call answer false until
// another request is opened and answered. While the user is still typing, *answer is left
// untouched.
bool DialogWindows_Poll(DialogAnswer* answer) {
    if (!g_async.open || !g_async.answered) return false;
    *answer = g_async.answer;
    g_async.open = false;
    return true;
}

// Drops the asynchronous window without an answer; a later poll finds nothing, even if the user
// had already confirmed.
void DialogWindows_Close() { g_async.open = false; }

// An answered window no longer counts as open here, although its answer may still be waiting to be
// collected.
bool DialogWindows_IsOpen() {
    return (g_async.open && !g_async.answered) || (g_modal.open && !g_modal.answered) ||
           (g_chooser.IsOpen() && !g_chooser.Done());
}

void DialogWindows_RunModal(const DialogRequest& request, DialogAnswer* answer) {
    *answer = DialogAnswer{};
    // Without a graphics device no frame could show the window and the loop would have nothing to
    // wait for, so the answer comes from the headless path.
    if (g_pDevice == nullptr) {
        *answer = HeadlessDialog_Answer(request);
        return;
    }
    g_modal.Open(request);
    // The answer is copied only when the loop ended by an answer. If the game closed or a frame
    // failed, the caller gets the default DialogAnswer set above.
    if (RunFrames([] { return g_modal.answered; })) *answer = g_modal.answer;
    g_modal.open = false;
}

void DialogWindows_RunFileChooser(const DialogRequest& request, DialogAnswer* answer) {
    *answer = DialogAnswer{};
    if (g_pDevice == nullptr) {
        *answer = HeadlessDialog_Answer(request);
        return;
    }
    g_chooser.Open(request);
    if (RunFrames([] { return g_chooser.Done(); })) *answer = g_chooser.Answer();
    // After a finished choice this only closes the window. After an interrupted loop it also
    // discards the choice and marks it done, so the chooser's drawer becomes inactive.
    g_chooser.Cancel();
}

// An open dialog claims the keyboard even when no ImGui item asks for it; the mouse is claimed
// only when ImGui wants it.
bool DialogWindows_WantKeyboard() { return DialogWindows_IsOpen() || ImGuiLayer_WantsKeyboard(); }
bool DialogWindows_WantMouse() { return ImGuiLayer_WantsMouse(); }

// Looks up an item by its drawn label, so a folder entry "maps" is found as "[maps]". For an
// unknown label the four outputs stay unchanged.
bool DialogWindows_ItemRect(const std::string& label, float* minX, float* minY, float* maxX, float* maxY) {
    auto found = g_itemRects.find(label);
    if (found == g_itemRects.end()) return false;
    *minX = found->second.minX;
    *minY = found->second.minY;
    *maxX = found->second.maxX;
    *maxY = found->second.maxY;
    return true;
}

void FileChooserWindow::Open(const DialogRequest& request) {
    open_ = true;
    done_ = false;
    askReplace_ = false;
    save_ = request.kind == DialogKind::SaveFile;
    title_ = request.title;
    filterText_ = request.filter;
    filterIndex_ = 0;
    status_.clear();
    answer_ = DialogAnswer{};
    Dialog_CopyText(name_, sizeof name_, request.text.c_str());
    // A relative folder is taken from the working folder and made absolute,
    // so that ".." always has a parent to go to.
    folder_ = request.folder.empty() ? WorkingFolder() : request.folder;
    // The line above guarantees a non-empty string, so index 0 holds a character. With the working
    // folder "/home/u", "data" becomes "/home/u/data".
    if (folder_[0] != '/') folder_ = WorkingFolder() + "/" + folder_;
    // Resolves "." and ".." in the text without touching the disk: "/a/b/../c" becomes "/a/c". The
    // result can end in a slash, which is stripped next because joining and ParentOf expect none,
    // except for the root.
    folder_ = std::filesystem::path(folder_).lexically_normal().string();
    while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
    List();
}

void FileChooserWindow::SetName(const std::string& name) { Dialog_CopyText(name_, sizeof name_, name.c_str()); }

// Discards an undecided choice, but keeps an answer that was already given. Either way the window
// closes.
void FileChooserWindow::Cancel() {
    if (open_ && !done_) {
        answer_ = DialogAnswer{};
        done_ = true;
    }
    open_ = false;
}

// The index is not checked here; List takes one past the last filter as an empty pattern list.
void FileChooserWindow::SelectFilter(size_t index) {
    filterIndex_ = index;
    List();
}

// Rebuilds entries_ from the current folder and filter, so it has to run after either changes.
// References into entries_ do not survive it.
void FileChooserWindow::List() {
    entries_.clear();
    const std::vector<FileDialogFilter> filters = FileDialog_ParseFilter(filterText_.c_str());
    const std::vector<std::string> none;
    // Both choices are named locals, so the reference copies nothing and stays valid to the end of
    // the function.
    const std::vector<std::string>& patterns = filterIndex_ < filters.size() ? filters[filterIndex_].patterns : none;
    // Added straight to entries_ rather than to the sorted group, so it stays on top. It is there
    // before the folder is opened, which leaves a way back out of an unreadable one.
    if (folder_ != "/") entries_.push_back({"..", true});
    DIR* dir = ::opendir(folder_.c_str());
    if (dir == nullptr) {
        status_ = "The folder cannot be read.";
        return;
    }
    // Folders first, each group in name order. A folder of more entries than
    // are shown keeps the first ones in that order: whenever the kept ones
    // reach twice the limit the rest are dropped, so the work stays linear in
    // the folder's size and the memory bounded.
    const auto before = [](const Entry& a, const Entry& b) {
        if (a.folder != b.folder) return a.folder;
        return a.name < b.name;
    };
    std::vector<Entry> kept;
    const auto trim = [&] {
        if (kept.size() <= kMostEntries) return;
        // Moves the first 10000 entries in order to the front without sorting them, which is
        // cheaper than a full sort. The final sort below puts them in order.
        std::nth_element(kept.begin(), kept.begin() + kMostEntries, kept.end(), before);
        kept.resize(kMostEntries);
    };
    while (dirent* item = ::readdir(dir)) {
        const char* name = item->d_name;
        if (name[0] == '.') continue;  // itself, its parent and hidden entries
        const std::string path = folder_ + (folder_ == "/" ? "" : "/") + name;
        std::string ignored;
        // Uses the chooser's own check to tell folders from files: the full path goes in as the
        // name, and only the verdict matters. Folders are then listed whatever the filter says.
        const bool isFolder = FileChooser_Confirm(false, "", path, "", false, &ignored) == FileChooserVerdict::IsFolder;
        if (isFolder || FileDialog_Matches(patterns, name)) kept.push_back({name, isFolder});
        // Trimming at 20000 cuts back to 10000, so at least 10000 more entries must arrive before
        // the next trim. Trimming on each entry past the limit would cost a pass over the list
        // every time.
        if (kept.size() >= 2 * kMostEntries) trim();
    }
    ::closedir(dir);
    trim();
    std::sort(kept.begin(), kept.end(), before);
    entries_.insert(entries_.end(), kept.begin(), kept.end());
}

// Accepts "..", an absolute path or a name within the current folder: "maps" in "/game" gives
// "/game/maps", and in "/" gives "/maps" without a doubled slash.
void FileChooserWindow::Enter(const std::string& name) {
    if (name == "..") {
        folder_ = ParentOf(folder_);
    } else if (!name.empty() && name[0] == '/') {
        folder_ = name;
    } else {
        folder_ = folder_ + (folder_ == "/" ? "" : "/") + name;
    }
    while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
    // Cleared before listing, because List may set a new message when the folder cannot be read.
    status_.clear();
    List();
}

// Acts on the verdict for the typed name. A save over an existing file takes two passes: the
// first, with replace false, raises the question, and "Yes" calls this again with true. Only
// Accept finishes the dialog; the other verdicts leave it open.
void FileChooserWindow::Confirm(bool replace) {
    askReplace_ = false;
    std::string path;
    const std::string extension = save_ ? FileDialog_DefaultExtension(filterText_.c_str()) : "";
    switch (FileChooser_Confirm(save_, folder_, name_, extension, replace, &path)) {
        case FileChooserVerdict::Accept:
            answer_.ok = true;
            answer_.folder = folder_;
            answer_.text = name_;
            answer_.replace = replace;
            done_ = true;
            break;
        case FileChooserVerdict::IsFolder:
            Enter(path);
            // Emptied so that the next OK does not apply the old folder name inside the folder
            // just entered.
            name_[0] = '\0';
            break;
        case FileChooserVerdict::AskReplace: askReplace_ = true; break;
        case FileChooserVerdict::NoName: status_ = "Type a file name."; break;
        case FileChooserVerdict::NoFolder: status_ = "The folder does not exist."; break;
        case FileChooserVerdict::MissingFile: status_ = "The file does not exist."; break;
        case FileChooserVerdict::TooLong: status_ = "The path is too long."; break;
    }
}

void FileChooserWindow::Draw() {
    if (!open_ || done_) return;
    CentreNextWindow();
    ImGui::SetNextWindowSize(ImVec2(520.0f, 420.0f), ImGuiCond_Appearing);
    const std::string name = title_ + "###vandrel_chooser";
    ImGui::Begin(name.c_str(), nullptr, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings);
    ImGui::TextUnformatted(folder_.c_str());
    // Entering a folder changes the list: the choice is made after the walk.
    std::string enter;
    // The negative height makes the list fill the window except for three rows at the bottom, kept
    // for the name, filter and status lines.
    ImGui::BeginChild("##entries", ImVec2(0.0f, -ImGui::GetFrameHeightWithSpacing() * 3.0f), true);
    for (const Entry& entry : entries_) {
        const std::string label = entry.folder ? "[" + entry.name + "]" : entry.name;
        const bool selected = !entry.folder && entry.name == name_;
        // Without AllowDoubleClick ImGui would not report the second press, and the double-click
        // tests below would not fire.
        if (ImGui::Selectable(label.c_str(), selected, ImGuiSelectableFlags_AllowDoubleClick)) {
            // A single click on a folder does nothing. On a file it fills in the name, and a
            // double click confirms it as well.
            if (entry.folder && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
                enter = entry.name;
            } else if (!entry.folder) {
                SetName(entry.name);
                if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) Confirm(false);
            }
        }
        RememberItem(label);
    }
    ImGui::EndChild();
    if (!enter.empty()) Enter(enter);

    // A local copy, so picking a filter in the loop below can rebuild the entry list without
    // disturbing the filters being walked.
    const std::vector<FileDialogFilter> filters = FileDialog_ParseFilter(filterText_.c_str());
    // A negative width stops the field 100 pixels short of the right edge, leaving room for the
    // 90-pixel button beside it.
    ImGui::SetNextItemWidth(-100.0f);
    bool enterPressed = ImGui::InputText("##name", name_, sizeof name_, ImGuiInputTextFlags_EnterReturnsTrue);
    RememberItem("Name");
    ImGui::SameLine();
    const bool ok = LabelledButton("OK");
    if (!filters.empty()) {
        const char* preview = filterIndex_ < filters.size() ? filters[filterIndex_].description.c_str() : "";
        ImGui::SetNextItemWidth(-100.0f);
        if (ImGui::BeginCombo("##filter", preview)) {
            for (size_t i = 0; i < filters.size(); ++i) {
                if (ImGui::Selectable(filters[i].description.c_str(), i == filterIndex_)) SelectFilter(i);
            }
            ImGui::EndCombo();
        }
        ImGui::SameLine();
    }
    const bool cancel = LabelledButton("Cancel");
    if (!status_.empty()) ImGui::TextUnformatted(status_.c_str());
    if (askReplace_) {
        ImGui::OpenPopup("Replace");
    }
    if (ImGui::BeginPopupModal("Replace", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::Text("%s already exists. Replace it?", name_);
        const bool yes = LabelledButton("Yes");
        ImGui::SameLine();
        const bool no = LabelledButton("No");
        if (yes || no) {
            // Cleared before confirming, or the popup would be opened again next frame. "No" only
            // returns to the chooser, with the typed name kept.
            askReplace_ = false;
            ImGui::CloseCurrentPopup();
            if (yes) Confirm(true);
        }
        ImGui::EndPopup();
    }
    if (ok || enterPressed) {
        Confirm(false);
    } else if (cancel) {
        answer_ = DialogAnswer{};
        done_ = true;
    }
    ImGui::End();
}
