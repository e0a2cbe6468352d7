// The file open and save dialogs: the filter text ("description|pattern"
// pairs), the save dialog's default extension, the rule that turns a folder
// and a typed name into the chosen path, and the two dialogs, whose chosen
// path comes back in one shared 260-byte result. The current folder is the
// same before and after a dialog. Main thread only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The shared result: a path of up to 259 bytes of UTF-8 and its 0.
constexpr size_t FILE_DIALOG_RESULT_SIZE = 260;

// One choice of the filter list: its description and its patterns (the
// pattern text split at ";", blanks around each taken away).
struct FileDialogFilter {
    std::string description;
    std::vector<std::string> patterns;
};

// The filter text's pairs in order. A description without a pattern gets
// none (everything matches); an empty text gives no filters.
std::vector<FileDialogFilter> FileDialog_ParseFilter(const char* filter);
// The save dialog's default extension: after the first "|", the text after
// the first "." up to the next "|" or ";"; empty without one, or when it is
// a pattern of its own ("*").
std::string FileDialog_DefaultExtension(const char* filter);
// True when the file name (no folder) matches one of the patterns, or when
// there are none.
bool FileDialog_Matches(const std::vector<std::string>& patterns, const char* name);

// What the confirm rule says of a folder and a typed name.
enum class FileChooserVerdict {
    Accept,        // *path is the chosen file
    NoName,        // nothing typed
    NoFolder,      // the folder the name lies in does not exist
    IsFolder,      // the name is a folder: the chooser goes into it (*path)
    MissingFile,   // open: no such file
    AskReplace,    // save: the file exists and replacing it was not agreed
    TooLong,       // the path does not fit the 260-byte result
};

// The confirm rule of both dialogs. The name is taken in the folder unless
// it is absolute; a save name without an extension gets the default one.
// The folder must exist; open needs an existing file; save over an existing
// file needs replace. *path is the path the verdict speaks of.
FileChooserVerdict FileChooser_Confirm(bool save, const std::string& folder, const std::string& name,
                                       const std::string& defaultExtension, bool replace, std::string* path);

// The dialogs. The name (when given) fills the name field; folder (null:
// the current one) and title (null: "Open" or "Save As") are optional.
// Answer the shared result holding the chosen path, or null when the
// player cancelled or no dialog could be shown.
const char* Dialog_GetOpenFileName(const char* filter, const char* name, const char* folder, const char* title);
const char* Dialog_GetSaveFileName(const char* filter, const char* name, const char* folder, const char* title);
