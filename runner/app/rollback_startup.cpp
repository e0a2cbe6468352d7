// Connects the rollback library to the window, and the saved-state reader
// to the runner's destroy routine.
#include "runner/app/rollback_startup.h"

#include "runner/app/rollback_game.h"

#include "runner/app/run_command.h"
#include "runner/core/instance.h"
#include "runner/rollback/rollback_log.h"
#include "runner/rollback/state_reader.h"
#include "runner/window/window.h"

namespace rollback_startup {
namespace {

// The reader's destroy: the clean-up event without the destroy event.
void DestroyWithoutEvent(CInstance* instance) { Instance_DestroyNow(instance, false); }

}  // namespace
}  // namespace rollback_startup

void Runner_ConnectRollback() {
    Rollback_Hooks().messageBox = Platform_MessageBoxTitled;
    RollbackLoadServices services{};
    services.destroyWithoutEvent = rollback_startup::DestroyWithoutEvent;
    Rollback_SetLoadServices(&services);
    // The session state is the process's: each run begins with the start values.
    Rollback_ResetForRun();
}
