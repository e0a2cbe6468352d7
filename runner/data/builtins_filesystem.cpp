// The file-system built-ins: existence tests, deletion, renaming and copying
// of files, folders, listings by pattern with attribute filters, the parts
// of a name, the command-line parameters and the environment. Reads look in
// the save area and the bundle folder; changes happen only in the save area.
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/core/shared_string.h"
#include "runner/data/builtins_file.h"
#include "runner/data/file_exists.h"
#include "runner/data/file_support.h"
#include "runner/data/load_save_file.h"
#include "runner/data/save_paths.h"

namespace {

// File-system questions from scripts are answered by mapping a name to a save-area path or a
// bundle path and passing that path to the system or a support helper. Lookups try the save area
// before the bundle. The search built-ins share one listing: file_find_first replaces it,
// file_find_next steps through it and file_find_close empties it, so only one search can run at a
// time. Text from the name helpers arrives as tracked memory and goes through TakeTracked, which
// frees it. The command line is read through functions that Parameter_SetSource must install
// first.
constexpr int32_t kAttrReadOnly = 1;
constexpr int32_t kAttrHidden = 2;
constexpr int32_t kAttrFolder = 16;
constexpr int32_t kAttrArchive = 32;
// Bits 1, 2, 4, 16 and 32. The four attributes above add up to 51 and all lie inside it.
constexpr int32_t kAttrMask = 0x37;

// The one listing of file_find_first and file_find_next.
struct FileFindList {
    // True once file_find_first has found something, and still true after the last name has been
    // handed out.
    bool active = false;
    // The position of the name handed out last, or the number of names once the walk is over.
    size_t index = 0;
    std::vector<std::string> names;
};
FileFindList g_findList;

// Both members are null until a source is installed, which reads as an empty command line.
ParameterSource g_parameters;

std::string MapSave(const char* name, size_t size = 1024) {
    // The size varies by caller, so the buffer lives on the heap; file_rename asks for 2048 bytes.
    // Callers that change files treat an empty result as a name without a usable path.
    std::vector<char> path(size);
    LoadSave_MapToSavePath(path.data(), size, name);
    return path.data();
}
std::string MapBundle(const char* name) {
    char path[1024];
    LoadSave_MapToBundlePath(path, sizeof path, name);
    return path;
}

// Takes a tracked copy made by the name helpers into a string.
std::string TakeTracked(char* text) {
    // The text is copied before it is freed, and a null pointer becomes "". The caller must not
    // use the pointer afterwards.
    std::string copy = text != nullptr ? text : "";
    MemoryManager_Free(text);
    return copy;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The attribute bits of an existing path, or -1 when it does not exist.
int32_t PathAttributes(const std::string& path) {
    struct stat info {};
    // stat follows links, so a link to a folder counts as a folder and a link with no target as
    // missing.
    if (path.empty() || stat(path.c_str(), &info) != 0) return -1;
    int32_t bits = 0;
    // Read-only here means that this process may not write to the path, which depends on who runs
    // it.
    if (access(path.c_str(), W_OK) != 0) bits |= kAttrReadOnly;
    const std::string name = TakeTracked(Filename_GetName(path.c_str()));
    // A leading dot marks a hidden name, as is usual on Unix systems.
    if (!name.empty() && name[0] == '.') bits |= kAttrHidden;
    // A plain file carries 32 and a folder 16, so a hidden file that cannot be written gives 1 + 2
    // + 32 = 35.
    if (S_ISDIR(info.st_mode)) bits |= kAttrFolder;
    if (S_ISREG(info.st_mode)) bits |= kAttrArchive;
    return bits & kAttrMask;
}

void SetText(RValue& result, const std::string& text) { Value_SetString(&result, text.c_str()); }

// A string argument without text: the null name of the name built-ins.
bool IsNullName(int argc, RValue* args) {
    const RValue* value = Arg_GetValue(args, argc, 0);
    // An empty string is not a null name, and neither is a value of another type.
    return RValue_Kind(value) == VALUE_STRING && (value->str == nullptr || value->str->text == nullptr);
}

// The path the name resolves to: its save-area file, else its bundle file,
// else "".
std::string ResolveExisting(const char* name) {
    if (LoadSave_SaveFileExists(name)) return MapSave(name);
    if (LoadSave_FileExists(name)) return MapBundle(name);
    return {};
}

void FileExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* name = Arg_GetString(args, argc, 0);
    RValue_InitReal(&result, LoadSave_FileExists(name) || LoadSave_SaveFileExists(name) ? 1 : 0);
}

void FileDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* name = Arg_GetString(args, argc, 0);
    // The delete is tried only when the save area has the file. A name found only in the bundle
    // answers false and its file stays.
    RValue_InitBool(&result, LoadSave_SaveFileExists(name) && LoadSave_DeleteSaveFile(name));
}

void FileRename(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* from = Arg_GetString(args, argc, 0);
    const char* to = Arg_GetString(args, argc, 1);
    bool renamed = false;
    // Only a save-area file can be renamed; a name that exists just in the bundle answers false.
    if (LoadSave_SaveFileExists(from)) {
        const std::string source = MapSave(from, 2048);
        const std::string destination = MapSave(to, 2048);
        // An empty destination is refused before the call, and File_RenameUtf8 reports success
        // with 0.
        renamed = !destination.empty() && File_RenameUtf8(source.c_str(), destination.c_str()) == 0;
    }
    RValue_InitBool(&result, renamed);
}

void FileCopy(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Stays -1 on each failure below; success is 0, so scripts must not read the result as true or
    // false.
    RValue_InitReal(&result, -1);
    const char* from = Arg_GetString(args, argc, 0);
    const char* to = Arg_GetString(args, argc, 1);
    std::string source = LoadSave_SaveFileExists(from) ? MapSave(from) : LoadSave_FileExists(from) ? MapBundle(from) : "";
    uint32_t length = 0;
    uint8_t* bytes = LoadSave_ReadWholeFile(source.c_str(), &length);
    // When the mapped path yields nothing, the bundle reader gets the script's own name. The
    // length comes from whichever read succeeded.
    if (bytes == nullptr) bytes = LoadSave_ReadBundleFile(from, &length);
    if (bytes == nullptr) {
        Core_OutputPrintf("Unable to open source file %s\n", from);
        return;
    }
    const bool written = LoadSave_WriteFile(to, bytes, length);
    // Freed before the outcome is tested, so both ways out release the bytes.
    MemoryManager_Free(bytes);
    if (!written) {
        Core_OutputPrintf("Unable to open destination file %s\n", to);
        return;
    }
    RValue_InitReal(&result, 0);
}

void DirectoryExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* name = Arg_GetString(args, argc, 0);
    int32_t exists = File_DirectoryExists(MapSave(name).c_str());
    if (exists == 0) {
        char path[1024];
        // The buffer is looked at only when the mapping answers 0, since otherwise it might hold
        // nothing readable.
        if (LoadSave_MapToBundlePath(path, sizeof path, name) == 0) exists = File_DirectoryExists(path);
    }
    RValue_InitReal(&result, exists != 0 ? 1 : 0);
}

void DirectoryCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const std::string path = MapSave(Arg_GetString(args, argc, 0));
    // An empty path answers false without trying to create anything.
    RValue_InitBool(&result, !path.empty() && Directory_CreateRecursive(path.c_str()));
}

void DirectoryDestroy(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const std::string path = MapSave(Arg_GetString(args, argc, 0));
    // The test keeps an empty path away from the recursive delete. The script gets no result
    // either way.
    if (!path.empty()) Directory_DeleteRecursive(path.c_str());
}

// Adds a bare name to the listing unless it is "." or ".." or already there.
void FileFindList_Add(const char* name) {
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return;
    // A file present in both the save area and the bundle is listed once. The comparison is exact,
    // so names that differ in case both stay.
    if (std::find(g_findList.names.begin(), g_findList.names.end(), name) != g_findList.names.end()) return;
    g_findList.names.emplace_back(name);
}

// Lists the entries of a pattern's folder whose names match its last part
// and pass the attribute filter, in name order.
void FileFind_Scan(const std::string& pattern, int32_t attributes) {
    if (pattern.empty()) return;
    const size_t slash = pattern.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : pattern.substr(0, slash + 1);
    const std::string mask = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> kept;
    while (const dirent* entry = readdir(dir)) {
        // With no flags, matching is case-sensitive and "*" also matches names that begin with a
        // dot.
        if (fnmatch(mask.c_str(), entry->d_name, 0) != 0) continue;
        const int32_t bits = PathAttributes(folder + entry->d_name);
        // Skips an entry that cannot be examined, such as a link without a target or a file
        // removed since it was read.
        if (bits < 0) continue;
        // Folders need bit 16 in the filter. Other entries pass when the filter is 0 or just 16,
        // or when it shares a bit with theirs. Filter 2 keeps ".a" (34) but not "a" (32); filter
        // 16 keeps folders and files; filter 32 keeps plain files but no folders.
        const bool keep = (bits & kAttrFolder) != 0
                              ? (attributes & kAttrFolder) != 0
                              : attributes == 0 || attributes == kAttrFolder || (bits & attributes) != 0;
        if (keep) kept.emplace_back(entry->d_name);
    }
    closedir(dir);
    // readdir promises no order. Each scan is sorted by itself, so the names of an earlier scan
    // stay in front.
    std::sort(kept.begin(), kept.end());
    for (const std::string& name : kept) FileFindList_Add(name.c_str());
}

void FileFindClose(RValue&, CInstance*, CInstance*, int, RValue*) { g_findList = FileFindList{}; }

void FileFindFirst(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The old listing goes first, or its names would mix with the new ones.
    g_findList = FileFindList{};
    const char* mask = Arg_GetString(args, argc, 0);
    const int32_t attributes = Arg_GetInt32(args, argc, 1);
    // Save-area names come first; the bundle scan adds only those not yet listed.
    FileFind_Scan(MapSave(mask), attributes);
    FileFind_Scan(MapBundle(mask), attributes);
    g_findList.active = !g_findList.names.empty();
    SetText(result, g_findList.active ? g_findList.names[0] : std::string());
}

void FileFindNext(RValue& result, CInstance*, CInstance*, int, RValue*) {
    std::string name;
    // Steps forward before reading, because file_find_first already gave out entry 0. With three
    // names the next calls give entries 1 and 2; then the index is set to 3 and further calls keep
    // answering "".
    if (g_findList.active && g_findList.index + 1 < g_findList.names.size()) name = g_findList.names[++g_findList.index];
    else if (g_findList.active) g_findList.index = g_findList.names.size();
    SetText(result, name);
}

void FileAttributes(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* name = Arg_GetString(args, argc, 0);
    // Only the bits asked for remain: attributes 35 with mask 2 give 2. A missing file gives 0 for
    // any mask.
    RValue_InitReal(&result, File_GetAttributes(name) & Arg_GetInt32(args, argc, 1));
}

void FilenameName(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetText(result, TakeTracked(Filename_GetName(Arg_GetString(args, argc, 0))));
}

void FilenameDrive(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetText(result, TakeTracked(Filename_GetDrive(Arg_GetString(args, argc, 0))));
}

void FilenameExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetText(result, TakeTracked(Filename_GetExt(Arg_GetString(args, argc, 0))));
}

void FilenameDir(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Only a null text raises the error; an empty string carries on below.
    if (IsNullName(argc, args)) {
        Core_RaiseError("null string passed to filename_dir");
        return;
    }
    const char* name = Arg_GetString(args, argc, 0);
    std::string dir = TakeTracked(Support_ExtractDirectory(name, false));
    // A bare file name has no folder part, so the folder of the file it resolves to is used. If
    // there is no such file the result stays empty.
    if (dir.empty()) dir = TakeTracked(Support_ExtractDirectory(ResolveExisting(name).c_str(), false));
    // Drops one closing separator, so "a/" becomes "a". The length test keeps a lone "/" whole.
    if (dir.size() >= 2 && IsSeparator(dir.back())) dir.pop_back();
    SetText(result, dir);
}

void FilenamePath(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (IsNullName(argc, args)) {
        Core_RaiseError("null string passed to filename_path");
        return;
    }
    const char* name = Arg_GetString(args, argc, 0);
    std::string path;
    // An empty name answers "" without any lookup.
    if (name[0] != '\0') {
        path = TakeTracked(Support_ExtractDirectory(name, true));
        if (path.empty()) {
            const std::string resolved = ResolveExisting(name);
            if (!resolved.empty()) {
                path = TakeTracked(Support_ExtractDirectory(resolved.c_str(), false));
                // The emptiness test must come first, because back() may not be called on an empty
                // string. The fallback thus ends in a separator, where filename_dir would remove
                // it.
                if (path.empty() || !IsSeparator(path.back())) path += '/';
            }
        }
    }
    SetText(result, path);
}

void FilenameChangeExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // A null name quietly gives "" here, while filename_dir and filename_path raise an error.
    if (IsNullName(argc, args)) {
        SetText(result, "");
        return;
    }
    const std::string name = Arg_GetString(args, argc, 0);
    const std::string extension = Arg_GetString(args, argc, 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) {
        // The cut removes the last dot too, and the extension brings its own: "save.old.txt" with
        // ".bak" becomes "save.old.bak".
        SetText(result, name.substr(0, dot) + extension);
    } else if (!extension.empty() && extension[0] != '.') {
        // With no dot in the name and none on the extension, one is put between them: "save" with
        // "bak" gives "save.bak".
        SetText(result, name + "." + extension);
    } else {
        SetText(result, name + extension);
    }
}

void ParameterCount(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_InitReal(&result, Parameter_Count());
}

void ParameterString(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // An index out of range comes back as null, which TakeTracked turns into "".
    SetText(result, TakeTracked(Parameter_Get(Arg_GetInt32(args, argc, 0))));
}

void EnvironmentGetVariable(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The environment owns this text, so it is copied into the result and not freed. An unset
    // variable and an empty one both answer "".
    const char* value = std::getenv(Arg_GetString(args, argc, 0));
    SetText(result, value != nullptr ? value : "");
}

const BuiltinRow kFileSystemRows[] = {
    {"file_exists", 1, FileExists},
    {"file_delete", 1, FileDelete},
    {"file_rename", 2, FileRename},
    {"file_copy", 2, FileCopy},
    {"directory_exists", 1, DirectoryExists},
    {"directory_create", 1, DirectoryCreate},
    {"directory_destroy", 1, DirectoryDestroy},
    {"file_find_first", 2, FileFindFirst},
    {"file_find_next", 0, FileFindNext},
    {"file_find_close", 0, FileFindClose},
    {"file_attributes", 2, FileAttributes},
    {"filename_name", 1, FilenameName},
    {"filename_path", 1, FilenamePath},
    {"filename_dir", 1, FilenameDir},
    {"filename_drive", 1, FilenameDrive},
    {"filename_ext", 1, FilenameExt},
    {"filename_change_ext", 2, FilenameChangeExt},
    {"parameter_count", 0, ParameterCount},
    {"parameter_string", 1, ParameterString},
    {"environment_get_variable", 1, EnvironmentGetVariable},
};

}  // namespace

std::span<const BuiltinRow> Builtins_FileSystemRows() { return kFileSystemRows; }

// Keeps a copy of the struct, so the caller's may go away, but the functions it points to must
// remain callable.
void Parameter_SetSource(const ParameterSource& source) { g_parameters = source; }

int32_t Parameter_Count() { return g_parameters.count != nullptr ? g_parameters.count() : 0; }

char* Parameter_Get(int32_t n) {
    // Without a count function the count is 0, so each index is out of range and get is not
    // called.
    if (n < 0 || n >= Parameter_Count() || g_parameters.get == nullptr) return nullptr;
    const char* text = g_parameters.get(n);
    // A parameter without text gives an allocated "", which keeps it apart from the null for an
    // index out of range.
    return MemoryManager_StrDup(text != nullptr ? text : "", __FILE__, __LINE__);
}

int32_t File_GetAttributes(const char* name) {
    int32_t bits = PathAttributes(MapSave(name));
    // The bundle is asked only when the save mapping is missing; the bits of the two are never
    // combined.
    if (bits < 0) bits = PathAttributes(MapBundle(name));
    // Missing must become 0, because -1 has all bits set and would pass any mask in
    // file_attributes.
    return bits < 0 ? 0 : bits;
}
