// The overlay's console window: the overlay's copy of the console log, a
// command line with completion (Tab and a pop-up of names), a history of
// the commands run (Up and Down), "Clear" and "Copy". Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runner/imgui/debug_overlay.h"
#include "runner/imgui/debug_views.h"

struct ImGuiInputTextCallbackData;

class VNLogWindow final : public VNDebugWindowBase {
public:
    static constexpr int32_t kInputBytes = 1024;

    VNLogWindow(const char* titleText, uint32_t bit) : VNDebugWindowBase(titleText, bit) {}
    ~VNLogWindow() override;
    void Draw() override;

    // The line as if typed and Enter pressed: echoed, run, kept in the
    // history when it has a word.
    void RunLine(const char* line);

    bool scrollToBottom = true;
    bool focusInput = true;
    char inputLine[kInputBytes] = {};
    bool scrollToSelected = false;
    bool popupShown = false;
    int32_t acceptedCandidate = -1;
    int32_t selectedCandidate = -1;
    int32_t candidateWordLength = -1;
    // Copies, so that a command that frees names leaves the list whole.
    std::vector<std::string> candidates;
    LogText* historyFirst = nullptr;
    LogText* historyLast = nullptr;
    LogText* historyCurrent = nullptr;
    // Where "Clear" and "Copy" were drawn last (overlay units).
    DbgRect clearButton, copyButton;

private:
    static int InputCallback(ImGuiInputTextCallbackData* data);
    void OnCompletion(ImGuiInputTextCallbackData* data);
    void OnHistory(ImGuiInputTextCallbackData* data);
    void OnAlways(ImGuiInputTextCallbackData* data);
    // Remakes the candidate list for the word before the cursor; false when
    // the word is too short or the list was made for a word of its length.
    bool MakeCandidates(ImGuiInputTextCallbackData* data);
    void HidePopup();
    void DrawPopup();

    bool copyRequested_ = false;
    bool rootFocused_ = false;
    float popupX_ = 0, popupY_ = 0, popupWidth_ = 0, popupHeight_ = 0;
};
