// The table of defined native functions and the libraries they live in:
// finding a library file, loading it, resolving a function's symbol and
// releasing libraries again.
#include "runner/extension/extension_native.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/dl/dl_calls.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_native.h"
#include "runner/data/save_paths.h"
#include "runner/extension/library_check.h"
#include "runner/extension/native_call.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/net/async_queue.h"
#include "runner/vm/console.h"

namespace {

// A library opened once per path; records point at its module.
struct LoadedLibrary {
    std::string path;
    void* module;
};

// State shared by all the DLL_ functions. A function's index is its position in the vector, and
// single records are never erased, so an index holds until DLL_FreeAll. Each record has its own
// allocation, so pointers from DLL_GetFunction survive growth of the vector.
struct NativeState {
    std::vector<std::unique_ptr<DLL_RFunction>> functions;
    std::vector<LoadedLibrary> libraries;
    // The last library path that failed to load and why, so that a failure
    // of the same path does not read the file again.
    std::string inspectedPath;
    std::string inspectedText;
    // Needed beside the path because a refused name has an empty path, which would otherwise match
    // the initial inspectedPath as if it had been diagnosed.
    bool inspected = false;
};
NativeState g_native;

// The names a library's stem is also tried under, in order: "lib%s.so",
// "%s_x64.so", "lib%s_x64.so", "%s_arm.so", "lib%s_arm.so", "%s_arm64.so",
// "lib%s_arm64.so".
struct NamePattern {
    const char* prefix;
    const char* suffix;
};
const NamePattern kNamePatterns[] = {
    {"lib", ".so"},      {"", "_x64.so"},  {"lib", "_x64.so"},   {"", "_arm.so"},
    {"lib", "_arm.so"},  {"", "_arm64.so"}, {"lib", "_arm64.so"},
};

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file passes, while a directory does not.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The backslash counts too, so a name written with Windows separators gets the same ".." test in
// StaysInside.
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// True for a relative name none of whose parts is "..".
bool StaysInside(const char* name) {
    if (name[0] == '\0' || IsSeparator(name[0])) return false;
    const char* part = name;
    for (const char* at = name;; ++at) {
        if (*at == '\0' || IsSeparator(*at)) {
            // Tested before the end of the name is accepted, so a trailing ".." is caught as well.
            // In "a/../b" the second part starts at 2 and ends at 4, two dots, and the name is
            // refused; "a/..b" has a three-character part and passes.
            if (at - part == 2 && part[0] == '.' && part[1] == '.') return false;
            if (*at == '\0') return true;
            part = at + 1;
        }
    }
}

void* LoadedModule(const std::string& path) {
    for (const LoadedLibrary& library : g_native.libraries) {
        if (library.path == path) return library.module;
    }
    return nullptr;
}

// The module of a path, opened now unless it already is; null (with the
// loader's message in error, when given) when it does not open.
void* OpenPath(const std::string& path, std::string* error) {
    // DLL_ResolvePath gives an empty path for a name it refuses, and such a path must not reach
    // the loader.
    if (path.empty()) {
        if (error) *error = "the name is not a file of the program folder";
        return nullptr;
    }
    // Reusing the module keeps one entry per path, so DLL_Free and DLL_FreeAll close it once for
    // each open.
    if (void* module = LoadedModule(path)) return module;
    const DlCalls& dl = PlatformDl_Calls();
    void* module = dl.open(path.c_str());
    if (module == nullptr) {
        if (error) *error = dl.lastError();
        return nullptr;
    }
    // Only successful opens are listed; a path that failed is tried again on the next call.
    g_native.libraries.push_back({path, module});
    return module;
}

// The library text of a name and every pattern of its stem, resolved.
std::vector<std::string> CandidatePaths(const char* name) {
    // The name as given comes first and is there even when it resolves to "", so DLL_Load can rely
    // on paths[0].
    std::vector<std::string> paths{DLL_ResolvePath(name)};
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr) return paths;
    // The stem ends at the last dot: "net.dll" has the stem "net" and gives eight candidates,
    // first net.dll, then libnet.so, net_x64.so and so on.
    const std::string stem(name, size_t(dot - name));
    for (const NamePattern& pattern : kNamePatterns) {
        paths.push_back(DLL_ResolvePath((pattern.prefix + stem + pattern.suffix).c_str()));
    }
    return paths;
}

std::string OneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // A message made up only of blanks and line breaks becomes "?", so the report never shows an
    // empty reason.
    return text.empty() ? "?" : text;
}

// Why a library file did not load. An ELF file was for the loader to judge
// and its message says why; the Windows checks would only mislead.
std::string Diagnose(const std::string& path) {
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        unsigned char magic[4] = {};
        // A file shorter than four bytes does not count as ELF. The literal is split because E is
        // a hex digit and would otherwise be read as part of the \x7f escape.
        const bool elf = std::fread(magic, 1, 4, file) == 4 && std::memcmp(magic, "\x7f" "ELF", 4) == 0;
        std::fclose(file);
        if (elf) return "";
    }
    return DLL_Inspect(path.c_str());
}

void ReportLoadFailure(const std::string& path, const std::string& error) {
    // Only the last failed path is remembered, so two failing paths that alternate are inspected
    // each time.
    if (!g_native.inspected || g_native.inspectedPath != path) {
        g_native.inspectedPath = path;
        g_native.inspectedText = Diagnose(path);
        g_native.inspected = true;
    }
    const std::string& diagnostic = g_native.inspectedText;
    // The error code printed is a constant 0; the reason is in the loader's message and the
    // diagnosis. The ". " is added only when there is a diagnosis to follow it.
    g_pOutputConsole->Output("LoadLibraryW(\"%s\") failed with error code %d (\"%s\")%s%s\n", path.c_str(), 0,
                             OneLine(error).c_str(), diagnostic.empty() ? "" : ". ", diagnostic.c_str());
}

// The byte count of the decorated name: 8 a real, 4 a string.
int32_t ArgumentBytes(int32_t argc, const int32_t* kinds) {
    int32_t bytes = 0;
    // Null kinds count every argument as a real. A real, a string and a real take 8 + 4 + 8 = 20
    // bytes, giving the name "_name@20".
    for (int32_t i = 0; i < argc && i < DLL_MAX_ARGUMENTS; ++i) bytes += kinds != nullptr && kinds[i] != 0 ? 4 : 8;
    return bytes;
}

// The symbol of a function under its three names in order; null when none
// resolves.
void* ResolveSymbol(void* module, const char* name, int32_t bytes, int32_t* kind) {
    const DlCalls& dl = PlatformDl_Calls();
    // kind is written only together with a found address, so on failure the caller keeps the value
    // it started with.
    if (void* address = dl.symbol(module, name)) {
        *kind = DLL_CALL_PLAIN;
        return address;
    }
    char decorated[1100];
    std::snprintf(decorated, sizeof decorated, "_%s@%d", name, bytes);
    if (void* address = dl.symbol(module, decorated)) {
        *kind = DLL_CALL_DECORATED;
        return address;
    }
    // void name(RValue&, CInstance*, CInstance*, int, RValue*) as g++ names it.
    std::snprintf(decorated, sizeof decorated, "_Z%zu%sR6RValueP9CInstanceS2_iPS_", std::strlen(name), name);
    // For a function called beep the name looked up here is "_Z4beepR6RValueP9CInstanceS2_iPS_",
    // where 4 is the length of beep.
    if (void* address = dl.symbol(module, decorated)) {
        *kind = DLL_CALL_VALUE;
        return address;
    }
    return nullptr;
}

// kinds must not be null; DLL_Define tests it before calling. A real followed by a string reads
// "0, 1".
std::string KindList(int32_t argc, const int32_t* kinds) {
    std::string text;
    for (int32_t i = 0; i < argc && i < DLL_MAX_ARGUMENTS; ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(kinds[i]);
    }
    return text;
}

using RegisterCallbacksFunction = void (*)(HTTP_REQ_CONTEXT* (*)(int32_t, int32_t), int32_t (*)(int32_t, ...),
                                           bool (*)(int32_t, const char*, double),
                                           bool (*)(int32_t, const char*, const char*));

}  // namespace

std::string DLL_ResolvePath(const char* name) {
    if (name == nullptr || !StaysInside(name)) return "";
    const std::string bundle = Platform_GetBundleDirectory();
    if (!bundle.empty()) {
        // No separator is put between the two, so the directory is expected to end with one.
        std::string inBundle = bundle + name;
        if (IsRegularFile(inBundle)) return inBundle;
    }
    // A bare name is looked up on the system's library path, never in the
    // working folder.
    if (std::strpbrk(name, "/\\") == nullptr) return name;
    // A name with a folder part keeps its path in the program folder even when no file is there,
    // so a failed load can report where it looked.
    return bundle.empty() ? std::string() : bundle + name;
}

void* DLL_Load(const char* name, char* outPath, size_t size) {
    // Ends the buffer before any early return, because callers pass an uninitialised array and use
    // it even when the result is null.
    if (outPath != nullptr && size > 0) outPath[0] = '\0';
    if (name == nullptr) return nullptr;
    if (g_CommandLineOptions.wallpaper) {
        g_pOutputConsole->Output("Unable to load DLL %s in Live Wallpaper\n", name);
        return nullptr;
    }
    const std::vector<std::string> paths = CandidatePaths(name);
    // This is the first candidate even when a later pattern is the one that opens. Function
    // records are filed under it, and DLL_Free finds them by resolving the same name again.
    if (outPath != nullptr && size > 0) std::snprintf(outPath, size, "%s", paths[0].c_str());
    std::string error;
    for (size_t i = 0; i < paths.size(); ++i) {
        // Only the first candidate's message is kept, since the report names that path.
        if (void* module = OpenPath(paths[i], i == 0 ? &error : nullptr)) return module;
    }
    ReportLoadFailure(paths[0], error);
    return nullptr;
}

// The call-kind hint takes no part in the lookup: the symbol found decides.
int32_t DLL_Define(void* module, const char* path, const char* name, int32_t hint, int32_t argc,
                   const int32_t* kinds, bool returnsString) {
    if (module == nullptr || path == nullptr || name == nullptr || argc < 0) return -1;
    int32_t index = -1;
    for (size_t i = 0; i < g_native.functions.size(); ++i) {
        const DLL_RFunction& record = *g_native.functions[i];
        // The same function defined again keeps its index and address; only its argument and
        // result kinds are set anew below.
        if (record.path == path && record.name == name) {
            index = int32_t(i);
            break;
        }
    }
    if (index < 0) {
        int32_t kind = DLL_CALL_PLAIN;
        void* address = ResolveSymbol(module, name, ArgumentBytes(argc, kinds), &kind);
        // A function with the value signature receives a count and an array, so the argument
        // limits do not apply to it. They are checked for a missing symbol too, which puts their
        // message ahead of the one for a name not found.
        if (kind != DLL_CALL_VALUE || address == nullptr) {
            bool anyString = false;
            for (int32_t i = 0; kinds != nullptr && i < argc && i < DLL_MAX_ARGUMENTS; ++i) anyString |= kinds[i] != 0;
            if (argc > DLL_MAX_ARGUMENTS) {
                g_pDebugConsole->Output("ERROR :: Extension function %s has too many parameters (limit 16) - has %d\n",
                                        name, argc);
                return -1;
            }
            // Five reals pass, five arguments with one string among them are refused, and
            // seventeen of any kind have already failed above.
            if (argc > DLL_MAX_MIXED_ARGUMENTS && anyString) {
                g_pDebugConsole->Output(
                    "ERROR :: Extension function %s has more than 4 parameters and they are not all numbers\n", name);
                return -1;
            }
        }
        if (address == nullptr) {
            if (kinds != nullptr) {
                g_pOutputConsole->Output("Could not find function \"%s\" in \"%s\" with argument types [%s].\n", name,
                                         path, KindList(argc, kinds).c_str());
            }
            return -1;
        }
        // The record is made only after every check has passed, so a failed definition leaves the
        // table as it was.
        auto record = std::make_unique<DLL_RFunction>();
        record->path = path;
        record->module = module;
        record->name = name;
        record->address = address;
        record->callKind = kind;
        g_native.functions.push_back(std::move(record));
        index = int32_t(g_native.functions.size() - 1);
    }
    DLL_RFunction& record = *g_native.functions[size_t(index)];
    record.argCount = argc;
    for (int32_t i = 0; i < DLL_MAX_ARGUMENTS; ++i) {
        // Slots past argc are set to 0, so a shorter redefinition leaves no kinds of the earlier
        // one behind.
        record.argKinds[i] = kinds != nullptr && i < argc && kinds[i] == 1 ? 1 : 0;
    }
    record.resultKind = returnsString ? 1 : 0;
    // Matches the text anywhere in the name and runs on every definition, repeated ones included.
    // The module test keeps it from calling into a library that DLL_Free has closed.
    if (std::strstr(name, "RegisterCallbacks") != nullptr && record.module != nullptr) {
        reinterpret_cast<RegisterCallbacksFunction>(record.address)(Async_PostEvent, CreateDsMap, DsMapAddReal,
                                                                     DsMapAddString);
    }
    return index;
}

int32_t DLL_DefineByName(const char* library, const char* name, int32_t hint, int32_t argc, const int32_t* kinds,
                         bool returnsString) {
    char path[1024];
    // A failed load still leaves a terminated path, and DLL_Define turns the null module into -1.
    void* module = DLL_Load(library, path, sizeof path);
    return DLL_Define(module, path, name, hint, argc, kinds, returnsString);
}

const DLL_RFunction* DLL_GetFunction(int32_t index) {
    if (index < 0 || size_t(index) >= g_native.functions.size()) return nullptr;
    return g_native.functions[size_t(index)].get();
}

int32_t DLL_FunctionCount() { return int32_t(g_native.functions.size()); }

void DLL_Free(const char* library) {
    if (library == nullptr) return;
    const std::string path = DLL_ResolvePath(library);
    if (path.empty()) return;
    void* module = nullptr;
    for (auto& record : g_native.functions) {
        if (record->path != path) continue;
        // The module is taken from the records, so a library that has no function defined under
        // this path stays open until DLL_FreeAll.
        if (module == nullptr) module = record->module;
        record->module = nullptr;
    }
    if (module == nullptr) return;
    for (auto it = g_native.libraries.begin(); it != g_native.libraries.end(); ++it) {
        if (it->module == module) {
            PlatformDl_Calls().close(module);
            // The erase invalidates the iterator, so the loop has to stop here.
            g_native.libraries.erase(it);
            break;
        }
    }
    // Records of another path to the same library (its name pattern) lose it too.
    for (auto& record : g_native.functions) {
        if (record->module == module) record->module = nullptr;
    }
}

void DLL_FreeAll() {
    // Indexes start again from 0 after this, and pointers obtained from DLL_GetFunction are no
    // longer valid.
    g_native.functions.clear();
    for (const LoadedLibrary& library : g_native.libraries) PlatformDl_Calls().close(library.module);
    g_native.libraries.clear();
    g_native.inspected = false;
    g_native.inspectedPath.clear();
    g_native.inspectedText.clear();
}

void Extension_CallFileFunction(const char* files, const char* function, const char* argument) {
    if (files == nullptr || function == nullptr) return;
    const std::string list = files;
    std::string chosen;
    const std::string bundle = Platform_GetBundleDirectory();
    // For "a.so|b.so" start goes 0, 5, 10 and the loop ends past the size of 9. Equality is
    // allowed because substr accepts it and gives an empty piece, which is skipped.
    for (size_t start = 0; start <= list.size();) {
        size_t end = list.find('|', start);
        if (end == std::string::npos) end = list.size();
        const std::string piece = list.substr(start, end - start);
        // Only files in the program folder count here; the system's library path is not considered
        // when choosing.
        if (!piece.empty() && !bundle.empty() && StaysInside(piece.c_str()) && IsRegularFile(bundle + piece)) {
            chosen = piece;
            break;
        }
        start = end + 1;
    }
    if (chosen.empty()) {
        g_pDebugConsole->Output("Failed to initialized extension, tried files: %s.\n", files);
        return;
    }
    char path[1024];
    void* module = DLL_Load(chosen.c_str(), path, sizeof path);
    if (module == nullptr) return;
    int32_t kind = DLL_CALL_PLAIN;
    // The 4 is the size of one string argument, so the decorated form looked up is "_name@4". The
    // function is called directly and gets no record in the table.
    void* address = ResolveSymbol(module, function, 4, &kind);
    if (address == nullptr) {
        g_pOutputConsole->Output("Could not find function \"%s\" in \"%s\" with argument types [%s].\n", function,
                                 path, "1");
        return;
    }
    NativeCall_WithText(address, kind, argument != nullptr ? argument : "");
}
