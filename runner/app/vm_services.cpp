// The runner hooks of the script runtime's error path.
#include "runner/app/vm_services.h"

#include "runner/app/command_line_options.h"
#include "runner/app/options.h"
#include "runner/app/process_services.h"
#include "runner/app/run_lifecycle.h"
#include "runner/vm/vm_error.h"
#include "runner/vm/vm_init.h"

namespace {

bool Headless() {
    return g_CommandLineOptions.headless;
}
bool HideErrors() {
    return !g_CommandLineOptions.showErrors;
}
bool JsonErrors() {
    return g_CommandLineOptions.jsonErrors;
}
bool AbortOnAllErrors() {
    return g_GameOptions.errorReportSwitch;
}
bool CodeExecutionOff() {
    return !g_CommandLineOptions.codeExecution;
}
void StoreExitCode(int32_t code) {
    g_Runner.exitCode = code;
}

// The room switch to the end of the game belongs to room switching; until it
// exists, the quit request alone ends the main loop.
void EndGameAfterError() {
    Run_PostQuit();
}

const VMRunnerHooks kRunnerHooks = {
    .headless = Headless,
    .hideErrors = HideErrors,
    .jsonErrors = JsonErrors,
    .abortOnAllErrors = AbortOnAllErrors,
    .codeExecutionOff = CodeExecutionOff,
    .gameEnding = nullptr,
    .clearInput = nullptr,
    .endGameAfterError = EndGameAfterError,
    .showErrorDialog = nullptr,
    .roomName = nullptr,
    .objectName = nullptr,
    .eventName = nullptr,
    .timelineName = nullptr,
    .storeExitCode = StoreExitCode,
    .shutdown = Runner_Shutdown,
    .exitProcess = nullptr,
};

}  // namespace

void Runner_InitVM() {
    VM_SetRunnerHooks(&kRunnerHooks);
    VM_Init();
}
