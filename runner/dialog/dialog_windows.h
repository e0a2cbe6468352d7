// The dialog windows the runner draws itself with ImGui where the window
// system offers no text field or file chooser: the text-entry and login
// windows (asynchronous ones drawn at the end of every frame until answered,
// modal ones in a loop of their own) and the file chooser. While one of them
// holds the keyboard or the mouse, the game's keyboard or mouse events are
// not sent. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/window/dialog_backend.h"

// Registers the windows with the ImGui layer. Start-up (and tests).
void DialogWindows_Install();

// Opens the asynchronous text-entry or login window of the request (its
// texts copied); it is drawn at the end of every frame until answered.
void DialogWindows_OpenAsync(const DialogRequest& request);
// True with the answer once the open asynchronous window was answered (the
// window is then closed); false while it waits or none is open.
bool DialogWindows_Poll(DialogAnswer* answer);
// Takes the asynchronous window down without an answer.
void DialogWindows_Close();
// True while an asynchronous or modal window is open.
bool DialogWindows_IsOpen();

// Modal forms: pump the window's events and draw the last picture with the
// window over it until answered (Cancel when the game is closed meanwhile,
// or when there is no graphics device to draw with).
void DialogWindows_RunModal(const DialogRequest& request, DialogAnswer* answer);
void DialogWindows_RunFileChooser(const DialogRequest& request, DialogAnswer* answer);

// The input gates: a dialog window holds the keyboard (while one is open)
// or the mouse (while ImGui wants it).
bool DialogWindows_WantKeyboard();
bool DialogWindows_WantMouse();

// Where the widget with the label was drawn at the last frame (window
// pixels); false when none was. Tests click through it.
bool DialogWindows_ItemRect(const std::string& label, float* minX, float* minY, float* maxX, float* maxY);

// The file chooser window: the folder, its sub-folders, the files that
// match the chosen filter, the name field, OK and Cancel. It tracks its
// folder itself and never changes the current one.
class FileChooserWindow {
public:
    struct Entry {
        std::string name;
        bool folder = false;
    };

    // Starts in the request's folder (a relative one made absolute from the
    // working folder; the working folder when empty), with its text as the
    // name and its filter's first choice.
    void Open(const DialogRequest& request);
    // Draws the window into the begun ImGui frame.
    void Draw();
    // Goes into a folder (".." is the parent) and lists it.
    void Enter(const std::string& name);
    // Runs OK: the confirm rule on the folder and the typed name.
    void Confirm(bool replace);
    // Chooses a filter and lists the folder again.
    void SelectFilter(size_t index);

    bool IsOpen() const { return open_; }
    bool Done() const { return done_; }
    const DialogAnswer& Answer() const { return answer_; }
    const std::string& Folder() const { return folder_; }
    const std::vector<Entry>& Entries() const { return entries_; }
    const std::string& Status() const { return status_; }
    void SetName(const std::string& name);
    std::string Name() const { return name_; }
    bool AsksReplace() const { return askReplace_; }
    void Cancel();

private:
    void List();

    bool open_ = false;
    bool done_ = false;
    bool save_ = false;
    bool askReplace_ = false;
    std::string title_;
    std::string folder_;
    std::string filterText_;
    size_t filterIndex_ = 0;
    std::vector<Entry> entries_;
    char name_[1024] = {};
    std::string status_;
    DialogAnswer answer_;
};
