// Storage of the command-line option variables and their owned texts.
#include "runner/gamedata/command_line_options.h"

#include <initializer_list>

#include "runner/core/memory_manager.h"
#include "runner/gamedata/command_line.h"

// Holds the one set of option values; each text in it is replaced by freeing the old copy and
// storing a new one, and a reset does this with null before restoring the defaults.
CommandLineOptions g_CommandLineOptions;

void CommandLine_ReplaceText(char** slot, const char* text) {
    // Copied before the old value is freed, so text may point into *slot's own current string.
    char* copy = text ? MemoryManager_StrDup(text, __FILE__, __LINE__) : nullptr;
    MemoryManager_Free(*slot);
    *slot = copy;
}

void CommandLine_SetGameDataPath(const char* path) {
    CommandLine_ReplaceText(&g_CommandLineOptions.gameDataPath, path);
}

bool CommandLine_HasGameDataPath() {
    const char* path = g_CommandLineOptions.gameDataPath;
    return path && path[0] != '\0';
}

void CommandLine_ResetOptions() {
    CommandLineOptions& o = g_CommandLineOptions;
    // A new owned text must join this list, or the assignment below overwrites its pointer and
    // leaks the copy.
    for (char** text : {&o.gameDataPath, &o.exitGamePath, &o.crashDumpFolder, &o.zqdebugPath,
                        &o.dirFolder, &o.inputFileName, &o.profileDumpFile}) {
        CommandLine_ReplaceText(text, nullptr);
    }
    o = CommandLineOptions{};
    CommandLine_ClearArguments();
}
