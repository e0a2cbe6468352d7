// The console window: the log, the command line and its candidate pop-up.
#include "runner/imgui/overlay_log_window.h"

#include <imgui.h>

#include <cctype>
#include <cstring>
#include <mutex>

#include "runner/debug/debug_overlay_state.h"
#include "runner/imgui/overlay_console.h"
#include "runner/vm/console.h"

namespace {

constexpr float kFirstWidth = 500.0f;
constexpr float kFirstHeight = 400.0f;
// The input leaves room for the buttons beside it: this many item spacings.
constexpr float kButtonRoom = 12.0f;
// The pop-up is this much narrower than the input and this many rows high.
constexpr float kPopupNarrower = 60.0f;
constexpr float kPopupRows = 4.0f;
// Completion starts from words of this length.
constexpr int32_t kShortestWord = 2;

bool IsSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Where the word before the cursor starts.
int WordStart(const ImGuiInputTextCallbackData* data) {
    // Quotes do not count here as they do in OverlayConsole_SplitWords: in show "ab cd with the
    // cursor at the end, the word is cd. Right after white space the result is the cursor itself,
    // an empty word.
    int start = data->CursorPos;
    while (start > 0 && !IsSpace(data->Buf[start - 1])) --start;
    return start;
}

// Reads the item submitted last, so it must directly follow the button whose rectangle is wanted.
void RememberRect(DbgRect* rect) {
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    *rect = {min.x, min.y, max.x, max.y, true, false};
}

// Edits through the callback data, since an active InputText works on its own copy of the text;
// inserting also leaves the cursor at the end.
void ReplaceLine(ImGuiInputTextCallbackData* data, const char* text) {
    data->DeleteChars(0, data->BufTextLen);
    data->InsertChars(0, text);
}

}  // namespace

VNLogWindow::~VNLogWindow() {
    for (DBGControl* entry = historyFirst; entry != nullptr;) {
        DBGControl* next = entry->next;
        delete entry;
        entry = next;
    }
}

// A choice from the pop-up takes more than one frame: Enter or a click stores acceptedCandidate,
// the input gets the keyboard back, and OnAlways inserts the name during a later InputText call.
void VNLogWindow::Draw() {
    ImGui::SetNextWindowSize(ImVec2(kFirstWidth, kFirstHeight), ImGuiCond_FirstUseEver);
    const bool expanded = ImGui::Begin("console", &open);
    if (expanded) {
        const ImGuiStyle& style = ImGui::GetStyle();
        const float footer = style.ItemSpacing.y + ImGui::GetFrameHeightWithSpacing();
        ImGui::BeginChild("scrolling", ImVec2(0.0f, -footer), false,
                          ImGuiWindowFlags_HorizontalScrollbar);
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 1.0f));
        // "Copy" takes the log text drawn the frame after the press.
        const bool copying = copyRequested_;
        if (copying) ImGui::LogToClipboard(-1);
        {
            // Only while the text is read: a command's output takes the lock
            // too, on this thread.
            std::lock_guard<std::mutex> lock(DebugOverlay_LogMutex());
            const std::string& text = DebugOverlay_LogTextLocked();
            ImGui::TextUnformatted(text.data(), text.data() + text.size());
        }
        if (copying) {
            // Ends the capture before the input and the button labels are drawn, so only the log
            // reaches the clipboard.
            ImGui::LogFinish();
            copyRequested_ = false;
        }
        if (scrollToBottom) ImGui::SetScrollHereY(1.0f);
        // style refers to the live values, so the pushed spacing must be gone before the input's
        // width is computed from ItemSpacing.x, which is 0 until then.
        ImGui::PopStyleVar();
        ImGui::EndChild();
        ImGui::Separator();

        if (ImGui::IsWindowAppearing() || focusInput) {
            ImGui::SetKeyboardFocusHere(0);
            focusInput = false;
        }
        ImGui::PushItemWidth(-style.ItemSpacing.x * kButtonRoom);
        ImGuiInputTextFlags flags =
            ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackCompletion |
            ImGuiInputTextFlags_CallbackHistory | ImGuiInputTextFlags_CallbackAlways;
        if (popupShown) flags |= ImGuiInputTextFlags_AlwaysOverwrite;
        if (ImGui::InputText("##Console", inputLine, sizeof inputLine, flags, InputCallback,
                             this)) {
            // The callbacks have already run inside InputText, so popupShown is up to date. Enter
            // picks the selected name while the list is open and runs the line otherwise.
            if (popupShown) {
                acceptedCandidate = selectedCandidate;
            } else {
                RunLine(inputLine);
                inputLine[0] = '\0';
                focusInput = true;
                historyCurrent = nullptr;
                HidePopup();
            }
        }
        // An offset of -1 means the widget just submitted. Enter or a click elsewhere ends
        // editing, and OnAlways runs only while the input is active, so focus is asked for until
        // the choice is inserted.
        if (acceptedCandidate >= 0) ImGui::SetKeyboardFocusHere(-1);
        const ImVec2 inputMin = ImGui::GetItemRectMin();
        const ImVec2 inputMax = ImGui::GetItemRectMax();
        popupX_ = inputMin.x;
        popupY_ = inputMax.y;
        popupWidth_ = inputMax.x - inputMin.x - kPopupNarrower;
        popupHeight_ = kPopupRows * ImGui::GetFrameHeightWithSpacing();
        // The buffer is cleared only when nothing is active, because an active InputText would
        // write its own copy back over inputLine.
        if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) &&
            !ImGui::IsAnyItemActive() && !ImGui::IsMouseClicked(0) &&
            ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) {
            HidePopup();
            inputLine[0] = '\0';
            ImGui::SetKeyboardFocusHere(-1);
        }
        ImGui::PopItemWidth();
        ImGui::SameLine();
        if (ImGui::Button("Clear")) DebugOverlay_ClearLog();
        RememberRect(&clearButton);
        ImGui::SameLine();
        if (ImGui::Button("Copy")) copyRequested_ = true;
        RememberRect(&copyButton);
    }
    EndWindow();
    // Asked before End, while the console is still the current window; DrawPopup needs the answer
    // later.
    rootFocused_ = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootWindow);
    ImGui::End();
    if (expanded && popupShown) DrawPopup();
}

void VNLogWindow::DrawPopup() {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::SetNextWindowPos(ImVec2(popupX_, popupY_), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(popupWidth_, popupHeight_), ImGuiCond_Always);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_HorizontalScrollbar |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNavInputs |
                                   ImGuiWindowFlags_NoNavFocus;
    ImGui::Begin("input_popup", nullptr, flags);
    ImGui::PushAllowKeyboardFocus(false);
    for (size_t i = 0; i < candidates.size(); ++i) {
        // The index keeps entries with equal text apart as ImGui items.
        ImGui::PushID(int(i));
        const bool selected = int32_t(i) == selectedCandidate;
        if (selected) ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(1.0f, 0.0f, 0.0f, 1.0f));
        if (ImGui::Selectable(candidates[i].c_str(), selected)) acceptedCandidate = int32_t(i);
        if (selected) {
            // Scrolls once per key press; doing it each frame would undo the user's own scrolling.
            if (scrollToSelected) {
                ImGui::SetScrollHereY(0.5f);
                scrollToSelected = false;
            }
            ImGui::PopStyleColor();
        }
        ImGui::PopID();
    }
    const bool popupFocused = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootWindow);
    ImGui::PopAllowKeyboardFocus();
    ImGui::End();
    ImGui::PopStyleVar();
    // A click in the pop-up moves focus off the console and must not close the list, so it closes
    // only when neither window has focus.
    if (!rootFocused_ && !popupFocused) HidePopup();
}

void VNLogWindow::RunLine(const char* line) {
    scrollToBottom = true;
    auto* entry = new LogText();
    entry->text = line;
    // Splitting writes terminators, so it works on a copy and entry->text stays whole for the
    // history. The words point into work, which must live until OverlayConsole_Execute returns.
    std::string work = line;
    std::vector<char*> words;
    if (OverlayConsole_SplitWords(work.data(), &words) == 0) {
        delete entry;
        return;
    }
    entry->previous = historyLast;
    if (historyLast != nullptr) {
        historyLast->next = entry;
    } else {
        historyFirst = entry;
    }
    historyLast = entry;
    g_pDebugConsole->Output(">%s\n", entry->text.c_str());
    OverlayConsole_Execute(words);
}

void VNLogWindow::HidePopup() {
    popupShown = false;
    acceptedCandidate = -1;
    selectedCandidate = -1;
    // A later Tab on a word of the same length makes its list again.
    candidateWordLength = -1;
}

// ImGui takes a plain function, so the window comes back through UserData, the this that Draw
// passes to InputText.
int VNLogWindow::InputCallback(ImGuiInputTextCallbackData* data) {
    auto* window = static_cast<VNLogWindow*>(data->UserData);
    switch (data->EventFlag) {
        case ImGuiInputTextFlags_CallbackCompletion:
            window->OnCompletion(data);
            break;
        case ImGuiInputTextFlags_CallbackHistory:
            window->OnHistory(data);
            break;
        case ImGuiInputTextFlags_CallbackAlways:
            window->OnAlways(data);
            break;
        default:
            break;
    }
    return 0;
}

// Returns true only when the list was made anew. OnAlways asks on each frame while the pop-up is
// open, and the length test keeps it from searching all names again: typing dr builds the list,
// dra builds it again, and an unchanged length does nothing.
bool VNLogWindow::MakeCandidates(ImGuiInputTextCallbackData* data) {
    const int start = WordStart(data);
    const int32_t length = data->CursorPos - start;
    if (length < kShortestWord || length == candidateWordLength) return false;
    candidateWordLength = length;
    OverlayConsole_Candidates(std::string(data->Buf + start, size_t(length)), &candidates);
    return true;
}

void VNLogWindow::OnCompletion(ImGuiInputTextCallbackData* data) {
    if (!MakeCandidates(data) || candidates.empty()) return;
    popupShown = true;
    selectedCandidate = 0;
    // The pop-up takes focus when it appears, so the next Draw hands the keyboard back to the
    // input.
    focusInput = true;
}

void VNLogWindow::OnHistory(ImGuiInputTextCallbackData* data) {
    const bool up = data->EventKey == ImGuiKey_UpArrow;
    const bool down = data->EventKey == ImGuiKey_DownArrow;
    if (!up && !down) return;
    if (popupShown) {
        const auto count = int32_t(candidates.size());
        if (count == 0) return;
        if (up) {
            selectedCandidate = selectedCandidate <= 0 ? count - 1 : selectedCandidate - 1;
        } else {
            selectedCandidate = selectedCandidate + 1 >= count ? 0 : selectedCandidate + 1;
        }
        scrollToSelected = true;
        return;
    }
    LogText* next = nullptr;
    if (historyCurrent != nullptr) {
        next = static_cast<LogText*>(up ? historyCurrent->previous : historyCurrent->next);
        // After commands a, b and c, repeated Up gives c, b, a and c again; Down past the newest
        // goes to the oldest.
        if (next == nullptr) next = up ? historyLast : historyFirst;
    } else {
        next = historyLast;
    }
    historyCurrent = next;
    if (next != nullptr) ReplaceLine(data, next->text.c_str());
}

void VNLogWindow::OnAlways(ImGuiInputTextCallbackData* data) {
    if (!popupShown) return;
    if (acceptedCandidate < 0) {
        if (MakeCandidates(data)) {
            if (candidates.empty()) {
                HidePopup();
            } else {
                selectedCandidate = 0;
            }
        }
        return;
    }
    if (acceptedCandidate < int32_t(candidates.size())) {
        // For x dr with the cursor at the end, start is 2: the two letters go and draw_text is
        // inserted, giving x draw_text. Text after the cursor stays.
        const int start = WordStart(data);
        data->DeleteChars(start, data->CursorPos - start);
        data->InsertChars(start, candidates[size_t(acceptedCandidate)].c_str());
    }
    // Also clears acceptedCandidate, so the name is inserted once and Draw stops asking for focus.
    HidePopup();
}
