// The file open and save dialogs and their confirm rule.
#include "runner/dialog/file_dialog.h"

#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/window/window_platform.h"
#include "runner/core/log.h"
#include "runner/dialog/dialog.h"
#include "runner/dialog/dialog_windows.h"

namespace {

// Runs the file choosers and turns their answer into a path that has passed one common rule.
// ShowFileDialog builds the request, has it answered by the backend, the headless answer or the
// ImGui chooser, and puts the answer through FileChooser_Confirm before anything is returned. This
// static buffer carries the suggested name in and the accepted path out, so a pointer from an
// earlier dialog sees its text overwritten by the next one, even when that one is cancelled.
char g_result[FILE_DIALOG_RESULT_SIZE];

std::string Trimmed(const std::string& text) {
    // Blanks inside the text stay: " a b " has first 1 and last 3, which gives the 3 characters "a
    // b".
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool IsDirectory(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so a link to a folder counts as a folder.
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::string CurrentFolder() {
    std::vector<char> buffer(4096);
    // Fails when the path does not fit 4096 bytes or the folder is gone; KeepCurrentFolder takes
    // the empty text to mean there is nothing to return to.
    if (::getcwd(buffer.data(), buffer.size()) == nullptr) return "";
    return buffer.data();
}

// The current folder, put back when the dialog is done however it ended.
class KeepCurrentFolder {
public:
    KeepCurrentFolder() : folder_(CurrentFolder()) {}
    ~KeepCurrentFolder() {
        if (!folder_.empty() && CurrentFolder() != folder_ && ::chdir(folder_.c_str()) != 0) {
            Log_Write(LogLevel::Warning, "dialog", "could not return to the folder %s", folder_.c_str());
        }
    }
    // A copy would change the folder a second time when it is destroyed.
    KeepCurrentFolder(const KeepCurrentFolder&) = delete;
    KeepCurrentFolder& operator=(const KeepCurrentFolder&) = delete;

private:
    std::string folder_;
};

// The last path component has an extension: a "." that is not its first
// character.
bool HasExtension(const std::string& path) {
    // Comparing with the start of the last component ignores dots in folder names: "/a.b/file" has
    // its dot at 2 and start 5, so no extension. ".profile" has none either, while "save." counts
    // as having one.
    const size_t slash = path.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    return dot != std::string::npos && dot > start;
}

const char* ShowFileDialog(bool save, const char* filter, const char* name, const char* folder, const char* title) {
    // The name fills the name field through the shared result, cut to it.
    Dialog_CopyText(g_result, sizeof g_result, name);
    DialogRequest request;
    request.kind = save ? DialogKind::SaveFile : DialogKind::OpenFile;
    request.modal = true;
    request.title = title != nullptr ? title : (save ? "Save As" : "Open");
    request.text = g_result;
    request.filter = filter != nullptr ? filter : "";
    request.folder = folder != nullptr ? folder : "";

    // Lives until the function returns, so each return below puts the folder back.
    KeepCurrentFolder keep;
    const std::string startFolder = request.folder.empty() ? CurrentFolder() : request.folder;
    DialogBackend& backend = PlatformWindow_Backend().Dialogs();
    DialogAnswer answer;
    if (backend.ShowsTextEntry()) {
        backend.Open(request, &answer);
    } else if (PlatformWindow_Backend().IsHeadless()) {
        answer = HeadlessDialog_Answer(request);
    } else {
        DialogWindows_RunFileChooser(request, &answer);
    }
    if (!answer.ok) return nullptr;
    std::string path;
    const std::string chosenFolder = answer.folder.empty() ? startFolder : answer.folder;
    const std::string extension = save ? FileDialog_DefaultExtension(request.filter.c_str()) : "";
    // The rule is run on the answer whichever way it came. A verdict other than Accept ends as
    // null, just like a cancel, and only TooLong is logged.
    const FileChooserVerdict verdict =
        FileChooser_Confirm(save, chosenFolder, answer.text, extension, answer.replace, &path);
    if (verdict != FileChooserVerdict::Accept) {
        if (verdict == FileChooserVerdict::TooLong) {
            Log_Write(LogLevel::Warning, "dialog", "the chosen path is longer than %zu bytes: refused",
                      FILE_DIALOG_RESULT_SIZE - 1);
        }
        return nullptr;
    }
    // Accept guarantees at most 259 bytes, so the path and its 0 fit the buffer.
    std::memcpy(g_result, path.c_str(), path.size() + 1);
    return g_result;
}

}  // namespace

std::vector<FileDialogFilter> FileDialog_ParseFilter(const char* filter) {
    std::vector<FileDialogFilter> filters;
    if (filter == nullptr || *filter == '\0') return filters;
    std::vector<std::string> parts;
    const std::string text = filter;
    size_t start = 0;
    while (true) {
        const size_t bar = text.find('|', start);
        parts.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    // Parts go in twos: "Text|*.txt;*.md|All" gives "Text" with two patterns and "All" with none,
    // as its partner is missing.
    for (size_t i = 0; i < parts.size(); i += 2) {
        FileDialogFilter entry;
        entry.description = parts[i];
        if (i + 1 < parts.size()) {
            const std::string& patterns = parts[i + 1];
            size_t from = 0;
            // The bound includes the end, because a trailing ";" leaves from equal to the size;
            // substr then gives an empty piece, which is dropped.
            while (from <= patterns.size()) {
                const size_t semicolon = patterns.find(';', from);
                const std::string one = Trimmed(
                    patterns.substr(from, semicolon == std::string::npos ? std::string::npos : semicolon - from));
                if (!one.empty()) entry.patterns.push_back(one);
                if (semicolon == std::string::npos) break;
                from = semicolon + 1;
            }
        }
        filters.push_back(entry);
    }
    return filters;
}

std::string FileDialog_DefaultExtension(const char* filter) {
    if (filter == nullptr) return "";
    // Starting after the bar keeps a dot in the description out of the search. "Archive
    // v1.0|*.tar.gz;*.zip" gives "tar.gz": later dots are kept and the ";" ends it.
    const char* bar = std::strchr(filter, '|');
    if (bar == nullptr) return "";
    const char* dot = std::strchr(bar + 1, '.');
    if (dot == nullptr) return "";
    std::string extension;
    for (const char* c = dot + 1; *c != '\0' && *c != '|' && *c != ';'; ++c) extension += *c;
    extension = Trimmed(extension);
    // "*.*" names no extension to add.
    if (extension.find_first_of("*?") != std::string::npos) return "";
    return extension;
}

bool FileDialog_Matches(const std::vector<std::string>& patterns, const char* name) {
    if (patterns.empty()) return true;
    for (const std::string& pattern : patterns) {
        // Names on the system's file chooser match without regard to case.
        if (::fnmatch(pattern.c_str(), name, FNM_CASEFOLD) == 0) return true;
    }
    return false;
}

FileChooserVerdict FileChooser_Confirm(bool save, const std::string& folder, const std::string& name,
                                       const std::string& defaultExtension, bool replace, std::string* path) {
    // Cleared first so that NoName leaves an empty path; path must not be null.
    path->clear();
    if (name.empty()) return FileChooserVerdict::NoName;
    std::string full = name[0] == '/' ? name : folder + (folder.empty() || folder.back() == '/' ? "" : "/") + name;
    // Tested before the default extension is added, so that typing the folder "saves" in a save
    // dialog enters it instead of naming "saves.txt".
    if (IsDirectory(full)) {
        *path = full;
        return FileChooserVerdict::IsFolder;
    }
    const size_t slash = full.rfind('/');
    // For "/a.txt" the slash is at 0 and the text before it would be empty, so the root is named
    // outright.
    const std::string parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : full.substr(0, slash));
    if (!IsDirectory(parent)) {
        *path = full;
        return FileChooserVerdict::NoFolder;
    }
    // Added before the length and existence checks, which must judge the final name: "slot1" with
    // "sav" is checked as "slot1.sav".
    if (save && !defaultExtension.empty() && !HasExtension(full)) full += "." + defaultExtension;
    *path = full;
    if (full.size() >= FILE_DIALOG_RESULT_SIZE) return FileChooserVerdict::TooLong;
    if (!save && !Exists(full)) return FileChooserVerdict::MissingFile;
    if (save && Exists(full) && !replace) return FileChooserVerdict::AskReplace;
    return FileChooserVerdict::Accept;
}

const char* Dialog_GetOpenFileName(const char* filter, const char* name, const char* folder, const char* title) {
    return ShowFileDialog(false, filter, name, folder, title);
}

const char* Dialog_GetSaveFileName(const char* filter, const char* name, const char* folder, const char* title) {
    return ShowFileDialog(true, filter, name, folder, title);
}
